/*
 * Answers what the saved areas and the dataset updater ask of the application, passing their
 * questions and orders on to the shared delegate, the settings, the places and user databases, or
 * a Host function. create() builds in order of dependency: the place tracker, the saved areas,
 * then the updater that works over them; the destructor takes the last two down in reverse. The
 * map view is looked up afresh on every call that needs it, and such a call does nothing, or gives
 * empty bounds, while there is none.
 */
#include "app/shell/VexilAppDelegate+DataUpdates.h"

#include "app/UDB/UDBHelper.h"
#include "app/UDB/UserObject.h"
#include "app/base/NetworkManager.h"
#include "app/datasets/DataDownloadManager.h"
#include "app/datasets/DatasetCleanup.h"
#include "app/objects/PlaceInfo.h"
#include "app/objects/TextBuffer.h"
#include "app/search/PDBHelper.h"
#include "app/search/PDBPlace.h"
#include "app/shell/VexilAppDelegate+Network.h"
#include "app/settings/AppServices.h"
#include "app/settings/SettingsManager.h"
#include "mapview/MapView.h"
#include "platform/ns/UserDefaults.h"

namespace {

constexpr const char* kPlaceDownloadsFinished = "MapData.DownloadsFinished";
constexpr const char* kPlaceDownloadsFailed = "MapData.DownloadsFailed";

// The saved areas count their batches without naming them.
class TrackerCounts : public TrackedDownloads {
 public:
  // The tracker must not be null: the calls below forward to it unchecked.
  explicit TrackerCounts(std::shared_ptr<DownloadTracker> tracker) : tracker_(std::move(tracker)) {}
  void downloadStarted() override { tracker_->downloadStarted(); }
  void downloadSucceeded() override { tracker_->downloadSucceeded(); }
  void downloadFailed() override { tracker_->downloadFailed(); }
  void downloadCancelled() override { tracker_->downloadCancelled(); }

 private:
  std::shared_ptr<DownloadTracker> tracker_;
};

}  // namespace

std::shared_ptr<DataUpdatesComponent> DataUpdatesComponent::create(Host host, DatasetCleanup& cleanup,
                                                                   std::shared_ptr<DataDownloadManager> downloads) {
  // The Private tag lets make_shared reach a public constructor while the tag's name stays private
  // to the class.
  auto component = std::make_shared<DataUpdatesComponent>(Private{}, std::move(host));
  // The trackers hold their shell weakly, so they are made once the component is shared.
  component->placeTracker_ = std::make_unique<TrackerCounts>(DownloadTracker::trackerWithSuccessMessageFailedMessage(
      kPlaceDownloadsFinished, kPlaceDownloadsFailed, component));
  // placeTracker() dereferences placeTracker_, so the tracker is in place before the saved areas
  // receive this shell. The download manager is copied here, since the updater still needs it.
  component->offlineAreas_ = std::make_unique<OfflineAreas>(*component, cleanup, downloads);
  // Takes a reference to the saved areas, so they must exist first and go last. This is the final
  // use of downloads, hence the move.
  component->updates_ = std::make_unique<DatasetUpdates>(*component, cleanup, *component->offlineAreas_,
                                                         std::move(downloads), NetworkManager::create());
  return component;
}

DataUpdatesComponent::DataUpdatesComponent(Private, Host host) : host_(std::move(host)) {}

DataUpdatesComponent::~DataUpdatesComponent() {
  // The updater works through the saved areas.
  updates_.reset();
  // Reset in the body, while placeTracker_ and host_ are still there for calls back into this
  // shell; those members go only after the body ends.
  offlineAreas_.reset();
}

// ---- OfflineAreasShell.

bool DataUpdatesComponent::hasPlacesDatabase() const { return PDBHelper::sharedHelper()->world() != nullptr; }

std::optional<MapAreaPlace> DataUpdatesComponent::placeWithIdPath(const std::vector<uint32_t>& idPath) {
  std::shared_ptr<WorldPDBPlace> world = PDBHelper::sharedHelper()->world();
  if (!world) return std::nullopt;
  // The result is a raw pointer looked up in the world, so the local shared pointer above keeps
  // that tree alive until the fields are copied out.
  const PDBPlace* place = PDBPlace::FindPlaceByIdPath(world.get(), idPath.data(), idPath.size());
  if (!place) return std::nullopt;
  MapAreaPlace area;
  area.idPath = idPath;
  area.kind = place->type;
  area.bounds = place->bounds();
  TextBuffer address;
  AppendPlaceAddressLine(place, &address);
  area.address = std::string(View(address));
  return area;
}

bool DataUpdatesComponent::hasNetworkConnection() const { return sharedAppDelegate().hasNetworkConnection(); }

bool DataUpdatesComponent::hasNetworkConnectionWiFi() const { return sharedAppDelegate().hasNetworkConnectionWiFi(); }

