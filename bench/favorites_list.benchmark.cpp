// The favourites list over 10,000, 100,000 and 1,000,000 pins: opening it (the members
// collected, sorted by name into letter sections and installed) and sorting it by date,
// each timed until the whole list is installed, with the main queue run one block at a
// time so that the longest single stretch of main-thread work is known (counter
// main_longest_ms, the synchronous call that starts the work included). Beside them the
// same rows' names sorted the plain way, std::sort with the same collator's comparison.
//
// The pins sit in a group of their own that no store holds: what is measured is the list,
// not the user database.

#include <benchmark/benchmark.h>
#include <unicode/coll.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/UDB/UserObject.h"
#include "app/UDB/UserPin.h"
#include "app/search/screens/UserObjectResultsManager.h"
#include "base/UTFConversion.h"
#include "platform/dispatch/Scheduler.h"
#include "platform/ns/Bundle.h"
#include "tests/support/RecordingAppServices.h"
#include "tests/support/TemporarySandbox.h"

namespace {

using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

struct Home {
  testsupport::TemporarySandbox sandbox{ORVANTA_BUNDLE_DIR};
  std::shared_ptr<testsupport::RecordingAppServices> services = testsupport::RecordingAppServices::install();
  std::map<int64_t, RefPtr<UserObject>> groups;

  // count pins named like an import's rows, made a minute apart in runs of ten.
  UserGroup* GroupOf(int64_t count) {
    RefPtr<UserObject>& group = groups[count];
    if (!group) {
      group = RefPtr<UserObject>(new UserGroup());
      group->InitIdentity(true);
      auto* members = static_cast<UserGroup*>(group.get());
      char name[64];
      for (int64_t i = 0; i < count; ++i) {
        // Scattered, so that the sort has work to do.
        const int64_t n = (i * 7919) % count;
        std::snprintf(name, sizeof name, "Place %lld", static_cast<long long>(n));
        RefPtr<UserObject> pin(CreateUserPin(UserPin::kNewPin, {uint32_t(1000 + n), uint32_t(1000 + n % 977)}, name));
        pin->created = 600000000.0 + double(n / 10) * 60;
        members->AddChild(pin.get());
      }
    }
    return static_cast<UserGroup*>(group.get());
  }
};

Home& TheHome() {
  static Home* home = new Home;
  return *home;
}

// Starts the work, then runs the main queue a block at a time until the manager is idle.
// Returns the longest single stretch of main-thread work.
double RunOnMainUntilIdle(ResultsManager& manager, const std::function<void()>& start) {
  auto& scheduler = dispatch::detail::Scheduler::shared();
  Clock::time_point t0 = Clock::now();
  start();
  double longest = Milliseconds(Clock::now() - t0);
  while (manager.active() || scheduler.hasMainWork()) {
    t0 = Clock::now();
    if (scheduler.runOneMainBlock()) {
      longest = std::max(longest, Milliseconds(Clock::now() - t0));
    } else {
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
  }
  return longest;
}

void BM_FavoritesOpenByName(benchmark::State& state) {
  UserGroup* group = TheHome().GroupOf(state.range(0));
  double longest = 0;
  size_t rows = 0;
  for (auto _ : state) {
    auto manager = std::make_shared<FavoritesResultsManager>();
    manager->setCurrentGroup(group);
    manager->setSortOrder(ByName);
    longest = std::max(longest, RunOnMainUntilIdle(*manager, [&] { manager->reloadData(); }));
    rows = manager->getDisplayResultsCount();
    state.PauseTiming();
    manager.reset();
    state.ResumeTiming();
  }
  state.counters["main_longest_ms"] = longest;
  state.counters["rows"] = double(rows);
}
BENCHMARK(BM_FavoritesOpenByName)->Arg(10000)->Arg(100000)->Arg(1000000)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_FavoritesSortByDate(benchmark::State& state) {
  UserGroup* group = TheHome().GroupOf(state.range(0));
  auto manager = std::make_shared<FavoritesResultsManager>();
  manager->setCurrentGroup(group);
  RunOnMainUntilIdle(*manager, [&] { manager->reloadData(); });
  double longest = 0;
  bool byDate = false;
  for (auto _ : state) {
    byDate = !byDate;
    manager->setSortOrder(byDate ? ByDate : ByName);
    longest = std::max(longest, RunOnMainUntilIdle(*manager, [&] { manager->refreshDisplayResults(); }));
  }
  state.counters["main_longest_ms"] = longest;
  state.counters["rows"] = double(manager->getDisplayResultsCount());
}
BENCHMARK(BM_FavoritesSortByDate)->Arg(10000)->Arg(100000)->Arg(1000000)->Iterations(1)->Unit(benchmark::kMillisecond);

// The reference: the same names, already UTF-16, sorted by the same locale's collator.
void BM_StdSortReference(benchmark::State& state) {
  UserGroup* group = TheHome().GroupOf(state.range(0));
  std::vector<std::u16string> names;
  for (const RefPtr<UserObject>& child : group->children()) names.push_back(base::Utf8ToUtf16(child->name));
  std::vector<std::string> localizations = ns::Bundle::mainBundle()->preferredLocalizations();
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::Collator> collator(
      icu::Collator::createInstance(icu::Locale(localizations.empty() ? "en" : localizations.front().c_str()), status));
  collator->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<const std::u16string*> rows;
    for (const std::u16string& name : names) rows.push_back(&name);
    state.ResumeTiming();
    std::sort(rows.begin(), rows.end(), [&](const std::u16string* a, const std::u16string* b) {
      UErrorCode s = U_ZERO_ERROR;
      return collator->compare(a->c_str(), int32_t(a->size()), b->c_str(), int32_t(b->size()), s) < 0;
    });
    benchmark::DoNotOptimize(rows.data());
  }
  state.counters["rows"] = double(names.size());
}
BENCHMARK(BM_StdSortReference)->Arg(10000)->Arg(100000)->Arg(1000000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
