/*
 * Lists the members of one group of user objects, by default the favorites, lets the user edit
 * them, and doubles as a chooser for objects or groups. The current group and kind filter go to a
 * FavoritesResultsManager, whose results become rows; user actions change objects through
 * UDBHelper, and a change notification or reloadData refreshes the list. Editing and choosing
 * share selection_: in edit mode an entry's presence is its tick, while a multiple chooser reads
 * the state stored in it. Batch grouping joins two instances: the editing list pushes a chooser,
 * which reports its states back when it disappears, so the list's selection must last until then.
 */
#include "app/objects/favorites/FavoritesViewController.h"

#include <algorithm>

#include "app/Export/OVShareHelper.h"
#include "app/UDB/UDBHelper.h"
#include "app/base/Localization.h"
#include "app/base/LocalizedMessage.h"
#include "app/base/String+NSStringExtras.h"
#include "app/objects/TextBuffer.h"
#include "app/objects/UserObjectDescription.h"
#include "app/search/screens/UserObjectResultsManager.h"
#include "app/settings/AppServices.h"
#include "app/toolkit/ImageTableViewCell.h"
#include "app/toolkit/UIColor+OVColors.h"
#include "platform/dispatch/Queue.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/Color.h"
#include "platform/ui/Control.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/SearchController.h"
#include "platform/ui/TextField.h"

namespace {

constexpr double kSelectAllButtonSize = 30;

}  // namespace

// The callback runs only after the group was saved, and may be empty. The group it receives is
// held by a reference local to the button handler, so a receiver that keeps the group must take
// its own RefPtr, as newGroup does.
void PresentNewGroupPrompt(std::function<void(UserGroup* group)> created) {
  auto alert =
      ui::AlertController::create(LocalizedString("Favorites.CreateGroupPrompt"), "", ui::AlertControllerStyle::Alert);
  alert->addTextFieldWithConfigurationHandler([](ui::TextField& field) {
    field.setPlaceholder(LocalizedString("PlaceInfo.NewGroupLabel"));
    field.setReturnKeyType(ui::ReturnKeyType::Done);
  });
  // The alert owns its action and the action owns this closure; a strong pointer here would close
  // a cycle and keep the alert alive for good.
  std::weak_ptr<ui::AlertController> weakAlert = alert;
  alert->addAction(ui::AlertAction::create(
      LocalizedString("Favorites.CreateGroupPrompt.CreateButton"), ui::AlertActionStyle::Default,
      [weakAlert, created = std::move(created)](ui::AlertAction&) {
        auto shown = weakAlert.lock();
        std::string name = shown && !shown->textFields().empty() ? shown->textFields().front()->text() : "";
        RefPtr<UserGroup> group(new UserGroup());
        group->InitIdentity(true);
        group->setName(name.c_str());
        // A group that was not saved (said by the facade) takes no members.
        if (UDBHelper::sharedHelper().saveObject(group.get()) && created) created(group.get());
      }));
  alert->addAction(ui::AlertAction::create(LocalizedString("Cancel"), ui::AlertActionStyle::Cancel));
  sharedAppDelegate().presentModalViewControllerAnimatedCompletion(alert, true, nullptr);
}

// Looks at the object and its direct parents only, not at grandparents. A visible pin in a hidden
// group counts as hidden, even when it also belongs to a visible one; null counts as visible.
bool IsHiddenWithParents(const UserObject* object) {
  if (!object) return false;
  if (object->hidden) return true;
  return std::any_of(object->parents().begin(), object->parents().end(),
                     [](const UserObject* parent) { return parent->kind == UK_GROUP && parent->hidden; });
}

FavoritesViewController::FavoritesViewController()
    : ResultsViewController(std::make_shared<FavoritesResultsManager>()) {
  // targetIndexPathForMove counts groups from the first row until it meets another kind, so it
  // relies on the groups standing ahead of the other objects.
  favoritesManager().setDoGroupPresort(true);
}

std::shared_ptr<FavoritesViewController> FavoritesViewController::create() { return make<FavoritesViewController>(); }

FavoritesViewController::~FavoritesViewController() {
  for (auto token : observers_) ns::NotificationCenter::defaultCenter().removeObserver(token);
}

FavoritesResultsManager& FavoritesViewController::favoritesManager() const {
  // The cast holds because the constructor hands the base class a FavoritesResultsManager.
  return static_cast<FavoritesResultsManager&>(*resultsManager());
}

// Wraps a member function for buttons and observers that may outlive the screen: the closure holds
// a weak pointer and does nothing once the controller is gone. It needs weak_from_this, which is
// still empty during construction, so the closures are made from viewDidLoad on.
template <class Method>
std::function<void()> FavoritesViewController::call(Method method) {
  std::weak_ptr<ui::ViewController> weak = weak_from_this();
  return [weak, method] {
    if (auto self = std::dynamic_pointer_cast<FavoritesViewController>(weak.lock())) ((*self).*method)();
  };
}

// ---- texts

