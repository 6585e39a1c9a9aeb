// Walking the tiles of one zoom that cover a box without listing them first: the same
// tiles in the same order as ListTilesInBounds (rows from south to north, each from west
// to east, columns of a box beyond the world's edges outside 0 .. 2^z - 1), for walks over
// boxes too large to list, such as a whole dataset at its data zoom.
#pragma once

#include <cmath>
#include <cstdint>

#include "base/Geometry.h"
#include "data/TileGrid.h"

// Calls fn with each tile until it answers true; answers whether it was stopped. Boxes
// that ListTilesInBounds refuses (empty, NaN, a zoom beyond the grid, more than 2^40
// tiles, indices beyond 32 bits) give no tiles.
template <typename Fn>
bool ForEachTileInBounds(uint32_t zoom, const Bounds2Cd& bounds, Fn&& fn) {
  if (zoom > kMaxTileZoom) return false;
  const Vec2Cd& lo = bounds.b[0];
  const Vec2Cd& hi = bounds.b[1];
  if (!(lo.x <= hi.x && lo.y <= hi.y)) return false;
  auto index = [zoom](double c) {
    constexpr double kLimit = 9.0e18;
    double f = std::floor(c);
    int64_t i = f <= -kLimit ? static_cast<int64_t>(-kLimit) : f >= kLimit ? static_cast<int64_t>(kLimit)
                                                                             : static_cast<int64_t>(f);
    return i >> (32 - zoom);
  };
  int64_t x0 = index(lo.x), y0 = index(lo.y), x1 = index(hi.x), y1 = index(hi.y);
  if (x0 < INT32_MIN || x1 > INT32_MAX || y0 < INT32_MIN || y1 > INT32_MAX) return false;
  if (static_cast<unsigned __int128>(x1 - x0 + 1) * static_cast<unsigned __int128>(y1 - y0 + 1) > (uint64_t{1} << 40))
    return false;
  for (int64_t y = y0; y <= y1; ++y) {
    for (int64_t x = x0; x <= x1; ++x) {
      if (fn(tile_descriptor_t{zoom, static_cast<int32_t>(x), static_cast<int32_t>(y)})) return true;
    }
  }
  return false;
}
