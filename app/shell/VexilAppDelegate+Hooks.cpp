// The wiring of the application: every process-wide hook through which a library below
// the shell reaches the running application is installed here, in installHooks, and
// nowhere else. A library that asks through a hook nobody installed gets nothing back (no
// icon, no screen, no message), which no unit test of that library can notice: the
// launched delegate's test checks that each hook below is set.
//
// The hooks outlive any one delegate: each reaches the delegate it was installed by
// weakly, or asks for the running one when it is called.
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "app/Export/ExportHelper.h"
#include "app/UDB/Migrator.h"
#include "app/UDB/UDBHelper.h"
#include "app/UDB/UserObject.h"
#include "app/UDB/UserPath.h"
#include "app/UDB/UserPin.h"
#include "app/base/ExternalURL.h"
#include "app/datasets/CategoriesDataset.h"
#include "app/datasets/ContentDatasets.h"
#include "app/datasets/DataManifest.h"
#include "app/datasets/DataPackage.h"
#include "app/datasets/OfflineAreas.h"
#include "app/datasets/OptionsDataset.h"
#include "app/guides/GuidesDataset.h"
#include "app/maponly/MapOnlyScene.h"
#include "app/mapscreen/DisplayListing.h"
#include "app/mapscreen/MapViewController.h"
#include "app/mapscreen/Sprites.h"
#include "app/objects/ObjectImage.h"
#include "app/objects/ObjectInfo.h"
#include "app/objects/PlaceInfo.h"
#include "app/objects/TextBuffer.h"
#include "app/objects/UserObjectDescription.h"
#include "app/objects/favorites/FavoritesViewController.h"
#include "app/objects/favorites/GroupDetailViewController.h"
#include "app/objects/screens/DetailViewController.h"
#include "app/objects/screens/ListingDetailViewController.h"
#include "app/objects/screens/PinDetailViewController.h"
#include "app/objects/screens/RouteDetailViewController.h"
#include "app/objects/screens/RouteSegmentDetailViewController.h"
#include "app/objects/screens/TrackDetailViewController.h"
#include "app/objects/screens/TrackSegmentDetailViewController.h"
#include "app/routing/GreatCirclePath.h"
#include "app/routing/OVLocationManager.h"
#include "app/routing/RouteHelper.h"
#include "app/routing/RouteServices.h"
#include "app/search/OVGeocoder.h"
#include "app/search/PDBHelper.h"
#include "app/search/PlacesDataset.h"
#include "app/search/screens/AddressSearch.h"
#include "app/search/screens/ContactsViewController.h"
#include "app/search/screens/OmniSearchController.h"
#include "app/settings/SettingReaders.h"
#include "app/settings/SettingsManager.h"
#include "app/shell/VexilAppDelegate+DataUpdates.h"
#include "app/shell/VexilAppDelegate+ObjectImages.h"
#include "app/shell/VexilAppDelegate.h"
#include "app/toolkit/ActionTableViewController.h"
#include "app/toolkit/LocalizedMessages.h"
#include "app/toolkit/OVActivityTableViewCell.h"
#include "platform/launcher/FrameCompletion.h"
#include "platform/ns/Bundle.h"
#include "platform/photos/FolderAssetSource.h"

