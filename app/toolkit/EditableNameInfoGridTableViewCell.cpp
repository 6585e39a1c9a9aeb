/*
 * Builds a title cell with a grid of key and value rows, and decides what a tap on each value
 * does. setDescriptionAndInfo discards the old rows and makes new ones, passing each the shown
 * form of its value and a block from actionForItem that works on the full value. Each row then
 * sizes itself: its key font depends on the keys of all rows in the same grid, and its height on
 * how the value wraps in its column. Both are worked out again when the row's width changes.
 */
#include "app/toolkit/EditableNameInfoGridTableViewCell.h"

#include <algorithm>
#include <cfloat>

#include "app/base/ExternalURL.h"
#include "app/base/Localization.h"
#include "app/settings/PasteboardMemory.h"
#include "app/toolkit/AttributedUnitText.h"
#include "app/toolkit/LocalizedMessages.h"
#include "app/toolkit/UIColor+OVColors.h"
#include "platform/ns/Format.h"
#include "platform/ns/String.h"
#include "platform/ns/URL.h"
#include "platform/ui/Application.h"
#include "platform/ui/Font.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/StackView.h"
#include "platform/ui/TextLayout.h"

namespace {

// The numbers match InfoGridItem::type. Their order matters: buildKeyValue treats every type from
// kTypeWebAddress up as one that may be tapped.
enum : int {
  kTypeNumberWithUnit = 1,
  kTypeWebAddress = 2,
  kTypeMail = 3,
  kTypePhone = 4,
  kTypeCopyable = 5,
  kTypeApproximateAddress = 6,
};

// Keys shrink this far to fit their column beside the value, as "Coordinates" must on a
// phone; a key still too wide there is cut.
constexpr double kKeyMinimumScale = 0.7;
// The gap between a key and its value ("H:[keyLabel]-4-[valLabel]|").
constexpr double kKeyValueGap = 4;
// What a telephone address may carry, and what stays unescaped in a URL query.
constexpr std::string_view kPhoneCharacters = "0123456789-+()";
constexpr std::string_view kQueryAllowed = "!$&'()*+,-./:;=?@_~";

// Only the text is lowercased, so the prefix must be passed in lower case.
bool HasPrefixIgnoringCase(const std::string& text, std::string_view prefix) {
  return text.size() >= prefix.size() && ns::lowercase(std::string_view(text).substr(0, prefix.size())) == prefix;
}

// A scheme other than the web's: "javascript:", "file:", "data:". A host with a port
// ("example.com:8080") is not one.
bool HasOtherScheme(const std::string& value) {
  // The part before the first colon must be a valid scheme name, so a colon later in a path does
  // not count.
  const size_t colon = value.find(':');
  if (colon == std::string::npos || !ns::isURLScheme(std::string_view(value).substr(0, colon))) return false;
  // A digit after the colon is read as a port, so "example.com:8080" gives false, while "file:/a"
  // and a value that ends in its colon give true.
  return colon + 1 >= value.size() || !(value[colon + 1] >= '0' && value[colon + 1] <= '9');
}

using Constraints = std::vector<std::shared_ptr<ui::LayoutConstraint>>;

// The share of the bold system size at which every key fits its column in rows this wide,
// down to the floor.
double KeyScale(const std::vector<std::string>& keys, double rowWidth, double widthMultiplier) {
  // What the value column leaves over, less the gap: a row 320 wide with a multiplier of 0.5
  // leaves 320 * 0.5 - 4 = 156 points for the key.
  const double column = rowWidth * (1 - widthMultiplier) - kKeyValueGap;
  const auto font = ui::Font::boldSystemFontOfSize(ui::Font::systemFontSize());
  double scale = 1;
  for (const std::string& key : keys) {
    // Measured at the full system size and not at a label's current size, so repeated calls give
    // the same scale and do not shrink the keys further each time.
    const double width = ui::sizeWithAttributes(key, {font, nullptr}).width;
    // The widest key decides. In a column of 156, a key 195 wide gives 0.8; one 312 wide gives
    // 0.5, which the floor raises to 0.7.
    if (width > column && width > 0) scale = std::min(scale, column / width);
  }
  return std::max(kKeyMinimumScale, scale);
}

// Every key of a grid at the one size at which all of them fit their columns, so none
// looks smaller than its neighbours; the rows of a grid share their width.
void FitKeyToRowWidth(const InfoGridLabelsView& row, double width, double widthMultiplier);

// The names in the format must be the keys of the map. Callers add the views to the hierarchy
// first, so that the constraints join related views.
void Add(ui::View& view, const std::string& format, const std::map<std::string, std::shared_ptr<ui::View>>& views) {
  view.addConstraints(ui::LayoutConstraint::constraintsWithVisualFormat(format, 0, {}, views));
}

}  // namespace

