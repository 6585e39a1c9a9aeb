// The product's table look and the long-press-free table helpers.
#pragma once

#include "platform/ui/TableView.h"

// Background (blurred on tablets that allow transparency), a bar-coloured area above the
// top on phones, separator colour, and no separators below the last row.
void makeOVStyle(ui::TableView& tableView);
// An empty footer, so that no separator lines show below the last row.
void hideEmptySeparators(ui::TableView& tableView);
