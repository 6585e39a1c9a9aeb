// The import of a CSV of 300,000 pins the way the import screen takes it (its pins counted
// first, as so many are asked about, then made), beside reading the same file whole once
// in pieces. Besides time, each reports read_per_csv_byte: the bytes the process read
// (/proc/self/io "rchar", cached or not) per byte of the file, whose floor the raw read
// shows. The file is UTF-8, the common case; it is written on first use into a temporary
// folder that goes away at exit.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "app/Import/ImportFile.h"
#include "app/UDB/UserObject.h"
#include "tests/support/PinRows.h"
#include "tests/support/ProcessReads.h"

namespace {

constexpr int kPins = 300000;
// The count that the import screen asks above.
constexpr uint64_t kAskedAbove = 100000;

class Input {
 public:
  static const Input& Get() {
    static const Input input;
    return input;
  }
  ~Input() {
    std::error_code error;
    std::filesystem::remove_all(folder_, error);
  }
  const std::string& path() const { return path_; }
  double size() const { return static_cast<double>(size_); }

 private:
  Input() {
    std::string pattern = (std::filesystem::temp_directory_path() / "orvanta-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
      perror("mkdtemp");
      std::exit(1);
    }
    folder_ = pattern;
    path_ = folder_ + "/Survey.csv";
    const std::string text = "name,lat,lon\n" + testsupport::PinRows(1, kPins);
    if (!(std::ofstream(path_, std::ios::binary) << text)) {
      fprintf(stderr, "cannot write %s\n", path_.c_str());
      std::exit(1);
    }
    size_ = text.size();
  }

  std::string folder_;
  std::string path_;
  size_t size_ = 0;
};

// Runs the body once per iteration and reports the bytes it read per byte of the file.
template <typename Body>
void MeasureReads(benchmark::State& state, Body body) {
  const Input& input = Input::Get();
  long long read = 0;
  for (auto _ : state) {
    const long long before = testsupport::BytesReadBy();
    body(input.path());
    read += testsupport::BytesReadBy() - before;
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input.size()));
  state.counters["read_per_csv_byte"] =
      static_cast<double>(read) / (static_cast<double>(state.iterations()) * input.size());
}

void BM_RawFileRead(benchmark::State& state) {
  MeasureReads(state, [&state](const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return state.SkipWithError("cannot open the file");
    static char piece[256 * 1024];
    while (std::fread(piece, 1, sizeof piece, file) == sizeof piece) {
    }
    benchmark::DoNotOptimize(piece);
    std::fclose(file);
  });
}

void BM_CSVCountThenImport(benchmark::State& state) {
  MeasureReads(state, [&state](const std::string& path) {
    std::optional<CSVReadings> readings;
    const std::optional<uint64_t> counted = CountObjectsBeforeImport(path, kFileTypeCSV, kAskedAbove, &readings);
    if (counted != std::optional<uint64_t>(kPins)) return state.SkipWithError("the count is wrong");
    RefPtr<UserGroup> group = CreateImportGroup(path);
    if (!ImportFileIntoGroup(path, kFileTypeCSV, group.get(), nullptr, nullptr, nullptr,
                             readings ? &*readings : nullptr) ||
        group->children().size() != kPins)
      state.SkipWithError("the import failed");
  });
}

}  // namespace

BENCHMARK(BM_RawFileRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CSVCountThenImport)->Unit(benchmark::kMillisecond)->Iterations(3);
