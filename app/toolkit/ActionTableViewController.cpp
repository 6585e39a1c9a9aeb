/*
 * Draws a table from row descriptors and writes what the user does back into them. Requests for
 * counts, heights and cells look the descriptor up in sections_, and cells are then filled by
 * tableViewCellForInfo. Changes come back two ways: taps arrive in didSelectRowAtIndexPath, and
 * control events arrive in the handlers wired by Listen, which find their row by position. New
 * state is stored in the descriptor before its action runs, so the action reads it from its
 * argument. Expanders change how many rows are shown, so toggleExpander pairs the value change
 * with matching row inserts or deletes.
 */
#include "app/toolkit/ActionTableViewController.h"

#include "app/base/Localization.h"
#include "app/toolkit/ActionTableViewCell.h"
#include "app/toolkit/SelectionTableViewController.h"
#include "platform/ns/UserDefaults.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"

namespace {

using Info = ActionTableViewCellInfo;

// The heights of the rows that are not measured.
constexpr double kSegmentRowWithTitleHeight = 80;
constexpr double kSegmentRowHeight = 44;
constexpr double kColorSwatchRowHeight = 36;
constexpr double kColorRowTitleHeight = 44;

// Looks at the type and value only, not at whether the row is itself a child; toggleExpander
// covers that case by leaving its list of rows empty.
bool IsTopLevelExpanded(const Info& info) {
  return info.type() == ExpanderActionTableViewCellType && info.value() != 0;
}

// A reused cell of the identifier, else a new one from make.
template <class Cell, class Make>
std::shared_ptr<Cell> Dequeue(ui::TableView* tableView, const char* identifier, bool* made, Make make) {
  if (tableView) {
    // A queued cell of another class fails the cast and is passed over for a new one. The flag is
    // only ever raised here, so the caller must start it at false; it marks the moment for
    // one-time setup such as listeners.
    if (auto cell = std::dynamic_pointer_cast<Cell>(tableView->dequeueReusableCellWithIdentifier(identifier))) {
      return cell;
    }
  }
  *made = true;
  return make(identifier);
}

// Sends the control's value changes to the controller's handler, while the controller lives.
template <class C>
void Listen(ui::Control& control, const std::weak_ptr<ActionTableViewController>& controller,
            void (ActionTableViewController::*handler)(C&)) {
  // The closure holds the controller weakly because a segment cell is owned by its row, which the
  // controller owns through sections_; a strong reference would close that ring. The static_cast
  // relies on the handler's parameter type matching the control passed in.
  control.addTarget(controller.lock().get(), ui::ControlEventValueChanged, [controller, handler](ui::Control& sender) {
    if (auto self = controller.lock()) (self.get()->*handler)(static_cast<C&>(sender));
  });
}

}  // namespace

std::shared_ptr<ActionTableViewController> ActionTableViewController::create() {
  return make<ActionTableViewController>();
}

void ActionTableViewController::setSections(const std::vector<ActionTableViewSectionInfo::Ref>& sections) {
  sections_ = sections;
  // Must follow the assignment: the reload makes the table ask again for counts and cells, and
  // those answers come from sections_.
  tableView()->reloadData();
}

Info::Ref ActionTableViewController::infoForIndexPath(ui::IndexPath indexPath) const {
  return ActionTableViewSectionInfo::infoForIndexPath(sections_, indexPath);
}

// Compares by address, not by content. With items A and B where A is expanded and has three
// children, B is reported at row 0 + 1 = 1 although the table shows it at row 4, so the result is
// not a table position once something above is expanded.
std::optional<ui::IndexPath> ActionTableViewController::indexPathForInfo(const Info* info) const {
  for (size_t s = 0; s < sections_.size(); ++s) {
    if (!sections_[s]) continue;
    const auto& items = sections_[s]->items();
    for (size_t r = 0; r < items.size(); ++r) {
      if (items[r].get() == info) return ui::IndexPath::forRow(static_cast<int64_t>(r), static_cast<int64_t>(s));
    }
  }
  return std::nullopt;
}

int64_t ActionTableViewController::numberOfSectionsInTableView(ui::TableView*) {
  return static_cast<int64_t>(sections_.size());
}

int64_t ActionTableViewController::numberOfRowsInSection(ui::TableView*, int64_t section) {
  // A null section keeps its place in the section count but has no rows, so the indexes of the
  // sections after it do not shift.
  if (section < 0 || static_cast<size_t>(section) >= sections_.size() || !sections_[section]) return 0;
  return sections_[static_cast<size_t>(section)]->numberOfRows();
}

