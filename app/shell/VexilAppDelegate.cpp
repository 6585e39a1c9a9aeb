/*
 * Joins the map view, the dataset management, the settings and the clean-up: most methods here
 * pass a value or an order from one of them to another. These parts may not exist yet, so methods
 * test for them first and otherwise do nothing or return a neutral value such as null, zero or
 * false. Datasets are loaded before their manifest is handed to the saved areas, which exist only
 * after makeDataUpdates has run, and that in turn needs the clean-up. A stylesheet reaches the map
 * through setMapStylesheet, which scales its text and then gives it away or frees it.
 */
#include "app/shell/VexilAppDelegate.h"

#include <cmath>

#include "app/UDB/UDBHelper.h"
#include "app/UDB/UserListing.h"
#include "app/UDB/UserObjectTree.h"
#include "app/UDB/UserPin.h"
#include "app/base/DAVived.h"
#include "app/base/Localization.h"
#include "app/datasets/DataDownloadManager.h"
#include "app/datasets/DataManifest.h"
#include "app/datasets/DataPackage.h"
#include "app/datasets/DatasetUpdates.h"
#include "app/datasets/OfflineAreas.h"
#include "app/objects/PlaceTypes.h"
#include "app/routing/OVLocationManager.h"
#include "app/search/PDBHelper.h"
#include "app/shell/VexilAppDelegate+DataUpdates.h"
#include "app/settings/PasteboardMemory.h"
#include "app/settings/SettingsManager.h"
#include "app/toolkit/UIView+Extras.h"
#include "base/Logging.h"
#include "base/WorldCoordinates.h"
#include "data/DataTileCache.h"
#include "data/MapData.h"
#include "mapview/MapView.h"
#include "platform/dispatch/Queue.h"
#include "platform/ns/NotificationCenter.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "style/Stylesheet.h"
#include "style/Symbolizers.h"

namespace {

std::shared_ptr<SettingsManager> Settings() { return SettingsManager::sharedManager(); }

}  // namespace

// Null until the dataset management exists, so callers test the result. It is asked for anew each
// time rather than stored, which keeps callers from holding on to a manifest that a reload has
// replaced.
std::shared_ptr<DataManifest> VexilAppDelegate::manifest() {
  return dataManagement_ ? dataManagement_->manifest() : nullptr;
}

// ---- Pasteboard, review and hints.

void VexilAppDelegate::presentPastedTextAlert(const std::string& text, ButtonHandler handler) {
  auto alert = ui::AlertController::create(LocalizedString("Pasteboard.CoordinateDetected"), text,
                                           ui::AlertControllerStyle::Alert);
  // The handler hears the button's index: 0 for cancel, 1 for going to the place.
  // checkPasteboardForCoordinates relies on these numbers and treats anything below 1 as a
  // refusal.
  alert->addAction(
      ui::AlertAction::create(LocalizedString("Cancel"), ui::AlertActionStyle::Cancel, [handler](ui::AlertAction&) {
        if (handler) handler(0);
      }));
  alert->addAction(ui::AlertAction::create(LocalizedString("Pasteboard.CoordinateDetected.GoTo"),
                                           ui::AlertActionStyle::Default, [handler](ui::AlertAction&) {
                                             if (handler) handler(1);
                                           }));
  // Through the message queue: never over another alert.
  presentModalViewControllerAnimatedCompletion(alert, true, nullptr);
}