std::optional<std::string> FavoritesViewController::baseLocKeyForKind(int kind) {
  // The result is a stem to which callers add an ending: titleForObject appends ".Title" or
  // ".ChooserTitle", displayResultsChanged ".EmptyMessage". Pins in a single chooser thus read
  // "Favorites.MyPins.ChooserTitle". A kind added here needs all of these strings; one without a
  // stem gets an empty favorites title and no empty message.
  switch (kind) {
    case -1:
      return "Favorites.All";
    case UK_GROUP:
      return "Favorites.MyGroups";
    case UK_LISTING:
      return "Favorites.MyListings";
    case UK_PIN:
      return "Favorites.MyPins";
    case UK_ROUTE:
      return "Favorites.MyRoutes";
    case UK_TRACK:
      return "Favorites.MyTracks";
    default:
      return std::nullopt;
  }
}

// These words are not shown as text but become part of stateIdentityKey, so changing one changes
// the key: the pins list has "Favorites.pin". The unfiltered list and unknown kinds share "item".
std::string FavoritesViewController::kindWord(int kind) {
  switch (kind) {
    case UK_GROUP:
      return "group";
    case UK_LISTING:
      return "listing";
    case UK_PIN:
      return "pin";
    case UK_ROUTE:
      return "route";
    case UK_TRACK:
      return "track";
    default:
      return "item";
  }
}

// Type 0 asks for the screen title and type 1 for the name put into the search placeholder, which
// skips the chooser wordings. Only the favorites group takes its title from the kind filter;
// another object is titled with its described name.
std::string FavoritesViewController::titleForObject(UserObject* object, int type) const {
  const bool favorites = object && UDBHelper::isSharedHelperLoaded() && object == UDBHelper::sharedHelper().favorites();
  if (favorites) {
    std::optional<std::string> base = baseLocKeyForKind(filterObjType_);
    // The same chooser picks an object's groups and a group's members.
    if (type == 0 && selectorMode() == kObjectSelectorModeMultiple)
      return LocalizedString(filterObjType_ == kObjectTypeFilterGroups ? "Favorites.All.MultiChooserTitle"
                                                                       : "Favorites.All.MultiChooserItemsTitle");
    if (!base) return {};
    if (type == 0 && selectorMode() == kObjectSelectorModeSingle) return LocalizedString(*base + ".ChooserTitle");
    return LocalizedString(*base + ".Title");
  }
  TextBuffer name;
  DescribeUserObject(object, &name, nullptr, kDescribeNameFromContent);
  return std::string(name.str());
}

// The answer decides how far a removal goes: at the root the object itself is deleted, in another
// group it only leaves that group. It is false as long as no current group is set.
bool FavoritesViewController::isRoot() const {
  // Asking must not open a user database when none is open.
  return currentGroup_ && UDBHelper::isSharedHelperLoaded() &&
         currentGroup_.get() == UDBHelper::sharedHelper().favorites();
}

std::optional<std::string> FavoritesViewController::stateIdentityKey() const {
  return "Favorites." + kindWord(filterObjType_);
}

bool FavoritesViewController::showsSortOnSearch(bool searching) const {
  // The top list of groups is the one list without sorting, and even there it appears during a
  // search.
  if (searching) return true;
  return !(filterObjType_ == UK_GROUP && isRoot());
}

// ---- selection

std::vector<FavoritesViewController::SelectionEntry>::iterator FavoritesViewController::findSelected(
    const UserObject* object) {
  // Objects are matched by address, not by content. The iterator is end() for an object without an
  // entry and must not be kept across a change of selection_.
  return std::find_if(selection_.begin(), selection_.end(),
                      [object](const SelectionEntry& entry) { return entry.first.get() == object; });
}

// Returns a copy with its own references, so the objects stay valid for a caller that goes on to
// clear the selection through leaveEditMode.
std::vector<RefPtr<UserObject>> FavoritesViewController::selectedObjects() const {
  std::vector<RefPtr<UserObject>> objects;
  objects.reserve(selection_.size());
  for (const SelectionEntry& entry : selection_) objects.push_back(entry.first);
  return objects;
}

// Lets the creator of a chooser set starting states. An object that starts mixed may return to
// mixed when tapped; one that starts selected or not selected only switches between those two.
// Existing entries are not looked for, so append each object once: findSelected would see only the
// first of two.
void FavoritesViewController::appendSelection(UserObject* object, int state) {
  if (!object) return;
  selection_.emplace_back(RefPtr<UserObject>(object), SelectionState{state, state == kObjectSelectionMixed, state});
}

RefPtr<UserObject> FavoritesViewController::objectAt(ui::IndexPath indexPath) const {
  // Rows without a result, such as the searching row, give an empty pointer, which callers have to
  // check.
  const result_t* result = resultForIndexPath(indexPath);
  return result ? resultsManager()->userObjectForResult(result) : RefPtr<UserObject>();
}

bool FavoritesViewController::searching() const { return searchController() && searchController()->isActive(); }

// ---- lifecycle

