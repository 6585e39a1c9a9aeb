/*
 * Shows one user object as a table of keyed sections and carries out the edits made there, such as
 * renaming, notes, groups, saving and deleting. screenForObject finds a registered maker by the
 * object's kind and passes the object to setObject, which loads it through UDBHelper and records
 * the load in loaded_. reloadData refreshes the kept cells, builds model_ and reloads the table,
 * whose callbacks choose cells, heights and taps by the model's keys. Notifications are observed
 * from viewWillAppear to viewWillDisappear; keyboardShowing_ and isReordering_ hold back reloads
 * that would disturb a row in use.
 */
#include "app/objects/screens/DetailViewController.h"

#include <algorithm>
#include <map>
#include <utility>

#include "app/Export/OVShareHelper.h"
#include "app/UDB/UDBHelper.h"
#include "app/UDB/UserObject.h"
#include "app/base/DeviceIdiom.h"
#include "app/base/Localization.h"
#include "app/base/String+NSStringExtras.h"
#include "app/objects/ObjectInfo.h"
#include "app/objects/PlaceInfo.h"
#include "app/objects/TextBuffer.h"
#include "app/objects/UserObjectDescription.h"
#include "app/routing/OVLocationManager.h"
#include "app/search/OVGeocoder.h"
#include "app/settings/AppServices.h"
#include "app/toolkit/ImageTableViewCell.h"
#include "app/toolkit/NoteViewController.h"
#include "app/toolkit/OVSectionHeaderView.h"
#include "app/toolkit/UIColor+OVColors.h"
#include "app/toolkit/UISearchController+OVStyle.h"
#include "platform/dispatch/Queue.h"
#include "platform/ns/String.h"
#include "platform/ui/Action.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/SearchController.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"

namespace {

// Fixed heights used by heightForRowAtIndexPath. The notes height applies once there is a note and
// the images height once there are pictures; until then those rows size themselves, as the name,
// groups and hidden rows do.
constexpr double kButtonsRowHeight = 68;
constexpr double kOverviewHeaderRowHeight = 32;
constexpr double kNotesRowHeight = 64;
constexpr double kImagesRowHeight = 98;
constexpr double kSectionHeaderHeight = 26;
// The share of the name row's width the information values take.
constexpr double kPathValueWidth = 0.5;
constexpr double kValueWidth = 0.68;
// Both kinds of note get the same kNotesRowHeight, so a note with a title above its text gives up
// one detail line.
constexpr int64_t kNotesTitledDetailLines = 2;
constexpr int64_t kNotesDetailLines = 3;

// A static inside the function is built on first use, so a factory can be registered during static
// initialisation of another source file. It starts empty, and every screen shares it.
DetailViewController::GroupChooserFactory& ChooserFactory() {
  static DetailViewController::GroupChooserFactory factory;
  return factory;
}

// A reused row starts over: one text line, no detail, image, highlight, accessory or
// reorder control.
void ResetDetailCell(ui::TableViewCell& cell) {
  cell.textLabel()->setNumberOfLines(1);
  cell.detailTextLabel()->setText("");
  cell.imageView()->setImage(nullptr);
  cell.setSelectionStyle(ui::TableViewCellSelectionStyle::None);
  cell.setAccessoryType(ui::TableViewCellAccessoryType::None);
  cell.setAccessoryView(nullptr);
  cell.setShowsReorderControl(false);
}

// Makers by object kind, shared by all screens and built on first use like the chooser factory. A
// kind without an entry has no screen.
std::map<int32_t, DetailViewController::ObjectScreenMaker>& ScreenMakers() {
  static std::map<int32_t, DetailViewController::ObjectScreenMaker> makers;
  return makers;
}

// Segments lay out their values like paths, and setObject treats them apart because their load may
// take no reference.
bool IsSegmentKind(int32_t kind) { return kind == UK_ROUTE_SEG || kind == UK_TRACK_SEG; }

// Keeps blank lines and gives at least one element: "" becomes {""}, "a\n" becomes {"a", ""} and
// "a\n\nb" becomes {"a", "", "b"}. The notes row needs the blank ones to recognise a title.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (;;) {
    size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) return lines;
    start = end + 1;
  }
}

// Joins from index `from` to the end, with separators only between parts: {"T", "", "x", "y"} from
// 2 with "\n" gives "x\ny". A start at or past the end gives an empty string.
std::string Join(const std::vector<std::string>& parts, size_t from, const std::string& separator) {
  std::string joined;
  for (size_t i = from; i < parts.size(); ++i) {
    if (i > from) joined += separator;
    joined += parts[i];
  }
  return joined;
}

}  // namespace

// Passing an empty factory switches the group chooser off, since showGroupChooser does nothing
// without one.
void DetailViewController::setGroupChooserFactory(GroupChooserFactory factory) {
  ChooserFactory() = std::move(factory);
}

bool DetailViewController::hasGroupChooserFactory() { return static_cast<bool>(ChooserFactory()); }

bool DetailViewController::hasScreenMakerForKind(int32_t kind) { return ScreenMakers().count(kind) != 0; }

void DetailViewController::setScreenMakerForKind(int32_t kind, ScreenMaker maker) {
  // The empty maker has to be caught before wrapping: the lambda below would count as a set
  // function, get stored, and throw when a screen was asked for.
  if (!maker) {
    setObjectScreenMakerForKind(kind, nullptr);
    return;
  }
  setObjectScreenMakerForKind(kind, [maker = std::move(maker)](UserObject*) { return maker(); });
}

// A second maker for a kind replaces the first, and an empty one removes the entry, so
// hasScreenMakerForKind answers false again.
void DetailViewController::setObjectScreenMakerForKind(int32_t kind, ObjectScreenMaker maker) {
  if (maker) {
    ScreenMakers()[kind] = std::move(maker);
  } else {
    ScreenMakers().erase(kind);
  }
}