std::optional<std::string> InfoGridExternalAddress(int type, const std::string& value) {
  if (value.empty()) return std::nullopt;
  switch (type) {
    case kTypeWebAddress:
      if (HasPrefixIgnoringCase(value, "http://") || HasPrefixIgnoringCase(value, "https://")) return value;
      if (HasOtherScheme(value)) return std::nullopt;
      return "http://" + value;
    case kTypeMail:
      return "mailto:" + value;
    case kTypePhone: {
      std::string number;
      // Drops spaces, letters and other signs: "+1 (555) 010-0199" becomes "+1(555)010-0199". A
      // value such as "none" leaves nothing and gives no address.
      std::copy_if(value.begin(), value.end(), std::back_inserter(number),
                   [](char c) { return kPhoneCharacters.find(c) != std::string_view::npos; });
      if (number.empty()) return std::nullopt;
      number = ns::percentEncode(number, kQueryAllowed);
      auto application = ui::Application::sharedApplication();
      // Without an application object to ask, the result falls back to tel.
      if (application && application->canOpenURL("telprompt:" + number)) return "telprompt:" + number;
      return "tel:" + number;
    }
    default:
      return std::nullopt;
  }
}

std::string InfoGridShownValue(int type, const std::string& value) {
  if (type != kTypeWebAddress) return value;
  if (HasPrefixIgnoringCase(value, "http://")) return value.substr(7);
  if (HasPrefixIgnoringCase(value, "https://")) return value.substr(8);
  return value;
}

namespace {

// Sets the row's key font to the size shared by the whole grid. Both measure and layoutSubviews
// call it, so a row is measured with the same font it is laid out with.
void FitKeyToRowWidth(const InfoGridLabelsView& row, double width, double widthMultiplier) {
  const std::shared_ptr<ui::Label> key = row.keyLabel();
  if (!key || width <= 0) return;
  std::vector<std::string> keys;
  // Rows of the single-text form have no key label and are passed over. A row that is not in a
  // grid yet is fitted to its own key alone.
  if (auto grid = row.superview()) {
    for (const auto& sibling : grid->subviews())
      if (auto labels = std::dynamic_pointer_cast<InfoGridLabelsView>(sibling); labels && labels->keyLabel())
        keys.push_back(labels->keyLabel()->text());
  }
  if (keys.empty()) keys.push_back(key->text());
  const double size = ui::Font::systemFontSize() * KeyScale(keys, width, widthMultiplier);
  // The font is set only when the size differs, because this runs on every measurement and an
  // unchanged label needs no new font.
  if (!key->font() || key->font()->pointSize() != size) key->setFont(ui::Font::boldSystemFontOfSize(size));
}

}  // namespace

// --- InfoGridLabelsView

std::shared_ptr<InfoGridLabelsView> InfoGridLabelsView::create(const std::string& key, const std::string& value,
                                                               double widthMultiplier, int type, Action action) {
  auto view = make<InfoGridLabelsView>();
  // Has to be set before buildKeyValue, which reads it for the width constraint of the value
  // label.
  view->widthMultiplier_ = widthMultiplier;
  view->buildKeyValue(key, value, type, std::move(action));
  return view;
}

std::shared_ptr<InfoGridLabelsView> InfoGridLabelsView::create(const std::string& value) {
  auto view = make<InfoGridLabelsView>();
  // This form leaves keyLabel_ and valLabel_ null; the sizing methods test singleLabel_ first and
  // never reach measure.
  view->buildSingle(value);
  return view;
}

