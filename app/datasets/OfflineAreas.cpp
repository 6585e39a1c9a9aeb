#include "app/datasets/OfflineAreas.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>

#include "app/base/Localization.h"
#include "app/base/String+NSStringExtras.h"
#include "app/base/Uint32ArrayJSON.h"
#include "app/datasets/DataDownloadManager.h"
#include "app/datasets/DataManager.h"
#include "app/datasets/DataManifest.h"
#include "app/datasets/DataPackage.h"
#include "app/datasets/DatasetCleanup.h"
#include "app/datasets/MapCache.h"
#include "app/datasets/MapDataset.h"
#include "base/FileStream.h"
#include "base/Files.h"
#include "data/mcts/MCTSDataProvider.h"
#include "platform/dispatch/Queue.h"
#include "platform/ns/Log.h"

namespace {

constexpr double kMB = 1048576.0;
constexpr double kWorld = 4294967296.0;
constexpr uint32_t kNoTile = 0xffffffffu;
constexpr int kTileParts = 4;

std::string Formatted(const std::string& key, const std::string& value) {
  return stringWithArgString(LocalizedString(key), "%@", value);
}

// The map datasets of the named packages, each once, in the order met.
std::vector<std::shared_ptr<MapDataset>> PackageMapDatasets(const DataManifest& manifest,
                                                            const std::vector<std::string>& packages) {
  std::vector<std::shared_ptr<MapDataset>> result;
  for (const std::string& name : packages) {
    std::shared_ptr<DataPackage> package = manifest.packageWithName(name);
    if (!package) continue;
    for (const std::shared_ptr<Dataset>& dataset : package->datasets()) {
      auto map = std::dynamic_pointer_cast<MapDataset>(dataset);
      if (map && std::find(result.begin(), result.end(), map) == result.end()) result.push_back(map);
    }
  }
  return result;
}

}  // namespace

OfflineAreas::OfflineAreas(OfflineAreasShell& shell, DatasetCleanup& cleanup,
                           std::shared_ptr<DataDownloadManager> downloads)
    : shell_(shell), cleanup_(cleanup), downloads_(std::move(downloads)) {}

OfflineAreas::~OfflineAreas() {
  alive_.reset();
  // A pass that is running uses this object to its end; its main-thread steps are
  // skipped, as the main thread waits here.
  mainGate_.close();
  dispatch::sync(cleanup_.processQueue(), [] {});
}

void OfflineAreas::enumeratePlaceTiles(const MapAreaPlace& place, MapDataset& dataset,
                                       const std::function<void(const tile_descriptor_t&)>& block) {
  if (place.kind == MapAreaPlace::kCity) {
    if (!dataset.provider()) return;
    dataset.provider()->EnumerateTilesInBounds(
        [&](tile_descriptor_t tile) {
          block(tile);
          return false;
        },
        place.bounds);
  } else {
    dataset.enumerateTDsForKey(place.id(), [&](tile_descriptor_t tile) {
      block(tile);
      return false;
    });
  }
}

double OfflineAreas::estimatePlaceSize(const MapAreaPlace& place, MapDataset& dataset) {
  if (place.kind == MapAreaPlace::kCity) {
    std::shared_ptr<DataManifest> manifest = dataset.manifest();
    const double tile = manifest ? manifest->averageTileSize() / 1024.0 : 0;
    double size = 0;
    enumeratePlaceTiles(place, dataset, [&](const tile_descriptor_t&) { size += tile; });
    return size;
  }
  return static_cast<double>(dataset.tileSizeForKey(place.id())) / kMB;
}

int32_t OfflineAreas::estimateMapSizeForPlace(const MapAreaPlace* place) {
  if (!place || !manifest_) return 0;
  const std::string key = Uint32ArrayToJSON(place->idPath.data(), place->idPath.size());
  double size = 0;
  for (const auto& dataset : PackageMapDatasets(*manifest_, mapcache::OptionsForKey(key))) {
    if (!dataset->disabled()) size += estimatePlaceSize(*place, *dataset);
  }
  return static_cast<int32_t>(size);
}

