// A map view over a provider of generated tiles, for the tests of the content update and
// the tile render queue: the provider makes zoom-14 tiles with the MBT writer on demand
// and counts its loads, the renderer double ends each tile at once and hands it back to
// the view, and a gate lets a test hold a worker at a chosen point.
#pragma once

#include <algorithm>
#include <atomic>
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
#include "tests/support/TempDir.h"
#include "tools/mbt_writer/MBTWriter.h"

namespace mapviewtest {

inline constexpr uint32_t kZoom = 14;
inline constexpr uint16_t kHighway = 1, kName = 100;
inline constexpr double kSide = 262144.0;  // 2^18: a tile of zoom 14 in world units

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
// named point at its centre. Tiles listed as absent are not on "disk", damaged ones do
// not load. Loads and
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
  // On "disk" but unreadable, as a damaged file is: HasTile says yes, every load fails.
  std::set<std::pair<int32_t, int32_t>> damaged;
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
    if (!HasTile(tile) || damaged.count({tile.x, tile.y})) return nullptr;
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
  // Only the tile queue writes these; read them once the queues are idle.
  bool beginTileOptionsBounds(tile_t* tile, RenderOptions, const Bounds2Cd&) override {
    begun.push_back(tile->descriptor);
    noteTurn('t');
    return true;
  }
  std::vector<tile_descriptor_t> begun;
  // When asked to, the frame is drawn as the real renderer draws it.
  bool drawsFrames = false;
  void display() override {
    if (!drawsFrames) return;
    noteTurn('f');
    view_->drawFrame();
  }
  // Tiles begun ('t') and frames drawn ('f') in their order, across the two threads.
  std::string turns() {
    std::lock_guard<std::mutex> guard(turnsMutex_);
    return turns_;
  }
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
  void noteTurn(char turn) {
    std::lock_guard<std::mutex> guard(turnsMutex_);
    turns_ += turn;
  }
  std::mutex turnsMutex_;
  std::string turns_;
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

inline std::string WriteStyle(const testsupport::TempDir& dir) {
  mbs::MBS file;
  mbs::StyleGroup* tile = file.add_groups();
  tile->set_name("tile");
  mbs::Style* casing = styletest::AddStyle(tile, "casing", "way", 0, 559082265, "[highway]");
  styletest::AddLine(styletest::AddRule(casing, 0, 559082265), 6, 0.2f, 0.2f, 0.2f);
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

inline std::vector<TileID> FrameTiles(MapView& view) {
  std::vector<TileID> tiles;
  dispatch::sync(view.frameQueue(), [&] { tiles = view.frameObjectManagerTileIDs(); });
  return tiles;
}

inline size_t FrontCount(MapView& view) {
  auto front = view.frameObjectManager().front();
  return front.records().size();
}

inline bool Contains(const std::vector<TileID>& list, const TileID& tile) {
  return std::find(list.begin(), list.end(), tile) != list.end();
}

}  // namespace mapviewtest
