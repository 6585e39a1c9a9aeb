/*
 * Borrows a table for the length of a search and fills it from several results managers that work
 * independently. beginSearch takes over the table, builds the list of managers and loads them;
 * performSearch hands them the text; didEndSearch gives the table back and drops the managers, so
 * a begin has to be matched by an end before the next one. When a manager reports a change, the
 * list of visible sections is rebuilt first and the table reloaded second, because the table
 * methods translate section numbers through that list. Sections 0 and 1 are fixed for the address
 * row and the coordinate readings, and managers follow from section 2. Taps and long presses go
 * back through the same translation and end in a pushed screen or an object passed to the
 * delegate.
 */
#include "app/search/screens/OmniSearchController.h"

#include <algorithm>

#include "app/UDB/UDBHelper.h"
#include "app/base/DAVived.h"
#include "app/base/DeviceIdiom.h"
#include "app/base/Localization.h"
#include "app/base/LocalizedMessage.h"
#include "app/search/PDBHelper.h"
#include "app/search/screens/AddressSearch.h"
#include "app/search/screens/ContactGeocoding.h"
#include "app/search/screens/ContactsResultsManager.h"
#include "app/search/screens/ContactsViewController.h"
#include "app/search/screens/NearbyResultsManager.h"
#include "app/search/screens/ResultsViewController.h"
#include "app/search/screens/UserObjectResultsManager.h"
#include "app/settings/AppServices.h"
#include "app/settings/SettingsManager.h"
#include "app/toolkit/ImageTableViewCell.h"
#include "app/toolkit/OVSectionHeaderView.h"
#include "app/toolkit/UIImageView+ActivityIndicator.h"
#include "app/toolkit/UILabel+OVStyle.h"
#include "base/WorldCoordinates.h"
#include "mapview/MapView.h"
#include "platform/ns/Format.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"

namespace {

constexpr double kHeaderHeight = 26;
// These radii are metres on the ground. The managers take world units, so each is divided by the
// metres per world unit at the map's centre before it is handed over.
constexpr double kNearbyRadiusMeters = 1000;
constexpr double kNearbyTypedRadiusMeters = 8000;
constexpr double kPlacesRadiusMeters = 10000;
constexpr const char* kAddressCellIdentifier = "AddressSearchCell";
constexpr const char* kCoordinatesCellIdentifier = "CoordinatesCell";
constexpr const char* kResultsCellIdentifier = "ResultsCell";
// The busy row needs an identifier of its own because it uses a different cell class from the
// other rows, with an activity indicator built into its image view.
constexpr const char* kBusyCellIdentifier = "BusyCell";

// Where the map stands: its view's centre and bounds, or the world's middle without one.
struct MapFrame {
  Vec2Cd center{kWorldSize / 2, kWorldSize / 2};
  Bounds2Cd bounds = Bounds2Cd::Empty();
};

MapFrame CurrentMapFrame() {
  MapFrame frame;
  if (MapView* map = sharedAppDelegate().mapView()) {
    frame.center = map->mapCenter();
    frame.bounds = map->mapBounds();
  }
  return frame;
}

}  // namespace

// Hooking up the search controller happens here and not in the constructor, because it needs a
// shared pointer to the new object and none exists while the constructor runs. The search
// controller may be null; then nothing triggers the search by itself, and the caller has to drive
// beginSearch, performSearch, willEndSearch and didEndSearch.
std::shared_ptr<OmniSearchController> OmniSearchController::create(
    std::shared_ptr<ui::SearchController> searchController, std::shared_ptr<ui::ViewController> resultsViewController,
    std::shared_ptr<ui::TableView> resultsTableView, uint32_t supportedTypes) {
  std::shared_ptr<OmniSearchController> omni(
      new OmniSearchController(searchController, resultsViewController, std::move(resultsTableView), supportedTypes));
  if (searchController) {
    searchController->setObscuresBackgroundDuringPresentation(false);
    searchController->setSearchResultsUpdater(std::static_pointer_cast<ui::SearchResultsUpdating>(omni));
    searchController->setDelegate(std::static_pointer_cast<ui::SearchControllerDelegate>(omni));
  }
  return omni;
}

