// The user database on LevelDB through the facade: 10,000 and 50,000 pins saved one by
// one (the Favorites record, which lists every member, written at the end of the main
// queue's turn as the application does) and in one bulk add, a full reload of 10,000
// objects, and the commit of one imported track of 100,000 and 1,000,000 points (and its
// bulk record alone, written as the store writes it and through the message). Beside
// them, raw LevelDB puts of the same pin records, one by one and in one batch: the limit
// the facade's own work adds to. Saves one by one should cost the same per pin at 10,000
// and 50,000, within 10 times the raw puts; a track's commit the same per point at both
// sizes. Each run starts from an empty folder.
//
// In a home of 1,000,000 pins: one pin saved and one renamed, each with the end of the
// turn's write, the whole of it one block of the main thread, and the bytes written beyond
// the Favorites record (which every change of its members writes whole) from /proc/self/io,
// beside the Favorites record put by LevelDB alone; the save that has the list of saved
// objects beside the store written anew (its base), as one block of the main thread. An import of 140,000 and 1,400,000
// pins committed as the import screen commits it, beside the same records put in one batch.
#include <benchmark/benchmark.h>
#include <leveldb/db.h>
#include <leveldb/write_batch.h>
#include <malloc.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/UDB/RecordWriter.h"
#include "app/UDB/UDBHelper.h"
#include "app/UDB/UserPath.h"
#include "app/UDB/UserPin.h"
#include "base/WorldCoordinates.h"
#include "platform/dispatch/Scheduler.h"

namespace {

constexpr int kPins = 10000;

class Folder {
 public:
  Folder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "orvanta-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
      perror("mkdtemp");
      std::exit(1);
    }
    path_ = pattern;
  }
  ~Folder() {
    std::error_code error;
    std::filesystem::remove_all(path_, error);
  }
  std::string store() const { return path_ + "/UDB2"; }

 private:
  std::string path_;
};

std::vector<RefPtr<UserObject>> MakePins(int count = kPins) {
  std::vector<RefPtr<UserObject>> pins;
  for (int i = 0; i < count; ++i) {
    RefPtr<UserPin> pin(new UserPin);
    pin->uuid = UUID::Generate();
    pin->created = pin->modified = 725760000.0 + i;
    pin->location = {1000u + unsigned(i), 2000u};
    pin->pinType = UserPin::kNewPin;
    pin->name = "Pin " + std::to_string(i);
    pins.push_back(pin);
  }
  return pins;
}

// Times work on new pins (10,000 unless the argument says) in a facade over an empty
// folder; setting up and closing are not timed, what waits for the end of the turn is.
template <class Work>
void OnFreshFacade(benchmark::State& state, Work work) {
  const int count = state.range(0) > 0 ? int(state.range(0)) : kPins;
  for (auto _ : state) {
    state.PauseTiming();
    Folder folder;
    auto pins = MakePins(count);
    auto helper = std::make_unique<UDBHelper>(folder.store(), nullptr);
    state.ResumeTiming();
    work(*helper, pins);
    if (!helper->flushPendingWrites()) state.SkipWithError("the flush failed");
    state.PauseTiming();
    helper.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * count);
}

void BM_FacadeSavePinsOneByOne(benchmark::State& state) {
  OnFreshFacade(state, [&state](UDBHelper& helper, const std::vector<RefPtr<UserObject>>& pins) {
    for (const RefPtr<UserObject>& pin : pins)
      if (!helper.saveObject(pin.get())) state.SkipWithError("a save failed");
  });
}
BENCHMARK(BM_FacadeSavePinsOneByOne)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_FacadeAddPinsInOneBulk(benchmark::State& state) {
  OnFreshFacade(state, [&state](UDBHelper& helper, const std::vector<RefPtr<UserObject>>& pins) {
    if (!helper.addObjectsToGroup(pins, helper.favorites())) state.SkipWithError("the bulk add failed");
  });
}
BENCHMARK(BM_FacadeAddPinsInOneBulk)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(5);

// The group an import fills, named after its file.
RefPtr<UserGroup> ImportGroup(const char* name) {
  RefPtr<UserGroup> group(new UserGroup);
  group->InitIdentity(true);
  group->name = name;
  return group;
}

