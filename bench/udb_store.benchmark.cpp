// The user database on LevelDB through the facade: 10,000 pins saved one by one and in
// one bulk add to Favorites, and a full reload of the 10,000 objects. Beside them, raw
// LevelDB puts of the same record bytes, one by one and in one batch: the limit the
// facade's own work adds to. Each run starts from an empty folder.
#include <benchmark/benchmark.h>
#include <leveldb/db.h>
#include <leveldb/write_batch.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/UDB/RecordWriter.h"
#include "app/UDB/UDBHelper.h"
#include "app/UDB/UserPin.h"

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

std::vector<RefPtr<UserObject>> MakePins() {
  std::vector<RefPtr<UserObject>> pins;
  for (int i = 0; i < kPins; ++i) {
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

// Times work on 10,000 new pins in a facade over an empty folder; setting up and
// closing are not timed.
template <class Work>
void OnFreshFacade(benchmark::State& state, Work work) {
  for (auto _ : state) {
    state.PauseTiming();
    Folder folder;
    auto pins = MakePins();
    auto helper = std::make_unique<UDBHelper>(folder.store(), nullptr);
    state.ResumeTiming();
    work(*helper, pins);
    state.PauseTiming();
    helper.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kPins);
}

void BM_FacadeSavePinsOneByOne(benchmark::State& state) {
  OnFreshFacade(state, [](UDBHelper& helper, const std::vector<RefPtr<UserObject>>& pins) {
    for (const RefPtr<UserObject>& pin : pins) helper.saveObject(pin.get());
  });
}
BENCHMARK(BM_FacadeSavePinsOneByOne)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_FacadeAddPinsInOneBulk(benchmark::State& state) {
  OnFreshFacade(state, [](UDBHelper& helper, const std::vector<RefPtr<UserObject>>& pins) {
    helper.addObjectsToGroup(pins, helper.favorites());
  });
}
BENCHMARK(BM_FacadeAddPinsInOneBulk)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_FacadeReload(benchmark::State& state) {
  Folder folder;
  auto helper = std::make_unique<UDBHelper>(folder.store(), nullptr);
  helper->addObjectsToGroup(MakePins(), helper->favorites());
  for (auto _ : state) {
    helper->reload();
    if (helper->favorites()->children().size() != size_t(kPins)) state.SkipWithError("reload lost pins");
  }
  state.SetItemsProcessed(state.iterations() * kPins);
}
BENCHMARK(BM_FacadeReload)->Unit(benchmark::kMillisecond);

// The same record bytes straight into LevelDB.
void RawPuts(benchmark::State& state, bool batched) {
  auto pins = MakePins();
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
  state.SetItemsProcessed(state.iterations() * kPins);
}

void BM_RawLevelDBPutsOneByOne(benchmark::State& state) { RawPuts(state, false); }
BENCHMARK(BM_RawLevelDBPutsOneByOne)->Unit(benchmark::kMillisecond)->Iterations(5);
void BM_RawLevelDBPutsInOneBatch(benchmark::State& state) { RawPuts(state, true); }
BENCHMARK(BM_RawLevelDBPutsInOneBatch)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
