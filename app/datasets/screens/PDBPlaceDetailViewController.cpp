/*
 * Shows one place of the database with its facts, the map packages offered for it and a searchable
 * list of the places below it; the world gets rows for saved maps and updates instead of facts.
 * `updateMapOptions` and the results manager fill the lists, `updateModel` turns them into
 * sections, and the table callbacks find their way by section key. Lists and sections have to
 * change together, in the order `reloadAllData` keeps. Package choices are stored in the settings
 * under the place's id path and also hold for the places below. Two static methods write such
 * entries for maps that are already on the device.
 */
#include "app/datasets/screens/PDBPlaceDetailViewController.h"

#include <algorithm>
#include <chrono>
#include <string_view>
#include <utility>

#include "app/UDB/TransientUserObjects.h"
#include "app/UDB/UserObjectSelector.h"
#include "app/base/DAVived.h"
#include "app/base/DeviceIdiom.h"
#include "app/base/Localization.h"
#include "app/base/String+NSStringExtras.h"
#include "app/base/Uint32ArrayJSON.h"
#include "app/datasets/DataManagement.h"
#include "app/datasets/DataManifest.h"
#include "app/datasets/DataPackage.h"
#include "app/datasets/DatasetCleanup.h"
#include "app/datasets/DatasetUpdates.h"
#include "app/datasets/MapCache.h"
#include "app/datasets/MapDataset.h"
#include "app/datasets/screens/OfflineMapsViewController.h"
#include "app/mapscreen/CoreMapViewController.h"
#include "app/objects/PlaceInfo.h"
#include "app/search/PDBHelper.h"
#include "app/search/PDBPlaceResultsManager.h"
#include "app/settings/AppServices.h"
#include "app/settings/SettingsManager.h"
#include "app/toolkit/EditableNameInfoGridTableViewCell.h"
#include "app/toolkit/ImageTableViewCell.h"
#include "app/toolkit/OVTableViewCell.h"
#include "app/toolkit/QVTableViewModel.h"
#include "app/toolkit/UIColor+OVColors.h"
#include "app/toolkit/UISearchController+OVStyle.h"
#include "llvm/ADT/SmallVector.h"
#include "mapview/MapView.h"
#include "platform/ns/UserDefaults.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/Color.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/StackView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"

using namespace std::string_view_literals;

