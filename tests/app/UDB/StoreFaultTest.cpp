// The key-value store under faults: a process killed while saving, a full disk, a lost
// "CURRENT" file and flipped bits in tables, logs and bulk data. What a save answered
// true for is there after reopening, and whatever is lost is an error line.
#include <gtest/gtest.h>
#include <leveldb/env.h>
#include <leveldb/options.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "RecordTestSupport.h"
#include "app/UDB/SyncEvent.h"
#include "app/UDB/SyncManager.h"
#include "app/UDB/UDBHelper.h"
#include "app/UDB/UDBV2.h"
#include "app/UDB/UserObjectTree.h"
#include "app/UDB/UserPin.h"
#include "app/routing/RouteNavigator.h"
#include "app/routing/TrackRecorder.h"
#include "platform/ns/Value.h"
#include "tests/support/TempDir.h"
#include "tests/support/TemporarySandbox.h"

// Counts the property-list items looked up by index (the test executable is linked with
// this function wrapped around libplist's).
extern "C" {
void* __real_plist_array_get_item(void* node, uint32_t n);
std::atomic<size_t> g_itemLookups{0};
void* __wrap_plist_array_get_item(void* node, uint32_t n) {
  ++g_itemLookups;
  return __real_plist_array_get_item(node, n);
}
}

namespace {

namespace fs = std::filesystem;

UUID NumberedUUID(uint32_t n) {
  UUID uuid;
  for (int i = 0; i < 4; ++i) uuid.bytes[size_t(i)] = uint8_t(n >> (8 * i));
  uuid.bytes[15] = 0xA5;
  return uuid;
}

RefPtr<UserPin> NumberedPin(uint32_t n, size_t nameLength = 16) {
  RefPtr<UserPin> pin(CreateUserPin(UserPin::kNewPin, {n, n}, ""));
  pin->uuid = NumberedUUID(n);
  pin->name = "pin-" + std::to_string(n) + "-";
  pin->name.resize(std::max(nameLength, pin->name.size()), 'x');
  return pin;
}

// The uuids of every object the folder's store reads back.
std::set<UUID> StoredUUIDs(const std::string& folder, size_t* failed = nullptr) {
  udb::UDBV2 store;
  std::set<UUID> uuids;
  RefPtr<UserGroup> root;
  if (!store.Open(folder) || !store.ReadAll(&root)) return uuids;
  VisitUserObjects(root.get(), [&](UserObject* object) {
    if (object != root.get()) uuids.insert(object->uuid);
    return true;
  });
  if (failed) *failed = store.failedRecords();
  return uuids;
}

// Opening and closing moves what the log holds into a table.
void MoveLogIntoTables(const std::string& folder) {
  udb::UDBV2 store;
  ASSERT_TRUE(store.Open(folder));
}

std::vector<fs::path> FilesEndingIn(const std::string& folder, const std::string& extension) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().extension() == extension) files.push_back(entry.path());
  }
  return files;
}

// Flips the lowest bit of the byte at offset bytes past the first occurrence of the
// needle in one of the files; false when no file holds it.
bool FlipBitAfter(const std::vector<fs::path>& files, const std::string& needle, ptrdiff_t offset) {
  for (const fs::path& file : files) {
    std::string bytes = testsupport::ReadFile(file.string());
    size_t at = bytes.find(needle);
    if (at == std::string::npos) continue;
    bytes[size_t(ptrdiff_t(at) + offset)] ^= 1;
    testsupport::WriteFile(file.string(), bytes);
    return true;
  }
  return false;
}

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// An environment whose files stop taking bytes while the disk is "full": an append then
// writes half of its bytes and fails, as a write(2) that ran out of space does.
class FullDiskEnv : public leveldb::EnvWrapper {
 public:
  FullDiskEnv() : EnvWrapper(leveldb::Env::Default()) {}

