/*
 * Shows one group as a table whose member rows come from a results manager. createModel gives each
 * of the manager's sections a table section that carries the manager's section number as its
 * offset, and memberResult follows that offset back from a row to its result. Setting the object
 * binds the manager to the group. A membership change is written through UDBHelper, after which
 * reloadData has the manager read the members again; its reports arrive in displayResultsChanged
 * and activeStateChanged, which rebuild the table. They need the delegate that attachManager sets,
 * so it runs first on load and on appearance.
 */
#include "app/objects/favorites/GroupDetailViewController.h"

#include <algorithm>

#include "app/UDB/UDBHelper.h"
#include "app/base/Localization.h"
#include "app/objects/favorites/FavoritesViewController.h"
#include "app/search/screens/ResultsViewController.h"
#include "app/search/screens/UserObjectResultsManager.h"
#include "app/settings/AppServices.h"
#include "app/toolkit/ImageTableViewCell.h"
#include "app/toolkit/UIColor+OVColors.h"
#include "app/toolkit/UIImageView+ActivityIndicator.h"
#include "mapview/MapView.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TextField.h"

GroupDetailViewController::GroupDetailViewController() : resultsManager_(std::make_shared<FavoritesResultsManager>()) {
  resultsManager_->setSortOrder(ByName);
  // Sub-groups are listed too: the group counts them among its items, and a group an
  // import nests here would otherwise be out of reach with everything in it.
  resultsManager_->setAllowGroups(true);
}

std::shared_ptr<GroupDetailViewController> GroupDetailViewController::create() {
  return make<GroupDetailViewController>();
}

void GroupDetailViewController::attachManager() {
  // The delegate is held weakly, so it can only be set once the screen is shared.
  if (auto self = std::dynamic_pointer_cast<ResultsManagerDelegate>(shared_from_this()))
    resultsManager_->setDelegate(self);
}

UserObject* GroupDetailViewController::object() const { return group_.get(); }

// The unchecked cast rests on setObjectInternal, which stores group-like kinds and turns
// everything else into null. Null passes through the cast unchanged, so callers test the result
// before use.
UserGroup* GroupDetailViewController::group() const { return static_cast<UserGroup*>(group_.get()); }

// An object of another kind clears the group instead of keeping the previous one. The manager is
// bound after group_ is assigned because group() reads that field; in the other order it would
// list the former group's members.
void GroupDetailViewController::setObjectInternal(UserObject* candidate) {
  const bool accepted = candidate && IsGroupLikeKind(candidate->kind);
  group_ = RefPtr<UserObject>(accepted ? candidate : nullptr);
  resultsManager_->setCurrentGroup(group());
}

// Takes the images of direct children, in child order and with duplicates kept. Images of objects
// inside a sub-group are not gathered, and without a group the list is empty.
std::vector<std::string> GroupDetailViewController::imagesIdentifierArray() const {
  std::vector<std::string> identifiers;
  if (UserGroup* shown = group()) {
    for (const RefPtr<UserObject>& child : shown->children())
      identifiers.insert(identifiers.end(), child->images.begin(), child->images.end());
  }
  return identifiers;
}

bool GroupDetailViewController::showsSearch() const {
  UserGroup* shown = group();
  // The comparison is strict: 20 children give no search bar, 21 do. Sub-groups count as children
  // here, and what they hold does not.
  return shown && shown->children().size() > kSearchThreshold;
}

bool GroupDetailViewController::showsImages() const {
  UserGroup* shown = group();
  if (searchActive() || !shown) return false;
  return std::any_of(shown->children().begin(), shown->children().end(),
                     [](const RefPtr<UserObject>& child) { return !child->images.empty(); });
}

void GroupDetailViewController::updateButtonsCell(OVButtonsTableViewCell& cell) {
  updateButtonsCellAddShareButton(cell);
  updateButtonsCellAddDeleteButton(cell);
  updateButtonsCellAddViewButton(cell);
}

// Builds the sections top down: the base's rows, the add row, the loading row, then the members.
// The add row is left out during a search, so the number of sections above the members varies and
// must not be hard-coded elsewhere.
std::shared_ptr<QVTableViewModel> GroupDetailViewController::createModel() {
  QVTableViewModel::Sections sections = standardSections();
  if (!searchActive()) sections.push_back(QVTableViewModelSection::infoWithKeyAndItemCount(kItemsAddSection, 1));
  // Members still being gathered, sorted or searched are said to be, not left blank.
  if (!resultsManager_->hasDisplayResults() && resultsManager_->active())
    sections.push_back(QVTableViewModelSection::infoWithKeyAndItemCount(kItemsLoadingSection, 1));
  // All member sections share one key and differ by offset: a manager with two sections gives
  // offsets 0 and 1, wherever those sections land in the table.
  for (size_t s = 0; s < resultsManager_->numberOfSections(); ++s) {
    sections.push_back(QVTableViewModelSection::infoWithKeyOffsetAndItemCount(
        kItemsSection, int64_t(s), int64_t(resultsManager_->numberOfResultsInSection(s))));
  }
  return QVTableViewModel::modelWithSections(std::move(sections));
}