// A recorded track's segment of as many points as asked, with a sample for each.
RefPtr<UserTrackSegment> MakeTrackSegment(int points) {
  RefPtr<UserTrackSegment> segment(new UserTrackSegment);
  segment->InitIdentity(true);
  segment->auxLoaded = true;
  for (int i = 0; i < points; ++i) {
    segment->AppendPoint(LonLatToWorldCi(7.0 + i * 1e-6, 46.0 + i * 5e-7));
    TrackSample& sample = segment->AppendSample();
    sample.time = 600000000 + i;
    sample.altitude = float(500 + i % 100);
    sample.verticalAccuracy = 3;
    sample.speed = 1.4f;
  }
  return segment;
}

// One imported track of as many points as the argument, committed as an import commits
// it: into Favorites with its bulk data, flushed.
void BM_FacadeCommitImportedTrack(benchmark::State& state) {
  const int points = int(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    Folder folder;
    auto helper = std::make_unique<UDBHelper>(folder.store(), nullptr);
    RefPtr<UserGroup> imported = ImportGroup("Imported");
    RefPtr<UserTrack> track(new UserTrack);
    track->InitIdentity(true);
    track->name = "Long walk";
    RefPtr<UserTrackSegment> segment = MakeTrackSegment(points);
    track->AddSegment(segment.get());
    imported->AddChild(track.get());
    // As in a process that commits one import: the memory the commit writes is fresh
    // pages for both sizes, not (for the smaller) the previous run's, kept in the heap.
    malloc_trim(0);
    state.ResumeTiming();
    if (!helper->importGroup(imported.get(), UDBHelper::kMergeNewGroup)) state.SkipWithError("the import failed");
    if (!helper->flushPendingWrites()) state.SkipWithError("the flush failed");
    state.PauseTiming();
    helper.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * points);
}
BENCHMARK(BM_FacadeCommitImportedTrack)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);

