#include "app/toolkit/ImageTableViewCell.h"

#include <algorithm>
#include <cmath>

#include "app/toolkit/UIColor+OVColors.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

namespace {

// Moves a label to x, keeping its y and height, and keeps its right edge inside the
// content view.
void placeLabel(ui::Label& label, double x, double contentWidth) {
  const ui::Rect f = label.frame();
  label.setFrame(ui::RectMake(x, f.origin.y, std::min(f.width(), contentWidth - x - 5), f.height()));
}

}  // namespace

// --- ImageTableViewCell

std::shared_ptr<ImageTableViewCell> ImageTableViewCell::create(ui::TableViewCellStyle style,
                                                               const std::string& reuseIdentifier) {
  return make<ImageTableViewCell>(style, reuseIdentifier);
}

void ImageTableViewCell::initialize() {
  OVTableViewCell::initialize();
  adjustDetailTextLabel_ = style() == ui::TableViewCellStyle::Subtitle;
}

bool ImageTableViewCell::hasIcon() const { return imageView()->image() != nullptr && !imageView()->isHidden(); }

void ImageTableViewCell::layoutSubviews() {
  const bool icon = hasIcon();
  if (icon && imageWidth_ > 0) setSeparatorInset({0, imageWidth_ + textGap_, 0, 0});
  OVTableViewCell::layoutSubviews();

  const double contentWidth = contentView()->bounds().width();
  auto title = textLabel();
  auto detail = detailTextLabel();
  if ((icon || forceIndent_) && imageWidth_ > 0) {
    if (icon) {
      const double boxHeight = topAlignedImage_ ? imageWidth_ : bounds().height();
      const ui::Size size = imageView()->image()->size();
      if (size.height > bounds().height() || size.width > imageWidth_) {
        imageView()->setContentMode(ui::ViewContentMode::ScaleAspectFit);
        imageView()->setFrame(ui::RectMake(0, 0, imageWidth_, boxHeight));
      } else {
        imageView()->setContentMode(ui::ViewContentMode::Center);
        imageView()->setFrame(ui::RectMake(std::trunc((imageWidth_ - size.width) / 2),
                                           std::trunc((boxHeight - size.height) / 2), size.width, size.height));
      }
    }
    const double x = imageWidth_ + textGap_;
    placeLabel(*title, x, contentWidth);
    if (adjustDetailTextLabel_ && detail) placeLabel(*detail, x, contentWidth);
  } else {
    setSeparatorInset({0, 10, 0, 0});
    const ui::Rect f = title->frame();
    title->setFrame(ui::RectMake(10, f.origin.y, std::min(f.width(), contentWidth - 15), f.height()));
  }
}

// --- SelectableImageTableViewCell

std::shared_ptr<SelectableImageTableViewCell> SelectableImageTableViewCell::create(ui::TableViewCellStyle style,
                                                                                   const std::string& reuseIdentifier) {
  return make<SelectableImageTableViewCell>(style, reuseIdentifier);
}

void SelectableImageTableViewCell::initialize() {
  ImageTableViewCell::initialize();
  adjustDetailTextLabel_ = style() == ui::TableViewCellStyle::Subtitle;
  checkBox_ = ui::ImageView::create();
  checkBox_->setContentMode(ui::ViewContentMode::Center);
  checkBox_->setAutoresizingMask(ui::ViewAutoresizingFlexibleRightMargin | ui::ViewAutoresizingFlexibleHeight);
  contentView()->addSubview(checkBox_);
}

void SelectableImageTableViewCell::layoutSubviews() {
  ImageTableViewCell::layoutSubviews();
  const ui::Rect content = contentView()->bounds();
  if (isSelectable_) {
    checkBox_->setImage(ui::Image::named(isSelected_ ? "edit-checked" : "edit-unchecked"));
    checkBox_->setFrame(ui::RectMake(0, 0, kCheckBoxWidth, content.height()));
    checkBox_->setAlpha(1);
    const ui::Rect icon = imageView()->frame();
    imageView()->setFrame(ui::RectMake(icon.origin.x + kCheckBoxShift, icon.origin.y, icon.width(), icon.height()));
    placeLabel(*textLabel(), textLabel()->frame().origin.x + kCheckBoxShift, content.width());
    if (adjustDetailTextLabel_ && detailTextLabel()) {
      placeLabel(*detailTextLabel(), detailTextLabel()->frame().origin.x + kCheckBoxShift, content.width());
    }
  } else {
    // Parked just outside the left edge so that turning selection on can slide it in.
    checkBox_->setImage(ui::Image::named("edit-unchecked"));
    checkBox_->setFrame(ui::RectMake(-kCheckBoxWidth, 0, kCheckBoxWidth, content.height()));
    checkBox_->setAlpha(0);
  }
}

// --- TypeLabelTableViewCell

std::shared_ptr<TypeLabelTableViewCell> TypeLabelTableViewCell::cellWithReuseIdentifier(
    const std::string& reuseIdentifier) {
  return make<TypeLabelTableViewCell>(ui::TableViewCellStyle::Subtitle, reuseIdentifier);
}

void TypeLabelTableViewCell::initialize() {
  SelectableImageTableViewCell::initialize();
  typeLabel_ = ui::Label::create();
  typeLabel_->setBackgroundColor(ui::Color::clearColor());
  typeLabel_->setTextColor(ovTintColorDark());
  typeLabel_->setTextAlignment(ui::TextAlignment::Right);
  typeLabel_->setFont(ui::Font::systemFontOfSize(ui::Font::smallSystemFontSize()));
  typeLabel_->setHidden(true);
  contentView()->addSubview(typeLabel_);
}

