// Loading the places database of the whole world (the bundle's sample one: every
// country, its subdivisions and cities), beside reading the same file without building
// the tree.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "app/search/PDBPlace.h"
#include "base/FileStream.h"

namespace {

const std::string kPath = ORVANTA_BUNDLE_DIR "/sample-data/places/pdb.gz";

void BM_LoadWorld(benchmark::State& state) {
  uint32_t places = 0;
  for (auto _ : state) {
    WorldPDBPlace world;
    if (!world.Load(kPath.c_str())) {
      state.SkipWithError("no places database in the bundle");
      return;
    }
    places = world.placeCount;
  }
  state.counters["places"] = places;
}
BENCHMARK(BM_LoadWorld)->Unit(benchmark::kMillisecond);

void BM_InflateOnly(benchmark::State& state) {
  for (auto _ : state) {
    char* buffer = nullptr;
    size_t size = base::ReadWholeFile(&buffer, kPath.c_str(), "rb");
    benchmark::DoNotOptimize(size);
    std::free(buffer);
  }
}
BENCHMARK(BM_InflateOnly)->Unit(benchmark::kMillisecond);

}  // namespace