  std::atomic<bool> full{false};
  std::atomic<bool> onlyTables{false};  // logs and manifests still take bytes

  leveldb::Status NewWritableFile(const std::string& name, leveldb::WritableFile** file) override {
    leveldb::Status status = target()->NewWritableFile(name, file);
    if (status.ok()) *file = new File(this, name, *file);
    return status;
  }
  leveldb::Status NewAppendableFile(const std::string& name, leveldb::WritableFile** file) override {
    leveldb::Status status = target()->NewAppendableFile(name, file);
    if (status.ok()) *file = new File(this, name, *file);
    return status;
  }

 private:
  class File : public leveldb::WritableFile {
   public:
    File(FullDiskEnv* env, std::string name, leveldb::WritableFile* target)
        : env_(env), name_(std::move(name)), target_(target) {}
    leveldb::Status Append(const leveldb::Slice& data) override {
      const bool table = fs::path(name_).extension() == ".ldb";
      if (env_->full && (table || !env_->onlyTables)) {
        target_->Append(leveldb::Slice(data.data(), data.size() / 2));
        target_->Flush();
        return leveldb::Status::IOError(name_, "No space left on device");
      }
      return target_->Append(data);
    }
    leveldb::Status Close() override { return target_->Close(); }
    leveldb::Status Flush() override { return target_->Flush(); }
    leveldb::Status Sync() override { return target_->Sync(); }

   private:
    FullDiskEnv* env_;
    std::string name_;
    std::unique_ptr<leveldb::WritableFile> target_;
  };
};

class StoreFaultTest : public testing::Test {
 protected:
  ~StoreFaultTest() override { udb::UDBV2::optionsForTesting() = nullptr; }

  testsupport::TempDir dir;
  std::string folder = dir.file("UDB2");
};