void FavoritesViewController::viewDidLoad() {
  ResultsViewController::viewDidLoad();
  setHidesBottomBarWhenPushed(true);
  newGroupItem_ = ui::BarButtonItem::createWithSystemItem(
      ui::BarButtonSystemItem::Add, [run = call(&FavoritesViewController::newGroup)](ui::BarButtonItem&) { run(); });
  selectAllButton_ = ui::Button::create(ui::ButtonType::Custom);
  selectAllButton_->setFrame({{0, 0}, {kSelectAllButtonSize, kSelectAllButtonSize}});
  selectAllButton_->setImage(ui::Image::named("edit-checked"), ui::ControlStateNormal);
  selectAllButton_->addTarget(this, ui::ControlEventTouchUpInside,
                              [run = call(&FavoritesViewController::editSelectAll)](ui::Control&) { run(); });
  selectAllItem_ = ui::BarButtonItem::createWithCustomView(selectAllButton_);
  moveItem_ = ui::BarButtonItem::createWithImage(
      ui::Image::named("bar-group"), ui::BarButtonItemStyle::Plain,
      [run = call(&FavoritesViewController::editMove)](ui::BarButtonItem&) { run(); });
  shareItem_ = ui::BarButtonItem::createWithImage(
      ui::Image::named("overlay-share"), ui::BarButtonItemStyle::Plain,
      [run = call(&FavoritesViewController::editShare)](ui::BarButtonItem&) { run(); });
  deleteItem_ = ui::BarButtonItem::createWithSystemItem(
      ui::BarButtonSystemItem::Trash,
      [run = call(&FavoritesViewController::editDelete)](ui::BarButtonItem&) { run(); });

  auto& center = ns::NotificationCenter::defaultCenter();
  for (const char* name : {kObjectsChangedNotification, kFavoritesReloadedNotification}) {
    observers_.push_back(center.addObserver(
        name, {}, [run = call(&FavoritesViewController::objectsChanged)](const ns::Notification&) { run(); }));
  }
}

void FavoritesViewController::viewWillAppear(bool animated) {
  // While the home is still loading in the background the screen appears without a group and
  // waits. Otherwise sharedHelper() supplies the favorites right here. A group set beforehand, as
  // for a deeper chooser level, is kept.
  if (!currentGroup_ && UDBHelper::isSharedHelperLoading())
    waitForHome();
  else if (!currentGroup_)
    setCurrentGroup(UDBHelper::sharedHelper().favorites());
  FavoritesResultsManager& manager = favoritesManager();
  manager.setCurrentGroup(currentGroup_.get());
  manager.setFilterObjType(filterObjType_);
  // With a filter on pins, say, the groups would otherwise be left out, and the user could not
  // step into them to reach the pins inside.
  if (selectorMode() == kObjectSelectorModeSingle) manager.setAllowGroups(true);
  ResultsViewController::viewWillAppear(animated);

  if (adjustsTitleTextToContent_ && currentGroup_) {
    // Inside a tab bar controller the title is left alone; the search placeholder follows the
    // group either way.
    if (!tabBarController()) setTitle(titleForObject(currentGroup_.get(), 0));
    searchController()->searchBar()->setPlaceholder(
        stringWithArgString(LocalizedString("Favorites.SearchIn"), "%@", titleForObject(currentGroup_.get(), 1)));
  }
  if (waitingForHome_) showLocalizedEmptyMessage("Launch.LoadingHome");
  updateRightBarButton();
  updateToolbarItems();
  adjustToolbarState();
  // viewWillDisappear hides the toolbar, also when the group chooser is pushed over a list in edit
  // mode, so it has to be brought back on return.
  if (isEditing() && navigationController()) navigationController()->setToolbarHidden(false, animated);
}

void FavoritesViewController::waitForHome() {
  if (waitingForHome_) return;
  waitingForHome_ = true;
  std::weak_ptr<ui::ViewController> weak = weak_from_this();
  // The home's arrival is said (objectsChanged) before this runs: the list is read there.
  UDBHelper::loadSharedInBackground([weak] {
    auto self = std::dynamic_pointer_cast<FavoritesViewController>(weak.lock());
    // If the notification has already ended the wait, the flag is clear and the list is not read a
    // second time.
    if (self && self->waitingForHome_) self->objectsChanged();
  });
}

// Catches up on what viewWillAppear could not do without a group: it sets the group on both the
// controller and the results manager, then the title and placeholder. Here the search controller
// may not exist yet.
void FavoritesViewController::showFavoritesAsCurrentGroup() {
  setCurrentGroup(UDBHelper::sharedHelper().favorites());
  favoritesManager().setCurrentGroup(currentGroup_.get());
  if (adjustsTitleTextToContent_) {
    if (!tabBarController()) setTitle(titleForObject(currentGroup_.get(), 0));
    if (searchController())
      searchController()->searchBar()->setPlaceholder(
          stringWithArgString(LocalizedString("Favorites.SearchIn"), "%@", titleForObject(currentGroup_.get(), 1)));
  }
}

void FavoritesViewController::updateRightBarButton() {
  std::shared_ptr<ui::BarButtonItem> item;
  // A list filtered to groups offers the add button in place of Edit, in choosers as well.
  if (filterObjType_ == UK_GROUP) {
    item = newGroupItem_;
  } else if (selectorMode() == 0 && allowsEdit_ && (isEditing() || resultsManager()->hasCollectionResults())) {
    // An empty list has nothing to edit; one emptied while editing still offers Done.
    item = editButtonItem();
  }
  // This runs after each change of results, so the item is replaced only when it differs from the
  // one shown.
  if (navigationItem()->rightBarButtonItem() != item) navigationItem()->setRightBarButtonItem(item);
}

void FavoritesViewController::viewWillDisappear(bool animated) {
  ResultsViewController::viewWillDisappear(animated);
  if (navigationController()) navigationController()->setToolbarHidden(true, animated);
  if (selectorMode() == kObjectSelectorModeMultiple) reportSelection();
}

void FavoritesViewController::reportSelection() {
  // A chooser answers once, when it goes, with the states the user left.
  if (selectionReported_) return;
  selectionReported_ = true;
  std::shared_ptr<UserObjectSelectorDelegate> delegate = userObjectSelectorDelegate();
  if (!delegate) return;
  Selection answer;
  answer.reserve(selection_.size());
  // Entries the user switched off are reported too, with their not-selected state. The receiver
  // needs them to learn which groups the objects should leave.
  for (const SelectionEntry& entry : selection_) answer.emplace_back(entry.first, entry.second.state);
  delegate->viewControllerDidSelectMultipleObjects(this, answer);
}

void FavoritesViewController::updateToolbarItems() {
  // The items are made in viewDidLoad; a call before that has nothing to lay out.
  if (!selectAllItem_) return;
  auto space = [] { return ui::BarButtonItem::createWithSystemItem(ui::BarButtonSystemItem::FlexibleSpace, {}); };
  if (allowsBatchGrouping_) {
    setToolbarItems({selectAllItem_, space(), moveItem_, space(), shareItem_, space(), deleteItem_});
  } else {
    setToolbarItems({selectAllItem_, space(), space(), deleteItem_});
  }
}

void FavoritesViewController::adjustToolbarState() {
  if (!deleteItem_) return;
  // Select-all is left enabled on an empty selection, since it is a way to fill it.
  const bool any = !selection_.empty();
  deleteItem_->setEnabled(any);
  shareItem_->setEnabled(any);
  moveItem_->setEnabled(any);
}

void FavoritesViewController::setEditing(bool editing, bool animated) {
  ResultsViewController::setEditing(editing, animated);
  if (editing) {
    navigationItem()->setHidesBackButton(true, animated);
  } else {
    // Leaving edit mode drops the ticks, so an action has to read selection_ before it ends
    // editing.
    selection_.clear();
    navigationItem()->setHidesBackButton(false, animated);
  }
  // The top list of groups has no edit toolbar: groups cannot be ticked, so its buttons would have
  // nothing to work on.
  if (!(filterObjType_ == UK_GROUP && isRoot())) {
    adjustToolbarState();
    if (navigationController()) navigationController()->setToolbarHidden(!editing, true);
    reloadTables();
  }
  updateRightBarButton();
  // The rows change their controls once the table has switched.
  std::weak_ptr<ui::ViewController> weak = weak_from_this();
  dispatch::async(dispatch::mainQueue(), [weak] {
    if (auto self = std::dynamic_pointer_cast<FavoritesViewController>(weak.lock())) self->reloadTables();
  });
}

// Called as the last step of the batch actions, after they have used the selection; nothing of it
// is left afterwards.
void FavoritesViewController::leaveEditMode() {
  selection_.clear();
  setEditing(false, false);
}

void FavoritesViewController::objectsChanged() {
  // Reached from the notification and from the loader's callback, whichever comes first. If the
  // home is still not loaded the wait goes on and only the list is reloaded. A group set in the
  // meantime is not replaced by the favorites.
  if (waitingForHome_ && UDBHelper::isSharedHelperLoaded()) {
    waitingForHome_ = false;
    if (!currentGroup_) showFavoritesAsCurrentGroup();
    hideBlocker();
  }
  reloadData();
}

void FavoritesViewController::displayResultsChanged(ResultsManager* manager) {
  ResultsViewController::displayResultsChanged(manager);
  std::optional<std::string> base = baseLocKeyForKind(filterObjType_);
  // Loading comes before emptiness: until the home is there a list without rows says nothing about
  // its contents. The empty message belongs to the root alone; an empty group further down shows
  // none.
  if (waitingForHome_) {
    showLocalizedEmptyMessage("Launch.LoadingHome");
  } else if (!resultsManager()->hasCollectionResults() && isRoot() && base) {
    showLocalizedEmptyMessage(*base + ".EmptyMessage");
  } else {
    hideBlocker();
  }
  updateRightBarButton();
}

void FavoritesViewController::updateModel() {
  ResultsViewController::updateModel();
  const ResultsManager& manager = *resultsManager();
  // While searching the results screen says it already.
  if (searching() || !manager.active() || !model()) return;
  // Below the sort bar, above the first rows while the rest are still gathered or sorted:
  // where the list opens, so that it is seen.
  QVTableViewModel::Sections sections = model()->sections();
  auto firstRows = std::find_if(sections.begin(), sections.end(),
                                [](const auto& section) { return section->key() == kResultsSectionKey; });
  // With no results section yet, firstRows is the end and the searching row goes last. The
  // sections are a copy, so the change counts only once it is set on the model again.
  sections.insert(firstRows, QVTableViewModelSection::infoWithKeyAndItemCount(kSearchingSectionKey, 1));
  model()->setSections(std::move(sections));
}

// ---- rows

std::shared_ptr<ui::TableViewCell> FavoritesViewController::cellForRowAtIndexPath(ui::TableView* table,
                                                                                  ui::IndexPath indexPath) {
  std::shared_ptr<ui::TableViewCell> base = ResultsViewController::cellForRowAtIndexPath(table, indexPath);
  auto cell = std::dynamic_pointer_cast<ResultTableViewCell>(base);
  RefPtr<UserObject> object = isResultsSection(indexPath.section) ? objectAt(indexPath) : RefPtr<UserObject>();
  if (!cell || !object) return base;
  // Must come before showChosenCount, which searches this text for the item count and would have
  // its change overwritten.
  if (detailTextBlock_) cell->detailTextLabel()->setText(detailTextBlock_(object.get()));

  const bool editRows = table->isEditing() && !isSwipeDeleting_;
  // Dragging makes sense only while the rows stand in the group's own order, because a drop
  // rewrites that order. canMoveRowAtIndexPath applies the same conditions and has to stay in
  // step.
  cell->setShowsReorderControl(editRows && resultsManager()->sortOrder() == NoSort && !searching());
  auto selected = findSelected(object.get());
  if (editRows) {
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    cell->setAccessoryType(ui::TableViewCellAccessoryType::None);
    // The selection box takes the place of the row's picture, where the table leaves room
    // while editing. Groups are never part of the edit selection, so they keep theirs.
    if (object->kind != UK_GROUP) {
      const bool ticked = selected != selection_.end();
      cell->imageView()->setImage(ui::Image::named(ticked ? "edit-checked" : "edit-unchecked"));
    }
  } else if (selectorMode() == kObjectSelectorModeMultiple && selected != selection_.end()) {
    if (filterObjType_ == UK_GROUP && IsGroupLikeKind(object->kind))
      showChosenCount(*cell, static_cast<UserGroup&>(*object), selected->second);
    if (selected->second.state == kObjectSelectionMixed) {
      cell->setAccessoryView(ui::ImageView::create(ui::Image::named("cell-accessory-checkmark-gray")));
    } else if (selected->second.state == kObjectSelectionSelected) {
      cell->setAccessoryType(ui::TableViewCellAccessoryType::Checkmark);
    }
  } else if (selectorMode() == kObjectSelectorModeSingle && object->kind == UK_GROUP) {
    cell->setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
  }
  const bool hidden = IsHiddenWithParents(object.get());
  cell->setHasHiddenIcon(hidden);
  cell->setBackgroundColor(hidden ? ovCellGrayBackgroundColor() : ovCellBackgroundColor());
  return cell;
}

// Shows the size the group will have once the choice is applied. For a group of 4 and 3 chosen
// objects, 1 of them already a member, selected gives 4 + 3 - 1 = 6 and not selected gives 4 - 1 =
// 3. Mixed changes no membership, so the text stays.
void FavoritesViewController::showChosenCount(ResultTableViewCell& cell, UserGroup& group,
                                              const SelectionState& entry) const {
  const std::vector<RefPtr<UserObject>>& children = group.children();
  const auto isMember = [&children](const UserObject* object) {
    return std::any_of(children.begin(), children.end(),
                       [object](const RefPtr<UserObject>& child) { return child.get() == object; });
  };
  int64_t count = int64_t(children.size());
  if (entry.state == kObjectSelectionMixed) return;
  if (!chosenFor_.empty()) {
    const auto members = std::count_if(chosenFor_.begin(), chosenFor_.end(),
                                       [&](const RefPtr<UserObject>& object) { return isMember(object.get()); });
    count += entry.state == kObjectSelectionSelected ? int64_t(chosenFor_.size()) - members : -members;
  } else if (entry.state != entry.initial) {
    count += entry.state == kObjectSelectionSelected ? 1 : -1;
  }
  if (count == int64_t(children.size())) return;
  // The row's count reads as the choice will leave the group, not as it stands until the
  // chooser goes.
  std::shared_ptr<ui::Label> detail = cell.detailTextLabel();
  std::string text = detail->text();
  const std::string stands = LocalizedMessage("items", {int64_t(children.size())});
  const size_t at = text.find(stands);
  // A detail line that does not contain the count in this wording is left as it is.
  if (at == std::string::npos) return;
  text.replace(at, stands.size(), LocalizedMessage("items", {std::max<int64_t>(count, 0)}));
  detail->setText(text);
}