bool DataUpdatesComponent::allowCellularMapDownload() const {
  return SettingsManager::sharedManager()->allowCellularMapDownload();
}

Bounds2Cd DataUpdatesComponent::mapDataBounds() const {
  MapView* map = sharedAppDelegate().mapView();
  // With no map view the caller gets a value-initialised Bounds2Cd, not an error.
  return map ? map->dataBounds() : Bounds2Cd{};
}

void DataUpdatesComponent::mapContentUpdated() {
  if (MapView* map = sharedAppDelegate().mapView()) map->updateContent();
}

void DataUpdatesComponent::mapTilesChanged() {
  if (MapView* map = sharedAppDelegate().mapView()) {
    // The old tiles go before the redraw is asked for, so that it does not draw from them.
    // clearMapDataCache() does the clearing alone.
    map->clearTileCacheAndQueue();
    map->setNeedsDisplay();
  }
}

void DataUpdatesComponent::presentMapsNetworkError() { sharedAppDelegate().presentLocalizedMapsNetworkErrorMessage(); }

void DataUpdatesComponent::presentErrorMessage(const std::string& text) {
  sharedAppDelegate().presentLocalizedErrorMessage(text);
}

std::vector<Vec2Cd> DataUpdatesComponent::favouriteWikiLocations() {
  std::vector<Vec2Cd> locations;
  UserGroup* favourites = UDBHelper::sharedHelper().favorites();
  if (!favourites) return locations;
  AppServices& app = sharedAppDelegate();
  // Walks the direct children only and does not descend into nested groups.
  for (const RefPtr<UserObject>& child : favourites->children()) {
    if (!app.isWikiObject(child.get())) continue;
    const Vec2Ci location = child->Location();
    // Integer map coordinates are widened without scaling: (1200, 340) becomes (1200.0, 340.0).
    locations.push_back({static_cast<double>(location.x), static_cast<double>(location.y)});
  }
  return locations;
}

// ---- DatasetUpdatesShell.

std::shared_ptr<DataManifest> DataUpdatesComponent::manifest() const {
  // Host functions may be left empty: the manifest is then null, and the other two calls do
  // nothing.
  return host_.manifest ? host_.manifest() : nullptr;
}

void DataUpdatesComponent::loadDatasets() {
  if (host_.loadDatasets) host_.loadDatasets();
}

void DataUpdatesComponent::clearMapDataCache() {
  if (MapView* map = sharedAppDelegate().mapView()) map->clearTileCacheAndQueue();
}

void DataUpdatesComponent::doNetworkFetches() { sharedAppDelegate().doNetworkFetches(); }

void DataUpdatesComponent::hideWikiObject() {
  AppServices& app = sharedAppDelegate();
  // Any other kind of active object stays on show.
  if (app.isWikiObject(app.activeObject())) app.hideObject();
}

void DataUpdatesComponent::presentMessage(const std::string& text) {
  sharedAppDelegate().presentLocalizedMessage(text);
}

void DataUpdatesComponent::presentMessage(const std::string& text, const std::string& cancelButton,
                                          const std::string& otherButton, std::function<void(int)> handler) {
  // The nullopt is the title, so the message appears without one. An empty handler is accepted,
  // and the button index is narrowed to int for it.
  sharedAppDelegate().presentLocalizedMessageWithTitleCancelButtonOtherButtonHandler(
      text, std::nullopt, cancelButton, otherButton, [handler = std::move(handler)](int64_t index) {
        if (handler) handler(static_cast<int>(index));
      });
}

void DataUpdatesComponent::setNeedsUpgradeUpdate(bool needed) {
  SettingsManager::sharedManager()->setNeedsUpgradeUpdate(needed);
}

void DataUpdatesComponent::setLastCheck(double secondsSinceReferenceDate) {
  ns::UserDefaults::standardUserDefaults()->setDoubleForKey(secondsSinceReferenceDate, kLastCheckKey);
}

std::shared_ptr<TrackedDownloads> DataUpdatesComponent::makeTracker(const std::string& successMessage,
                                                                    const std::string& failureMessage) {
  // Each call wraps its tracker in a new TrackerCounts. The weak reference keeps a tracker held by
  // running downloads from prolonging the component's life.
  return std::make_shared<TrackerCounts>(
      DownloadTracker::trackerWithSuccessMessageFailedMessage(successMessage, failureMessage, weak_from_this()));
}

// ---- DownloadTrackerShell.

void DataUpdatesComponent::presentLocalizedMessage(const std::string& message, const std::string& title) {
  // An empty title counts as no title, not as a blank one.
  sharedAppDelegate().presentLocalizedMessageWithTitle(
      message, title.empty() ? std::nullopt : std::optional<std::string>(title));
}

void DataUpdatesComponent::recalculateMapsDataSize() {
  if (host_.recalculateMapsDataSize) host_.recalculateMapsDataSize();
}
