// The content update and data loading of the map view over a provider of generated
// tiles: which tiles are loaded (once, on the data queue), what the delegate hears, how a
// burst of requests collapses into one pass, how moving evicts and clears, and the
// visual tiles that follow once the data is there.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include "base/MemoryBuffer.h"
#include "data/RasterMapData.h"
#include "tests/mapview/ContentFixture.h"

namespace {

using namespace mapviewtest;

TEST(MapViewContent, VisibleTilesLoadOnceOnTheDataQueueAndThenRenderAsVisualTiles) {
  ContentFixture f;
  ContentFixture::Shown s = f.show(8500, 5900);
  MapView& view = *s.view;
  const std::vector<TileID> needed = view.dataTilesForBoundsZoomLevel(view.dataBounds(), kZoom);
  ASSERT_EQ(needed.size(), 4u);
  for (const TileID& tile : needed) {
    EXPECT_EQ(s.provider->loadsOf(tile.tile), 1) << tile.tile.x << "," << tile.tile.y;
    EXPECT_NE(view.getCachedDataForTileID(tile), nullptr);
  }
  EXPECT_EQ(s.provider->totalLoads(), 4);
  const std::set<std::thread::id> threads = s.provider->loadThreads();
  ASSERT_EQ(threads.size(), 1u);
  EXPECT_NE(*threads.begin(), std::this_thread::get_id());
  EXPECT_EQ(s.delegate->finished.load(), 4);
  EXPECT_EQ(s.delegate->offMainFinished.load(), 0);
  // The refresh after the loads added every tile's named point to the frame.
  EXPECT_EQ(FrameTiles(view).size(), 4u);
  EXPECT_EQ(FrontCount(view), 4u);

  // The first frame creates the visual tiles, the renders run, and the next frame finds
  // them all rendered.
  EXPECT_FALSE(view.queueTilesForBoundsAndZoomLevel(view.mapBounds(), kZoom));
  RunQueuesUntilIdle(view);
  EXPECT_TRUE(view.queueTilesForBoundsAndZoomLevel(view.mapBounds(), kZoom));
  EXPECT_EQ(view.visualTileCount(), 4u);
  EXPECT_EQ(s.renderer->ended.load(), 4);
  EXPECT_GT(s.renderer->elements.load(), 0);
  EXPECT_FALSE(view.isViewRendering());
  // Nothing is loaded again.
  EXPECT_EQ(s.provider->totalLoads(), 4);
}

TEST(MapViewContent, TwoRapidRequestsRunOnePass) {
  ContentFixture f;
  ContentFixture::Shown s = f.show(8500, 5900);
  MapView& view = *s.view;
  // Hold the frame queue so that both requests wait behind the same block.
  Gate hold;
  hold.arm();
  dispatch::async(view.frameQueue(), [&] { hold.pass(); });
  hold.waitUntilReached();
  const int before = s.provider->enumerations.load();
  view.updateContent(false);
  view.updateContent(false);
  EXPECT_EQ(view.frameOpsCancelling(), 2);
  hold.open();
  RunQueuesUntilIdle(view);
  EXPECT_EQ(s.provider->enumerations.load() - before, 1);
  EXPECT_EQ(view.frameOpsCancelling(), 0);
}

TEST(MapViewContent, MovingKeepsNearTilesEvictsFarOnesAndAJumpClearsEverything) {
  ContentFixture f;
  // Four columns and two rows of tiles; the keep margin is 0.15 of two rows.
  ContentFixture::Shown s = f.show(8500, 5900, {{0, 0}, {768, 256}});
  MapView& view = *s.view;
  const std::vector<TileID> first = FrameTiles(view);
  ASSERT_EQ(first.size(), 8u);

  view.setMapCenter({8502 * kSide, 5900 * kSide});
  RunQueuesUntilIdle(view);
  const std::vector<TileID> second = FrameTiles(view);
  int kept = 0, evicted = 0;
  for (const TileID& tile : first) {
    if (Contains(second, tile)) continue;
    // The column just left of the view touches the keep bounds; the one beyond does not.
    const bool near = tile.tile.x == 8499;
    EXPECT_EQ(view.getCachedDataForTileID(tile) != nullptr, near) << tile.tile.x;
    (near ? kept : evicted)++;
  }
  EXPECT_EQ(kept, 2);
  EXPECT_EQ(evicted, 2);
  EXPECT_EQ(s.provider->totalLoads(), 8 + 4);

  // Far away: the data bounds no longer overlap the last ones, so the frame and the cache
  // start empty and hold only the new area's tiles.
  view.setMapCenter({9000 * kSide, 5000 * kSide});
  RunQueuesUntilIdle(view);
  const std::vector<TileID> third = FrameTiles(view);
  ASSERT_EQ(third.size(), 8u);
  EXPECT_EQ(view.dataTileCache().Count(), 8u);
  for (const TileID& tile : third) EXPECT_GE(tile.tile.x, 8998);
}

TEST(MapViewContent, AMissingTileIsReportedThroughTheDelegateInsteadOfLoaded) {
  ContentFixture f;
  testsupport::TempDir dir;
  struct Case {
    bool delegate, require;
    size_t reports;
  };
  for (const Case c : {Case{true, true, 1}, Case{true, false, 0}, Case{false, false, 0}}) {
    std::shared_ptr<MapView> view = MapView::create({{0, 0}, {256, 256}});
    view->installRenderer(std::make_shared<FinishingRenderer>(view.get()));
    RefPtr<GeneratedProvider> provider(new GeneratedProvider(dir, f.schema));
    provider->absent = {{8499, 5899}};
    auto delegate = std::make_shared<ContentDelegate>();
    delegate->require = c.require;
    if (c.delegate) view->setDelegate(delegate);
    view->setProviders({provider});
    view->setStylesheet(styletest::Build(f.stylePath, f.schema, 1));
    view->setZoomLevel(kZoom);
    view->setMapCenter({8500 * kSide, 5900 * kSide});
    view->setUpdateEnabled(true);
    view->updateContent(true);
    RunQueuesUntilIdle(*view);
    EXPECT_EQ(provider->loadsOf({kZoom, 8499, 5899}), 0);
    EXPECT_EQ(provider->totalLoads(), 3);
    // Every pass that finds it still missing asks again.
    ASSERT_EQ(delegate->needed.empty(), c.reports == 0);
    for (const tile_descriptor_t& tile : delegate->needed) EXPECT_EQ(tile.x, 8499);
    // A visual tile over the missing data waits for it only when it is required.
    view->queueTilesForBoundsAndZoomLevel(view->mapBounds(), kZoom);
    EXPECT_EQ(view->visualTileCount(), c.require ? 3u : 4u);
    RunQueuesUntilIdle(*view);
  }
}

// The delegate is replaced on the main thread while a pass on the frame queue asks it
// about a missing tile (a data race that ThreadSanitizer reports).
TEST(MapViewContent, RegressionTheDelegateChangesWhileAPassAsksIt) {
  ContentFixture f;
  ContentFixture::Shown s = f.show(8500, 5900);
  MapView& view = *s.view;
  s.provider->absent = {{8499, 5899}};
  s.delegate->require = true;
  view.clearDataCache();
  Gate hold;
  hold.arm();
  dispatch::async(view.frameQueue(), [&] { hold.pass(); });
  hold.waitUntilReached();
  view.updateContent(true);
  auto next = std::make_shared<ContentDelegate>();
  next->require = true;
  hold.open();
  view.setDelegate(next);
  RunQueuesUntilIdle(view);
  EXPECT_EQ(view.delegate().lock(), next);
  EXPECT_GE(s.delegate->needed.size() + next->needed.size(), 1u);
}

// A tile whose file cannot be read is tried once: the delegate hears of it, later passes
// do not ask for it again, and the visual tiles over it draw the rest of the map rather
// than wait for it for ever.
TEST(MapViewContent, ADamagedTileIsTriedOnceAndHoldsNoVisualTileBack) {
  ContentFixture f;
  std::shared_ptr<MapView> view = MapView::create({{0, 0}, {256, 256}});
  auto renderer = std::make_shared<FinishingRenderer>(view.get());
  view->installRenderer(renderer);
  RefPtr<GeneratedProvider> provider(new GeneratedProvider(f.dir, f.schema));
  provider->damaged = {{8499, 5899}};
  auto delegate = std::make_shared<ContentDelegate>();
  view->setDelegate(delegate);
  view->setProviders({provider});
  view->setStylesheet(styletest::Build(f.stylePath, f.schema, 1));
  view->setZoomLevel(kZoom);
  view->setMapCenter({8500 * kSide, 5900 * kSide});
  view->setUpdateEnabled(true);
  for (int pass = 0; pass < 3; ++pass) {
    view->updateContent(true);
    RunQueuesUntilIdle(*view);
  }
  EXPECT_EQ(provider->loadsOf({kZoom, 8499, 5899}), 1);
  EXPECT_EQ(delegate->failed.load(), 1);
  EXPECT_EQ(view->dataTileCache().Count(), 3u);
  ASSERT_EQ(view->failedDataTiles().size(), 1u);
  EXPECT_EQ(view->failedDataTiles()[0].tile.x, 8499);

  EXPECT_FALSE(view->queueTilesForBoundsAndZoomLevel(view->mapBounds(), kZoom));
  EXPECT_EQ(view->visualTileCount(), 4u);
  RunQueuesUntilIdle(*view);
  EXPECT_TRUE(view->queueTilesForBoundsAndZoomLevel(view->mapBounds(), kZoom)) << "the frame is complete";
  EXPECT_EQ(renderer->ended.load(), 4);

  // New providers may read what the old ones could not.
  provider->damaged.clear();
  view->setProviders({provider});
  view->updateContent(true);
  RunQueuesUntilIdle(*view);
  EXPECT_EQ(provider->loadsOf({kZoom, 8499, 5899}), 2);
  EXPECT_TRUE(view->failedDataTiles().empty());
}

// The re-symbolise flag used to be shared by every view: another view's pass cleared a
// forced pass that was under way, which then kept the old symbolizers.
TEST(MapViewContent, RegressionAnotherViewsPassDoesNotCancelAForcedResymbolise) {
  ContentFixture f;
  ContentFixture::Shown a = f.show(8500, 5900);
  ContentFixture::Shown b = f.show(8500, 5900);
  ASSERT_EQ(FrontCount(*a.view), 4u);
  // The map options switch the overlay style off and ask for a forced pass.
  for (style_t* style : a.view->stylesheet()->overlayGroup->styles) style->disabled = true;
  a.provider->enumerationGate.arm();
  a.view->updateContent(true);
  a.provider->enumerationGate.waitUntilReached();  // a's pass is under way
  b.view->updateContent(true);
  RunQueuesUntilIdle(*b.view);
  a.provider->enumerationGate.open();
  RunQueuesUntilIdle(*a.view);
  EXPECT_EQ(FrontCount(*a.view), 0u);
  EXPECT_EQ(FrontCount(*b.view), 4u);
}

// Slot 1 of a shared symbolizer set is written by the frame queue while it symbolises a
// tile and by the main thread for a single object; both go through one lock.
TEST(MapViewContent, RegressionSymbolizeMapObjectAndContentPassesShareTheOverlaySlot) {
  ContentFixture f;
  ContentFixture::Shown s = f.show(8500, 5900);
  MapView& view = *s.view;
  const std::vector<TileID> tiles = FrameTiles(view);
  RefPtr<MapData> data = view.getCachedDataForTileID(tiles[0]);
  ASSERT_NE(data, nullptr);
  const auto* vector = static_cast<const VectorMapData*>(data.get());
  const map_obj_list_t* pois = nullptr;
  for (const map_obj_list_t* list : vector->lists) {
    if (list && list->count && MapObjectKind(list->objects[0]) == 0) pois = list;
  }
  ASSERT_NE(pois, nullptr);
  map_obj_t* cafe = pois->objects[0];
  EXPECT_TRUE(view.symbolizeMapObject(cafe));
  EXPECT_NE(view.frameSymbolizerForPOI(static_cast<poi_t*>(cafe)), nullptr);
  EXPECT_FALSE(view.symbolizeMapObject(nullptr));
  // Forced passes rewrite the slot on the frame queue while the main thread asks; the
  // pause lets a pass run with nothing else ordering it before the main thread's look
  // (what a race detector needs to see the two accesses meet).
  for (int i = 0; i < 5; ++i) {
    view.updateContent(true);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(view.symbolizeMapObject(cafe));
    EXPECT_NE(view.frameSymbolizerForPOI(static_cast<poi_t*>(cafe)), nullptr);
  }
  RunQueuesUntilIdle(view);
  EXPECT_EQ(FrontCount(view), 4u);
}

// A forced pass overtaken by a plain one before it ran: the plain pass symbolises the
// loaded tiles again. The icons of tiles loaded before a zoom change once stayed as the old
// zoom chose them when a move came right after the change.
TEST(MapViewContent, AForcedPassOvertakenByAPlainOneStillSymbolisesAgain) {
  ContentFixture f;
  ContentFixture::Shown s = f.show(8500, 5900);
  MapView& view = *s.view;
  ASSERT_EQ(FrontCount(view), 4u);
  // What symbolising gives changes: no overlay style draws the cafes any more.
  for (style_t* style : view.stylesheet()->overlayGroup->styles) style->disabled = true;
  Gate busy;
  busy.arm();
  dispatch::async(view.frameQueue(), [&] { busy.pass(); });
  busy.waitUntilReached();
  view.updateContent(true);
  view.updateContent(false);
  busy.open();
  RunQueuesUntilIdle(view);
  EXPECT_EQ(FrontCount(view), 0u);
}

TEST(MapViewContent, ABlockingClearReturnsAfterBothQueuesRanAndEmptiesFrameAndCache) {
  ContentFixture f;
  ContentFixture::Shown s = f.show(8500, 5900);
  MapView& view = *s.view;
  std::atomic<bool> dataRan{false}, frameRan{false};
  dispatch::async(view.dataQueue(), [&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    dataRan = true;
  });
  dispatch::async(view.frameQueue(), [&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    frameRan = true;
  });
  view.clearDataCacheBlocking(true);
  EXPECT_TRUE(dataRan);
  EXPECT_TRUE(frameRan);
  EXPECT_EQ(view.dataTileCache().Count(), 0u);
  EXPECT_EQ(FrameTiles(view).size(), 0u);
  EXPECT_EQ(FrontCount(view), 0u);
  EXPECT_EQ(view.frameOpsCancelling(), 0);
}

TEST(MapViewContent, ATileMissingInSeveralPassesIsLoadedOnce) {
  ContentFixture f;
  ContentFixture::Shown s = f.show(8500, 5900);
  MapView& view = *s.view;
  view.clearDataCacheBlocking(true);
  // The data queue is busy while three passes find the same four tiles missing.
  Gate busy;
  busy.arm();
  dispatch::async(view.dataQueue(), [&] { busy.pass(); });
  busy.waitUntilReached();
  for (int pass = 0; pass < 3; ++pass) {
    view.updateContent(false);
    dispatch::sync(view.frameQueue(), [] {});
  }
  std::vector<TileID> caching;
  dispatch::sync(view.frameQueue(), [&] { caching = view.cachingTileIDs(); });
  EXPECT_EQ(caching.size(), 4u);
  busy.open();
  RunQueuesUntilIdle(view);
  for (const TileID& tile : FrameTiles(view)) EXPECT_EQ(s.provider->loadsOf(tile.tile), 2);  // the show's and one more
  EXPECT_EQ(s.provider->totalLoads(), 8);
  EXPECT_EQ(FrontCount(view), 4u);
}

TEST(MapViewContent, RasterDataInTheCacheAddsNothingToTheFrame) {
  ContentFixture f;
  ContentFixture::Shown s = f.show(8500, 5900);
  MapView& view = *s.view;
  view.clearDataCacheBlocking(true);
  RefPtr<RasterMapData> raster(new RasterMapData(base::WritableMemoryBuffer::CreateUninitialized(8, "raster"), 2, 2));
  raster->tile = {kZoom, 8499, 5899};
  raster->provider = s.provider.get();
  view.dataTileCache().Add(raster);
  view.updateContent(true);
  RunQueuesUntilIdle(view);
  EXPECT_EQ(FrameTiles(view).size(), 3u);
  EXPECT_EQ(FrontCount(view), 3u);
  EXPECT_EQ(s.provider->loadsOf({kZoom, 8499, 5899}), 1);  // the first show's load only
}

// A view without a size has no data bounds; asking for content must not loop clearing.
TEST(MapViewContent, RegressionAViewWithoutSizeAsksForNothing) {
  ContentFixture f;
  std::shared_ptr<MapView> view = MapView::create({});
  view->setStylesheet(styletest::Build(f.stylePath, f.schema, 1));
  view->setZoomLevel(kZoom);
  view->setUpdateEnabled(true);
  view->updateContent(true);
  EXPECT_EQ(view->frameOpsCancelling(), 0);
}

}  // namespace