namespace {

// A place's picture in the lists: its country's flag (or the grey one), else, for a place
// above the countries such as a continent, the map the rows above it show, so that its
// name does not stand beside an empty picture column.
std::shared_ptr<ui::Image> PlaceImage(const PDBPlace* place) {
  std::shared_ptr<ui::Image> image = sharedAppDelegate().imageForPDBPlace(place);
  return image ? image : ui::Image::named("info-map");
}

// Seconds from the Unix epoch to the platform's reference date, 2001-01-01.
constexpr double kReferenceDate = 978307200;

bool Contains(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

std::vector<std::string> Names(const std::optional<ns::Value::Array>& values) {
  std::vector<std::string> names;
  if (!values) return names;
  for (const ns::Value& value : *values) {
    if (const std::string* text = value.asString()) names.push_back(*text);
  }
  return names;
}

// The result is a reference, so the empty name needs storage that outlives the call.
const std::string& PackageName(const MapPackageOption& option) {
  static const std::string kNone;
  return option.package() ? option.package()->name() : kNone;
}

// Shared edges count as inside. An inverted inner box can pass: 8 to 3 counts as inside 0 to 10,
// since 8 is not below 0 and 3 is not above 10. `RecordInstalledAreas` therefore sorts such boxes
// out beforehand.
bool BoundsContain(const Bounds2Cd& outer, const Bounds2Cd& inner) {
  return inner.min().x >= outer.min().x && inner.max().x <= outer.max().x && inner.min().y >= outer.min().y &&
         inner.max().y <= outer.max().y;
}

std::string SizeAndText(const std::string& size, const std::string& text) {
  return stringWithArgString("%0 - %1", "%@\0%@"sv, size, text);
}

}  // namespace

// The counterpart of the parsing in `OfflineMapsViewController::SavedAreas`, which finds the place
// again from this text. A null place gives the JSON of an empty path, which that method skips.
// Changing the form would cut stored choices off from their places.
std::string PDBPlaceDetailViewController::MapCacheKeyForPlace(const PDBPlace* place) {
  llvm::SmallVector<uint32_t, 4> path;
  if (place) place->GetIdPath(&path);
  return Uint32ArrayToJSON(path.data(), path.size());
}

namespace {

// The packages of the option tree whose box holds the bounds and whose maps are on the
// device, a sub-option only below a parent that is one of them. A package without a box
// is offered everywhere but holds no place's maps in particular. A package counts as
// switched off while any of its optional datasets is, so its maps' own state decides.
void AppendInstalledPackages(const std::vector<std::shared_ptr<MapPackageOption>>& options, const Bounds2Cd& bounds,
                             const std::vector<std::string>* only, std::vector<std::string>* names) {
  for (const auto& option : options) {
    const std::shared_ptr<DataPackage>& package = option ? option->package() : nullptr;
    // A null `only` admits all packages, while an empty list admits none.
    if (!package || (only && !Contains(*only, package->name()))) continue;
    const Bounds2Cd& box = package->bounds();
    // A minimum above the maximum is how a package without a box shows itself.
    if (box.min().x > box.max().x || !BoundsContain(box, bounds)) continue;
    // One available map dataset is enough; the package's other datasets may be missing.
    const bool mapsInstalled = std::any_of(package->datasets().begin(), package->datasets().end(), [](const auto& d) {
      return std::dynamic_pointer_cast<MapDataset>(d) && d->isAvailable();
    });
    if (!mapsInstalled) continue;
    // The same package can be reached by more than one branch and is listed once.
    if (!Contains(*names, package->name())) names->push_back(package->name());
    AppendInstalledPackages(option->subOptions(), bounds, only, names);
  }
}

}  // namespace

// Walks down from the world and records the first country or region on each branch that has
// installed packages. A package whose box covers one region does not hold the whole country, so
// the walk goes on and the region gets the entry. With a null `packages` all installed packages
// count.
void PDBPlaceDetailViewController::RecordInstalledAreas(const DataManifest& manifest, const PDBPlace* world,
                                                       bool pending, const std::vector<std::string>* packages) {
  if (!world || world->IsLeaf()) return;
  const auto& options = manifest.mapPackageOptions();
  std::vector<std::pair<std::string, std::vector<std::string>>> areas;
  // A lambda cannot name itself, so it is handed to itself as the first argument to recurse.
  auto visit = [&](auto& self, const PDBPlace* place) -> void {
    if (place->IsLeaf()) return;
    const Bounds2Cd bounds = place->bounds();
    // A place without cities has no extent: it lies in no package's box.
    if (bounds.min().x > bounds.max().x || bounds.min().y > bounds.max().y) return;
    if (place->type == PDBPlace::kCountry || place->type == PDBPlace::kRegion) {
      std::vector<std::string> names;
      AppendInstalledPackages(options, bounds, packages, &names);
      if (!names.empty()) {
        areas.emplace_back(MapCacheKeyForPlace(place), std::move(names));
        // The walk stops here because an entry also holds for the places below: `updateMapOptions`
        // collects the choices of enclosing places.
        return;
      }
    }
    // The cast holds because leaves have returned above.
    const auto* node = static_cast<const PDBNonLeafPlace*>(place);
    for (unsigned i = 0; i < node->childCount; ++i) self(self, node->child(i));
  };
  if (!options.empty()) visit(visit, world);
  // Called even when no area was found, so `mapcache` gets an empty list rather than no call.
  mapcache::AddInstalledAreas(areas, pending ? mapcache::kPending : mapcache::kComplete);
}

// Returns true when this call did the recording, and false when it was done before or cannot be
// done yet. Without the places database nothing is recorded, so a later call can still do it.
bool PDBPlaceDetailViewController::RecordBundledAreasOnce(const DataManifest& manifest, const PDBPlace* world,
                                                         const std::string& bundledManifest) {
  if (mapcache::InstalledAreasRecorded() || !world) return false;
  std::vector<std::string> bundled;
  // If the bundled manifest cannot be read, the name list stays empty, and being passed as an
  // empty list rather than null it admits no package.
  if (std::optional<ns::Value> json = DataManifest::loadManifestJSON(bundledManifest)) {
    if (const ns::Value::Array* packages = (*json)["packages"].asArray()) {
      for (const ns::Value& package : *packages)
        if (const std::string* name = package["name"].asString()) bundled.push_back(*name);
    }
  }
  RecordInstalledAreas(manifest, world, true, &bundled);
  return mapcache::InstalledAreasRecorded();
}

// Two steps, because `initialize` needs `shared_from_this`, which does not work until a shared
// pointer owns the object.
std::shared_ptr<PDBPlaceDetailViewController> PDBPlaceDetailViewController::create(const PDBPlaceRef& place) {
  auto screen = make<PDBPlaceDetailViewController>(place);
  screen->initialize();
  return screen;
}

PDBPlaceDetailViewController::PDBPlaceDetailViewController(PDBPlaceRef place)
    : OVTableViewController(ui::TableViewStyle::Plain), place_(std::move(place)) {}

PDBPlaceDetailViewController::~PDBPlaceDetailViewController() {
  stopObserving();
  if (boundsObserver_) ns::NotificationCenter::defaultCenter().removeObserver(*boundsObserver_);
  // Goes with the hold taken in `initialize`: the tile maps are kept for the life of the screen,
  // not just while it is visible.
  sharedAppDelegate().releaseRetainedPMapsInMapDatasets(pmapProvidersCache_);
}

void PDBPlaceDetailViewController::initialize() {
  // Taken first, as the test for downloadable maps below goes through this list.
  pmapProvidersCache_ = sharedAppDelegate().mapDatasetsWithRetainedPMaps();
  resultsManager_ = std::make_shared<PDBPlaceResultsManager>();
  auto self = std::static_pointer_cast<PDBPlaceDetailViewController>(shared_from_this());
  resultsManager_->setDelegate(std::static_pointer_cast<ResultsManagerDelegate>(self));

  const PDBPlace* place = place_.ref;
  if (!place || place->type == PDBPlace::kWorld) {
    // The world as a whole is not offered for download, while a city is without asking the
    // datasets.
    hasDownloadAbility_ = false;
  } else if (place->type == PDBPlace::kCity) {
    hasDownloadAbility_ = true;
  } else {
    // Continents, countries and regions offer maps only where some map dataset has tiles.
    hasDownloadAbility_ = std::any_of(pmapProvidersCache_.begin(), pmapProvidersCache_.end(),
                                      [place](const std::shared_ptr<MapDataset>& dataset) {
                                        return dataset && dataset->tileSizeForKey(uint32_t(place->id)) != 0;
                                      });
  }

  if (isRootMapsScreen()) {
    // Tablets keep the map beside the screen, so the region it shows follows every move.
    if (IsPadDevice()) {
      // Weak, because the observer stays registered until the destructor runs; a strong pointer
      // would keep that from happening.
      std::weak_ptr<PDBPlaceDetailViewController> weak = self;
      boundsObserver_ = ns::NotificationCenter::defaultCenter().addObserver(
          kMapViewDidChangeBounds, {}, [weak](const ns::Notification& note) {
            if (auto screen = weak.lock()) screen->mapBoundsChanged(&note.userInfo);
          });
    }
    // Null skips the test for a pan or zoom, so the place under the map is looked up once at the
    // start. Without the observer above, this is the one lookup the screen makes.
    mapBoundsChanged(nullptr);
  }

  // Made once and handed to the table as it is, not taken from the reuse queue, so
  // `reloadNameCellInfo` can fill it at any time. The text field is switched off because the cell
  // just displays the name here.
  nameCell_ = EditableNameInfoGridTableViewCell::editableCellWithReuseIdentifier(kNameInfoCellIdentifier);
  nameCell_->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
  nameCell_->setTitleEditable(place && place->name ? place->name : "", true);
  nameCell_->textField()->setEnabled(false);
  nameCell_->imageView()->setImage(PlaceImage(place));
}

bool PDBPlaceDetailViewController::isRootMapsScreen() const {
  return place_.ref && place_.ref->type == PDBPlace::kWorld;
}

bool PDBPlaceDetailViewController::searchActive() const { return searchController_ && searchController_->isActive(); }

// Decides both the "View" button and the download section; an active search hides the section.
bool PDBPlaceDetailViewController::showsMapDownloadOptions() const {
  return place_.ref && hasDownloadAbility_ && !searchActive();
}

// ---- loading and reloading

void PDBPlaceDetailViewController::viewDidLoad() {
  OVTableViewController::viewDidLoad();
  auto table = tableView();
  // The automatic height needs an estimate beside it for rows to be sized by their content.
  table->setRowHeight(ui::TableViewAutomaticDimension);
  table->setEstimatedRowHeight(kEstimatedRowHeight);
  const PDBPlace* place = place_.ref;
  // A city has no places below it to search, so `searchController_` stays null there and
  // `searchActive` has to allow for that.
  if (place && place->type != PDBPlace::kCity) {
    auto self = std::static_pointer_cast<PDBPlaceDetailViewController>(shared_from_this());
    searchController_ = ui::SearchController::create(nullptr);
    searchController_->setDelegate(std::static_pointer_cast<ui::SearchControllerDelegate>(self));
    searchController_->setSearchResultsUpdater(std::static_pointer_cast<ui::SearchResultsUpdating>(self));
    searchController_->setObscuresBackgroundDuringPresentation(false);
    makeOVStyle(*searchController_);
    searchController_->searchBar()->sizeToFit();
    table->setTableHeaderView(searchController_->searchBar());
  }
  if (isRootMapsScreen()) {
    setTitle(LocalizedString("MapDetailView.Title"));
    if (searchController_) searchController_->searchBar()->setPlaceholder(LocalizedString("MapDetailView.Search"));
  } else {
    std::string name = place && place->name ? place->name : "";
    setTitle(name);
    if (searchController_) {
      searchController_->searchBar()->setPlaceholder(
          stringWithArgString(LocalizedString("Destinations.SearchPlace"), "%@"sv, name));
    }
    setLongPressEnabled(*table, true);
  }
  loadChildren();
}

void PDBPlaceDetailViewController::viewWillAppear(bool animated) {
  OVTableViewController::viewWillAppear(animated);
  std::weak_ptr<ui::ViewController> weak = weak_from_this();
  auto* navigation = navigationController();
  // The first screen of a stack has no back button, so it gets one that closes the whole stack.
  if (navigation && navigation->viewControllers().size() == 1) {
    navigationItem()->setLeftBarButtonItem(ui::BarButtonItem::createWithTitle(
        LocalizedString(IsPadDevice() ? "Close" : "Map"), ui::BarButtonItemStyle::Plain, [weak](ui::BarButtonItem&) {
          if (auto self = std::dynamic_pointer_cast<PDBPlaceDetailViewController>(weak.lock())) self->close();
        }));
  }
  if (showsMapDownloadOptions()) {
    navigationItem()->setRightBarButtonItem(ui::BarButtonItem::createWithTitle(
        LocalizedString("View"), ui::BarButtonItemStyle::Plain, [weak](ui::BarButtonItem&) {
          if (auto self = std::dynamic_pointer_cast<PDBPlaceDetailViewController>(weak.lock())) self->viewPressed();
        }));
  }
  // Nothing is observed while the screen is hidden, so a full reload on each appearance catches up
  // with what changed meanwhile.
  reloadAllData();
  startObserving();
}

void PDBPlaceDetailViewController::viewWillDisappear(bool animated) {
  OVTableViewController::viewWillDisappear(animated);
  stopObserving();
  sharedAppDelegate().processUnfinishedDataChanges();
}

void PDBPlaceDetailViewController::startObserving() {
  // A filled list means the observers are in place; registering again would make each change
  // reload twice.
  if (!observers_.empty()) return;
  auto& center = ns::NotificationCenter::defaultCenter();
  std::weak_ptr<ui::ViewController> weak = weak_from_this();
  auto reload = [weak](const ns::Notification&) {
    if (auto self = std::dynamic_pointer_cast<PDBPlaceDetailViewController>(weak.lock()))
      self->reloadNotificationStatusChanged();
  };
  // These three can change which packages are offered, so the options and sections are built anew.
  // The cache notification further down just redraws the rows there are.
  for (const char* name :
       {kUpdateInvalidatedDataNotification, kUpdateStatusChangedNotification, kDataStatusChangedNotification}) {
    observers_.push_back(center.addObserver(name, {}, reload));
  }
  observers_.push_back(center.addObserver(kMapCacheStatusChangedNotification, {}, [weak](const ns::Notification&) {
    if (auto self = std::dynamic_pointer_cast<PDBPlaceDetailViewController>(weak.lock()))
      self->refreshNotificationStatusChanged();
  }));
}

void PDBPlaceDetailViewController::stopObserving() {
  for (auto token : observers_) ns::NotificationCenter::defaultCenter().removeObserver(token);
  observers_.clear();
}

void PDBPlaceDetailViewController::loadChildren() {
  // Emptied first, so that a screen without a place leaves the manager with none.
  resultsManager_->setCurrentPlace(PDBPlaceRef{});
  if (place_.ref) {
    resultsManager_->setCurrentPlace(place_);
    // A search looks through every place below; the plain list shows the children.
    resultsManager_->setRecursive(searchActive());
  }
  resultsManager_->reloadData();
}

void PDBPlaceDetailViewController::reloadNameCellInfo() {
  // Filled by the call below along with the items. Its text and theirs are copied into strings
  // before they go to the cell.
  TextBuffer description;
  std::vector<InfoItem> items = GetPlaceInfoItems(place_.ref, &description);
  std::vector<InfoGridItem> grid;
  grid.reserve(items.size());
  for (const InfoItem& item : items) {
    // The places database often knows no capital or currency: an empty row says nothing.
    if (View(item.value).empty()) continue;
    grid.push_back({item.type, std::string(View(item.label)), std::string(View(item.value))});
  }
  nameCell_->setValueWidthMultiplier(kNameCellValueWidthMultiplier);
  nameCell_->setDescriptionAndInfo(std::string(View(description)), grid);
  // The wide value column leaves the captions little room: a long one shrinks to fit
  // rather than losing its end.
  for (const auto& view : nameCell_->labelsContainer()->arrangedSubviews()) {
    auto row = std::dynamic_pointer_cast<InfoGridLabelsView>(view);
    if (row && row->keyLabel()) row->keyLabel()->setMinimumScaleFactor(kCaptionMinimumScaleFactor);
  }
}

// Builds the section list anew from the current state. During a search the result sections stand
// alone. Otherwise the world starts with its top rows and, if known, the place under the map;
// other places start with the overview and, where packages are offered, the download section.
void PDBPlaceDetailViewController::updateModel() {
  QVTableViewModel::Sections sections;
  const bool searching = searchActive();
  if (isRootMapsScreen() && !searching) {
    sections.push_back(QVTableViewModelSection::infoWithKeyAndItemKeys(
        kTopSectionKey, std::vector<std::string>{kTopSectionOfflineMapsKey, kTopSectionUpdateKey}));
    if (currentMapPlace_.ref) {
      sections.push_back(QVTableViewModelSection::infoWithKeyAndItemKeys(
          kCurrentMapSectionKey, std::vector<std::string>{kCurrentMapSectionMapKey}));
    }
  }
  if (!isRootMapsScreen() && !searching) {
    sections.push_back(QVTableViewModelSection::infoWithKeyAndItemKeys(
        kOverviewSectionKey, std::vector<std::string>{kOverviewSectionNameKey}));
  }
  // No header over an empty list: a place inside no package's box has no options.
  if (!isRootMapsScreen() && showsMapDownloadOptions() && !mapPackageOptions_.empty()) {
    sections.push_back(QVTableViewModelSection::infoWithKeyAndItemCount(
        kDownloadSectionKey, static_cast<int64_t>(mapPackageOptions_.size())));
  }
  if (resultsManager_->hasDisplayResults()) {
    for (size_t i = 0; i < resultsManager_->numberOfSections(); ++i) {
      // These sections share one key, and the offset tells which section of the results manager is
      // meant. With an overview and a download section in front, table section 3 has offset 1.
      sections.push_back(QVTableViewModelSection::infoWithKeyOffsetAndItemCount(
          kChildrenSectionKey, static_cast<int64_t>(i),
          static_cast<int64_t>(resultsManager_->numberOfResultsInSection(i))));
    }
  }
  model_->setSections(std::move(sections));
}

void PDBPlaceDetailViewController::reloadData() {
  // Made at the first reload. Until then the table callbacks meet a null model and report no
  // sections.
  if (!model_) model_ = QVTableViewModel::modelWithSections({});
  updateModel();
  OVTableViewController::reloadData();
}

// The options come before the model, which counts them for the download section; in the other
// order the table would show the row count of the previous state.
void PDBPlaceDetailViewController::reloadAllData() {
  updateMapOptions();
  reloadNameCellInfo();
  reloadData();
}

void PDBPlaceDetailViewController::reloadNotificationStatusChanged() {
  // A reload in the middle of the row animation would disturb its row counts. Nothing is lost: the
  // end of the animation and the next appearance both reload everything.
  if (!isAnimating_ && onscreen()) reloadAllData();
}

void PDBPlaceDetailViewController::refreshNotificationStatusChanged() {
  // Sections and row counts stay as they are, so the table is redrawn without rebuilding the
  // model.
  if (isAnimating_ || !onscreen()) return;
  reloadNameCellInfo();
  if (isViewLoaded()) tableView()->reloadData();
}

void PDBPlaceDetailViewController::mapBoundsChanged(const ns::Value* userInfo) {
  if (userInfo) {
    const ns::Value* pan = userInfo->find(kMapViewDidChangeBoundsPan);
    const ns::Value* scale = userInfo->find(kMapViewDidChangeBoundsScale);
    // Changes of the bounds that are neither a pan nor a zoom are ignored. With a null argument
    // the lookup goes ahead regardless.
    if (!(pan && pan->boolValue()) && !(scale && scale->boolValue())) return;
  }
  MapView* map = sharedAppDelegate().mapView();
  if (!map) return;
  Vec2Cd center = map->mapCenter();
  std::weak_ptr<ui::ViewController> weak = weak_from_this();
  // The answer comes through a callback, which may run after the screen is gone, hence the weak
  // pointer.
  PDBHelper::sharedHelper()->currentPlaceForLocationZoomLevelCompletion(
      Vec2Ci{uint32_t(center.x), uint32_t(center.y)}, int(map->zoomLevel()), [weak](PDBPlaceRef place) {
        auto self = std::dynamic_pointer_cast<PDBPlaceDetailViewController>(weak.lock());
        if (!self) return;
        const PDBPlace* found = place.ref;
        // A continent or the world is too broad for the row. The stored place is then emptied, and
        // `updateModel` leaves the section out.
        bool keep = found && (found->type == PDBPlace::kCountry || found->type == PDBPlace::kRegion ||
                              found->type == PDBPlace::kCity);
        self->currentMapPlace_ = keep ? std::move(place) : PDBPlaceRef{};
        // Off screen the place is just stored; the reload in `viewWillAppear` shows it later.
        if (self->onscreen()) self->reloadData();
      });
}

void PDBPlaceDetailViewController::close() { sharedAppDelegate().closeModalViewController(); }

void PDBPlaceDetailViewController::viewPressed() {
  if (!place_.ref) return;
  selectObject(RefPtr<UserObject>(new UserPDBPlace(place_)));
}

void PDBPlaceDetailViewController::selectObject(RefPtr<UserObject> object) {
  // `searchActive` being true also means the controller exists. The search is ended before the
  // delegate is told of the selection.
  if (searchActive()) searchController_->setActive(false);
  if (selectorDelegate_) selectorDelegate_->viewControllerDidSelectSingleObject(this, std::move(object));
}

void PDBPlaceDetailViewController::displayResultsChanged(ResultsManager*) { reloadData(); }

// ---- searching

void PDBPlaceDetailViewController::willPresentSearchController(ui::SearchController*) { lastSearch_.reset(); }

// The search is active by now, so loading again switches the manager to looking through all places
// below.
void PDBPlaceDetailViewController::didPresentSearchController(ui::SearchController*) { loadChildren(); }

void PDBPlaceDetailViewController::willDismissSearchController(ui::SearchController*) {
  std::weak_ptr<ui::ViewController> weak = weak_from_this();
  resultsManager_->endSearchWithCompletion([weak] {
    auto self = std::dynamic_pointer_cast<PDBPlaceDetailViewController>(weak.lock());
    // The end of the search may be reported after the screen has left its window, when there is no
    // list to restore.
    if (!self || !self->isViewLoaded() || !self->view()->window()) return;
    // Leaves the recursive mode and brings the plain children back.
    self->loadChildren();
    self->reloadData();
  });
}

void PDBPlaceDetailViewController::updateSearchResultsForSearchController(ui::SearchController* controller) {
  std::string text = controller->searchBar()->text();
  // The same text can be reported more than once and is searched once.
  // `willPresentSearchController` empties the memory, so the first report of a new search gets
  // through even when its text is empty.
  if (lastSearch_ && *lastSearch_ == text) return;
  lastSearch_ = text;
  resultsManager_->performSearch(text);
}

// ---- the map download options

void PDBPlaceDetailViewController::updateMapOptions() {
  const PDBPlace* place = place_.ref;
  if (!place) return;
  auto settings = SettingsManager::sharedManager();
  std::optional<ns::Value::Array> own = settings->mapCacheOptionsForKey(MapCacheKeyForPlace(place));
  // None means the place has no entry, while an empty list is an entry without packages.
  installedOptions_ = own ? std::optional(Names(own)) : std::nullopt;
  installedParentOptions_.clear();
  // A choice made for an enclosing country or region holds here; continents never have one.
  for (const PDBPlace* up = place->parent; up && up->type != PDBPlace::kContinent && up->type != PDBPlace::kWorld;
       up = up->parent) {
    // For a city the walk visits its region and country. If the country has A and the region A and
    // B, the list becomes B and A or A and B by the region's own order, with A once.
    for (std::string& name : Names(settings->mapCacheOptionsForKey(MapCacheKeyForPlace(up)))) {
      if (!Contains(installedParentOptions_, name)) installedParentOptions_.push_back(std::move(name));
    }
  }
  // The two lists are parallel: the index is the row in the download section, so they are cleared
  // and filled together.
  mapPackageOptions_.clear();
  mapPackageIndents_.clear();
  std::shared_ptr<DataManifest> manifest = sharedAppDelegate().manifest();
  // Without a manifest both lists stay empty and the section disappears.
  if (!manifest) return;
  for (const auto& option : manifest->mapPackageOptions()) addMapOptions(option, 0);
}

// Adds rows depth first, a chosen package followed by its sub-options one level deeper. With A
// chosen, having A1 and A2, and B not chosen, the rows are A, A1, A2, B with levels 0, 1, 1, 0;
// with A not chosen they are A and B.
void PDBPlaceDetailViewController::addMapOptions(const std::shared_ptr<MapPackageOption>& option, uint32_t level) {
  if (!option || !option->package()) return;
  const Bounds2Cd& packageBounds = option->package()->bounds();
  // A package whose box does not hold the place is left out together with its sub-options. One
  // without a box passes.
  if (packageBounds.min().x <= packageBounds.max().x && !BoundsContain(packageBounds, place_.ref->bounds())) return;
  mapPackageOptions_.push_back(option);
  mapPackageIndents_.push_back(level);
  const std::string& name = PackageName(*option);
  bool chosen = (installedOptions_ && Contains(*installedOptions_, name)) || Contains(installedParentOptions_, name);
  if (!chosen) return;
  for (const auto& sub : option->subOptions()) addMapOptions(sub, level + 1);
}

// Switches a package on or off for this place: stores the new choice, rebuilds the options from
// it, updates the downloads and then animates the difference between the old and the new rows.
void PDBPlaceDetailViewController::toggleOptionAtIndexPath(ui::IndexPath indexPath) {
  auto table = tableView();
  if (indexPath.row < 0 || size_t(indexPath.row) >= mapPackageOptions_.size()) return;
  // Held by its own pointer, and the name copied, because `updateMapOptions` clears the list
  // further down.
  std::shared_ptr<MapPackageOption> option = mapPackageOptions_[size_t(indexPath.row)];
  const std::string name = PackageName(*option);
  if (Contains(installedParentOptions_, name)) {
    // Chosen for an enclosing region: only that region's screen changes it.
    table->deselectRowAtIndexPath(indexPath, false);
    return;
  }
  // Kept for the comparison with the rows after the change.
  const std::vector<std::shared_ptr<MapPackageOption>> oldOptions = mapPackageOptions_;
  std::vector<std::string> choice = installedOptions_.value_or(std::vector<std::string>{});
  const bool removal = Contains(choice, name);
  std::vector<std::string> dropped;
  if (removal) {
    dropped.push_back(name);
    // The chosen direct sub-options go with their parent, as their rows disappear once it is not
    // chosen. With A and A1 chosen, removing A drops both.
    for (const auto& sub : option->subOptions())
      if (Contains(choice, PackageName(*sub))) dropped.push_back(PackageName(*sub));
    for (const std::string& gone : dropped) std::erase(choice, gone);
  } else {
    choice.push_back(name);
    // A sub-option needs its parent package to be of use.
    if (auto parent = option->parentOption(); parent && !Contains(choice, PackageName(*parent))) {
      choice.push_back(PackageName(*parent));
    }
  }
  ns::Value::Array stored;
  for (const std::string& chosen : choice) stored.emplace_back(chosen);
  const std::string key = MapCacheKeyForPlace(place_.ref);
  SettingsManager::sharedManager()->setMapCacheOptionsForKey(stored, key);
  // Reads the choice back from the settings, so it has to follow the store above.
  updateMapOptions();
  reloadNameCellInfo();
  // Stops a running download for the old choice before its maps are removed and a new check is
  // queued.
  sharedAppDelegate().cancelMapDownloadForKey(key);
  // "Tap to remove" takes the maps off the device, not only off the list.
  sharedAppDelegate().removeMapDataForKey(key, dropped);
  sharedAppDelegate().queueCacheCheck();

  // Walk both lists together: a removal only takes rows away, an addition only adds.
  const auto& newOptions = mapPackageOptions_;
  // Worked through: removing takes A, A1, B to A, B; A matches, A1 does not match B and gives old
  // row 1, then B matches. Adding goes the other way and gives new row 1. Deletions are counted in
  // the old list and insertions in the new one, as the table's batch update expects.
  std::vector<ui::IndexPath> changed;
  size_t o = 0, n = 0;
  while (o < oldOptions.size() && n < newOptions.size()) {
    if (PackageName(*oldOptions[o]) == PackageName(*newOptions[n])) {
      ++o, ++n;
    } else if (removal) {
      changed.push_back({indexPath.section, int64_t(o++)});
    } else {
      changed.push_back({indexPath.section, int64_t(n++)});
    }
  }
  if (removal) {
    // Rows at the end of the longer list have nothing left to be compared with: from A, A1 to A
    // the loop above stops early, and row 1 is added here.
    for (; o < oldOptions.size(); ++o) changed.push_back({indexPath.section, int64_t(o)});
  } else {
    for (; n < newOptions.size(); ++n) changed.push_back({indexPath.section, int64_t(n)});
  }

  table->deselectRowAtIndexPath(indexPath, false);
  // No row comes or goes, for example with a package that has no sub-options, so redrawing is
  // enough to change the checkmark.
  if (changed.empty()) {
    table->reloadData();
    return;
  }
  // The table compares its row counts with the inserted and deleted rows, so the model has to hold
  // the new counts before the batch runs.
  updateModel();
  // Holds back the reloads that notifications ask for until the completion block clears it.
  isAnimating_ = true;
  std::weak_ptr<ui::ViewController> weak = weak_from_this();
  // The update block refers to local variables, so it has to run before this method returns. The
  // completion block comes later and takes just a weak pointer.
  table->performBatchUpdates(
      [&] {
        table->reloadRowsAtIndexPaths({indexPath}, ui::TableViewRowAnimation::None);
        if (removal) {
          table->deleteRowsAtIndexPaths(changed, ui::TableViewRowAnimation::Top);
        } else {
          table->insertRowsAtIndexPaths(changed, ui::TableViewRowAnimation::Top);
        }
      },
      [weak](bool) {
        auto self = std::dynamic_pointer_cast<PDBPlaceDetailViewController>(weak.lock());
        if (!self) return;
        self->isAnimating_ = false;
        // Makes up for reloads that were held back during the animation.
        self->reloadAllData();
      });
}

// Three looks: chosen for an enclosing place, chosen here, or not chosen. Cells are reused, so
// each branch sets the colours, background, selection style and detail text anew.
void PDBPlaceDetailViewController::configureOptionCell(ui::TableViewCell& cell, const MapPackageOption& option) const {
  const std::string& name = PackageName(option);
  std::string label = option.package() ? LocalizedString(option.package()->label()) : name;
  std::string size =
      DAVived::stringForMapSize(sharedAppDelegate().estimateMapSizeForPlaceForOption(place_.ref, option));
  cell.textLabel()->setText(label);
  // Clears what an earlier use left behind; a grey checkmark view would otherwise stay on a row
  // that no longer has it.
  cell.setAccessoryView(nullptr);
  cell.setAccessoryType(ui::TableViewCellAccessoryType::None);
  // Tested first, so a package chosen both here and for an enclosing place looks locked, in
  // keeping with `toggleOptionAtIndexPath`, which refuses it. The detail gives the size without an
  // invitation to tap.
  if (Contains(installedParentOptions_, name)) {
    cell.setAccessoryView(ui::ImageView::create(ui::Image::named("cell-accessory-checkmark-gray")));
    cell.setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    cell.textLabel()->setTextColor(ui::Color::grayColor());
    cell.detailTextLabel()->setTextColor(ui::Color::grayColor());
    cell.setBackgroundColor(ovCellGreenBackgroundColor());
    cell.detailTextLabel()->setText(size);
  } else if (installedOptions_ && Contains(*installedOptions_, name)) {
    cell.setAccessoryType(ui::TableViewCellAccessoryType::Checkmark);
    cell.setSelectionStyle(ui::TableViewCellSelectionStyle::Gray);
    cell.textLabel()->setTextColor(ui::Color::blackColor());
    cell.detailTextLabel()->setTextColor(ui::Color::blackColor());
    cell.setBackgroundColor(ovCellGreenBackgroundColor());
    cell.detailTextLabel()->setText(SizeAndText(size, LocalizedString("MapDetailView.MapDelete")));
  } else {
    cell.setSelectionStyle(ui::TableViewCellSelectionStyle::Gray);
    cell.textLabel()->setTextColor(ui::Color::blackColor());
    cell.detailTextLabel()->setTextColor(ui::Color::blackColor());
    cell.setBackgroundColor(ovCellBackgroundColor());
    cell.detailTextLabel()->setText(SizeAndText(size, LocalizedString("MapDetailView.MapDownload")));
  }
}

// ---- the table

std::optional<std::string> PDBPlaceDetailViewController::sectionKey(int64_t section) const {
  // None for a section outside the model. It equals no key, so the callers fall through to their
  // default.
  if (!model_ || section < 0 || section >= model_->sectionCount()) return std::nullopt;
  return model_->infoForSection(section)->key();
}

const PDBPlace* PDBPlaceDetailViewController::childPlaceAtIndexPath(ui::IndexPath indexPath) const {
  // Passing this test also proves that the model exists and has the section, which the next line
  // relies on.
  if (sectionKey(indexPath.section) != kChildrenSectionKey) return nullptr;
  const result_t* result = resultsManager_->resultForIndexPath(
      size_t(model_->infoForSection(indexPath.section)->offset()), size_t(indexPath.row));
  return result ? result->payload.place : nullptr;
}

std::optional<std::string> PDBPlaceDetailViewController::cacheDetailForPlace(const PDBPlace* place) const {
  AppServices& app = sharedAppDelegate();
  // A place with no cache status gets no detail, which the rows show as empty text.
  if (!place || app.cacheStatusForPDB(place) == 0) return std::nullopt;
  return SizeAndText(DAVived::stringForMapSize(app.estimateMapSizeForPlace(place)),
                     app.cacheStatusLabelForPDB(place).value_or(""));
}

int64_t PDBPlaceDetailViewController::numberOfSectionsInTableView(ui::TableView*) {
  if (!place_.ref || !model_) return 0;
  return model_->sectionCount();
}

int64_t PDBPlaceDetailViewController::numberOfRowsInSection(ui::TableView*, int64_t section) {
  if (!model_ || section < 0 || section >= model_->sectionCount()) return 0;
  return model_->rowCountForSection(section);
}

std::shared_ptr<ui::TableViewCell> PDBPlaceDetailViewController::cellForRowAtIndexPath(ui::TableView* tableView,
                                                                                       ui::IndexPath indexPath) {
  std::optional<std::string> key = sectionKey(indexPath.section);
  AppServices& app = sharedAppDelegate();
  auto dequeueImageCell = [&](const char* identifier, ui::TableViewCellStyle style) {
    auto cell = std::dynamic_pointer_cast<ImageTableViewCell>(tableView->dequeueReusableCellWithIdentifier(identifier));
    if (!cell) cell = ImageTableViewCell::create(style, identifier);
    // A reused cell may still carry the indentation of its last row.
    cell->setIndentationLevel(0);
    return cell;
  };
  if (key == kOverviewSectionKey) return nameCell_;
  if (key == kTopSectionKey) {
    std::optional<std::string> item = model_->keyForIndexPath(indexPath);
    const bool offline = item == kTopSectionOfflineMapsKey;
    // The two rows use different identifiers, so the arrow and selection style of one do not turn
    // up on the other.
    auto cell =
        dequeueImageCell(offline ? kTopSectionOfflineMapsKey : kTopSectionUpdateKey, ui::TableViewCellStyle::Value1);
    cell->detailTextLabel()->setTextColor(ovTintColorDark());
    if (offline) {
      cell->textLabel()->setText(LocalizedString("MapDetailView.DownloadedMaps"));
      // What the offline maps list shows comes to this; an empty list, to nothing.
      std::optional<double> saved = OfflineMapsViewController::SavedAreasSize(place_.world.get());
      // A running map update takes precedence over the size.
      cell->detailTextLabel()->setText(app.mapCacheStatus() != 0 ? LocalizedString("DataManager.Status.Updating")
                                       : saved                   ? DAVived::stringForMapSize(*saved)
                                                                 : std::string());
      cell->imageView()->setImage(ui::Image::named("info-map"));
      cell->setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
    } else {
      cell->textLabel()->setText(LocalizedString("Settings.DataCache.CheckNow"));
      cell->detailTextLabel()->setText(app.updateStatusString());
      cell->imageView()->setImage(ui::Image::named("info-dest"));
      cell->setAccessoryType(ui::TableViewCellAccessoryType::None);
      cell->setSelectionStyle(ui::TableViewCellSelectionStyle::Gray);
    }
    return cell;
  }
  if (key == kCurrentMapSectionKey) {
    auto cell = dequeueImageCell(kCurrentMapSectionKey, ui::TableViewCellStyle::Subtitle);
    const PDBPlace* place = currentMapPlace_.ref;
    cell->textLabel()->setText(place && place->name ? place->name : "");
    cell->imageView()->setImage(PlaceImage(place));
    cell->detailTextLabel()->setText(cacheDetailForPlace(place).value_or(""));
    cell->setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::Gray);
    return cell;
  }
  if (key == kDownloadSectionKey) {
    auto cell =
        std::dynamic_pointer_cast<OVTableViewCell>(tableView->dequeueReusableCellWithIdentifier(kDownloadSectionKey));
    if (!cell) cell = OVTableViewCell::create(ui::TableViewCellStyle::Subtitle, kDownloadSectionKey);
    // A row outside the options gets an unconfigured cell rather than a read past the end of the
    // list.
    if (indexPath.row >= 0 && size_t(indexPath.row) < mapPackageOptions_.size()) {
      configureOptionCell(*cell, *mapPackageOptions_[size_t(indexPath.row)]);
    }
    return cell;
  }
  // Also the way out for a section without a known key: the table gets a plain cell, not null.
  auto cell = dequeueImageCell(kChildrenSectionKey, ui::TableViewCellStyle::Subtitle);
  cell->setForceIndent(true);
  cell->setAccessoryType(ui::TableViewCellAccessoryType::DisclosureIndicator);
  cell->setSelectionStyle(ui::TableViewCellSelectionStyle::Gray);
  if (key == kChildrenSectionKey) {
    const result_t* result = resultsManager_->resultForIndexPath(
        size_t(model_->infoForSection(indexPath.section)->offset()), size_t(indexPath.row));
    if (result) {
      cell->textLabel()->setText(resultsManager_->titleForResult(result).value_or(""));
      cell->imageView()->setImage(PlaceImage(result->payload.place));
      cell->detailTextLabel()->setText(cacheDetailForPlace(result->payload.place).value_or(""));
    }
  }
  return cell;
}