int32_t OfflineAreas::estimateMapSizeForPlace(const MapAreaPlace* place, const MapPackageOption& option) {
  if (!place || !option.package()) return 0;
  double size = 0;
  for (const std::shared_ptr<Dataset>& dataset : option.package()->datasets()) {
    auto map = std::dynamic_pointer_cast<MapDataset>(dataset);
    if (map && !map->disabled()) size += estimatePlaceSize(*place, *map);
  }
  return static_cast<int32_t>(size);
}

double OfflineAreas::estimateUpdateSizeForDataset(const std::shared_ptr<Dataset>& dataset) {
  if (!dataset) return 0;
  auto map = std::dynamic_pointer_cast<MapDataset>(dataset);
  if (!map) return dataset->approximateSize();
  if (map->kind() == Dataset::kRequired || map->userRequired()) {
    std::shared_ptr<DataManifest> manifest = map->manifest();
    if (!manifest || !map->provider()) return 0;
    // The last grid point, not 2^32: the walk folds that onto column and row 0 again.
    const size_t tiles = map->provider()->CountTilesInBounds(Bounds2Cd{{{0, 0}, {kWorld - 1, kWorld - 1}}});
    return manifest->averageTileSize() / 1024.0 * static_cast<double>(tiles);
  }
  double size = 0;
  for (const std::string& key : mapcache::Keys()) {
    std::vector<uint32_t> path;
    if (!ParseUint32ArrayJSON(key, &path)) continue;
    if (std::optional<MapAreaPlace> place = shell_.placeWithIdPath(path)) size += estimatePlaceSize(*place, *map);
  }
  return size;
}

std::vector<std::shared_ptr<MapDataset>> OfflineAreas::mapDatasetsWithRetainedPMaps(const DataManifest* manifest) {
  std::vector<std::shared_ptr<MapDataset>> result;
  if (!manifest) return result;
  for (const std::shared_ptr<Dataset>& dataset : manifest->datasets()) {
    auto map = std::dynamic_pointer_cast<MapDataset>(dataset);
    if (!map || map->disabled()) continue;
    map->retainPMap();
    result.push_back(map);
  }
  return result;
}

void OfflineAreas::releaseRetainedPMapsInMapDatasets(const std::vector<std::shared_ptr<MapDataset>>& datasets) {
  for (const auto& dataset : datasets) dataset->releasePMap();
}

void OfflineAreas::queueCacheCheck() {
  std::weak_ptr<bool> alive = alive_;
  cleanup_.queueCountedWork([this, alive, manifest = manifest_] {
    if (!alive.expired()) downloadOfflineMaps(manifest);
  });
}

void OfflineAreas::invalidateSavedMapData() {
  cleanup_.queueCountedWork([gate = mainGate_] {
    gate.run([] {
      for (const std::string& key : mapcache::Keys()) {
        if (mapcache::StatusForKey(key) == mapcache::kComplete) mapcache::SetStatusForKey(mapcache::kPending, key);
      }
    });
  });
}

void OfflineAreas::cancelMapDownloadForKey(const std::string& key) {
  cleanup_.queueCountedWork([downloads = downloads_, key] { downloads->cancelGroup(mapcache::NetworkGroupKey(key)); });
}

void OfflineAreas::removeMapDataForKey(const std::string& key, const std::vector<std::string>& packages) {
  if (packages.empty()) return;
  std::weak_ptr<bool> alive = alive_;
  // After the area's downloads were cancelled, on the same queue.
  cleanup_.queueCountedWork([this, alive, key, packages, manifest = manifest_] {
    if (!alive.expired() && manifest) removeMapData(*manifest, key, packages);
  });
}