// Starts the manager's reading first, then redraws with what it holds now. While isDeleting_ is
// set the redraw is skipped, and displayResultsChanged does it later.
void GroupDetailViewController::reloadData(bool force) {
  resultsManager_->reloadData();
  // After a swipe removal the rows stay until the manager reports the new members.
  if (!isDeleting_) DetailViewController::reloadData(force);
}

void GroupDetailViewController::viewDidLoad() {
  // Set before the base loads, so that a report made during loading already finds its receiver.
  attachManager();
  DetailViewController::viewDidLoad();
  // Fetched after the base's load and possibly null, in which case there are no search callbacks
  // to connect.
  if (const auto& search = searchController()) {
    auto self = shared_from_this();
    search->setSearchResultsUpdater(std::dynamic_pointer_cast<ui::SearchResultsUpdating>(self));
    search->setDelegate(std::dynamic_pointer_cast<ui::SearchControllerDelegate>(self));
  }
}

void GroupDetailViewController::viewWillAppear(bool animated) {
  attachManager();
  // The centre is handed over before the base's appearance work. Without a map the manager keeps
  // the centre it had.
  if (MapView* map = sharedAppDelegate().mapView()) resultsManager_->setMapCenter(map->mapCenter());
  DetailViewController::viewWillAppear(animated);
}

// ---- the members' source

void GroupDetailViewController::displayResultsChanged(ResultsManager*) {
  // The flag is cleared here, when new results are in, which ends the hold that commitEditingStyle
  // placed on redraws. The base's reload is called directly because this class's own would make
  // the manager read the members again, and that could lead straight back here.
  isDeleting_ = false;
  DetailViewController::reloadData(true);
}

void GroupDetailViewController::activeStateChanged(ResultsManager*) {
  // Becoming active or idle can add or drop the loading row, so the model is rebuilt even if the
  // results are the same. The manager may report before there is a view, and then there is no
  // table to redraw.
  if (isViewLoaded()) DetailViewController::reloadData(true);
}

void GroupDetailViewController::updateSearchResultsForSearchController(ui::SearchController* controller) {
  resultsManager_->performSearch(controller->searchBar()->text());
}

void GroupDetailViewController::willDismissSearchController(ui::SearchController*) {
  resultsManager_->endSearchWithCompletion(nullptr);
}

// createModel leaves the add row out during a search, so the model has to be built anew once the
// search is gone.
void GroupDetailViewController::didDismissSearchController(ui::SearchController*) { reloadData(); }

// ---- the table

bool GroupDetailViewController::isMemberSection(int64_t section) const {
  // A missing model and a section outside the table both count as not a member section. Callers
  // rely on this and read model() without further checks after a true answer.
  const auto& shown = model();
  if (!shown || section < 0 || section >= shown->sectionCount()) return false;
  return shown->infoForSection(section)->key() == std::string(kItemsSection);
}

// Translates a table position into the manager's own numbering. With three sections above the
// members, table section 4 has offset 1, so its row 2 is the manager's section 1, row 2. Rows of
// other sections give null.
const result_t* GroupDetailViewController::memberResult(ui::IndexPath indexPath) const {
  if (!isMemberSection(indexPath.section)) return nullptr;
  const int64_t offset = model()->infoForSection(indexPath.section)->offset();
  return resultsManager_->resultForIndexPath(size_t(offset), size_t(indexPath.row));
}

std::string GroupDetailViewController::titleForHeaderInSection(ui::TableView* table, int64_t section) {
  if (isMemberSection(section)) {
    // A lone section needs no header of its own: the add row's header already stands above the
    // list.
    if (resultsManager_->numberOfSections() < 2) return {};
    const int64_t offset = model()->infoForSection(section)->offset();
    return resultsManager_->titleForHeaderInSection(size_t(offset)).value_or("");
  }
  if (model() && section >= 0 && section < model()->sectionCount() &&
      model()->infoForSection(section)->key() == std::string(kItemsAddSection)) {
    return LocalizedString("GroupDetailView.ItemsHeader");
  }
  return DetailViewController::titleForHeaderInSection(table, section);
}

