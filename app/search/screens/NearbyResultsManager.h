// Results of the map features around the map centre: the named (or typed) points of
// interest, ways and relations of the searchable map datasets' tiles, optionally only
// those of one nearby-search category. It keeps no index: each collection walks the
// tiles inside the search area, nearest first, reading each tile's label points. A
// feature is listed once however many tiles it crosses: a way at its label point, which
// its tiles share, in the tile that holds it; a relation by its identity, at its piece
// nearest the map centre.
//
// A result's payload says how to find its feature again: bits 0-7 the index of the
// (provider, data source) pair in the pair store, bits 8-31 the object's index in that
// source's list of the category-filtered tile, then the 16-bit indices of its category
// text and of its icon. Each filtering pass gives the display set a snapshot of the three
// stores, which the accessors and the recovery of displayed results read.
//
// Icons come from the application delegate on the main thread. A worker asks for the
// icons of a whole tile before it takes the manager's lock, so the main thread may wait
// on that lock (clearResults, collectedResultCount) without waiting on a worker that in
// turn waits on it.
//
// Thread safety: configuration, accessors, recovery and show-all on the main thread; the
// providers to walk are taken there too when a collection is asked for; the collection
// runs on the search queue with up to kMaxWorkers tile workers on the global
// queue, which append under the manager's lock one tile at a time.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/search/ResultsManager.h"
#include "base/RefCounted.h"
#include "data/DataTileCache.h"

struct NearbyCategory;
struct map_obj_t;
class MapData;
class UserGroup;
class UserListing;

// What nearby results index, as one display set sees it.
struct NearbyStores {
  using DSDS = std::pair<RefPtr<DataProvider>, uint8_t>;
  std::vector<DSDS> dsds;                         // at most 255 pairs
  std::vector<std::u16string_view> descriptions;  // category texts, in the manager's name arena
  std::vector<std::shared_ptr<ui::Image>> icons;  // distinct by identity
};

class NearbyResultsManager : public ResultsManager {
 public:
  static constexpr size_t kMaxResults = 100000;
  static constexpr size_t kMaxWorkers = 4;
  static constexpr size_t kMaxDSDS = 255;
  // The payload's 16-bit indices address no more texts or icons than this.
  static constexpr size_t kMaxStoreEntries = 65536;

  NearbyResultsManager();
  ~NearbyResultsManager() override;

  // The category tree belongs to the categories dataset; the caller keeps it alive and
  // unchanged between collecting and recovering.
  // Both are set on the main thread, also while a collection runs on a worker; each
  // collection reads them once, as it starts.
  const NearbyCategory* currentCategory() const { return currentCategory_; }
  void setCurrentCategory(const NearbyCategory* category) { currentCategory_ = category; }
  bool poiOnly() const { return poiOnly_; }
  void setPoiOnly(bool poiOnly) { poiOnly_ = poiOnly; }

  std::vector<SortOrder> sortOptions() const override { return {ByName, ByDistance}; }
  bool backgroundAllowed() const override { return true; }
  // Takes the providers to walk on the main thread, then collects as the base does.
  void reloadData() override;
  void clearResults() override;
  void collectResults() override;
  void filterResults(std::unique_ptr<ResultsSet> set) override;

  std::optional<std::string> descriptionForResult(const result_t* result) const override;
  std::shared_ptr<ui::Image> imageForResult(const result_t* result) const override;
  RefPtr<UserObject> userObjectForResult(const result_t* result) const override;

  // A new listing (new uuid, owned by nobody) for a displayed result, or null. Tiles
  // loaded for it stay in the recovery cache until finalizeRecovery.
  RefPtr<UserListing> recoverObjectForResult(const result_t* result) const;
  RefPtr<UserListing> recoverObjectForResultUsingDSDSStore(const result_t* result,
                                                           const std::vector<NearbyStores::DSDS>& store) const;
  void finalizeRecovery() const;
  // Every displayed result (or, with none displayed, every result of a fresh collection)
  // as listings of a new group named after the current category; on the main thread.
  void recoverAllObjectsWithCompletion(std::function<void(RefPtr<UserGroup>)> completion);
  // The name show-all gives its group; empty for none.
  std::string showAllGroupName() const;
  // The localized name of the current category (an "All" category's parent's); empty
  // without one.
  std::string categoryTitle() const;

  // The collected results and the stores as they stand, read under the lock.
  size_t collectedResultCount() const;
  NearbyStores collectedStores() const;
  // The snapshot of the displayed results; empty before the first pass.
  const NearbyStores& displayStores() const;

 protected:
  // The providers of the active activity's available datasets that carry "searchable"
  // and, when not empty, the tag; on the main thread, where the manifest and its
  // activity are replaced when the data is reloaded.
  virtual std::vector<RefPtr<DataProvider>> searchableProviders(const std::string& tag) const;
  // The main map view's cached data of the tile, or null; the recovery reads it.
  virtual RefPtr<MapData> cachedDataForTile(const TileID& tile) const;
  // The icons of the objects, in order; called off the main thread by the workers, never
  // while the lock is held.
  virtual std::vector<std::shared_ptr<ui::Image>> imagesForObjects(const std::vector<const map_obj_t*>& objects) const;

 private:
  struct Search;
  void CollectTile(const TileID& tile, const Search& search);
  // Keeps searchableProviders of the current category's tag for the next collection.
  void takeProviders();

  mutable std::mutex lock_;
  mutable DataTileCache dataCache_;
  // Guarded by lock_ while a collection runs.
  NearbyStores stores_;
  // What the next collection walks, taken on the main thread when it was asked for;
  // guarded by lock_.
  std::vector<RefPtr<DataProvider>> providers_;
  // The category texts already stored and, for way categories, the results taken.
  struct Index;
  std::unique_ptr<Index> index_;
  std::atomic<bool> poiOnly_{false};
  std::atomic<const NearbyCategory*> currentCategory_{nullptr};
};