std::shared_ptr<ui::TableViewCell> ActionTableViewController::cellForRowAtIndexPath(ui::TableView* tableView,
                                                                                    ui::IndexPath indexPath) {
  auto info = infoForIndexPath(indexPath);
  return info ? tableViewCellForInfo(tableView, *info) : nullptr;
}

// Works in two steps: the switch picks a cell and sets what is special to the type, then the
// shared part sets texts, icon, selection style and accessory view. A reused cell still carries
// its last row's state, so whatever differs between rows is set on every pass, and only what holds
// for the whole identifier is done under made.
std::shared_ptr<ui::TableViewCell> ActionTableViewController::tableViewCellForInfo(ui::TableView* tableView,
                                                                                   Info& info) {
  std::weak_ptr<ActionTableViewController> weakSelf =
      std::static_pointer_cast<ActionTableViewController>(shared_from_this());
  std::shared_ptr<ui::TableViewCell> cell;
  bool made = false;
  switch (info.type()) {
    case SubtitleActionTableViewCellType:
      cell = Dequeue<ActionTableViewCell>(tableView, "SubtitleActionTableViewCellType", &made,
                                          ActionTableViewCell::subtitleCellWithIdentifier);
      break;
    case DisclosureActionTableViewCellType:
    case SelectionActionTableViewCellType:
      cell = Dequeue<ActionTableViewCell>(tableView, "DisclosureActionTableViewCellType", &made,
                                          ActionTableViewCell::cellWithIdentifier);
      // Once is enough, since both row types that share this identifier want the same indicator.
      if (made) cell->setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
      break;
    case OnOffSwitchActionTableViewCellType: {
      auto switchCell = Dequeue<OnOffSwitchActionTableViewCell>(tableView, "OnOffSwitchActionTableViewCellType", &made,
                                                                OnOffSwitchActionTableViewCell::cellWithIdentifier);
      auto control = switchCell->switchControl();
      // Only for a new cell; wiring again on reuse would add a further listener each time and run
      // the row's action more than once per change.
      if (made) Listen(*control, weakSelf, &ActionTableViewController::switchToggled);
      control->setOn(info.value() != 0);
      control->setEnabled(info.enabled());
      cell = switchCell;
      break;
    }
    case OnOffCheckmarkActionTableViewCellType:
      cell = Dequeue<OnOffCheckmarkActionTableViewCell>(tableView, "OnOffCheckmarkActionTableViewCellType", &made,
                                                        OnOffCheckmarkActionTableViewCell::subtitleCellWithIdentifier);
      // Set on every pass, unlike the disclosure indicator, because it depends on the row's value.
      // didSelectRowAtIndexPath later reads this accessory to learn the current state.
      cell->setAccessoryType(info.value() != 0 ? ui::TableViewCellAccessoryType::Checkmark
                                               : ui::TableViewCellAccessoryType::None);
      break;
    case SliderActionTableViewCellType: {
      auto sliderCell = Dequeue<SliderActionTableViewCell>(tableView, "SliderActionTableViewCellType", &made,
                                                           SliderActionTableViewCell::cellWithIdentifier);
      auto control = sliderCell->sliderControl();
      if (made) Listen(*control, weakSelf, &ActionTableViewController::sliderMoved);
      control->setValue(static_cast<float>(info.value()));
      control->setEnabled(info.enabled());
      cell = sliderCell;
      break;
    }
    case SegmentActionTableViewCellType: {
      // Segment cells are not shared through the reuse queue: each row keeps its own in
      // customCell. Segments and listener are therefore set up once, when the cell is built, while
      // the selected index is applied on every pass.
      auto segmentCell = std::dynamic_pointer_cast<SegmentActionTableViewCell>(info.customCell());
      if (!segmentCell) {
        segmentCell = SegmentActionTableViewCell::cellWithIdentifier("");
        Listen(*segmentCell->segmentedControl(), weakSelf, &ActionTableViewController::segmentChanged);
        segmentCell->setSegmentedItems(info.selectionTitles());
        info.setCustomCell(segmentCell);
      }
      segmentCell->setSelectedSegmentIndex(static_cast<int64_t>(info.selectedIndex()));
      cell = segmentCell;
      break;
    }
    case ColorPickerActionTableViewCellType: {
      auto colorCell = Dequeue<SwatchColorPickerCell>(tableView, "ColorPickerActionTableViewCellType", &made,
                                                      SwatchColorPickerCell::cellWithIdentifier);
      auto picker = colorCell->colorPickerControl();
      if (made) Listen(*picker, weakSelf, &ActionTableViewController::colorChanged);
      picker->setColors(info.colorOptions());
      // A zero or negative count becomes 0, as casting a negative one to unsigned would give a
      // huge row count.
      picker->setRowCount(info.colorRowCount() > 0 ? static_cast<uint64_t>(info.colorRowCount()) : 0);
      picker->setSelectedColor(info.selectedColor());
      cell = colorCell;
      break;
    }
    case CustomActionTableViewCellType:
      // Without its cell the row has nothing to show; the table puts a blank row there.
      if (!info.customCell() || info.fullyCustom()) return info.customCell();
      // A cell that is not fully custom goes on to the shared part, which overwrites its texts,
      // image, selection style and accessory view. A fully custom one has already been returned
      // untouched.
      cell = info.customCell();
      break;
    default:
      // Expanders land here too and share cells with plain rows, which is why the shared part sets
      // the accessory view afresh each time.
      cell = Dequeue<ActionTableViewCell>(tableView, "DefaultActionTableViewCellType", &made,
                                          ActionTableViewCell::cellWithIdentifier);
      break;
  }

  cell->textLabel()->setText(LocalizedString(info.name()));
  // Not every cell style has a detail label, so it is checked, while the text label and image view
  // are taken as present.
  if (auto detail = cell->detailTextLabel()) detail->setText(LocalizedString(info.detail()));
  cell->imageView()->setImage(info.icon());
  cell->setSelectionStyle(info.selectable() ? ui::TableViewCellSelectionStyle::Gray
                                            : ui::TableViewCellSelectionStyle::None);
  if (info.type() == ExpanderActionTableViewCellType) {
    cell->setAccessoryView(ui::ImageView::create(
        ui::Image::named(info.value() == 0 ? "cell-accessory-expand" : "cell-accessory-collapse")));
  } else if (info.type() != OnOffSwitchActionTableViewCellType && info.type() != SliderActionTableViewCellType) {
    // Assigned even when the row has none, so that a plain row does not keep the arrow of an
    // expander whose cell it reuses. Switch and slider cells are left out and keep the accessory
    // view they already have.
    cell->setAccessoryView(info.customAccessoryView());
  }
  return cell;
}