std::vector<std::string> GroupDetailViewController::sectionIndexTitlesForTableView(ui::TableView*) {
  std::vector<std::string> titles = resultsManager_->sectionIndexTitles().value_or(std::vector<std::string>{});
  // An index with a single entry leads nowhere new, so fewer than two titles show none.
  if (titles.size() < 2) return {};
  return titles;
}

int64_t GroupDetailViewController::sectionForSectionIndexTitle(ui::TableView* table, const std::string&,
                                                               int64_t index) {
  // The first index entry stands for the top of the table: the table is scrolled there directly
  // and -1 names no section to jump to.
  if (index == 0) {
    table->setContentOffset({0, 0}, false);
    return -1;
  }
  // The buttons, overview and add sections come before the members.
  const int64_t leading = numberOfSectionsInTableView(table) - int64_t(resultsManager_->numberOfSections());
  // Entry 0 is taken by the top, hence index - 1. With five table sections, two of them the
  // manager's, leading is 3; if entry 2 maps to the manager's section 1, the table goes to section
  // 4. Subtracting from the total stays right when the add row is absent.
  return int64_t(resultsManager_->sectionOffsetForIndex(size_t(index - 1))) + leading;
}

std::shared_ptr<ui::TableViewCell> GroupDetailViewController::cellForRowAtIndexPath(ui::TableView* table,
                                                                                    ui::IndexPath indexPath) {
  if (model() && indexPath.section < model()->sectionCount() &&
      model()->infoForSection(indexPath.section)->key() == std::string(kItemsAddSection)) {
    auto cell = imageCellForTableView(table, std::string(kItemsAddSection));
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::Gray);
    cell->setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
    cell->textLabel()->setText(LocalizedString("GroupDetailView.AddItems"));
    cell->imageView()->setImage(ui::Image::named("info-add"));
    return cell;
  }
  if (model() && indexPath.section < model()->sectionCount() &&
      model()->infoForSection(indexPath.section)->key() == std::string(kItemsLoadingSection)) {
    auto cell =
        std::dynamic_pointer_cast<ImageTableViewCell>(table->dequeueReusableCellWithIdentifier(kItemsLoadingSection));
    // A reused loading cell is returned as it is: its text and indicator were put in when it was
    // made and do not vary.
    if (cell) return cell;
    cell = ImageTableViewCell::create(ui::TableViewCellStyle::Default, kItemsLoadingSection);
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    cell->textLabel()->setText(LocalizedString("Search.Searching"));
    injectIndicator(*cell->imageView());
    return cell;
  }
  if (!isMemberSection(indexPath.section)) return DetailViewController::cellForRowAtIndexPath(table, indexPath);
  auto cell = std::dynamic_pointer_cast<ResultTableViewCell>(table->dequeueReusableCellWithIdentifier(kItemsSection));
  if (!cell) cell = ResultTableViewCell::cellWithReuseIdentifier(kItemsSection);
  // Selection style and accessories are set on each use, not just at creation, because a reused
  // cell keeps what its last row gave it.
  cell->setSelectionStyle(ui::TableViewCellSelectionStyle::Gray);
  cell->setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
  cell->setAccessoryView(nullptr);
  const result_t* result = memberResult(indexPath);
  ConfigureResultCell(*cell, *resultsManager_, result);
  RefPtr<UserObject> member = result ? resultsManager_->userObjectForResult(result) : RefPtr<UserObject>();
  const bool hidden = IsHiddenWithParents(member.get());
  cell->setHasHiddenIcon(hidden);
  // Both outcomes are written, so a cell that last showed a hidden member does not stay grey for a
  // visible one.
  cell->setBackgroundColor(hidden ? ovCellGrayBackgroundColor() : ovCellBackgroundColor());
  return cell;
}

void GroupDetailViewController::didSelectRowAtIndexPath(ui::TableView* table, ui::IndexPath indexPath) {
  if (model() && indexPath.section < model()->sectionCount() &&
      model()->infoForSection(indexPath.section)->key() == std::string(kItemsAddSection)) {
    table->deselectRowAtIndexPath(indexPath, true);
    showMemberChooser();
    return;
  }
  if (!isMemberSection(indexPath.section)) {
    DetailViewController::didSelectRowAtIndexPath(table, indexPath);
    return;
  }
  // The row is deselected before the lookups, so it does not stay highlighted when no result,
  // object or screen is found and the tap ends here.
  table->deselectRowAtIndexPath(indexPath, true);
  const result_t* result = memberResult(indexPath);
  if (!result) return;
  RefPtr<UserObject> member = resultsManager_->userObjectForResult(result);
  if (!member) return;
  if (auto screen = sharedAppDelegate().viewControllerForObject(member.get())) {
    if (navigationController()) navigationController()->pushViewController(screen, true);
  }
}

