// What the region browser and the offline maps screen ask of the delegate about saved map
// areas: the settings file that keeps them, their states and sizes, the maps' data size,
// the updater's state, and the retained tile maps the browser reads sizes from. Each
// answer comes from the component that owns the state; before the launch made it, the
// answer is the idle one.
#include <string>
#include <vector>

#include "app/base/DAVived.h"
#include "app/datasets/DataManager.h"
#include "app/datasets/DatasetCleanup.h"
#include "app/datasets/OfflineAreas.h"
#include "app/search/PDBPlace.h"
#include "app/shell/VexilAppDelegate+DataUpdates.h"
#include "app/shell/VexilAppDelegate+Network.h"
#include "app/shell/VexilAppDelegate+ObjectImages.h"
#include "app/shell/VexilAppDelegate.h"
#include "app/settings/SettingsManager.h"
#include "llvm/ADT/SmallVector.h"

namespace {

// The saved-area identity of a place of the places database.
std::optional<MapAreaPlace> AreaOf(const PDBPlace* place, DataUpdatesComponent* updates) {
  if (!place || !updates) return std::nullopt;
  llvm::SmallVector<uint32_t, 8> ids;
  place->GetIdPath(&ids);
  return updates->placeWithIdPath(std::vector<uint32_t>(ids.begin(), ids.end()));
}

}  // namespace

std::optional<ns::Value> VexilAppDelegate::nonSyncingSettingForKey(const std::string& key) {
  return DataManager::nonSyncingSettingForKey(key);
}

void VexilAppDelegate::setObjectForNonSyncingSettingKey(const ns::Value& value, const std::string& key) {
  DataManager::setObjectForNonSyncingSettingKey(value, key);
}

int32_t VexilAppDelegate::mapCacheStatus() { return cleanup_ ? cleanup_->mapCacheStatus() : 0; }

std::string VexilAppDelegate::mapsDataSizeText() {
  return DAVived::stringForFileSize(static_cast<uint64_t>(SettingsManager::sharedManager()->mapsDataSize()));
}

int32_t VexilAppDelegate::updateStatus() { return dataUpdates_ ? dataUpdates_->updates().updateStatus() : 0; }

std::string VexilAppDelegate::updateStatusString() { return network_ ? network_->updateStatusString() : std::string(); }

int32_t VexilAppDelegate::cacheStatusForPDB(const PDBPlace* place) {
  return objectImages_ ? objectImages_->cacheStatusForPDB(place) : 0;
}

std::optional<std::string> VexilAppDelegate::cacheStatusLabelForPDB(const PDBPlace* place) {
  return objectImages_ ? objectImages_->cacheStatusLabelForPDB(place) : std::nullopt;
}

int32_t VexilAppDelegate::estimateMapSizeForPlace(const PDBPlace* place) {
  std::optional<MapAreaPlace> area = AreaOf(place, dataUpdates_.get());
  return area && offlineAreas_ ? offlineAreas_->estimateMapSizeForPlace(&*area) : 0;
}

int32_t VexilAppDelegate::estimateMapSizeForPlaceForOption(const PDBPlace* place, const MapPackageOption& option) {
  std::optional<MapAreaPlace> area = AreaOf(place, dataUpdates_.get());
  return area && offlineAreas_ ? offlineAreas_->estimateMapSizeForPlace(&*area, option) : 0;
}

std::vector<std::shared_ptr<MapDataset>> VexilAppDelegate::mapDatasetsWithRetainedPMaps() {
  return OfflineAreas::mapDatasetsWithRetainedPMaps(manifest().get());
}

void VexilAppDelegate::releaseRetainedPMapsInMapDatasets(const std::vector<std::shared_ptr<MapDataset>>& datasets) {
  OfflineAreas::releaseRetainedPMapsInMapDatasets(datasets);
}

void VexilAppDelegate::cancelMapDownloadForKey(const std::string& key) {
  if (offlineAreas_) offlineAreas_->cancelMapDownloadForKey(key);
}

void VexilAppDelegate::queueCacheCheck() {
  if (offlineAreas_) offlineAreas_->queueCacheCheck();
}

void VexilAppDelegate::removeMapDataForKey(const std::string& key, const std::vector<std::string>& packages) {
  if (offlineAreas_) offlineAreas_->removeMapDataForKey(key, packages);
}

void VexilAppDelegate::processUnfinishedDataChanges() {
  if (cleanup_) cleanup_->runMapDeletionCleanupPass();
}
