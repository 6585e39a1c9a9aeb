#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "data/ContourDataProvider.h"
#include "data/Contours.h"
#include "data/DataTileCache.h"
#include "data/Director.h"
#include "data/MetadataLoader.h"
#include "data/MetadataSet.h"
#include "tests/data/RasterTestSupport.h"

namespace {

using rastertest::MakeRaster;
using Points = std::vector<Vec2Ci>;

// Tile (10, 5, 7): span 2^22.
constexpr tile_descriptor_t kTile{10, 5, 7};
constexpr double kSpan = 4194304.0, kX0 = 5 * kSpan, kY0 = 7 * kSpan;

std::vector<Points> Take(std::vector<path_t> paths) {
  std::vector<Points> lines;
  for (const path_t& p : paths) lines.emplace_back(p.points, p.points + p.count);
  FreeContourPaths(paths);
  return lines;
}

std::vector<Points> Trace(const RasterMapData& raster, double level) {
  ContourGrid grid;
  EXPECT_TRUE(grid.Init(raster));
  return Take(TraceContours(grid, {0, 0, raster.width - 1, raster.height - 1}, level));
}

bool Closed(const Points& line) { return line.size() > 2 && line.front() == line.back(); }

// Twice the signed area: positive when the ring turns anticlockwise (y northward).
double Area(const Points& ring) {
  double area = 0;
  for (size_t i = 0; i + 1 < ring.size(); ++i)
    area += double(ring[i].x) * ring[i + 1].y - double(ring[i + 1].x) * ring[i].y;
  return area;
}

std::vector<int16_t> Filled(int count, int16_t value) { return std::vector<int16_t>(count, value); }

TEST(ContourGrid, KeepsTheRangesOfValidSamples) {
  RefPtr<RasterMapData> raster = MakeRaster(kTile, 3, 3, {5, -32768, 9, -32768, -32768, -32768, -2, 4, 1});
  ContourGrid grid;
  ASSERT_TRUE(grid.Init(*raster));
  EXPECT_TRUE(grid.hasHoles);
  EXPECT_EQ(grid.lowest, -2);
  EXPECT_EQ(grid.highest, 9);
  EXPECT_EQ(grid.rowLowest, (std::vector<int16_t>{5, 32767, -2}));
  EXPECT_EQ(grid.rowHighest, (std::vector<int16_t>{9, -32768, 4}));
  raster->format = 2;
  ContourGrid other;
  EXPECT_FALSE(other.Init(*raster));
  EXPECT_EQ(other.raster, nullptr);
}

TEST(Contours, SingleHighSampleGivesOneClosedRingAnticlockwise) {
  std::vector<int16_t> samples = Filled(25, 0);
  samples[12] = 100;
  RefPtr<RasterMapData> raster = MakeRaster(kTile, 5, 5, samples);
  std::vector<Points> lines = Trace(*raster, 50);
  ASSERT_EQ(lines.size(), 1u);
  ASSERT_EQ(lines[0].size(), 5u);
  EXPECT_TRUE(Closed(lines[0]));
  // Higher ground on the left: round a peak anticlockwise.
  EXPECT_GT(Area(lines[0]), 0);
  // Half way between the peak and its four neighbours.
  const double dx = (kSpan - 1) / 4;
  for (const Vec2Ci& p : lines[0]) {
    const double ex = std::abs(p.x - (kX0 + 2 * dx)), ey = std::abs(p.y - (kY0 + 2 * dx));
    EXPECT_NEAR(std::max(ex, ey), dx / 2, 1);
    EXPECT_NEAR(std::min(ex, ey), 0, 1);
  }
  // Over the tile's box the same.
  ContourGrid grid;
  grid.Init(*raster);
  EXPECT_EQ(Take(TraceContoursInBox(grid, 50, kX0, kY0, kX0 + kSpan - 1, kY0 + kSpan - 1)), lines);
}

TEST(Contours, PitGoesClockwise) {
  std::vector<int16_t> samples = Filled(25, 100);
  samples[12] = 0;
  std::vector<Points> lines = Trace(*MakeRaster(kTile, 5, 5, samples), 50);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(Closed(lines[0]));
  EXPECT_LT(Area(lines[0]), 0);
}

TEST(Contours, SlopeGivesOneOpenLineWithTheHighSideOnTheLeft) {
  // West half high: the line runs from the south edge to the north edge.
  std::vector<int16_t> samples;
  for (int r = 0; r < 5; ++r) samples.insert(samples.end(), {100, 100, 0, 0});
  std::vector<Points> lines = Trace(*MakeRaster(kTile, 4, 5, samples), 25);
  ASSERT_EQ(lines.size(), 1u);
  ASSERT_EQ(lines[0].size(), 5u);
  const double dx = (kSpan - 1) / 3, dy = (kSpan - 1) / 4;
  EXPECT_EQ(lines[0].front().y, static_cast<uint32_t>(kY0));
  EXPECT_EQ(lines[0].back().y, static_cast<uint32_t>(kY0 + 4 * dy));
  for (const Vec2Ci& p : lines[0]) EXPECT_EQ(p.x, static_cast<uint32_t>(kX0 + dx + 0.75 * dx));

  // A hole on the line's way cuts it in two; the cells around the hole give nothing.
  samples[2 * 4 + 1] = kNoElevation;
  lines = Trace(*MakeRaster(kTile, 4, 5, samples), 25);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].size(), 2u);
  EXPECT_EQ(lines[1].size(), 2u);
  EXPECT_FALSE(Closed(lines[0]));
  EXPECT_FALSE(Closed(lines[1]));
}