OmniSearchController::OmniSearchController(std::shared_ptr<ui::SearchController> searchController,
                                           std::shared_ptr<ui::ViewController> resultsViewController,
                                           std::shared_ptr<ui::TableView> resultsTableView, uint32_t supportedTypes)
    : types_(supportedTypes),
      searchController_(std::move(searchController)),
      resultsViewController_(resultsViewController),
      resultsTableView_(std::move(resultsTableView)) {}

// More visible sections mean fewer rows for each: two sections show up to 7 rows apiece, three
// show 5, four or more show 3. The show-more row comes on top of this limit.
int64_t OmniSearchController::RowLimitForSectionCount(size_t sections) {
  if (sections <= 2) return 7;
  return sections == 3 ? 5 : 3;
}

// ---- activation

void OmniSearchController::willPresentSearchController(ui::SearchController*) {
  // Forgetting the last text makes the first update of the new session run a real search even if
  // the text is the same as last time, for instance empty both times.
  lastSearch_.reset();
  beginSearch();
}

// Needs the object to be owned by a shared pointer already. The table's delegate, data source and
// long-press setting are saved before they are replaced, so a second call without didEndSearch in
// between would save this object as the original and lose the real one.
void OmniSearchController::beginSearch() {
  auto self = shared_from_this();
  if (resultsTableView_) {
    originalTableViewDelegate_ = resultsTableView_->delegate();
    originalTableViewDataSource_ = resultsTableView_->dataSource();
    originalLongPressEnabled_ = longPressEnabled(*resultsTableView_);
    resultsTableView_->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(self));
    resultsTableView_->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(self));
    setLongPressEnabled(*resultsTableView_, true);
  }
  if (auto d = delegate()) d->omniSearchControllerActivate(this);

  MapFrame frame = CurrentMapFrame();
  double m = MetersPerWorldUnitAt(frame.center);
  world_ = PDBHelper::sharedHelper()->world();

  // The two lists run in parallel: a manager and its title key share one index, and
  // titleForHeaderInSection relies on that. Push to both or to neither. The order of the blocks
  // below is the order of the sections on screen.
  managers_.clear();
  managerTitles_.clear();
  auto pointObjectsOnly = [](const result_t& result) {
    return !sharedAppDelegate().isPointObject(result.payload.object);
  };
  if (supports(kNearby)) {
    if (!nearbyManager_) nearbyManager_ = std::make_shared<NearbyResultsManager>();
    auto* nearby = static_cast<NearbyResultsManager*>(nearbyManager_.get());
    // At 0.5 metres per world unit, for example, 1000 metres become a radius of 2000 units. The
    // test avoids a division by zero when no scale is known.
    nearby->setSearchRadius(m > 0 ? kNearbyRadiusMeters / m : 0);
    // Starts the session in the narrow mode. performSearch reads this same flag to tell whether
    // the nearby search still has to be widened.
    nearby->setPoiOnly(true);
    managers_.push_back(nearbyManager_);
    managerTitles_.push_back("Sidebar.Search.Nearby");
  }
  if (supports(kPlaces)) {
    if (!mapsManager_) {
      mapsManager_ = std::make_shared<PDBPlaceResultsManager>();
      mapsManager_->setRecursive(true);
    }
    mapsManager_->setCurrentPlace({world_.get(), world_});
    mapsManager_->setSearchRadius(m > 0 ? kPlacesRadiusMeters / m : 0);
    if (selectionMode_) {
      mapsManager_->setResultsFilter([](const result_t& result) {
        return !result.payload.place || result.payload.place->type != PDBPlace::kCity;
      });
    }
    managers_.push_back(mapsManager_);
    managerTitles_.push_back("Sidebar.Maps.Header");
  }
  if (supports(kGuides)) {
    if (!guidesManager_) guidesManager_ = std::make_shared<GuidesResultsManager>(guidesDataset_);
    managers_.push_back(guidesManager_);
    managerTitles_.push_back("Sidebar.Guides");
  }
  // In selection mode groups are left out of the list altogether, unlike guides, which keep their
  // place in it but are neither loaded nor searched.
  if (supports(kGroups) && !selectionMode_) {
    if (!groupsManager_) groupsManager_ = std::make_shared<GroupsResultsManager>();
    managers_.push_back(groupsManager_);
    managerTitles_.push_back("GroupsListView.MyGroupsHeader");
  }
  if (supports(kFavorites)) {
    if (!favsManager_) favsManager_ = std::make_shared<FavoritesResultsManager>();
    // The favorites group is fetched only once the user database helper reports itself loaded;
    // until then the manager gets no current group from here.
    if (UDBHelper::isSharedHelperLoaded()) favsManager_->setCurrentGroup(UDBHelper::sharedHelper().favorites());
    if (selectionMode_) favsManager_->setResultsFilter(pointObjectsOnly);
    managers_.push_back(favsManager_);
    managerTitles_.push_back("Sidebar.Favorites");
  }
  if (supports(kContacts)) {
    if (!contactsManager_) contactsManager_ = std::make_shared<ContactsResultsManager>();
    managers_.push_back(contactsManager_);
    managerTitles_.push_back("Sidebar.Search.Contacts");
  }
  if (supports(kRecents)) {
    if (!recentsManager_) recentsManager_ = std::make_shared<RecentsResultsManager>();
    if (selectionMode_) recentsManager_->setResultsFilter(pointObjectsOnly);
    managers_.push_back(recentsManager_);
    managerTitles_.push_back("Sidebar.Search.Recents");
  }

  for (const auto& manager : managers_) {
    // In selection mode the guides stay empty: a guide is no place to go to.
    if (selectionMode_ && manager == std::static_pointer_cast<ResultsManager>(guidesManager_)) continue;
    manager->setMapCenter(frame.center);
    manager->setMapBounds(frame.bounds);
    // The delegate and the other settings are in place before reloadData, so a change reported
    // during loading already reaches this object and is made with the right centre, bounds and
    // order.
    manager->setDelegate(std::static_pointer_cast<ResultsManagerDelegate>(self));
    manager->setSortOrder(ByDistance);
    manager->setDoSectioning(false);
    manager->reloadData();
  }
  // Has to follow the loop, which has just set every loaded manager to sort by distance; placed
  // earlier, this order would be overwritten.
  if (mapsManager_) mapsManager_->setSortOrder(BySize);
  showMoreManager_.reset();
}