namespace {

// The delegate of the run, when a hook is called: null before a launch and after the end.
VexilAppDelegate* Running() { return dynamic_cast<VexilAppDelegate*>(&sharedAppDelegate()); }

MapViewController* RunningMapScreen() {
  VexilAppDelegate* app = Running();
  return app ? app->mapViewController().get() : nullptr;
}

std::string InfoString(const char* key) {
  const std::string* text = ns::Bundle::mainBundle()->objectForInfoDictionaryKey(key).asString();
  return text ? *text : "";
}

// ---- Routes: what fetching writes through and shows.

class RouteDatabaseOfUDB : public RouteDatabase {
 public:
  UserGroup* routeSegsNeedingFetch() override {
    return UDBHelper::isSharedHelperLoaded() ? UDBHelper::sharedHelper().routeSegsNeedingFetch() : nullptr;
  }
  bool addObjectToGroup(UserObject* object, UserGroup* group) override {
    if (!UDBHelper::isSharedHelperLoaded()) return false;
    return UDBHelper::sharedHelper().addObjectToGroup(object, group);
  }
  bool removeObjectFromGroup(UserObject* object, UserGroup* group) override {
    if (!UDBHelper::isSharedHelperLoaded()) return false;
    UDBHelper::sharedHelper().removeObjectFromGroup(object, group);
    return true;
  }
  bool updateObject(UserObject* object) override {
    if (!UDBHelper::isSharedHelperLoaded()) return false;
    UDBHelper::sharedHelper().updateObject(object);
    return true;
  }
};

class RouteAppOfDelegate : public RouteAppDelegate {
 public:
  bool presentLocalizedDefaultNetworkErrorMessageIfNeeded() override {
    return sharedAppDelegate().presentLocalizedDefaultNetworkErrorMessageIfNeeded();
  }
  bool isActiveObject(const UserObject* object) override {
    return object && sharedAppDelegate().activeObject() == object;
  }
  void presentLocalizedErrorMessage(const std::string& message) override {
    sharedAppDelegate().presentLocalizedErrorMessage(message);
  }
  void setMapNeedsDisplay() override { sharedAppDelegate().mapViewSetNeedsDisplay(); }
  void reverseGeocodeObject(UserObject* object, bool invalidateCurrentAddress) override {
    OVGeocoder::sharedGeocoder()->reverseGeocodeObjectInvalidateCurrentAddress(object, invalidateCurrentAddress);
  }
};

// ---- The detail screens' pickers.

// The search of a detail screen's add menu (a track's waypoints, a route's destinations):
// it owns the search over the menu and hands what the user picks, one object, to the
// screen while that lives.
template <class Screen>
class MenuPickSearch : public OmniSearchControllerDelegate {
 public:
  static std::shared_ptr<void> make(std::shared_ptr<ui::SearchController> search,
                                    std::shared_ptr<ActionTableViewController> menu, std::shared_ptr<Screen> screen) {
    auto holder = std::make_shared<MenuPickSearch>();
    holder->screen_ = screen;
    holder->omni_ =
        OmniSearchController::create(std::move(search), menu, menu->tableView(), OmniSearchController::kAllTypes);
    holder->omni_->setDelegate(holder);
    holder->omni_->setSelectionMode(true);
    return holder;
  }
  bool implementsDidSelectSingleObject() const override { return true; }
  void omniSearchControllerDidSelectSingleObject(OmniSearchController*, RefPtr<UserObject> object) override {
    if (auto alive = screen_.lock()) alive->omniSearchControllerDidSelectSingleObject(std::move(object));
  }

 private:
  std::weak_ptr<Screen> screen_;
  std::shared_ptr<OmniSearchController> omni_;
};

TrackDetailViewController::WaypointPickers TrackWaypointPickers() {
  TrackDetailViewController::WaypointPickers pickers;
  pickers.search = &MenuPickSearch<TrackDetailViewController>::make;
  pickers.contacts = [](std::shared_ptr<UserObjectSelectorDelegate> selector) -> std::shared_ptr<ui::ViewController> {
    auto contacts = ContactsViewController::create();
    contacts->setUserObjectSelectorDelegate(std::move(selector));
    contacts->setSelectorMode(kObjectSelectorModeSingle);
    return contacts;
  };
  pickers.addressForm =
      [](std::shared_ptr<UserObjectSelectorDelegate> selector) -> std::shared_ptr<ui::ViewController> {
    auto form = AddressFormViewController::create();
    form->setUserObjectSelectorDelegate(std::move(selector));
    return form;
  };
  // Waypoints are points: groups are offered to look into, nothing else that is no point.
  pickers.favorites = [](std::shared_ptr<UserObjectSelectorDelegate> selector) -> std::shared_ptr<ui::ViewController> {
    auto favorites = std::dynamic_pointer_cast<FavoritesViewController>(
        sharedAppDelegate().makeFavoritesViewControllerWithFilter([](UserObject* object) {
          return object && (object->kind == UK_GROUP || sharedAppDelegate().isPointObject(object));
        }));
    if (favorites) favorites->setUserObjectSelectorDelegate(std::move(selector));
    return favorites;
  };
  return pickers;
}

ListingDetailViewController::TransitSources ListingTransitSources() {
  ListingDetailViewController::TransitSources transit;
  transit.displayRecords = [](UserListing* listing) {
    MapViewController* map = RunningMapScreen();
    RefPtr<DisplayListing> entry = map ? map->displayCache()->GetListing(listing) : nullptr;
    return entry ? ListingDetailViewController::DisplayRecords{entry->stopInfo, entry->lineInfo}
                 : ListingDetailViewController::DisplayRecords{};
  };
  transit.tileData = [](const std::string& dataset, Vec2Ci point) -> RefPtr<MapData> {
    MapViewController* map = RunningMapScreen();
    const PublicTransit::TileDataLookup& lookup = map ? map->displayCache()->transitTileData : nullptr;
    return lookup ? lookup(dataset, point) : nullptr;
  };
  return transit;
}

}  // namespace

