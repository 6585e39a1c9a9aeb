// The product's table look and the long-press-free table helpers.
#pragma once

#include <string>

#include "platform/ui/TableView.h"

// Background (blurred on tablets that allow transparency), a bar-coloured area above the
// top on phones, separator colour, and no separators below the last row.
void makeOVStyle(ui::TableView& tableView);
// An empty footer, so that no separator lines show below the last row.
void hideEmptySeparators(ui::TableView& tableView);
// A footer that says the list is empty: the text in grey, centred, wrapped to the table's
// width. hideEmptySeparators takes it away again.
void showEmptyMessage(ui::TableView& tableView, const std::string& text);
