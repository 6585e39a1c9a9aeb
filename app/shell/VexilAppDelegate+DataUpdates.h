// The delegate's side of keeping the installed maps current: the saved map areas with
// their on-demand tiles, the updater of datasets, and the download-batch trackers that
// tell the user how a wave of map downloads ended.
//
// The component answers the two data components' shells from the application's own
// services (sharedAppDelegate(), the settings, the places database, the user database);
// what only the delegate knows (its manifest, reloading the data) comes through Host.
//
// Thread safety: main thread, but for the shell calls OfflineAreas makes on its process
// queue (the places look-up, the network state, the map's data bounds).
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "app/datasets/DatasetUpdates.h"
#include "app/datasets/DownloadTracker.h"
#include "app/datasets/OfflineAreas.h"

class DatasetCleanup;
class DataDownloadManager;

class DataUpdatesComponent : public OfflineAreasShell,
                             public DatasetUpdatesShell,
                             public DownloadTrackerShell,
                             public std::enable_shared_from_this<DataUpdatesComponent> {
 public:
  struct Host {
    std::function<std::shared_ptr<DataManifest>()> manifest;
    std::function<void()> loadDatasets;
    // Has the clean-up pass recompute the installed size.
    std::function<void()> recalculateMapsDataSize;
  };

  // Makes the saved areas and the updater over the clean-up and the download manager;
  // call start() once the component is held by a shared pointer.
  static std::shared_ptr<DataUpdatesComponent> create(Host host, DatasetCleanup& cleanup,
                                                      std::shared_ptr<DataDownloadManager> downloads);
  ~DataUpdatesComponent() override;

  OfflineAreas& offlineAreas() { return *offlineAreas_; }
  DatasetUpdates& updates() { return *updates_; }

  // ---- OfflineAreasShell.
  bool hasPlacesDatabase() const override;
  std::optional<MapAreaPlace> placeWithIdPath(const std::vector<uint32_t>& idPath) override;
  bool hasNetworkConnection() const override;
  bool hasNetworkConnectionWiFi() const override;
  bool allowCellularMapDownload() const override;
  TrackedDownloads& placeTracker() override { return *placeTracker_; }
  Bounds2Cd mapDataBounds() const override;
  void mapContentUpdated() override;
  void mapTilesChanged() override;
  void presentMapsNetworkError() override;
  void presentErrorMessage(const std::string& text) override;
  std::vector<Vec2Cd> favouriteWikiLocations() override;

  // ---- DatasetUpdatesShell.
  std::shared_ptr<DataManifest> manifest() const override;
  void loadDatasets() override;
  void clearMapDataCache() override;
  void doNetworkFetches() override;
  void hideWikiObject() override;
  void presentMessage(const std::string& text) override;
  void presentMessage(const std::string& text, const std::string& cancelButton, const std::string& otherButton,
                      std::function<void(int)> handler) override;
  void setNeedsUpgradeUpdate(bool needed) override;
  void setLastCheck(double secondsSinceReferenceDate) override;
  std::shared_ptr<TrackedDownloads> makeTracker(const std::string& successMessage,
                                                const std::string& failureMessage) override;

  // ---- DownloadTrackerShell.
  void presentLocalizedMessage(const std::string& message, const std::string& title) override;
  void recalculateMapsDataSize() override;

 private:
  struct Private {};

 public:
  DataUpdatesComponent(Private, Host host);

 private:
  Host host_;
  std::unique_ptr<TrackedDownloads> placeTracker_;
  std::unique_ptr<OfflineAreas> offlineAreas_;
  std::unique_ptr<DatasetUpdates> updates_;
};
