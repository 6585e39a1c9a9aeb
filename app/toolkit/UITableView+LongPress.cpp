/*
 * Turns long presses on table rows into delegate calls. setLongPressEnabled attaches one
 * recogniser and records it under the table's address; that record is checked against the table's
 * own recognisers whenever it is read. On a press, ShouldBeginLongPress can turn the gesture down,
 * and HandleLongPress then finds the row under the finger and tells the delegate, provided it
 * implements TableViewLongPressDelegate.
 */
#include "app/toolkit/UITableView+LongPress.h"

#include <algorithm>
#include <map>

#include "platform/ui/GestureRecognizer.h"

namespace {

// The recogniser each table got from setLongPressEnabled; the table owns it.
std::map<const ui::TableView*, std::weak_ptr<ui::GestureRecognizer>>& Attached() {
  // The weak pointers keep no recogniser alive, and the table pointers serve only as keys and are
  // not followed.
  static std::map<const ui::TableView*, std::weak_ptr<ui::GestureRecognizer>> attached;
  return attached;
}

std::shared_ptr<ui::GestureRecognizer> AttachedRecognizer(const ui::TableView& tableView) {
  auto& attached = Attached();
  auto it = attached.find(&tableView);
  if (it == attached.end()) return nullptr;
  auto recognizer = it->second.lock();
  // A table at a reused address does not inherit another's recogniser.
  const auto& own = tableView.gestureRecognizers();
  if (!recognizer || std::find(own.begin(), own.end(), recognizer) == own.end()) {
    // Dropping the stale entry here means that even a plain query can shrink the map.
    attached.erase(it);
    return nullptr;
  }
  return recognizer;
}

void HandleLongPress(ui::GestureRecognizer& recognizer) {
  // A held press reports further states as it goes on; acting on Began alone gives one callback
  // per press.
  if (recognizer.state() != ui::GestureRecognizerState::Began) return;
  auto table = std::dynamic_pointer_cast<ui::TableView>(recognizer.view());
  if (!table) return;
  // The table's delegate need not implement this interface; when it does not, the press is
  // ignored.
  auto delegate = std::dynamic_pointer_cast<TableViewLongPressDelegate>(table->delegate());
  if (!delegate) return;
  const ui::Point point = recognizer.locationInView(table.get());
  auto indexPath = table->indexPathForRowAtPoint(point);
  if (!indexPath) return;
  auto cell = table->cellForRowAtIndexPath(*indexPath);
  if (!cell) return;
  const ui::Point inCell = table->convertPointToView(point, cell.get());
  const ui::Rect bounds = cell->bounds();
  // The far edges are excluded: a cell 44 high from 0 takes y = 0 but not y = 44.
  if (inCell.x < bounds.origin.x || inCell.y < bounds.origin.y || inCell.x >= bounds.origin.x + bounds.size.width ||
      inCell.y >= bounds.origin.y + bounds.size.height) {
    return;
  }
  delegate->didLongPressRowAtIndexPath(table.get(), *indexPath);
}

// A finger held on a row's reorder control while the table edits is picking the row up to
// move it; opening the row then would take the drag away from the table.
bool ShouldBeginLongPress(ui::GestureRecognizer& recognizer) {
  auto table = std::dynamic_pointer_cast<ui::TableView>(recognizer.view());
  if (!table || !table->isEditing()) return true;
  const ui::Point point = recognizer.locationInView(table.get());
  auto indexPath = table->indexPathForRowAtPoint(point);
  // Without a row or a cell there is no reorder control to protect; HandleLongPress drops such a
  // press itself.
  if (!indexPath) return true;
  auto cell = table->cellForRowAtIndexPath(*indexPath);
  if (!cell) return true;
  // The control's frame is in the cell's coordinates, so the point is converted from the table's
  // first.
  return !ui::RectContainsPoint(cell->reorderControlFrame(), table->convertPointToView(point, cell.get()));
}

}  // namespace

bool longPressEnabled(const ui::TableView& tableView) { return AttachedRecognizer(tableView) != nullptr; }

void setLongPressEnabled(ui::TableView& tableView, bool enabled) {
  auto existing = AttachedRecognizer(tableView);
  if (enabled) {
    if (existing) return;
    auto recognizer = ui::LongPressGestureRecognizer::create(&tableView, HandleLongPress);
    recognizer->setShouldBegin(ShouldBeginLongPress);
    tableView.addGestureRecognizer(recognizer);
    // The lookup needs the recogniser both in this map and on the table, so switching on writes
    // both and switching off clears both.
    Attached()[&tableView] = recognizer;
  } else if (existing) {
    tableView.removeGestureRecognizer(existing.get());
    Attached().erase(&tableView);
  }
}
