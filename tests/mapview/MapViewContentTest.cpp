// The content update and data loading of the map view over a provider of generated
// tiles: which tiles are loaded (once, on the data queue), what the delegate hears, how a
// burst of requests collapses into one pass, how moving evicts and clears, and the
// visual tiles that follow once the data is there.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "data/Director.h"
#include "data/MBTReader.h"
#include "data/MapObjects.h"
#include "mapview/MapView.h"
#include "style/Stylesheet.h"
#include "tests/mapview/MapViewQueues.h"
#include "tests/mapview/TileOnlyRenderer.h"
#include "tests/style/StyleTestSupport.h"
#include "tests/support/MainQueuePump.h"
#include "tests/support/TempDir.h"
#include "tools/mbt_writer/MBTWriter.h"

namespace {

using mapviewtest::RunQueuesUntilIdle;

constexpr uint32_t kZoom = 14;
constexpr uint16_t kHighway = 1, kName = 100;
constexpr double kSide = 262144.0;  // 2^18: a tile of zoom 14 in world units

// A gate that one thread waits at until another opens it.
class Gate {
 public:
  void arm() {
    std::lock_guard<std::mutex> guard(mutex_);
    armed_ = true;
    reached_ = false;
  }
  // Called by the worker: waits while armed.
  void pass() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!armed_) return;
    reached_ = true;
    changed_.notify_all();
    changed_.wait(lock, [this] { return !armed_; });
  }
  void waitUntilReached() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return reached_; });
  }
  void open() {
    std::lock_guard<std::mutex> guard(mutex_);
    armed_ = false;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool armed_ = false, reached_ = false;
};

// Tiles of zoom 14 made on demand with the MBT writer: a road across the tile and a
// named point at its centre. Tiles listed as absent are not on "disk". Loads and
// enumerations are counted.
class GeneratedProvider : public DataProvider {
 public:
  GeneratedProvider(const testsupport::TempDir& dir, MetadataSet* schema) : DataProvider(dir.file("gen")), dir_(dir) {
    metadata = schema;
    minZoom = 10;
    maxZoom = 19;
    kind = kProviderMCTS;
  }
  using DataProvider::LoadTile;

  std::set<std::pair<int32_t, int32_t>> absent;
  std::atomic<int> enumerations{0};
  Gate enumerationGate;

  void EnumerateTilesInBounds(const std::function<bool(tile_descriptor_t)>& callback,
                              const Bounds2Cd& bounds) const override {
    ++const_cast<GeneratedProvider*>(this)->enumerations;
    const_cast<GeneratedProvider*>(this)->enumerationGate.pass();
    std::vector<tile_descriptor_t> tiles(ListTilesInBounds(kZoom, nullptr, bounds));
    tiles.resize(ListTilesInBounds(kZoom, tiles.data(), bounds));
    for (const tile_descriptor_t& tile : tiles) {
      if (callback(tile)) return;
    }
  }
  bool HasTile(const tile_descriptor_t& tile) const override { return !absent.count({tile.x, tile.y}); }
  RefPtr<MapData> LoadTile(const tile_descriptor_t& tile) override {
    {
      std::lock_guard<std::mutex> guard(mutex_);
      loads_[{tile.x, tile.y}]++;
      threads_.insert(std::this_thread::get_id());
    }
    if (!HasTile(tile)) return nullptr;
    const std::string path = dir_.file(std::to_string(tile.x) + "_" + std::to_string(tile.y) + ".mbt");
    if (!mbt::WriteTileFiles(Make(tile), path, "")) return nullptr;
    RefPtr<VectorMapData> data = LoadMBTTile(path, metadata.get(), tile);
    if (data) data->provider = this;
    return data;
  }

  int loadsOf(const tile_descriptor_t& tile) {
    std::lock_guard<std::mutex> guard(mutex_);
    return loads_[{tile.x, tile.y}];
  }
  int totalLoads() {
    std::lock_guard<std::mutex> guard(mutex_);
    int total = 0;
    for (const auto& [key, count] : loads_) total += count;
    return total;
  }
  std::set<std::thread::id> loadThreads() {
    std::lock_guard<std::mutex> guard(mutex_);
    return threads_;
  }

 private:
  mbt::Tile Make(const tile_descriptor_t& tile) const {
    const Bounds2Ci box = TileWorldBounds(tile);
    const uint32_t cx = box.b[0].x + (box.b[1].x - box.b[0].x) / 2, cy = box.b[0].y + (box.b[1].y - box.b[0].y) / 2;
    mbt::Tile out;
    out.version = 0;
    out.tile = tile;
    mbt::Section ways;
    ways.kind = 1;
    ways.name = "way";
    mbt::Object road;
    road.outer.push_back({{box.b[0].x, cy}, {box.b[1].x, cy}});
    road.tags = {mbt::MakeTag(metadata.get(), kHighway, "primary")};
    ways.objects.push_back(road);
    mbt::Section pois;
    pois.kind = 0;
    pois.name = "poi";
    mbt::Object cafe;
    cafe.point = {cx, cy};
    cafe.tags = {mbt::MakeTag(metadata.get(), kName, "Cafe")};
    pois.objects.push_back(cafe);
    out.sections = {ways, pois};
    return out;
  }

  const testsupport::TempDir& dir_;
  std::mutex mutex_;
  std::map<std::pair<int32_t, int32_t>, int> loads_;
  std::set<std::thread::id> threads_;
};

