// Reading a 20 MB compressed file whole, the way tile maps, style files and indexes are
// loaded, next to the system's own decompressors writing to /dev/null in the same run.
// Throughput counts the decompressed bytes. The inputs are generated on first use into a
// temporary folder that goes away at exit.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "base/FileStream.h"
#include "tests/base/SampleBytes.h"

namespace {

constexpr size_t kContentSize = 20 * 1000 * 1000;

class Inputs {
 public:
  static const Inputs& Get() {
    static const Inputs inputs;
    return inputs;
  }
  ~Inputs() {
    std::error_code error;
    std::filesystem::remove_all(folder_, error);
  }

  std::string path(const char* extension) const { return folder_ + "/contents.bin." + extension; }

 private:
  Inputs() {
    std::string pattern = (std::filesystem::temp_directory_path() / "orvanta-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
      perror("mkdtemp");
      std::exit(1);
    }
    folder_ = pattern;
    const std::string plain = folder_ + "/contents.bin";
    const std::string bytes = testbytes::SampleBytes(kContentSize, 2024);
    FILE* file = fopen(plain.c_str(), "wb");
    if (!file || fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() || fclose(file) != 0 ||
        !base::CopyFileByExtension(plain.c_str(), path("gz").c_str()) ||
        !base::CopyFileByExtension(plain.c_str(), path("xz").c_str())) {
      fprintf(stderr, "cannot write the benchmark inputs in %s\n", folder_.c_str());
      std::exit(1);
    }
  }

  std::string folder_;
};

void ReadWhole(benchmark::State& state, const char* extension) {
  const std::string path = Inputs::Get().path(extension);
  for (auto _ : state) {
    char* buffer = nullptr;
    size_t count = base::ReadWholeFile(&buffer, path.c_str(), "rb");
    if (count != kContentSize) state.SkipWithError("short read");
    benchmark::DoNotOptimize(buffer);
    free(buffer);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kContentSize));
}

void SystemTool(benchmark::State& state, const char* tool, const char* extension) {
  const std::string command = std::string(tool) + " '" + Inputs::Get().path(extension) + "' > /dev/null";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) state.SkipWithError("the tool failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kContentSize));
}

void BM_ReadWholeFileGzip(benchmark::State& state) { ReadWhole(state, "gz"); }
void BM_ReadWholeFileXz(benchmark::State& state) { ReadWhole(state, "xz"); }
void BM_ZcatToDevNull(benchmark::State& state) { SystemTool(state, "zcat", "gz"); }
void BM_XzcatToDevNull(benchmark::State& state) { SystemTool(state, "xzcat", "xz"); }

// Wall-clock time: the tools spend theirs in a child process.
BENCHMARK(BM_ReadWholeFileGzip)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ZcatToDevNull)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadWholeFileXz)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_XzcatToDevNull)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