// Runs as a chain of early exits: no text, text that RememberPasteboardText turns down, and text
// that does not parse as coordinates each end it without an alert. Only then is the user asked,
// and the pin is made only after agreement.
void VexilAppDelegate::checkPasteboardForCoordinates() {
  std::shared_ptr<ui::Pasteboard> pasteboard = ui::Pasteboard::generalPasteboard();
  const std::string text = pasteboard ? pasteboard->string().value_or("") : "";
  if (text.empty()) return;
  if (!RememberPasteboardText(text)) return;
  Vec2Cd position;
  // NaN stands for "no zoom given". If the parser leaves it so, the isfinite test in the
  // completion skips setZoomLevel and the map keeps its level.
  double zoom = NAN;
  if (!DAVived::parseCoordStringVecZoomDesc(text, &position, &zoom, nullptr)) return;
  // Must come before the pin is made: the parsed pair is longitude and latitude, while the pin
  // takes whole world coordinates. Cast as they stand, degrees would lose their fraction.
  LonLatToWorldInPlace(&position);
  // The alert may be answered much later, so the handler holds the delegate weakly and does
  // nothing if it has gone. The selection's completion below does the same.
  std::weak_ptr<VexilAppDelegate> weak = weak_from_this();
  presentPastedTextAlert(text, [weak, position, zoom](int64_t button) {
    auto self = weak.lock();
    if (!self || button < 1) return;
    // Nobody holds a new pin yet: this reference lets it go unless the selection keeps it.
    RefPtr<UserPin> pin(CreateUserPin(3, {static_cast<uint32_t>(position.x), static_cast<uint32_t>(position.y)}, ""));
    std::weak_ptr<VexilAppDelegate> again = self;
    self->selectObjectDismissModalCompletion(pin.get(), true, [again, zoom](bool selected) {
      auto me = again.lock();
      if (selected && me && std::isfinite(zoom) && me->mapView_)
        me->mapView_->setZoomLevel(static_cast<uint32_t>(zoom));
    });
  });
}

void VexilAppDelegate::checkAndAskForReview() {
  // The count is stored before it is tested, so each opening is counted once whether or not it
  // triggers a request. A stored 19 becomes 20 and asks; later requests come at 50, 100, 200 and
  // so on.
  const int64_t count = Settings()->appOpenCount() + 1;
  Settings()->setAppOpenCount(count);
  if (count == 20 || count == 50 || count % 100 == 0) {
    // The platform has no store to ask; the request is recorded and logged.
    ++reviewRequests_;
    LOG(INFO) << "Review requested at opening " << count;
  }
}

void VexilAppDelegate::playIntroHints() { presentLocalizedHintMessage("Hint.MarkLocation"); }

// ---- Idle-timer holds.

void VexilAppDelegate::setPreventIdle() {
  // Holds are counted, so each call needs a matching setAllowIdle. With two holds, the first
  // release leaves 1 and the screen stays awake; the second brings the count to 0 and turns the
  // idle timer back on.
  idleRef_.fetch_add(1);
  if (idleRef_.load() > 0) {
    if (auto application = ui::Application::sharedApplication()) application->setIdleTimerDisabled(true);
  }
}

void VexilAppDelegate::setAllowIdle() {
  idleRef_.fetch_sub(1);
  if (idleRef_.load() < 1) {
    if (auto application = ui::Application::sharedApplication()) application->setIdleTimerDisabled(false);
  }
}

// ---- Style.

void VexilAppDelegate::scaleTextSymbolizers(stylesheet_t* stylesheet, float factor) {
  // Sizes are changed in place, so a second call on the same stylesheet multiplies again. A factor
  // of 1 is left out because it would change nothing.
  if (!stylesheet || factor == 1.0f) return;
  for (symbolizer_t* symbolizer : stylesheet->symbolizers) {
    if (!symbolizer || symbolizer->type != kSymbolizerText) continue;
    auto* text = static_cast<text_symbolizer_t*>(symbolizer);
    // Sizes are whole numbers, so the product is rounded rather than cut off: 11 at a factor of
    // 1.25 gives 13.75 and is stored as 14.
    text->font.size = static_cast<int32_t>(std::round(static_cast<float>(text->font.size) * factor));
  }
}

bool VexilAppDelegate::loadStylesheet() { return dataManagement_ && dataManagement_->loadStylesheet(); }