std::shared_ptr<DetailViewController> DetailViewController::screenForObject(
    UserObject* object, std::shared_ptr<UserObjectSelectorDelegate> selector) {
  // Null comes back for a null object, for a kind nobody registered and for a maker that declines,
  // so callers have one result to test.
  if (!object) return nullptr;
  auto it = ScreenMakers().find(object->kind);
  if (it == ScreenMakers().end()) return nullptr;
  std::shared_ptr<DetailViewController> screen = it->second(object);
  if (!screen) return nullptr;
  // Setting the object loads it but draws nothing yet; the first drawing comes from
  // viewWillAppear.
  screen->setObject(object);
  screen->setUserObjectSelectorDelegate(std::move(selector));
  return screen;
}

DetailViewController::~DetailViewController() {
  // The callbacks go first, so no notification reaches a screen that is being taken apart. The
  // check below keeps destruction from asking for the shared helper when it is not loaded.
  stopObserving();
  // The subclass is gone by now, so the load is released through the base's own record.
  if (loaded_ && UDBHelper::isSharedHelperLoaded()) UDBHelper::sharedHelper().unloadObject(loaded_);
}

// Needs a living shared owner: called from the constructor or the destructor, shared_from_this
// would throw. Callbacks that may run later therefore start from weak_from_this instead.
std::shared_ptr<DetailViewController> DetailViewController::self() {
  return std::static_pointer_cast<DetailViewController>(shared_from_this());
}

// ---- The object

void DetailViewController::setObject(UserObject* newObject) {
  // Setting the same object again must not load it twice, because loaded_ has room for one release
  // only.
  if (newObject == object()) return;
  UDBHelper& helper = UDBHelper::sharedHelper();
  // The old object is released before the new one is stored. loaded_ is cleared ahead of the
  // unload, so code run by the unload finds nothing left to release a second time.
  if (loaded_) {
    UserObject* old = loaded_;
    loaded_ = nullptr;
    helper.unloadObject(old);
  }
  setObjectInternal(newObject);
  // Without an object the table is emptied at once, as reloadData removes the buttons and drops
  // the model. A new object is not drawn here; that is left to viewWillAppear or to the caller's
  // own reload.
  UserObject* shown = object();
  if (!shown) {
    reloadData(true);
    return;
  }
  // A segment without its route or track takes no reference, so it gets no unload.
  if (helper.loadObject(shown) || !IsSegmentKind(shown->kind)) loaded_ = shown;
  helper.updateObjectCache(shown);
  if (sharedAppDelegate().isPointObject(newObject)) {
    OVGeocoder::sharedGeocoder()->reverseGeocodeObjectInvalidateCurrentAddress(newObject, false);
  }
}

// ---- Template methods

bool DetailViewController::searchActive() const { return searchController_ && searchController_->isActive(); }

std::shared_ptr<ui::SearchController> DetailViewController::makeMenuSearch(ui::TableView& menuTable) {
  // No results controller is given, so, as in UIKit, the results appear in the very table that is
  // searched. The bar becomes that table's header and scrolls with it.
  auto search = ui::SearchController::create(nullptr);
  search->setHidesNavigationBarDuringPresentation(false);
  search->searchBar()->setPlaceholder(LocalizedString("Sidebar.Searchbar.Placeholder"));
  makeOVStyle(*search);
  menuTable.setTableHeaderView(search->searchBar());
  setSearchController(search);
  return search;
}

// Counts the buttons already in the cell, so the answer is right only after updateButtonsCell has
// run; reloadData keeps that order.
bool DetailViewController::showsButtonHeader() const {
  if (searchActive()) return false;
  return buttonsCell_ && buttonsCell_->buttonCount() > 0;
}

bool DetailViewController::showsOverview() const { return !searchActive(); }

// Notes are written with updateObject, which saveButtonClicked also keeps for objects already
// among the favourites. An object not saved yet therefore gets no notes row.
bool DetailViewController::showsNotes() const { return !searchActive() && isFav(); }

bool DetailViewController::isFav() const {
  UserObject* shown = object();
  return shown && UDBHelper::sharedHelper().isFavObject(shown);
}

// The base adds no buttons. Unless an override adds some, the count stays at zero and
// standardSections leaves the buttons section out.
void DetailViewController::updateButtonsCell(OVButtonsTableViewCell&) {}

// The row keys given here are the ones cellForRowAtIndexPath compares. A new row needs a branch
// there too, or its cell is null.
std::shared_ptr<QVTableViewModelSection> DetailViewController::overviewSection() const {
  std::vector<std::string> rows{kOverviewHeader, kOverviewName};
  if (showsGroups()) rows.push_back(kOverviewGroups);
  if (showsHidden()) rows.push_back(kOverviewHidden);
  return QVTableViewModelSection::infoWithKeyAndItemKeys(kOverviewSection, rows);
}

// The order of the pushes is the order on screen. Sections come and go with the state, so an index
// means nothing by itself: the overview is section 1 below a button row and section 0 without one.
QVTableViewModel::Sections DetailViewController::standardSections() const {
  QVTableViewModel::Sections sections;
  if (showsButtonHeader()) sections.push_back(QVTableViewModelSection::infoWithKeyAndItemCount(kButtonsSection, 1));
  if (showsOverview()) sections.push_back(overviewSection());
  if (showsNotes()) sections.push_back(QVTableViewModelSection::infoWithKeyAndItemCount(kNotesSection, 1));
  // Two cases lead to an images row: there are pictures to show, or pictures may be added, in
  // which case the row appears even while empty.
  if ((showsImages() && hasImageAssets()) || showsImagesAddable()) {
    sections.push_back(QVTableViewModelSection::infoWithKeyAndItemCount(kImagesSection, 1));
  }
  return sections;
}

std::shared_ptr<QVTableViewModel> DetailViewController::createModel() {
  return QVTableViewModel::modelWithSections(standardSections());
}

// ---- Rebuilding

