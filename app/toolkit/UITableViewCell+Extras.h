// The product's cell look.
#pragma once

#include "platform/ui/TableViewCell.h"

// Cell background colour (through the cell's own setter) and a clear text label background.
void makeOVStyle(ui::TableViewCell& cell);
// Moves the separator out of view.
void hideSeparator(ui::TableViewCell& cell);
