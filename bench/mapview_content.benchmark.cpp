// The map view over the Monaco sample with the standard style (a 512-point view at scale
// 1, Mesa's software rasteriser here): the time from setMapCenter to every visible visual
// tile rendered, through the content pass, the loads on the data queue and the tile
// queue, at zooms 13 to 17. Cold: the view's data tile cache and visual tiles are empty;
// warm: the data is cached and only the tiles are rendered again. Counters give the tiles
// and the heap that the filled caches hold (their drop when both are cleared) and the
// texture bytes of the visual tiles. The reference loads and renders the same tiles one
// after another on the calling thread with the same tile routine, without the view.
#include <benchmark/benchmark.h>

#include <GLES2/gl2.h>
#include <malloc.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "base/WorldCoordinates.h"
#include "data/Director.h"
#include "data/MetadataLoader.h"
#include "data/mcts/MCTSDataProvider.h"
#include "mapview/MapView.h"
#include "mapview/OpenGLRenderer.h"
#include "platform/launcher/DeviceOptions.h"
#include "platform/ui/GLContext.h"
#include "style/StyleLoader.h"
#include "style/Stylesheet.h"
#include "tests/mapview/MapViewQueues.h"
#include "tools/render_tiles/TileBatch.h"

namespace {

using Clock = std::chrono::steady_clock;

const std::string kBundle = ORVANTA_BUNDLE_DIR;
constexpr double kHarbourLon = 7.4236, kHarbourLat = 43.7347;

class QuietDelegate : public QVMapViewDelegate {
 public:
  bool mapViewShouldRequireTileForProvider(tile_descriptor_t, DataProvider*) override { return false; }
  void mapViewNeedsTileForProvider(tile_descriptor_t, DataProvider*) override {}
};

struct Sample {
  MetadataSet* schema = nullptr;
  std::vector<RefPtr<DataProvider>> providers;
  std::shared_ptr<MapView> view;
  std::shared_ptr<QuietDelegate> delegate = std::make_shared<QuietDelegate>();
};

Sample* OpenSample() {
  static Sample* sample = [] {
    ui::DeviceOptions device = ui::DeviceOptions::current();
    device.screenScale = 1;
    ui::DeviceOptions::setCurrent(device);
    auto* s = new Sample;
    director_init();
    s->schema = LoadMetadataSet(kBundle + "/metadata/osm.json");
    std::unique_ptr<StyleLoader> loader =
        StyleLoader::Create(kBundle + "/styles/osm.standard/osm.standard.mbs.gz", s->schema);
    stylesheet_t* stylesheet = loader ? BuildStylesheet(loader.get(), 1) : nullptr;
    if (!s->schema || !stylesheet) return static_cast<Sample*>(nullptr);
    for (const char* name : {"monaco_base", "ov_city"}) {
      RefPtr<MCTSDataProvider> provider(new MCTSDataProvider(kBundle + "/sample-data/monaco/" + name + ".mcts"));
      provider->metadata = s->schema;
      if (!provider->Open()) return static_cast<Sample*>(nullptr);
      s->providers.push_back(provider);
    }
    s->view = MapView::create({{0, 0}, {512, 512}});
    s->view->initRenderer();
    s->view->setDelegate(s->delegate);
    s->view->registerFonts({"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"});
    s->view->setProviders(s->providers);
    s->view->setStylesheet(stylesheet);
    s->view->setUpdateEnabled(true);
    return s;
  }();
  return sample;
}

void Finish(MapView& view) {
  auto* renderer = static_cast<OpenGLRenderer*>(view.renderer());
  ui::GLContext::setCurrentContext(renderer->tileGLContext());
  glFinish();
  ui::GLContext::setCurrentContext(nullptr);
}

// From the centre change to the last visible tile rendered.
void ShowHarbour(MapView& view, uint32_t zoom) {
  const Vec2Ci harbour = LonLatToWorldCi(kHarbourLon, kHarbourLat);
  view.setMapCenter({static_cast<double>(harbour.x), static_cast<double>(harbour.y)});
  for (int frame = 0; frame < 100; ++frame) {
    mapviewtest::RunQueuesUntilIdle(view);
    if (view.queueTilesForBoundsAndZoomLevel(view.mapBounds(), zoom)) break;
  }
  Finish(view);
}

// Somewhere else at the zoom, so that the next centre change starts a pass of its own.
void MoveAway(MapView& view, uint32_t zoom) {
  view.setZoomLevel(zoom);
  const Vec2Ci elsewhere = LonLatToWorldCi(kHarbourLon + 0.02, kHarbourLat);
  view.setMapCenter({static_cast<double>(elsewhere.x), static_cast<double>(elsewhere.y)});
  mapviewtest::RunQueuesUntilIdle(view);
}

size_t HeapInUse() { return mallinfo2().uordblks; }

void BM_MapViewShowHarbour(benchmark::State& state) {
  Sample* sample = OpenSample();
  if (!sample) {
    state.SkipWithError("cannot open the Monaco sample with the standard style");
    return;
  }
  MapView& view = *sample->view;
  const auto zoom = static_cast<uint32_t>(state.range(0));
  const bool warm = state.range(1) != 0;
  double heap = 0;
  size_t dataTiles = 0, visualTiles = 0;
  for (auto _ : state) {
    state.PauseTiming();
    MoveAway(view, zoom);
    view.clearTileCacheAndQueue();
    if (warm) {
      ShowHarbour(view, zoom);
      view.clearTileCacheAndQueue();
    } else {
      view.clearDataCacheBlocking(true);
    }
    state.ResumeTiming();
    ShowHarbour(view, zoom);
    state.PauseTiming();
    dataTiles = view.dataTileCache().Count();
    visualTiles = view.visualTileCount();
    const size_t filled = HeapInUse();
    view.clearTileCacheAndQueue();
    view.clearDataCacheBlocking(true);
    heap = static_cast<double>(filled) - static_cast<double>(HeapInUse());
    state.ResumeTiming();
  }
  const int32_t side = static_cast<OpenGLRenderer*>(view.renderer())->tileSize();
  state.counters["data_tiles"] = static_cast<double>(dataTiles);
  state.counters["visual_tiles"] = static_cast<double>(visualTiles);
  state.counters["cache_heap_MB"] = heap / (1 << 20);
  state.counters["texture_MB"] = static_cast<double>(visualTiles) * side * side * 4 / (1 << 20);
}
BENCHMARK(BM_MapViewShowHarbour)
    ->ArgsProduct({{13, 14, 15, 16, 17}, {0, 1}})
    ->ArgNames({"zoom", "warm"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// The same visual tiles loaded and rendered one by one on this thread.
void BM_DirectRenderReference(benchmark::State& state) {
  static rendertiles::TileBatch* batch = [] {
    auto* b = new rendertiles::TileBatch;
    rendertiles::Options options;
    options.stylePath = kBundle + "/styles/osm.standard/osm.standard.mbs.gz";
    options.schemaPath = kBundle + "/metadata/osm.json";
    options.datasetPaths = {kBundle + "/sample-data/monaco/monaco_base.mcts",
                            kBundle + "/sample-data/monaco/ov_city.mcts"};
    options.fontPaths = {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"};
    std::string error;
    if (!b->open(options, &error)) return static_cast<rendertiles::TileBatch*>(nullptr);
    return b;
  }();
  Sample* sample = OpenSample();
  if (!batch || !sample) {
    state.SkipWithError("cannot open the Monaco sample with the standard style");
    return;
  }
  const auto zoom = static_cast<uint32_t>(state.range(0));
  MapView& view = *sample->view;
  view.setZoomLevel(zoom);
  const Vec2Ci harbour = LonLatToWorldCi(kHarbourLon, kHarbourLat);
  view.setMapCenter({static_cast<double>(harbour.x), static_cast<double>(harbour.y)});
  std::vector<tile_descriptor_t> tiles;
  view.enumerateTDsInBoundsAtZoomLevelUsingBlock(view.mapBounds(), zoom,
                                                 [&](tile_descriptor_t tile) { tiles.push_back(tile); });
  for (auto _ : state) {
    std::string error;
    for (const tile_descriptor_t& tile : tiles) batch->render(tile, nullptr, &error);
    ui::GLContext::setCurrentContext(batch->renderer()->tileGLContext());
    glFinish();
    ui::GLContext::setCurrentContext(nullptr);
  }
  state.counters["visual_tiles"] = static_cast<double>(tiles.size());
}
BENCHMARK(BM_DirectRenderReference)->DenseRange(13, 17)->ArgName("zoom")->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