// Custom rows bring their own height, segment rows depend on whether there is a title above the
// control, and colour rows grow with their swatches: three swatch rows give 3 * 36 + 44 = 152 plus
// the bottom inset. Everything else, including a position without a row, gets the table's row
// height, so the table must not be null.
double ActionTableViewController::heightForRowAtIndexPath(ui::TableView* tableView, ui::IndexPath indexPath) {
  auto info = infoForIndexPath(indexPath);
  if (info) {
    switch (info->type()) {
      case CustomActionTableViewCellType:
        return info->customHeight();
      case SegmentActionTableViewCellType:
        return info->name().empty() ? kSegmentRowHeight : kSegmentRowWithTitleHeight;
      case ColorPickerActionTableViewCellType:
        return static_cast<double>(info->colorRowCount()) * kColorSwatchRowHeight + kColorRowTitleHeight +
               SwatchColorPickerCell::kBottomInset;
      default:
        break;
    }
  }
  return tableView->rowHeight();
}

void ActionTableViewController::willDisplayCell(ui::TableView*, ui::TableViewCell* cell, ui::IndexPath indexPath) {
  auto info = infoForIndexPath(indexPath);
  if (!info || !cell) return;
  if (info->type() == SegmentActionTableViewCellType) {
    auto* segmentCell = dynamic_cast<SegmentActionTableViewCell*>(cell);
    if (!info->segmentEnabled() || !segmentCell || !segmentCell->segmentedControl()) return;
    auto& control = *segmentCell->segmentedControl();
    // The cell keeps the segments it was built with while the titles belong to the row, so the two
    // counts can differ; with four titles and three segments only indexes 0 to 2 are asked about.
    // The callback runs on each display, so its answers may change over time.
    const size_t count = std::min(info->selectionTitles().size(), control.numberOfSegments());
    for (size_t i = 0; i < count; ++i) control.setEnabledForSegmentAtIndex(info->segmentEnabled()(i), i);
    return;
  }
  if (info->type() == ColorPickerActionTableViewCellType) return;
  // Lets longer names wrap once; segment and colour rows have returned before this point.
  cell->textLabel()->setNumberOfLines(2);
}

