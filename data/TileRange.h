// Walking the tiles of one zoom that cover a box without listing them first: the same
// tiles in the same order as ListTilesInBounds (rows from south to north, each from west
// to east, columns of a box beyond the world's edges outside 0 .. 2^z - 1), for walks over
// boxes too large to list, such as a whole dataset at its data zoom.
#pragma once

#include <cstdint>

#include "base/Geometry.h"
#include "data/TileGrid.h"

// Calls fn with each tile of the range until it answers true; answers whether it was
// stopped.
template <typename Fn>
bool ForEachTileInRange(uint32_t zoom, const TileIndexRange& range, Fn&& fn) {
  for (int64_t y = range.y0; y <= range.y1; ++y) {
    for (int64_t x = range.x0; x <= range.x1; ++x) {
      if (fn(tile_descriptor_t{zoom, static_cast<int32_t>(x), static_cast<int32_t>(y)})) return true;
    }
  }
  return false;
}

// The same over the tiles that cover a box. Boxes that ListTilesInBounds refuses (empty,
// NaN, a zoom beyond the grid, more than 2^40 tiles, indices beyond 32 bits) give no
// tiles.
template <typename Fn>
bool ForEachTileInBounds(uint32_t zoom, const Bounds2Cd& bounds, Fn&& fn) {
  TileIndexRange range;
  return TileRangeInBounds(zoom, bounds, &range) && ForEachTileInRange(zoom, range, fn);
}
