// The user database on LevelDB through the facade: 10,000 and 50,000 pins saved one by
// one (the Favorites record, which lists every member, written at the end of the main
// queue's turn as the application does) and in one bulk add, a full reload of 10,000
// objects, and the commit of one imported track of 100,000 and 1,000,000 points (and its
// bulk record alone, written as the store writes it and through the message). Beside
// them, raw LevelDB puts of the same pin records, one by one and in one batch: the limit
// the facade's own work adds to. Saves one by one should cost the same per pin at 10,000
// and 50,000, within 10 times the raw puts; a track's commit the same per point at both
// sizes. Each run starts from an empty folder.
#include <benchmark/benchmark.h>
#include <leveldb/db.h>
#include <leveldb/write_batch.h>
#include <malloc.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/UDB/RecordWriter.h"
#include "app/UDB/UDBHelper.h"
#include "app/UDB/UserPath.h"
#include "app/UDB/UserPin.h"
#include "base/WorldCoordinates.h"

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
    RefPtr<UserGroup> imported(new UserGroup);
    imported->InitIdentity(true);
    imported->name = "Imported";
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

}  // namespace