// A renderer double that ends every tile at once and hands it back to the view, as the
// real renderer's finish notification does; an element gate lets a test hold a render.
class FinishingRenderer : public mapviewtest::TileOnlyRenderer {
 public:
  explicit FinishingRenderer(MapView* view) : view_(view) {}
  bool beginTileOptionsBounds(tile_t*, RenderOptions, const Bounds2Cd&) override { return true; }
  void setClipBox(const Bounds2Ci&) override {}
  void unsetClipBox() override {}
  void symbolizerChangedWithStyle(const symbolizer_t*, const style_t*) override { note(); }
  void renderMapElementWithSymbolizer(const map_obj_t*, const symbolizer_t*) override {
    note();
    ++elements;
    elementGate.pass();
  }
  void endTile(tile_t* tile) override {
    ++ended;
    view_->tileFinishedRendering(tile);
  }
  void cancelTile(tile_t* tile) override {
    ++cancelled;
    view_->tileFinishedRendering(tile);
  }
  void finishTiles() override {}

  std::atomic<int> elements{0}, ended{0}, cancelled{0};
  // Calls that reached the renderer after the test said the stylesheet was gone.
  std::atomic<bool> sheetGone{false};
  std::atomic<int> callsAfterSheetGone{0};
  Gate elementGate;

 private:
  void note() {
    if (sheetGone) ++callsAfterSheetGone;
  }
  MapView* view_;
};

// Hears what the view reports about data tiles, with the thread each came on.
class ContentDelegate : public QVMapViewDelegate {
 public:
  bool require = false;
  std::vector<tile_descriptor_t> needed;
  std::atomic<int> finished{0}, failed{0}, offMainFinished{0};
  std::thread::id mainThread = std::this_thread::get_id();

  bool mapViewShouldRequireTileForProvider(tile_descriptor_t, DataProvider*) override { return require; }
  void mapViewNeedsTileForProvider(tile_descriptor_t tile, DataProvider*) override { needed.push_back(tile); }
  void mapViewFinishedCachingTileForProvider(tile_descriptor_t, DataProvider*) override {
    if (std::this_thread::get_id() != mainThread) ++offMainFinished;
    ++finished;
  }
  void mapViewFailedLoadingTileForProvider(tile_descriptor_t, DataProvider*) override { ++failed; }
};

std::string WriteStyle(const testsupport::TempDir& dir) {
  mbs::MBS file;
  mbs::StyleGroup* tile = file.add_groups();
  tile->set_name("tile");
  mbs::Style* roads = styletest::AddStyle(tile, "roads", "way", 0, 559082265, "[highway]");
  styletest::AddLine(styletest::AddRule(roads, 0, 559082265), 4, 0.9f, 0.2f, 0.1f);
  mbs::StyleGroup* overlay = file.add_groups();
  overlay->set_name("overlay");
  mbs::Style* named = styletest::AddStyle(overlay, "named", "poi", 0, 559082265, "[name]");
  styletest::AddPoint(styletest::AddRule(named, 0, 559082265), "dot");
  styletest::AddSprite(&file, "dot", 1, 8, 8);
  return styletest::WriteStyle(dir.file("style.mbs"), file);
}

struct ContentFixture {
  testsupport::TempDir dir;
  MetadataSet* schema = styletest::OsmSchema();
  std::string stylePath;

  ContentFixture() {
    director_init();
    stylePath = WriteStyle(dir);
  }

  // A view over its own provider, with its own stylesheet, centred at the corner of tile
  // (x, y) so that it shows parts of four tiles.
  struct Shown {
    std::shared_ptr<MapView> view;
    std::shared_ptr<FinishingRenderer> renderer;
    RefPtr<GeneratedProvider> provider;
    std::shared_ptr<ContentDelegate> delegate = std::make_shared<ContentDelegate>();
  };
  Shown show(int32_t x, int32_t y, ui::Rect frame = {{0, 0}, {256, 256}}) {
    Shown s;
    s.view = MapView::create(frame);
    s.renderer = std::make_shared<FinishingRenderer>(s.view.get());
    s.view->installRenderer(s.renderer);
    s.provider = new GeneratedProvider(dir, schema);
    s.view->setDelegate(s.delegate);
    s.view->setProviders({s.provider});
    s.view->setStylesheet(styletest::Build(stylePath, schema, 1));
    EXPECT_NE(s.view->stylesheet(), nullptr);
    s.view->setZoomLevel(kZoom);
    s.view->setMapCenter({x * kSide, y * kSide});
    s.view->setUpdateEnabled(true);
    s.view->updateContent(true);
    RunQueuesUntilIdle(*s.view);
    return s;
  }
};

std::vector<TileID> FrameTiles(MapView& view) {
  std::vector<TileID> tiles;
  dispatch::sync(view.frameQueue(), [&] { tiles = view.frameObjectManagerTileIDs(); });
  return tiles;
}

size_t FrontCount(MapView& view) {
  auto front = view.frameObjectManager().front();
  return front.records().size();
}

bool Contains(const std::vector<TileID>& list, const TileID& tile) {
  return std::find(list.begin(), list.end(), tile) != list.end();
}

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
  // Forced passes rewrite the slot on the frame queue while the main thread asks.
  for (int i = 0; i < 50; ++i) {
    view.updateContent(true);
    EXPECT_TRUE(view.symbolizeMapObject(cafe));
  }
  RunQueuesUntilIdle(view);
  EXPECT_EQ(FrontCount(view), 4u);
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