void OmniSearchController::updateSearchResultsForSearchController(ui::SearchController* controller) {
  std::string text = controller && controller->searchBar() ? controller->searchBar()->text() : std::string();
  // The updater can be called again with unchanged text. Then a repaint is enough and no manager
  // is searched twice. An unset lastSearch_ differs from an empty string, so a first empty text
  // still gets through to performSearch.
  if (lastSearch_ && *lastSearch_ == text) {
    reloadTable();
    return;
  }
  lastSearch_ = text;
  performSearch(text);
}

// Starts the work and does not wait for results: managers report through displayResultsChanged and
// activeStateChanged, which refresh the table. An empty text is a case of its own, showing what
// fits without typing.
void OmniSearchController::performSearch(const std::string& text) {
  if (supports(kCoordinates)) {
    coordinateResults_.clear();
    coordinatePositions_.clear();
    if (!text.empty()) {
      for (const CoordInputParser::Result& reading : DAVived::parseCoordString(text)) {
        if (!reading.valid) continue;
        // The conversion overwrites its argument, so it works on a copy and reading.position keeps
        // the degrees for the row's text.
        Vec2Cd at = reading.position;
        if (!LonLatToWorldInPlace(&at)) continue;
        // The casts cut off the fraction of the world coordinates, so an x of 1000.7 becomes 1000.
        RefPtr<UserPin> pin(CreateUserPin(3, {uint32_t(at.x), uint32_t(at.y)}, ""));
        coordinateResults_.emplace_back(reading.format, pin);
        // Both lists grow together, after the checks that can skip a reading, so one row number is
        // valid in both. Adding to one without the other would put the wrong degrees beside a pin.
        coordinatePositions_.push_back(reading.position);
      }
    }
  }
  if (!text.empty()) {
    // The radius is changed and the data reloaded only while it is not yet 0, so this happens at
    // the first typed letter and not again with each further one.
    if (mapsManager_ && mapsManager_->searchRadius() != 0) {
      mapsManager_->setSearchRadius(0);
      mapsManager_->reloadData();
    }
    if (mapsManager_) mapsManager_->performSearch(text);
    if (guidesManager_ && !selectionMode_) guidesManager_->performSearch(text);
    // A typed search widens the nearby features to 8 km and every kind.
    if (auto* nearby = static_cast<NearbyResultsManager*>(nearbyManager_.get()); nearby && nearby->poiOnly()) {
      // Measured anew, since the map may have moved since beginSearch. At 0.5 metres per unit,
      // 8000 metres become 16000 units.
      const double m = MetersPerWorldUnitAt(CurrentMapFrame().center);
      nearby->setSearchRadius(m > 0 ? kNearbyTypedRadiusMeters / m : 0);
      // Clearing the flag also closes the surrounding branch, so the wider reload runs once in a
      // session and later letters only search the data already loaded.
      nearby->setPoiOnly(false);
      nearby->reloadData();
    }
    for (const std::shared_ptr<ResultsManager>& manager : std::initializer_list<std::shared_ptr<ResultsManager>>{
             groupsManager_, favsManager_, nearbyManager_, contactsManager_, recentsManager_}) {
      if (manager) manager->performSearch(text);
    }
  } else {
    // nullopt tells a manager that there is no search text, which is not the same as searching for
    // an empty string.
    for (const std::shared_ptr<ResultsManager>& manager : std::initializer_list<std::shared_ptr<ResultsManager>>{
             mapsManager_, groupsManager_, favsManager_, nearbyManager_}) {
      if (manager) manager->performSearch(std::nullopt);
    }
    if (guidesManager_ && !selectionMode_) {
      // Without typed text the guides are searched by the name of the place the map currently
      // shows; with no such name their section is emptied.
      if (currentMapPlace_.ref && currentMapPlace_.ref->name) {
        guidesManager_->performSearch(std::string(currentMapPlace_.ref->name));
      } else {
        guidesManager_->clearDisplayResults();
      }
    }
    if (contactsManager_) contactsManager_->clearDisplayResults();
    if (recentsManager_) recentsManager_->performSearch(std::nullopt);
  }
}