std::string PDBPlaceDetailViewController::titleForHeaderInSection(ui::TableView*, int64_t section) {
  std::optional<std::string> key = sectionKey(section);
  if (key == kCurrentMapSectionKey) return LocalizedString("MapDetailView.CurrentMap");
  if (key == kOverviewSectionKey) return LocalizedString("DetailView.OverviewHeader");
  if (key == kDownloadSectionKey) return LocalizedString("DetailView.MapsHeader");
  if (key != kChildrenSectionKey) return {};
  // From here on the section belongs to the children, so the model is known to exist.
  const size_t offset = size_t(model_->infoForSection(section)->offset());
  if (searchActive()) return resultsManager_->titleForHeaderInSection(offset).value_or("");
  std::string header;
  // The heading names what lies below the place, by the place's own type: continents below the
  // world, countries below a continent. Types without a case of their own are headed as cities.
  switch (place_.ref->type) {
    case PDBPlace::kWorld:
      header = LocalizedString("MapDetailView.Continents");
      break;
    case PDBPlace::kContinent:
      header = LocalizedString("MapDetailView.CountriesListHeader");
      break;
    case PDBPlace::kCountry:
      header = LocalizedString("MapDetailView.RegionsListHeader");
      break;
    default:
      header = LocalizedString("MapDetailView.CitiesListHeader");
      break;
  }
  // A single section needs just the general heading. With several, a continent shows the section's
  // title alone, and other places show both, joined by a dash.
  if (resultsManager_->numberOfSections() < 2) return header;
  std::string title = resultsManager_->titleForHeaderInSection(offset).value_or("");
  if (place_.ref->type == PDBPlace::kContinent) return title;
  return SizeAndText(header, title);
}

