/*
 * Gives table cells a shared look, a floor for their height and a background whose place depends
 * on the device: the cell itself on phones, a tagged view behind the content on tablets. The
 * colour can be set again at any time, and the tagged view made the first time is then reused.
 */
#include "app/toolkit/OVTableViewCell.h"

#include <algorithm>

#include "app/base/DeviceIdiom.h"
#include "app/toolkit/UITableViewCell+Extras.h"
#include "platform/ui/Label.h"

std::shared_ptr<OVTableViewCell> OVTableViewCell::create(ui::TableViewCellStyle style,
                                                         const std::string& reuseIdentifier) {
  return make<OVTableViewCell>(style, reuseIdentifier);
}

void OVTableViewCell::initialize() {
  ui::TableViewCell::initialize();
  minHeight_ = 52;
  makeOVStyle(*this);
  if (style() != ui::TableViewCellStyle::Default) {
    if (auto detail = detailTextLabel()) detail->setBackgroundColor(ui::Color::clearColor());
  }
}

void OVTableViewCell::setBackgroundColor(std::shared_ptr<const ui::Color> color) {
  if (!IsPadDevice()) {
    ui::TableViewCell::setBackgroundColor(std::move(color));
    return;
  }
  // On tablets the cell stays clear so that its background view can be translucent over
  // the blurred table.
  ui::TableViewCell::setBackgroundColor(ui::Color::clearColor());
  // Looking for the tag first keeps repeated calls from stacking up background views.
  for (const auto& subview : subviews()) {
    if (subview->tag() == kBackgroundViewTag) {
      subview->setBackgroundColor(std::move(color));
      return;
    }
  }
  auto background = ui::View::create(frame());
  background->setTag(kBackgroundViewTag);
  background->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleHeight);
  background->setBackgroundColor(std::move(color));
  addSubview(background);
  // A new subview lands on top and would cover the cell's content.
  sendSubviewToBack(background.get());
}

double OVTableViewCell::fittingHeightForWidth(double width) {
  // With the default minimum, a row measured at 40 gets 52, and one measured at 80 keeps 80.
  return std::max(ui::TableViewCell::fittingHeightForWidth(width), minHeight_);
}