// Only tells the delegate. The managers and the borrowed table stay as they are until
// didEndSearch, so the results remain on screen while the search is being dismissed.
void OmniSearchController::willEndSearch() {
  if (auto d = delegate()) d->omniSearchControllerDeactivate(this);
}

// The order matters: stop the managers, empty the section list, repaint while this object is still
// the data source, and only then put the original delegate and data source back.
void OmniSearchController::didEndSearch() {
  for (const auto& manager : managers_) {
    // The completion may run after this method has let go of the managers. A weak pointer lets it
    // clear the data of one that still lives without keeping any alive for it.
    std::weak_ptr<ResultsManager> weak = manager;
    manager->endSearchWithCompletion([weak] {
      if (auto m = weak.lock()) m->clearData();
    });
  }
  world_.reset();
  coordinateResults_.clear();
  coordinatePositions_.clear();
  // Forgotten before the table asks again, so the table shows nothing of them.
  std::vector<std::shared_ptr<ResultsManager>> ending = std::move(managers_);
  managers_.clear();
  // With managers_ empty this leaves no source sections, so the reload that follows cannot reach a
  // manager that is ending.
  updateSectionCaches();
  reloadTable();
  if (resultsTableView_) {
    resultsTableView_->setDelegate(originalTableViewDelegate_);
    resultsTableView_->setDataSource(originalTableViewDataSource_);
    setLongPressEnabled(*resultsTableView_, originalLongPressEnabled_);
    // Called on the table directly, because reloadTable does nothing once the data source is no
    // longer this object.
    resultsTableView_->reloadData();
  }
  originalTableViewDelegate_.reset();
  originalTableViewDataSource_.reset();
  mapsManager_.reset();
  nearbyManager_.reset();
  favsManager_.reset();
  guidesManager_.reset();
  contactsManager_.reset();
  groupsManager_.reset();
  recentsManager_.reset();
  managerTitles_.clear();
  showMoreManager_.reset();
}

