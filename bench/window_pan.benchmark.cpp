// Frames per second while a finger pans the Monaco sample at zoom 15, 800 x 600 points at
// scale 1, on Mesa's software rasteriser, as a person sees them: the run loop on the real
// clock, the display link asking for frames, the map drawing them. In the desktop window
// (SDL's offscreen driver, so no display is needed) each new map frame is also composed
// with the view planes and swapped; beside it, the same pan of the same map in a window
// that is not shown (an empty key window is composed instead), so its frames go nowhere.
// Both run in one window on one display: the GL contexts cannot move to another.
//
// One iteration is a pan of kSeconds; the counters are map frames a second (fps) and,
// in the window, frames swapped a second.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/maponly/MapOnlyScene.h"
#include "mapview/MapView.h"
#include "platform/launcher/DeviceOptions.h"
#include "platform/launcher/TouchInjector.h"
#include "platform/ns/Clock.h"
#include "platform/ns/RunLoop.h"
#include "platform/ns/Sandbox.h"
#include "platform/ns/Timer.h"
#include "platform/ui/GLView.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Window.h"
#include "platform/window/DesktopWindow.h"

namespace {

constexpr double kSeconds = 5;
constexpr double kSpeed = 300;  // points a second, back and forth over 200 points

ui::GLView* FindGLView(ui::View& view) {
  if (auto* gl = dynamic_cast<ui::GLView*>(&view)) return gl;
  for (const auto& subview : view.subviews()) {
    if (auto* gl = FindGLView(*subview)) return gl;
  }
  return nullptr;
}

// The map on the sample data in a new key window, its first frame complete.
struct Scene {
  std::shared_ptr<ui::Window> window;
  std::shared_ptr<MapView> map;

  bool open(benchmark::State& state) {
    window = ui::Window::create();
    window->makeKeyAndVisible();
    maponly::Sources sources;
    std::string error;
    if (maponly::SourcesFromDataFolder(std::string(ORVANTA_BUNDLE_DIR) + "/sample-data/data", &sources, &error))
      map = maponly::ShowMap(*window, sources, maponly::kSampleHarbour, &error);
    if (!map) {
      state.SkipWithError(error.c_str());
      return false;
    }
    if (!maponly::RunUntilFrameComplete(*map, 60)) state.SkipWithError("the first frame did not complete");
    return map != nullptr;
  }
};

struct Frames {
  double count = 0;
  double seconds = 0;
};

// Pans for kSeconds (or more: a long frame holds the run loop up) on the real clock; map
// frames are counted by their fences. The furthest the map's centre got from where it
// started goes into `reach` (world units), the proof that the finger moved the map.
Frames Pan(ui::Window& window, ui::GLView& glView, MapView& map, double& reach) {
  ui::TouchInjector finger;
  const Vec2Cd origin = map.mapCenter();
  const ui::Point start{400, 300};
  if (auto e = finger.touches(ui::TouchPhase::Began, {start}, ns::monotonicNow())) window.sendEvent(*e);
  const double began = ns::monotonicNow();
  uint64_t frames = 0;
  std::shared_ptr<ui::GLFence> last = glView.drawableFence();
  auto step = ns::Timer::scheduledTimer(1.0 / 240, true, [&](ns::Timer&) {
    const double t = ns::monotonicNow() - began;
    const double travel = std::fmod(t * kSpeed, 400);
    const double x = start.x - (travel < 200 ? travel : 400 - travel);
    if (auto e = finger.touches(ui::TouchPhase::Moved, {{x, start.y}}, ns::monotonicNow())) window.sendEvent(*e);
    const Vec2Cd center = map.mapCenter();
    reach = std::max(reach, std::hypot(center.x - origin.x, center.y - origin.y));
    if (auto fence = glView.drawableFence(); fence && fence != last) {
      last = fence;
      ++frames;
    }
  });
  ns::RunLoop::main().runFor(kSeconds);
  step->invalidate();
  const double seconds = ns::monotonicNow() - began;
  if (auto e = finger.touches(ui::TouchPhase::Ended, {}, ns::monotonicNow())) window.sendEvent(*e);
  return {static_cast<double>(frames), seconds};
}

// Lets the map come to rest after a pan, outside the measured time.
void Settle(benchmark::State& state) {
  state.PauseTiming();
  ns::RunLoop::main().runFor(0.5);
  state.ResumeTiming();
}

void SetUpDevice() {
  ui::DeviceOptions device;
  device.screenWidth = 800;
  device.screenHeight = 600;
  device.screenScale = 1;
  ui::DeviceOptions::setCurrent(device);
  ns::Sandbox::setResourcesDirectory(ORVANTA_BUNDLE_DIR);
}

// The window and the map, made once for both benchmarks.
struct Setup {
  std::unique_ptr<ui::DesktopHost> host;
  Scene scene;
  ui::GLView* gl = nullptr;
  std::shared_ptr<ui::Window> blank;
  std::string error;
};

Setup* TheSetup(benchmark::State& state) {
  static Setup* setup = [&] {
    auto* s = new Setup;
    SetUpDevice();
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    s->host = desktop::makeDesktopWindow();
    if (!s->host->open(1, s->error)) return s;
    if (!s->scene.open(state)) {
      s->error = "no map";
      return s;
    }
    s->gl = FindGLView(*s->scene.map);
    s->blank = ui::Window::create();
    return s;
  }();
  if (!setup->gl) {
    state.SkipWithError(setup->error.empty() ? "no GL view" : setup->error.c_str());
    return nullptr;
  }
  return setup;
}

void BM_WindowPanMonaco(benchmark::State& state) {
  Setup* setup = TheSetup(state);
  if (!setup) return;
  setup->scene.window->makeKeyAndVisible();
  Frames map;
  double shown = 0, reach = 0;
  for (auto _ : state) {
    const auto before = desktop::frameCounts(*setup->host);
    const Frames pan = Pan(*setup->scene.window, *setup->gl, *setup->scene.map, reach);
    map.count += pan.count;
    map.seconds += pan.seconds;
    shown += static_cast<double>(desktop::frameCounts(*setup->host).shown - before.shown);
    Settle(state);
  }
  if (reach == 0) state.SkipWithError("the finger did not move the map");
  state.counters["fps"] = benchmark::Counter(map.count / map.seconds);
  state.counters["swaps/s"] = benchmark::Counter(shown / map.seconds);
}
BENCHMARK(BM_WindowPanMonaco)->Iterations(2)->Unit(benchmark::kSecond)->UseRealTime();

void BM_UnshownPanMonaco(benchmark::State& state) {
  Setup* setup = TheSetup(state);
  if (!setup) return;
  setup->blank->makeKeyAndVisible();
  Frames map;
  double reach = 0;
  for (auto _ : state) {
    const Frames pan = Pan(*setup->scene.window, *setup->gl, *setup->scene.map, reach);
    map.count += pan.count;
    map.seconds += pan.seconds;
    Settle(state);
  }
  if (reach == 0) state.SkipWithError("the finger did not move the map");
  state.counters["fps"] = benchmark::Counter(map.count / map.seconds);
}
BENCHMARK(BM_UnshownPanMonaco)->Iterations(2)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