std::vector<std::string> PDBPlaceDetailViewController::sectionIndexTitlesForTableView(ui::TableView*) {
  return resultsManager_->sectionIndexTitles().value_or(std::vector<std::string>{});
}

int64_t PDBPlaceDetailViewController::sectionForSectionIndexTitle(ui::TableView*, const std::string&, int64_t index) {
  if (index == 0) {
    // The search symbol: back to the top, where the search field is.
    scrollToTopAnimated(false);
    return -1;
  }
  // The manager counts its own sections, while the table has others in front. With 5 sections in
  // the model and 3 from the manager, 2 lie in front. Index 2 asks the manager for its entry 1,
  // because the search symbol takes index 0, and 2 is added to the answer.
  const int64_t before = (model_ ? model_->sectionCount() : 0) - int64_t(resultsManager_->numberOfSections());
  return int64_t(resultsManager_->sectionOffsetForIndex(size_t(index - 1))) + before;
}

int64_t PDBPlaceDetailViewController::indentationLevelForRowAtIndexPath(ui::TableView*, ui::IndexPath indexPath) {
  if (sectionKey(indexPath.section) != kDownloadSectionKey) return 0;
  // The levels are those `addMapOptions` stored along with the rows.
  if (indexPath.row < 0 || size_t(indexPath.row) >= mapPackageIndents_.size()) return 0;
  return mapPackageIndents_[size_t(indexPath.row)];
}