// ---- sources

void OmniSearchController::displayResultsChanged(ResultsManager* manager) {
  // If clearing makes the manager report again, that second call finds no results, skips this
  // branch and goes on to refresh the table.
  if (contactsManager_ && manager == contactsManager_.get() && !manager->searchText() && manager->hasDisplayResults()) {
    // Contacts show only for a typed text.
    manager->clearDisplayResults();
    return;
  }
  updateSectionCaches();
  reloadTable();
}

void OmniSearchController::activeStateChanged(ResultsManager*) {
  updateSectionCaches();
  reloadTable();
}

// Lists the indexes of managers that are busy or have results, in the order of managers_. If
// managers 0, 2 and 5 qualify, they become table sections 2, 3 and 4. Must run before the table
// reloads, and it also changes the row limit, which depends on the number of entries.
void OmniSearchController::updateSectionCaches() {
  sectionIndexes_.clear();
  for (size_t i = 0; i < managers_.size(); ++i) {
    if (managers_[i]->active() || managers_[i]->hasDisplayResults()) sectionIndexes_.push_back(int(i));
  }
}

void OmniSearchController::reloadTable() {
  // Reloads only while the table is asking this object for its rows, so a late report from a
  // manager does not disturb a table that has been given back. The cast picks the matching base
  // class, since the object has several and their addresses can differ.
  if (resultsTableView_ && resultsTableView_->dataSource().get() == static_cast<ui::TableViewDataSource*>(this))
    resultsTableView_->reloadData();
}

// Undoes the numbering of updateSectionCaches: with sectionIndexes_ holding 0 and 3, section 3
// reads entry 1 and gives managers_[3]. The fixed sections and numbers past the end give null,
// which callers have to check.
std::shared_ptr<ResultsManager> OmniSearchController::managerForSection(int64_t section) const {
  if (section < 2 || size_t(section - 2) >= sectionIndexes_.size()) return nullptr;
  size_t index = size_t(sectionIndexes_[size_t(section - 2)]);
  return index < managers_.size() ? managers_[index] : nullptr;
}

// Rows count from 0, so the row right after the limited ones has the limit as its number: with 9
// results and a limit of 5, rows 0 to 4 are results and row 5 is the show-more row. An expanded
// section has none.
bool OmniSearchController::isShowMoreRow(const ResultsManager& manager, int64_t row) const {
  if (showMoreManager_.get() == &manager) return false;
  int64_t limit = RowLimitForSectionCount(sectionIndexes_.size());
  return int64_t(manager.getDisplayResultsCount()) > limit && row == limit;
}

// ---- the table

int64_t OmniSearchController::numberOfSectionsInTableView(ui::TableView*) {
  // The first two sections are counted even when they have no rows, which keeps the source
  // sections starting at 2.
  return 2 + int64_t(sectionIndexes_.size());
}

