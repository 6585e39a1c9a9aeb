// The commit of a CSV's import of 140,000 and 1,400,000 pins into the user database, as the
// import screen makes it: the records, sync events and list entries made and the records
// written on the commit's queue, then the group linked on the main thread; beside it the
// same import stored in one go on the main thread, as it was before. Time to done, and the
// main thread's longest stretch meanwhile (main_thread_longest_ms), with sync off and on.
// The same of an archive's import, first and again.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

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

// What one kind of import does in the bench's rounds: the home made before the timing
// starts, then on the commit's queue the records written and the link worked out, before
// the main thread links the group with `mode`.
struct ImportKind {
  int mode = UDBHelper::kMergeNewGroup;
  std::function<void(benchmark::State&, UDBHelper&, UserGroup*)> home;
  std::function<std::optional<double>(UDBHelper&, UserGroup*)> time;
  // On the queue: false when the records were not written.
  std::function<bool(udb::UDBV2&, UserGroup*, std::optional<double>, std::unique_ptr<UDBHelper::PreparedLink>*)>
      prepare;
};

void TimedCommits(benchmark::State& state, bool sync, bool onQueue, const ImportKind& kind) {
  testsupport::TemporarySandbox sandbox;
  const int rows = int(state.range(0));
  ns::UserDefaults::standardUserDefaults()->setBoolForKey(sync, "SyncEnabled");
  double longest = 0;
  for (auto _ : state) {
    state.PauseTiming();
    testsupport::TempDir dir;
    std::filesystem::create_directories(dir.path() / "Data");
    auto manager = SyncManager::create((dir.path() / "Data").string());
    auto helper = std::make_unique<UDBHelper>((dir.path() / "UDB2").string(), manager);
    RefPtr<UserGroup> group = ImportOfPins(rows);
    if (kind.home) kind.home(state, *helper, group.get());
    testsupport::runUntilIdle();
    state.ResumeTiming();
    {
      // Read once it has stopped: the stretch that ends with the last pump is counted too.
      auto probe = std::make_unique<benchprobe::MainThreadProbe>();
      if (onQueue) {
        const std::optional<double> time = kind.time(*helper, group.get());
        std::shared_ptr<udb::UDBV2> store = helper->sharedStore();
        auto queue = dispatch::createSerialQueue("com.quenvale.ImportCommitBench");
        std::atomic<bool> written{false}, finished{false};
        std::unique_ptr<UDBHelper::PreparedLink> link;
        UserGroup* raw = group.get();
        dispatch::async(queue, [&, raw] {
          written = kind.prepare(*store, raw, time, &link);
          dispatch::async(dispatch::mainQueue(), [&] { finished = true; });
        });
        testsupport::waitFor([&] { return finished.load(); }, 3600);
        if (!written) state.SkipWithError("the records were not written");
        std::optional<UDBHelper::PreparedImport> prepared;
        if (link) prepared.emplace(*helper, group.get(), time, std::move(link));
        if (!helper->importGroup(group.get(), kind.mode)) state.SkipWithError("not linked");
      } else if (!helper->importGroup(group.get(), kind.mode)) {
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

void Commit(benchmark::State& state, bool onQueue) {
  ImportKind csv;
  csv.time = [](UDBHelper& helper, UserGroup*) { return helper.importModifyTime(); };
  csv.prepare = [](udb::UDBV2& store, UserGroup* group, std::optional<double> time,
                   std::unique_ptr<UDBHelper::PreparedLink>* link) {
    auto records = UDBHelper::prepareImportRecords(group, true, time, nullptr);
    *link = UDBHelper::prepareImportLink(group, UDBHelper::kMergeNewGroup, time);
    std::string error;
    return records && store.WritePrepared(records.get(), &error);
  };
  TimedCommits(state, state.range(1) != 0, onQueue, csv);
}

// An archive's import (merge mode "newest") into a home that holds none of it, then the
// same archive imported again, where every object meets its stored twin. On its queue as
// the import screen makes it: the members new to the store found and their records written
// beside the main thread, then the link; or in one go on the main thread, as it was before.
void ArchiveCommit(benchmark::State& state, bool onQueue) {
  ImportKind archive;
  archive.mode = UDBHelper::kMergeNewest;
  if (state.range(1) != 0) {
    archive.home = [](benchmark::State& state, UDBHelper& helper, UserGroup* group) {
      RefPtr<UserGroup> first(new UserGroup());
      first->InitIdentity(true);
      for (const RefPtr<UserObject>& pin : group->children()) {
        RefPtr<UserPin> copy(new UserPin());
        *copy = *static_cast<UserPin*>(pin.get());
        first->AddChild(copy.get());
      }
      if (!helper.importGroup(first.get(), UDBHelper::kMergeNewest)) state.SkipWithError("not stored first");
    };
  }
  archive.time = [](UDBHelper& helper, UserGroup* group) {
    std::optional<double> time = helper.importModifyTime();
    if (time) time = group->modified;
    return time;
  };
  archive.prepare = [](udb::UDBV2& store, UserGroup* group, std::optional<double> time,
                       std::unique_ptr<UDBHelper::PreparedLink>* link) {
    std::vector<UserObject*> fresh = UDBHelper::importMembersNewToStore(store, group);
    if (fresh.empty()) return true;
    auto records = UDBHelper::prepareImportRecords(fresh, time, nullptr);
    *link = UDBHelper::prepareImportLink(group, UDBHelper::kMergeNewest, time, &fresh);
    std::string error;
    return records && store.WritePrepared(records.get(), &error);
  };
  TimedCommits(state, true, onQueue, archive);
}

void BM_ImportCommitOnItsQueue(benchmark::State& state) { Commit(state, true); }
void BM_ArchiveImportOnItsQueue(benchmark::State& state) { ArchiveCommit(state, true); }
void BM_ArchiveImportOnTheMainThread(benchmark::State& state) { ArchiveCommit(state, false); }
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
BENCHMARK(BM_ArchiveImportOnItsQueue)
    ->ArgsProduct({{140000, 1400000}, {0, 1}})
    ->ArgNames({"rows", "again"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();
BENCHMARK(BM_ArchiveImportOnTheMainThread)
    ->ArgsProduct({{140000, 1400000}, {0, 1}})
    ->ArgNames({"rows", "again"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();