int64_t ActionTableViewController::indentationLevelForRowAtIndexPath(ui::TableView*, ui::IndexPath indexPath) {
  auto info = infoForIndexPath(indexPath);
  return info && info->isExpanderChild() ? 1 : 0;
}

std::string ActionTableViewController::titleForHeaderInSection(ui::TableView*, int64_t section) {
  if (section < 0 || static_cast<size_t>(section) >= sections_.size() || !sections_[section]) return {};
  const auto& title = sections_[static_cast<size_t>(section)]->title();
  return title ? LocalizedString(*title) : std::string();
}

std::string ActionTableViewController::titleForFooterInSection(ui::TableView*, int64_t section) {
  if (section + 1 != static_cast<int64_t>(sections_.size())) return {};
  // Handed out as stored, whereas header titles go through LocalizedString.
  return footerText_.value_or("");
}

// Sorts a tap by row type. Cases that return skip the automatic deselection at the end, while
// those that break reach it. Only the checkmark and default cases run the row's action right here.
void ActionTableViewController::didSelectRowAtIndexPath(ui::TableView* tableView, ui::IndexPath indexPath) {
  auto info = infoForIndexPath(indexPath);
  if (!info || !tableView) return;
  // An action may replace the sections; the row and this screen stay alive through it.
  auto keep = shared_from_this();
  switch (info->type()) {
    case OnOffSwitchActionTableViewCellType:
      return;  // only the switch reacts
    case ExpanderActionTableViewCellType:
      toggleExpander(*tableView, indexPath, *info);
      return;
    case SelectionActionTableViewCellType:
      // The action does not run yet; it waits in the list's callback until a choice is made.
      pushSelectionList(info);
      break;
    case SegmentActionTableViewCellType:
      break;
    case OnOffCheckmarkActionTableViewCellType: {
      auto cell = tableView->cellForRowAtIndexPath(indexPath);
      const bool checked = cell && cell->accessoryType() == ui::TableViewCellAccessoryType::Checkmark;
      // The new value is the opposite of what the shown cell displays, and a row with no cell on
      // screen counts as unchecked. It is stored before falling through, so the action sees it and
      // the reload draws the new checkmark.
      info->setValue(checked ? 0 : 1);
      [[fallthrough]];
    }
    default:
      if (auto action = info->action()) action(*info);
      reloadData();
      break;
  }
  if (info->autoDeselect()) tableView->deselectRowAtIndexPath(indexPath, true);
}

// Flips the value inside the update block because the number of rows follows from it: when the
// block ends, the table expects the new count to equal the old one plus the inserted or minus the
// deleted rows. Changing the value outside the block, or listing the wrong rows, breaks that
// balance.
void ActionTableViewController::toggleExpander(ui::TableView& tableView, ui::IndexPath indexPath, Info& info) {
  tableView.deselectRowAtIndexPath(indexPath, true);
  tableView.beginUpdates();
  info.setValue(info.value() == 0 ? 1 : 0);
  // Rebuilds the expander's own cell so its arrow matches the new value; the row itself does not
  // move.
  tableView.reloadRowsAtIndexPaths({indexPath}, ui::TableViewRowAnimation::None);
  std::vector<ui::IndexPath> children;
  // Children of a child row never show, so only a top-level row moves rows.
  if (!info.isExpanderChild()) {
    // Children sit directly below their expander: one at row 2 with three items yields rows 3, 4
    // and 5. The same paths serve for inserting and deleting.
    for (size_t i = 1; i <= info.items().size(); ++i) {
      children.push_back(ui::IndexPath::forRow(indexPath.row + static_cast<int64_t>(i), indexPath.section));
    }
  }
  if (IsTopLevelExpanded(info)) {
    tableView.insertRowsAtIndexPaths(children, ui::TableViewRowAnimation::Top);
  } else {
    tableView.deleteRowsAtIndexPaths(children, ui::TableViewRowAnimation::Automatic);
  }
  tableView.endUpdates();
  // Stored for nested expanders as well, even though their toggle moves no rows.
  ns::UserDefaults::standardUserDefaults()->setBoolForKey(info.value() != 0, info.settingsKey());
}