// Which edges of the one cell a line starts and ends on.
std::string EdgesOf(const Points& line) {
  auto edge = [](const Vec2Ci& p) {
    if (p.x == static_cast<uint32_t>(kX0)) return 'W';
    if (p.y == static_cast<uint32_t>(kY0)) return 'S';
    if (p.y >= static_cast<uint32_t>(kY0 + kSpan - 2)) return 'N';
    return 'E';
  };
  return std::string{edge(line.front()), '>', edge(line.back())};
}

TEST(Contours, SaddlesFollowTheMeanOfTheCorners) {
  struct Case {
    std::vector<int16_t> northFirst;  // nw, ne, sw, se
    double level;
    std::vector<std::string> lines;
  } cases[] = {
      // North-west and south-east high; the mean 50 is not above 50.
      {{100, 0, 0, 100}, 50, {"W>N", "E>S"}},
      {{100, 0, 0, 100}, 40, {"W>S", "E>N"}},
      // South-west and north-east high.
      {{0, 100, 100, 0}, 50, {"S>W", "N>E"}},
      {{0, 100, 100, 0}, 40, {"N>W", "S>E"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    std::vector<std::string> edges;
    for (const Points& line : Trace(*MakeRaster(kTile, 2, 2, c.northFirst), c.level)) {
      EXPECT_EQ(line.size(), 2u);
      edges.push_back(EdgesOf(line));
    }
    EXPECT_EQ(edges, c.lines);
  }
}

TEST(Contours, LevelsOutsideTheSamplesGiveNothing) {
  std::vector<int16_t> samples = Filled(25, 10);
  samples[3] = 20;
  RefPtr<RasterMapData> raster = MakeRaster(kTile, 5, 5, samples);
  EXPECT_TRUE(Trace(*raster, 20).empty());
  EXPECT_TRUE(Trace(*raster, 9.5).empty());
  EXPECT_TRUE(Trace(*raster, 1e9).empty());
  EXPECT_TRUE(Trace(*raster, -1e9).empty());
  EXPECT_TRUE(Trace(*raster, NAN).empty());
  ContourGrid grid;
  grid.Init(*raster);
  EXPECT_TRUE(Take(TraceContours(grid, {2, 2, 2, 4}, 15)).empty());
  EXPECT_TRUE(Take(TraceContoursInBox(grid, 15, 0, 0, 10, 10)).empty());  // far west and south
}

// Over real-looking terrain (the decoder's hills image: hills, a pit, a flat mesa and a
// flat sea strip), every edge crossing of the level is on exactly one line, lines step
// from cell to cell, and only lines that reach the border stay open.
TEST(Contours, EveryCrossingOfTheHillsIsOnOneLine) {
  std::ifstream in(std::string(ORVANTA_TEST_DATA_DIR) + "/gfwx/hills_256x256.lossless.raw", std::ios::binary);
  std::vector<char> raw(std::istreambuf_iterator<char>(in), {});
  ASSERT_EQ(raw.size(), 256u * 256 * 2);
  std::vector<int16_t> samples(256 * 256);
  for (size_t i = 0; i < samples.size(); ++i)
    samples[i] = static_cast<int16_t>(static_cast<uint8_t>(raw[2 * i]) | static_cast<uint8_t>(raw[2 * i + 1]) << 8);
  RefPtr<RasterMapData> raster = MakeRaster(kTile, 256, 256, samples);
  const double d = (kSpan - 1) / 255;
  // Levels between samples, so that no two crossings can fall on one corner; at the
  // levels of the flats below, lines may touch themselves at a corner.
  for (double level : {-150.5, -11.5, 0.5, 37.25, 150.5, 299.5}) {
    SCOPED_TRACE(level);
    const int g = static_cast<int>(std::floor(level));
    size_t crossings = 0;
    for (int r = 0; r < 256; ++r) {
      for (int c = 0; c < 256; ++c) {
        const bool above = samples[r * 256 + c] > g;
        if (c + 1 < 256 && above != (samples[r * 256 + c + 1] > g)) ++crossings;
        if (r + 1 < 256 && above != (samples[(r + 1) * 256 + c] > g)) ++crossings;
      }
    }
    std::vector<Points> lines = Trace(*raster, level);
    size_t points = 0;
    for (const Points& line : lines) {
      ASSERT_GE(line.size(), 2u);
      points += Closed(line) ? line.size() - 1 : line.size();
      for (size_t i = 0; i + 1 < line.size(); ++i) {
        EXPECT_LE(std::abs(double(line[i + 1].x) - line[i].x), d + 1);
        EXPECT_LE(std::abs(double(line[i + 1].y) - line[i].y), d + 1);
      }
      if (Closed(line)) continue;
      for (const Vec2Ci& end : {line.front(), line.back()}) {
        const bool onBorder =
            end.x <= kX0 + 1 || end.x >= kX0 + 255 * d - 1 || end.y <= kY0 + 1 || end.y >= kY0 + 255 * d - 1;
        EXPECT_TRUE(onBorder) << end.x - kX0 << "," << end.y - kY0;
      }
    }
    EXPECT_GT(crossings, 0u);
    EXPECT_EQ(points, crossings);
  }
  for (double level : {-12.0, 300.0}) {
    size_t points = 0;
    for (const Points& line : Trace(*raster, level)) points += line.size();
    EXPECT_GT(points, 100u);
  }
  EXPECT_TRUE(Trace(*raster, 333).empty());  // above the mesa
}

// A source of elevation tiles at zoom 12 over a block of columns and rows.
class RasterSource : public DataProvider {
 public:
  RasterSource() {
    name = "dem";
    minZoom = 9;
    maxZoom = 14;
  }
  tile_descriptor_t TileAtPoint(Vec2Ci p) const override {
    tile_descriptor_t t = TileAtWorldPoint(12, p);
    if (t.x < 100 || t.x > 101 || t.y < 200 || t.y > 201) return {0xffffffffu, 0, 0};
    return t;
  }
  bool HasTile(const tile_descriptor_t& t) const override { return t.x == 100; }
};

class ContourProvider : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    director_init();
    // The bundle's schema every time: other tests of this program register an "osm" of
    // their own, without the elevation keys, and which of them ran before depends on the
    // order their files are linked in.
    LoadMetadataSet(std::string(ORVANTA_BUNDLE_DIR) + "/metadata/osm.json");
  }

  void SetUp() override {
    osm_ = FindMetadataSet("osm");
    ASSERT_NE(osm_, nullptr);
    elevation_ = osm_->FindKey("elevation");
    index_ = osm_->FindKey("index");
    source_ = new RasterSource;
    source_->metadata = osm_;
  }

  RefPtr<ContourDataProvider> Make(int32_t unit, int32_t interval, std::vector<int32_t> indexValues = {},
                                   std::vector<int32_t> skipValues = {}) {
    RefPtr<ContourDataProvider> provider(
        new ContourDataProvider(source_.get(), unit, interval, std::move(indexValues), std::move(skipValues), 12));
    provider->dataTileCache = &cache_;
    return provider;
  }

  // Caches a raster for the source tile (12, 100, 200), the contour tile of the same place.
  void Cache(int32_t width, int32_t height, const std::vector<int16_t>& northFirst) {
    RefPtr<RasterMapData> raster = MakeRaster(kSourceTile, width, height, northFirst);
    raster->provider = source_.get();
    cache_.Add(raster);
  }

  struct Level {
    int32_t elevation;
    std::string index;  // empty when none
    std::vector<Points> lines;
  };
  std::vector<Level> Levels(const RefPtr<MapData>& data) {
    std::vector<Level> levels;
    if (!data) return levels;
    EXPECT_EQ(data->kind, kMapDataVector);
    const auto& vector = static_cast<const VectorMapData&>(*data);
    EXPECT_EQ(vector.mode, kObjectListPerObject);
    const map_obj_list_t* ways = vector.lists[1];
    if (!ways) return levels;
    for (uint32_t i = 0; i < ways->count; ++i) {
      const auto* way = static_cast<const way_t*>(ways->objects[i]);
      Level level{};
      const feature_set_t* tags = way->features;
      for (uint8_t t = 0; t < tags->count; ++t) {
        feature_t tag = tags->tags[t];
        if (tag.key == elevation_) level.elevation = tag.value.i;
        if (tag.key == index_) level.index = tag.value.str;
      }
      EXPECT_EQ(WayInnerPathCount(way), 0u);
      for (unsigned p = 0; p < WayOuterPathCount(way); ++p) {
        const path_t& path = WayOuterPaths(way)[p];
        level.lines.emplace_back(path.points, path.points + path.count);
      }
      EXPECT_EQ(way->bounds, PackTileBounds(kSourceTile, GetMapObjectBounds(way, nullptr)));
      levels.push_back(level);
    }
    return levels;
  }

  static std::vector<int32_t> Elevations(const std::vector<Level>& levels) {
    std::vector<int32_t> out;
    for (const Level& l : levels) out.push_back(l.elevation);
    return out;
  }

  static constexpr tile_descriptor_t kSourceTile{12, 100, 200};
  MetadataSet* osm_ = nullptr;
  uint16_t elevation_ = 0, index_ = 0;
  RefPtr<RasterSource> source_;
  DataTileCache cache_;
};

