/*
 * Lists the groups under a fixed block of rows, one per object kind, that open the favourites
 * filtered to that kind. The block is this screen's own: updateModel puts it above the sections
 * the base builds from the results manager, and the table methods tell the two apart by section
 * key, passing the rest to the base. Change notifications, a new group and an answered deletion
 * all end in reloadData, which refreshes the list and the counts.
 */
#include "app/objects/favorites/GroupsViewController.h"

#include <algorithm>
#include <array>

#include "app/UDB/UDBHelper.h"
#include "app/base/Localization.h"
#include "app/base/LocalizedMessage.h"
#include "app/objects/favorites/FavoritesViewController.h"
#include "app/search/screens/UserObjectResultsManager.h"
#include "app/settings/AppServices.h"
#include "app/toolkit/ImageTableViewCell.h"
#include "app/toolkit/UIColor+OVColors.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/SearchController.h"

namespace {

// One kind row: the localization key of its title, the name of its picture and the object kind it
// counts and opens.
struct FilterRow {
  const char* title;
  const char* image;
  int32_t kind;
};

// The position in this array is the row number in the table, so reordering entries moves title,
// count and destination together. The section's row count is taken from the array's size.
constexpr std::array<FilterRow, 4> kFilterRows{{
    {"Sidebar.Favorites.MyPOI", "info-listing", UK_LISTING},
    {"Sidebar.Favorites.MyPins", "info-pin", UK_PIN},
    {"Sidebar.Favorites.MyRoutes", "info-route", UK_ROUTE},
    {"Sidebar.Favorites.MyTracks", "info-track", UK_TRACK},
}};

constexpr const char* kFilterCellIdentifier = "FilterCell";

}  // namespace

GroupsViewController::GroupsViewController() : ResultsViewController(std::make_shared<GroupsResultsManager>()) {
  setTitle(LocalizedString("Sidebar.Groups"));
}

std::shared_ptr<GroupsViewController> GroupsViewController::create() { return make<GroupsViewController>(); }

// The notification centre is shared and outlives the screen, so the observers are taken out here.
// Their blocks hold the screen weakly and do not keep it from reaching this point.
GroupsViewController::~GroupsViewController() {
  for (auto token : observers_) ns::NotificationCenter::defaultCenter().removeObserver(token);
}

// Rows outside the table give -1, the value FavoritesViewController's kind filter starts with.
int32_t GroupsViewController::kindForFilterRow(int64_t row) {
  return row >= 0 && size_t(row) < kFilterRows.size() ? kFilterRows[size_t(row)].kind : -1;
}

std::string GroupsViewController::countTextForKind(int32_t kind) {
  size_t count = 0;
  // Asked first, so that drawing a row does not reach for the helper before it is loaded. Until
  // then the text counts zero items; the favourites-reloaded notification redraws the rows later.
  if (UDBHelper::isSharedHelperLoaded()) {
    if (UserGroup* favorites = UDBHelper::sharedHelper().favorites()) count = favorites->childrenOfKind(kind);
  }
  return LocalizedMessage("items", {int64_t(count)});
}

bool GroupsViewController::searching() const { return searchController() && searchController()->isActive(); }

void GroupsViewController::viewDidLoad() {
  ResultsViewController::viewDidLoad();
  setHidesBottomBarWhenPushed(true);
  // The screen owns the button and the button owns its block, so a strong reference in the block
  // would keep the screen alive for good. The cast is needed because weak_from_this gives the base
  // type.
  std::weak_ptr<ui::ViewController> weak = weak_from_this();
  newGroupItem_ = ui::BarButtonItem::createWithSystemItem(ui::BarButtonSystemItem::Add, [weak](ui::BarButtonItem&) {
    if (auto self = std::dynamic_pointer_cast<GroupsViewController>(weak.lock())) self->newGroup();
  });
  auto& center = ns::NotificationCenter::defaultCenter();
  // Both notifications lead to the same reload, and each token is kept for the destructor.
  for (const char* name : {kObjectsChangedNotification, kFavoritesReloadedNotification}) {
    observers_.push_back(center.addObserver(name, {}, [weak](const ns::Notification&) {
      if (auto self = std::dynamic_pointer_cast<GroupsViewController>(weak.lock())) self->objectsChanged();
    }));
  }
}

void GroupsViewController::viewWillAppear(bool animated) {
  ResultsViewController::viewWillAppear(animated);
  // Set after the base's appearance work, so this button is the one left in the bar.
  navigationItem()->setRightBarButtonItem(newGroupItem_);
}

void GroupsViewController::objectsChanged() { reloadData(); }

// Runs the base first, since the block is inserted into the sections it made. These all move down
// by one, which is why the code here asks for a section's key and does not compare its number.
// During a search the base's sections stand alone.
void GroupsViewController::updateModel() {
  ResultsViewController::updateModel();
  if (searching()) return;
  QVTableViewModel::Sections sections = model()->sections();
  sections.insert(sections.begin(),
                  QVTableViewModelSection::infoWithKeyAndItemCount(kFiltersSectionKey, int64_t(kFilterRows.size())));
  model()->setSections(std::move(sections));
}

// Outside a search, any section other than the kind block carries the groups header.
std::string GroupsViewController::titleForHeaderInSection(ui::TableView*, int64_t section) {
  if (searching()) return {};
  if (keyForSection(section) == kFiltersSectionKey) return LocalizedString("GroupsListView.AutoGroupsHeader");
  return LocalizedString("GroupsListView.MyGroupsHeader");
}