void OfflineAreas::removeMapData(const DataManifest& manifest, const std::string& key,
                                 const std::vector<std::string>& packages) {
  std::vector<uint32_t> path;
  if (!ParseUint32ArrayJSON(key, &path)) return;
  std::optional<MapAreaPlace> place = shell_.placeWithIdPath(path);
  if (!place) return;
  const std::vector<std::shared_ptr<MapDataset>> retained = mapDatasetsWithRetainedPMaps(&manifest);
  struct Release {
    const std::vector<std::shared_ptr<MapDataset>>& datasets;
    ~Release() { releaseRetainedPMapsInMapDatasets(datasets); }
  } release{retained};
  auto tiled = [&](const std::vector<std::string>& names) {
    std::vector<std::shared_ptr<MapDataset>> result;
    for (const auto& dataset : PackageMapDatasets(manifest, names))
      if (std::find(retained.begin(), retained.end(), dataset) != retained.end()) result.push_back(dataset);
    return result;
  };
  const std::vector<std::shared_ptr<MapDataset>> dropped = tiled(packages);
  std::vector<std::string> fragments;
  for (const auto& dataset : dropped) {
    enumeratePlaceTiles(*place, *dataset,
                        [&](const tile_descriptor_t& tile) { dataset->fileFragments(fragments, tile); });
  }
  if (fragments.empty()) return;

  // What another area wants, each by its own packages, stays; so do the favourites'
  // articles, and everything when those cannot be told.
  std::optional<std::vector<std::string>> wiki = favouriteWikiFragments(dropped);
  if (!wiki) return;
  std::set<std::string> spared(wiki->begin(), wiki->end());
  for (const std::string& other : mapcache::Keys()) {
    std::vector<std::shared_ptr<MapDataset>> shared;
    for (const auto& dataset : tiled(mapcache::OptionsForKey(other)))
      if (std::find(dropped.begin(), dropped.end(), dataset) != dropped.end()) shared.push_back(dataset);
    if (shared.empty()) continue;
    // An area whose place cannot be looked up may want any of these tiles: nothing goes.
    std::vector<uint32_t> otherPath;
    if (!ParseUint32ArrayJSON(other, &otherPath)) return;
    std::optional<MapAreaPlace> otherPlace = shell_.placeWithIdPath(otherPath);
    if (!otherPlace) return;
    std::vector<std::string> wanted;
    for (const auto& dataset : shared) {
      enumeratePlaceTiles(*otherPlace, *dataset,
                          [&](const tile_descriptor_t& tile) { dataset->fileFragments(wanted, tile); });
    }
    spared.insert(wanted.begin(), wanted.end());
  }

  const std::string folder = DataManager::dataFolder();
  size_t removed = 0;
  for (const std::string& fragment : fragments) {
    if (spared.count(fragment) || (downloads_ && downloads_->isFragmentDownloading(fragment))) continue;
    std::error_code error;
    if (std::filesystem::remove(folder + fragment, error)) ++removed;
  }
  ns::log("%@: removed %i map files of the dropped packages", key, static_cast<int32_t>(removed));
  if (removed == 0) return;
  std::weak_ptr<bool> alive = alive_;
  dispatch::async(dispatch::mainQueue(), [this, alive] {
    if (!alive.expired()) shell_.mapTilesChanged();
  });
}

void OfflineAreas::markComplete(const std::string& key) {
  mainGate_.run([&] {
    if (mapcache::StatusForKey(key) == mapcache::kPending) mapcache::SetStatusForKey(mapcache::kComplete, key);
  });
}

void OfflineAreas::scheduleRetry() {
  if (retryScheduled_) return;
  retryScheduled_ = true;
  std::weak_ptr<bool> alive = alive_;
  dispatch::after(kRetrySeconds, dispatch::mainQueue(), [this, alive] {
    if (alive.expired()) return;
    retryScheduled_ = false;
    queueCacheCheck();
  });
}

void OfflineAreas::finishArea(const std::string& key, const std::vector<std::string>& options, int status) {
  TrackedDownloads& tracker = shell_.placeTracker();
  if (status != DataDownloadStatusFailed) failedKeys_.erase(key);
  switch (status) {
    case DataDownloadStatusFailed:
      // Said once: the retries of an area that keeps failing end their waves unsaid.
      if (failedKeys_.insert(key).second)
        tracker.downloadFailed();
      else
        tracker.downloadCancelled();
      scheduleRetry();
      return;
    case DataDownloadStatusCancelled:
      tracker.downloadCancelled();
      return;
    case DataDownloadStatusNothingToDo:
      tracker.downloadCancelled();
      break;
    default:
      tracker.downloadSucceeded();
      break;
  }
  // An area whose packages changed meanwhile waits for the next pass.
  if (mapcache::StatusForKey(key) != mapcache::kPending || mapcache::OptionsForKey(key) != options) return;
  markComplete(key);
  shell_.mapTilesChanged();
}

