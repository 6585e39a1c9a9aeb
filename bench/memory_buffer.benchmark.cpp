// Opening a file as a memory buffer, using its bytes and letting the buffer go, by file
// size and by how much of it is used: every byte (tiles, style files, whole-file
// parsers) or one byte in every 16th page (an index searched by offset). Beside it in
// the same run, the two ways the buffer can be made: read() into the heap, and mmap()
// with munmap(). The buffer should follow the faster of the two at each size. The
// files are written on first use into a temporary folder that goes away at exit; the
// page cache is warm.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "base/MemoryBuffer.h"
#include "base/System.h"
#include "tests/base/SampleBytes.h"
#include "tests/support/TempDir.h"

namespace {

constexpr int64_t kSizes[] = {4 << 10, 16 << 10, 64 << 10, 256 << 10, 512 << 10, 1 << 20, 4 << 20, 16 << 20};
constexpr size_t kSparseStride = 16;  // pages between the bytes a sparse pass reads

class Inputs {
 public:
  static const Inputs& Get() {
    static const Inputs inputs;
    return inputs;
  }

  // Sizes are one byte past a page boundary, as files mostly are, so that a mapping
  // can supply the NUL after the contents.
  const std::string& path(int64_t size) const { return paths_.at(size); }

 private:
  Inputs() {
    for (int64_t size : kSizes) {
      const std::string path = folder_.file(std::to_string(size));
      const std::string bytes = testbytes::SampleBytes(static_cast<size_t>(size) + 1, 7);
      FILE* file = fopen(path.c_str(), "wb");
      if (!file || fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() || fclose(file) != 0) {
        fprintf(stderr, "cannot write the benchmark inputs in %s\n", folder_.path().c_str());
        std::exit(1);
      }
      paths_[size] = path;
    }
  }

  testsupport::TempDir folder_;
  std::map<int64_t, std::string> paths_;
};

// Every 64th byte of the whole range, or one byte in every kSparseStride-th page.
uint64_t Use(const char* bytes, size_t size, bool sparse) {
  const size_t step = sparse ? kSparseStride * base::PageSize() : 64;
  uint64_t sum = 0;
  for (size_t i = 0; i < size; i += step) sum += static_cast<unsigned char>(bytes[i]);
  return sum;
}

void OpenFile(benchmark::State& state, bool sparse) {
  const int64_t size = state.range(0);
  const std::string& path = Inputs::Get().path(size);
  for (auto _ : state) {
    base::MemoryBufferOrError opened = base::MemoryBuffer::OpenFile(path);
    if (opened.error) {
      state.SkipWithError("cannot open");
      return;
    }
    benchmark::DoNotOptimize(Use(opened.buffer->start(), opened.buffer->size(), sparse));
  }
  state.SetBytesProcessed(state.iterations() * size);
}

void PosixRead(benchmark::State& state, bool sparse) {
  const int64_t size = state.range(0) + 1;
  const std::string& path = Inputs::Get().path(state.range(0));
  for (auto _ : state) {
    int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    char* bytes = static_cast<char*>(malloc(static_cast<size_t>(size) + 1));
    ssize_t count = read(descriptor, bytes, static_cast<size_t>(size));
    close(descriptor);
    if (count != size) {
      free(bytes);
      state.SkipWithError("short read");
      return;
    }
    bytes[size] = '\0';
    benchmark::DoNotOptimize(Use(bytes, static_cast<size_t>(size), sparse));
    free(bytes);
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

void PosixMap(benchmark::State& state, bool sparse) {
  const int64_t size = state.range(0) + 1;
  const std::string& path = Inputs::Get().path(state.range(0));
  for (auto _ : state) {
    int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    void* bytes = mmap(nullptr, static_cast<size_t>(size), PROT_READ, MAP_PRIVATE, descriptor, 0);
    close(descriptor);
    if (bytes == MAP_FAILED) {
      state.SkipWithError("cannot map");
      return;
    }
    benchmark::DoNotOptimize(Use(static_cast<const char*>(bytes), static_cast<size_t>(size), sparse));
    munmap(bytes, static_cast<size_t>(size));
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_OpenFileWhole(benchmark::State& state) { OpenFile(state, false); }
void BM_PosixReadWhole(benchmark::State& state) { PosixRead(state, false); }
void BM_PosixMapWhole(benchmark::State& state) { PosixMap(state, false); }
void BM_OpenFileSparse(benchmark::State& state) { OpenFile(state, true); }
void BM_PosixReadSparse(benchmark::State& state) { PosixRead(state, true); }
void BM_PosixMapSparse(benchmark::State& state) { PosixMap(state, true); }

void Sizes(benchmark::internal::Benchmark* benchmark) {
  for (int64_t size : kSizes) benchmark->Arg(size);
}

BENCHMARK(BM_OpenFileWhole)->Apply(Sizes);
BENCHMARK(BM_PosixReadWhole)->Apply(Sizes);
BENCHMARK(BM_PosixMapWhole)->Apply(Sizes);
BENCHMARK(BM_OpenFileSparse)->Apply(Sizes);
BENCHMARK(BM_PosixReadSparse)->Apply(Sizes);
BENCHMARK(BM_PosixMapSparse)->Apply(Sizes);

}  // namespace
