#include "app/toolkit/ActionTableViewCell.h"

#include <algorithm>

#include "app/base/Localization.h"
#include "app/toolkit/UIColor+OVColors.h"
#include "app/toolkit/UISegmentedControl+OVStyle.h"
#include "app/toolkit/UITableViewCell+Extras.h"
#include "platform/ui/Label.h"

namespace {

constexpr double kSwatchRowHeight = 36;
constexpr double kSegmentTitleMinimumScale = 0.7;

}  // namespace

// Every cell class makes cells of its own class, in the value-1 or the subtitle style.
#define ACTION_CELL_FACTORIES(Class, plainStyle)                                                 \
  std::shared_ptr<Class> Class::cellWithIdentifier(const std::string& reuseIdentifier) {         \
    return make<Class>(plainStyle, reuseIdentifier);                                             \
  }                                                                                              \
  std::shared_ptr<Class> Class::subtitleCellWithIdentifier(const std::string& reuseIdentifier) { \
    return make<Class>(ui::TableViewCellStyle::Subtitle, reuseIdentifier);                       \
  }

ACTION_CELL_FACTORIES(ActionTableViewCell, ui::TableViewCellStyle::Value1)
ACTION_CELL_FACTORIES(OnOffSwitchActionTableViewCell, ui::TableViewCellStyle::Value1)
ACTION_CELL_FACTORIES(OnOffCheckmarkActionTableViewCell, ui::TableViewCellStyle::Value1)
ACTION_CELL_FACTORIES(SliderActionTableViewCell, ui::TableViewCellStyle::Value1)
ACTION_CELL_FACTORIES(SegmentActionTableViewCell, ui::TableViewCellStyle::Value1)
ACTION_CELL_FACTORIES(SwatchColorPickerCell, ui::TableViewCellStyle::Default)

#undef ACTION_CELL_FACTORIES

void ActionTableViewCell::initialize() {
  ImageTableViewCell::initialize();
  // A long row name wraps in a narrow table (the tablet's sidebar) rather than losing its end.
  textLabel()->setNumberOfLines(0);
  if (auto detail = detailTextLabel()) detail->setTextColor(ovTintColorDark());
}

void OnOffSwitchActionTableViewCell::initialize() {
  ActionTableViewCell::initialize();
  setSelectionStyle(ui::TableViewCellSelectionStyle::None);
  setAccessoryView(ui::Switch::create());
}

std::shared_ptr<ui::Switch> OnOffSwitchActionTableViewCell::switchControl() const {
  return std::dynamic_pointer_cast<ui::Switch>(accessoryView());
}

void SliderActionTableViewCell::initialize() {
  ActionTableViewCell::initialize();
  setSelectionStyle(ui::TableViewCellSelectionStyle::None);
  setAccessoryView(ui::Slider::create(ui::RectMake(0, 0, 78, 23)));
}

std::shared_ptr<ui::Slider> SliderActionTableViewCell::sliderControl() const {
  return std::dynamic_pointer_cast<ui::Slider>(accessoryView());
}

void SegmentActionTableViewCell::initialize() {
  ActionTableViewCell::initialize();
  // The title has one line above the bar: a long one shrinks instead of wrapping into it.
  textLabel()->setNumberOfLines(1);
  textLabel()->setAdjustsFontSizeToFitWidth(true);
  textLabel()->setMinimumScaleFactor(kSegmentTitleMinimumScale);
  setSelectionStyle(ui::TableViewCellSelectionStyle::None);
  segmentedControl_ = ui::SegmentedControl::create({});
  segmentedControl_->setFrame(ui::RectInset(bounds(), 8, 8));
  segmentedControl_->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleTopMargin);
  makeOVDarkStyle(*segmentedControl_);
  contentView()->addSubview(segmentedControl_);
}

void SegmentActionTableViewCell::setSegmentedItems(const std::vector<std::string>& titles) {
  if (!segmentedControl_) return;
  segmentedControl_->removeAllSegments();
  for (size_t i = 0; i < titles.size(); ++i) segmentedControl_->insertSegmentWithTitle(LocalizedString(titles[i]), i);
}

int64_t SegmentActionTableViewCell::selectedSegmentIndex() const {
  return segmentedControl_ ? segmentedControl_->selectedSegmentIndex() : ui::SegmentedControl::NoSegment;
}

void SegmentActionTableViewCell::setSelectedSegmentIndex(int64_t index) {
  if (segmentedControl_) segmentedControl_->setSelectedSegmentIndex(index);
}

void SegmentActionTableViewCell::layoutSubviews() {
  ActionTableViewCell::layoutSubviews();
  auto label = textLabel();
  label->setFrame(ui::RectOffset(label->frame(), 0, -18));
}

void SwatchColorPickerCell::initialize() {
  ActionTableViewCell::initialize();
  setSelectionStyle(ui::TableViewCellSelectionStyle::None);
  hideSeparator(*this);
  colorPicker_ = SwatchColorPicker::create();
  colorPicker_->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleTopMargin |
                                    ui::ViewAutoresizingFlexibleHeight);
  contentView()->addSubview(colorPicker_);
}

void SwatchColorPickerCell::layoutSubviews() {
  ActionTableViewCell::layoutSubviews();
  const ui::Rect content = contentView()->frame();
  const double pickerHeight = static_cast<double>(colorPicker_->rowCount()) * kSwatchRowHeight;
  // The grid lines up with the title rather than running from edge to edge.
  auto label = textLabel();
  const ui::Rect title = label->frame();
  const double inset = std::clamp(title.origin.x, 0.0, content.width() / 4);
  const double pickerTop = content.height() - pickerHeight - kBottomInset;
  colorPicker_->setFrame(ui::RectMake(content.origin.x + inset, pickerTop, content.width() - 2 * inset, pickerHeight));
  // The title takes the band above the grid, centred in it: our default layout fits the
  // label to its text in the middle of the cell, which the grid would cover.
  label->setFrame(ui::RectMake(title.origin.x, 0, title.width(), pickerTop));
}
