/*
 * Tests a provider that serves a single tile file for the whole map, whichever tile or box it is
 * asked for. The fixture writes real files into a temporary directory: a tile holding one object,
 * and a separate file for that object's aux value. A load reads the tile and links the result back
 * to its provider, but the aux value stays without data until LoadAux has run. A stub provider
 * with raster data covers the refusal to return anything but vector tiles.
 */
#include "data/DataProvider.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "data/Director.h"
#include "tests/data/TileTestSupport.h"
#include "tests/support/TempDir.h"
#include "tools/mbt_writer/MBTWriter.h"

namespace {

// Holds no samples; its kind alone is what the vector-only test needs.
class RasterData : public MapData {
 public:
  RasterData() : MapData(kMapDataRaster, {0, 0, 0}, nullptr) {}
};

// A provider whose tiles are raster data.
class RasterProvider : public DataProvider {
 public:
  using DataProvider::LoadTile;
  // An override hides the base class's other LoadTile overloads, so the using declaration above is
  // needed to keep the context form callable here.
  RefPtr<MapData> LoadTile(const tile_descriptor_t&) override { return RefPtr<MapData>(new RasterData); }
};

class DataProviderTest : public testing::Test {
 protected:
  void SetUp() override {
    director_init();
    schema_ = tiletest::Schema();
  }

  // A tile with one point of interest that carries an aux value.
  void WriteTile(const std::string& path, const std::string& auxPath) {
    mbt::Tile tile;
    tile.tile = {14, 8710, 10400};
    tile.flags = kMBTFlagAuxFeatures;
    mbt::Section pois;
    pois.kind = 0;
    pois.name = "provider_poi";
    mbt::Object poi;
    poi.point = {5, 6};
    poi.tags = {mbt::MakeTag(schema_, tiletest::kArticle, "About this place")};
    pois.objects = {poi};
    mbt::ShareTagSets(&pois);
    tile.sections = {pois};
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::filesystem::create_directories(std::filesystem::path(auxPath).parent_path());
    // A fatal assertion in a helper returns from the helper only; the calling test carries on.
    ASSERT_TRUE(mbt::WriteTileFiles(tile, path, auxPath));
  }

  // Expects a tile written by WriteTile: the list is picked by the id of that section's name, then
  // the first tag of the first object is taken, with no null checks on the way.
  static const feature_aux_t* Aux(const VectorMapData& data) {
    return data.lists[find_ds("provider_poi")->id]->objects[0]->features->tags[0].value.aux;
  }

