#include "platform/ui/TableViewCell.h"

#include <algorithm>
#include <cmath>

#include "platform/launcher/DeviceOptions.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutConstraint.h"

namespace ui {

namespace {

constexpr double kAccessoryWidth = 20;
constexpr double kGapBeforeAccessory = 8;
// Between a value-style title and its detail.
constexpr double kGapBesideDetail = 8;

// The accessories the cell draws itself: a chevron, a check mark, an info circle.
class AccessoryGlyph : public View {
 public:
  static std::shared_ptr<AccessoryGlyph> create(TableViewCellAccessoryType type) {
    auto view = make<AccessoryGlyph>();
    view->type_ = type;
    view->setOpaque(false);
    view->setFrame(RectMake(0, 0, kAccessoryWidth, kAccessoryWidth));
    return view;
  }
  std::string className() const override { return "TableViewCellAccessory"; }
  void drawRect(GraphicsContext& context, Rect) override {
    const Rect b = bounds();
    context.setLineWidth(2);
    context.setLineCap(LineCap::Round);
    context.setLineJoin(LineJoin::Round);
    switch (type_) {
      case TableViewCellAccessoryType::DisclosureIndicator:
        context.setStrokeColor(*Color::colorWithWhiteAlpha(0.77, 1));
        context.beginPath();
        context.moveToPoint({b.midX() - 2, b.midY() - 6});
        context.addLineToPoint({b.midX() + 4, b.midY()});
        context.addLineToPoint({b.midX() - 2, b.midY() + 6});
        context.strokePath();
        break;
      case TableViewCellAccessoryType::Checkmark:
        context.setStrokeColor(*tintColor());
        context.beginPath();
        context.moveToPoint({b.minX() + 3, b.midY()});
        context.addLineToPoint({b.midX() - 1, b.midY() + 5});
        context.addLineToPoint({b.maxX() - 3, b.midY() - 6});
        context.strokePath();
        break;
      case TableViewCellAccessoryType::DetailButton:
      case TableViewCellAccessoryType::DetailDisclosureButton:
        context.setStrokeColor(*tintColor());
        context.setLineWidth(1.5);
        context.strokeEllipseInRect(RectInset(b, 1, 1));
        context.setFillColor(*tintColor());
        context.fillRect(RectMake(b.midX() - 1, b.midY() - 2, 2, 7));
        context.fillEllipseInRect(RectMake(b.midX() - 1.25, b.midY() - 6, 2.5, 2.5));
        break;
      case TableViewCellAccessoryType::None:
        break;
    }
  }