TEST_F(ContourProvider, TakesItsNameZoomAndSchemaFromTheSource) {
  RefPtr<ContourDataProvider> provider(new ContourDataProvider(source_.get(), kContourMetres, 50, {}, {}, -1));
  EXPECT_EQ(provider->name, "dem:contour_gen");
  EXPECT_EQ(provider->kind, kProviderContour);
  EXPECT_EQ(provider->level, 9);
  EXPECT_EQ(provider->minZoom, 9);
  EXPECT_EQ(provider->maxZoom, 14);
  EXPECT_EQ(provider->metadata.get(), osm_);
  EXPECT_TRUE(provider->path.empty());
  EXPECT_TRUE(provider->Open());

  RefPtr<ContourDataProvider> orphan(new ContourDataProvider(nullptr, kContourMetres, 50, {}, {}, 12));
  EXPECT_EQ(orphan->name, ":contour_gen");
  EXPECT_FALSE(orphan->HasTile({12, 100, 200}));
  EXPECT_EQ(orphan->LoadTile({12, 100, 200}), nullptr);
  EXPECT_EQ(orphan->CountTilesInBounds({{{0, 0}, {4294967295.0, 4294967295.0}}}), 0u);
}

TEST_F(ContourProvider, TilesAreThoseWhoseCentreTheSourceHas) {
  RefPtr<ContourDataProvider> provider = Make(kContourMetres, 50);
  // Zoom 13 contours over a zoom 12 source.
  provider->level = 13;
  const Vec2Ci p{200u << 19 | 12345, 400u << 19 | 999};
  const tile_descriptor_t t = provider->TileAtPoint(p);
  EXPECT_EQ(t.zoom, 13u);
  EXPECT_EQ(t.x, 200);
  EXPECT_EQ(t.y, 400);
  // The source's block of 2 x 2 tiles at zoom 12 is 4 x 4 at zoom 13.
  const Bounds2Cd around{{{99.0 * 1048576, 199.0 * 1048576}, {103.0 * 1048576, 203.0 * 1048576}}};
  EXPECT_EQ(provider->CountTilesInBounds(around), 16u);
  std::vector<tile_descriptor_t> tiles;
  provider->EnumerateTilesInBounds(
      [&](tile_descriptor_t tile) {
        tiles.push_back(tile);
        return tiles.size() == 2;
      },
      around);
  ASSERT_EQ(tiles.size(), 2u);
  EXPECT_EQ(tiles[0].x, 200);
  EXPECT_EQ(tiles[1].x, 201);
  EXPECT_TRUE(provider->HasTile({13, 201, 401}));   // source column 100 is on disk
  EXPECT_FALSE(provider->HasTile({13, 202, 401}));  // column 101 is not
  EXPECT_FALSE(provider->HasTile({13, 0, 0}));      // no source tile there
}

// A peak of 1000 m on a plain of 100 m: every level from 100 to 950 is one closed ring
// round the top, tagged with its elevation and, where 500 or 100 divides it, its index.
TEST_F(ContourProvider, PeakGivesClosedRingsAtEveryLevel) {
  const int n = 65;
  std::vector<int16_t> samples;
  for (int r = 0; r < n; ++r) {
    for (int c = 0; c < n; ++c) {
      const double d2 = (c - 32) * (c - 32) + (r - 30) * (r - 30);
      samples.push_back(static_cast<int16_t>(std::max(100.0, std::round(1000 * std::exp(-d2 / 150)))));
    }
  }
  Cache(n, n, samples);
  RefPtr<ContourDataProvider> provider = Make(kContourMetres, 50, {500, 100});
  RefPtr<MapData> data = provider->LoadTile(kSourceTile);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->provider.get(), provider.get());
  EXPECT_EQ(data->metadata.get(), osm_);
  std::vector<Level> levels = Levels(data);
  ASSERT_EQ(levels.size(), 18u);
  for (size_t i = 0; i < levels.size(); ++i) {
    const Level& level = levels[i];
    SCOPED_TRACE(level.elevation);
    EXPECT_EQ(level.elevation, 100 + 50 * static_cast<int>(i));
    EXPECT_EQ(level.index, level.elevation % 500 == 0 ? "500m" : level.elevation % 100 == 0 ? "100m" : "");
    ASSERT_EQ(level.lines.size(), 1u);
    EXPECT_TRUE(Closed(level.lines[0]));
    EXPECT_GT(Area(level.lines[0]), 0);
  }
}