void VexilAppDelegate::installHooks() {
  std::weak_ptr<VexilAppDelegate> weak = weak_from_this();

  // ---- Datasets: the kinds a manifest names, and what they ask of the application.
  InstallContentDatasetKinds();
  InstallOptionsDatasetKind();
  InstallCategoriesDatasetKind();
  PlacesDataset::installKind();
  GuidesDataset::registerFactory();
  // Installed strings of the data take over from the bundle's.
  StringsDataset::setInstalledHandler([] {
    SettingsManager::sharedManager()->setUseBundleResources(false);
    SettingsManager::sharedManager()->saveSettings(true);
  });
  // Contours are labelled in feet with any distance unit but kilometres.
  ContourDataset::setUsesFeetSource([] { return SettingsManager::sharedManager()->distanceUnit() != 0; });
  PDBHelper::sharedHelper()->setPlacesDatasetSource([weak]() -> std::shared_ptr<PlacesDatasetTree> {
    auto self = weak.lock();
    DataManagement* data = self ? self->dataManagement() : nullptr;
    return data ? std::dynamic_pointer_cast<PlacesDatasetTree>(data->placesDataset()) : nullptr;
  });
  // The foundation formats by the user's units (the entry point installs them as well,
  // for the map-only run).
  InstallSettingReaders();

  // ---- The user database: migrations, and what the facade asks of the objects' owners.
  ExportHelper::installMigrationArchiveWriter();
  Migrator::Services& migrations = Migrator::services();
  migrations.presentLoadingIndicator = [weak] {
    if (auto self = weak.lock()) self->presentLoadingIndicatorImmediate(true);
  };
  migrations.dismissLoadingIndicator = [weak] {
    if (auto self = weak.lock()) self->dismissLoadingIndicator();
  };
  migrations.recalculateMapsDataSize = [weak] {
    if (auto self = weak.lock(); self && self->cleanup_) self->cleanup_->recalculateMapsDataSize();
  };
  migrations.invalidateSavedMapData = [weak] {
    if (auto self = weak.lock(); self && self->offlineAreas_) self->offlineAreas_->invalidateSavedMapData();
  };
  migrations.packageDisabled = [weak](const std::string& name) {
    auto self = weak.lock();
    std::shared_ptr<DataManifest> manifest = self ? self->manifest() : nullptr;
    std::shared_ptr<DataPackage> package = manifest ? manifest->packageWithName(name) : nullptr;
    return package && package->disabled();
  };
  migrations.greatCircleBounds = [](Vec2Cd from, Vec2Cd to, Bounds2Ci* bounds) {
    GreatCirclePath path;
    if (!bounds || !path.Compute(from.x, from.y, to.x, to.y)) return false;
    path.GetBounds(*bounds);
    return true;
  };
  migrations.bundleVersion = [] { return InfoString("CFBundleShortVersionString"); };
  UDBHelper::Services& udb = UDBHelper::services();
  udb.updateAssociatedPDB = [](UserObject* object, bool andParents) {
    return PDBHelper::sharedHelper()->updateAssociatedPDBForObjectAndParents(object, andParents);
  };
  udb.buildAssociatedPDBInfoForObjectsInGroup = [](UserGroup* group) {
    PDBHelper::sharedHelper()->buildAssociatedPDBInfoForObjectsInGroup(group);
  };
  udb.resetRouteColors = [](UserRoute* route) { RouteHelper::sharedHelper()->resetRouteColors(route); };
  udb.fetchRouteDataForSegment = [](UserRouteSegment* segment) {
    if (segment) RouteHelper::sharedHelper()->fetchRouteDataForSegment(segment);
  };
  udb.describeObject = [](const UserObject* object) {
    TextBuffer name;
    DescribeUserObject(object, &name, nullptr, 0);
    return name.empty() ? object->name : std::string(name.str());
  };
  // A pin a link drops asks for its address anew.
  udb.reverseGeocodeObject = [](UserPin* pin) {
    OVGeocoder::sharedGeocoder()->reverseGeocodeObjectInvalidateCurrentAddress(pin, true);
  };

  // ---- Routes: fetching saves through the facade and speaks through the delegate.
  RouteHelper::setDatabase(std::make_shared<RouteDatabaseOfUDB>());
  RouteHelper::setAppDelegate(std::make_shared<RouteAppOfDelegate>());

  // ---- Messages, outside links and the menu's activity row.
  SetLocalizedMessagePresenter([weak](const std::string& message, const std::string& title) {
    if (auto self = weak.lock())
      self->presentLocalizedMessageWithTitle(message, title.empty() ? std::nullopt : std::optional<std::string>(title));
  });
  SetExternalURLLauncher([weak](const std::string& url) {
    if (auto self = weak.lock()) self->launchExternalURL(url);
  });
  ActivityRowServices activityRow;
  activityRow.availableActivities = [weak] {
    auto self = weak.lock();
    std::shared_ptr<DataManifest> manifest = self ? self->manifest() : nullptr;
    return manifest ? manifest->availableActivities() : std::vector<std::string>();
  };
  activityRow.loadDatasets = [weak] {
    if (auto self = weak.lock()) self->loadDatasets();
  };
  activityRow.presentActivityViewController = [weak] {
    if (auto self = weak.lock()) self->presentActivityViewController();
  };
  activityRow.activityHasOptions = [weak] {
    auto self = weak.lock();
    std::shared_ptr<DataManifest> manifest = self ? self->manifest() : nullptr;
    std::shared_ptr<DataActivity> activity = manifest ? manifest->activeActivity() : nullptr;
    auto options = activity ? std::dynamic_pointer_cast<OptionsDataset>(activity->optionsDataset()) : nullptr;
    if (!options) return false;
    for (const auto& group : options->groups()) {
      if (group && !group->options.empty()) return true;
    }
    return false;
  };
  SetActivityRowServices(std::move(activityRow));

  // ---- Objects: their icons, their information rows, the state of a place's maps.
  SetObjectImageSource([weak](const UserObject* object, int sizeCode) -> std::shared_ptr<ui::Image> {
    auto self = weak.lock();
    return self ? self->imageForObjectSize(const_cast<UserObject*>(object), sizeCode) : nullptr;
  });
  SetCurrentWorldLocationSource([]() -> std::optional<Vec2Cd> {
    std::shared_ptr<OVLocationManager> location = OVLocationManager::sharedManager();
    if (!location->locationEnabled() || !location->currentLocation()) return std::nullopt;
    return location->currentLocationVec();
  });
  SetPlaceCacheStatusLabel([weak](const PDBPlace* place) -> std::optional<std::string> {
    auto self = weak.lock();
    if (!self || !self->objectImages_) return std::nullopt;
    return self->objectImages_->cacheStatusLabelRecursiveForPDB(place);
  });
  // A pin looks in lists as it looks on the map.
  objectImagesHooks_.imageForPin = [](UserPin* pin) -> std::shared_ptr<ui::Image> {
    MapViewController* map = RunningMapScreen();
    return map && pin ? map->sprites().imageForPin(*pin) : nullptr;
  };

  // ---- The detail screens of each kind of object, and what they open.
  DetailViewController::setObjectScreenMakerForKind(UK_PIN, &PinDetailViewController::screenForPin);
  DetailViewController::setObjectScreenMakerForKind(UK_LISTING, &ListingDetailViewController::screenForListing);
  DetailViewController::setScreenMakerForKind(UK_ROUTE, [] { return RouteDetailViewController::create(); });
  DetailViewController::setScreenMakerForKind(UK_ROUTE_SEG, [] { return RouteSegmentDetailViewController::create(); });
  DetailViewController::setScreenMakerForKind(UK_TRACK, [] { return TrackDetailViewController::create(); });
  DetailViewController::setScreenMakerForKind(UK_TRACK_SEG, [] { return TrackSegmentDetailViewController::create(); });
  DetailViewController::setScreenMakerForKind(UK_GROUP, [] { return GroupDetailViewController::create(); });
  // The detail screens set the chooser up themselves: several groups, their own starting
  // selection, themselves as the answer's receiver.
  DetailViewController::setGroupChooserFactory([] { return FavoritesViewController::create(); });
  PinDetailViewController::setIconImageMaker(&MapSprites::imageForPinIconAndColor);
  ListingDetailViewController::setTransitSources(ListingTransitSources());
  RouteDetailViewController::setDestinationSearchMaker(&MenuPickSearch<RouteDetailViewController>::make);
  TrackDetailViewController::setWaypointPickers(TrackWaypointPickers());

  // ---- The launcher: any picture of the run (this one's, a script's, --screenshot) waits
  // until the launch chain is through and the map has drawn everything it shows.
  ui::setFrameCompleteCheck([weak, watch = maponly::FrameWatch()]() mutable {
    auto self = weak.lock();
    return !self || (self->appInitFinished_ && self->mapView_ && watch.look(*self->mapView_));
  });

  // ---- The photo library: the Pictures folder of the home; a test may have put its own
  // library in place first.
  if (!photos::assetSource()) photos::setAssetSource(photos::FolderAssetSource::inHomePictures());
}
