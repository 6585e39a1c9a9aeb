// Frames per second while a finger pans the Monaco sample at zoom 15, 800 x 600 points at
// scale 1, on Mesa's software rasteriser, as a person sees them: the run loop on the real
// clock, the display link asking for frames, the map drawing them while the tiles the pan
// uncovers are rendered. In the desktop window each new map frame is also composed with
// the view planes and swapped; beside it, the same pan of the same map in a window that
// is not shown (an empty key window is composed instead), so its frames go nowhere. Both
// run in one window on one display: the GL contexts cannot move to another.
//
// The window is made by SDL's offscreen driver unless SDL_VIDEODRIVER says otherwise: for
// a real window on an X display, SDL_VIDEODRIVER=x11 xvfb-run -a window_pan_bench.
//
// One iteration is a pan of kSeconds: the finger draws a circle, so the map's centre goes
// round one and comes back, over tiles that were dropped (as a memory warning drops the
// tiles off the screen) before the pan began. The counters are map frames a second (fps),
// the map frames that stood longer than 50 ms (held, a person sees the map stop) and the
// longest wait between two map frames (longest_ms), both counted from the moment the map
// first moved: the pan takes the finger's first 10 points (a thirtieth of a second here)
// as its hysteresis, and the map stands still until then by design. The longest time from
// the finger's touch to the first map frame is start_ms; in the window, frames swapped a
// second.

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
#include "platform/ns/NotificationCenter.h"
#include "platform/ns/RunLoop.h"
#include "platform/ns/Sandbox.h"
#include "platform/ns/Timer.h"
#include "platform/ui/Application.h"
#include "platform/ui/GLView.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Window.h"
#include "platform/window/DesktopWindow.h"

namespace {

constexpr double kSeconds = 5;
constexpr double kSpeed = 300;  // points a second, round a circle of kSpeed * kSeconds
constexpr double kHeld = 0.05;  // a map frame standing longer than this is seen as a stop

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
  double held = 0;     // waits between two map frames longer than kHeld
  double longest = 0;  // seconds
  double start = 0;    // seconds from the touch to the first map frame, the longest of the pans

  void add(const Frames& pan) {
    count += pan.count;
    seconds += pan.seconds;
    held += pan.held;
    longest = std::max(longest, pan.longest);
    start = std::max(start, pan.start);
  }
  void report(benchmark::State& state) const {
    state.counters["fps"] = benchmark::Counter(count / seconds);
    state.counters["held"] = benchmark::Counter(held);
    state.counters["longest_ms"] = benchmark::Counter(longest * 1000);
    state.counters["start_ms"] = benchmark::Counter(start * 1000);
  }
};

// Pans for kSeconds (or more: a long frame holds the run loop up) on the real clock; map
// frames are counted by their fences, and the waits between them timed from the moment the
// map first moved (a frame before it, if any, waits from the touch). The furthest the
// map's centre got from where it started goes into `reach` (world units), the proof that
// the finger moved the map.
Frames Pan(ui::Window& window, ui::GLView& glView, MapView& map, double& reach) {
  ui::TouchInjector finger;
  const Vec2Cd origin = map.mapCenter();
  const ui::Point start{400, 300};
  const double radius = kSpeed * kSeconds / (2 * M_PI);
  if (auto e = finger.touches(ui::TouchPhase::Began, {start}, ns::monotonicNow())) window.sendEvent(*e);
  const double began = ns::monotonicNow();
  Frames frames;
  double lastFrame = began;
  bool moved = false;
  std::shared_ptr<ui::GLFence> last = glView.drawableFence();
  auto step = ns::Timer::scheduledTimer(1.0 / 240, true, [&](ns::Timer&) {
    const double now = ns::monotonicNow();
    // Round the circle through the start, once in kSeconds.
    const double angle = 2 * M_PI * std::min((now - began) / kSeconds, 1.0);
    const ui::Point at{start.x + radius * (std::cos(angle) - 1), start.y + radius * std::sin(angle)};
    if (auto e = finger.touches(ui::TouchPhase::Moved, {at}, now)) window.sendEvent(*e);
    const Vec2Cd center = map.mapCenter();
    reach = std::max(reach, std::hypot(center.x - origin.x, center.y - origin.y));
    if (!moved && (center.x != origin.x || center.y != origin.y)) {
      // The event just sent moved the map: a frame is owed from now.
      moved = true;
      lastFrame = std::max(lastFrame, now);
    }
    if (auto fence = glView.drawableFence(); fence && fence != last) {
      last = fence;
      if (frames.count == 0) frames.start = now - began;
      ++frames.count;
      const double wait = now - lastFrame;
      if (wait > kHeld) ++frames.held;
      frames.longest = std::max(frames.longest, wait);
      lastFrame = now;
    }
  });
  ns::RunLoop::main().runFor(kSeconds);
  step->invalidate();
  frames.seconds = ns::monotonicNow() - began;
  if (auto e = finger.touches(ui::TouchPhase::Ended, {}, ns::monotonicNow())) window.sendEvent(*e);
  return frames;
}

// Outside the measured time: lets the map come to rest after a pan, then drops the tiles
// off the screen, as a memory warning does, so that the next pan renders them again.
void Settle(benchmark::State& state, MapView& map) {
  state.PauseTiming();
  ns::RunLoop::main().runFor(0.5);
  ns::NotificationCenter::defaultCenter().post(ui::ApplicationDidReceiveMemoryWarningNotification);
  if (!maponly::RunUntilFrameComplete(map, 60)) state.SkipWithError("the map did not come to rest");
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
    map.add(Pan(*setup->scene.window, *setup->gl, *setup->scene.map, reach));
    shown += static_cast<double>(desktop::frameCounts(*setup->host).shown - before.shown);
    Settle(state, *setup->scene.map);
  }
  if (reach == 0) state.SkipWithError("the finger did not move the map");
  map.report(state);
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
    map.add(Pan(*setup->scene.window, *setup->gl, *setup->scene.map, reach));
    Settle(state, *setup->scene.map);
  }
  if (reach == 0) state.SkipWithError("the finger did not move the map");
  map.report(state);
}
BENCHMARK(BM_UnshownPanMonaco)->Iterations(2)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