void DetailViewController::reloadData(bool force) {
  // These updates come before createModel, since the model depends on the number of buttons and
  // the hidden row's cell must exist before the table asks for it.
  updateButtonsCell();
  updateHiddenOptionCell();
  updateNameCellInfo();
  std::shared_ptr<QVTableViewModel> fresh = object() ? createModel() : nullptr;
  // Asking for the table only when the view is loaded keeps a reload from loading the view early.
  // The model is still brought up to date.
  auto table = isViewLoaded() ? tableView() : nullptr;
  // Two models are compared by content. If either is missing the pointers are compared, so null
  // against null is the same and null against a model is a change.
  const bool same = model_ && fresh ? model_->isEqualToModel(fresh.get()) : model_ == fresh;
  if (same) {
    // Rows under the keyboard or under the finger stay as they are while nothing moved.
    if (!searchActive() && !force && (keyboardShowing_ || isReordering_)) return;
  } else {
    // A changed model is reloaded even under the keyboard or a moving row, because the table's row
    // counts must agree with model_.
    model_ = fresh;
  }
  // Equal models only mean the same rows in the same places; what the rows show may have changed,
  // so the table is reloaded for them as well.
  if (table) table->reloadData();
}

void DetailViewController::selectObject(UserObject* selected) {
  // The search is closed before the object is handed over. Without a delegate that answers single
  // selections, closing the search is all that happens.
  if (searchController_) searchController_->setActive(false);
  if (selectorDelegate_ && selectorDelegate_->respondsToDidSelectSingleObject()) {
    selectorDelegate_->viewControllerDidSelectSingleObject(this, selected);
  }
}

void DetailViewController::back() {
  ui::NavigationController* navigation = navigationController();
  // The pad keeps two controllers at the bottom of the stack and other devices one. With two on
  // the stack a phone pops this screen, while a pad closes the modal controller; with three, both
  // pop.
  const size_t threshold = IsPadDevice() ? 2 : 1;
  if (navigation && navigation->viewControllers().size() > threshold) {
    navigation->popViewController(true);
  } else {
    sharedAppDelegate().closeModalViewController();
  }
}

// ---- Rows for subclasses

std::string DetailViewController::sectionKey(int64_t section) const {
  // A missing model, an index out of range and a section without a key all give an empty string,
  // so callers can compare the result without checking first.
  if (!model_ || section < 0 || section >= model_->sectionCount()) return {};
  return model_->infoForSection(section)->key().value_or("");
}

std::shared_ptr<ImageTableViewCell> DetailViewController::imageCellForTableView(
    ui::TableView* tableView, const std::optional<std::string>& reuseIdentifier) {
  const std::string identifier = reuseIdentifier.value_or("__ImageDetailCell");
  // A dequeued cell of another class fails the cast and is replaced by a new one. New and reused
  // cells both pass through the reset, so callers set only what differs from it.
  auto cell = std::dynamic_pointer_cast<ImageTableViewCell>(tableView->dequeueReusableCellWithIdentifier(identifier));
  if (!cell) cell = ImageTableViewCell::create(ui::TableViewCellStyle::Subtitle, identifier);
  ResetDetailCell(*cell);
  return cell;
}

// Works like imageCellForTableView. The separate default identifier keeps the two cell classes out
// of each other's reuse queue.
std::shared_ptr<TypeLabelTableViewCell> DetailViewController::typeLabelCellForTableView(
    ui::TableView* tableView, const std::optional<std::string>& reuseIdentifier) {
  const std::string identifier = reuseIdentifier.value_or("__TypeLabelDetailCell");
  auto cell =
      std::dynamic_pointer_cast<TypeLabelTableViewCell>(tableView->dequeueReusableCellWithIdentifier(identifier));
  if (!cell) cell = TypeLabelTableViewCell::cellWithReuseIdentifier(identifier);
  ResetDetailCell(*cell);
  return cell;
}

// ---- Name and information

void DetailViewController::setName(std::string newName) {
  // name_ holds the name as shown, default label included. tableCellDidEditItemAtIndexPath
  // compares the typed text with it to tell whether anything changed.
  name_ = std::move(newName);
  setTitle(name_);
}

void DetailViewController::updateName() {
  TextBuffer buffer;
  // Flags 0: an unnamed pin or listing shows its default label, not its address or type.
  DescribeUserObject(object(), &buffer, nullptr, 0);
  // The name is set even when the overview is hidden or the cell does not exist yet, because the
  // screen's title uses it too.
  setName(std::string(buffer.str()));
  if (showsOverview() && nameCell_) nameCell_->setTitleEditable(name_, isNameEditable());
}

void DetailViewController::updateNameCellInfo() {
  UserObject* shown = object();
  if (!showsOverview() || !shown || !nameCell_) return;
  TextBuffer description;
  // GetObjectInfoItems returns the items and fills `description` as well, so the buffer is read
  // only after this call.
  std::vector<InfoItem> items = GetObjectInfoItems(shown, &description);
  std::vector<InfoGridItem> grid;
  grid.reserve(items.size());
  for (const InfoItem& item : items) {
    grid.push_back({item.type, std::string(item.label.str()), std::string(item.value.str())});
  }
  // Paths and segments give their values half the width and other objects 0.68 of it: in a row 300
  // wide that is 150 against 204.
  const bool path = IsPathKind(shown->kind) || IsSegmentKind(shown->kind);
  nameCell_->setValueWidthMultiplier(path ? kPathValueWidth : kValueWidth);
  nameCell_->setDescriptionAndInfo(std::string(description.str()), grid);
}

// Separate from updateNameCellInfo, which runs again as the user moves; the icon does not depend
// on the location.
void DetailViewController::updateNameCellIcon() {
  if (!showsOverview() || !nameCell_) return;
  nameCell_->imageView()->setImage(sharedAppDelegate().imageForObjectSize(object(), 1));
}

// ---- Buttons

void DetailViewController::updateButtonsCell() {
  // Without an object the cell is emptied but kept, which is enough for showsButtonHeader to drop
  // the section.
  if (!object()) {
    if (buttonsCell_) buttonsCell_->removeAllButtons();
    return;
  }
  if (!buttonsCell_) {
    buttonsCell_ = OVButtonsTableViewCell::create(kButtonsSection);
    buttonsCell_->contentView()->setBackgroundColor(ui::Color::clearColor());
    buttonsCell_->setBackgroundColor(ovHeaderBackgroundColor());
    buttonsCell_->setShowsSeparator(false);
  } else {
    // The one cell is refilled on each reload, since the star button depends on whether the object
    // is a favourite at that moment. Without the removal the buttons would pile up.
    buttonsCell_->removeAllButtons();
  }
  updateButtonsCell(*buttonsCell_);
}

// The screen owns the cell and the cell owns its buttons, so a strong capture would be a cycle
// that keeps the screen alive for good. With the weak one, a tap arriving after the screen has
// gone does nothing.
ui::Control::Action DetailViewController::buttonAction(void (DetailViewController::*method)()) {
  return [weak = weak_from_this(), method](ui::Control&) {
    if (auto alive = weak.lock()) (static_cast<DetailViewController*>(alive.get())->*method)();
  };
}

void DetailViewController::updateButtonsCellAddShareButton(OVButtonsTableViewCell& cell) {
  cell.addButtonWithTitleImageTargetAction("DetailView.ShareButtonLabel", ui::Image::named("overlay-share"), this,
                                           buttonAction(&DetailViewController::shareButtonClicked));
}

void DetailViewController::updateButtonsCellAddObjStarButton(OVButtonsTableViewCell& cell) {
  // The choice is made while the cell is filled, so a saved or deleted object shows the right star
  // only after the next reloadData.
  if (isFav()) {
    cell.addButtonWithTitleImageTargetAction("DetailView.SavedButtonLabel", ui::Image::named("overlay-star-on"), this,
                                             buttonAction(&DetailViewController::confirmDeleteButtonClicked));
  } else {
    cell.addButtonWithTitleImageTargetAction("DetailView.SaveButtonLabel", ui::Image::named("overlay-star"), this,
                                             buttonAction(&DetailViewController::saveButtonClicked));
  }
}

void DetailViewController::updateButtonsCellAddDeleteButton(OVButtonsTableViewCell& cell) {
  cell.addButtonWithTitleImageTargetAction("DetailView.DeleteButtonLabel", ui::Image::named("overlay-delete"), this,
                                           buttonAction(&DetailViewController::confirmDeleteButtonClicked));
}

void DetailViewController::updateButtonsCellAddViewButton(OVButtonsTableViewCell& cell) {
  cell.addButtonWithTitleImageTargetAction("View", ui::Image::named("overlay-map"), this,
                                           buttonAction(&DetailViewController::viewButtonClicked));
}

void DetailViewController::updateButtonsCellAddPointObjectButtons(OVButtonsTableViewCell& cell) {
  updateButtonsCellAddShareButton(cell);
  cell.addButtonWithTitleImageTargetAction("DetailView.TrackButtonLabel", ui::Image::named("overlay-flag"), this,
                                           buttonAction(&DetailViewController::trackButtonClicked));
  cell.addButtonWithTitleImageTargetAction("DetailView.RouteButtonLabel", ui::Image::named("overlay-route"), this,
                                           buttonAction(&DetailViewController::routeButtonClicked));
  updateButtonsCellAddObjStarButton(cell);
}

// ---- Button actions

void DetailViewController::shareButtonClicked() {
  if (UserObject* shown = object()) OVShareHelper::createWithObject(shown)->presentWithCompletion(nullptr);
}

void DetailViewController::routeButtonClicked() {
  if (UserObject* shown = object()) sharedAppDelegate().showNavToObjectAlertFromViewController(shown, self());
}

void DetailViewController::trackButtonClicked() {
  UserObject* shown = object();
  if (!shown) return;
  // The callback captures nothing of the screen, so it may run after the screen has closed. If no
  // waypoint was added, the screen stays open and location is left as it was.
  sharedAppDelegate().addWaypointToTrackCompletion(shown, [](bool added) {
    if (!added) return;
    sharedAppDelegate().closeModalViewController();
    OVLocationManager::sharedManager()->setLocationEnabled(true);
  });
}

void DetailViewController::confirmDeleteButtonClicked() {
  UserObject* shown = object();
  if (!shown) return;
  sharedAppDelegate().confirmDeleteObjectFromViewControllerCompletion(
      shown, self(), [weak = weak_from_this()](bool deleted) {
        auto alive = std::static_pointer_cast<DetailViewController>(weak.lock());
        // A refused deletion changes nothing, and a screen that went away while the question was
        // open has nothing to update.
        if (!deleted || !alive) return;
        // Deleted from one group, the object may still stand in the favourites elsewhere.
        if (alive->isFav()) {
          alive->reloadData();
        } else {
          // Clearing the object before leaving releases its load and empties the table, so the
          // deleted object is not drawn on the way out and viewWillDisappear reports no object.
          alive->setObject(nullptr);
          alive->back();
        }
      });
}

void DetailViewController::saveButtonClicked() {
  UserObject* shown = object();
  if (!shown) return;
  // Ending the edit first lets a name still being typed reach the object, through
  // tableCellDidEditItemAtIndexPath, before the object is stored.
  if (nameCell_ && nameCell_->hasTextField()) nameCell_->textField()->resignFirstResponder();
  // An object already among the favourites is only updated. Any other is saved as new, and the
  // forced reload after that brings in the saved star and the notes row even if the keyboard still
  // counts as showing.
  if (isFav()) {
    save();
    return;
  }
  // A failure is said by the facade; the reload shows the object as it was stored.
  static_cast<void>(UDBHelper::sharedHelper().saveObject(shown));
  reloadData(true);
}

void DetailViewController::save() {
  if (UserObject* shown = object()) UDBHelper::sharedHelper().updateObject(shown);
}

void DetailViewController::viewButtonClicked() {
  if (UserObject* shown = object()) selectObject(shown);
}

// ---- Groups

bool DetailViewController::isGroupOfObject(const UserObject* group) const {
  UserObject* shown = object();
  if (!shown) return false;
  // Compares pointers with the direct parents only: an object in B, where B lies in A, counts as
  // belonging to B and not to A.
  const auto& parents = shown->parents();
  return std::find(parents.begin(), parents.end(), group) != parents.end();
}

std::vector<std::string> DetailViewController::groupNames() const {
  std::vector<std::string> names;
  UserObject* shown = object();
  if (!shown) return names;
  UserGroup* favorites = UDBHelper::sharedHelper().favorites();
  for (UserObject* parent : shown->parents()) {
    // Lists only groups lying directly in the favourites, judged by their first parent. For an
    // object in the favourites, in A below them and in B whose first parent is A, the result is
    // just A. The empty test must come before front(), which is undefined on an empty list.
    if (parent == favorites || parent->parents().empty() || parent->parents().front() != favorites) continue;
    TextBuffer buffer;
    DescribeUserObject(parent, &buffer, nullptr, kDescribeNameFromContent);
    names.emplace_back(buffer.str());
  }
  return names;
}

std::shared_ptr<ui::TableViewCell> DetailViewController::groupsCellForTableView(ui::TableView* tableView) {
  auto cell = imageCellForTableView(tableView, std::string(kOverviewGroups));
  const std::vector<std::string> names = groupNames();
  cell->textLabel()->setText(names.empty() ? LocalizedString("DetailView.NoGroups") : Join(names, 0, ", "));
  cell->detailTextLabel()->setText(LocalizedString("DetailView.Groups"));
  cell->imageView()->setImage(ui::Image::named("info-group"));
  cell->setSelectionStyle(ui::TableViewCellSelectionStyle::Gray);
  cell->setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
  return cell;
}

void DetailViewController::showGroupChooser() {
  UserObject* shown = object();
  const GroupChooserFactory& factory = ChooserFactory();
  ui::NavigationController* navigation = navigationController();
  // A missing object, factory or navigation controller ends this quietly, before a chooser is
  // made.
  if (!shown || !factory || !navigation) return;
  std::shared_ptr<ui::ViewController> chooser = factory();
  // The mode, filter, delegate and selection all go through UserObjectSelector, so a chooser of
  // another type is not pushed. The cast of a null chooser is null too, which covers a factory
  // that returns nothing.
  auto* selector = dynamic_cast<UserObjectSelector*>(chooser.get());
  if (!selector) return;
  // The chooser is set up completely before it is pushed, with the object's present groups already
  // ticked. The result comes back to viewControllerDidSelectMultipleObjects.
  selector->setSelectorMode(kObjectSelectorModeMultiple);
  selector->setObjectTypeFilter(kObjectTypeFilterGroups);
  selector->setUserObjectSelectorDelegate(std::static_pointer_cast<UserObjectSelectorDelegate>(self()));
  // The favourites' groups, not their members: a chooser opens as fast beside a million pins.
  for (UserGroup* group : UDBHelper::sharedHelper().favorites()->childGroups()) {
    if (isGroupOfObject(group)) selector->appendSelection(group, kObjectSelectionSelected);
  }
  navigation->pushViewController(chooser, true);
}

void DetailViewController::viewControllerDidSelectMultipleObjects(ui::ViewController*, const Selection& selection) {
  UserObject* shown = object();
  if (!shown) return;
  UDBHelper& helper = UDBHelper::sharedHelper();
  // Applies only the differences between the ticks and the present membership. For an object in A,
  // unticking A and ticking B removes it from A and adds it to B, while a group whose tick agrees
  // with the membership is left alone.
  for (const auto& [candidate, state] : selection) {
    // The kind is checked before the static_cast below, which is valid only for groups.
    if (!candidate || !IsGroupLikeKind(candidate->kind)) continue;
    auto* group = static_cast<UserGroup*>(candidate.get());
    const bool member = isGroupOfObject(group);
    if (state == kObjectSelectionNotSelected && member) {
      helper.removeObjectFromGroup(shown, group);
    } else if (state == kObjectSelectionSelected && !member) {
      // A failure is said by the facade, and the reload shows the object outside the group.
      static_cast<void>(helper.addObjectToGroup(shown, group));
    }
    // Called for each group in the selection, changed or not, provided the service is set.
    if (auto& update = UDBHelper::services().updateAssociatedPDB) update(group, false);
  }
  reloadData();
}

// ---- Hide on map

void DetailViewController::updateHiddenOptionCell() {
  UserObject* shown = object();
  // Built once and then kept, so a reload does not replace the switch while it is being used.
  if (!shown || hiddenOptionCell_) return;
  hiddenOptionCell_ = ImageTableViewCell::create(ui::TableViewCellStyle::Subtitle, kOverviewHidden);
  hiddenOptionCell_->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
  hiddenOptionCell_->setAccessoryType(ui::TableViewCellAccessoryType::None);
  // Zero means no limit on lines, so a long translation wraps instead of being cut.
  hiddenOptionCell_->textLabel()->setNumberOfLines(0);
  hiddenOptionCell_->textLabel()->setText(
      LocalizedString(shown->hidden ? "DetailView.HiddenOptionHideOnMap" : "DetailView.HiddenOptionShowOnMap"));
  hiddenOptionCell_->detailTextLabel()->setText(LocalizedString("DetailView.HiddenOption"));
  hiddenOptionCell_->imageView()->setImage(ui::Image::named("info-map"));
  hiddenSwitch_ = ui::Switch::create();
  // The switch says "show on map", the opposite of the stored flag: hidden = false puts it on.
  hiddenSwitch_->setOn(!shown->hidden);
  // The screen holds the switch and the switch holds this callback, so the capture is weak to
  // avoid a cycle.
  hiddenSwitch_->addTarget(this, ui::ControlEventValueChanged, [weak = weak_from_this()](ui::Control& control) {
    if (auto alive = weak.lock()) {
      static_cast<DetailViewController*>(alive.get())->hiddenOptionSwitchFired(static_cast<ui::Switch&>(control));
    }
  });
  hiddenOptionCell_->setAccessoryView(hiddenSwitch_);
}

void DetailViewController::hiddenOptionSwitchFired(ui::Switch& control) {
  UserObject* shown = object();
  if (!shown) return;
  // Turns the switch's meaning back into the flag. The text is changed in place, without reloading
  // the table under the moving switch, and the object is then stored.
  shown->hidden = !control.isOn();
  if (hiddenOptionCell_) {
    hiddenOptionCell_->textLabel()->setText(
        LocalizedString(shown->hidden ? "DetailView.HiddenOptionHideOnMap" : "DetailView.HiddenOptionShowOnMap"));
  }
  save();
}

// ---- Notes

std::shared_ptr<ui::TableViewCell> DetailViewController::notesCellForTableView(ui::TableView* tableView) {
  auto cell =
      std::dynamic_pointer_cast<ImageTableViewCell>(tableView->dequeueReusableCellWithIdentifier(kNotesSection));
  // This row does not go through ResetDetailCell, so each branch sets the text, the detail and the
  // image itself; otherwise a reused cell could keep those of the other form.
  if (!cell) cell = ImageTableViewCell::create(ui::TableViewCellStyle::Subtitle, kNotesSection);
  cell->setSelectionStyle(ui::TableViewCellSelectionStyle::Gray);
  cell->setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
  UserObject* shown = object();
  const std::string notes = shown ? shown->notes : std::string();
  if (notes.empty()) {
    cell->textLabel()->setText(LocalizedString("DetailView.AddNote"));
    cell->detailTextLabel()->setText("");
    cell->imageView()->setImage(ui::Image::named("info-add"));
    return cell;
  }
  // "Camp\n\nWater\nFire pit" splits into four lines with a blank second one, so "Camp" becomes
  // the title and "Water\nFire pit" the detail. "Camp\n" gives only two lines and is shown whole
  // as detail. The trim below drops further blank lines after the title.
  const std::vector<std::string> lines = SplitLines(notes);
  // A first line followed by a blank one reads as the note's title.
  const bool titled = lines.size() > 2 && trim(lines[1]).empty();
  if (titled) {
    cell->detailTextLabel()->setNumberOfLines(kNotesTitledDetailLines);
    cell->textLabel()->setText(lines[0]);
    cell->detailTextLabel()->setText(trim(Join(lines, 2, "\n")));
  } else {
    cell->textLabel()->setText("");
    cell->detailTextLabel()->setNumberOfLines(kNotesDetailLines);
    cell->detailTextLabel()->setText(notes);
  }
  cell->imageView()->setImage(ui::Image::named("info-guide"));
  return cell;
}

void DetailViewController::showNotesEditor() {
  UserObject* shown = object();
  ui::NavigationController* navigation = navigationController();
  if (!shown || !navigation) return;
  // The editor may finish after this screen has gone or changed its object, so the callback looks
  // both up again instead of using `shown`.
  auto editor = NoteViewController::create(shown->notes, [weak = weak_from_this()](const std::string& text) {
    auto alive = std::static_pointer_cast<DetailViewController>(weak.lock());
    UserObject* edited = alive ? alive->object() : nullptr;
    if (!edited) return;
    // A note of nothing but white space is stored as empty, which brings back the "add note" row.
    // The table is reloaded from the object in memory, before the update is sent.
    edited->setNotes(trim(text).c_str());
    alive->reloadData();
    UDBHelper::sharedHelper().updateObject(edited);
  });
  navigation->pushViewController(editor, true);
}

// ---- Life and notifications

void DetailViewController::viewDidLoad() {
  OVTableViewController::viewDidLoad();
  auto table = tableView();
  // Long presses are switched on only for a subclass that implements the delegate for them.
  if (dynamic_cast<TableViewLongPressDelegate*>(this)) setLongPressEnabled(*table, true);
  if (showsSearch()) {
    searchController_ = ui::SearchController::create(nullptr);
    searchController_->setObscuresBackgroundDuringPresentation(false);
    searchController_->setHidesNavigationBarDuringPresentation(false);
    makeOVStyle(*searchController_);
    table->setTableHeaderView(searchController_->searchBar());
  }
  // Held as a member and not dequeued, so the same text field lives through table reloads. Before
  // this point nameCell_ is null, which is why the methods using it check first.
  nameCell_ = EditableNameInfoGridTableViewCell::editableCellWithReuseIdentifier(kOverviewName);
  nameCell_->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
}

void DetailViewController::viewWillAppear(bool animated) {
  OVTableViewController::viewWillAppear(animated);
  // The name, the icon and the rows are brought up to date on every appearance, because no
  // notifications were observed while the screen was away. The reload is forced so that a keyboard
  // flag left from before cannot hold it back.
  updateName();
  updateNameCellIcon();
  reloadData(true);
  reloadImagesAssets();
  observe();
}

void DetailViewController::viewWillDisappear(bool animated) {
  // Matches observe() in viewWillAppear. With the callbacks gone, the steps below run without
  // notifications reloading the table in between.
  stopObserving();
  if (isViewLoaded() && tableView()->isEditing()) setEditing(false, false);
  sharedAppDelegate().detailViewControllerWillDisappearWithObject(self(), object());
  OVTableViewController::viewWillDisappear(animated);
}

void DetailViewController::observe() {
  // Dropping the old tokens first keeps a second appearance without a disappearance from
  // registering everything twice, which would run each handler twice.
  stopObserving();
  ns::NotificationCenter& center = ns::NotificationCenter::defaultCenter();
  // The lambdas hold the screen weakly, so being registered with the center does not keep it
  // alive. The tokens are kept because they are the only way stopObserving removes the callbacks.
  observers_ = {
      center.addObserver(kOVLocationChanged, {},
                         [weak = weak_from_this()](const ns::Notification&) {
                           if (auto alive = weak.lock())
                             static_cast<DetailViewController*>(alive.get())->locationChanged();
                         }),
      center.addObserver(kObjectsChangedNotification, {}, ui::action(this, &DetailViewController::objectsChanged)),
      center.addObserver(kFavoritesReloadedNotification, {},
                         [weak = weak_from_this()](const ns::Notification&) {
                           if (auto alive = weak.lock())
                             static_cast<DetailViewController*>(alive.get())->favoritesReloaded();
                         }),
      center.addObserver(ui::KeyboardWillShowNotification, {},
                         [weak = weak_from_this()](const ns::Notification&) {
                           if (auto alive = weak.lock())
                             static_cast<DetailViewController*>(alive.get())->keyboardWillShow();
                         }),
      center.addObserver(ui::KeyboardWillHideNotification, {},
                         [weak = weak_from_this()](const ns::Notification&) {
                           if (auto alive = weak.lock())
                             static_cast<DetailViewController*>(alive.get())->keyboardWillHide();
                         }),
      center.addObserver(ui::KeyboardWillChangeFrameNotification, {},
                         ui::action(this, &DetailViewController::keyboardWillChangeFrame)),
  };
}

