// Drawing the elevation and speed graph of a track at the phone's size (the full-screen
// graph screen: 390 x 750 points at 3x), a million samples beside a thousand: the plots
// draw a few segments per column of the plot (a crowded one as the band its line covers),
// so the long track should cost about the short one plus one pass over its values. A
// redraw that moves nothing reuses the plots' columns; the rebuild, which reads every
// value to fit the ranges and then draws them afresh, is what opening the screen costs.
// Also a draw zoomed in a thousandfold.
//
// One iteration is one whole picture of the graph.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "app/routing/OVGraphView.h"
#include "platform/ui/Snapshot.h"
#include "tests/support/TemporarySandbox.h"

namespace {

// A walk of the given number of samples over 20 km: hills with noise, a walking speed
// that wavers, and a few stretches without a fix (NaN).
class WalkSource : public OVGraphViewDataSource {
 public:
  explicit WalkSource(uint64_t n) : x_(n), alt_(n), speed_(n) {
    uint64_t seed = 88172645463325252ull;
    auto noise = [&] {
      seed ^= seed << 13, seed ^= seed >> 7, seed ^= seed << 17;
      return double(seed % 1000) / 1000 - 0.5;
    };
    for (uint64_t i = 0; i < n; ++i) {
      const double t = double(i) / double(n);
      x_[i] = 20000 * t;
      alt_[i] = 400 + 250 * std::sin(t * 9) + 30 * std::sin(t * 97) + 4 * noise();
      speed_[i] = (i * 50 / n) % 17 == 3 ? NAN : 4.5 + std::sin(t * 300) + noise();
    }
  }
  void reloadDataForGraph(OVGraphViewLines&) override {}
  void graphReloaded(OVGraphViewLines& graph) override {
    graph.clearLines();
    graph.addLineAtX(0, Color(0, 1, 0), 1);
    graph.addLineAtX(x_.empty() ? 0 : x_.back(), Color(1, 0, 0), -1);
  }
  bool hasTimestamps() const override { return false; }
  bool hasSpeed() const override { return true; }
  uint64_t numSamples() const override { return x_.size(); }
  double xForIndex(uint64_t i) const override { return x_[i]; }
  double altForIndex(uint64_t i) const override { return alt_[i]; }
  double speedForIndex(uint64_t i) const override { return speed_[i]; }

 private:
  std::vector<double> x_, alt_, speed_;
};

constexpr double kScale = 3;

std::shared_ptr<OVGraphView> Graph(uint64_t samples) {
  auto view = OVGraphView::create({{0, 0}, {390, 750}});
  view->setIsInteractive(true);
  view->setDatasource(std::make_shared<WalkSource>(samples));
  view->reloadData();
  return view;
}

void BM_GraphDraw(benchmark::State& state) {
  testsupport::TemporarySandbox sandbox{ORVANTA_BUNDLE_DIR};
  auto view = Graph(uint64_t(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(ui::renderView(*view, kScale));
  state.counters["samples"] = double(state.range(0));
}
BENCHMARK(BM_GraphDraw)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_GraphRebuildAndDraw(benchmark::State& state) {
  testsupport::TemporarySandbox sandbox{ORVANTA_BUNDLE_DIR};
  auto view = Graph(uint64_t(state.range(0)));
  for (auto _ : state) {
    view->reloadGraph();
    benchmark::DoNotOptimize(ui::renderView(*view, kScale));
  }
  state.counters["samples"] = double(state.range(0));
}
BENCHMARK(BM_GraphRebuildAndDraw)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_GraphDrawZoomed(benchmark::State& state) {
  testsupport::TemporarySandbox sandbox{ORVANTA_BUNDLE_DIR};
  auto view = Graph(uint64_t(state.range(0)));
  view->zoomXBy(1000, 10000);
  for (auto _ : state) benchmark::DoNotOptimize(ui::renderView(*view, kScale));
  state.counters["samples"] = double(state.range(0));
}
BENCHMARK(BM_GraphDrawZoomed)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace
