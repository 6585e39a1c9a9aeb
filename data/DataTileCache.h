// The map data tiles that the providers have loaded, shared by the map view's queues,
// the main thread and the contour provider, and the identity of one data tile.
//
// The cache has no size limit of its own: its owner removes tiles that are no longer
// needed and empties it when the content moves elsewhere. Lookups scan the entries in
// order; an entry added twice for the same key is found in its earlier copy, and removal
// moves the last entry into the hole.
//
// Thread safety: every operation holds the cache's mutex. References handed out by Find
// stay valid after the entry is removed; the references the cache drops are released
// after the mutex is let go, so freeing a large tile does not hold up other threads.
//
// The cache is small enough to live in this header.
#pragma once

#include <cstddef>
#include <mutex>
#include <utility>
#include <vector>

#include "base/RefCounted.h"
#include "data/DataProvider.h"
#include "data/MapData.h"
#include "data/TileGrid.h"

// A data tile in its provider's own tiling: x and y as stored (not folded onto the grid)
// and the provider that serves it.
struct TileID {
  tile_descriptor_t tile{};
  RefPtr<DataProvider> provider;

  TileID() = default;
  TileID(const tile_descriptor_t& tile, DataProvider* provider) : tile(tile), provider(provider) {}

  bool Matches(const MapData& data) const {
    return data.tile.zoom == tile.zoom && data.tile.x == tile.x && data.tile.y == tile.y &&
           data.provider.get() == provider.get();
  }
  friend bool operator==(const TileID& a, const TileID& b) {
    return a.tile.zoom == b.tile.zoom && a.tile.x == b.tile.x && a.tile.y == b.tile.y &&
           a.provider.get() == b.provider.get();
  }
};

class DataTileCache {
 public:
  DataTileCache() = default;
  DataTileCache(const DataTileCache&) = delete;
  DataTileCache& operator=(const DataTileCache&) = delete;

  // The first entry for the tile, as a new reference; null when there is none.
  RefPtr<MapData> Find(const TileID& key) const {
    std::lock_guard<std::mutex> guard(lock_);
    for (const RefPtr<MapData>& entry : entries_) {
      if (key.Matches(*entry)) return entry;
    }
    return nullptr;
  }

  // Appends the data (an equal entry is not looked for); false for null.
  bool Add(RefPtr<MapData> data) {
    if (!data) return false;
    std::lock_guard<std::mutex> guard(lock_);
    entries_.push_back(std::move(data));
    return true;
  }

  // Drops the first entry for the tile; the last entry takes its place.
  void Remove(const TileID& key) {
    RefPtr<MapData> removed;
    {
      std::lock_guard<std::mutex> guard(lock_);
      for (size_t i = 0; i < entries_.size(); ++i) {
        if (!key.Matches(*entries_[i])) continue;
        removed = std::move(entries_[i]);
        if (i + 1 != entries_.size()) entries_[i] = std::move(entries_.back());
        entries_.pop_back();
        break;
      }
    }
  }

  // Drops every entry.
  void Clear() {
    std::vector<RefPtr<MapData>> dropped;
    {
      std::lock_guard<std::mutex> guard(lock_);
      dropped.swap(entries_);
    }
  }

  size_t Count() const {
    std::lock_guard<std::mutex> guard(lock_);
    return entries_.size();
  }

  // The entries in their current order (each a new reference).
  std::vector<RefPtr<MapData>> Entries() const {
    std::lock_guard<std::mutex> guard(lock_);
    return entries_;
  }

 private:
  mutable std::mutex lock_;
  std::vector<RefPtr<MapData>> entries_;
};
