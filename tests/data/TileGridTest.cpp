/*
 * Tests the tile grid arithmetic: listing the tiles under a box, finding children, formatting
 * keys, packing boxes into 64 bits relative to a tile, and hashing. World coordinates take 32 bits
 * per axis, so a tile at zoom z is 2^(32 - z) units wide and its largest coordinate is inclusive.
 * Expected tile lists are compared as text made by Dump, while the packing tests start from the
 * box that TileBox computes on its own. Many cases sit where 32-bit arithmetic would wrap.
 */
#include "data/TileGrid.h"

#include "base/FarmHash.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

std::string Dump(const std::vector<tile_descriptor_t>& tiles) {
  std::string s;
  for (const tile_descriptor_t& t : tiles)
    s += "(" + std::to_string(t.zoom) + "," + std::to_string(t.x) + "," + std::to_string(t.y) + ")";
  return s;
}

// Calls the function twice, as its users do: a null output only counts the tiles, then a buffer of
// that size is filled. Both calls must return the same count.
std::vector<tile_descriptor_t> List(uint32_t zoom, double x0, double y0, double x1, double y1) {
  Bounds2Cd box{{{x0, y0}, {x1, y1}}};
  std::vector<tile_descriptor_t> tiles(ListTilesInBounds(zoom, nullptr, box));
  EXPECT_EQ(ListTilesInBounds(zoom, tiles.data(), box), tiles.size());
  return tiles;
}

// The span is 64 bits wide because at zoom 0 it is 2^32. Tile 1 at zoom 1 covers 2^31 to 2^32 - 1.
Bounds2Ci TileBox(const tile_descriptor_t& t) {
  uint64_t span = uint64_t{1} << (32 - t.zoom);
  return {{{static_cast<unsigned>(t.x * span), static_cast<unsigned>(t.y * span)},
           {static_cast<unsigned>((t.x + 1) * span - 1), static_cast<unsigned>((t.y + 1) * span - 1)}}};
}

TEST(TileGridTest, ListsRowsSouthToNorthAndColumnsWestToEast) {
  EXPECT_EQ(Dump(List(1, 0, 0, 4294967295.0, 4294967295.0)), "(1,0,0)(1,1,0)(1,0,1)(1,1,1)");
  EXPECT_EQ(Dump(List(0, 0, 0, 4294967295.0, 4294967295.0)), "(0,0,0)");
  // Tiles at zoom 2 are 2^30 = 1073741824 wide, so 1e9 is still in column 0 while 2.2e9 reaches
  // row 2.
  EXPECT_EQ(Dump(List(2, 0, 0, 1e9, 2.2e9)), "(2,0,0)(2,0,1)(2,0,2)");
  EXPECT_TRUE(List(3, 10, 10, 5, 20).empty());
  EXPECT_TRUE(List(3, 10, 10, 20, 5).empty());
  EXPECT_TRUE(List(3, 0, 0, std::nan(""), 5).empty());
  EXPECT_TRUE(List(32, 0, 0, 1, 1).empty());
}

TEST(TileGridTest, BoxesAcrossTheAntimeridianGiveColumnsThatFoldBack) {
  std::vector<tile_descriptor_t> tiles = List(2, -10, 0, 10, 0);
  EXPECT_EQ(Dump(tiles), "(2,-1,0)(2,0,0)");
  // Columns are listed unwrapped; masking folds them onto the grid, here -1 & 3 = 3.
  EXPECT_EQ(static_cast<uint32_t>(tiles[0].x) & TileMask(2), 3u);
  // East of the world: 2^32 + 5 lies in column 4, the same as column 0.
  EXPECT_EQ(Dump(List(2, 4294967290.0, 0, 4294967301.0, 1.1e9)), "(2,3,0)(2,4,0)(2,3,1)(2,4,1)");
  // Far outside the world the conversion saturates instead of overflowing; the count is refused.
  EXPECT_TRUE(List(31, -1e300, 0, 1e300, 0).empty());
}

TEST(TileGridTest, IntegerBoundsAndPointsAtZeroZoom) {
  tile_descriptor_t out[4];
  EXPECT_EQ(ListTilesInIntBounds(0, {0, 0}, {0xffffffffu, 0xffffffffu}, out), 1u);
  EXPECT_EQ(Dump({out[0]}), "(0,0,0)");
  // Only two units wide, but the box straddles the tile border at 2^31.
  EXPECT_EQ(ListTilesInIntBounds(1, {0x7fffffffu, 5}, {0x80000000u, 6}, out), 2u);
  EXPECT_EQ(Dump({out[0], out[1]}), "(1,0,0)(1,1,0)");
  // A box whose maximum lies below its minimum has no tiles, even inside one tile.
  EXPECT_EQ(ListTilesInIntBounds(1, {5, 0}, {3, 0}, nullptr), 0u);
  EXPECT_EQ(ListTilesInIntBounds(1, {0, 5}, {0, 3}, nullptr), 0u);
  tile_descriptor_t t = TileAtWorldPoint(0, {0xffffffffu, 12345});
  EXPECT_EQ(Dump({t}), "(0,0,0)");
  // A tile at zoom 14 spans 2^18 units: 0x88000000 / 2^18 = 8704, and 0x7fffffff falls just short
  // of row 8192.
  EXPECT_EQ(Dump({TileAtWorldPoint(14, {0x88000000u, 0x7fffffffu})}), "(14,8704,8191)");
}

TEST(TileGridTest, ChildrenAndKeys) {
  tile_descriptor_t children[4];
  GetChildTiles({3, 2, 5}, children);
  EXPECT_EQ(Dump({children, children + 4}), "(4,4,10)(4,5,10)(4,4,11)(4,5,11)");
  char key[kTileKeyBufferSize];
  EXPECT_EQ(FormatTileKey({14, 8710, 10400}, key, sizeof key), 13);
  EXPECT_STREQ(key, "14_8710_10400");
  char small[5];
  // The result is the number of characters written, not the 13 the whole key needs: five bytes
  // hold four characters and the terminator.
  EXPECT_EQ(FormatTileKey({14, 8710, 10400}, small, sizeof small), 4);
  EXPECT_STREQ(small, "14_8");
}

struct PackCase {
  uint32_t zoom;
  unsigned lo, hi;
};

// Each edge takes 16 bits: min x, min y, max x, max y from the low end. From zoom 1 to 17 the
// frame is twice the tile's width, so the tile starts at step 16384. Minimums round down and
// maximums up: at zoom 16 a step is 2 units, and 65535 / 2 rounds to 32768, giving 49152. At zoom
// 17 a step is one unit and it gets no finer, so at zoom 18 the tile fills just 16384 steps, from
// 8192 to 24575.
TEST(TileGridTest, PackingATilesOwnBoxAtEveryFrameScale) {
  const PackCase cases[] = {{0, 0, 65535},      {1, 16384, 49152}, {2, 16384, 49152}, {16, 16384, 49152},
                            {17, 16384, 49151}, {18, 8192, 24575}, {31, 1, 2}};
  for (const PackCase& c : cases) {
    SCOPED_TRACE(c.zoom);
    tile_descriptor_t tile{c.zoom, c.zoom == 0 ? 0 : 1, c.zoom == 0 ? 0 : 1};
    Bounds2Ci box = TileBox(tile);
    uint64_t packed = PackTileBounds(tile, box);
    EXPECT_EQ(packed & 0xffff, c.lo);
    EXPECT_EQ((packed >> 16) & 0xffff, c.lo);
    EXPECT_EQ((packed >> 32) & 0xffff, c.hi);
    EXPECT_EQ(packed >> 48, c.hi);
    // The unpacked box contains the packed one (at zoom 0 up to the last step of the world).
    if (c.zoom == 0) continue;
    Bounds2Ci back = UnpackTileBounds(tile, packed);
    EXPECT_LE(back.b[0].x, box.b[0].x);
    EXPECT_LE(back.b[0].y, box.b[0].y);
    EXPECT_GE(back.b[1].x, box.b[1].x);
    EXPECT_GE(back.b[1].y, box.b[1].y);
  }
}

TEST(TileGridTest, PackUnpackRoundTripsOnTheStepGrid) {
  for (uint32_t zoom : {0u, 1u, 16u, 17u, 18u}) {
    SCOPED_TRACE(zoom);
    // Zoom 0 is split off because zoom - 1 would wrap to a huge shift count.
    int32_t middle = zoom == 0 ? 0 : 1 << (zoom - 1);
    tile_descriptor_t tile{zoom, middle, middle};
    // 49151 is the last step inside the world for tile (1,1,1), whose frame starts at 2^30 with
    // steps of 65536; step 49152 would be 2^32 and get clamped, breaking the round trip.
    for (uint64_t v : {0u, 1u, 16384u, 30001u, 49151u}) {
      uint64_t packed = v | (v / 3) << 16 | (v / 2) << 32 | v << 48;
      EXPECT_EQ(PackTileBounds(tile, UnpackTileBounds(tile, packed)), packed);
    }
  }
  uint64_t all = 0xffffffffffffffff;
  EXPECT_EQ(PackTileBounds({0, 0, 0}, UnpackTileBounds({0, 0, 0}, all)), all);
}