void OfflineAreas::downloadOfflineMaps(const std::shared_ptr<DataManifest>& manifest) {
  if (cleanup_.processCancel() > 0 || !manifest) return;
  const std::vector<std::string> keys = mapcache::Keys();
  if (std::all_of(keys.begin(), keys.end(),
                  [](const std::string& key) { return mapcache::StatusForKey(key) == mapcache::kComplete; }))
    return;
  if (!shell_.hasPlacesDatabase()) return;
  const std::vector<std::shared_ptr<MapDataset>> retained = mapDatasetsWithRetainedPMaps(manifest.get());
  struct Release {
    const std::vector<std::shared_ptr<MapDataset>>& datasets;
    ~Release() { releaseRetainedPMapsInMapDatasets(datasets); }
  } release{retained};
  for (const auto& dataset : retained)
    if (!dataset->isAvailable()) return;

  for (const std::string& key : keys) {
    if (cleanup_.processCancel() > 0) return;
    const std::string group = mapcache::NetworkGroupKey(key);
    const std::vector<std::string> options = mapcache::OptionsForKey(key);
    if (mapcache::StatusForKey(key) != mapcache::kPending || downloads_->isGroupQueued(group)) continue;
    std::vector<uint32_t> path;
    if (!ParseUint32ArrayJSON(key, &path)) continue;
    std::optional<MapAreaPlace> place = shell_.placeWithIdPath(path);
    if (!place) continue;

    std::vector<std::string> fragments;
    for (const auto& dataset : PackageMapDatasets(*manifest, options)) {
      if (std::find(retained.begin(), retained.end(), dataset) == retained.end()) continue;
      enumeratePlaceTiles(*place, *dataset,
                          [&](const tile_descriptor_t& tile) { dataset->fileFragments(fragments, tile); });
    }
    if (cleanup_.processCancel() > 0) return;

    if (shell_.hasNetworkConnectionWiFi() || (shell_.allowCellularMapDownload() && shell_.hasNetworkConnection())) {
      if (fragments.empty()) {
        markComplete(key);
        continue;
      }
      if (!mainGate_.run([&] { shell_.placeTracker().downloadStarted(); })) return;
      std::weak_ptr<bool> alive = alive_;
      downloads_->downloadResources(fragments, Formatted("MapData.PlaceDownloadProgressLabel", place->address), group,
                                    0, [this, alive, key, options](int status) {
                                      if (!alive.expired()) finishArea(key, options, status);
                                    });
    } else {
      const bool present = std::all_of(fragments.begin(), fragments.end(), [](const std::string& fragment) {
        return base::FileExists((DataManager::dataFolder() + fragment).c_str());
      });
      if (present) markComplete(key);
    }
  }
}

bool OfflineAreas::TileOverlapsBounds(const tile_descriptor_t& tile, const Bounds2Cd& bounds) {
  if (tile.zoom > 32) return false;
  const double span = std::ldexp(1.0, 32 - static_cast<int>(tile.zoom));
  auto overlaps = [span](int32_t index, double low, double high) {
    double first = index * span;
    double last = first + span - 1;
    if (last < low) {
      first += kWorld;
      last += kWorld;
    } else if (first > high) {
      first -= kWorld;
      last -= kWorld;
    }
    return first <= high && last >= low;
  };
  return overlaps(tile.x, bounds.min().x, bounds.max().x) && overlaps(tile.y, bounds.min().y, bounds.max().y);
}

void OfflineAreas::downloadMapsForTile(const tile_descriptor_t& tile, const DataProvider* provider) {
  std::shared_ptr<MapDataset> dataset = getDatasetForProvider(provider);
  if (!dataset || !dataset->isAvailable()) return;
  std::vector<std::string> fragments;
  dataset->fileFragments(fragments, tile);
  if (fragments.empty() || !TileOverlapsBounds(tile, shell_.mapDataBounds())) return;
  std::weak_ptr<bool> alive = alive_;
  auto handler = [this, alive](int status) {
    if (alive.expired()) return;
    if (status == DataDownloadStatusDone) {
      shell_.mapContentUpdated();
    } else if (status == DataDownloadStatusFailed && !shell_.hasNetworkConnection()) {
      shell_.presentMapsNetworkError();
    }
  };
  dispatch::async(cleanup_.processQueue(), [downloads = downloads_, fragments, handler] {
    downloads->downloadResources(fragments, LocalizedString("MapData.DownloadProgressLabel"), "AMD", 1, handler);
  });
}