int64_t OmniSearchController::numberOfRowsInSection(ui::TableView*, int64_t section) {
  if (section == 0) return supports(kOnlineAddress) ? 1 : 0;
  if (section == 1) return int64_t(coordinateResults_.size());
  std::shared_ptr<ResultsManager> manager = managerForSection(section);
  if (!manager) return 0;
  int64_t n = int64_t(manager->getDisplayResultsCount());
  if (manager == showMoreManager_) return n;
  int64_t limit = RowLimitForSectionCount(sectionIndexes_.size());
  // With a limit of 5, 9 results give 6 rows, 3 results give 3, and none gives 1. That single row
  // holds the searching or no-results message; cellForRowAtIndexPath decides which.
  return n <= limit ? std::max<int64_t>(n, 1) : limit + 1;
}

std::string OmniSearchController::titleForHeaderInSection(ui::TableView*, int64_t section) {
  if (section < 2 || size_t(section - 2) >= sectionIndexes_.size()) return {};
  size_t index = size_t(sectionIndexes_[size_t(section - 2)]);
  return index < managerTitles_.size() ? LocalizedString(managerTitles_[index]) : std::string();
}

double OmniSearchController::heightForHeaderInSection(ui::TableView* table, int64_t section) {
  // Sections without a title, such as the two fixed ones, get no header space;
  // viewForHeaderInSection makes the same test, so height and view agree.
  return titleForHeaderInSection(table, section).empty() ? 0 : kHeaderHeight;
}

std::shared_ptr<ui::View> OmniSearchController::viewForHeaderInSection(ui::TableView* table, int64_t section) {
  std::string title = titleForHeaderInSection(table, section);
  if (title.empty()) return nullptr;
  auto header = OVSectionHeaderView::create({{0, 0}, {table->bounds().size.width, kHeaderHeight}});
  header->setText(title);
  return header;
}

// Picks the row by the same rules as numberOfRowsInSection, so the two must change together: a row
// counted there has to find its case here.
std::shared_ptr<ui::TableViewCell> OmniSearchController::cellForRowAtIndexPath(ui::TableView* table,
                                                                               ui::IndexPath indexPath) {
  // Reuses a waiting cell if it has the right class and otherwise makes a new one, so the result
  // is not null on account of an empty reuse queue.
  auto typeCell = [table](const char* identifier) {
    auto cell = std::dynamic_pointer_cast<TypeLabelTableViewCell>(table->dequeueReusableCellWithIdentifier(identifier));
    return cell ? cell : TypeLabelTableViewCell::cellWithReuseIdentifier(identifier);
  };
  if (indexPath.section == 0) {
    auto cell = typeCell(kAddressCellIdentifier);
    cell->setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
    cell->textLabel()->setText(LocalizedString("Sidebar.Search.Online"));
    cell->detailTextLabel()->setText(LocalizedString("Sidebar.Search.Online.Description"));
    cell->imageView()->setImage(ui::Image::named("info-addresses"));
    return cell;
  }
  if (indexPath.section == 1) {
    auto cell = typeCell(kCoordinatesCellIdentifier);
    cell->setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
    cell->imageView()->setImage(ui::Image::named("info-coordinates"));
    const auto& label = coordinateResults_[size_t(indexPath.row)].first;
    // The reading's own degrees in the user's display mode, as far as the poles.
    cell->textLabel()->setText(DAVived::stringForCoordFormatIsSrcLatLon(coordinatePositions_[size_t(indexPath.row)],
                                                                        SettingsManager::sharedManager()->coordDisplayMode(),
                                                                        true)
                                   .value_or(""));
    cell->detailTextLabel()->setText(LocalizedString("Sidebar.Search.Coordinates") + ns::format(" (%@)", label));
    return cell;
  }
  std::shared_ptr<ResultsManager> manager = managerForSection(indexPath.section);
  // A manager that is still working but already has some results falls through to the normal rows;
  // the searching row is for the time before the first result.
  if (manager && manager->active() && !manager->hasDisplayResults()) {
    auto cell =
        std::dynamic_pointer_cast<ImageTableViewCell>(table->dequeueReusableCellWithIdentifier(kBusyCellIdentifier));
    if (!cell) {
      cell = ImageTableViewCell::create(ui::TableViewCellStyle::Default, kBusyCellIdentifier);
      // Done only when the cell is created. A reused cell still has its indicator, and injecting
      // on each use would add to it again.
      injectIndicator(*cell->imageView());
    }
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    cell->textLabel()->setText(LocalizedString("Search.Searching"));
    return cell;
  }
  auto cell = typeCell(kResultsCellIdentifier);
  // A reused cell still carries the texts and accessory of its earlier row, and not every case
  // below sets them all.
  cell->typeLabel()->setText("");
  cell->detailTextLabel()->setText("");
  cell->setAccessoryType(ui::TableViewCellAccessoryType::None);
  if (!manager) return cell;
  size_t count = manager->getDisplayResultsCount();
  if (isShowMoreRow(*manager, indexPath.row)) {
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::Gray);
    cell->textLabel()->setText(LocalizedString("Sidebar.Search.ShowMoreResults"));
    // The number is the whole count of results in the section, not just the hidden ones: 9 results
    // with 5 showing read as 9 items.
    cell->detailTextLabel()->setText(LocalizedMessage("items", {int64_t(count)}));
    cell->imageView()->setImage(ui::Image::named("info-add"));
  } else if (size_t(indexPath.row) < count) {
    const result_t* result = manager->getDisplayResults()[size_t(indexPath.row)];
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::Gray);
    cell->setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
    ConfigureResultCell(*cell, *manager, result);
  } else {
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    cell->textLabel()->setText(LocalizedString("Search.NoResults"));
    cell->imageView()->setImage(ui::Image::named("error"));
  }
  return cell;
}