void DetailViewController::stopObserving() {
  ns::NotificationCenter& center = ns::NotificationCenter::defaultCenter();
  for (ns::NotificationCenter::Token token : observers_) center.removeObserver(token);
  // Clearing the list makes a second call do nothing; both viewWillDisappear and the destructor
  // come through here.
  observers_.clear();
}

void DetailViewController::setEditing(bool editing, bool animated) {
  OVTableViewController::setEditing(editing, animated);
  // Rows are drawn again for the new editing state, but only on screen and with an object to show.
  if (onscreen() && object()) tableView()->reloadData();
}

void DetailViewController::viewWillTransitionToSize(ui::Size size) {
  OVTableViewController::viewWillTransitionToSize(size);
  reloadData();
}

void DetailViewController::locationChanged() {
  // Position changes can arrive at any moment, so they are ignored while a row is being dragged,
  // while searching, and when there is no overview to update.
  if (!onscreen() || !object() || isReordering_ || searchActive() || !showsOverview()) return;
  updateNameCellInfo();
  if (!model_) return;
  // Distances and bearings follow the user.
  if (std::optional<ui::IndexPath> path = model_->indexPathForKey(kOverviewName)) {
    // Only the name row is reloaded, without animation, so frequent updates do not disturb the
    // rest of the table.
    tableView()->reloadRowsAtIndexPaths({*path}, ui::TableViewRowAnimation::None);
  }
}

void DetailViewController::objectsChanged(const ns::Notification& notification) {
  UserObject* shown = object();
  // Changes to other objects are ignored. The reload is not forced, so with unchanged rows it
  // waits while the user is typing or dragging outside a search.
  if (shown && UDBHelper::objectChangeNotificationContainsObject(notification, shown)) reloadData(false);
}

void DetailViewController::favoritesReloaded() { reloadData(); }

void DetailViewController::keyboardWillShow() { keyboardShowing_ = true; }

void DetailViewController::keyboardWillHide() { keyboardShowing_ = false; }

void DetailViewController::keyboardWillChangeFrame(const ns::Notification& notification) {
  // The window is reached only through a loaded view, so a keyboard notification never loads the
  // view by itself.
  ui::Window* window = isViewLoaded() ? view()->window() : nullptr;
  if (!window) return;
  const ui::Rect end = ui::Keyboard::frameFromUserInfo(notification.userInfo, ui::KeyboardFrameEndUserInfoKey);
  // The keyboard counts as showing only if its final frame lies wholly inside the window. In a
  // window 800 high, a keyboard 300 high ending at y = 500 fits and one ending at y = 800 does
  // not; one partly off the edge counts as hidden too.
  keyboardShowing_ = ui::RectContainsRect(window->frame(), end);
}

// While this is set, reloadData skips unforced reloads of unchanged rows and locationChanged does
// nothing. Both the end and the cancel callback must clear it, or the screen would stop following
// the location.
void DetailViewController::willBeginReorderingRowAtIndexPath(ui::TableView*, ui::IndexPath) { isReordering_ = true; }

void DetailViewController::didEndReorderingRowAtIndexPath(ui::TableView*, ui::IndexPath) { isReordering_ = false; }

void DetailViewController::didCancelReorderingRowAtIndexPath(ui::TableView*, ui::IndexPath) {
  isReordering_ = false;
}

// ---- Table

int64_t DetailViewController::numberOfSectionsInTableView(ui::TableView*) {
  // The object is checked as well as the model, so the table is empty as soon as the object is
  // gone, even before model_ has been dropped.
  return object() && model_ ? model_->sectionCount() : 0;
}

int64_t DetailViewController::numberOfRowsInSection(ui::TableView*, int64_t section) {
  if (!object() || !model_ || section < 0 || section >= model_->sectionCount()) return 0;
  return model_->rowCountForSection(section);
}

std::shared_ptr<ui::TableViewCell> DetailViewController::overviewHeaderCell(ui::TableView* tableView) {
  auto cell = std::dynamic_pointer_cast<OVTableViewCell>(tableView->dequeueReusableCellWithIdentifier(kOverviewHeader));
  // A reused header row is returned untouched: its text and rename option are set once, when the
  // row is made.
  if (cell) return cell;
  cell = OVTableViewCell::create(ui::TableViewCellStyle::Default, kOverviewHeader);
  cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
  cell->setBackgroundColor(ovSectionHeaderBackgroundColor());
  cell->setShowsSeparator(false);
  auto header = OVSectionHeaderView::create(cell->contentView()->bounds());
  // The header is made with the bounds the cell has at creation and stretches with it when the
  // table gives the row its real size.
  header->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleHeight);
  header->setText(LocalizedString("DetailView.OverviewHeader"));
  if (isNameEditable()) {
    // Renaming only moves the focus to the name field; the edit itself runs through the two
    // tableCell callbacks at the end. The capture is weak because the row outlives this call.
    header->setEditOptionWithTitleAndAction(LocalizedString("DetailView.Rename"), [weak = weak_from_this()] {
      auto alive = std::static_pointer_cast<DetailViewController>(weak.lock());
      if (alive && alive->nameCell_) alive->nameCell_->textField()->becomeFirstResponder();
    });
  }
  cell->contentView()->addSubview(header);
  return cell;
}

