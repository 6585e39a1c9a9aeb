// Contour tracing of one 256x256 elevation tile (the synthetic hills image of the GFWX
// decoder's tests: hills, a pit, a flat mesa and a flat strip, with noise): every level
// of the tile at a given interval, traced alone (grid scan plus tracing) and as a whole
// contour tile (tracing, tagging and building the ways). Tiles per second and samples per
// second.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "data/ContourDataProvider.h"
#include "data/Contours.h"
#include "data/DataTileCache.h"
#include "data/Director.h"
#include "data/MetadataLoader.h"
#include "data/MetadataSet.h"
#include "data/RasterMapData.h"

namespace {

constexpr int kSide = 256;
constexpr tile_descriptor_t kTile{12, 2130, 2540};

RefPtr<RasterMapData> LoadRaster() {
  // The raw samples are the raster's own sample buffer.
  base::MemoryBufferOrError raw =
      base::MemoryBuffer::OpenFile(ORVANTA_SOURCE_DIR "/tests/data/gfwx/hills_256x256.lossless.raw");
  if (!raw.buffer || raw.buffer->size() != kSide * kSide * 2) return nullptr;
  RefPtr<RasterMapData> raster(new RasterMapData(std::move(raw.buffer), kSide, kSide));
  raster->tile = kTile;
  return raster;
}

// A source whose one tile is the hills raster.
class HillsSource : public DataProvider {
 public:
  tile_descriptor_t TileAtPoint(Vec2Ci p) const override { return TileAtWorldPoint(kTile.zoom, p); }
};

void SetCounters(benchmark::State& state, size_t lines) {
  state.SetItemsProcessed(state.iterations() * kSide * kSide);
  state.counters["tiles_per_second"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["lines"] = static_cast<double>(lines);
}

// Argument: the interval in metres.
void BM_TraceTileLevels(benchmark::State& state) {
  static const RefPtr<RasterMapData> raster = LoadRaster();
  if (!raster) {
    state.SkipWithError("hills_256x256.lossless.raw not found");
    return;
  }
  const int interval = static_cast<int>(state.range(0));
  size_t lines = 0;
  for (auto _ : state) {
    ContourGrid grid;
    grid.Init(*raster);
    lines = 0;
    for (int level = interval * static_cast<int>(std::ceil(grid.lowest / double(interval))); level < grid.highest;
         level += interval) {
      std::vector<path_t> paths = TraceContours(grid, {0, 0, kSide - 1, kSide - 1}, level);
      lines += paths.size();
      FreeContourPaths(paths);
    }
  }
  SetCounters(state, lines);
}
BENCHMARK(BM_TraceTileLevels)->ArgName("interval")->Arg(10)->Arg(50)->Unit(benchmark::kMicrosecond);

void BM_ContourTile(benchmark::State& state) {
  static const RefPtr<RasterMapData> raster = LoadRaster();
  director_init();
  if (!FindMetadataSet("osm")) LoadMetadataSet(ORVANTA_BUNDLE_DIR "/metadata/osm.json");
  if (!raster || !FindMetadataSet("osm")) {
    state.SkipWithError("hills raster or the osm tag schema not found");
    return;
  }
  RefPtr<DataProvider> source(new HillsSource);
  raster->provider = source;
  DataTileCache cache;
  cache.Add(raster);
  RefPtr<ContourDataProvider> provider(
      new ContourDataProvider(source.get(), kContourMetres, static_cast<int32_t>(state.range(0)), {500, 100}, {}, 12));
  provider->dataTileCache = &cache;
  size_t ways = 0;
  for (auto _ : state) {
    RefPtr<MapData> data = provider->LoadTile(kTile);
    const auto* lists = static_cast<const VectorMapData*>(data.get())->lists;
    ways = lists[1] ? lists[1]->count : 0;
  }
  SetCounters(state, ways);
  state.counters.erase("lines");
  state.counters["ways"] = static_cast<double>(ways);
  raster->provider = nullptr;
}
BENCHMARK(BM_ContourTile)->ArgName("interval")->Arg(10)->Arg(50)->Unit(benchmark::kMicrosecond);

}  // namespace
