// Whole map-view frames of the Monaco sample with the standard style, 800 x 600 points at
// scale 2 (1600 x 1200 pixels), on the machine's GL (Mesa's software rasteriser here):
// - a frame with every visual tile ready (tiles, point icons, the frame's compositing),
//   beside the reference of a frame that only clears and presents the same drawable;
// - the time from a jump to a complete frame (data tiles loaded, visual tiles rendered on
//   the tile queue, icons staged), from empty caches, alternating between the harbour and
//   Fontvieille at zoom 16; counters give the visual tiles of the frame and the
//   milliseconds per tile, to set beside map_tile_render_bench.
// Wall-clock times: the work runs on the view's queues and the GL driver's threads.
#include <benchmark/benchmark.h>

#include <GLES2/gl2.h>

#include <chrono>
#include <memory>
#include <string>

#include "app/maponly/MapOnlyScene.h"
#include "base/WorldCoordinates.h"
#include "mapview/MapView.h"
#include "mapview/OpenGLRenderer.h"
#include "platform/launcher/DeviceOptions.h"
#include "platform/ns/RunLoop.h"
#include "platform/ui/GLContext.h"
#include "platform/ui/GLView.h"
#include "platform/ui/View.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Scene {
  std::shared_ptr<ui::View> parent;
  std::shared_ptr<MapView> view;
};

Scene* TheScene() {
  static Scene* scene = [] {
    ui::DeviceOptions screen = ui::DeviceOptions::current();
    screen.screenWidth = 800;
    screen.screenHeight = 600;
    screen.screenScale = 2;
    ui::DeviceOptions::setCurrent(screen);
    auto* s = new Scene;
    s->parent = ui::View::create({{0, 0}, {800, 600}});
    maponly::Sources sources;
    sources.stylePath = ORVANTA_BUNDLE_DIR "/styles/osm.standard/osm.standard.mbs.gz";
    sources.schemaPath = ORVANTA_BUNDLE_DIR "/metadata/osm.json";
    sources.datasetPaths = {ORVANTA_BUNDLE_DIR "/sample-data/monaco/monaco_base.mcts",
                            ORVANTA_BUNDLE_DIR "/sample-data/monaco/ov_city.mcts"};
    std::string error;
    s->view = maponly::ShowMap(*s->parent, sources, maponly::kSampleHarbour, &error);
    if (!s->view) {
      delete s;
      return static_cast<Scene*>(nullptr);
    }
    return s;
  }();
  return scene;
}

// Complete three looks in a row, a millisecond apart (see RunUntilFrameComplete).
bool WaitForCompleteFrame(MapView& view, double seconds) {
  const auto end = Clock::now() + std::chrono::duration<double>(seconds);
  maponly::FrameWatch watch(3);
  while (Clock::now() < end) {
    ns::RunLoop::main().runFor(0.001);
    if (watch.look(view)) return true;
  }
  return false;
}

void FinishGL(MapView& view) {
  auto* renderer = static_cast<OpenGLRenderer*>(view.renderer());
  ui::GLContext::setCurrentContext(renderer->viewGLContext());
  glFinish();
}

void BM_FrameWithAllTilesReady(benchmark::State& state) {
  Scene* scene = TheScene();
  if (!scene || !WaitForCompleteFrame(*scene->view, 120)) {
    state.SkipWithError("cannot show the Monaco sample");
    return;
  }
  MapView& view = *scene->view;
  for (auto _ : state) {
    view.setNeedsDisplay();
    view.renderer()->display();
    FinishGL(view);
  }
  state.counters["icons"] = static_cast<double>(view.overlays().size());
}
BENCHMARK(BM_FrameWithAllTilesReady)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ClearOnlyFrameReference(benchmark::State& state) {
  Scene* scene = TheScene();
  if (!scene) {
    state.SkipWithError("cannot show the Monaco sample");
    return;
  }
  auto* renderer = static_cast<OpenGLRenderer*>(scene->view->renderer());
  for (auto _ : state) {
    renderer->glView()->bindDrawable();
    renderer->layoutFrame();
    renderer->beginFrame();
    renderer->endFrame();
    FinishGL(*scene->view);
  }
}
BENCHMARK(BM_ClearOnlyFrameReference)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CompleteFrameAfterJump(benchmark::State& state) {
  Scene* scene = TheScene();
  if (!scene) {
    state.SkipWithError("cannot show the Monaco sample");
    return;
  }
  MapView& view = *scene->view;
  const Vec2Cd places[] = {LonLatToWorldCd(7.4250, 43.7350), LonLatToWorldCd(7.4170, 43.7290)};
  view.setZoomLevel(16);
  size_t jumps = 0, tiles = 0;
  double total = 0;
  for (auto _ : state) {
    state.PauseTiming();
    view.clearTileCacheAndQueue();
    view.clearDataCacheBlocking(true);
    state.ResumeTiming();
    const auto start = Clock::now();
    // The first jump may land where the view already is: ask for the content anyway.
    view.setMapCenter(places[jumps++ % 2]);
    view.updateContent(true);
    view.setNeedsDisplay();
    if (!WaitForCompleteFrame(view, 120)) {
      state.SkipWithError("the frame did not complete");
      return;
    }
    total += std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    tiles += view.visualTileCount();
  }
  state.counters["tiles"] = jumps ? static_cast<double>(tiles) / jumps : 0;
  state.counters["ms_per_tile"] = tiles ? total / static_cast<double>(tiles) : 0;
}
BENCHMARK(BM_CompleteFrameAfterJump)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(6);

}  // namespace
