// Conversions between longitude/latitude and the world grid, one point per call, as the
// importers, the map screen and routing make them.
#include <benchmark/benchmark.h>

#include "base/WorldCoordinates.h"

namespace {

void BM_LonLatToWorld(benchmark::State& state) {
  double lon = -179.5, lat = -80;
  for (auto _ : state) {
    benchmark::DoNotOptimize(LonLatToWorldCi(lon, lat));
    lon = lon > 179 ? -179.5 : lon + 0.37;
    lat = lat > 80 ? -80 : lat + 0.11;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LonLatToWorld);

void BM_WorldToLonLat(benchmark::State& state) {
  double x = 12345, y = 4000000000.0;
  for (auto _ : state) {
    Vec2Cd p{x, y};
    benchmark::DoNotOptimize(WorldToLonLatInPlace(&p));
    benchmark::DoNotOptimize(p);
    x += 9876543;
    y -= 3456789;
    if (x > 4294967295.0) x -= 4294967296.0;
    if (y < 0) y += 4294967296.0;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WorldToLonLat);

}  // namespace