void FavoritesViewController::didSelectRowAtIndexPath(ui::TableView* table, ui::IndexPath indexPath) {
  RefPtr<UserObject> object = objectAt(indexPath);
  if (!object) {
    ResultsViewController::didSelectRowAtIndexPath(table, indexPath);
    return;
  }
  if (isEditing()) {
    // Batch actions work on objects other than groups; cellForRowAtIndexPath and editSelectAll
    // leave groups out in the same way.
    if (object->kind == UK_GROUP) return;
    auto selected = findSelected(object.get());
    if (selected == selection_.end()) {
      selection_.emplace_back(object, SelectionState{});
    } else {
      selection_.erase(selected);
    }
    table->reloadRowsAtIndexPaths({indexPath}, ui::TableViewRowAnimation::None);
    adjustToolbarState();
    return;
  }
  if (selectorMode() == kObjectSelectorModeMultiple) {
    auto selected = findSelected(object.get());
    if (selected == selection_.end()) {
      selection_.emplace_back(object, SelectionState{kObjectSelectionSelected, false});
    } else {
      SelectionState& state = selected->second;
      // A tap in a multiple chooser steps through the states. An entry that may be partly selected
      // goes mixed, selected, not selected and back to mixed; another alternates between selected
      // and not selected. The entry is kept when switched off, unlike in edit mode, so that
      // reportSelection can pass the removal on.
      const int start = state.partlyAllowed ? kObjectSelectionMixed : kObjectSelectionNotSelected;
      if (state.state == start) {
        state.state = kObjectSelectionSelected;
      } else if (state.state == kObjectSelectionSelected) {
        state.state = kObjectSelectionNotSelected;
      } else if (state.state == kObjectSelectionNotSelected && state.partlyAllowed) {
        state.state = kObjectSelectionMixed;
      }
    }
    table->reloadRowsAtIndexPaths({indexPath}, ui::TableViewRowAnimation::None);
    table->selectRowAtIndexPath(indexPath, false, ui::TableViewScrollPosition::None);
    table->deselectRowAtIndexPath(indexPath, true);
    return;
  }
  if (selectorMode() == kObjectSelectorModeSingle && object->kind == UK_GROUP) {
    // A single chooser opens a group as a further level instead of picking it. Mode, filters and
    // delegate are handed on, so an object picked several levels down still reaches the first
    // caller.
    auto deeper = create();
    deeper->setCurrentGroup(static_cast<UserGroup*>(object.get()));
    deeper->setSelectorMode(selectorMode());
    deeper->setFilterObjType(filterObjType_);
    deeper->setResultsFilter(resultsFilter());
    deeper->setUserObjectSelectorDelegate(userObjectSelectorDelegate());
    if (navigationController()) navigationController()->pushViewController(deeper, true);
    return;
  }
  if (selectorMode() != 0) {
    table->deselectRowAtIndexPath(indexPath, true);
    selectObject(object);
    return;
  }
  const result_t* result = resultForIndexPath(indexPath);
  if (auto screen = ViewControllerForResultInfo(resultsManager()->infoViewControllerForResult(result))) {
    if (navigationController()) navigationController()->pushViewController(screen, true);
  }
  table->deselectRowAtIndexPath(indexPath, true);
}

// ---- swipe deletion

bool FavoritesViewController::canEditRowAtIndexPath(ui::TableView* table, ui::IndexPath indexPath) {
  return editingStyleForRowAtIndexPath(table, indexPath) != ui::TableViewCellEditingStyle::None;
}

ui::TableViewCellEditingStyle FavoritesViewController::editingStyleForRowAtIndexPath(ui::TableView* table,
                                                                                     ui::IndexPath indexPath) {
  // A swipe puts the table into editing as well; isSwipeDeleting_ tells the two apart. In real
  // edit mode rows are ticked rather than deleted one by one. Of the choosers only those for
  // groups allow the swipe.
  const bool editMode = table && table->isEditing() && !isSwipeDeleting_;
  const bool chooserOfObjects = selectorMode() != 0 && filterObjType_ != UK_GROUP;
  if (!isResultsSection(indexPath.section) || editMode || !allowsEdit_ || chooserOfObjects)
    return ui::TableViewCellEditingStyle::None;
  return ui::TableViewCellEditingStyle::Delete;
}

std::string FavoritesViewController::titleForDeleteConfirmationButton() const {
  // The wording has to match commitEditingStyle, which makes the same distinction between deleting
  // and leaving the group.
  return LocalizedString(isRoot() ? "Delete" : "Favorites.RemoveFromGroup");
}

void FavoritesViewController::willBeginEditingRowAtIndexPath(ui::TableView*, ui::IndexPath) {
  // The flag is set first so that rows drawn during the swipe keep their pictures. The base class
  // method is called directly because the override here would also switch the toolbar and back
  // button and, on ending, clear the selection.
  isSwipeDeleting_ = true;
  ResultsViewController::setEditing(true, false);
}

void FavoritesViewController::didEndEditingRowAtIndexPath(ui::TableView*, std::optional<ui::IndexPath>) {
  isSwipeDeleting_ = false;
  ResultsViewController::setEditing(false, false);
  updateRightBarButton();
}

void FavoritesViewController::commitEditingStyle(ui::TableView*, ui::TableViewCellEditingStyle style,
                                                 ui::IndexPath indexPath) {
  if (style != ui::TableViewCellEditingStyle::Delete) return;
  RefPtr<UserObject> object = objectAt(indexPath);
  if (!object) return;
  if (object->kind == UK_GROUP) {
    // Groups go through a confirmation that answers later. The closure holds the group by RefPtr,
    // so its address stays valid for the lookup, and the entry is searched for only then, since
    // selection_ may have changed meanwhile.
    std::weak_ptr<ui::ViewController> weak = weak_from_this();
    sharedAppDelegate().confirmDeleteObjectFromViewControllerCompletion(
        object.get(), shared_from_this(), [weak, object](bool) {
          auto self = std::dynamic_pointer_cast<FavoritesViewController>(weak.lock());
          if (!self) return;
          auto selected = self->findSelected(object.get());
          if (selected != self->selection_.end()) self->selection_.erase(selected);
          self->isSwipeDeleting_ = false;
          self->reloadData();
        });
    return;
  }
  // The entry goes before the object does; a later batch action would otherwise still include it.
  auto selected = findSelected(object.get());
  if (selected != selection_.end()) selection_.erase(selected);
  UDBHelper& helper = UDBHelper::sharedHelper();
  if (isRoot()) {
    helper.deleteObject(object);
  } else {
    helper.removeObjectFromGroup(object.get(), currentGroup_.get());
  }
  isSwipeDeleting_ = false;
  reloadData();
}