bool OfflineAreas::tileContentIsInvalid(const tile_descriptor_t& tile, MCTSDataProvider& container) const {
  const std::string folder = DataManager::dataFolder();
  for (int part = 0; part < kTileParts; ++part) {
    if (!container.HasPart(part)) continue;
    const std::string path = container.GetTilePath(tile, part);
    // A file the downloads are still bringing in is not known to be damaged.
    if (downloads_ && path.starts_with(folder) && downloads_->isFragmentDownloading(path.substr(folder.size())))
      return false;
    // Nor is one that cannot be opened just now (a read error, a file being replaced).
    base::FileStream* stream = base::OpenFileStream(path.c_str(), "rb");
    if (!stream) return false;
    stream->close(stream);
  }
  // Files that open and still make no tile are damaged; a tile that loads now failed for
  // a reason that has passed.
  return !container.LoadTile(tile);
}

void OfflineAreas::deleteMapsForTile(const tile_descriptor_t& tile, DataProvider* provider) {
  if (!provider || provider->kind != kProviderMCTS || !provider->HasTile(tile)) return;
  auto* container = static_cast<MCTSDataProvider*>(provider);
  if (!tileContentIsInvalid(tile, *container)) return;
  ns::log("Warning: Deleting unloadable tile!");
  for (int part = 0; part < kTileParts; ++part) {
    if (!container->HasPart(part)) continue;
    std::error_code error;
    std::filesystem::remove(container->GetTilePath(tile, part), error);
  }
}

std::shared_ptr<MapDataset> OfflineAreas::getDatasetForProvider(const DataProvider* provider) const {
  if (!manifest_ || !provider) return nullptr;
  for (const std::shared_ptr<Dataset>& dataset : manifest_->datasets()) {
    auto map = std::dynamic_pointer_cast<MapDataset>(dataset);
    if (map && map->provider().get() == provider) return map;
  }
  return nullptr;
}

void OfflineAreas::mapDataDiscontinued() { shell_.presentErrorMessage(LocalizedString("Dataset.Discontinued")); }

std::optional<std::vector<std::string>> OfflineAreas::favouriteWikiFragments(
    const std::vector<std::shared_ptr<MapDataset>>& datasets) {
  std::vector<std::string> fragments;
  auto wiki = std::find_if(datasets.begin(), datasets.end(),
                           [](const std::shared_ptr<MapDataset>& dataset) { return dataset->name() == "ov_wiki"; });
  if (wiki != datasets.end() && (*wiki)->isAvailable() && (*wiki)->provider()) {
    std::vector<Vec2Cd> locations;
    // Without the favourites their tiles cannot be spared: nothing may go.
    if (!mainGate_.run([&] { locations = shell_.favouriteWikiLocations(); })) return std::nullopt;
    for (const Vec2Cd& location : locations) {
      const Vec2Ci point{static_cast<uint32_t>(std::clamp(location.x, 0.0, kWorld - 1)),
                         static_cast<uint32_t>(std::clamp(location.y, 0.0, kWorld - 1))};
      const tile_descriptor_t tile = (*wiki)->provider()->TileAtPoint(point);
      if (tile.zoom != kNoTile) (*wiki)->fileFragments(fragments, tile);
    }
  }
  return fragments;
}

std::optional<std::vector<std::string>> OfflineAreas::protectedFragments(
    const std::vector<std::shared_ptr<MapDataset>>& datasets) {
  // Without the places the saved areas' tiles cannot be told apart: nothing may go.
  if (!shell_.hasPlacesDatabase()) return std::nullopt;
  std::optional<std::vector<std::string>> wiki = favouriteWikiFragments(datasets);
  if (!wiki) return std::nullopt;
  std::vector<std::string> fragments = std::move(*wiki);
  for (const std::string& key : mapcache::Keys()) {
    // An area whose place cannot be looked up may want any tile: nothing may go.
    std::vector<uint32_t> path;
    if (!ParseUint32ArrayJSON(key, &path)) return std::nullopt;
    std::optional<MapAreaPlace> place = shell_.placeWithIdPath(path);
    if (!place) return std::nullopt;
    for (const auto& dataset : datasets) {
      enumeratePlaceTiles(*place, *dataset,
                          [&](const tile_descriptor_t& tile) { dataset->fileFragments(fragments, tile); });
    }
  }
  return fragments;
}