void InfoGridLabelsView::buildSingle(const std::string& value) {
  setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth);
  singleLabel_ = ui::Label::create();
  singleLabel_->setBackgroundColor(ui::Color::clearColor());
  singleLabel_->setTextColor(ovTintColorDarkBlue());
  singleLabel_->setFont(ui::Font::systemFontOfSize(ui::Font::systemFontSize()));
  singleLabel_->setText(value);
  singleLabel_->setTranslatesAutoresizingMaskIntoConstraints(false);
  addSubview(singleLabel_);
  Add(*this, "H:|[singleLabel]", {{"singleLabel", singleLabel_}});
  // The 4 points below the text are added again by hand in intrinsicContentSize; change both
  // together.
  Add(*this, "V:|[singleLabel]-4-|", {{"singleLabel", singleLabel_}});
}

void InfoGridLabelsView::buildKeyValue(const std::string& key, const std::string& value, int type, Action action) {
  setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth);
  const double fontSize = ui::Font::systemFontSize();
  keyLabel_ = ui::Label::create();
  keyLabel_->setBackgroundColor(ui::Color::clearColor());
  keyLabel_->setText(key);
  keyLabel_->setFont(ui::Font::boldSystemFontOfSize(fontSize));
  keyLabel_->setLineBreakMode(ui::LineBreakMode::ByTruncatingTail);
  keyLabel_->setTranslatesAutoresizingMaskIntoConstraints(false);
  addSubview(keyLabel_);
  Add(*this, "H:|[keyLabel]", {{"keyLabel", keyLabel_}});
  // The key is pinned to the top but not to the bottom, so it keeps its own height beside a value
  // of several lines.
  Add(*this, "V:|[keyLabel]", {{"keyLabel", keyLabel_}});

  if (type == kTypeApproximateAddress) {
    keySublabel_ = ui::Label::create();
    keySublabel_->setTextColor(ui::Color::grayColor());
    keySublabel_->setText(LocalizedString("PlaceInfo.Address.Approximate"));
    keySublabel_->setFont(ui::Font::systemFontOfSize(fontSize - 2));
    keySublabel_->setAdjustsFontSizeToFitWidth(true);
    keySublabel_->setMinimumScaleFactor(kKeyMinimumScale);
    keySublabel_->setTranslatesAutoresizingMaskIntoConstraints(false);
    addSubview(keySublabel_);
    Add(*this, "H:|[keySublabel]", {{"keySublabel", keySublabel_}});
    Add(*this, "V:[keyLabel][keySublabel]", {{"keyLabel", keyLabel_}, {"keySublabel", keySublabel_}});
  }

  valLabel_ = ui::Label::create();
  valLabel_->setBackgroundColor(ui::Color::clearColor());
  valLabel_->setFont(ui::Font::systemFontOfSize(fontSize));
  // A web address stays on one line; 0 lets other values take as many lines as they need.
  valLabel_->setNumberOfLines(type == kTypeWebAddress ? 1 : 0);
  // Place names carry hyphens ("Monte-Carlo") and coordinates carry signs and points: a
  // value breaks between its words only.
  valLabel_->setWrapsOnlyAtSpaces(true);
  if (type == kTypeNumberWithUnit) {
    valLabel_->setAttributedText(attStringForNumUnitStringPointSizeDarkContent(value, fontSize, true));
  } else {
    valLabel_->setText(value);
  }
  valLabel_->setTranslatesAutoresizingMaskIntoConstraints(false);
  addSubview(valLabel_);
  // The 4 here is kKeyValueGap, which KeyScale subtracts; if they differ, keys are fitted to the
  // wrong column width.
  Add(*this, "H:[keyLabel]-4-[valLabel]|", {{"keyLabel", keyLabel_}, {"valLabel", valLabel_}});
  Add(*this, "V:|[valLabel]", {{"valLabel", valLabel_}});
  auto self = shared_from_this();
  // The row must be at least as tall as each of the two labels, so whichever is taller sets the
  // minimum and the other is not stretched.
  for (const auto& label : {keyLabel_, valLabel_}) {
    addConstraint(ui::LayoutConstraint::constraintWithItem(self, ui::LayoutAttribute::Height,
                                                           ui::LayoutRelation::GreaterThanOrEqual, label,
                                                           ui::LayoutAttribute::Height, 1, 0));
  }
  // Fixes the value column as a share of the row: 160 points of a 320-point row at 0.5. KeyScale
  // and measure use the same share, so all three must agree.
  addConstraint(ui::LayoutConstraint::constraintWithItem(valLabel_, ui::LayoutAttribute::Width,
                                                         ui::LayoutRelation::Equal, self, ui::LayoutAttribute::Width,
                                                         widthMultiplier_, 0));

  // A value that opens nothing (a web value of another scheme) does not look like a link.
  if (type >= kTypeWebAddress && action) {
    valLabel_->setTextColor(ovTintColorDark());
    valLabel_->setUserInteractionEnabled(true);
    actionBlock_ = std::move(action);
    // Weak, because the row holds the label, the label its recogniser and the recogniser this
    // block; a strong pointer would close the circle and keep the row alive.
    auto weak = std::weak_ptr<ui::View>(self);
    valLabel_->addGestureRecognizer(ui::TapGestureRecognizer::create(this, [weak](ui::GestureRecognizer& recognizer) {
      if (auto view = std::static_pointer_cast<InfoGridLabelsView>(weak.lock())) view->handleGesture(recognizer);
    }));
  }
}

