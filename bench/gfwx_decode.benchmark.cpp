// GFWX decoding of one 256x256 elevation tile, for every entropy coder and filter,
// lossless and lossy: samples per second, and the time per tile. The tile is the
// synthetic hills image of the decoder's tests, encoded here with our encoder (whose
// files equal the reference encoder's).
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "data/GFWX.h"
#include "tools/gfwx/GFWXEncoder.h"

namespace {

constexpr uint32_t kSide = 256;

std::vector<int16_t> LoadTile() {
  std::ifstream in(ORVANTA_SOURCE_DIR "/tests/data/gfwx/hills_256x256.lossless.raw", std::ios::binary);
  std::vector<uint8_t> raw(std::istreambuf_iterator<char>(in), {});
  std::vector<int16_t> samples(kSide * kSide);
  if (raw.size() != samples.size() * 2) return {};
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int16_t>(raw[2 * i] | (raw[2 * i + 1] << 8));
  return samples;
}

// Arguments: encoder (0 turbo, 1 fast, 2 contextual, 3 high bit rate), filter (0 linear,
// 1 cubic, 4 linear with 4 vertical levels), quality (1024 lossless).
void BM_GFWXDecodeTile(benchmark::State& state) {
  static const std::vector<int16_t> tile = LoadTile();
  if (tile.empty()) {
    state.SkipWithError("hills_256x256.lossless.raw not found");
    return;
  }
  GFWXEncodeOptions options;
  options.encoder = static_cast<int>(state.range(0));
  options.filter = static_cast<int>(state.range(1));
  options.quality = static_cast<int>(state.range(2));
  std::vector<uint8_t> file;
  if (!GFWXEncode(tile.data(), kSide, kSide, options, file)) {
    state.SkipWithError("encoding failed");
    return;
  }
  std::vector<int16_t> samples(kSide * kSide);
  GFWXHeader header;
  for (auto _ : state) {
    ptrdiff_t result = GFWXDecode(samples.data(), header, file.data(), file.size(), 0, false);
    benchmark::DoNotOptimize(result);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kSide * kSide);
  state.counters["file_bytes"] = static_cast<double>(file.size());
  state.counters["tiles_per_second"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_GFWXDecodeTile)
    ->ArgNames({"encoder", "filter", "quality"})
    ->ArgsProduct({{0, 1, 2, 3}, {0, 1, 4}, {1024, 256}})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