// Old rendering work is dealt with before the new stylesheet is loaded: either the cached tiles go
// along with the queue, or only the queued renders are cancelled. The redraw is requested last, so
// that it uses whichever stylesheet is then installed.
void VexilAppDelegate::reloadStylesheet(bool clearTiles) {
  if (mapView_) {
    if (clearTiles)
      mapView_->clearTileCacheAndQueue();
    else
      mapView_->cancelQueuedTileRendersWait(true, true);
  }
  // A stylesheet that cannot be built leaves the one installed.
  loadStylesheet();
  if (mapView_) mapView_->setNeedsDisplay();
}

void VexilAppDelegate::activateMapLanguages() {
  if (dataManagement_) dataManagement_->activateMapLanguages();
}

// Each step may give null: no manifest, no active activity, or an options dataset of another type.
// The options then stay as they are.
void VexilAppDelegate::applyActiveActivityOptions() {
  std::shared_ptr<DataManifest> current = manifest();
  std::shared_ptr<DataActivity> activity = current ? current->activeActivity() : nullptr;
  auto options = activity ? std::dynamic_pointer_cast<OptionsDataset>(activity->optionsDataset()) : nullptr;
  if (options) options->applyOptions(*this);
}

void VexilAppDelegate::loadDatasets() { reloadDatasets(); }

bool VexilAppDelegate::locationEnabled() const { return OVLocationManager::sharedManager()->locationEnabled(); }

void VexilAppDelegate::setLocationEnabled(bool enabled) {
  OVLocationManager::sharedManager()->setLocationEnabled(enabled);
}

// The steps after loading run even when it failed, so the places helper and the saved areas follow
// whatever manifest is now current. The result tells only how the loading went.
bool VexilAppDelegate::reloadDatasets() {
  if (!dataManagement_) return false;
  const bool loaded = dataManagement_->loadDatasets();
  // The places helper answers other threads with what it last saw here; its tree loads
  // when first asked, not now.
  PDBHelper::sharedHelper()->takeCurrentDataset();
  if (offlineAreas_) offlineAreas_->setManifest(manifest());
  return loaded;
}

// Works once, and only after the clean-up exists: a call before that returns without effect and
// may be repeated later, while a call after success keeps the component already made.
void VexilAppDelegate::makeDataUpdates() {
  if (!cleanup_ || dataUpdates_) return;
  DataUpdatesComponent::Host host;
  // The host's functions capture the delegate by plain pointer, so they may be called only while
  // it lives.
  host.manifest = [this] { return manifest(); };
  host.loadDatasets = [this] { reloadDatasets(); };
  host.recalculateMapsDataSize = [this] {
    if (cleanup_) cleanup_->recalculateMapsDataSize();
  };
  dataUpdates_ = DataUpdatesComponent::create(std::move(host), *cleanup_, DataDownloadManager::sharedManager());
  // A plain pointer into the component, valid only as long as dataUpdates_ keeps that component
  // alive. The manifest is given at once because datasets may have been loaded before the saved
  // areas existed.
  offlineAreas_ = &dataUpdates_->offlineAreas();
  offlineAreas_->setManifest(manifest());
  // A checker that is already set stays in place. The one made here holds the component weakly, so
  // it neither prolongs its life nor calls into it after it is gone.
  if (!updateChecker_) {
    std::weak_ptr<DataUpdatesComponent> weak = dataUpdates_;
    updateChecker_ = [weak](bool check, bool checkNetwork, bool showsConfirm) {
      if (auto updates = weak.lock()) updates->updates().checkUpdates(check, checkNetwork, showsConfirm);
    };
  }
}

void VexilAppDelegate::checkUpdatesCheckNetworkShowsConfirm(bool check, bool checkNetwork, bool showsConfirm) {
  if (updateChecker_) updateChecker_(check, checkNetwork, showsConfirm);
}

// ---- DataManagementShell.

std::string VexilAppDelegate::primaryMapLanguage() const { return Settings()->primaryMapLanguage(); }

std::string VexilAppDelegate::secondaryMapLanguage() const { return Settings()->secondaryMapLanguage(); }