// The track's bulk record alone, as the store writes it (straight from the segment) and,
// beside it, through the message the string form fills: the step of the commit that
// the record's size alone decides.
void BM_TrackAuxRecord(benchmark::State& state) {
  const RefPtr<UserTrackSegment> segment = MakeTrackSegment(int(state.range(0)));
  for (auto _ : state) {
    size_t size = 0;
    std::unique_ptr<char[]> bytes = udb::SerializeUserObjectAux(udb::kModernRecordOptions, segment.get(), &size);
    benchmark::DoNotOptimize(bytes.get());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_TrackAuxRecordThroughMessage(benchmark::State& state) {
  const RefPtr<UserTrackSegment> segment = MakeTrackSegment(int(state.range(0)));
  for (auto _ : state) {
    std::string bytes;
    udb::SerializeUserObjectAux(udb::kModernRecordOptions, &bytes, segment.get());
    benchmark::DoNotOptimize(bytes.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
// Taking turns, so that both see the same load.
BENCHMARK(BM_TrackAuxRecord)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TrackAuxRecordThroughMessage)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TrackAuxRecord)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TrackAuxRecordThroughMessage)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// Bytes handed to write calls so far, as /proc/<which>/io's "wchar" counts them: LevelDB's
// log and tables, the list of saved objects beside them.
uint64_t BytesWrittenBy(const char* which) {
  std::FILE* io = std::fopen(which, "r");
  if (!io) return 0;
  char line[128];
  unsigned long long bytes = 0;
  while (std::fgets(line, sizeof line, io))
    if (std::sscanf(line, "wchar: %llu", &bytes) == 1) break;
  std::fclose(io);
  return bytes;
}

// A home of 1,000,000 pins in Favorites, stored once for every benchmark that asks for it.
constexpr int kHomePins = 1000000;
struct LargeHome {
  Folder folder;
  std::unique_ptr<UDBHelper> helper;
  LargeHome() {
    {
      UDBHelper filling(folder.store(), nullptr);
      if (!filling.addObjectsToGroup(MakePins(kHomePins), filling.favorites()) || !filling.persist()) std::abort();
    }
    helper = std::make_unique<UDBHelper>(folder.store(), nullptr);
  }
  static LargeHome& shared() {
    static LargeHome home;
    return home;
  }
};

// The Favorites record of the large home, which every change of its members writes whole.
std::string FavoritesRecord(UDBHelper& helper) {
  std::string record;
  udb::SerializeUserObject(udb::kModernRecordOptions, &record, helper.favorites());
  return record;
}

// One change made and written as the end of the main queue's turn writes it: the whole
// of it is one block of the main thread. Counters: the bytes written beyond the Favorites
// record's.
template <class Change>
void OneChangeInALargeHome(benchmark::State& state, Change change) {
  LargeHome& home = LargeHome::shared();
  UDBHelper& helper = *home.helper;
  uint64_t beyond = 0, most = 0;
  for (auto _ : state) {
    const uint64_t before = BytesWrittenBy("/proc/self/io");
    change(helper);
    if (!helper.flushPendingWrites()) state.SkipWithError("the flush failed");
    state.PauseTiming();
    const uint64_t written = BytesWrittenBy("/proc/self/io") - before;
    const uint64_t favorites = FavoritesRecord(helper).size();
    beyond = std::max(beyond, written > favorites ? written - favorites : 0);
    most = std::max(most, written);
    state.ResumeTiming();
  }
  // LevelDB's own writes of what a write filled (its memory table into a table) count too,
  // in the reference as here.
  state.counters["bytes_written_max"] = double(most);
  state.counters["bytes_beyond_favorites_max"] = double(beyond);
}

void BM_SaveOnePinInAHomeOf1MPins(benchmark::State& state) {
  int next = 0;
  OneChangeInALargeHome(state, [&](UDBHelper& helper) {
    RefPtr<UserObject> pin = MakePins(1).front();
    pin->name = "Saved " + std::to_string(next++);
    if (!helper.saveObject(pin.get())) std::abort();
  });
}

void BM_RenameOnePinInAHomeOf1MPins(benchmark::State& state) {
  int next = 0;
  OneChangeInALargeHome(state, [&](UDBHelper& helper) {
    UserObject* pin = helper.favorites()->children()[size_t(next) * 7919 % kHomePins].get();
    pin->name = "Renamed " + std::to_string(next++);
    helper.updateObject(pin);
  });
}

// The save that finds the journal of the list of saved objects as long as its base (some
// 24 MB in this home), so that the list's base is written anew. Before each timed save the
// journal is brought to the edge by a batch of edits (not timed), and after it the base
// written anew is waited for. The save with the end of the turn's write is one block of
// the main thread: its longest block in a run of changes.
void BM_SaveThatRewritesTheListInAHomeOf1MPins(benchmark::State& state) {
  LargeHome& home = LargeHome::shared();
  UDBHelper& helper = *home.helper;
  const std::string base = home.folder.store() + "/SavedObjects", journal = base + ".journal";
  const auto size = [](const std::string& path) {
    std::error_code error;
    const uintmax_t bytes = std::filesystem::file_size(path, error);
    return error ? uintmax_t(0) : bytes;
  };
  const auto inode = [](const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 ? status.st_ino : ino_t(0);
  };
  int next = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // One edit first: the commit after a new base drops from the journal what the base
    // holds, so that the files' sizes are the list's own.
    helper.updateObjectModifyTime(helper.favorites()->children().back().get(), 725760000.0 - next);
    if (!helper.flushPendingWrites()) state.SkipWithError("the flush failed");
    // Edits of as many saved pins as leave the journal one change short of its base
    // (a record of n changes takes 24 + 25 n bytes).
    const uintmax_t baseBytes = size(base), journalBytes = size(journal);
    const uintmax_t edits = baseBytes > journalBytes + 24 ? (baseBytes - journalBytes - 24) / 25 : 0;
    {
      UDBHelper::Batch batch(helper);
      const auto& pins = helper.favorites()->children();
      for (uintmax_t i = 0; i < edits && i < pins.size(); ++i)
        helper.updateObjectModifyTime(pins[i].get(), 725760000.0 + 2.0e6 * (next + 1) + double(i));
      if (!batch.commit()) state.SkipWithError("the edits were not stored");
    }
    // Their records into the store's tables, as an import leaves them: the save does not
    // wait for LevelDB to make room after a hundred megabytes of edits.
    if (!helper.persist()) state.SkipWithError("the edits were not put into tables");
    const ino_t before = inode(base);
    RefPtr<UserObject> pin = MakePins(1).front();
    pin->name = "Rewrites " + std::to_string(next++);
    state.ResumeTiming();
    if (!helper.saveObject(pin.get()) || !helper.flushPendingWrites()) state.SkipWithError("the save failed");
    state.PauseTiming();
    // The new base, wherever it is written: the next round starts from it.
    while (inode(base) == before) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    state.ResumeTiming();
  }
}
BENCHMARK(BM_SaveThatRewritesTheListInAHomeOf1MPins)->Unit(benchmark::kMillisecond)->Iterations(3);

// The reference: the Favorites record put into the same store by LevelDB alone, the floor
// of any change of its members.
void BM_FavoritesRecordPutInAHomeOf1MPins(benchmark::State& state) {
  LargeHome& home = LargeHome::shared();
  UDBHelper& helper = *home.helper;
  uint64_t most = 0;
  for (auto _ : state) {
    const uint64_t before = BytesWrittenBy("/proc/self/io");
    const std::string record = FavoritesRecord(helper);
    helper.udb()->WriteRecordLater(udb::UDBV2::Key(udb::UDBV2::kObjectKey, helper.favorites()->uuid), record);
    if (!helper.udb()->Flush()) state.SkipWithError("the put failed");
    most = std::max(most, BytesWrittenBy("/proc/self/io") - before);
  }
  state.counters["bytes_written_max"] = double(most);
}
BENCHMARK(BM_FavoritesRecordPutInAHomeOf1MPins)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SaveOnePinInAHomeOf1MPins)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_RenameOnePinInAHomeOf1MPins)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_FavoritesRecordPutInAHomeOf1MPins)->Unit(benchmark::kMillisecond)->Iterations(5);