// The reader packs a way's single label point through its own path: it must give what
// packing the point's box does, inside the frame, outside it on both sides and at the
// world's corners.
TEST(TileGridTest, PackingOnePointMatchesPackingItsBox) {
  for (tile_descriptor_t tile : {tile_descriptor_t{0, 0, 0}, tile_descriptor_t{1, 1, 0}, tile_descriptor_t{14, 8526, 10408},
                                 tile_descriptor_t{17, 3, 131071}, tile_descriptor_t{20, 500000, 7}, tile_descriptor_t{31, 5, 9},
                                 tile_descriptor_t{32, 0, 0}}) {
    SCOPED_TRACE(tile.zoom);
    const TileBoundsPacker packer(tile);
    const Bounds2Ci box = tile.zoom <= kMaxTileZoom ? TileBox(tile) : Bounds2Ci{{{0, 0}, {0, 0}}};
    const uint32_t span = box.b[1].x - box.b[0].x;
    std::vector<uint32_t> values = {0u, 1u, 0x7fffffffu, 0xfffffffeu, 0xffffffffu};
    for (uint32_t base : {box.b[0].x, box.b[0].y}) {
      const int64_t s = span;
      // Offsets around the frame's ends. At zoom 14 s is 262143, so -s / 2 - 1 = -131072 is where
      // the frame begins and s * 3 / 2 + 1 = 393215 is its last unit, while -s and s * 2 lie
      // outside.
      for (int64_t offset : std::vector<int64_t>{-s, -s / 2 - 1, -s / 2, -1, 0, 1, s / 3, s, s * 3 / 2, s * 3 / 2 + 1, s * 2}) {
        // The cast wraps modulo 2^32, so offsets below 0 become points at the far side of the
        // world.
        values.push_back(static_cast<uint32_t>(base + offset));
      }
    }
    for (uint32_t x : values) {
      for (uint32_t y : values) {
        const Vec2Ci p{x, y};
        EXPECT_EQ(packer.PackPoint(p), PackTileBounds(tile, Bounds2Ci{{p, p}})) << x << "," << y;
      }
    }
  }
}

// Tiles on the world's edge: the frame reaches beyond it, and the unpacked box must not
// wrap around to the other side.
TEST(TileGridTest, UnpackingOnTheWorldEdgeClampsInsteadOfWrapping) {
  for (tile_descriptor_t tile :
       {tile_descriptor_t{1, 1, 1}, tile_descriptor_t{1, 0, 0}, tile_descriptor_t{12, 4095, 0}}) {
    Bounds2Ci box = TileBox(tile);
    Bounds2Ci back = UnpackTileBounds(tile, PackTileBounds(tile, box));
    EXPECT_LE(back.b[0].x, box.b[0].x);
    EXPECT_LE(back.b[0].y, box.b[0].y);
    EXPECT_GE(back.b[1].x, box.b[1].x);
    EXPECT_GE(back.b[1].y, box.b[1].y);
  }
  // Step 65535 would lie at 2^30 + 65535 * 65536 = 5368643584, which wraps to 1073676288 in 32
  // bits; it has to stop at the world's edge instead.
  Bounds2Ci whole = UnpackTileBounds({1, 1, 1}, 0xffffffffffffffff);
  EXPECT_EQ(whole.b[1].x, 0xffffffffu);
  EXPECT_EQ(UnpackTileBounds({1, 0, 0}, 0).b[0].x, 0u);
}

TEST(TileGridTest, WaysOutsideTheFrameClamp) {
  tile_descriptor_t tile{10, 100, 100};
  Bounds2Ci box = TileBox(tile);
  // Ends two tile widths west of the tile, while the frame reaches only half a width out, so both
  // x edges clamp to step 0.
  Bounds2Ci west{{{0, box.b[0].y}, {box.b[0].x - (1u << 22) * 2, box.b[1].y}}};
  uint64_t packed = PackTileBounds(tile, west);
  EXPECT_EQ(packed & 0xffff, 0u);
  EXPECT_EQ((packed >> 32) & 0xffff, 0u);
  Bounds2Ci east{{box.b[0], {0xffffffffu, box.b[1].y}}};
  EXPECT_EQ((PackTileBounds(tile, east) >> 32) & 0xffff, 65535u);
  EXPECT_EQ(PackTileBounds({32, 0, 0}, box), 0u);
  Bounds2Ci none = UnpackTileBounds({40, 0, 0}, 0x1234);
  // For a zoom beyond the grid the unpacked box is inverted, its minimum above its maximum.
  EXPECT_GT(none.b[0].x, none.b[1].x);
}

TEST(TileGridTest, HashAndEqualityFoldTilesOntoTheGrid) {
  TDHashProper hash;
  TDEqualProper equal;
  // At zoom 0 the mask is 0, so every x and y folds to the one tile.
  EXPECT_TRUE(equal({0, 0, 0}, {0, 7, -3}));
  EXPECT_EQ(hash({0, 0, 0}), hash({0, 7, -3}));
  EXPECT_TRUE(equal({2, -1, 0}, {2, 3, 4}));
  EXPECT_EQ(hash({2, -1, 0}), hash({2, 3, 4}));
  EXPECT_FALSE(equal({2, 1, 0}, {3, 1, 0}));
  EXPECT_FALSE(equal({5, 1, 2}, {5, 2, 1}));
  EXPECT_NE(hash({5, 1, 2}), hash({5, 2, 1}));
  // Zoom, then masked x, then masked y, each as four little-endian bytes.
  const unsigned char z[4] = {5, 0, 0, 0}, x[4] = {1, 0, 0, 0}, y[4] = {2, 0, 0, 0};
  uint64_t h = base::FarmHash64WithSeed(y, 4, base::FarmHash64WithSeed(x, 4, base::FarmHash64(z, 4)));
  // 33 & 31 = 1 and -30 & 31 = 2, so this tile must hash like (5,1,2).
  EXPECT_EQ(hash({5, 33, -30}), static_cast<size_t>(h));
}

}  // namespace