  MetadataSet* schema_ = nullptr;
  testsupport::TempDir dir_;
};

TEST_F(DataProviderTest, StartsWithTheDefaults) {
  RefPtr<DataProvider> provider(new DataProvider("x.mbt", schema_));
  EXPECT_EQ(provider->path, "x.mbt");
  EXPECT_EQ(provider->name, "");
  EXPECT_EQ(provider->minZoom, 0);
  EXPECT_EQ(provider->maxZoom, 19);
  EXPECT_EQ(provider->overlay, 0);
  EXPECT_EQ(provider->required, 0);
  EXPECT_EQ(provider->disabled, 0);
  EXPECT_EQ(provider->kind, kProviderSingleFile);
  EXPECT_EQ(provider->metadata.get(), schema_);
  // Open succeeds although the test never creates x.mbt.
  EXPECT_TRUE(provider->Open());
}

TEST_F(DataProviderTest, OneFileIsTheOneTileEverywhere) {
  RefPtr<DataProvider> provider(new DataProvider(dir_.file("t.mbt"), schema_));
  tile_descriptor_t tile = provider->TileAtPoint({123456, 654321});
  EXPECT_EQ(tile.zoom, 0u);
  EXPECT_EQ(tile.x, 0);
  EXPECT_EQ(tile.y, 0);
  for (Bounds2Cd box : {Bounds2Cd{{{0, 0}, {1, 1}}}, Bounds2Cd{{{-1e12, -1e12}, {1e12, 1e12}}}, Bounds2Cd::Empty()}) {
    EXPECT_EQ(provider->CountTilesInBounds(box), 1u);
  }
  int calls = 0;
  // The comma operator counts the call and then returns true.
  provider->EnumerateTilesInBounds([&](tile_descriptor_t) { return ++calls, true; }, {});
  EXPECT_EQ(calls, 1);
}

TEST_F(DataProviderTest, LoadsItsFileAndBecomesTheDataProvider) {
  const std::string path = dir_.file("a/b/tile.mbt");
  RefPtr<DataProvider> provider(new DataProvider(path, schema_));
  EXPECT_FALSE(provider->HasTile({0, 0, 0}));
  EXPECT_FALSE(provider->LoadTile(tile_descriptor_t{0, 0, 0}));
  WriteTile(path, dir_.file("a/b/tile.mat.gz"));
  // The provider made before the file existed now finds it, so presence is not fixed at
  // construction, and the tile asked for does not matter.
  EXPECT_TRUE(provider->HasTile({3, 3, 3}));

  RefPtr<MapData> data = provider->LoadTile(tile_descriptor_t{0, 0, 0});
  ASSERT_TRUE(data);
  EXPECT_EQ(data->provider.get(), provider.get());
  EXPECT_EQ(data->tile.zoom, 14u);  // the file's own tile header
  EXPECT_EQ(data->metadata.get(), schema_);
  RefPtr<VectorMapData> vector = provider->LoadVectorTile({0, 0, 0});
  ASSERT_TRUE(vector);
  // One reference is the test's own handle; the other two belong to the loaded tiles, which keep
  // their provider alive.
  EXPECT_EQ(provider->RefCount(), 3);

  MBTLoadContext context;
  context.path = "ignored";
  context.tile = {14, 8710, 10400};
  RefPtr<VectorMapData> viaContext = provider->LoadTile(context);
  ASSERT_TRUE(viaContext);
  // The provider writes its own path and schema into the caller's context, replacing what was
  // there.
  EXPECT_EQ(context.path, path);
  EXPECT_EQ(context.metadata, schema_);
  EXPECT_EQ(viaContext->provider.get(), provider.get());
}

TEST_F(DataProviderTest, VectorTilesOnly) {
  RefPtr<DataProvider> provider(new RasterProvider);
  EXPECT_TRUE(provider->LoadTile(tile_descriptor_t{0, 0, 0}));
  EXPECT_FALSE(provider->LoadVectorTile({0, 0, 0}));
}

TEST_F(DataProviderTest, AuxFeaturesLieBesideTheTileWithoutItsExtensions) {
  // One call cuts one extension, so tile.mbt.gz needs two cuts before .mat.gz can be added.
  EXPECT_EQ(RemovePathExtension("a/b/tile.mbt.gz"), "a/b/tile.mbt");
  EXPECT_EQ(RemovePathExtension("a/b/tile"), "a/b/tile");
  EXPECT_EQ(RemovePathExtension("a/b.dir/tile"), "a/b.dir/tile");
  EXPECT_EQ(RemovePathExtension("a\\b.dir\\tile.x"), "a\\b.dir\\tile");
  // A dot at the very start of the string is kept, while one right after a slash is cut.
  EXPECT_EQ(RemovePathExtension(".hidden"), ".hidden");
  EXPECT_EQ(RemovePathExtension("a/.hidden"), "a/");

  struct Case {
    const char* tile;
    const char* aux;
  };
  for (Case c : {Case{"a/b/tile.mbt.gz", "a/b/tile.mat.gz"}, Case{"a/b/tile.mbt", "a/b/tile.mat.gz"},
                 Case{"a/b.dir/tile", "a/b.dir/tile.mat.gz"}}) {
    SCOPED_TRACE(c.tile);
    const std::string tilePath = dir_.file(c.tile);
    WriteTile(tilePath, dir_.file(c.aux));
    RefPtr<DataProvider> provider(new DataProvider(tilePath, schema_));
    // Through a context: only the tile form of LoadTile refuses a name without "mbt".
    MBTLoadContext context;
    RefPtr<VectorMapData> data = provider->LoadTile(context);
    ASSERT_TRUE(data);
    EXPECT_EQ(Aux(*data)->data, nullptr);
    ASSERT_TRUE(provider->LoadAux(*data));
    EXPECT_STREQ(Aux(*data)->data, "About this place");
    // The text has 16 characters; the size also counts the terminating null.
    EXPECT_EQ(Aux(*data)->size, 17u);
    // With the file gone, the next LoadAux can succeed only from what is already in memory.
    std::filesystem::remove(dir_.file(c.aux));
    EXPECT_TRUE(provider->LoadAux(*data));  // already loaded
  }
}

}  // namespace