// One action of the user in a home of 10,000, 100,000 and 1,000,000 pins (all in Favorites,
// and all again in a group "Trip" of that size), made as the main thread makes it: the call
// and the write at the end of its turn. The groups' records are written by the store's own
// writer off the main thread, which the row lets run as the application does (it competes
// for the store's writes). Counters: the main thread's longest stretch over the rounds, in
// milliseconds (at most 100 at every size), and the most bytes the main thread wrote in one
// round (its /proc/thread-self/io), both for what the action costs the screen.
enum HomeAction : int { kSaveAction, kJoinAction, kDeleteAction, kRecentAction, kRenameAction };

struct PinHome {
  Folder folder;
  std::unique_ptr<UDBHelper> helper;
  RefPtr<UserGroup> trip;
  int pins = 0;
  explicit PinHome(int count) : pins(count) {
    {
      UDBHelper filling(folder.store(), nullptr);
      RefPtr<UserGroup> group(new UserGroup);
      group->uuid = UUID::Generate();
      group->name = "Trip";
      const std::vector<RefPtr<UserObject>> made = MakePins(count);
      if (!filling.addObjectToGroup(group.get(), filling.favorites()) ||
          !filling.addObjectsToGroup(made, filling.favorites()) || !filling.addObjectsToGroup(made, group.get()) ||
          !filling.persist())
        std::abort();
    }
    helper = std::make_unique<UDBHelper>(folder.store(), nullptr);
    for (const RefPtr<UserObject>& child : helper->favorites()->children())
      if (child->kind == UK_GROUP) trip = static_cast<UserGroup*>(child.get());
    if (!trip) std::abort();
  }
  // One home at a time: a million pins twice over would not fit beside another.
  static PinHome& OfSize(int count) {
    static std::unique_ptr<PinHome> home;
    if (!home || home->pins != count) {
      home.reset();
      malloc_trim(0);
      home = std::make_unique<PinHome>(count);
    }
    return *home;
  }
};

uint64_t ThreadBytesWritten() { return BytesWrittenBy("/proc/thread-self/io"); }