// ---- reordering

bool FavoritesViewController::canMoveRowAtIndexPath(ui::TableView*, ui::IndexPath indexPath) {
  if (!isEditing() || resultsManager()->sortOrder() != NoSort || searching()) return false;
  RefPtr<UserObject> object = objectAt(indexPath);
  return object && object->kind != UK_GROUP;
}

ui::IndexPath FavoritesViewController::targetIndexPathForMove(ui::IndexPath, ui::IndexPath proposed) const {
  if (!model()) return proposed;
  const int64_t section = model()->indexOfSectionWithKey(kResultsSectionKey);
  if (section == QVTableViewModelSection::NotFound) return proposed;
  // Counts the groups at the top of the results, because other objects may not be dropped among
  // them. With 2 groups a drop on row 0 or 1 lands on row 2, and a drop on a section above the
  // results lands there too. Other positions pass unchanged.
  int64_t groups = 0;
  for (const result_t* result = resultForIndexPath({section, groups}); result;
       result = resultForIndexPath({section, ++groups})) {
    RefPtr<UserObject> object = resultsManager()->userObjectForResult(result);
    if (!object || object->kind != UK_GROUP) break;
  }
  if (proposed.section < section || (groups > 0 && proposed.section == section && proposed.row < groups))
    return {section, groups};
  return proposed;
}

void FavoritesViewController::moveRowAtIndexPath(ui::TableView*, ui::IndexPath from, ui::IndexPath to) {
  UserGroup* group = currentGroup_.get();
  RefPtr<UserObject> moved = objectAt(from);
  if (!group || !moved) return;
  // The drop position is limited again here, so the group order holds whatever path the table
  // passes in.
  to = targetIndexPathForMove(from, to);
  const std::vector<RefPtr<UserObject>>& children = group->children();
  RefPtr<UserObject> target = objectAt(to);
  auto at = std::find_if(children.begin(), children.end(),
                         [&](const RefPtr<UserObject>& child) { return target && child.get() == target.get(); });
  // A target that is not among the group's children (another section's row, a row past
  // the end) puts the object at the end of the group.
  const bool found = at != children.end();
  // Position and found are taken before RemoveChild, which may invalidate the iterator. The old
  // index is also right after the removal: in A B C D, moving B onto D takes index 3, leaves A C D
  // and inserts at 3, giving A C D B. Moving D onto B takes 1 and gives A D B C.
  const size_t index = size_t(at - children.begin());
  group->RemoveChild(moved.get());
  if (found) {
    group->InsertChild(std::min(index, group->children().size()), moved.get());
  } else {
    group->AddChild(moved.get());
  }
  // The order is that of the group's children, so the group is written and not the moved object.
  UDBHelper::sharedHelper().updateObject(group);
  reloadData();
}

// ---- the edit toolbar

void FavoritesViewController::editSelectAll() {
  // Candidates come from the rows on display, not from the group's children, so a filter or search
  // narrows what is selected.
  std::vector<RefPtr<UserObject>> candidates;
  ui::TableView* table = tableView().get();
  for (int64_t s = 0; table && s < numberOfSectionsInTableView(table); ++s) {
    if (!isResultsSection(s)) continue;
    for (int64_t r = 0; r < numberOfRowsInSection(table, s); ++r) {
      RefPtr<UserObject> object = objectAt({s, r});
      if (object && object->kind != UK_GROUP) candidates.push_back(object);
    }
  }
  // The button works as a toggle by number: with 5 candidates and 3 ticked it adds the missing 2,
  // and pressed again at 5 of 5 it clears all.
  if (candidates.size() == selection_.size()) {
    selection_.clear();
  } else {
    for (const RefPtr<UserObject>& object : candidates) {
      if (findSelected(object.get()) == selection_.end()) selection_.emplace_back(object, SelectionState{});
    }
  }
  adjustToolbarState();
  reloadTables();
}

