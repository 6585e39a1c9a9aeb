/*
 * Styles a table's background and separators and manages its footer. makeOVStyle chooses a plain
 * or a blurred background and ends by calling hideEmptySeparators. That function and
 * showEmptyMessage both replace the table's one footer, so the last call wins and a message has to
 * be shown after styling.
 */
#include "app/toolkit/UITableView+Extras.h"

#include "app/base/DeviceIdiom.h"
#include "app/toolkit/UIColor+OVColors.h"
#include "app/toolkit/UIView+Extras.h"
#include "platform/ui/Device.h"
#include "platform/ui/Label.h"

void makeOVStyle(ui::TableView& tableView) {
  const bool tablet = IsPadDevice();
  if (!tablet || ui::AccessibilityIsReduceTransparencyEnabled()) {
    // Clearing the background view takes away a blur set by an earlier call.
    tableView.setBackgroundView(nullptr);
    tableView.setBackgroundColor(ovViewControllerMultiLayerBackgroundColor());
  } else {
    auto blur = blurViewWithStyle(ui::BlurEffectStyle::Light);
    blur->setFrame(tableView.bounds());
    tableView.setBackgroundView(blur);
    // The table's own background has to be clear for the blur to show.
    tableView.setBackgroundColor(ui::Color::clearColor());
  }
  if (!tablet) {
    // Colours what shows when the table is pulled down past its top.
    const ui::Rect frame = tableView.frame();
    // With a frame 600 high this view runs from y = −600 to 0, so it ends where the content begins
    // and scrolls with it.
    auto above = ui::View::create({{frame.origin.x, -frame.size.height}, frame.size});
    above->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth);
    above->setBackgroundColor(ovBarBackgroundColor());
    tableView.addSubview(above);
  }
  tableView.setSeparatorColor(ovSectionHeaderBackgroundColor());
  hideEmptySeparators(tableView);
}

void hideEmptySeparators(ui::TableView& tableView) {
  auto footer = ui::View::create();
  footer->setBackgroundColor(ui::Color::clearColor());
  tableView.setTableFooterView(footer);
}

void showEmptyMessage(ui::TableView& tableView, const std::string& text) {
  constexpr double kHeight = 120, kInset = 20;
  const double width = tableView.bounds().size.width;
  auto footer = ui::View::create({{0, 0}, {width, kHeight}});
  footer->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth);
  footer->setBackgroundColor(ui::Color::clearColor());
  // A table 320 wide gives a label 320 − 2 * 20 = 280 wide.
  auto label = ui::Label::create({{kInset, 0}, {width - 2 * kInset, kHeight}});
  label->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth);
  // Zero lifts the line limit, so a long text wraps.
  label->setNumberOfLines(0);
  label->setTextAlignment(ui::TextAlignment::Center);
  label->setTextColor(ui::Color::grayColor());
  label->setText(text);
  footer->addSubview(label);
  tableView.setTableFooterView(footer);
}
