// Jumps across the Monaco sample at zoom 16 from emptied caches, again and again, with the
// display link drawing frames (800 x 600 points at scale 2, fourteen tiles of 512 pixels):
// the tile queue renders the new tiles on its GL context while the main thread frees the
// old ones and draws frames on its own. Each jump must end in a complete frame whose tiles
// come out as they did at the first visit. ctest runs this with the software rasteriser
// working on the calling threads and again with one rasteriser thread.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "app/maponly/MapOnlyScene.h"
#include "base/WorldCoordinates.h"
#include "mapview/MapView.h"
#include "mapview/OpenGLRenderer.h"
#include "platform/ui/View.h"
#include "tests/support/DeviceScreen.h"

namespace {

struct MapViewJumpTest : ::testing::Test {
  testsupport::DeviceScreen screen{800, 600, 2};
};

// The tile's pixels, and how many distinct colours they hold: a tile of map shows many, a
// tile of open sea one.
struct TilePixels {
  std::vector<uint8_t> rgba;
  size_t colours = 0;
};

TilePixels ReadTile(OpenGLRenderer& renderer, tile_t* tile) {
  TilePixels pixels;
  int width = 0, height = 0;
  if (!renderer.readTile(tile->tileData, &pixels.rgba, &width, &height)) return pixels;
  std::set<uint32_t> colours;
  for (size_t i = 0; i + 3 < pixels.rgba.size(); i += 4)
    colours.insert(pixels.rgba[i] | pixels.rgba[i + 1] << 8 | pixels.rgba[i + 2] << 16);
  pixels.colours = colours.size();
  return pixels;
}

TEST_F(MapViewJumpTest, EveryJumpFromClearedCachesEndsInACompleteFrameOfDrawnTiles) {
  maponly::Sources sources;
  sources.stylePath = ORVANTA_BUNDLE_DIR "/styles/osm.standard/osm.standard.mbs.gz";
  sources.schemaPath = ORVANTA_BUNDLE_DIR "/metadata/osm.json";
  sources.datasetPaths = {ORVANTA_BUNDLE_DIR "/sample-data/monaco/monaco_base.mcts",
                          ORVANTA_BUNDLE_DIR "/sample-data/monaco/ov_city.mcts"};
  auto parent = ui::View::create({{0, 0}, {800, 600}});
  std::string error;
  testing::internal::CaptureStdout();
  std::shared_ptr<MapView> view = maponly::ShowMap(*parent, sources, maponly::kSampleHarbour, &error);
  testing::internal::GetCapturedStdout();
  ASSERT_NE(view, nullptr) << error;
  // The generous limit only turns a hang into a failure.
  ASSERT_TRUE(maponly::RunUntilFrameComplete(*view, 300));
  auto* renderer = static_cast<OpenGLRenderer*>(view->renderer());

  // The harbour and Fontvieille, both dense with labels, shields and icons.
  const Vec2Cd places[] = {LonLatToWorldCd(7.4250, 43.7350), LonLatToWorldCd(7.4170, 43.7290)};
  view->setZoomLevel(16);
  constexpr int kJumps = 4;
  std::map<std::tuple<int32_t, int32_t>, std::vector<uint8_t>> firstLook;
  for (int jump = 0; jump < kJumps; ++jump) {
    view->clearTileCacheAndQueue();
    view->clearDataCacheBlocking(true);
    view->setMapCenter(places[jump % 2]);
    view->updateContent(true);
    view->setNeedsDisplay();
    ASSERT_TRUE(maponly::RunUntilFrameComplete(*view, 300)) << "jump " << jump;
    size_t tiles = 0, mapTiles = 0;
    view->enumerateTDsInBoundsAtZoomLevelUsingBlock(view->mapBounds(), 16, [&](tile_descriptor_t descriptor) {
      tile_t* tile = view->visualTile(descriptor);
      ASSERT_NE(tile, nullptr) << "jump " << jump;
      ASSERT_EQ(LoadTileState(tile), kTileRendered) << "jump " << jump;
      TilePixels pixels = ReadTile(*renderer, tile);
      ASSERT_FALSE(pixels.rgba.empty()) << "jump " << jump;
      ++tiles;
      if (pixels.colours > 8) ++mapTiles;
      // Back at a place seen before, every tile comes out as it did the first time.
      const auto key = std::make_tuple(descriptor.x, descriptor.y);
      auto [first, isNew] = firstLook.try_emplace(key, pixels.rgba);
      if (!isNew) {
        EXPECT_TRUE(first->second == pixels.rgba) << "jump " << jump << " tile " << descriptor.x << "," << descriptor.y;
      }
    });
    EXPECT_GE(tiles, 12u) << "jump " << jump;
    EXPECT_GE(mapTiles, tiles / 2) << "jump " << jump;
  }
}

}  // namespace