void VexilAppDelegate::redrawMap() {
  if (!mapView_) return;
  mapView_->clearTileCacheAndQueue();
  mapView_->setNeedsDisplay();
}

std::string VexilAppDelegate::activeActivity() const { return Settings()->activeActivity(); }

void VexilAppDelegate::setActiveActivity(const std::string& name) { Settings()->setActiveActivity(name); }

void VexilAppDelegate::setMapProviders(std::vector<RefPtr<DataProvider>> providers) {
  if (mapView_) mapView_->setProviders(std::move(providers));
}

// Takes over the stylesheet: the map view receives it, or it is freed here when there is no view.
// Callers must not use the pointer afterwards. Scaling comes first so that the map never draws
// with unscaled text.
void VexilAppDelegate::setMapStylesheet(stylesheet_t* stylesheet) {
  const float textSize = Settings()->textSize();
  if (textSize != 1.0f) scaleTextSymbolizers(stylesheet, textSize);
  if (mapView_) {
    mapView_->setStylesheet(stylesheet);
  } else if (stylesheet) {
    FreeStylesheet(stylesheet);
  }
}

float VexilAppDelegate::mapContentScale() const {
  std::shared_ptr<ui::Screen> screen = ui::Screen::mainScreen();
  return screen ? static_cast<float>(screen->scale()) : 1.0f;
}

void VexilAppDelegate::setMapTextFilters(std::optional<std::string> way, std::optional<std::string> poi) {
  if (!mapView_) return;
  mapView_->setWayTextFilterString(way.value_or(""));
  mapView_->setPoiTextFilterString(poi.value_or(""));
}

void VexilAppDelegate::registerMapFonts(const std::vector<std::string>& paths) {
  if (mapView_) mapView_->registerFonts(paths);
}

void VexilAppDelegate::setMapUseProperRenderingOrder(bool proper) {
  if (mapView_) mapView_->setUseProperRenderingOrder(proper);
}

void VexilAppDelegate::setMapBoundingBox(const Bounds2Cd& bounds) {
  if (mapView_) mapView_->setMapBoundingBox(bounds);
}

void VexilAppDelegate::setMapZoomRange(int minZoom, int maxZoom) {
  if (!mapView_) return;
  // Negative levels are raised to 0 before the cast, since -1 would otherwise turn into
  // 4294967295.
  mapView_->setMinZoomLevel(static_cast<uint32_t>(std::max(minZoom, 0)));
  mapView_->setMaxZoomLevel(static_cast<uint32_t>(std::max(maxZoom, 0)));
}

void VexilAppDelegate::setMapNeedsDisplay() {
  if (mapView_) mapView_->setNeedsDisplay();
}

double VexilAppDelegate::mapScale() const { return mapView_ ? mapView_->scale() : 0; }

uint32_t VexilAppDelegate::mapZoomLevel() const { return mapView_ ? mapView_->zoomLevel() : 0; }

// With cacheOnly the view is asked only for what its cache holds, so null can mean "not cached" as
// well as "no map view".
RefPtr<MapData> VexilAppDelegate::mapTileData(const TileID& tile, bool cacheOnly) {
  if (!mapView_) return nullptr;
  return cacheOnly ? mapView_->getCachedDataForTileID(tile) : mapView_->getDataForTileID(tile);
}

void VexilAppDelegate::restoreListingMapObjects() {
  RegisterPlaceTypeRules();
  // The user database opens before the first datasets are loaded, so the listings it read
  // could not make their map objects from their identities then (no tag schema yet): they
  // would show as nameless places. They make them now. Those that have one keep it; its
  // schema stays alive with it. A home still being read gets this pass once it is in place.
  if (!UDBHelper::isSharedHelperLoaded()) {
    // Returning here avoids calling sharedHelper() before the helper is loaded. The flag records
    // that the pass is still owed, and it is cleared once a later call gets past this test.
    listingsAwaitHome_ = true;
    return;
  }
  listingsAwaitHome_ = false;
  RefPtr<UserGroup> root = UDBHelper::sharedHelper().udbRoot();
  if (!root) return;
  VisitUserObjects(root.get(), [](UserObject* object) {
    if (object->kind != UK_LISTING) return true;
    auto* listing = static_cast<UserListing*>(object);
    // A listing without an element identity is skipped, as there is nothing to restore its map
    // object from. The test for an existing object makes repeated passes harmless to listings
    // already restored.
    if (!listing->mapObject() && !listing->elementId.empty()) listing->RestoreMapObject();
    return true;
  });
}

