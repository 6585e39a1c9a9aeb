// What a log call costs when its level is suppressed (the common case on hot paths)
// and when it is formatted and handed to a writer.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include "base/Logging.h"

namespace {

logging::FDLogWriter* g_writer = nullptr;
void Handler(const logging::LogEntry& entry) {
  if (g_writer) g_writer->Write(entry);
}

void BM_SuppressedLogCall(benchmark::State& state) {
  logging::SetLogThreshold(0);
  int value = 42;
  for (auto _ : state) {
    LOG_LEVEL(-2) << "tile " << value << " " << base::Format("%.3f", 1.0 / value);
    benchmark::DoNotOptimize(value);
  }
}
BENCHMARK(BM_SuppressedLogCall);

void BM_WrittenLogLine(benchmark::State& state) {
  int fd = open("/dev/null", O_WRONLY);
  logging::FDLogWriter writer(fd);
  writer.setShowPid(false);
  writer.setShowDate(false);
  g_writer = &writer;
  logging::SetLogHandler(Handler);
  int value = 42;
  for (auto _ : state) {
    LOG(INFO) << "tile " << value << " " << base::Format("%.3f", 1.0 / value);
  }
  logging::SetLogHandler(nullptr);
  g_writer = nullptr;
  close(fd);
}
BENCHMARK(BM_WrittenLogLine);

}  // namespace
