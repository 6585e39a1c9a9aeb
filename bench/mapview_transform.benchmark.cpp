// The map view's camera arithmetic: converting points between the view and the world,
// as gestures, labels and the hit test do for every point, and the transform update
// that every camera step (each tick of an animated move) pays. The reference is the bare
// affine apply the conversions are built on.
#include <benchmark/benchmark.h>

#include <memory>

#include "mapview/MapView.h"

namespace {

std::shared_ptr<MapView> MakeView() {
  auto view = MapView::create({{0, 0}, {390, 844}});
  view->setZoomLevel(15);
  view->setMapCenter({2147483648.0 + 12345, 1073741824.0});
  view->setRotation(33);
  return view;
}

void BM_AffineApplyReference(benchmark::State& state) {
  auto view = MakeView();
  const AffineTransform2d transform = view->inverseTransform();
  double x = 0, y = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(transform.Apply({x, y}));
    x = x > 390 ? 0 : x + 1.5;
    y = y > 844 ? 0 : y + 2.5;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AffineApplyReference);

void BM_ViewPointToMapPoint(benchmark::State& state) {
  auto view = MakeView();
  double x = 0, y = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(view->convertViewPointToMapPointNormalizePixelSnap({x, y}, true, true));
    x = x > 390 ? 0 : x + 1.5;
    y = y > 844 ? 0 : y + 2.5;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ViewPointToMapPoint);

void BM_MapPointToViewPoint(benchmark::State& state) {
  auto view = MakeView();
  Vec2Cd p = view->mapCenter();
  for (auto _ : state) {
    benchmark::DoNotOptimize(view->convertMapPointToViewPointSnapToInts(p, true));
    p.x += 37;
    p.y -= 11;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MapPointToViewPoint);

// One camera step: a new centre recomputes every transform and both boxes.
void BM_TransformUpdate(benchmark::State& state) {
  auto view = MakeView();
  double x = view->mapCenter().x;
  for (auto _ : state) {
    x += 1;
    view->setMapCenter({x, view->mapCenter().y});
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TransformUpdate);

}  // namespace