TEST_F(ContourProvider, LevelsRunFromTheLowestSampleToBelowTheHighest) {
  // Samples 100 and 200 only: 100 and 150 (200 would need a sample above it).
  std::vector<int16_t> samples;
  for (int r = 0; r < 4; ++r) samples.insert(samples.end(), {100, 100, 200, 200});
  Cache(4, 4, samples);
  EXPECT_EQ(Elevations(Levels(Make(kContourMetres, 50)->LoadTile(kSourceTile))), (std::vector<int32_t>{100, 150}));
  EXPECT_EQ(Elevations(Levels(Make(kContourMetres, 50, {}, {100})->LoadTile(kSourceTile))),
            (std::vector<int32_t>{150}));
  EXPECT_EQ(Elevations(Levels(Make(kContourMetres, 50, {}, {0})->LoadTile(kSourceTile))),
            (std::vector<int32_t>{100, 150}));
  // -1 skips every level: an empty tile, not a missing one.
  RefPtr<MapData> none = Make(kContourMetres, 50, {}, {-1})->LoadTile(kSourceTile);
  ASSERT_NE(none, nullptr);
  EXPECT_TRUE(Levels(none).empty());
}

TEST_F(ContourProvider, FeetLevelsAreTracedInMetres) {
  // Samples 0 to 100 m rising eastward, one metre a column: hi is floor(99 x 3.28084)
  // = 324 ft, so the levels are 0, 100, 200 and 300 ft.
  const int n = 101;
  std::vector<int16_t> samples;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < n; ++c) samples.push_back(static_cast<int16_t>(c));
  Cache(n, 3, samples);
  std::vector<Level> levels = Levels(Make(kContourFeet, 100, {-1})->LoadTile(kSourceTile));
  ASSERT_EQ(Elevations(levels), (std::vector<int32_t>{0, 100, 200, 300}));
  const double span = 1048576.0, dx = (span - 1) / (n - 1), x0 = 100 * span;
  for (const Level& level : levels) {
    SCOPED_TRACE(level.elevation);
    EXPECT_EQ(level.index, "-1ft");
    ASSERT_EQ(level.lines.size(), 1u);
    const double metres = level.elevation * 0.30479999999999996;
    for (const Vec2Ci& p : level.lines[0]) EXPECT_NEAR(p.x, x0 + metres * dx, 1.0);
  }
}