Vec2Cd VexilAppDelegate::currentLocationVec() const { return mapView_ ? mapView_->currentLocation() : Vec2Cd{}; }

// ---- OptionsShell.

std::optional<ns::Value> VexilAppDelegate::storedOptionState(const std::string& option,
                                                             const std::string& activity) const {
  return Settings()->optionNamedForActivity(option, activity);
}

void VexilAppDelegate::setMapTileFilter(RefPtr<Filter> filter) {
  if (mapView_) mapView_->setTileFilter(std::move(filter));
}

void VexilAppDelegate::setMapFrameFilter(RefPtr<Filter> filter) {
  if (mapView_) mapView_->setFrameFilter(std::move(filter));
}

stylesheet_t* VexilAppDelegate::mapStylesheet() const { return mapView_ ? mapView_->stylesheet() : nullptr; }

void VexilAppDelegate::setAutoWaypoints(bool on) { Settings()->setAutoWaypoints(on); }

// ---- The clean-up.

std::shared_ptr<dispatch::Queue> VexilAppDelegate::processQueue() const {
  return cleanup_ ? cleanup_->processQueue() : nullptr;
}

// Reads the delegate's parts directly, never through a virtual call on the delegate.
class VexilAppDelegate::CleanupShell final : public DatasetCleanupShell {
 public:
  // Keeps a reference to the delegate and looks up its parts at each call, so parts created after
  // this shell are still found. It must not be used after the delegate is gone.
  explicit CleanupShell(VexilAppDelegate& app) : app_(app) {}

  bool needsDeleteCleanupPass() const override { return Settings()->needsDeleteCleanupPass(); }
  void setNeedsDeleteCleanupPass(bool needed) override { Settings()->setNeedsDeleteCleanupPass(needed); }
  void setMapsDataSize(double bytes) override { Settings()->setMapsDataSize(bytes); }
  void postDataStatusChanged() override {
    ns::NotificationCenter::defaultCenter().post(kDataStatusChangedNotification);
  }
  std::vector<std::shared_ptr<MapDataset>> mapDatasets() override {
    const std::shared_ptr<DataManifest> manifest =
        app_.dataManagement_ ? app_.dataManagement_->manifest() : nullptr;
    // The datasets come back with their PMaps retained, so a caller must hand the same list to
    // releaseMapDatasets when done.
    return OfflineAreas::mapDatasetsWithRetainedPMaps(manifest.get());
  }
  void releaseMapDatasets(const std::vector<std::shared_ptr<MapDataset>>& datasets) override {
    OfflineAreas::releaseRetainedPMapsInMapDatasets(datasets);
  }
  std::optional<std::vector<std::string>> protectedFragments(
      const std::vector<std::shared_ptr<MapDataset>>& datasets) override {
    // Without saved areas nothing says which tiles must stay: the trim spares them all.
    return app_.offlineAreas_ ? app_.offlineAreas_->protectedFragments(datasets) : std::nullopt;
  }

 private:
  VexilAppDelegate& app_;
};

DatasetCleanupShell& VexilAppDelegate::cleanupShell() {
  // Made at the first request and kept by the delegate, so later calls return the same shell and
  // the reference stays valid while cleanupShell_ holds it.
  if (!cleanupShell_) cleanupShell_ = std::make_shared<CleanupShell>(*this);
  return *cleanupShell_;
}
