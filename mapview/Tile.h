// A visual tile of the map view: one square texture covering a tile of the world grid at
// the view's zoom level, with the data tiles compiled into it until it is rendered.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "base/Geometry.h"
#include "base/RefCounted.h"
#include "data/MapData.h"
#include "data/TileGrid.h"

class Renderer;
struct r_tile;

enum : int32_t {
  kTileQueued = 0,
  kTileRendering = 1,
  kTileRendered = 2,
  kTileCancelled = 3,
};

struct tile_t {
  int32_t state = kTileQueued;
  r_tile* tileData = nullptr;  // the renderer's render target, from allocTileData
  tile_descriptor_t descriptor{};
  Bounds2Ci bounds{};
  int32_t pixelSize[2] = {256, 256};
  Renderer* renderer = nullptr;  // not owned
  double opacity = 1.0;
  std::vector<RefPtr<MapData>> data;
};

// The state of a tile in flight is written on the tile queue while the main thread walks
// the visual tile cache, so both sides reach it through these.
inline int32_t LoadTileState(tile_t* tile) {
  return std::atomic_ref<int32_t>(tile->state).load(std::memory_order_acquire);
}
inline void StoreTileState(tile_t* tile, int32_t state) {
  std::atomic_ref<int32_t>(tile->state).store(state, std::memory_order_release);
}

// The world box of a grid tile: side 2^(32 - zoom), computed so that zoom 0 spans the
// whole 32-bit world.
Bounds2Ci TileWorldBounds(const tile_descriptor_t& tile);