std::shared_ptr<ui::TableViewCell> DetailViewController::cellForRowAtIndexPath(ui::TableView* tableView,
                                                                               ui::IndexPath indexPath) {
  if (!object() || !model_) return nullptr;
  // Rows are recognised by key and not by index, as sections appear and disappear. The buttons,
  // name and hidden rows return cells the screen keeps; the others are dequeued and filled again.
  std::shared_ptr<QVTableViewModelSection> info = model_->infoForSection(indexPath.section);
  const std::string section = info ? info->key().value_or("") : "";
  if (section == kButtonsSection) return buttonsCell_;
  if (section == kNotesSection) return notesCellForTableView(tableView);
  if (section == kImagesSection) return imagesCellForTableView(tableView);
  // Keys unknown here give a null cell, so a subclass that adds sections has to supply their cells
  // itself.
  if (section != kOverviewSection) return nullptr;
  const std::string row = info->keyForItem(indexPath.row).value_or("");
  if (row == kOverviewHeader) return overviewHeaderCell(tableView);
  if (row == kOverviewName) return nameCell_;
  if (row == kOverviewGroups) return groupsCellForTableView(tableView);
  if (row == kOverviewHidden) return hiddenOptionCell_;
  return nullptr;
}

std::string DetailViewController::titleForHeaderInSection(ui::TableView*, int64_t section) {
  if (!model_ || section < 0 || section >= model_->sectionCount()) return {};
  const std::string key = model_->infoForSection(section)->key().value_or("");
  // Only notes and images have table headers. The overview draws its title as an ordinary row, so
  // its title stays empty, which gives it a header height of 0 and no header view.
  if (key == kNotesSection) return LocalizedString("DetailView.NotesHeader");
  if (key == kImagesSection) return LocalizedString("DetailView.ImagesHeader");
  return {};
}

double DetailViewController::heightForRowAtIndexPath(ui::TableView* tableView, ui::IndexPath indexPath) {
  UserObject* shown = object();
  if (!shown || !model_) return tableView->rowHeight();
  std::shared_ptr<QVTableViewModelSection> info = model_->infoForSection(indexPath.section);
  const std::string section = info ? info->key().value_or("") : "";
  if (section == kButtonsSection) return kButtonsRowHeight;
  // `info` can be used without a check here, because a null one would have left `section` empty
  // and not matched the overview key.
  if (section == kOverviewSection && info->keyForItem(indexPath.row) == std::string(kOverviewHeader)) {
    return kOverviewHeaderRowHeight;
  }
  // An empty note or an empty images section shows only a short row for adding, which falls
  // through to automatic height.
  if (section == kNotesSection && !shown->notes.empty()) return kNotesRowHeight;
  if (section == kImagesSection && hasImageAssets()) return kImagesRowHeight;
  return ui::TableViewAutomaticDimension;
}

double DetailViewController::estimatedHeightForRowAtIndexPath(ui::TableView* tableView, ui::IndexPath indexPath) {
  const double height = heightForRowAtIndexPath(tableView, indexPath);
  // Automatic height is only a marker and no usable estimate, so the cached height stands in for
  // it.
  return height == ui::TableViewAutomaticDimension ? cachedHeightForRowAtIndexPath(indexPath) : height;
}

double DetailViewController::heightForHeaderInSection(ui::TableView* tableView, int64_t section) {
  return titleForHeaderInSection(tableView, section).empty() ? 0 : kSectionHeaderHeight;
}

std::shared_ptr<ui::View> DetailViewController::viewForHeaderInSection(ui::TableView* tableView, int64_t section) {
  const std::string title = titleForHeaderInSection(tableView, section);
  if (title.empty()) return nullptr;
  auto header = OVSectionHeaderView::create(ui::RectMake(0, 0, tableView->bounds().width(), kSectionHeaderHeight));
  header->setText(title);
  return header;
}

void DetailViewController::didSelectRowAtIndexPath(ui::TableView* tableView, ui::IndexPath indexPath) {
  if (!object() || !model_) return;
  std::shared_ptr<QVTableViewModelSection> info = model_->infoForSection(indexPath.section);
  const std::string section = info ? info->key().value_or("") : "";
  if (section == kOverviewSection) {
    tableView->deselectRowAtIndexPath(indexPath, true);
    // Among the overview rows only the groups row leads anywhere; the others just lose their
    // highlight.
    if (info->keyForItem(indexPath.row) == std::string(kOverviewGroups)) showGroupChooser();
  } else if (section == kNotesSection) {
    tableView->deselectRowAtIndexPath(indexPath, true);
    showNotesEditor();
  } else if (section == kImagesSection) {
    showPhotoMenu();
  }
}

ui::TableViewCellEditingStyle DetailViewController::editingStyleForRowAtIndexPath(ui::TableView*, ui::IndexPath) {
  // In editing mode rows show no delete or insert control unless a subclass chooses another style.
  return ui::TableViewCellEditingStyle::None;
}

// ---- Renaming

void DetailViewController::tableCellWillEditItemAtIndexPath(EditableTableViewCell& cell, ui::IndexPath) {
  UserObject* shown = object();
  // An unnamed object shows its default label, which the first key press should replace.
  if (shown && shown->name.empty() && &cell == nameCell_.get()) {
    auto field = cell.textField();
    // Text ranges count UTF-16 units and not characters or bytes: "Pin 😀" is 6 units long, because
    // the emoji takes two. A shorter count would leave the end of the label unselected.
    field->setSelectedRange({0, ns::utf16Length(field->text())});
  }
}

void DetailViewController::tableCellDidEditItemAtIndexPath(EditableTableViewCell& cell, ui::IndexPath) {
  UserObject* shown = object();
  // A subclass may have other editable cells; only the name cell renames the object.
  if (!shown || &cell != nameCell_.get()) return;
  const std::string text = cell.textLabel()->text();
  // Leaving the field with the name it had changes nothing and saves nothing: an object
  // not yet saved stays out of the favourites.
  if (text == name_) return;
  // The name is read back from the object afterwards, so the title and the cell show what the
  // object now holds, or the default label if it has no name.
  sharedAppDelegate().editObjectWithName(shown, text);
  updateName();
  // Held: a screen left with Back ends its editing as it goes, and what was typed is saved
  // even when nothing else keeps the screen until the next turn.
  dispatch::async(dispatch::mainQueue(), [self = shared_from_this()] {
    // Run a turn later because saveButtonClicked resigns the name field itself, which would
    // otherwise happen in the middle of this end of editing. It updates a favourite and saves any
    // other object as new, so renaming an unsaved object also adds it to the favourites.
    static_cast<DetailViewController*>(self.get())->saveButtonClicked();
  });
}
