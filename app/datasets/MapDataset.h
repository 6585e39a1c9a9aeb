// Datasets that own a data provider, and the map dataset: an MCTS tile container (index
// file plus a folder of tile part files) with its tile map "<name>.pmap.gz", which lists for
// each place of the places database the tiles covering it and their total byte size.
//
// Tile map, after gzip: "PMAP", version (int32, 1), then records until the end, each:
// key (uint32), n (uint16), n tiles of zoom (uint8), x (int32), y (int32), then the total
// size (uint32); little-endian and unpadded, 10 + 9n bytes.
//
// Thread safety: the tile map buffer and its holder count are guarded together, since
// cache trimming on a work queue and lookups on the main thread share them; a lookup reads
// the buffer outside the lock while its own retain keeps it alive. The provider is shared
// with the map view by reference count; its paths change only in baseFilesInstalled.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/datasets/Dataset.h"
#include "base/RefCounted.h"
#include "data/DataProvider.h"
#include "data/TileGrid.h"
#include "data/mcts/MCTSDataProvider.h"

class ProviderDataset : public Dataset {
 public:
  using Dataset::Dataset;

  const RefPtr<DataProvider>& provider() const { return provider_; }
  void setProvider(RefPtr<DataProvider> provider) { provider_ = std::move(provider); }

  // Binds the provider to the dataset's tag schema (the one named by "metadata", else
  // "osm"; without "metadata" the first registered one) and opens it. False without a
  // provider or when it does not open.
  bool load() override;

 private:
  RefPtr<DataProvider> provider_;
};

// One record of a tile map, pointing into the buffer it was found in.
struct TileMapRecord {
  uint32_t key = 0;
  uint16_t count = 0;
  uint32_t size = 0;
  const uint8_t* tiles = nullptr;  // count packed tiles of 9 bytes

  tile_descriptor_t tile(size_t index) const;
};

// Whether the bytes begin with the tile map magic and version 1.
bool IsTileMap(const uint8_t* data, size_t length);
// The first record with the key; none when no whole record with it lies in the data (a
// record cut short ends the search).
std::optional<TileMapRecord> FindTileMapRecord(const uint8_t* data, size_t length, uint32_t key);

class MapDataset : public ProviderDataset {
 public:
  MapDataset();
  ~MapDataset() override;

  void registeredOnManifest(const std::shared_ptr<DataManifest>& manifest) override;

  const RefPtr<MCTSDataProvider>& mctsProvider() const { return provider_; }

  std::string localTileFolder() const;
  std::string localTilePath(const std::string& filename) const;
  std::string localPMap() const;
  // The installed-version fragments of the tile's part files, for the parts the index has.
  void fileFragments(std::vector<std::string>& fragments, const tile_descriptor_t& tile) const;

  bool loadPMap();
  void flushPMap();
  // Counted holding: the tile map is loaded while at least one holder exists. Every
  // retain is matched by one release, also when it answered false.
  bool retainPMap();
  void releasePMap();
  bool isPMapLoaded() const;

  // The byte size of the tiles of the place; 0 when unavailable, unreadable or absent.
  uint64_t tileSizeForKey(uint32_t key);
  // Calls the block with each tile of the place until it answers true (stop). True when
  // the key was found and the block never stopped.
  bool enumerateTDsForKey(uint32_t key, const std::function<bool(tile_descriptor_t)>& block);

  void baseFileFragments(std::vector<std::string>& fragments) override;
  bool baseFilesInstalled() override;
  void extendedFileFragments(std::vector<std::string>& fragments) override;
  bool isDataInstalled() const override;

 private:
  // Runs `use` on the place's record with the tile map held.
  template <class Use>
  bool withRecord(uint32_t key, Use use);

  uint8_t* pmap_ = nullptr;
  uint64_t pmapLength_ = 0;
  int32_t pmapRefCount_ = 0;
  mutable std::mutex pmapLock_;
  RefPtr<MCTSDataProvider> provider_;
};