void OmniSearchController::push(std::shared_ptr<ui::ViewController> controller) {
  if (!controller) return;
  auto results = resultsViewController_.lock();
  // The results screen is held weakly, so it may be gone by now or stand outside a navigation
  // controller; the new screen is then dropped without a message.
  if (results && results->navigationController()) results->navigationController()->pushViewController(controller, true);
}

void OmniSearchController::didSelectRowAtIndexPath(ui::TableView* table, ui::IndexPath indexPath) {
  table->deselectRowAtIndexPath(indexPath, true);
  if (indexPath.section == 0) {
    // A true return means an error message has been shown, so the address form is not opened.
    if (sharedAppDelegate().presentLocalizedNetworkErrorMessageIfNeeded(std::string("Search.Addresses.Unavailable")))
      return;
    std::string street = searchController_ ? searchController_->searchBar()->text() : std::string();
    // The form gets this object as its selector. An address chosen there comes back through
    // viewControllerDidSelectSingleObject and goes on to the delegate like any other choice.
    auto selector = std::static_pointer_cast<UserObjectSelectorDelegate>(shared_from_this());
    if (addressFormMaker_) {
      push(addressFormMaker_(street, selector));
    } else {
      std::shared_ptr<AddressFormViewController> form = AddressFormViewController::create();
      form->setStreet(street);
      form->setUserObjectSelectorDelegate(selector);
      push(form);
    }
    return;
  }
  if (indexPath.section == 1) {
    if (size_t(indexPath.row) < coordinateResults_.size())
      push(sharedAppDelegate().viewControllerForObject(coordinateResults_[size_t(indexPath.row)].second.get()));
    return;
  }
  std::shared_ptr<ResultsManager> manager = managerForSection(indexPath.section);
  // Stops taps on the searching and no-results rows, which have no result behind them.
  if (!manager || !manager->hasDisplayResults()) return;
  if (isShowMoreRow(*manager, indexPath.row)) {
    // One pointer holds the expanded section, so opening a second one folds the first back to its
    // limit.
    showMoreManager_ = manager;
    reloadTable();
    return;
  }
  if (size_t(indexPath.row) >= manager->getDisplayResultsCount()) return;
  const result_t* result = manager->getDisplayResults()[size_t(indexPath.row)];
  // Keeps a copy of the result itself, since the pointer belongs to the manager's list, which can
  // change with the next search.
  selectedResult_ = *result;
  if (selectionMode_) {
    auto d = delegate();
    if (!d || !d->implementsDidSelectSingleObject()) return;
    // A result that yields no object leaves this block and opens its information screen below,
    // even in selection mode.
    if (RefPtr<UserObject> object = manager->userObjectForResult(result)) {
      d->omniSearchControllerDidSelectSingleObject(this, object);
      return;
    }
  }
  push(ViewControllerForResultInfo(manager->infoViewControllerForResult(result)));
  if (manager == std::static_pointer_cast<ResultsManager>(contactsManager_)) {
    auto results = resultsViewController_.lock();
    if (results) AddBarBackgroundBehindNavigation(results->navigationController());
  }
}

