// Saved map areas and on-demand tiles. A saved area (see MapCache.h) wants the tiles of
// its packages' map datasets that cover its place; the saved-map pass on the process
// queue fetches what is missing and marks the area complete. Tiles outside saved areas
// are fetched one at a time as the map view needs them, and tiles that fail to load are
// removed so that the next need fetches them again. Also the size estimates shown before
// downloads, and the tiles the cache trim must spare.
//
// Sizes are in megabytes of 1048576 bytes; the manifest's average tile size is in
// kilobytes, a tile map's per-place size in bytes.
//
// Thread safety: called on the main thread, except downloadOfflineMaps and
// protectedFragments, which run on the process queue.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/datasets/DatasetCleanup.h"
#include "base/Geometry.h"
#include "data/DataProvider.h"
#include "data/TileGrid.h"

class DataDownloadManager;
class DataManifest;
class Dataset;
class MapDataset;
class MapPackageOption;
class MCTSDataProvider;

// The counting of one kind of download for the user's summary message: every started
// download ends as succeeded, failed or cancelled.
class TrackedDownloads {
 public:
  virtual ~TrackedDownloads() = default;
  virtual void downloadStarted() = 0;
  virtual void downloadSucceeded() = 0;
  virtual void downloadFailed() = 0;
  virtual void downloadCancelled() = 0;
};

// A place of the places database as a saved area sees it.
struct MapAreaPlace {
  enum Kind : int32_t { kContinent = 0, kCountry = 1, kRegion = 2, kCity = 3, kRoot = 4 };
  std::vector<uint32_t> idPath;  // top level first; the last is the place's id
  int32_t kind = kCountry;
  Bounds2Cd bounds;     // world coordinates; a city's square
  std::string address;  // its address line: name, and for a region or a city the parent
  uint32_t id() const { return idPath.empty() ? 0 : idPath.back(); }
};

// What saved areas need of the rest of the shell.
class OfflineAreasShell {
 public:
  virtual ~OfflineAreasShell() = default;
  // The place of an id path from the places database root; none without a database or
  // such a place. Called on the process queue.
  virtual bool hasPlacesDatabase() const = 0;
  virtual std::optional<MapAreaPlace> placeWithIdPath(const std::vector<uint32_t>& idPath) = 0;
  virtual bool hasNetworkConnection() const = 0;
  virtual bool hasNetworkConnectionWiFi() const = 0;
  virtual bool allowCellularMapDownload() const = 0;
  virtual TrackedDownloads& placeTracker() = 0;
  // The map view: its data bounds, new content arrived, everything drawn again.
  virtual Bounds2Cd mapDataBounds() const = 0;
  virtual void mapContentUpdated() = 0;
  virtual void mapTilesChanged() = 0;
  virtual void presentMapsNetworkError() = 0;
  virtual void presentErrorMessage(const std::string& text) = 0;
  // The locations of the favourite encyclopedia places. Main thread.
  virtual std::vector<Vec2Cd> favouriteWikiLocations() = 0;
};

class OfflineAreas {
 public:
  OfflineAreas(OfflineAreasShell& shell, DatasetCleanup& cleanup, std::shared_ptr<DataDownloadManager> downloads);
  ~OfflineAreas();
  OfflineAreas(const OfflineAreas&) = delete;
  OfflineAreas& operator=(const OfflineAreas&) = delete;

  // The manifest the passes work on; set on the main thread after each data load.
  void setManifest(std::shared_ptr<DataManifest> manifest) { manifest_ = std::move(manifest); }

  double estimateUpdateSizeForDataset(const std::shared_ptr<Dataset>& dataset);
  double estimatePlaceSize(const MapAreaPlace& place, MapDataset& dataset);
  int32_t estimateMapSizeForPlace(const MapAreaPlace* place);
  int32_t estimateMapSizeForPlace(const MapAreaPlace* place, const MapPackageOption& option);

  // The manifest's map datasets that are not disabled, each with its tile map retained;
  // every one is released again by the second call.
  static std::vector<std::shared_ptr<MapDataset>> mapDatasetsWithRetainedPMaps(const DataManifest* manifest);
  static void releaseRetainedPMapsInMapDatasets(const std::vector<std::shared_ptr<MapDataset>>& datasets);

  void queueCacheCheck();
  void invalidateSavedMapData();
  void cancelMapDownloadForKey(const std::string& key);
  // Deletes, on the process queue, the tiles of the packages' map datasets over the
  // area's place, but for those another saved area (or this one by its remaining
  // packages) still wants and those being downloaded; the map view then drops what it
  // drew from them. For packages the user has just dropped from the area.
  void removeMapDataForKey(const std::string& key, const std::vector<std::string>& packages);
  // The saved-map pass (process queue); gives way to newer counted work.
  void downloadOfflineMaps(const std::shared_ptr<DataManifest>& manifest);

  void downloadMapsForTile(const tile_descriptor_t& tile, const DataProvider* provider);
  // Deletes the files of a tile the map view could not load, so that the next need
  // fetches it again: only when their content is damaged, never while a download of the
  // tile runs or after a read error that may pass. Any thread (the map view's data queue).
  void deleteMapsForTile(const tile_descriptor_t& tile, DataProvider* provider);
  std::shared_ptr<MapDataset> getDatasetForProvider(const DataProvider* provider) const;
  void mapDataDiscontinued();

  // The fragments a cache trim spares: the tiles of every saved area (any status) and of
  // the favourite encyclopedia places; none without a places database. Process queue;
  // the favourites are read on the main thread.
  std::optional<std::vector<std::string>> protectedFragments(const std::vector<std::shared_ptr<MapDataset>>& datasets);

  // Whether a tile {zoom, x, y} overlaps the bounds on both axes, a world width either
  // way.
  static bool TileOverlapsBounds(const tile_descriptor_t& tile, const Bounds2Cd& bounds);

 private:
  // Calls back with every tile of the place in the dataset.
  static void enumeratePlaceTiles(const MapAreaPlace& place, MapDataset& dataset,
                                  const std::function<void(const tile_descriptor_t&)>& block);
  // Whether every part file of the tile opens, none is being downloaded, and the tile
  // still does not load.
  bool tileContentIsInvalid(const tile_descriptor_t& tile, MCTSDataProvider& container) const;
  void removeMapData(const DataManifest& manifest, const std::string& key, const std::vector<std::string>& packages);
  // The fragments of the favourite encyclopedia places' tiles; none when the favourites
  // cannot be read.
  std::optional<std::vector<std::string>> favouriteWikiFragments(
      const std::vector<std::shared_ptr<MapDataset>>& datasets);
  void markComplete(const std::string& key);
  void finishArea(const std::string& key, const std::vector<std::string>& options, int status);
  // After a failed area download the pass runs again on its own kRetrySeconds later, and
  // again after each failure, until the area's files have come: the server that refused
  // may come back without the network ever going away. Main thread.
  void scheduleRetry();

 public:
  static constexpr double kRetrySeconds = 15;

 private:

  OfflineAreasShell& shell_;
  DatasetCleanup& cleanup_;
  std::shared_ptr<DataDownloadManager> downloads_;
  std::shared_ptr<DataManifest> manifest_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  // Main thread: a retry waits; the areas whose last download failed, whose next failure
  // the user is not told again.
  bool retryScheduled_ = false;
  std::set<std::string> failedKeys_;
  // The passes' main-thread steps; closed when this object goes.
  MainThreadGate mainGate_;
};
