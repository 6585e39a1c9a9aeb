// FarmHash64 throughput on a short key (a tag text or tile key) and on a 4 KiB block.
#include <benchmark/benchmark.h>

#include <vector>

#include "base/FarmHash.h"

namespace {

void BM_FarmHash64(benchmark::State& state) {
  std::vector<unsigned char> bytes(static_cast<size_t>(state.range(0)));
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(i * 37 + 11);
  for (auto _ : state) {
    benchmark::DoNotOptimize(base::FarmHash64(bytes.data(), bytes.size()));
    bytes[0]++;
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FarmHash64)->Arg(64)->Arg(4096);

}  // namespace