std::shared_ptr<ui::TableViewCell> GroupsViewController::cellForRowAtIndexPath(ui::TableView* table,
                                                                               ui::IndexPath indexPath) {
  if (keyForSection(indexPath.section) == kFiltersSectionKey) {
    auto cell =
        std::dynamic_pointer_cast<ImageTableViewCell>(table->dequeueReusableCellWithIdentifier(kFilterCellIdentifier));
    // The disclosure mark is the same for all kind rows and is set once; title, picture and count
    // are filled in on each use because a reused cell may come from another row.
    if (!cell) {
      cell = ImageTableViewCell::create(ui::TableViewCellStyle::Subtitle, kFilterCellIdentifier);
      cell->setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
    }
    // The row is clamped into the array: with four entries, a row of 7 would read entry 3 instead
    // of memory past the end.
    const FilterRow& row = kFilterRows[size_t(std::clamp<int64_t>(indexPath.row, 0, kFilterRows.size() - 1))];
    cell->textLabel()->setText(LocalizedString(row.title));
    cell->imageView()->setImage(ui::Image::named(row.image));
    cell->detailTextLabel()->setText(countTextForKind(row.kind));
    return cell;
  }
  std::shared_ptr<ui::TableViewCell> cell = ResultsViewController::cellForRowAtIndexPath(table, indexPath);
  auto result = std::dynamic_pointer_cast<ResultTableViewCell>(cell);
  const result_t* shown = resultForIndexPath(indexPath);
  // The base may return another type of cell, or there may be no result for the row; the cell then
  // goes out as the base made it.
  if (result && shown) {
    RefPtr<UserObject> group = resultsManager()->userObjectForResult(shown);
    const bool hidden = IsHiddenWithParents(group.get());
    result->setHasHiddenIcon(hidden);
    // Written for visible groups too, so a reused cell loses the grey of a hidden one.
    result->setBackgroundColor(hidden ? ovCellGrayBackgroundColor() : ovCellBackgroundColor());
  }
  return cell;
}

void GroupsViewController::didSelectRowAtIndexPath(ui::TableView* table, ui::IndexPath indexPath) {
  if (keyForSection(indexPath.section) == kFiltersSectionKey) {
    table->deselectRowAtIndexPath(indexPath, true);
    sharedAppDelegate().presentFavoritesViewControllerForType(kindForFilterRow(indexPath.row));
    return;
  }
  ResultsViewController::didSelectRowAtIndexPath(table, indexPath);
}

bool GroupsViewController::canEditRowAtIndexPath(ui::TableView* table, ui::IndexPath indexPath) {
  return editingStyleForRowAtIndexPath(table, indexPath) != ui::TableViewCellEditingStyle::None;
}

ui::TableViewCellEditingStyle GroupsViewController::editingStyleForRowAtIndexPath(ui::TableView*,
                                                                                  ui::IndexPath indexPath) {
  // Every results row offers deletion, with no look at the object behind it. commitEditingStyle
  // checks that it is a group.
  return isResultsSection(indexPath.section) ? ui::TableViewCellEditingStyle::Delete
                                             : ui::TableViewCellEditingStyle::None;
}

void GroupsViewController::willBeginEditingRowAtIndexPath(ui::TableView*, ui::IndexPath) {
  // The flag changes before the base's setEditing runs, here and in didEndEditingRowAtIndexPath,
  // so whatever that call sets off already sees the new value.
  isSwipeDeleting_ = true;
  ResultsViewController::setEditing(true, false);
}

void GroupsViewController::didEndEditingRowAtIndexPath(ui::TableView*, std::optional<ui::IndexPath>) {
  isSwipeDeleting_ = false;
  ResultsViewController::setEditing(false, false);
}

void GroupsViewController::commitEditingStyle(ui::TableView*, ui::TableViewCellEditingStyle style,
                                              ui::IndexPath indexPath) {
  if (style != ui::TableViewCellEditingStyle::Delete) return;
  const result_t* result = resultForIndexPath(indexPath);
  RefPtr<UserObject> group = result ? resultsManager()->userObjectForResult(result) : RefPtr<UserObject>();
  // The test is for UK_GROUP itself; an object of another kind, or a row without an object, ends
  // here with nothing deleted.
  if (!group || group->kind != UK_GROUP) return;
  std::weak_ptr<ui::ViewController> weak = weak_from_this();
  // The question may still be open when the screen goes away, hence the weak reference. The answer
  // is ignored: the list is reloaded whether or not the group was deleted, and clearing the flag
  // twice does no harm.
  sharedAppDelegate().confirmDeleteObjectFromViewControllerCompletion(group.get(), shared_from_this(), [weak](bool) {
    auto self = std::dynamic_pointer_cast<GroupsViewController>(weak.lock());
    if (!self) return;
    self->isSwipeDeleting_ = false;
    self->reloadData();
  });
}

void GroupsViewController::newGroup() {
  std::weak_ptr<ui::ViewController> weak = weak_from_this();
  // The new group is not used directly; the reload finds it among the favourites, where the prompt
  // saved it.
  PresentNewGroupPrompt([weak](UserGroup*) {
    if (auto self = std::dynamic_pointer_cast<GroupsViewController>(weak.lock())) self->reloadData();
  });
}
