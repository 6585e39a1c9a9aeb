/*
 * Runs a table with self-sizing rows and builds its section headers and footers. Row heights are
 * recorded as cells are displayed and can be read back by index path; the record is emptied on
 * loading and on each appearance. Header and footer heights and views depend on the section's
 * title strings, and an empty string gives zero height and no view. An on-screen flag, switched by
 * the appearance callbacks, decides whether reloadData does anything.
 */
#include "app/toolkit/OVTableViewController.h"

#include "app/toolkit/OVSectionHeaderView.h"
#include "app/toolkit/UIColor+OVColors.h"
#include "app/toolkit/UITableView+Extras.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextLayout.h"

namespace {

// Used both for the reported header height and for the frame of the header view, which have to
// agree.
constexpr double kHeaderHeight = 26;

}  // namespace

std::shared_ptr<OVTableViewController> OVTableViewController::create(ui::TableViewStyle style) {
  return make<OVTableViewController>(style);
}

void OVTableViewController::viewDidLoad() {
  ui::TableViewController::viewDidLoad();
  rowHeightCache_.clear();
  auto table = tableView();
  table->setRowHeight(ui::TableViewAutomaticDimension);
  // Matches the default minimum height of OVTableViewCell, so estimates are close for short rows.
  table->setEstimatedRowHeight(52);
  makeOVStyle(*table);
}

void OVTableViewController::viewWillAppear(bool animated) {
  ui::TableViewController::viewWillAppear(animated);
  onscreen_ = true;
  // Heights recorded during an earlier appearance may be out of date, for example after a change
  // of width.
  clearRowHeightCache();
}

void OVTableViewController::viewWillDisappear(bool animated) {
  ui::TableViewController::viewWillDisappear(animated);
  onscreen_ = false;
}

void OVTableViewController::reloadData() {
  if (!onscreen_) return;
  auto table = tableView();
  // Read before the reload, which drops the selection. It is restored by position: if rows have
  // moved, the row now at that path becomes the selected one.
  const auto selected = table->indexPathForSelectedRow();
  table->reloadData();
  if (selected) table->selectRowAtIndexPath(selected, false, ui::TableViewScrollPosition::None);
}

void OVTableViewController::scrollToTopAnimated(bool animated) {
  auto table = tableView();
  // The top of the content rests at minus the inset: under a 64 point bar that is -64, while an
  // offset of 0 would leave the first rows behind the bar.
  table->setContentOffset({0, -table->adjustedContentInset().top}, animated);
}

void OVTableViewController::clearTableSelectionAnimated(bool animated) {
  auto table = tableView();
  if (auto selected = table->indexPathForSelectedRow()) table->deselectRowAtIndexPath(*selected, animated);
}

double OVTableViewController::cachedHeightForRowAtIndexPath(ui::IndexPath indexPath) const {
  auto it = rowHeightCache_.find(indexPath);
  // Read back at single precision, as the cache's numbers were stored.
  return it == rowHeightCache_.end() ? ui::TableViewAutomaticDimension : static_cast<float>(it->second);
}

void OVTableViewController::willDisplayCell(ui::TableView*, ui::TableViewCell* cell, ui::IndexPath indexPath) {
  if (cell) rowHeightCache_[indexPath] = cell->bounds().size.height;
}

double OVTableViewController::heightForHeaderInSection(ui::TableView* tableView, int64_t section) {
  return titleForHeaderInSection(tableView, section).empty() ? 0 : kHeaderHeight;
}

std::shared_ptr<ui::View> OVTableViewController::viewForHeaderInSection(ui::TableView* tableView, int64_t section) {
  auto dataSource = tableView ? tableView->dataSource() : nullptr;
  if (!dataSource) return nullptr;
  const std::string title = dataSource->titleForHeaderInSection(tableView, section);
  if (title.empty()) return nullptr;
  auto header = OVSectionHeaderView::create({{0, 0}, {tableView->bounds().size.width, kHeaderHeight}});
  header->setText(title);
  return header;
}

double OVTableViewController::heightForFooterInSection(ui::TableView* tableView, int64_t section) {
  const std::string text = titleForFooterInSection(tableView, section);
  if (text.empty() || !tableView) return 0;
  ui::TextAttributes attributes;
  attributes.font = fontForFooterInSection(tableView, section);
  // The 60 is the label's two side margins of 30 and the 24 below its margins of 12 above and
  // beneath, as laid out in viewForFooterInSection, so they must change together. The height of
  // 1e9 leaves the text free to wrap. At a table width of 320 it wraps at 260, and text 34 high
  // gives a footer of 58.
  const ui::Rect measured = ui::boundingRectWithSize(text, {tableView->bounds().size.width - 60, 1e9},
                                                     ui::StringDrawingUsesLineFragmentOrigin, attributes);
  return measured.size.height + 24;
}

std::shared_ptr<ui::View> OVTableViewController::viewForFooterInSection(ui::TableView* tableView, int64_t section) {
  const std::string text = titleForFooterInSection(tableView, section);
  if (text.empty() || !tableView) return nullptr;
  const ui::Rect frame{{0, 0}, {tableView->bounds().size.width, heightForFooterInSection(tableView, section)}};
  auto container = ui::View::create(frame);
  container->setBackgroundColor(ovSectionHeaderBackgroundColor());
  // Undoes the additions made in heightForFooterInSection: a footer of 58 leaves 34 for the text.
  auto label = ui::Label::create({{30, 12}, {frame.size.width - 60, frame.size.height - 24}});
  label->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleHeight);
  label->setBackgroundColor(ui::Color::clearColor());
  label->setOpaque(false);
  label->setTextColor(ui::Color::whiteColor());
  label->setText(text);
  // Has to be the font used for measuring, or the text may not fit the computed height.
  label->setFont(fontForFooterInSection(tableView, section));
  label->setTextAlignment(ui::TextAlignment::Center);
  label->setLineBreakMode(ui::LineBreakMode::ByWordWrapping);
  label->setNumberOfLines(0);
  container->addSubview(label);
  return container;
}

// Serves both measuring and drawing, so an override in a subclass changes the two together.
std::shared_ptr<const ui::Font> OVTableViewController::fontForFooterInSection(ui::TableView*, int64_t) {
  return ui::Font::systemFontOfSize(14);
}