// Without a network, or with an update under way, a message is shown and the stored time of the
// last check stays as it was.
void PDBPlaceDetailViewController::selectUpdateRow() {
  AppServices& app = sharedAppDelegate();
  if (app.presentLocalizedNetworkErrorMessageIfNeeded(std::string("DataManager.UpdateNeedsNetwork"))) return;
  if (app.updateStatus() != 0) {
    app.presentLocalizedMessageWithTitle("DataManager.UpdateInProgress", std::nullopt);
    return;
  }
  app.checkUpdatesCheckNetworkShowsConfirm(true, false, true);
  using namespace std::chrono;
  // Stored in seconds from the reference date, so a Unix time of 978307300 is kept as 100. It
  // marks the start of the check, not its success.
  double now = duration<double>(system_clock::now().time_since_epoch()).count() - kReferenceDate;
  ns::UserDefaults::standardUserDefaults()->setDoubleForKey(now, kLastCheckKey);
}

void PDBPlaceDetailViewController::didSelectRowAtIndexPath(ui::TableView* tableView, ui::IndexPath indexPath) {
  std::optional<std::string> key = sectionKey(indexPath.section);
  AppServices& app = sharedAppDelegate();
  if (key == kTopSectionKey) {
    if (model_->keyForIndexPath(indexPath) == kTopSectionOfflineMapsKey) {
      app.presentOfflineMapsViewController();
    } else {
      selectUpdateRow();
      tableView->deselectRowAtIndexPath(indexPath, true);
    }
  } else if (key == kCurrentMapSectionKey) {
    // The place may have been emptied by a map lookup since the row was drawn.
    if (!currentMapPlace_.ref) return;
    auto screen = create(currentMapPlace_);
    screen->setUserObjectSelectorDelegate(selectorDelegate_);
    app.presentViewControllerFromMenu(screen);
  } else if (key == kChildrenSectionKey) {
    const PDBPlace* child = childPlaceAtIndexPath(indexPath);
    if (!child || !navigationController()) return;
    // The new screen shares the database tree through `place_.world`, so the child stays valid for
    // as long as that screen holds its reference.
    auto screen = create(PDBPlaceRef{child, place_.world});
    screen->setUserObjectSelectorDelegate(selectorDelegate_);
    navigationController()->pushViewController(screen, true);
  } else if (key == kDownloadSectionKey) {
    toggleOptionAtIndexPath(indexPath);
  }
}

void PDBPlaceDetailViewController::didLongPressRowAtIndexPath(ui::TableView*, ui::IndexPath indexPath) {
  // The world's children are continents, which a long press does not select; `viewDidLoad` leaves
  // the gesture off there too. On other screens, rows outside the children sections give no place
  // and are ignored.
  if (isRootMapsScreen()) return;
  const PDBPlace* child = childPlaceAtIndexPath(indexPath);
  if (!child) return;
  selectObject(RefPtr<UserObject>(new UserPDBPlace(PDBPlaceRef{child, place_.world})));
}