ui::Size InfoGridLabelsView::intrinsicContentSize() const {
  if (singleLabel_) {
    const ui::Size size = singleLabel_->intrinsicContentSize();
    return {size.width, size.height + 4};
  }
  // A multi-line value wraps in its column once the row has a width; the stack and the
  // table measure the row again at the width it gets (sizeThatFits).
  return measure(bounds().width() > 0 ? bounds().width() : DBL_MAX);
}

bool InfoGridLabelsView::heightDependsOnWidth() const { return valLabel_ && valLabel_->heightDependsOnWidth(); }

ui::Size InfoGridLabelsView::sizeThatFits(ui::Size size) const {
  // Without a positive width there is no column to wrap in, so the natural size is returned.
  if (singleLabel_ || size.width <= 0) return intrinsicContentSize();
  // The width is handed back as given; only the height comes from measuring.
  return {size.width, measure(size.width).height};
}

ui::Size InfoGridLabelsView::measure(double width) const {
  // Measured with the key at the size it gets at this width.
  if (width < DBL_MAX) FitKeyToRowWidth(*this, width, widthMultiplier_);
  const ui::Size key = keyLabel_->intrinsicContentSize();
  const ui::Size sub = keySublabel_ ? keySublabel_->intrinsicContentSize() : ui::Size{};
  // The unbounded width is passed on as it is, so the value is measured without wrapping instead
  // of against a share of DBL_MAX.
  const double column = width < DBL_MAX ? width * widthMultiplier_ : DBL_MAX;
  const ui::Size value = valLabel_->sizeThatFits({column, DBL_MAX});
  // The key and its sub-label are stacked, and the value stands beside them. A key of 17 over a
  // sub-label of 15 needs 32, so a value 34 high makes the row 34.
  return {std::max(key.width, sub.width) + value.width, std::max(key.height + sub.height, value.height)};
}

void InfoGridLabelsView::layoutSubviews() {
  // measuredWidth_ starts at -1, so the first layout always gets in. Later passes at the same
  // width skip this, which keeps the invalidation from asking for layout over and over.
  if (bounds().width() != measuredWidth_) {
    measuredWidth_ = bounds().width();
    // Done before the base class lays out the labels, so that they are placed with the new key
    // font.
    FitKeyToRowWidth(*this, measuredWidth_, widthMultiplier_);
    invalidateIntrinsicContentSize();
  }
  ui::View::layoutSubviews();
}

void InfoGridLabelsView::handleGesture(ui::GestureRecognizer& recognizer) {
  if (recognizer.state() == ui::GestureRecognizerState::Ended && actionBlock_) actionBlock_();
}

// --- EditableNameInfoGridTableViewCell

std::shared_ptr<EditableNameInfoGridTableViewCell> EditableNameInfoGridTableViewCell::editableCellWithReuseIdentifier(
    const std::string& reuseIdentifier) {
  return create(ui::TableViewCellStyle::Subtitle, reuseIdentifier);
}

