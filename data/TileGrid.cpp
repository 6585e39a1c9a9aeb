#include "data/TileGrid.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/FarmHash.h"
#include "data/TileRange.h"

namespace {

// Floors a world coordinate into a signed 64-bit integer, saturating far outside the
// world so that no conversion overflows.
int64_t FloorToInt64(double c) {
  constexpr double kLimit = 9.0e18;
  double f = std::floor(c);
  if (f <= -kLimit) return static_cast<int64_t>(-kLimit);
  if (f >= kLimit) return static_cast<int64_t>(kLimit);
  return static_cast<int64_t>(f);
}

// Column or row of a coordinate; arithmetic shift, so negative coordinates give negative
// indices. At zoom 0 every coordinate of the world is in column 0.
int64_t IndexOf(int64_t c, uint32_t zoom) { return c >> (32 - zoom); }

bool MakeRange(int64_t x0, int64_t y0, int64_t x1, int64_t y1, TileIndexRange* range) {
  if (x1 < x0 || y1 < y0) return false;
  unsigned __int128 columns = static_cast<unsigned __int128>(x1 - x0) + 1;
  unsigned __int128 rows = static_cast<unsigned __int128>(y1 - y0) + 1;
  // Beyond what any caller could allocate (and beyond the 32-bit fields of a tile).
  if (columns * rows > (size_t{1} << 40) || x0 < INT32_MIN || x1 > INT32_MAX || y0 < INT32_MIN || y1 > INT32_MAX)
    return false;
  *range = {x0, y0, x1, y1};
  return true;
}

size_t ListTiles(uint32_t zoom, const TileIndexRange& range, tile_descriptor_t* out) {
  if (out) {
    ForEachTileInRange(zoom, range, [&out](const tile_descriptor_t& tile) {
      *out++ = tile;
      return false;
    });
  }
  return range.Count();
}

}  // namespace

bool TileRangeInBounds(uint32_t zoom, const Bounds2Cd& bounds, TileIndexRange* range) {
  if (zoom > kMaxTileZoom) return false;
  const Vec2Cd& lo = bounds.b[0];
  const Vec2Cd& hi = bounds.b[1];
  // Also refuses NaN.
  if (!(lo.x <= hi.x && lo.y <= hi.y)) return false;
  return MakeRange(IndexOf(FloorToInt64(lo.x), zoom), IndexOf(FloorToInt64(lo.y), zoom),
                   IndexOf(FloorToInt64(hi.x), zoom), IndexOf(FloorToInt64(hi.y), zoom), range);
}

size_t ListTilesInBounds(uint32_t zoom, tile_descriptor_t* out, const Bounds2Cd& bounds) {
  TileIndexRange range;
  return TileRangeInBounds(zoom, bounds, &range) ? ListTiles(zoom, range, out) : 0;
}

size_t ListTilesInIntBounds(uint32_t zoom, Vec2Ci min, Vec2Ci max, tile_descriptor_t* out) {
  TileIndexRange range;
  if (zoom > kMaxTileZoom || max.x < min.x || max.y < min.y ||
      !MakeRange(IndexOf(min.x, zoom), IndexOf(min.y, zoom), IndexOf(max.x, zoom), IndexOf(max.y, zoom), &range))
    return 0;
  return ListTiles(zoom, range, out);
}

void GetChildTiles(const tile_descriptor_t& tile, tile_descriptor_t out[4]) {
  uint32_t z = tile.zoom + 1;
  // Doubling in unsigned arithmetic: tiles this deep only occur for zooms the grid refuses.
  int32_t x = static_cast<int32_t>(static_cast<uint32_t>(tile.x) * 2u);
  int32_t y = static_cast<int32_t>(static_cast<uint32_t>(tile.y) * 2u);
  out[0] = {z, x, y};
  out[1] = {z, static_cast<int32_t>(static_cast<uint32_t>(x) + 1u), y};
  out[2] = {z, x, static_cast<int32_t>(static_cast<uint32_t>(y) + 1u)};
  out[3] = {z, out[1].x, out[2].y};
}

int FormatTileKey(const tile_descriptor_t& tile, char* buffer, size_t size) {
  int n = std::snprintf(buffer, size, "%i_%i_%i", static_cast<int>(tile.zoom), tile.x, tile.y);
  return size == 0 ? 0 : n < static_cast<int>(size) ? n : static_cast<int>(size) - 1;
}

uint64_t PackTileBounds(const tile_descriptor_t& tile, const Bounds2Ci& bounds) {
  return TileBoundsPacker(tile).Pack(bounds);
}

Bounds2Ci UnpackTileBounds(const tile_descriptor_t& tile, uint64_t packed) {
  if (tile.zoom > kMaxTileZoom) return {{{0xffffffffu, 0xffffffffu}, {0, 0}}};
  const TileBoundsPacker frame(tile);
  // Frames of tiles on the world's edge reach beyond it; their boxes stop at the edge
  // rather than wrapping round to the far side.
  auto at = [&](int64_t origin, unsigned shift) {
    int64_t c = origin + (static_cast<int64_t>((packed >> shift) & 0xffff) << frame.stepShift());
    return static_cast<unsigned int>(c < 0 ? 0 : c > 0xffffffff ? 0xffffffff : c);
  };
  return {{{at(frame.originX(), 0), at(frame.originY(), 16)}, {at(frame.originX(), 32), at(frame.originY(), 48)}}};
}

size_t TDHashProper::operator()(const tile_descriptor_t& tile) const {
  uint32_t mask = TileMask(tile.zoom);
  uint32_t z = tile.zoom, x = static_cast<uint32_t>(tile.x) & mask, y = static_cast<uint32_t>(tile.y) & mask;
  // Little-endian bytes, whatever the host order.
  unsigned char bytes[4];
  auto le = [&bytes](uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<unsigned char>(v >> (8 * i));
    return reinterpret_cast<const char*>(bytes);
  };
  uint64_t h = base::FarmHash64(le(z), 4);
  h = base::FarmHash64WithSeed(le(x), 4, h);
  h = base::FarmHash64WithSeed(le(y), 4, h);
  return static_cast<size_t>(h);
}
