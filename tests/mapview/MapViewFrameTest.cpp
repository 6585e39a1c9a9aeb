/*
 * Follows point objects from a tile file to the records a frame draws. The fixture builds a style
 * whose overlay group matches named points, and the test writes a small tile to a temporary
 * directory and loads it back. The view then attaches symbolizers to the loaded data, stages the
 * points that lie in the tile and pass the frame filter, and a commit under the staging lock
 * brings them to the front. Symbolizing has to come before the commit, as points without a
 * symbolizer do not reach the front.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "data/DataProvider.h"
#include "data/Director.h"
#include "data/FilterParser.h"
#include "data/MBTReader.h"
#include "data/MapObjects.h"
#include "mapview/MapView.h"
#include "mapview/Tile.h"
#include "style/Stylesheet.h"
#include "tests/mapview/RecordingRenderer.h"
#include "tests/style/StyleTestSupport.h"
#include "tests/support/TempDir.h"
#include "tools/mbt_writer/MBTWriter.h"

namespace {

constexpr uint16_t kName = 100, kLeisure = 72;
constexpr tile_descriptor_t kTile{14, 8514, 5925};

mbt::Object Poi(Vec2Ci point, mbt::TagList tags) {
  mbt::Object poi;
  poi.point = point;
  poi.tags = std::move(tags);
  return poi;
}

struct MapViewFrameTest : ::testing::Test {
  testsupport::TempDir dir;
  MetadataSet* schema = styletest::OsmSchema();
  std::shared_ptr<MapView> view = MapView::create({{0, 0}, {320, 480}});
  // Serves only as the provider half of the TileID; the data itself is loaded from the file
  // directly.
  RefPtr<DataProvider> provider{new DataProvider("tiles")};
  // Both corners are inclusive: b[1] is the last unit inside the tile, so the next tile starts at
  // b[1] + 1.
  Bounds2Ci box = TileWorldBounds(kTile);

  void SetUp() override {
    director_init();
    mbs::MBS file;
    file.add_groups()->set_name("tile");
    mbs::StyleGroup* overlay = file.add_groups();
    overlay->set_name("overlay");
    // The filter asks for a name tag, which is what leaves the park point without a symbolizer.
    mbs::Style* pois = styletest::AddStyle(overlay, "pois", "poi", 0, 559082265, "[name]");
    styletest::AddPoint(styletest::AddRule(pois, 0, 559082265), "cafe");
    styletest::AddSprite(&file, "cafe", 1, 14, 14);
    view->setStylesheet(styletest::Build(styletest::WriteStyle(dir.file("style.mbs"), file), schema, 1));
    // A fatal failure in SetUp keeps the test body from running without a stylesheet.
    ASSERT_NE(view->stylesheet(), nullptr);
    view->setZoomLevel(14);
  }

  // Named points at the tile's minimum corner, on its last unit, one unit beyond, and an
  // unnamed one that no overlay style matches.
  RefPtr<const VectorMapData> Data() {
    mbt::Tile tile;
    tile.version = 0;
    tile.tile = kTile;
    mbt::Section pois;
    pois.kind = 0;
    pois.name = "poi";
    const Vec2Ci min = box.b[0], max = box.b[1];
    pois.objects = {Poi(min, {mbt::MakeTag(schema, kName, "First")}), Poi(max, {mbt::MakeTag(schema, kName, "Last")}),
                    Poi({max.x + 1, max.y}, {mbt::MakeTag(schema, kName, "Beyond")}),
                    Poi({min.x + 5, min.y + 5}, {mbt::MakeTag(schema, kLeisure, "park")})};
    tile.sections = {pois};
    const std::string path = dir.file("tile.mbt");
    // EXPECT and not ASSERT, because ASSERT can be used only in functions that return void.
    EXPECT_TRUE(mbt::WriteTileFiles(tile, path, ""));
    return LoadMBTTile(path, schema, kTile);
  }

  std::vector<Vec2Ci> Front() {
    std::vector<Vec2Ci> points;
    // The front is held in a local for the whole loop, and the points are copied out so that the
    // result outlives it.
    auto front = view->frameObjectManager().front();
    for (const FrameObject& record : front.records()) points.push_back(record.object->pt);
    return points;
  }
  void Commit() {
    std::lock_guard<std::mutex> guard(view->frameObjectManager().stagingLock());
    view->frameObjectManager().commit();
  }
};

TEST_F(MapViewFrameTest, SymbolisedPointsInsideTheTileReachTheFront) {
  RefPtr<const VectorMapData> data = Data();
  ASSERT_NE(data, nullptr);
  const TileID id(kTile, provider.get());
  view->symbolizeFrameObjects(data);
  view->addMapDataToFrame(data, id);
  // Staged: both named points inside the span and the unmatched one; not the one beyond.
  EXPECT_EQ(view->frameObjectManager().stagedCount(), 3u);
  Commit();
  // The unmatched point has no symbolizer and is never drawn.
  EXPECT_EQ(Front(), (std::vector<Vec2Ci>{box.b[0], box.b[1]}));
  {
    // The inner scope lets go of the front before the manager is cleared and committed again.
    auto front = view->frameObjectManager().front();
    ASSERT_EQ(front.records().size(), 2u);
    EXPECT_EQ(front.records()[0].symbolizer->sprite, view->stylesheet()->sprites.at("cafe"));
  }

  // A frame filter that rejects everything keeps symbolised objects out.
  view->frameObjectManager().clear();
  // The box covers only world units 0 to 1 on each axis, far from this tile, so none of its points
  // passes.
  view->setFrameFilter(RefPtr<Filter>(new BoundsTestFilter(Bounds2Ci{{{0, 0}, {1, 1}}}, kTile)));
  view->addMapDataToFrame(data, id);
  EXPECT_EQ(view->frameObjectManager().stagedCount(), 0u);

  // Clearing the data cache empties what the frame draws.
  view->setFrameFilter(nullptr);
  // The symbolizers attached earlier stay with the data, so adding it again is enough to get both
  // named points back.
  view->addMapDataToFrame(data, id);
  Commit();
  EXPECT_EQ(Front().size(), 2u);
  view->clearDataCacheBlocking(true);
  EXPECT_TRUE(Front().empty());
}

}  // namespace