TEST_F(ContourProvider, IndexTagsComeFromTheFirstDividingValue) {
  // 200 m to 1600 m eastward.
  const int n = 141;
  std::vector<int16_t> samples;
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < n; ++c) samples.push_back(static_cast<int16_t>(200 + 10 * c));
  Cache(n, 2, samples);
  std::vector<Level> levels = Levels(Make(kContourMetres, 50, {500, 100})->LoadTile(kSourceTile));
  ASSERT_EQ(levels.size(), 28u);  // 200 .. 1550
  for (const Level& level : levels) {
    const char* expected = level.elevation == 1500 ? "500m" : level.elevation == 300 ? "100m" : nullptr;
    if (expected || level.elevation == 250) {
      EXPECT_EQ(level.index, expected ? expected : "") << level.elevation;
    }
  }
}

TEST_F(ContourProvider, NoTileWithoutACachedRasterWithSamples) {
  RefPtr<ContourDataProvider> provider = Make(kContourMetres, 50);
  EXPECT_EQ(provider->LoadTile(kSourceTile), nullptr);  // nothing cached: never loads
  // Vector data for that tile is not elevation.
  RefPtr<VectorMapData> vector(new VectorMapData(kSourceTile, osm_, kObjectListPerObject));
  vector->provider = source_.get();
  cache_.Add(vector);
  EXPECT_EQ(provider->LoadTile(kSourceTile), nullptr);
  cache_.Clear();
  // A raster of holes only.
  Cache(3, 3, Filled(9, kNoElevation));
  EXPECT_EQ(provider->LoadTile(kSourceTile), nullptr);
  // Outside the source's tiles, and without a cache.
  EXPECT_EQ(provider->LoadTile({12, 500, 500}), nullptr);
  cache_.Clear();
  Cache(2, 2, {0, 10, 20, 30});
  EXPECT_NE(provider->LoadTile(kSourceTile), nullptr);
  provider->dataTileCache = nullptr;
  EXPECT_EQ(provider->LoadTile(kSourceTile), nullptr);
}

// An interval of 0 never steps past its first level; negative and too large ones cannot
// be stepped by either.
TEST_F(ContourProvider, RegressionRefusesIntervalsItCannotStepBy) {
  Cache(2, 2, {0, 10, 20, 30});
  for (int32_t interval : {0, -50, 32768, 1 << 30}) {
    SCOPED_TRACE(interval);
    RefPtr<ContourDataProvider> provider = Make(kContourMetres, interval);
    EXPECT_FALSE(provider->Open());
    EXPECT_EQ(provider->LoadTile(kSourceTile), nullptr);
  }
  EXPECT_TRUE(Make(kContourMetres, 32767)->Open());
}

}  // namespace
