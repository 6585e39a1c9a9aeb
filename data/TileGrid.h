// The tile grid over the 32-bit world plane.
//
// A tile (z, x, y) covers 2^(32 - z) world units on each axis; tile y grows northward
// like world y, so (z, 0, 0) is the south-west tile. Tiles exist from zoom 0 to zoom 31
// (kMaxTileZoom); deeper zooms have no grid and are refused by every operation here.
// Ways store their bounds as four 16-bit values on the tile's padded frame, which reaches
// half a tile beyond the tile on every side (PackTileBounds).
//
// All operations are pure and may be called from any thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/Geometry.h"

struct tile_descriptor_t {
  uint32_t zoom;
  int32_t x;
  int32_t y;
};

constexpr uint32_t kMaxTileZoom = 31;

// 2^z - 1: x and y are taken modulo 2^z wherever tiles are looked up.
inline uint32_t TileMask(uint32_t zoom) { return zoom == 0 ? 0u : zoom >= 32 ? 0xffffffffu : (1u << zoom) - 1; }

// The tile of zoom z that holds a world point (column and row 0 at zoom 0).
inline tile_descriptor_t TileAtWorldPoint(uint32_t zoom, Vec2Ci point) {
  if (zoom == 0 || zoom > kMaxTileZoom) return {zoom, 0, 0};
  return {zoom, static_cast<int32_t>(point.x >> (32 - zoom)), static_cast<int32_t>(point.y >> (32 - zoom))};
}

// The number of tiles of one zoom that cover a box; with an array, they are written to
// it, rows from south to north and each row from west to east. Callers ask for the count,
// allocate, then fill. The double form floors each coordinate first, so a box beyond the
// world's edges gives columns outside 0 .. 2^z - 1 (fold them back with TileMask). A box
// whose maximum lies below its minimum, a NaN coordinate, a zoom above kMaxTileZoom or a
// count that would not fit in memory gives 0.
size_t ListTilesInBounds(uint32_t zoom, tile_descriptor_t* out, const Bounds2Cd& bounds);
size_t ListTilesInIntBounds(uint32_t zoom, Vec2Ci min, Vec2Ci max, tile_descriptor_t* out);

// The columns x0 .. x1 and rows y0 .. y1 of one zoom that cover a box, as ListTilesInBounds
// numbers them (not folded onto the grid).
struct TileIndexRange {
  int64_t x0, y0, x1, y1;
  size_t Count() const { return static_cast<size_t>(x1 - x0 + 1) * static_cast<size_t>(y1 - y0 + 1); }
};
// False for every box ListTilesInBounds gives no tiles for.
bool TileRangeInBounds(uint32_t zoom, const Bounds2Cd& bounds, TileIndexRange* range);

// (z+1, 2x, 2y), (z+1, 2x+1, 2y), (z+1, 2x, 2y+1), (z+1, 2x+1, 2y+1).
void GetChildTiles(const tile_descriptor_t& tile, tile_descriptor_t out[4]);

// Room for any tile key with its terminating NUL.
constexpr size_t kTileKeyBufferSize = 40;
// Writes "zoom_x_y" (for example 14_8710_10400), the stem of a tile's part files, and
// returns its length (cut to fit when the buffer is smaller than kTileKeyBufferSize).
int FormatTileKey(const tile_descriptor_t& tile, char* buffer, size_t size);

// The bounds packed on the tile's padded frame: minimums round down and maximums up, each
// clamped to 0 .. 65535, so the unpacked box contains the packed one inside the frame.
// 0 for a zoom above kMaxTileZoom.
uint64_t PackTileBounds(const tile_descriptor_t& tile, const Bounds2Ci& bounds);

// The padded frame of a tile, and PackTileBounds for the many boxes of one tile: the tile
// reader packs a box per way, so the frame is worked out once and the packing stays inline.
class TileBoundsPacker {
 public:
  explicit TileBoundsPacker(const tile_descriptor_t& tile) {
    valid_ = tile.zoom <= kMaxTileZoom;
    if (!valid_) return;
    // The tile span in world units as unsigned 32-bit arithmetic: 0 at zoom 0.
    const int64_t span = static_cast<uint32_t>((0xffffffffu >> tile.zoom) + 1u);
    k_ = tile.zoom == 0 ? 16 : tile.zoom >= 17 ? 0 : 17 - tile.zoom;
    ox_ = tile.x * span - span / 2;
    oy_ = tile.y * span - span / 2;
    up_ = (int64_t{1} << k_) - 1;
    unclamped_ = uint64_t{65535} << k_;
  }

