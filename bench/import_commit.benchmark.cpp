// The commit of a CSV's import of 140,000 and 1,400,000 pins into the user database, as the
// import screen makes it: the records made and written on the commit's queue, then the
// group linked on the main thread; beside it the same import stored in one go on the main
// thread, as it was before. Time to done, and the main thread's longest stretch meanwhile
// (main_thread_longest_ms), with sync off and on.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "app/UDB/SyncManager.h"
#include "app/UDB/UDBHelper.h"
#include "app/UDB/UDBV2.h"
#include "app/UDB/UserPin.h"
#include "base/System.h"
#include "bench/MainThreadProbe.h"
#include "platform/dispatch/Queue.h"
#include "platform/ns/UserDefaults.h"
#include "tests/support/MainQueuePump.h"
#include "tests/support/TempDir.h"
#include "tests/support/TemporarySandbox.h"

namespace {

RefPtr<UserGroup> ImportOfPins(int count) {
  RefPtr<UserGroup> group(new UserGroup());
  group->InitIdentity(true);
  group->name = "Survey";
  for (int i = 0; i < count; ++i) {
    RefPtr<UserPin> pin(
        CreateUserPin(UserPin::kNewPin, {unsigned(1000 + i), unsigned(5000 + i)}, "Row " + std::to_string(i)));
    group->AddChild(pin.get());
  }
  return group;
}

void Commit(benchmark::State& state, bool onQueue) {
  testsupport::TemporarySandbox sandbox;
  const int rows = int(state.range(0));
  const bool sync = state.range(1) != 0;
  ns::UserDefaults::standardUserDefaults()->setBoolForKey(sync, "SyncEnabled");
  double longest = 0;
  for (auto _ : state) {
    state.PauseTiming();
    testsupport::TempDir dir;
    std::filesystem::create_directories(dir.path() / "Data");
    auto manager = SyncManager::create((dir.path() / "Data").string());
    auto helper = std::make_unique<UDBHelper>((dir.path() / "UDB2").string(), manager);
    RefPtr<UserGroup> group = ImportOfPins(rows);
    testsupport::runUntilIdle();
    state.ResumeTiming();
    {
      // Read once it has stopped: the stretch that ends with the last pump is counted too.
      auto probe = std::make_unique<benchprobe::MainThreadProbe>();
      if (onQueue) {
        const std::optional<double> time = helper->importModifyTime();
        std::shared_ptr<udb::UDBV2> store = helper->sharedStore();
        auto queue = dispatch::createSerialQueue("com.quenvale.ImportCommitBench");
        std::atomic<bool> written{false}, finished{false};
        std::unique_ptr<UDBHelper::PreparedLink> link;
        UserGroup* raw = group.get();
        dispatch::async(queue, [&, raw] {
          auto records = UDBHelper::prepareImportRecords(raw, true, time, nullptr);
          link = UDBHelper::prepareImportLink(raw, UDBHelper::kMergeNewGroup, time);
          std::string error;
          written = records && store->WritePrepared(records.get(), &error);
          dispatch::async(dispatch::mainQueue(), [&] { finished = true; });
        });
        testsupport::waitFor([&] { return finished.load(); }, 3600);
        if (!written) state.SkipWithError("the records were not written");
        UDBHelper::PreparedImport prepared(*helper, group.get(), time, std::move(link));
        if (!helper->importGroup(group.get(), UDBHelper::kMergeNewGroup)) state.SkipWithError("not linked");
      } else if (!helper->importGroup(group.get(), UDBHelper::kMergeNewGroup)) {
        state.SkipWithError("not stored");
      }
      testsupport::runUntilIdle();
      probe->stop();
      longest = std::max(longest, probe->longestMilliseconds());
    }
    state.PauseTiming();
    group = nullptr;
    helper.reset();
    testsupport::runUntilIdle();
    state.ResumeTiming();
  }
  state.counters["main_thread_longest_ms"] = longest;
  state.SetItemsProcessed(state.iterations() * rows);
}

void BM_ImportCommitOnItsQueue(benchmark::State& state) { Commit(state, true); }
void BM_ImportCommitOnTheMainThread(benchmark::State& state) { Commit(state, false); }

}  // namespace

BENCHMARK(BM_ImportCommitOnItsQueue)
    ->ArgsProduct({{140000, 1400000}, {0, 1}})
    ->ArgNames({"rows", "sync"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();
BENCHMARK(BM_ImportCommitOnTheMainThread)
    ->ArgsProduct({{140000, 1400000}, {0, 1}})
    ->ArgNames({"rows", "sync"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();
