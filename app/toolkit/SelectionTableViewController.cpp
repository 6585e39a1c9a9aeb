/*
 * Presents a list of choices with a checkmark on the chosen row and tells its owner when a row is
 * tapped. The choice is held both as text and as an index, set together by configuring and by a
 * tap. Texts are stored as given and localised when they are shown, so comparisons with the
 * selected item use the raw strings. Configuring reloads the table if it is on screen; otherwise
 * the reload on appearing picks the changes up.
 */
#include "app/toolkit/SelectionTableViewController.h"

#include <algorithm>

#include "app/base/Localization.h"
#include "app/toolkit/OVTableViewCell.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

namespace {

const char kCellIdentifier[] = "SimpleTableViewCell";

}  // namespace

std::shared_ptr<SelectionTableViewController> SelectionTableViewController::create() {
  return make<SelectionTableViewController>();
}

void SelectionTableViewController::configure(const std::string& title, std::optional<std::string> footer,
                                             const std::vector<std::string>& items,
                                             std::optional<std::vector<std::string>> detailItems,
                                             std::function<void()> onChange) {
  titleText_ = title;
  footerText_ = std::move(footer);
  items_ = items;
  detailItems_ = std::move(detailItems);
  onChange_ = std::move(onChange);
  // Images belong to the previous entries by row number, so they are dropped; images for the new
  // list have to be set after configuring.
  images_.reset();
}

void SelectionTableViewController::configureTableWithTitleFooterItemsDetailItemsSelectedItemOnChange(
    const std::string& title, std::optional<std::string> footer, const std::vector<std::string>& items,
    std::optional<std::vector<std::string>> detailItems, std::optional<std::string> selectedItem,
    std::function<void()> onChange) {
  configure(title, std::move(footer), items, std::move(detailItems), std::move(onChange));
  // The text is kept even if it matches no entry; in that case the index stays at no selection and
  // no row is checked.
  selected_ = selectedItem.value_or("");
  selectedIndex_ = kNoSelection;
  if (selectedItem) {
    auto it = std::find(items_.begin(), items_.end(), *selectedItem);
    // With duplicate entries the first one gets the checkmark.
    if (it != items_.end()) selectedIndex_ = it - items_.begin();
  }
  setTitle(LocalizedString(titleText_));
  if (onscreen()) reloadData();
}

void SelectionTableViewController::configureTableWithTitleFooterItemsDetailItemsSelectedIndexOnChange(
    const std::string& title, std::optional<std::string> footer, const std::vector<std::string>& items,
    std::optional<std::vector<std::string>> detailItems, int64_t selectedIndex, std::function<void()> onChange) {
  configure(title, std::move(footer), items, std::move(detailItems), std::move(onChange));
  // A caller's stale index must not read past the entries.
  const bool valid = selectedIndex >= 0 && selectedIndex < static_cast<int64_t>(items_.size());
  selectedIndex_ = valid ? selectedIndex : kNoSelection;
  // Text and index are cleared together for a bad index, so a selection from an earlier
  // configuration cannot linger.
  selected_ = valid ? items_[static_cast<size_t>(selectedIndex)] : std::string();
  setTitle(LocalizedString(titleText_));
  if (onscreen()) reloadData();
}

void SelectionTableViewController::viewWillAppear(bool animated) {
  setTitle(LocalizedString(titleText_));
  OVTableViewController::viewWillAppear(animated);
  reloadData();
}

void SelectionTableViewController::reloadData() { tableView()->reloadData(); }

std::string SelectionTableViewController::titleForFooterInSection(ui::TableView*, int64_t) {
  if (!footerText_) return {};
  // A footer text with no localised form gives an empty footer, not the raw key.
  return LocalizedStringOrNil(*footerText_).value_or("");
}

std::shared_ptr<ui::TableViewCell> SelectionTableViewController::cellForRowAtIndexPath(ui::TableView* tableView,
                                                                                      ui::IndexPath indexPath) {
  auto cell = tableView->dequeueReusableCellWithIdentifier(kCellIdentifier);
  if (!cell) {
    // What is set in this block is the same for all rows, so it is done once per new cell.
    // Whatever differs between rows is set below, outside the block.
    cell = OVTableViewCell::create(ui::TableViewCellStyle::Subtitle, kCellIdentifier);
    cell->textLabel()->setBackgroundColor(ui::Color::clearColor());
    cell->detailTextLabel()->setBackgroundColor(ui::Color::clearColor());
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::Gray);
  }
  const auto row = static_cast<size_t>(indexPath.row);
  // The table may ask for a row beyond the entries; a negative row is caught as well, since the
  // cast makes it huge.
  if (row >= items_.size()) return cell;
  cell->textLabel()->setText(LocalizedString(items_[row]));
  // The unchecked case is written out too, because a reused cell may still carry another row's
  // checkmark.
  cell->setAccessoryType(selectedIndex_ == indexPath.row ? ui::TableViewCellAccessoryType::Checkmark
                                                        : ui::TableViewCellAccessoryType::None);
  const bool detail = detailItems_ && row < detailItems_->size();
  // The detail list may be shorter than the entries: with three entries and two details, the third
  // row gets an empty text. Like a missing image, it must be written to clear what a reused cell
  // showed before.
  cell->detailTextLabel()->setText(detail ? LocalizedString((*detailItems_)[row]) : std::string());
  const bool image = images_ && row < images_->size();
  cell->imageView()->setImage(image ? (*images_)[row] : nullptr);
  return cell;
}

void SelectionTableViewController::didSelectRowAtIndexPath(ui::TableView* tableView, ui::IndexPath indexPath) {
  const auto row = static_cast<size_t>(indexPath.row);
  if (row >= items_.size()) return;
  // Index and text change before the reload and the callback: the reload draws the checkmark from
  // the index, and the callback takes no arguments, so its owner has to read the new choice from
  // this object.
  selectedIndex_ = indexPath.row;
  selected_ = items_[row];
  // The reload moves the checkmark; the highlight comes back so that it can fade out.
  const auto highlighted = tableView->indexPathForSelectedRow();
  // Reloading drops the table's selection, which is why the highlighted row was read beforehand.
  tableView->reloadData();
  if (highlighted) {
    tableView->selectRowAtIndexPath(highlighted, false, ui::TableViewScrollPosition::None);
    tableView->deselectRowAtIndexPath(*highlighted, true);
  }
  // A copy: the callback may configure this list again.
  if (auto onChange = onChange_) onChange();
}