  uint64_t Pack(const Bounds2Ci& bounds) const {
    if (!valid_) return 0;
    return Steps(bounds.b[0].x, ox_, 0) | Steps(bounds.b[0].y, oy_, 0) << 16 | Steps(bounds.b[1].x, ox_, up_) << 32 |
           Steps(bounds.b[1].y, oy_, up_) << 48;
  }
  // The box of one point, the most common box of all: a label point stands in for each
  // way when only label points are read.
  uint64_t PackPoint(Vec2Ci p) const {
    // Points of the tile itself, nearly all, lie where no step needs clamping:
    // 1 <= d <= 65535 * 2^k for each coordinate's distance d from the origin.
    const int64_t dx = int64_t{p.x} - ox_, dy = int64_t{p.y} - oy_;
    if (static_cast<uint64_t>(dx - 1) < unclamped_ && static_cast<uint64_t>(dy - 1) < unclamped_) {
      const uint64_t lx = static_cast<uint64_t>(dx) >> k_, ly = static_cast<uint64_t>(dy) >> k_;
      const uint64_t hx = static_cast<uint64_t>(dx + up_) >> k_, hy = static_cast<uint64_t>(dy + up_) >> k_;
      return lx | ly << 16 | hx << 32 | hy << 48;
    }
    if (!valid_) return 0;
    return PointSteps(p.x, ox_) | PointSteps(p.y, oy_) << 16;
  }

  // The padded frame: its south-west corner in world units and the log2 of its step.
  int64_t originX() const { return ox_; }
  int64_t originY() const { return oy_; }
  unsigned stepShift() const { return k_; }

 private:
  // Steps of 2^k from the origin, rounded down (round 0) or up (round 2^k - 1), clamped
  // to 0 .. 65535.
  uint64_t Steps(uint32_t value, int64_t origin, int64_t round) const {
    int64_t d = int64_t{value} - origin;
    if (d <= 0) return 0;
    d = (d + round) >> k_;
    return d > 65535 ? 65535 : static_cast<uint64_t>(d);
  }

  // One coordinate's minimum in bits 0-15 and maximum in bits 32-47.
  uint64_t PointSteps(uint32_t value, int64_t origin) const {
    const int64_t d = int64_t{value} - origin;
    if (d <= 0) return 0;
    const int64_t lo = d >> k_, hi = (d + up_) >> k_;
    return (lo > 65535 ? 65535 : static_cast<uint64_t>(lo)) | (hi > 65535 ? 65535 : static_cast<uint64_t>(hi)) << 32;
  }

  int64_t ox_ = 0, oy_ = 0;
  int64_t up_ = 0;  // 2^k - 1
  uint64_t unclamped_ = 0;  // 65535 * 2^k; 0 for no frame, which clamps everything
  unsigned k_ = 0;
  bool valid_ = false;
};

// The world box of packed bounds, clamped to the world; an empty box (minimum 2^32 - 1, maximum
// 0) for a zoom above kMaxTileZoom.
Bounds2Ci UnpackTileBounds(const tile_descriptor_t& tile, uint64_t packed);

// Hash and equality of tiles as hash-map keys: x and y count modulo 2^z.
struct TDHashProper {
  size_t operator()(const tile_descriptor_t& tile) const;
};
struct TDEqualProper {
  bool operator()(const tile_descriptor_t& a, const tile_descriptor_t& b) const {
    uint32_t mask = TileMask(a.zoom);
    return a.zoom == b.zoom && ((static_cast<uint32_t>(a.x) ^ static_cast<uint32_t>(b.x)) & mask) == 0 &&
           ((static_cast<uint32_t>(a.y) ^ static_cast<uint32_t>(b.y)) & mask) == 0;
  }
};