void BM_ActionInAHomeOfPins(benchmark::State& state) {
  const auto action = HomeAction(state.range(0));
  PinHome& home = PinHome::OfSize(int(state.range(1)));
  UDBHelper& helper = *home.helper;
  double longest = 0;
  uint64_t most = 0;
  int next = 0;
  for (auto _ : state) {
    // What the action works on, made first (not timed).
    RefPtr<UserObject> pin = MakePins(1).front();
    pin->name = "Acted on " + std::to_string(next++);
    const auto& members = helper.favorites()->children();
    RefPtr<UserObject> member = members[1 + size_t(next) * 7919 % (members.size() - 1)];
    if (action == kJoinAction && !helper.saveObject(pin.get())) state.SkipWithError("the save failed");
    if (!helper.flushPendingWrites()) state.SkipWithError("the flush failed");
    const uint64_t before = ThreadBytesWritten();
    const auto start = std::chrono::steady_clock::now();
    switch (action) {
      case kSaveAction:
        if (!helper.saveObject(pin.get())) state.SkipWithError("the save failed");
        break;
      case kJoinAction:
        if (!helper.addObjectToGroup(pin.get(), home.trip.get())) state.SkipWithError("the join failed");
        break;
      case kDeleteAction:
        helper.deleteObject(member);
        break;
      case kRecentAction:
        if (!helper.addObjectToGroup(pin.get(), helper.recents())) state.SkipWithError("the recent failed");
        break;
      case kRenameAction:
        member->name = pin->name;
        helper.updateObject(member.get());
        break;
    }
    if (!helper.flushPendingWrites()) state.SkipWithError("the flush failed");
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(seconds);
    longest = std::max(longest, seconds * 1000.0);
    most = std::max(most, ThreadBytesWritten() - before);
  }
  state.counters["main_thread_longest_ms"] = longest;
  state.counters["main_thread_bytes_written_max"] = double(most);
}
BENCHMARK(BM_ActionInAHomeOfPins)
    ->ArgNames({"action", "pins"})
    // The first argument varies fastest: every action in one home before the next is made.
    ->ArgsProduct({{kSaveAction, kJoinAction, kDeleteAction, kRecentAction, kRenameAction}, {10000, 100000, 1000000}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(4);

// What the screens that list or count the favourites' groups ask of a home of 10,000,
// 100,000 and 1,000,000 pins (as above): a pin's groups for the chooser of its groups, the
// groups the chooser and the groups list show, and how many pins the favourites hold.
// With walk 1 as the screens found them before, over every child of the favourites; with
// walk 0 from the group's own list of its groups and counts by kind, as they do now.
void BM_FavoritesGroupsInAHomeOfPins(benchmark::State& state) {
  const bool walk = state.range(0) != 0;
  PinHome& home = PinHome::OfSize(int(state.range(1)));
  UserGroup* favorites = home.helper->favorites();
  RefPtr<UserObject> pin = favorites->children().back();
  size_t chosen = 0, groups = 0, pins = 0;
  for (auto _ : state) {
    chosen = groups = pins = 0;
    const auto& parents = pin->parents();
    auto holds = [&](const UserObject* group) { return std::find(parents.begin(), parents.end(), group) != parents.end(); };
    if (walk) {
      for (const RefPtr<UserObject>& child : favorites->children()) {
        if (holds(child.get())) ++chosen;
        if (child->kind == UK_GROUP) ++groups;
        if (child->kind == UK_PIN) ++pins;
      }
    } else {
      for (UserGroup* group : favorites->childGroups()) {
        if (holds(group)) ++chosen;
        ++groups;
      }
      pins = favorites->childrenOfKind(UK_PIN);
    }
    benchmark::DoNotOptimize(chosen + groups + pins);
  }
  if (chosen != 1 || groups != 1 || pins != size_t(home.pins)) state.SkipWithError("the answers are not the home's");
}
BENCHMARK(BM_FavoritesGroupsInAHomeOfPins)
    ->ArgNames({"walk", "pins"})
    ->ArgsProduct({{1, 0}, {10000, 100000, 1000000}})
    ->Unit(benchmark::kMicrosecond);

// A reload of the shared home of 10,000, 100,000 and 1,000,000 pins (as above), what the
// data migrations make after their copy. With queue 0 as it was made before, the read on
// the main thread; with queue 1 as it is made now, on the home's queue, the main queue run
// a block at a time until the home is in place again. Counter: the main thread's longest
// stretch, in milliseconds (the call that starts the work included).
void BM_SharedReloadInAHomeOfPins(benchmark::State& state) {
  const bool onQueue = state.range(0) != 0;
  PinHome& home = PinHome::OfSize(int(state.range(1)));
  const std::string store = home.folder.store();
  home.helper.reset();
  UDBHelper::setSharedHelperForTesting(std::make_unique<UDBHelper>(store, nullptr));
  auto& scheduler = dispatch::detail::Scheduler::shared();
  double longest = 0;
  using Clock = std::chrono::steady_clock;
  auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
  for (auto _ : state) {
    bool done = false;
    Clock::time_point t0 = Clock::now();
    if (onQueue) {
      UDBHelper::reloadSharedInBackground([&](bool read) {
        if (!read) state.SkipWithError("the reload failed");
        done = true;
      });
    } else {
      if (!UDBHelper::sharedHelper().reload()) state.SkipWithError("the reload failed");
      done = true;
    }
    longest = std::max(longest, ms(Clock::now() - t0));
    while (!done || scheduler.hasMainWork()) {
      t0 = Clock::now();
      if (scheduler.runOneMainBlock())
        longest = std::max(longest, ms(Clock::now() - t0));
      else
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    if (UDBHelper::sharedHelper().favorites()->children().size() != size_t(home.pins) + 1)
      state.SkipWithError("the reload lost pins");
  }
  state.counters["main_thread_longest_ms"] = longest;
  // The home's own facade again, for the rows after this one.
  UDBHelper::setSharedHelperForTesting(nullptr);
  home.helper = std::make_unique<UDBHelper>(store, nullptr);
}
BENCHMARK(BM_SharedReloadInAHomeOfPins)
    ->ArgNames({"queue", "pins"})
    ->ArgsProduct({{0, 1}, {10000, 100000, 1000000}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

// An import of as many pins as the argument committed as the import screen commits it (a
// new group, its members into Favorites, the store's memory table written to a table).
void BM_FacadeCommitImportedPins(benchmark::State& state) {
  const int count = int(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    Folder folder;
    auto helper = std::make_unique<UDBHelper>(folder.store(), nullptr);
    RefPtr<UserGroup> imported = ImportGroup("Survey");
    for (const RefPtr<UserObject>& pin : MakePins(count)) imported->AddChild(pin.get());
    malloc_trim(0);
    state.ResumeTiming();
    if (!helper->importGroup(imported.get(), UDBHelper::kMergeNewGroup)) state.SkipWithError("the import failed");
    state.PauseTiming();
    imported = nullptr;
    helper.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * count);
}

void BM_FacadeReload(benchmark::State& state) {
  Folder folder;
  auto helper = std::make_unique<UDBHelper>(folder.store(), nullptr);
  if (!helper->addObjectsToGroup(MakePins(), helper->favorites())) state.SkipWithError("the pins were not stored");
  for (auto _ : state) {
    if (!helper->reload()) state.SkipWithError("the reload failed");
    if (helper->favorites()->children().size() != size_t(kPins)) state.SkipWithError("reload lost pins");
  }
  state.SetItemsProcessed(state.iterations() * kPins);
}
BENCHMARK(BM_FacadeReload)->Unit(benchmark::kMillisecond);

// The same record bytes straight into LevelDB.
void RawPuts(benchmark::State& state, bool batched) {
  const int count = state.range(0) > 0 ? int(state.range(0)) : kPins;
  auto pins = MakePins(count);
  std::vector<std::pair<std::string, std::string>> records;
  for (const RefPtr<UserObject>& pin : pins) {
    std::string value;
    udb::SerializeUserObject(udb::kModernRecordOptions, &value, pin.get());
    records.emplace_back(udb::UDBV2::Key(udb::UDBV2::kObjectKey, pin->uuid), value);
  }
  for (auto _ : state) {
    state.PauseTiming();
    Folder folder;
    leveldb::Options options;
    options.create_if_missing = true;
    options.compression = leveldb::kNoCompression;
    leveldb::DB* raw = nullptr;
    if (!leveldb::DB::Open(options, folder.store(), &raw).ok()) state.SkipWithError("open");
    std::unique_ptr<leveldb::DB> db(raw);
    state.ResumeTiming();
    if (batched) {
      leveldb::WriteBatch batch;
      for (const auto& [key, value] : records) batch.Put(key, value);
      db->Write(leveldb::WriteOptions(), &batch);
    } else {
      for (const auto& [key, value] : records) db->Put(leveldb::WriteOptions(), key, value);
    }
    state.PauseTiming();
    db.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * count);
}

void BM_RawLevelDBPutsOneByOne(benchmark::State& state) { RawPuts(state, false); }
BENCHMARK(BM_RawLevelDBPutsOneByOne)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->Iterations(5);
// Interleaved with the facade's: the same load on the machine for both.
BENCHMARK(BM_FacadeSavePinsOneByOne)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RawLevelDBPutsOneByOne)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->Iterations(5);
void BM_RawLevelDBPutsInOneBatch(benchmark::State& state) { RawPuts(state, true); }
BENCHMARK(BM_RawLevelDBPutsInOneBatch)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(5);
// An import's commit beside the same records put by LevelDB alone in one batch, in turns.
BENCHMARK(BM_FacadeCommitImportedPins)->Arg(140000)->Arg(1400000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_RawLevelDBPutsInOneBatch)->Arg(140000)->Arg(1400000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_FacadeCommitImportedPins)->Arg(140000)->Arg(1400000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_RawLevelDBPutsInOneBatch)->Arg(140000)->Arg(1400000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