void FavoritesViewController::editMove() {
  if (selection_.empty()) return;
  auto chooser = create();
  chooser->setSelectorMode(kObjectSelectorModeMultiple);
  chooser->setFilterObjType(kObjectTypeFilterGroups);
  chooser->setUserObjectSelectorDelegate(std::dynamic_pointer_cast<UserObjectSelectorDelegate>(shared_from_this()));
  std::vector<SelectionEntry> start;
  for (UserGroup* group : UDBHelper::sharedHelper().favorites()->childGroups()) {
    RefPtr<UserObject> child(group);
    // Each group starts with the state its share of the selection gives. For 3 selected objects, 3
    // members mean selected, 1 or 2 mean mixed and 0 means not selected. Only mixed groups may
    // return to mixed, which stands for leaving them as they are.
    size_t members = 0;
    for (const SelectionEntry& entry : selection_) {
      const auto& parents = entry.first->parents();
      if (std::find(parents.begin(), parents.end(), child.get()) != parents.end()) ++members;
    }
    if (members == selection_.size()) {
      start.emplace_back(child, SelectionState{kObjectSelectionSelected, false});
    } else if (members > 0) {
      start.emplace_back(child, SelectionState{kObjectSelectionMixed, true});
    } else {
      start.emplace_back(child, SelectionState{kObjectSelectionNotSelected, false});
    }
  }
  chooser->setSelection(std::move(start));
  // The chooser needs the objects themselves to work out the item counts in showChosenCount.
  chooser->setObjectsChosenFor(selectedObjects());
  if (navigationController()) {
    navigationController()->setToolbarHidden(true, true);
    navigationController()->pushViewController(chooser, true);
  }
}

// Runs when the pushed chooser disappears and applies its states to the objects still ticked here.
// With 3 objects, 1 of them in the group, selected adds the other 2, not selected removes the 1
// and mixed changes nothing. Splitting by present membership keeps objects from being added twice
// or removed where they are not.
void FavoritesViewController::viewControllerDidSelectMultipleObjects(ui::ViewController*, const Selection& chosen) {
  UDBHelper& helper = UDBHelper::sharedHelper();
  const std::vector<RefPtr<UserObject>> objects = selectedObjects();
  for (const auto& [candidate, state] : chosen) {
    if (!candidate || candidate->kind != UK_GROUP) continue;
    auto* group = static_cast<UserGroup*>(candidate.get());
    std::vector<RefPtr<UserObject>> inGroup, outside;
    for (const RefPtr<UserObject>& object : objects) {
      const auto& parents = object->parents();
      (std::find(parents.begin(), parents.end(), group) != parents.end() ? inGroup : outside).push_back(object);
    }
    if (state == kObjectSelectionNotSelected && !inGroup.empty()) {
      helper.removeObjectsFromGroup(inGroup, group);
    } else if (state == kObjectSelectionSelected && !outside.empty()) {
      // A failure is said by the facade; the objects stay members and are written again.
      static_cast<void>(helper.addObjectsToGroup(outside, group));
    }
    if (auto& update = UDBHelper::services().updateAssociatedPDB) update(group, false);
  }
  leaveEditMode();
}

void FavoritesViewController::editShare() {
  if (selection_.empty()) return;
  // A lone object is shared as itself, without a group around it.
  if (selection_.size() == 1) {
    OVShareHelper::createWithObject(selection_.front().first.get())->presentWithCompletion(nullptr);
    return;
  }
  // Several objects travel as one unsaved group, emptied again once shared.
  RefPtr<UserGroup> bundle(new UserGroup());
  bundle->InitIdentity(true);
  for (const SelectionEntry& entry : selection_) bundle->AddChild(entry.first.get());
  // Capturing the RefPtr keeps the group alive until sharing has finished; the local reference
  // ends with this method.
  OVShareHelper::createWithObject(bundle.get())->presentWithCompletion([bundle] { bundle->Clear(); });
}

void FavoritesViewController::editDelete() {
  if (selection_.empty()) return;
  auto sheet = ui::AlertController::create(
      LocalizedMessage("Favorites.DeleteMultiple", {int64_t(selection_.size())}), "",
      ui::AlertControllerStyle::ActionSheet);
  std::weak_ptr<ui::ViewController> weak = weak_from_this();
  sheet->addAction(
      ui::AlertAction::create(LocalizedString("Delete"), ui::AlertActionStyle::Destructive, [weak](ui::AlertAction&) {
        auto self = std::dynamic_pointer_cast<FavoritesViewController>(weak.lock());
        if (!self) return;
        // The objects are collected when the button is pressed, before leaveEditMode empties the
        // selection.
        UDBHelper::sharedHelper().deleteObjects(self->selectedObjects());
        self->leaveEditMode();
      }));
  // At the root there is no group to leave, so only deletion is offered.
  if (!isRoot()) {
    sheet->addAction(ui::AlertAction::create(
        LocalizedString("Favorites.RemoveFromGroup"), ui::AlertActionStyle::Default, [weak](ui::AlertAction&) {
          auto self = std::dynamic_pointer_cast<FavoritesViewController>(weak.lock());
          if (!self) return;
          UDBHelper::sharedHelper().removeObjectsFromGroup(self->selectedObjects(), self->currentGroup());
          self->leaveEditMode();
        }));
  }
  sheet->addAction(ui::AlertAction::create(LocalizedString("Cancel"), ui::AlertActionStyle::Cancel));
  sharedAppDelegate().presentModalViewControllerAnimatedCompletion(sheet, true, nullptr);
}

void FavoritesViewController::newGroup() {
  std::weak_ptr<ui::ViewController> weak = weak_from_this();
  PresentNewGroupPrompt([weak](UserGroup* group) {
    auto self = std::dynamic_pointer_cast<FavoritesViewController>(weak.lock());
    if (!self) return;
    if (self->selectorMode() == kObjectSelectorModeMultiple)
      self->selection_.emplace_back(RefPtr<UserObject>(group), SelectionState{kObjectSelectionSelected, false});
    self->reloadData();
  });
}
