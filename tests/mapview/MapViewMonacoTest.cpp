// The map view over the Monaco sample datasets with the standard style, through its own
// OpenGL renderer: at zoom 15 around the harbour every data tile loads, every visual tile
// renders with content, nothing is reported missing and no error is logged.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/Logging.h"
#include "base/WorldCoordinates.h"
#include "data/mcts/MCTSDataProvider.h"
#include "mapview/MapView.h"
#include "mapview/OpenGLRenderer.h"
#include "platform/launcher/DeviceOptions.h"
#include "style/StyleLoader.h"
#include "style/Stylesheet.h"
#include "tests/mapview/MapViewQueues.h"
#include "tests/style/StyleTestSupport.h"

namespace {

const std::string kBundle = ORVANTA_BUNDLE_DIR;

std::atomic<int> gErrorLines{0};

void CountErrors(const logging::LogEntry& entry) {
  if (entry.level() >= logging::LOG_ERROR) ++gErrorLines;
}

class MonacoDelegate : public QVMapViewDelegate {
 public:
  std::atomic<int> needed{0}, failed{0}, cached{0};
  bool mapViewShouldRequireTileForProvider(tile_descriptor_t, DataProvider*) override { return false; }
  void mapViewNeedsTileForProvider(tile_descriptor_t, DataProvider*) override { ++needed; }
  void mapViewFinishedCachingTileForProvider(tile_descriptor_t, DataProvider*) override { ++cached; }
  void mapViewFailedLoadingTileForProvider(tile_descriptor_t, DataProvider*) override { ++failed; }
};

TEST(MapViewMonaco, HarbourTilesRenderAtZoom15WithNoMissingTileAndNoError) {
  const ui::DeviceOptions device = ui::DeviceOptions::current();
  ui::DeviceOptions oneX = device;
  oneX.screenScale = 1;
  ui::DeviceOptions::setCurrent(oneX);
  gErrorLines = 0;
  logging::SetLogHandler(&CountErrors);

  // The "osm" schema that the other suites of this binary share: loading it again would
  // replace the registered set under them.
  MetadataSet* schema = styletest::OsmSchema();
  ASSERT_NE(schema, nullptr);
  std::unique_ptr<StyleLoader> loader =
      StyleLoader::Create(kBundle + "/styles/osm.standard/osm.standard.mbs.gz", schema);
  ASSERT_NE(loader, nullptr);
  stylesheet_t* stylesheet = BuildStylesheet(loader.get(), 1);
  ASSERT_NE(stylesheet, nullptr);
  std::vector<RefPtr<DataProvider>> providers;
  for (const char* name : {"monaco_base", "ov_city"}) {
    RefPtr<MCTSDataProvider> provider(new MCTSDataProvider(kBundle + "/sample-data/monaco/" + name + ".mcts"));
    provider->metadata = schema;
    ASSERT_TRUE(provider->Open()) << name;
    providers.push_back(provider);
  }

  {
    std::shared_ptr<MapView> view = MapView::create({{0, 0}, {512, 512}});
    view->initRenderer();
    auto* renderer = static_cast<OpenGLRenderer*>(view->renderer());
    auto delegate = std::make_shared<MonacoDelegate>();
    view->setDelegate(delegate);
    view->registerFonts({"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"});
    view->setProviders(providers);
    view->setStylesheet(stylesheet);
    view->setZoomLevel(15);
    const Vec2Ci harbour = LonLatToWorldCi(7.4236, 43.7347);
    view->setMapCenter({static_cast<double>(harbour.x), static_cast<double>(harbour.y)});
    view->setUpdateEnabled(true);
    view->updateContent(true);
    mapviewtest::RunQueuesUntilIdle(*view);
    EXPECT_GT(view->dataTileCache().Count(), 0u);
    EXPECT_EQ(delegate->cached.load(), static_cast<int>(view->dataTileCache().Count()));

    // The display link's frames may have queued them all already.
    view->queueTilesForBoundsAndZoomLevel(view->mapBounds(), 15);
    mapviewtest::RunQueuesUntilIdle(*view);
    EXPECT_TRUE(view->queueTilesForBoundsAndZoomLevel(view->mapBounds(), 15));
    EXPECT_GE(view->visualTileCount(), 4u);
    // Every tile shows the map rather than an empty background.
    view->enumerateTDsInBoundsAtZoomLevelUsingBlock(view->mapBounds(), 15, [&](tile_descriptor_t descriptor) {
      tile_t* tile = view->visualTile(descriptor);
      ASSERT_NE(tile, nullptr);
      ASSERT_EQ(LoadTileState(tile), kTileRendered);
      std::vector<uint8_t> rgba;
      int width = 0, height = 0;
      ASSERT_TRUE(renderer->readTile(tile->tileData, &rgba, &width, &height));
      std::set<uint32_t> colours;
      for (size_t i = 0; i + 3 < rgba.size(); i += 4) {
        colours.insert(rgba[i] | rgba[i + 1] << 8 | rgba[i + 2] << 16);
      }
      EXPECT_GT(colours.size(), 8u) << descriptor.x << "," << descriptor.y;
    });
    EXPECT_EQ(delegate->needed.load(), 0);
    EXPECT_EQ(delegate->failed.load(), 0);
  }
  EXPECT_EQ(gErrorLines.load(), 0);
  logging::SetLogHandler(nullptr);
  ui::DeviceOptions::setCurrent(device);
}

}  // namespace
