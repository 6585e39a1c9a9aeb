/*
 * Sets a cell's colours and pushes its separator out of view with the largest finite inset; a cell
 * without a text label gets only its background.
 */
#include "app/toolkit/UITableViewCell+Extras.h"

#include <limits>

#include "app/toolkit/UIColor+OVColors.h"
#include "platform/ui/Label.h"

void makeOVStyle(ui::TableViewCell& cell) {
  cell.setBackgroundColor(ovCellBackgroundColor());
  if (auto label = cell.textLabel()) label->setBackgroundColor(ui::Color::clearColor());
}

void hideSeparator(ui::TableViewCell& cell) { cell.setSeparatorInset({0, std::numeric_limits<double>::max(), 0, 0}); }