// Hands over the object at once, in or out of selection mode, where a tap would open a screen. The
// address row and the show-more row do not respond.
void OmniSearchController::didLongPressRowAtIndexPath(ui::TableView*, ui::IndexPath indexPath) {
  if (indexPath.section == 0) return;
  if (indexPath.section == 1) {
    if (size_t(indexPath.row) < coordinateResults_.size())
      selectObject(RefPtr<UserObject>(coordinateResults_[size_t(indexPath.row)].second.get()));
    return;
  }
  std::shared_ptr<ResultsManager> manager = managerForSection(indexPath.section);
  if (!manager || isShowMoreRow(*manager, indexPath.row) || size_t(indexPath.row) >= manager->getDisplayResultsCount())
    return;
  const result_t* result = manager->getDisplayResults()[size_t(indexPath.row)];
  if (manager == std::static_pointer_cast<ResultsManager>(contactsManager_)) {
    const contacts::Contact* contact = ContactsResultsManager::ContactForResult(result);
    // Contacts have to be geocoded first, and of several postal addresses the first is used. A
    // contact without one does nothing.
    if (contact && !contact->postalAddresses.empty())
      geocodeAndSelectAddressForContact(contact->postalAddresses.front().value, *contact);
    return;
  }
  if (RefPtr<UserObject> object = manager->userObjectForResult(result)) selectObject(object);
}

// The common end of long presses, address form picks and geocoded contacts. The object is dropped
// if the delegate is gone or does not take objects.
void OmniSearchController::selectObject(RefPtr<UserObject> object) {
  auto d = delegate();
  if (d && d->implementsDidSelectSingleObject()) d->omniSearchControllerDidSelectSingleObject(this, std::move(object));
}

void OmniSearchController::viewControllerDidSelectSingleObject(ui::ViewController*, RefPtr<UserObject> object) {
  selectObject(std::move(object));
}

// Returns false on each path, so the contact card does not carry out its own action for a tapped
// property. A postal address is turned into a pin instead, and other properties do nothing.
bool OmniSearchController::contactViewControllerShouldPerformDefaultActionForContactProperty(
    contacts::ContactViewController*, const contacts::ContactProperty& property) {
  if (sharedAppDelegate().presentLocalizedDefaultNetworkErrorMessageIfNeeded()) return false;
  if (property.key == "postalAddresses" && property.postalAddress && property.contact)
    geocodeAndSelectAddressForContact(*property.postalAddress, *property.contact);
  return false;
}

void OmniSearchController::geocodeAndSelectAddressForContact(const contacts::PostalAddress& address,
                                                             const contacts::Contact& contact) {
  // At once: the user asked for this pin and waits for it.
  sharedAppDelegate().presentLoadingIndicatorImmediate(true);
  // Geocoding may finish after the search controller is gone, and a weak pointer keeps the waiting
  // callback from prolonging its life.
  std::weak_ptr<OmniSearchController> weak = weak_from_this();
  GeocodeContactAddress(address, contact, [weak](RefPtr<UserPin> pin) {
    // Comes before the checks below so that the indicator goes away even when no pin was found or
    // this object no longer exists.
    sharedAppDelegate().dismissLoadingIndicator();
    auto self = weak.lock();
    if (self && pin) self->selectObject(RefPtr<UserObject>(pin.get()));
  });
}