void TypeLabelTableViewCell::layoutSubviews() {
  // Labels here have no "no text" state apart from the empty text, so an empty type
  // text counts as none: otherwise every result row would lose width to an invisible label.
  const bool hasType = !typeLabel_->text().empty();
  typeLabel_->setHidden(!hasType);
  auto detail = detailTextLabel();
  // A single space makes the layout reserve the subtitle line the type label sits in.
  if (hasType && detail && detail->text().empty()) detail->setText(" ");
  SelectableImageTableViewCell::layoutSubviews();
  if (!hasType || !detail) return;

  const double contentWidth = contentView()->bounds().width();
  const ui::Rect d = detail->frame();
  const ui::Rect t = textLabel()->frame();
  // The subtitle and the type label share the line beside each other. When both fit,
  // each is one line; when not, the shorter of the two keeps its whole width (up to half
  // the line) and the other wraps between its words on to further lines, the row growing
  // to hold them (fittingHeightForWidth): neither is cut to a few letters.
  const double room = std::max(0.0, contentWidth - 5 - t.origin.x - 5);
  const double typeNatural =
      std::trunc(ui::sizeWithAttributes(typeLabel_->text(), {typeLabel_->font(), nullptr}).width + 10);
  const double detailNatural = std::ceil(detail->sizeThatFits({1e6, 1000}).width);
  double typeWidth = typeNatural;
  if (detailNatural + typeNatural > room) {
    const double half = std::floor(room / 2);
    if (detailNatural <= half) {
      typeWidth = room - detailNatural;
    } else if (typeNatural > half) {
      typeWidth = room - half;
    }
  }
  typeWidth = std::max(0.0, typeWidth);
  const double detailWidth = std::max(0.0, room - typeWidth);
  detail->setNumberOfLines(0);
  detail->setLineBreakMode(ui::LineBreakMode::ByWordWrapping);
  typeLabel_->setNumberOfLines(0);
  typeLabel_->setLineBreakMode(ui::LineBreakMode::ByWordWrapping);
  const double detailHeight = std::max(d.height(), detail->sizeThatFits({detailWidth, 1000}).height);
  const double typeHeight = std::max(d.height(), typeLabel_->sizeThatFits({typeWidth, 1000}).height);
  const double blockHeight = std::max(detailHeight, typeHeight);
  // Title and subtitle are centred again as one block when the subtitle line grows.
  const double top = blockHeight > d.height()
                         ? std::max(0.0, std::round((contentView()->bounds().height() - t.height() - blockHeight) / 2))
                         : t.origin.y;
  textLabel()->setFrame(ui::RectMake(t.origin.x, top, t.width(), t.height()));
  const double detailTop = top + (d.origin.y - t.origin.y);
  detail->setFrame(ui::RectMake(d.origin.x, detailTop, detailWidth, detailHeight));
  typeLabel_->setFrame(ui::RectMake(contentWidth - typeWidth - 5, detailTop, typeWidth, typeHeight));
}

double TypeLabelTableViewCell::fittingHeightForWidth(double width) {
  const double height = SelectableImageTableViewCell::fittingHeightForWidth(width);
  auto detail = detailTextLabel();
  if (!detail || typeLabel_->text().empty()) return height;
  // Lay the row out at the height the platform asks for and add what the subtitle's
  // second line needs beyond it.
  ui::Rect f = frame();
  f.size.height = height;
  setFrame(f);
  layoutSubviews();
  const double line = detail->sizeThatFits({1e6, 1000}).height;
  const double extra = std::max(detail->frame().height(), typeLabel_->frame().height()) - line;
  return extra > 0 ? std::ceil(height + extra) : height;
}

// --- ResultTableViewCell

std::shared_ptr<ResultTableViewCell> ResultTableViewCell::cellWithReuseIdentifier(const std::string& reuseIdentifier) {
  return make<ResultTableViewCell>(ui::TableViewCellStyle::Subtitle, reuseIdentifier);
}

void ResultTableViewCell::layoutSubviews() {
  TypeLabelTableViewCell::layoutSubviews();
  if (!hasHiddenIcon_) {
    if (hiddenIcon_) hiddenIcon_->removeFromSuperview();
    return;
  }
  if (!hiddenIcon_) {
    hiddenIcon_ = ui::ImageView::create(ui::Image::named("info-hidden"));
    hiddenIcon_->setAutoresizingMask(ui::ViewAutoresizingFlexibleLeftMargin | ui::ViewAutoresizingFlexibleBottomMargin);
  }
  if (!hiddenIcon_->superview()) contentView()->addSubview(hiddenIcon_);
  const ui::Rect content = contentView()->bounds();
  const ui::Size size = hiddenIcon_->image() ? hiddenIcon_->image()->size() : ui::Size{};
  hiddenIcon_->setFrame(
      ui::RectMake(content.width() - size.width - 5, content.height() / 2 - size.height, size.width, size.height));
  const ui::Rect title = textLabel()->frame();
  textLabel()->setFrame(ui::RectMake(title.origin.x, title.origin.y,
                                     std::max(0.0, hiddenIcon_->frame().origin.x - title.origin.x), title.height()));
}