 private:
  friend class View;
  TableViewCellAccessoryType type_ = TableViewCellAccessoryType::None;
};

// The width the title gets of the text's width: all of it, but in the value styles the
// room left of the detail when the title may wrap.
double TitleWidthBesideDetail(TableViewCellStyle style, const Label& title, const Label* detail, double width) {
  const bool valueStyle = style == TableViewCellStyle::Value1 || style == TableViewCellStyle::Value2;
  if (!valueStyle || title.numberOfLines() == 1 || !detail || detail->text().empty()) return width;
  const double detailWidth = std::min(detail->sizeThatFits({width, 10000}).width, width);
  return std::max(0.0, width - detailWidth - kGapBesideDetail);
}

}  // namespace

std::shared_ptr<TableViewCell> TableViewCell::create(TableViewCellStyle style, const std::string& reuseIdentifier) {
  std::shared_ptr<TableViewCell> cell(new TableViewCell());
  cell->style_ = style;
  cell->reuseIdentifier_ = reuseIdentifier;
  cell->initialize();
  return cell;
}

double TableViewCell::defaultMargin() { return DeviceOptions::current().idiom == UserInterfaceIdiom::Tablet ? 20 : 16; }

void TableViewCell::initialize() {
  View::initialize();
  const CellLook& look = Appearance::shared().forView(*this).tableViewCell;
  setBackgroundColor(look.backgroundColor ? look.backgroundColor : Color::whiteColor());
  if (look.tintColor) setTintColor(look.tintColor);
  setFrame(RectMake(0, 0, 320, 44));
  contentView_ = View::create(bounds());
  // Grows with the cell, so that constraints inside it can size the cell when it is fitted.
  contentView_->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
  addSubview(contentView_);
  imageView_ = ImageView::create();
  textLabel_ = Label::create();
  textLabel_->setFont(Font::systemFontOfSize(17));
  contentView_->addSubview(imageView_);
  contentView_->addSubview(textLabel_);
  if (style_ != TableViewCellStyle::Default) {
    detailTextLabel_ = Label::create();
    detailTextLabel_->setFont(Font::systemFontOfSize(12));
    detailTextLabel_->setTextColor(Color::colorWithWhiteAlpha(0.56, 1));
    contentView_->addSubview(detailTextLabel_);
  }
  separatorInset_ = {0, defaultMargin(), 0, 0};
}

void TableViewCell::setAccessoryType(TableViewCellAccessoryType type) {
  accessoryType_ = type;
  if (builtInAccessory_) {
    builtInAccessory_->removeFromSuperview();
    builtInAccessory_.reset();
  }
  if (type != TableViewCellAccessoryType::None) {
    builtInAccessory_ = AccessoryGlyph::create(type);
    if (!accessoryView_) addSubview(builtInAccessory_);
  }
  setNeedsLayout();
}

void TableViewCell::setAccessoryView(std::shared_ptr<View> view) {
  if (accessoryView_) accessoryView_->removeFromSuperview();
  accessoryView_ = std::move(view);
  if (accessoryView_) {
    if (builtInAccessory_) builtInAccessory_->removeFromSuperview();
    addSubview(accessoryView_);
  } else if (builtInAccessory_) {
    addSubview(builtInAccessory_);
  }
  setNeedsLayout();
}

void TableViewCell::setSelected(bool selected, bool) {
  selected_ = selected;
  setNeedsDisplay();
}

void TableViewCell::setHighlighted(bool highlighted, bool) {
  highlighted_ = highlighted;
  setNeedsDisplay();
}

void TableViewCell::setEditing(bool editing, bool) {
  editing_ = editing;
  setNeedsLayout();
}

void TableViewCell::setIndentationLevel(int64_t level) {
  indentationLevel_ = level;
  setNeedsLayout();
}

void TableViewCell::setIndentationWidth(double width) {
  indentationWidth_ = width;
  setNeedsLayout();
}

void TableViewCell::prepareForReuse() {
  setSelected(false);
  setHighlighted(false);
  setEditing(false);
}

Rect TableViewCell::contentFrame() const {
  const Rect b = bounds();
  const View* accessory = accessoryView_ ? accessoryView_.get() : builtInAccessory_.get();
  if (!accessory || editing_) return RectMake(0, 0, b.width(), b.height());
  const double accessoryWidth = accessory->frame().width();
  return RectMake(0, 0, std::max(0.0, b.width() - defaultMargin() - accessoryWidth - kGapBeforeAccessory), b.height());
}

double TableViewCell::textHeight(double width) const {
  const double titleHeight =
      textLabel_->text().empty()
          ? 0
          : textLabel_
                ->sizeThatFits({TitleWidthBesideDetail(style_, *textLabel_, detailTextLabel_.get(), width), 10000})
                .height;
  double detailHeight = 0;
  if (detailTextLabel_ && !detailTextLabel_->text().empty()) {
    detailHeight = detailTextLabel_->sizeThatFits({width, 10000}).height;
  }
  return style_ == TableViewCellStyle::Subtitle ? titleHeight + detailHeight : std::max(titleHeight, detailHeight);
}

double TableViewCell::fittingHeightForWidth(double width) {
  Rect f = frame();
  f.size.width = width;
  setFrame(f);
  bool constrained = !contentView_->constraints().empty();
  for (const auto& sub : contentView_->subviews())
    constrained = constrained || !sub->translatesAutoresizingMaskIntoConstraints();
  if (constrained) {
    // 1000 across (the width is given), fitting (50) down.
    return std::ceil(systemLayoutSizeFittingSize({width, 0}, 1000, 50).height);
  }
  // The text's width as layoutSubviews gives it.
  const Rect content = contentFrame();
  const bool accessory = (accessoryView_ || builtInAccessory_) && !editing_;
  double textWidth = (accessory ? content.width() : content.width() - defaultMargin()) - defaultMargin() -
                     static_cast<double>(indentationLevel_) * indentationWidth_;
  if (auto image = imageView_->image()) textWidth -= image->size().width + 16;
  return std::max(44.0, std::ceil(textHeight(std::max(textWidth, 0.0))) + 22);
}

void TableViewCell::layoutSubviews() {
  const Rect b = bounds();
  const double margin = defaultMargin();
  const View* accessory = accessoryView_ ? accessoryView_.get() : builtInAccessory_.get();
  if (accessory) {
    auto& view = accessoryView_ ? accessoryView_ : builtInAccessory_;
    const Size size = view->frame().size;
    view->setHidden(editing_);
    view->setFrame(
        RectMake(b.width() - margin - size.width, std::round((b.height() - size.height) / 2), size.width, size.height));
  }
  contentView_->setFrame(contentFrame());
  const Rect content = contentView_->bounds();
  double x = margin + indentationLevel_ * indentationWidth_;
  if (auto image = imageView_->image()) {
    const Size size = image->size();
    imageView_->setFrame(RectMake(x, std::round((content.height() - size.height) / 2), size.width, size.height));
    x += size.width + 16;
  } else {
    imageView_->setFrame(RectMake(x, 0, 0, 0));
  }
  const double right = accessory && !editing_ ? content.width() : content.width() - margin;
  const double width = std::max(0.0, right - x);
  const Size title = textLabel_->sizeThatFits(
      {TitleWidthBesideDetail(style_, *textLabel_, detailTextLabel_.get(), width), content.height()});
  switch (style_) {
    case TableViewCellStyle::Subtitle: {
      const Size detail = detailTextLabel_->text().empty() ? Size{} : detailTextLabel_->sizeThatFits({width, 1000});
      const double top = std::round((content.height() - title.height - detail.height) / 2);
      textLabel_->setFrame(RectMake(x, top, std::min(width, title.width), title.height));
      detailTextLabel_->setFrame(RectMake(x, top + title.height, std::min(width, detail.width), detail.height));
      break;
    }
    case TableViewCellStyle::Value1:
    case TableViewCellStyle::Value2: {
      const Size detail = detailTextLabel_->sizeThatFits({width, content.height()});
      const double detailWidth = std::min(detail.width, width);
      detailTextLabel_->setFrame(RectMake(right - detailWidth, std::round((content.height() - detail.height) / 2),
                                          detailWidth, detail.height));
      const double titleWidth = std::max(0.0, std::min(title.width, width - detailWidth - kGapBesideDetail));
      textLabel_->setFrame(RectMake(x, std::round((content.height() - title.height) / 2), titleWidth, title.height));
      break;
    }
    case TableViewCellStyle::Default:
      textLabel_->setFrame(RectMake(x, std::round((content.height() - title.height) / 2), width, title.height));
      break;
  }
}

void TableViewCell::drawRect(GraphicsContext& context, Rect) {
  const Rect b = bounds();
  if ((selected_ || highlighted_) && selectionStyle_ != TableViewCellSelectionStyle::None) {
    context.setFillColor(*Color::colorWithWhiteAlpha(0.85, 1));
    context.fillRect(b);
  }
  if (showsSeparator_) {
    context.setFillColor(*Color::colorWithRedGreenBlueAlpha(0.78, 0.78, 0.8, 1));
    const double left = separatorInset_.left + indentationLevel_ * indentationWidth_;
    context.fillRect(RectMake(left, b.height() - 0.5, b.width() - left - separatorInset_.right, 0.5));
  }
}

}  // namespace ui
