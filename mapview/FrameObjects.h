// The point objects that the frame draws over the tiles every frame: the frame queue
// stages them per data tile, and a commit publishes the staged records to the drawing
// code through a double buffer, so that drawing never waits for loading.
//
// Thread safety: writers (add, removeTile, clear, commit) are serialised by the staging
// lock; add and commit expect the caller to hold it. The drawing code reads the front
// buffer through a FrontBuffer, which holds the swap lock for its life; a commit fills
// the back buffer without that lock and takes it only to flip.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "base/Geometry.h"
#include "data/DataTileCache.h"

struct poi_t;
struct point_symbolizer_t;

struct FrameObject {
  poi_t* object = nullptr;  // kept alive by its map data, which the tile's provider and the cache hold
  const point_symbolizer_t* symbolizer = nullptr;
  TileID tile;
};

class FrameObjectManager {
 public:
  FrameObjectManager() = default;
  FrameObjectManager(const FrameObjectManager&) = delete;
  FrameObjectManager& operator=(const FrameObjectManager&) = delete;

  std::mutex& stagingLock() { return stagingLock_; }
  // The caller holds the staging lock.
  void add(FrameObject record) { staging_.push_back(std::move(record)); }
  size_t stagedCount() const { return staging_.size(); }
  // The staged records; the caller holds the staging lock.
  std::vector<FrameObject>& staged() { return staging_; }
  // Drops the staged records of the tile, keeping the order of the others.
  void removeTile(const TileID& tile);
  // Empties the staging list and publishes the empty list.
  void clear();
  // Publishes the staged records that have a symbolizer, grouped by symbolizer in
  // drawing order; the caller holds the staging lock.
  void commit();

  // The front buffer, locked against a flip while the drawing pass holds it.
  class FrontBuffer {
   public:
    explicit FrontBuffer(FrameObjectManager& manager)
        : guard_(manager.swapLock_), records_(manager.buffers_[manager.front_]) {}
    const std::vector<FrameObject>& records() const { return records_; }

   private:
    std::lock_guard<std::mutex> guard_;
    const std::vector<FrameObject>& records_;
  };
  FrontBuffer front() { return FrontBuffer(*this); }

 private:
  std::vector<FrameObject> staging_;
  std::vector<FrameObject> buffers_[2];
  std::mutex stagingLock_;
  std::mutex swapLock_;
  uint8_t front_ = 0;
};

// Sorts the data tiles of a frame into loading order (stable): tiles of overlay providers
// first, contour tiles last, and within each class the tiles nearest the map centre first.
void SortDataTilesForLoading(std::vector<TileID>& tiles, Vec2Cd center);