std::shared_ptr<EditableNameInfoGridTableViewCell> EditableNameInfoGridTableViewCell::create(
    ui::TableViewCellStyle style, const std::string& reuseIdentifier) {
  return make<EditableNameInfoGridTableViewCell>(style, reuseIdentifier);
}

void EditableNameInfoGridTableViewCell::initialize() {
  EditableTableViewCell::initialize();
  textLabel()->setBackgroundColor(ui::Color::clearColor());
  setTopAlignedImage(true);
  // The container is only prepared here; setDescriptionAndInfo puts it into the content view once
  // there is something to show.
  labelsContainer_ = ui::StackView::create();
  labelsContainer_->setFrame(contentView()->bounds());
  labelsContainer_->setAxis(ui::LayoutConstraintAxis::Vertical);
  labelsContainer_->setDistribution(ui::StackViewDistribution::Fill);
  labelsContainer_->setTranslatesAutoresizingMaskIntoConstraints(false);
  valueWidthMultiplier_ = 0.5;
}

// Returns an empty block for a value that does nothing when tapped; buildKeyValue then adds no
// recogniser and no link colour.
InfoGridLabelsView::Action EditableNameInfoGridTableViewCell::actionForItem(const InfoGridItem& item) {
  switch (item.type) {
    case kTypeWebAddress:
    case kTypeMail:
    case kTypePhone:
      if (auto address = InfoGridExternalAddress(item.type, item.value)) {
        // The address is copied into the block, which outlives both the item and this call.
        return [address = *address] { LaunchExternalURL(address); };
      }
      return {};
    case kTypeCopyable:
    case kTypeApproximateAddress: {
      // Weak: the cell holds the rows that hold this block.
      auto weak = std::weak_ptr<ui::View>(shared_from_this());
      return [weak, type = item.type, value = item.value] {
        auto cell = std::static_pointer_cast<EditableNameInfoGridTableViewCell>(weak.lock());
        if (!cell) return;
        // A copyable value is copied alone, while an approximate address gets the title on a line
        // above it. The title is read when the tap happens, so a name edited since the rows were
        // built is the one copied.
        const std::string text = type == kTypeCopyable ? value : ns::format("%@\n%@", cell->textLabel()->text(), value);
        ui::Pasteboard::generalPasteboard()->setString(text);
        // So that the application's own pasteboard check does not offer it back.
        RememberPasteboardText(text);
        PresentLocalizedMessage(text, "Pasteboard.Copied");
      };
    }
    default:
      return {};
  }
}

void EditableNameInfoGridTableViewCell::setDescriptionAndInfo(const std::string& description,
                                                              const std::vector<InfoGridItem>& info) {
  // Loops over a copy, because the body removes rows from the container's own list.
  for (const auto& row : std::vector<std::shared_ptr<ui::View>>(labelsContainer_->arrangedSubviews())) {
    labelsContainer_->removeArrangedSubview(row.get());
    // The row must leave the subviews too, since FitKeyToRowWidth collects keys from there and an
    // old row's long key would still shrink the new ones.
    row->removeFromSuperview();
  }
  if (!description.empty()) labelsContainer_->addArrangedSubview(InfoGridLabelsView::create(description));
  // Shading starts at the first item whether or not there is a description, so the first, third
  // and fifth items are shaded.
  bool shaded = true;
  for (const InfoGridItem& item : info) {
    auto row = InfoGridLabelsView::create(item.label, InfoGridShownValue(item.type, item.value), valueWidthMultiplier_,
                                          item.type, actionForItem(item));
    if (shaded) row->setBackgroundColor(ovTintColorOffwhite());
    shaded = !shaded;
    labelsContainer_->addArrangedSubview(row);
  }
  // With nothing to show, the container is taken out of both the detail view and the content view,
  // so no empty grid remains; a later call with content puts it back.
  if (description.empty() && info.empty()) {
    setDetailView(nullptr);
    labelsContainer_->removeFromSuperview();
  } else {
    contentView()->addSubview(labelsContainer_);
    setDetailView(labelsContainer_);
  }
  setNeedsLayout();
  // Lays out at once, so the new rows have their widths and key sizes when this returns, without
  // waiting for the next layout pass.
  layoutIfNeeded();
}