// Opens the favourites browser with the present children already chosen. The answer comes back to
// viewControllerDidSelectMultipleObjects, which compares it with the membership at that time.
void GroupDetailViewController::showMemberChooser() {
  UserGroup* shown = group();
  if (!shown || !navigationController()) return;
  auto chooser = FavoritesViewController::create();
  chooser->setSelectorMode(kObjectSelectorModeMultiple);
  chooser->setUserObjectSelectorDelegate(std::dynamic_pointer_cast<UserObjectSelectorDelegate>(shared_from_this()));
  std::vector<FavoritesViewController::SelectionEntry> start;
  // The partly chosen state is kept out of the tap cycle: for one group an object is either a
  // member or not.
  for (const RefPtr<UserObject>& child : shown->children())
    start.emplace_back(child, SelectionState{kObjectSelectionSelected, false});
  chooser->setSelection(std::move(start));
  navigationController()->pushViewController(chooser, true);
}

void GroupDetailViewController::didLongPressRowAtIndexPath(ui::TableView*, ui::IndexPath indexPath) {
  const result_t* result = memberResult(indexPath);
  if (!result) return;
  if (RefPtr<UserObject> member = resultsManager_->userObjectForResult(result)) selectObject(member.get());
}

RefPtr<UserObject> GroupDetailViewController::removableMember(ui::IndexPath indexPath) const {
  const result_t* result = memberResult(indexPath);
  if (!result) return nullptr;
  RefPtr<UserObject> member = resultsManager_->userObjectForResult(result);
  // A sub-group whose one parent is this group has a parent count of 1 and is refused; with a
  // second parent the count is 2 and it may go. A pin may leave with any count.
  if (!member || (member->kind == UK_GROUP && member->parents().size() < 2)) return nullptr;
  return member;
}

// Asks the same question as editingStyleForRowAtIndexPath, so a row that can be edited is one that
// offers deletion.
bool GroupDetailViewController::canEditRowAtIndexPath(ui::TableView*, ui::IndexPath indexPath) {
  return static_cast<bool>(removableMember(indexPath));
}

ui::TableViewCellEditingStyle GroupDetailViewController::editingStyleForRowAtIndexPath(ui::TableView*,
                                                                                       ui::IndexPath indexPath) {
  return removableMember(indexPath) ? ui::TableViewCellEditingStyle::Delete : ui::TableViewCellEditingStyle::None;
}

std::string GroupDetailViewController::titleForDeleteConfirmationButton() const {
  return LocalizedString("Group.RemoveItem");
}

void GroupDetailViewController::commitEditingStyle(ui::TableView*, ui::TableViewCellEditingStyle style,
                                                   ui::IndexPath indexPath) {
  if (style != ui::TableViewCellEditingStyle::Delete) return;
  // Checked again at the tap, since the members may have changed after the swipe showed the
  // button.
  RefPtr<UserObject> member = removableMember(indexPath);
  UserGroup* shown = group();
  if (!member || !shown) return;
  // Raised before the write, so a reloadData call that the removal itself sets off is already held
  // back from redrawing.
  isDeleting_ = true;
  UDBHelper::sharedHelper().removeObjectFromGroup(member.get(), shown);
  // The members are collected again; the table follows when the manager reports them.
  reloadData();
}

// Turns the chooser's answer into the smallest change. An object chosen but not yet a member is
// added, a member no longer chosen is removed, and one already as wanted is not written. A partly
// chosen object matches neither test, and a member missing from the answer keeps its place.
void GroupDetailViewController::viewControllerDidSelectMultipleObjects(ui::ViewController*,
                                                                       const Selection& selection) {
  UserGroup* shown = group();
  if (!shown) return;
  // Both lists are complete before anything is written, so the writes cannot alter the parents
  // that the comparison reads.
  std::vector<RefPtr<UserObject>> additions, removals;
  for (const auto& [candidate, state] : selection) {
    if (!candidate) continue;
    const auto& parents = candidate->parents();
    const bool member = std::find(parents.begin(), parents.end(), shown) != parents.end();
    if (state == kObjectSelectionSelected && !member) additions.push_back(candidate);
    if (state == kObjectSelectionNotSelected && member) removals.push_back(candidate);
  }
  UDBHelper& helper = UDBHelper::sharedHelper();
  // A failure is said by the facade; the objects stay members and are written again.
  if (!additions.empty()) static_cast<void>(helper.addObjectsToGroup(additions, shown));
  if (!removals.empty()) helper.removeObjectsFromGroup(removals, shown);
  // The hook is optional and is called when set, even if the answer changed no membership.
  if (auto& update = UDBHelper::services().updateAssociatedPDB) update(shown, false);
  reloadData();
}
