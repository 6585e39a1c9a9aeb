/*
 * Tests the provider of tile datasets from the index file down to loaded tiles. The first tests
 * write tiny index and tile files into a temporary folder and check names, paths and presence.
 * MonacoSample then loads vector tiles from the bundled dataset, and ElevationDataset builds
 * raster tiles from a known plane and reads the heights back. A provider is created on an index
 * path, given its metadata where tiles are to be loaded, and opened before it is queried.
 * Enumerated tiles are checked against the files on disk or the list of tiles written.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "base/WorldCoordinates.h"
#include "data/Director.h"
#include "data/MetadataLoader.h"
#include "data/MetadataSet.h"
#include "data/RasterMapData.h"
#include "data/mcts/MCTSDataProvider.h"
#include "tests/support/TempDir.h"
#include "tools/elevation2mcts/ElevationTiles.h"

namespace {

namespace fs = std::filesystem;

// This is 2^32 - 1, the last coordinate of a 32-bit world axis, so the box below ends inside the
// last tile and not on the edge after it.
constexpr double kWorldMax = 4294967295.0;
const Bounds2Cd kWorld{{{0, 0}, {kWorldMax, kWorldMax}}};

std::vector<tile_descriptor_t> Enumerate(const DataProvider& provider, const Bounds2Cd& box) {
  std::vector<tile_descriptor_t> tiles;
  provider.EnumerateTilesInBounds(
      [&](tile_descriptor_t tile) {
        // Returning false lets the enumeration go on; true would cut it short.
        tiles.push_back(tile);
        return false;
      },
      box);
  return tiles;
}

// Compares zoom, x and y and nothing else of the descriptor.
bool SameTile(const tile_descriptor_t& a, const tile_descriptor_t& b) {
  return a.zoom == b.zoom && a.x == b.x && a.y == b.y;
}

TEST(MCTSDataProvider, PartFilesNameTheTileKeyAndSuffix) {
  testsupport::TempDir dir;
  // The first line holds the version, 4, and then pairs of part name and suffix. The second cuts
  // tile 0/0/0 down to zoom 12, where the tile used below lies.
  testsupport::WriteFile(dir.file("set.mcts"), "4 mbt .mbt mbt_aux .mat.gz\n0 0 0 12\n");
  RefPtr<MCTSDataProvider> provider(new MCTSDataProvider(dir.file("set.mcts")));
  EXPECT_EQ(provider->kind, kProviderMCTS);
  EXPECT_EQ(provider->tileFolder, dir.file("set"));
  // Nothing is read before Open.
  EXPECT_FALSE(provider->HasPart(kMCTSPartMBT));
  EXPECT_FALSE(provider->HasTile({12, 2200, 2650}));
  ASSERT_TRUE(provider->Open());

  const tile_descriptor_t tile{12, 2200, 2650};
  EXPECT_TRUE(provider->HasPart(kMCTSPartMBT));
  EXPECT_TRUE(provider->HasPart(kMCTSPartAux));
  EXPECT_FALSE(provider->HasPart(kMCTSPartGeometry));
  EXPECT_FALSE(provider->HasPart(kMCTSPartRaster));
  EXPECT_FALSE(provider->HasPart(4));
  EXPECT_EQ(provider->GetTileFileName(tile, kMCTSPartMBT), "12_2200_2650.mbt");
  EXPECT_EQ(provider->GetTileFileName(tile, kMCTSPartAux), "12_2200_2650.mat.gz");
  // The folder is the index path without its extension, so set.mcts keeps its tiles in set/.
  EXPECT_EQ(provider->GetTilePath(tile, kMCTSPartMBT), dir.file("set/12_2200_2650.mbt"));

  // Every part the index names must be there.
  EXPECT_FALSE(provider->HasTile(tile));
  testsupport::WriteFile(dir.file("set/12_2200_2650.mbt"), "x");
  // With the vector file alone the tile still does not count as present, since the index also
  // names an aux suffix.
  EXPECT_FALSE(provider->HasTile(tile));
  testsupport::WriteFile(dir.file("set/12_2200_2650.mat.gz"), "x");
  EXPECT_TRUE(provider->HasTile(tile));
  // A tile file that is not a tile loads nothing.
  EXPECT_EQ(provider->LoadTile(tile), nullptr);
}

// With no suffix in the index there is no file that could be missing, so HasTile holds for a tile
// that has nothing on disk. The file name then ends after the y number.
TEST(MCTSDataProvider, IndexWithoutPartsHasEveryTileAndLoadsNone) {
  testsupport::TempDir dir;
  testsupport::WriteFile(dir.file("set.mcts"), "4\n");
  RefPtr<MCTSDataProvider> provider(new MCTSDataProvider(dir.file("set.mcts")));
  ASSERT_TRUE(provider->Open());
  EXPECT_TRUE(provider->HasTile({7, 1, 2}));
  EXPECT_EQ(provider->LoadTile({7, 1, 2}), nullptr);
  EXPECT_EQ(provider->GetTileFileName({7, 1, 2}, kMCTSPartRaster), "7_1_2");
}

// After a failed Open, Index() still returns an object, with version 0. HasTile answers false
// here, unlike for an index that was read but names no parts.
TEST(MCTSDataProvider, UnreadableIndexHasNoTiles) {
  testsupport::TempDir dir;
  RefPtr<MCTSDataProvider> provider(new MCTSDataProvider(dir.file("missing.mcts")));
  EXPECT_FALSE(provider->Open());
  EXPECT_EQ(provider->Index()->version, 0);
  EXPECT_FALSE(provider->HasTile({0, 0, 0}));
  EXPECT_EQ(provider->LoadTile({0, 0, 0}), nullptr);
}

TEST(MCTSDataProvider, OpensAgainOnANewIndexPath) {
  testsupport::TempDir dir;
  testsupport::WriteFile(dir.file("v1/set.mcts"), "4 mbt .mbt\n");
  testsupport::WriteFile(dir.file("v2/set.mcts"), "4 raster .gfwx\n0 0 0 3\n");
  testsupport::WriteFile(dir.file("v2/set/3_1_1.gfwx"), "x");
  RefPtr<MCTSDataProvider> provider(new MCTSDataProvider(dir.file("v1/set.mcts")));
  ASSERT_TRUE(provider->Open());
  // A reader holding the old index keeps it while the provider moves on.
  std::shared_ptr<const MCTSIndex> old = provider->Index();
  // Changes the path and the tile folder at once, but the new index has to be read by another
  // Open.
  provider->SetIndexPath(dir.file("v2/set.mcts"));
  EXPECT_EQ(provider->path, dir.file("v2/set.mcts"));
  EXPECT_EQ(provider->tileFolder, dir.file("v2/set"));
  ASSERT_TRUE(provider->Open());
  EXPECT_EQ(old->suffixes[kMCTSPartMBT], ".mbt");
  // The vector suffix of the first index must not carry over into the second, which names a raster
  // part only.
  EXPECT_FALSE(provider->HasPart(kMCTSPartMBT));
  EXPECT_EQ(provider->GetTilePath({3, 1, 1}, kMCTSPartRaster), dir.file("v2/set/3_1_1.gfwx"));
  EXPECT_TRUE(provider->HasTile({3, 1, 1}));
  EXPECT_EQ(provider->TileAtPoint({0, 0}).zoom, 3u);
}

class MonacoSample : public ::testing::Test {
 protected:
  // Runs once before the first test of the suite, so the schema is loaded a single time. That is
  // why schema_ is static.
  static void SetUpTestSuite() {
    director_init();
    schema_ = LoadMetadataSet(std::string(ORVANTA_BUNDLE_DIR) + "/metadata/osm.json");
  }
  static MetadataSet* schema_;
};
MetadataSet* MonacoSample::schema_ = nullptr;

TEST_F(MonacoSample, CityDatasetServesItsTiles) {
  // The schema is null if the bundle could not be read, so the test ends here instead of failing
  // later in a less clear way.
  ASSERT_NE(schema_, nullptr);
  RefPtr<MCTSDataProvider> provider(
      new MCTSDataProvider(std::string(ORVANTA_BUNDLE_DIR) + "/sample-data/monaco/ov_city.mcts"));
  // Set before the first load, so that the tiles are read with this schema.
  provider->metadata = schema_;
  ASSERT_TRUE(provider->Open());

  // The Prince's Palace.
  const Vec2Ci palace = LonLatToWorldCi(7.4204, 43.7314);
  const tile_descriptor_t tile = provider->TileAtPoint(palace);
  // The exact zoom depends on how the index cuts the pyramid at this place, so a range is
  // accepted.
  ASSERT_GE(tile.zoom, 14u);
  ASSERT_LE(tile.zoom, 15u);
  ASSERT_TRUE(provider->HasTile(tile));
  RefPtr<VectorMapData> data = provider->LoadVectorTile(tile);
  ASSERT_NE(data, nullptr);
  EXPECT_TRUE(SameTile(data->tile, tile));
  EXPECT_EQ(data->provider.get(), provider.get());
  size_t objects = 0;
  // A data source without objects in this tile may have a null list.
  for (const map_obj_list_t* list : data->lists) objects += list ? list->count : 0;
  EXPECT_GT(objects, 100u);
  EXPECT_TRUE(provider->LoadAux(*data));

  // The overload with a context takes options in and hands results back: the caller sets the tile
  // and the label option, and the provider fills in the path checked below.
  MBTLoadContext context;
  context.tile = tile;
  context.labelPointsOnly = true;
  RefPtr<VectorMapData> labels = provider->LoadTile(context);
  ASSERT_NE(labels, nullptr);
  EXPECT_EQ(context.path, provider->GetTilePath(tile, kMCTSPartMBT));
  EXPECT_EQ(labels->provider.get(), provider.get());

  // Every tile over Monaco that the index lists as data is on disk and loads.
  Bounds2Cd monaco = LonLatBoundsToWorld(7.409, 43.725, 7.439, 43.752);
  std::vector<tile_descriptor_t> tiles = Enumerate(*provider, monaco);
  ASSERT_FALSE(tiles.empty());
  bool palaceListed = false;
  for (const tile_descriptor_t& t : tiles) {
    // Ties the two lookups together: the tile found by point must also turn up when the area is
    // enumerated.
    palaceListed = palaceListed || SameTile(t, tile);
    if (!provider->HasTile(t)) continue;
    EXPECT_NE(provider->LoadTile(t), nullptr) << t.zoom << "/" << t.x << "/" << t.y;
  }
  EXPECT_TRUE(palaceListed);

  // Over the whole world the index lists exactly the tiles on disk.
  size_t files = 0;
  // Counting by extension leaves other part files out. Equal counts, together with the presence
  // check for each listed tile, tie the index to the folder.
  for (const auto& entry : fs::directory_iterator(provider->tileFolder)) files += entry.path().extension() == ".mbt";
  std::vector<tile_descriptor_t> world = Enumerate(*provider, kWorld);
  EXPECT_EQ(world.size(), files);
  for (const tile_descriptor_t& t : world) EXPECT_TRUE(provider->HasTile(t)) << t.zoom << "/" << t.x << "/" << t.y;
}

// A dataset of elevation tiles made by the tool: a plane tilted in longitude and
// latitude, which bilinear resampling keeps (up to rounding).
class ElevationDataset : public ::testing::Test {
 protected:
  // Serves both to fill the grid and to give the expected heights. At 7.44, 43.74 it is 200 + 120
  // + 60 = 380. Over the grid it runs from 140 to 620, well within 16 bits.
  static double Plane(double lon, double lat) { return 200 + 3000 * (lon - 7.40) + 1500 * (lat - 43.70); }

  // Runs before each test of the fixture, so a test gets a freshly written dataset and its own
  // provider.
  void SetUp() override {
    elevation2mcts::Grid grid;
    grid.width = 61;
    grid.height = 41;
    grid.west = 7.38;
    grid.east = 7.50;
    grid.south = 43.70;
    grid.north = 43.78;
    for (uint32_t r = 0; r < grid.height; ++r) {
      // Row 0 is the northern edge and rows go south. Dividing by height - 1 puts the last row
      // exactly on the southern edge: 0.08 degrees over 40 steps is 0.002 per row, the same
      // spacing as between columns.
      const double lat = grid.north - r * (grid.north - grid.south) / (grid.height - 1);
      for (uint32_t c = 0; c < grid.width; ++c) {
        const double lon = grid.west + c * (grid.east - grid.west) / (grid.width - 1);
        grid.samples.push_back(static_cast<int16_t>(std::lround(Plane(lon, lat))));
      }
    }
    elevation2mcts::Options options;
    options.outputDir = dir_.path().string();
    options.name = "dem";
    options.zoom = 12;
    options.size = 65;
    std::string error;
    ASSERT_TRUE(elevation2mcts::WriteDataset({grid}, options, &report_, &error)) << error;
    provider_ = new MCTSDataProvider(dir_.file("dem.mcts"));
    provider_->metadata = FindMetadataSet(nullptr);
    ASSERT_TRUE(provider_->Open());
  }

  // Declared first and therefore destroyed last, after provider_ has given up its reference.
  testsupport::TempDir dir_;
  elevation2mcts::Report report_;
  RefPtr<MCTSDataProvider> provider_;
};

TEST_F(ElevationDataset, ServesRastersWhoseSamplesAreTheElevation) {
  EXPECT_TRUE(provider_->HasPart(kMCTSPartRaster));
  EXPECT_FALSE(provider_->HasPart(kMCTSPartMBT));
  ASSERT_FALSE(report_.tiles.empty());

  const Vec2Ci point = LonLatToWorldCi(7.44, 43.74);
  const tile_descriptor_t tile = provider_->TileAtPoint(point);
  ASSERT_EQ(tile.zoom, 12u);
  ASSERT_TRUE(provider_->HasTile(tile));
  RefPtr<MapData> data = provider_->LoadTile(tile);
  ASSERT_NE(data, nullptr);
  // Guards the static_cast to RasterMapData further down.
  ASSERT_EQ(data->kind, kMapDataRaster);
  EXPECT_TRUE(SameTile(data->tile, tile));
  EXPECT_EQ(data->provider.get(), provider_.get());
  EXPECT_EQ(data->metadata.get(), provider_->metadata.get());
  // Asking for a vector tile where the index has raster data gives null, not a raster in disguise.
  EXPECT_EQ(provider_->LoadVectorTile(tile), nullptr);
  const auto& raster = static_cast<const RasterMapData&>(*data);
  ASSERT_EQ(raster.width, 65);
  ASSERT_EQ(raster.height, 65);

  // At every sample position the elevation is that sample, and it is the plane's height.
  const double span = 1048576.0, step = (span - 1) / 64;
  int valid = 0;
  // Steps of 4 visit 17 positions per axis, 289 in all.
  for (int r = 0; r < 65; r += 4) {
    for (int c = 0; c < 65; c += 4) {
      // A zoom 12 tile spans 2^20 = 1048576 units, and 65 samples have 64 gaps. With step = (span
      // - 1) / 64, column 0 falls on the first coordinate of the tile and column 64 on the last,
      // so no position slips into the next tile.
      const double x = tile.x * span + c * step, y = tile.y * span + r * step;
      // Stored rows run against world y: r = 0 reads row 64 and r = 64 reads row 0.
      const int16_t sample = raster.StoredSample(c, 64 - r);
      const double elevation = raster.ElevationAt(x, y);
      // Places without data must come back as NaN, not as the marker value taken for a height.
      if (sample == kNoElevation) {
        EXPECT_TRUE(std::isnan(elevation));
        continue;
      }
      ++valid;
      EXPECT_EQ(elevation, sample) << c << "," << r;
      Vec2Cd lonLat{x, y};
      ASSERT_TRUE(WorldToLonLatInPlace(&lonLat));
      // The grid heights are rounded by up to 0.5, and storing the resampled height as a whole
      // number can add another 0.5. The remaining 0.01 is slack.
      EXPECT_NEAR(elevation, Plane(lonLat.x, lonLat.y), 1.01) << c << "," << r;
    }
  }
  // Keeps the loop from passing when nearly all positions had no data.
  EXPECT_GT(valid, 100);
  // This point need not fall on a sample, so the height is interpolated and the tolerance is
  // wider. The plane gives 380 here.
  EXPECT_NEAR(raster.ElevationAt(point.x, point.y), Plane(7.44, 43.74), 3);
}

TEST_F(ElevationDataset, IndexListsOnlyTheTilesWithData) {
  // Far from the data the index has no tile, and the whole world enumerates exactly the
  // written tiles.
  EXPECT_EQ(provider_->TileAtPoint(LonLatToWorldCi(-70, -20)).zoom, 0xffffffffu);
  std::vector<tile_descriptor_t> tiles = Enumerate(*provider_, kWorld);
  // Enumeration and tool may list tiles in different orders, so both lists are sorted by zoom,
  // then y, then x before they are compared by position.
  auto order = [](const tile_descriptor_t& a, const tile_descriptor_t& b) {
    return std::tie(a.zoom, a.y, a.x) < std::tie(b.zoom, b.y, b.x);
  };
  std::sort(tiles.begin(), tiles.end(), order);
  std::vector<tile_descriptor_t> written = report_.tiles;
  std::sort(written.begin(), written.end(), order);
  // Must be an ASSERT, because the loop indexes both lists with one counter.
  ASSERT_EQ(tiles.size(), written.size());
  for (size_t i = 0; i < tiles.size(); ++i) {
    EXPECT_TRUE(SameTile(tiles[i], written[i]));
    EXPECT_TRUE(provider_->HasTile(tiles[i]));
  }
}

}  // namespace
