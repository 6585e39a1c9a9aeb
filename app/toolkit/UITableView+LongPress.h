// A long-press callback per table row.
//
// Thread safety: main thread only.
#pragma once

#include "platform/ui/TableView.h"

// What a table delegate implements to hear of long presses on rows.
class TableViewLongPressDelegate {
 public:
  virtual ~TableViewLongPressDelegate() = default;
  virtual void didLongPressRowAtIndexPath(ui::TableView* tableView, ui::IndexPath indexPath) = 0;
};

bool longPressEnabled(const ui::TableView& tableView);
// On: one long-press recogniser on the table (a second call changes nothing); off: none.
void setLongPressEnabled(ui::TableView& tableView, bool enabled);
