// Reading the sample dataset's version-6 tiles, each loaded whole into a container: once
// with its aux geometry file (the full paths, as the map view loads them) and once with
// label points only (as searches load them, leaving the geometry file unread). The page
// cache is warm after the first pass. Throughput counts the bytes of the files read.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "data/Director.h"
#include "data/MBTReader.h"
#include "data/MetadataLoader.h"
#include "data/MetadataSet.h"

namespace {

namespace fs = std::filesystem;

struct Tile {
  std::string path;
  tile_descriptor_t tile;
  uint64_t bytes;          // the tile file
  uint64_t geometryBytes;  // its aux geometry file
};

class SampleTiles {
 public:
  static const SampleTiles& Get() {
    static const SampleTiles tiles;
    return tiles;
  }

  std::vector<Tile> tiles;
  MetadataSet* schema = nullptr;

 private:
  SampleTiles() {
    director_init();
    const std::string bundle = ORVANTA_BUNDLE_DIR;
    schema = LoadMetadataSet(bundle + "/metadata/osm.json");
    const fs::path folder = fs::path(bundle) / "sample-data/monaco/monaco_city";
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
      if (entry.path().extension() != ".mbt") continue;
      Tile t;
      t.path = entry.path().string();
      unsigned z, x, y;
      if (std::sscanf(entry.path().filename().c_str(), "%u_%u_%u", &z, &x, &y) != 3) continue;
      t.tile = {z, static_cast<int32_t>(x), static_cast<int32_t>(y)};
      t.bytes = fs::file_size(entry.path());
      std::string geometry;
      t.geometryBytes = MBTAuxGeometryPath(t.path, &geometry) ? fs::file_size(geometry, ec) : 0;
      tiles.push_back(t);
    }
    if (!schema || tiles.empty()) {
      std::fprintf(stderr, "no sample dataset in %s (build the sample_data target)\n", folder.c_str());
      std::exit(1);
    }
  }
};

void ReadTiles(benchmark::State& state, bool labelPointsOnly) {
  const SampleTiles& sample = SampleTiles::Get();
  uint64_t bytes = 0, tiles = 0;
  for (auto _ : state) {
    for (const Tile& t : sample.tiles) {
      MBTLoadContext context;
      context.path = t.path;
      context.metadata = sample.schema;
      context.tile = t.tile;
      context.labelPointsOnly = labelPointsOnly;
      if (!ReadMBTFile(context)) {
        state.SkipWithError(("cannot read " + t.path).c_str());
        return;
      }
      benchmark::DoNotOptimize(context.data.get());
      bytes += t.bytes + (labelPointsOnly ? 0 : t.geometryBytes);
      ++tiles;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
  state.counters["tiles/s"] = benchmark::Counter(static_cast<double>(tiles), benchmark::Counter::kIsRate);
}

void BM_ReadTilesWithGeometry(benchmark::State& state) { ReadTiles(state, false); }
void BM_ReadTilesLabelPointsOnly(benchmark::State& state) { ReadTiles(state, true); }

BENCHMARK(BM_ReadTilesWithGeometry)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadTilesLabelPointsOnly)->Unit(benchmark::kMillisecond);

}  // namespace