void ActionTableViewController::pushSelectionList(Info::Ref info) {
  auto list = SelectionTableViewController::create();
  std::weak_ptr<SelectionTableViewController> weakList = list;
  std::weak_ptr<ActionTableViewController> weakSelf =
      std::static_pointer_cast<ActionTableViewController>(shared_from_this());
  const auto& titles = info->selectionTitles();
  std::optional<std::string> current;
  // An index past the titles leaves the list without a preselected entry.
  if (info->selectedIndex() < titles.size()) current = titles[info->selectedIndex()];
  // The callback holds the list and this screen weakly but the row strongly, so a choice is still
  // written and its action still run if this screen is gone; only the reload is skipped then.
  list->configureTableWithTitleFooterItemsDetailItemsSelectedItemOnChange(
      info->name(), info->footer(), titles, std::nullopt, current, [weakList, weakSelf, info] {
        auto list = weakList.lock();
        if (!list) return;
        const int64_t index = list->selectedIndex();
        if (index < 0 || static_cast<size_t>(index) >= info->selectionTitles().size()) return;
        info->setSelectedIndex(static_cast<uint64_t>(index));
        const auto& values = info->selectionValues();
        // There may be fewer values than titles. With three titles and two values, choosing index
        // 2 stores an empty value instead of keeping the previous choice's.
        info->setSelectedValue(static_cast<size_t>(index) < values.size() ? values[static_cast<size_t>(index)]
                                                                          : ns::Value());
        // The chosen title becomes the row's detail text, which is how the choice shows up after
        // the reload. The action runs after this and may still replace it.
        info->setDetail(info->selectionTitles()[static_cast<size_t>(index)]);
        if (auto action = info->action()) action(*info);
        if (auto self = weakSelf.lock()) self->tableView()->reloadData();
      });
  if (auto navigation = navigationController()) navigation->pushViewController(list, true);
}

ActionTableViewCellInfo::Ref ActionTableViewController::infoForControl(const ui::Control& control,
                                                                       ui::IndexPath* indexPath) {
  auto table = tableView();
  // Cells are reused, so a control cannot remember its row. Its top left corner is converted to
  // table coordinates and the table is asked which row lies there; outside any row the result is
  // null and the caller's index path stays unchanged.
  const ui::Point origin = control.convertPointToView({0, 0}, table.get());
  auto path = table->indexPathForRowAtPoint(origin);
  if (!path) return nullptr;
  *indexPath = *path;
  return infoForIndexPath(*path);
}

void ActionTableViewController::switchToggled(ui::Switch& control) {
  ui::IndexPath path;
  auto info = infoForControl(control, &path);
  if (!info) return;
  // No reload is needed, as the switch already shows the new state.
  info->setValue(control.isOn() ? 1 : 0);
  if (auto action = info->action()) action(*info);
}

void ActionTableViewController::sliderMoved(ui::Slider& control) {
  ui::IndexPath path;
  auto info = infoForControl(control, &path);
  if (!info) return;
  info->setValue(control.value());
  if (auto action = info->action()) action(*info);
  // The action may have changed the detail text, so it is copied straight into the visible cell
  // instead of reloading the table during a drag. If the row has no cell on screen, the text is
  // picked up when one is next configured.
  if (auto cell = tableView()->cellForRowAtIndexPath(path)) {
    if (auto detail = cell->detailTextLabel()) detail->setText(info->detail());
  }
}

void ActionTableViewController::segmentChanged(ui::SegmentedControl& control) {
  ui::IndexPath path;
  auto info = infoForControl(control, &path);
  if (!info) return;
  const int64_t index = control.selectedSegmentIndex();
  // A negative index wraps to a very large number here and turns back into the same negative one
  // when tableViewCellForInfo casts it for the control.
  info->setSelectedIndex(static_cast<uint64_t>(index));
  const auto& values = info->selectionValues();
  // Without a value for this index the previous selected value stays, unlike in the selection
  // list, where it is replaced by an empty one.
  if (!values.empty() && index >= 0 && static_cast<size_t>(index) < values.size()) {
    info->setSelectedValue(values[static_cast<size_t>(index)]);
  }
  if (auto action = info->action()) action(*info);
}

void ActionTableViewController::colorChanged(SwatchColorPicker& control) {
  ui::IndexPath path;
  auto info = infoForControl(control, &path);
  if (!info) return;
  info->setSelectedColor(control.selectedColor());
  if (auto action = info->action()) action(*info);
}