TEST_F(StoreFaultTest, KilledWhileSavingKeepsEverySaveThatReturned) {
  int pipeEnds[2];
  ASSERT_EQ(::pipe(pipeEnds), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Saves until killed, confirming each save after it returned. A full pipe stops it
    // some twenty thousand small records on, well within one write buffer, so it never
    // waits for a compaction (a forked child has no background thread).
    ::close(pipeEnds[0]);
    udb::UDBV2 store;
    if (!store.Open(folder)) ::_exit(2);
    for (uint32_t n = 1; n < 1000000; ++n) {
      RefPtr<UserPin> pin = NumberedPin(n);
      store.BeginBatch();
      store.WriteObject(pin.get());
      if (!store.CommitBatch()) ::_exit(3);
      if (::write(pipeEnds[1], &n, sizeof n) != ssize_t(sizeof n)) ::_exit(4);
    }
    ::_exit(0);
  }
  ::close(pipeEnds[1]);
  std::vector<uint32_t> confirmed;
  uint32_t n = 0;
  while (confirmed.size() < 3000 && ::read(pipeEnds[0], &n, sizeof n) == ssize_t(sizeof n)) confirmed.push_back(n);
  ::kill(child, SIGKILL);
  while (::read(pipeEnds[0], &n, sizeof n) == ssize_t(sizeof n)) confirmed.push_back(n);
  ::close(pipeEnds[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the saving process ended on its own: " << status;
  ASSERT_GE(confirmed.size(), 3000u);

  size_t failed = 0;
  const std::set<UUID> stored = StoredUUIDs(folder, &failed);
  EXPECT_EQ(failed, 0u);
  size_t missing = 0;
  for (uint32_t saved : confirmed) missing += stored.count(NumberedUUID(saved)) == 0;
  EXPECT_EQ(missing, 0u);
}

TEST_F(StoreFaultTest, AFullDiskFailsTheSaveAndTheStoreWritesAgainOnceThereIsSpace) {
  // Tables fail while logs still take bytes: the store's first table write fails in
  // the background, after which LevelDB refuses every write until it is reopened.
  FullDiskEnv env;
  udb::UDBV2::optionsForTesting() = [&env](leveldb::Options* options) {
    options->env = &env;
    options->write_buffer_size = 64 << 10;
  };
  std::set<UUID> saved;
  {
    udb::UDBV2 store;
    ASSERT_TRUE(store.Open(folder));
    env.onlyTables = true;
    env.full = true;
    testing::internal::CaptureStderr();
    uint32_t n = 1;
    bool failed = false;
    for (; n < 2000 && !failed; ++n) {
      RefPtr<UserPin> pin = NumberedPin(n, 1000);
      if (store.WriteObject(pin.get())) {
        saved.insert(pin->uuid);
      } else {
        failed = true;
      }
    }
    const std::string lines = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(failed) << "a table write never failed";
    EXPECT_NE(lines.find("UDBV2: ERROR: Failed to put record: IO error"), std::string::npos) << lines;

    // Space is back: the next saves go through without a restart.
    env.full = false;
    testing::internal::CaptureStderr();
    size_t refused = 0;
    for (uint32_t more = 0; more < 300; ++more, ++n) {
      RefPtr<UserPin> pin = NumberedPin(n, 1000);
      if (store.WriteObject(pin.get())) {
        saved.insert(pin->uuid);
      } else {
        ++refused;
      }
    }
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(refused, 0u);
  }
  udb::UDBV2::optionsForTesting() = nullptr;
  const std::set<UUID> stored = StoredUUIDs(folder);
  size_t missing = 0;
  for (const UUID& uuid : saved) missing += stored.count(uuid) == 0;
  EXPECT_EQ(missing, 0u);
}

TEST_F(StoreFaultTest, ACompactionOverADamagedTableIsRepairedAndSavesGoOn) {
  udb::UDBV2::optionsForTesting() = [](leveldb::Options* options) { options->write_buffer_size = 64 << 10; };
  // Three tables, each with a flipped bit; the next open adds the fourth, which starts a
  // compaction over all of them. Each open puts what the log holds into a table.
  uint32_t n = 1;
  for (int table = 0; table < 4; ++table) {
    udb::UDBV2 store;
    ASSERT_TRUE(store.Open(folder));
    for (int i = 0; i < 20; ++i, ++n) ASSERT_TRUE(store.WriteObject(NumberedPin(n, 1000).get()));
  }
  std::vector<fs::path> tables = FilesEndingIn(folder, ".ldb");
  ASSERT_EQ(tables.size(), 3u);
  for (const fs::path& table : tables) ASSERT_TRUE(FlipBitAfter({table}, "pin-", 8));

  udb::UDBV2 store;
  ASSERT_TRUE(store.Open(folder));
  testing::internal::CaptureStderr();
  bool failed = false;
  for (int i = 0; i < 3000 && !failed; ++i, ++n) failed = !store.WriteObject(NumberedPin(n, 1000).get());
  std::string lines = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(failed) << "the compaction never met the damage";
  EXPECT_NE(lines.find("UDBV2: ERROR: Failed to put record: Corruption"), std::string::npos) << lines;

  testing::internal::CaptureStderr();
  size_t refused = 0;
  for (int i = 0; i < 300; ++i, ++n) refused += !store.WriteObject(NumberedPin(n, 1000).get());
  lines = testing::internal::GetCapturedStderr();
  EXPECT_EQ(refused, 0u) << lines;
  EXPECT_EQ(Count(lines, "has a damaged table; it is kept in " + folder + ".damaged"), 1u) << lines;
  // What the repair could not keep is told.
  EXPECT_NE(lines.find("UDBV2: ERROR: Table #"), std::string::npos) << lines;
}

TEST_F(StoreFaultTest, AFacadeSaveOnAFullDiskIsReportedAndTheNextOneStored) {
  FullDiskEnv env;
  udb::UDBV2::optionsForTesting() = [&env](leveldb::Options* options) { options->env = &env; };
  RefPtr<UserPin> pin = NumberedPin(1);
  {
    UDBHelper helper(folder, nullptr);
    ASSERT_FALSE(helper.isReadOnly());
    helper.addObjectToGroup(pin.get(), helper.favorites());
    env.full = true;
    pin->name = "lost";
    testing::internal::CaptureStderr();
    EXPECT_FALSE(helper.writeObjectModifyTimeSync(pin.get(), 1000, false));
    const std::string lines = testing::internal::GetCapturedStderr();
    EXPECT_EQ(Count(lines, "UDBV2: ERROR: "), 1u) << lines;
    env.full = false;
    pin->name = "kept";
    EXPECT_TRUE(helper.writeObjectModifyTimeSync(pin.get(), 1001, false));
  }
  udb::UDBV2::optionsForTesting() = nullptr;
  UDBHelper reopened(folder, nullptr);
  UserObject* found = nullptr;
  for (const RefPtr<UserObject>& child : reopened.favorites()->children()) {
    if (child->uuid == pin->uuid) found = child.get();
  }
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->name, "kept");
}

TEST_F(StoreFaultTest, AMissingCurrentFileKeepsTheTables) {
  {
    udb::UDBV2 store;
    ASSERT_TRUE(store.Open(folder));
    ASSERT_TRUE(store.WriteObject(NumberedPin(1).get()));
  }
  MoveLogIntoTables(folder);
  ASSERT_FALSE(FilesEndingIn(folder, ".ldb").empty());
  fs::remove(fs::path(folder) / "CURRENT");

  testing::internal::CaptureStderr();
  const std::set<UUID> stored = StoredUUIDs(folder);
  const std::string lines = testing::internal::GetCapturedStderr();
  EXPECT_EQ(stored, std::set<UUID>{NumberedUUID(1)});
  EXPECT_EQ(Count(lines, "UDBV2: ERROR: "), 1u) << lines;
  EXPECT_NE(lines.find("CURRENT"), std::string::npos) << lines;
  // The folder as it was is kept untouched beside the repaired one.
  EXPECT_FALSE(fs::exists(fs::path(folder + ".damaged") / "CURRENT"));
  EXPECT_FALSE(FilesEndingIn(folder + ".damaged", ".ldb").empty());
  // Opened again, the repaired store is simply there.
  testing::internal::CaptureStderr();
  EXPECT_EQ(StoredUUIDs(folder).size(), 1u);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(StoreFaultTest, DamagedBulkDataIsAnErrorAndNotLoaded) {
  udbtest::SampleTree tree;
  UserPathSegment* segment = tree.track->segments()[0].get();
  std::string bytes;
  ASSERT_TRUE(udb::SerializeUserObjectAux(udb::kModernRecordOptions, &bytes, segment));
  {
    udb::UDBV2 store;
    ASSERT_TRUE(store.Open(folder));
    ASSERT_TRUE(store.WriteAux(segment));
  }
  MoveLogIntoTables(folder);
  // One bit of a coordinate in the middle of the record: the record still reads, as
  // different geometry.
  ASSERT_TRUE(FlipBitAfter(FilesEndingIn(folder, ".ldb"), bytes, ptrdiff_t(bytes.size() / 2)));

  RefPtr<UserTrackSegment> copy(new UserTrackSegment);
  copy->uuid = segment->uuid;
  udb::UDBV2 store;
  ASSERT_TRUE(store.Open(folder));
  testing::internal::CaptureStderr();
  EXPECT_FALSE(store.ReadAux(copy.get()));
  const std::string lines = testing::internal::GetCapturedStderr();
  EXPECT_FALSE(copy->IsAuxLoaded());
  EXPECT_NE(lines.find("UDBV2: ERROR: Failed to get record: Corruption"), std::string::npos) << lines;
}

TEST_F(StoreFaultTest, ADamagedTableRecordIsAnErrorLine) {
  {
    udb::UDBV2 store;
    ASSERT_TRUE(store.Open(folder));
    for (uint32_t n = 1; n <= 3; ++n) ASSERT_TRUE(store.WriteObject(NumberedPin(n).get()));
  }
  MoveLogIntoTables(folder);
  ASSERT_TRUE(FlipBitAfter(FilesEndingIn(folder, ".ldb"), "pin-2-", 1));
  testing::internal::CaptureStderr();
  size_t failed = 0;
  const std::set<UUID> stored = StoredUUIDs(folder, &failed);
  const std::string lines = testing::internal::GetCapturedStderr();
  EXPECT_LT(stored.size(), 3u);
  EXPECT_GT(failed, 0u);
  EXPECT_NE(lines.find("UDBV2: ERROR: "), std::string::npos);
}

TEST_F(StoreFaultTest, ADamagedLogRecordIsAnErrorLineAndTheOthersStay) {
  {
    udb::UDBV2 store;
    ASSERT_TRUE(store.Open(folder));
    for (uint32_t n = 1; n <= 5; ++n) ASSERT_TRUE(store.WriteObject(NumberedPin(n).get()));
  }
  ASSERT_TRUE(FlipBitAfter(FilesEndingIn(folder, ".log"), "pin-3-", 1));
  testing::internal::CaptureStderr();
  size_t failed = 0;
  std::set<UUID> stored = StoredUUIDs(folder, &failed);
  const std::string lines = testing::internal::GetCapturedStderr();
  // The damaged record goes, and with it the rest of its log block (a length after a
  // bad checksum cannot be trusted): all of it told as dropped bytes.
  EXPECT_EQ(stored.count(NumberedUUID(1)) + stored.count(NumberedUUID(2)), 2u);
  EXPECT_EQ(stored.count(NumberedUUID(3)), 0u);
  EXPECT_NE(lines.find("UDBV2: ERROR: "), std::string::npos) << lines;
  EXPECT_NE(lines.find("dropping"), std::string::npos) << lines;
  // What recovery kept is in a table now, and the store opens cleanly.
  testing::internal::CaptureStderr();
  EXPECT_EQ(StoredUUIDs(folder), stored);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(StoreFaultTest, ALogWhoseLastRecordRunsPastItsEndIsAnErrorLine) {
  {
    udb::UDBV2 store;
    ASSERT_TRUE(store.Open(folder));
    for (uint32_t n = 1; n <= 3; ++n) ASSERT_TRUE(store.WriteObject(NumberedPin(n).get()));
  }
  // One bit of the last record's length (header: checksum, length, type): the record
  // now seems to run past the end, which reads like a write cut short.
  const std::vector<fs::path> logs = FilesEndingIn(folder, ".log");
  ASSERT_EQ(logs.size(), 1u);
  std::string bytes = testsupport::ReadFile(logs[0].string());
  size_t last = 0;
  for (size_t offset = 0; offset + 7 <= bytes.size();) {
    last = offset;
    offset += 7 + (uint8_t(bytes[offset + 4]) | size_t(uint8_t(bytes[offset + 5])) << 8);
  }
  bytes[last + 5] ^= 1;
  testsupport::WriteFile(logs[0].string(), bytes);

  testing::internal::CaptureStderr();
  const std::set<UUID> stored = StoredUUIDs(folder);
  const std::string lines = testing::internal::GetCapturedStderr();
  EXPECT_EQ(stored, (std::set<UUID>{NumberedUUID(1), NumberedUUID(2)}));
  EXPECT_EQ(Count(lines, "UDBV2: ERROR: "), 1u) << lines;
  EXPECT_NE(lines.find("ends inside a record"), std::string::npos) << lines;
}

// A route and a track in Favorites whose bulk-data records are missing, so that loading
// them through the facade fails; each load must still be given back.
class LoadPairingTest : public StoreFaultTest {
 protected:
  LoadPairingTest() {
    tree.root->uuid = UDBHelper::kFavoritesUUID;
    tree.root->name = "Favorites";
    {
      udb::UDBV2 store;
      EXPECT_TRUE(store.Open(folder));
      for (UserObject* object : tree.objects) store.WriteObject(object);
    }
    UDBHelper::setSharedHelperForTesting(std::make_unique<UDBHelper>(folder, nullptr));
  }
  ~LoadPairingTest() override { UDBHelper::setSharedHelperForTesting(nullptr); }

  template <typename T>
  T* Stored(const UUID& uuid) {
    UserObject* found = nullptr;
    RefPtr<UserGroup> root = UDBHelper::sharedHelper().udbRoot();
    VisitUserObjects(root.get(), [&](UserObject* object) {
      if (object->uuid == uuid && object != root.get()) found = object;
      return found == nullptr;
    });
    EXPECT_NE(found, nullptr);
    return static_cast<T*>(found);
  }

  testsupport::TemporarySandbox sandbox;
  udbtest::SampleTree tree;
};

TEST_F(LoadPairingTest, TrackRecorderGivesBackAFailedLoad) {
  auto* track = Stored<UserTrack>(tree.track->uuid);
  ASSERT_NE(track, nullptr);
  testing::internal::CaptureStderr();
  {
    TrackRecorder recorder(track);
    EXPECT_EQ(track->auxLoadCount, 1);
  }
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(track->auxLoadCount, 0);
}

TEST_F(LoadPairingTest, RouteNavigatorGivesBackAFailedLoad) {
  auto* route = Stored<UserRoute>(tree.route->uuid);
  ASSERT_NE(route, nullptr);
  testing::internal::CaptureStderr();
  {
    RouteNavigator navigator(route);
    EXPECT_EQ(route->auxLoadCount, 1);
  }
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(route->auxLoadCount, 0);
}

TEST_F(LoadPairingTest, SerializingBulkDataGivesBackAFailedLoad) {
  auto* track = Stored<UserTrack>(tree.track->uuid);
  ASSERT_NE(track, nullptr);
  std::shared_ptr<SyncManager> sync = SyncManager::create(dir.path().string());
  testing::internal::CaptureStderr();
  EXPECT_EQ(sync->serializeObjectAux(track), std::nullopt);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(track->auxLoadCount, 0);
}

TEST(SyncEventCacheTest, ALongEventListReadsInOrderWithoutLookupsByIndex) {
  // Finding an item by index walks the array from its head: read that way, the cache
  // of a device with many pending events took minutes to load.
  ns::Value::Array events;
  for (uint32_t n = 0; n < 20000; ++n) {
    events.push_back(SyncEvent(SyncEvent::UpdateObject, NumberedUUID(n).ToString(), std::nullopt, n).info());
  }
  const ns::Value cache(ns::Value::Dictionary{{"PendingEvents", ns::Value(std::move(events))}});
  for (ns::Value::PlistFormat format : {ns::Value::PlistFormat::Binary, ns::Value::PlistFormat::XML}) {
    std::optional<std::string> bytes = cache.toPropertyList(format);
    ASSERT_TRUE(bytes);
    g_itemLookups = 0;
    std::optional<ns::Value> back = ns::Value::fromPropertyList(*bytes);
    EXPECT_EQ(g_itemLookups, 0u);
    ASSERT_TRUE(back);
    const ns::Value::Array* read = (*back)["PendingEvents"].asArray();
    ASSERT_TRUE(read);
    ASSERT_EQ(read->size(), 20000u);
    for (uint32_t n = 0; n < 20000; n += 997) {
      std::optional<SyncEvent> event = SyncEvent::fromInfo((*read)[n]);
      ASSERT_TRUE(event);
      EXPECT_EQ(event->uuid(), NumberedUUID(n).ToString());
      EXPECT_EQ(event->timestamp(), double(n));
    }
  }
}

}  // namespace
