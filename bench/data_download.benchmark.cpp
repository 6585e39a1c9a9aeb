// Fetching a batch of 200 fragments of 256 KiB through the download manager from the
// loopback data server, each verified against its MD5 header and moved into the data
// folder, next to libcurl fetching the same files one after another on one reused
// handle in this process, writing them to files: the transport's own limit.
// Throughput counts the fragment bytes.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/datasets/DataDownloadManager.h"
#include "tests/support/DataServer.h"
#include "tests/support/MainQueuePump.h"

namespace {

// Two benchmarks fetch the same fragments from one shared fixture, which starts the server, fills
// it and owns the temporary folder. Each iteration empties the data folder with the timer paused,
// then fetches the whole list. Both are rated by wall clock, since waiting for transfers costs
// time that this thread's CPU clock would not show. One iteration moves 200 * 262144 = 52,428,800
// bytes.
constexpr int kFragments = 200;
constexpr size_t kFragmentSize = 256 * 1024;

struct Setup {
  testsupport::DataServer servers;
  std::string folder;
  std::vector<std::string> fragments;

  Setup() {
    // mkdtemp overwrites the six X characters in place, so the pattern has to be a writable
    // string.
    std::string pattern = (std::filesystem::temp_directory_path() / "orvanta-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
      perror("mkdtemp");
      std::exit(1);
    }
    folder = pattern;
    for (int i = 0; i < kFragments; ++i) {
      std::string body(kFragmentSize, static_cast<char>('a' + i % 26));
      // Makes every body distinct although the fill letter repeats after 26: fragments 0 and 26
      // are both filled with 'a', but start with the bytes 0 and 26.
      for (size_t at = 0; at < body.size(); at += 251) body[at] = static_cast<char>(at * 7 + i);
      fragments.push_back("/Bench/1/en/f" + std::to_string(i));
      servers.serve(testsupport::DataServerRole::FirstMirror, fragments.back(), {.body = body});
    }
  }
  ~Setup() {
    std::error_code error;
    std::filesystem::remove_all(folder, error);
  }
  // Leaves no fragment from the previous iteration. The folder made here has to match the
  // directory part of the fragment paths, because fopen in the curl benchmark creates no folders.
  void clearData() {
    std::error_code error;
    std::filesystem::remove_all(folder + "/data", error);
    std::filesystem::create_directories(folder + "/data/Bench/1/en");
  }
};

Setup& Shared() {
  static Setup setup;
  return setup;
}

void BM_DownloadManagerBatch(benchmark::State& state) {
  Setup& setup = Shared();
  DataDownloadManager::Configuration configuration;
  configuration.mainServerBase = setup.servers.base(testsupport::DataServerRole::Main);
  configuration.firstMirrorBase = setup.servers.base(testsupport::DataServerRole::FirstMirror);
  configuration.secondMirrorBase = setup.servers.base(testsupport::DataServerRole::SecondMirror);
  configuration.timeZoneIdentifier = [] { return std::string("Europe/Berlin"); };
  configuration.dataFolder = [&setup] { return setup.folder + "/data"; };
  configuration.temporaryFolder = [&setup] { return setup.folder + "/tmp"; };
  auto manager = DataDownloadManager::create(configuration);
  for (auto _ : state) {
    state.PauseTiming();
    setup.clearData();
    state.ResumeTiming();
    // Stays -1 until the callback reports, so running into the wait's limit also counts as a
    // failure below.
    int status = -1;
    manager->downloadResources(setup.fragments, "Bench", "bench", 0, [&status](int s) { status = s; });
    testsupport::waitFor([&] { return status >= 0; }, 120);
    if (status != 0) state.SkipWithError("the batch did not complete");
  }
  state.SetBytesProcessed(state.iterations() * kFragments * static_cast<int64_t>(kFragmentSize));
}
BENCHMARK(BM_DownloadManagerBatch)->Unit(benchmark::kMillisecond)->UseRealTime();

// libcurl takes a return value smaller than the bytes it passed as a write error and fails the
// transfer.
size_t WriteToFile(char* data, size_t size, size_t count, void* file) {
  return std::fwrite(data, size, count, static_cast<FILE*>(file));
}

void BM_CurlSequentialReference(benchmark::State& state) {
  Setup& setup = Shared();
  const std::string base = setup.servers.base(testsupport::DataServerRole::FirstMirror);
  // Options and the open connection persist on the handle between transfers, so only the URL and
  // the target file are set for each fragment.
  CURL* curl = curl_easy_init();
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, WriteToFile);
  for (auto _ : state) {
    state.PauseTiming();
    setup.clearData();
    state.ResumeTiming();
    for (const auto& fragment : setup.fragments) {
      FILE* file = std::fopen((setup.folder + "/data" + fragment).c_str(), "wb");
      curl_easy_setopt(curl, CURLOPT_URL, (base + fragment).c_str());
      curl_easy_setopt(curl, CURLOPT_WRITEDATA, file);
      if (curl_easy_perform(curl) != CURLE_OK) state.SkipWithError("curl failed");
      std::fclose(file);
    }
  }
  curl_easy_cleanup(curl);
  state.SetBytesProcessed(state.iterations() * kFragments * static_cast<int64_t>(kFragmentSize));
}
BENCHMARK(BM_CurlSequentialReference)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
