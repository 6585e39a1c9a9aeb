// The key-value store under faults: a process killed while saving, a full disk, a lost
// "CURRENT" file and flipped bits in tables, logs and bulk data. What a save answered
// true for is there after reopening, and whatever is lost is an error line.
#include <gtest/gtest.h>
#include <leveldb/db.h>
#include <leveldb/env.h>
#include <leveldb/iterator.h>
#include <leveldb/options.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "RecordTestSupport.h"
#include "StoreFolderFiles.h"
#include "app/UDB/SyncEvent.h"
#include "app/UDB/SyncManager.h"
#include "app/UDB/UDBHelper.h"
#include "app/UDB/UDBV2.h"
#include "app/UDB/UserDest.h"
#include "app/UDB/UserObjectTree.h"
#include "app/UDB/UserPin.h"
#include "app/routing/RouteNavigator.h"
#include "app/routing/TrackRecorder.h"
#include "base/Logging.h"
#include "platform/ns/NotificationCenter.h"
#include "platform/ns/Value.h"
#include "tests/support/MainQueuePump.h"
#include "tests/support/StderrCapture.h"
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
  // When set, no file can be made or locked, as in a folder that may not be written.
  std::string refusal;

  // From now on the appends numbered from to from + count - 1 fail: the disk fills for a
  // while and then has room again.
  void FailAppends(int from, int count) {
    appends = 0;
    failFrom = from;
    failTo = from + count;
  }

  leveldb::Status LockFile(const std::string& name, leveldb::FileLock** lock) override {
    if (!refusal.empty()) return leveldb::Status::IOError(name, refusal);
    return target()->LockFile(name, lock);
  }

  leveldb::Status NewWritableFile(const std::string& name, leveldb::WritableFile** file) override {
    if (!refusal.empty()) return leveldb::Status::IOError(name, refusal);
    leveldb::Status status = target()->NewWritableFile(name, file);
    if (status.ok()) *file = new File(this, name, *file);
    return status;
  }
  leveldb::Status NewAppendableFile(const std::string& name, leveldb::WritableFile** file) override {
    if (!refusal.empty()) return leveldb::Status::IOError(name, refusal);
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
      const int n = env_->appends++;
      const bool window = n >= env_->failFrom && n < env_->failTo;
      if ((env_->full && (table || !env_->onlyTables)) || window) {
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

  std::atomic<int> appends{0};
  std::atomic<int> failFrom{0};
  std::atomic<int> failTo{0};
};

// Counts the failures the facade says, and keeps the last one's user info.
class FailureCounter {
 public:
  FailureCounter() {
    token_ = ns::NotificationCenter::defaultCenter().addObserver(kUserDatabaseFailedNotification, {},
                                                                 [this](const ns::Notification& notification) {
                                                                   ++count;
                                                                   last = notification.userInfo;
                                                                 });
  }
  ~FailureCounter() { ns::NotificationCenter::defaultCenter().removeObserver(token_); }
  int count = 0;
  ns::Value last;

 private:
  ns::NotificationCenter::Token token_;
};

std::set<UUID> FavoriteUUIDs(const UDBHelper& helper) {
  std::set<UUID> uuids;
  for (const RefPtr<UserObject>& child : helper.favorites()->children()) uuids.insert(child->uuid);
  return uuids;
}

class StoreFaultTest : public testing::Test {
 protected:
  // The groups' records are folded only when a test asks: the cases that cut or damage a
  // log know which write comes last in it.
  StoreFaultTest() : foldDelay_(udb::UDBV2::foldDelay()) { udb::UDBV2::foldDelay() = 24 * 3600; }
  ~StoreFaultTest() override {
    udb::UDBV2::optionsForTesting() = nullptr;
    udb::UDBV2::foldDelay() = foldDelay_;
  }

  const double foldDelay_;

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
      if (!store.WriteObject(pin.get()) || !store.CommitBatch()) ::_exit(3);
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
    // Nothing failed, and nothing is said to have.
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said.find("ERROR"), std::string::npos) << said;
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
    EXPECT_TRUE(helper.addObjectToGroup(pin.get(), helper.favorites()));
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

// The disk fills for a while, at every point of a run of saves in turn: each save that
// answered true is in the store after the reload, and each that answered false was said
// and left the pin unsaved.
TEST_F(StoreFaultTest, SavesWhileTheDiskFillsAreStoredOrSaidNotToBe) {
  testsupport::TemporarySandbox sandbox;
  size_t runsWithFailures = 0;
  for (int from = 0; from < 48; from += 2) {
    SCOPED_TRACE("appends from " + std::to_string(from) + " fail");
    const std::string store = dir.file("full-" + std::to_string(from));
    FullDiskEnv env;
    udb::UDBV2::optionsForTesting() = [&env](leveldb::Options* options) { options->env = &env; };
    FailureCounter said;
    std::set<UUID> saved, refused;
    testing::internal::CaptureStderr();
    {
      UDBHelper helper(store, nullptr);
      env.FailAppends(from, 5);
      for (uint32_t n = 1; n <= 12; ++n) {
        RefPtr<UserPin> pin = NumberedPin(n);
        const bool ok = helper.saveObject(pin.get());
        (ok ? saved : refused).insert(pin->uuid);
        EXPECT_EQ(helper.isFavObject(pin.get()), ok);
        // The ends of the main queue's turns, where Favorites' record is written.
        if (n % 3 == 0) testsupport::runUntilIdle();
      }
      // Room again: what waits goes out before the store is read.
      env.FailAppends(0, 0);
      EXPECT_TRUE(helper.reload());
      EXPECT_EQ(FavoriteUUIDs(helper), saved);
    }
    const std::string lines = testing::internal::GetCapturedStderr();
    udb::UDBV2::optionsForTesting() = nullptr;
    UDBHelper reopened(store, nullptr);
    EXPECT_EQ(FavoriteUUIDs(reopened), saved) << lines;
    if (!refused.empty()) {
      EXPECT_GT(said.count, 0);
    }
    runsWithFailures += lines.find("No space left on device") != std::string::npos;
  }
  EXPECT_GT(runsWithFailures, 10u);
}

// An edit of a saved pin that cannot be written is said, stays in memory and is written
// once the store takes writes again.
TEST_F(StoreFaultTest, AnEditThatFailedIsWrittenOnceThereIsRoom) {
  testsupport::TemporarySandbox sandbox;
  FullDiskEnv env;
  udb::UDBV2::optionsForTesting() = [&env](leveldb::Options* options) { options->env = &env; };
  RefPtr<UserPin> pin = NumberedPin(1);
  FailureCounter said;
  {
    UDBHelper helper(folder, nullptr);
    ASSERT_TRUE(helper.saveObject(pin.get()));
    testsupport::runUntilIdle();
    env.full = true;
    pin->name = "renamed";
    testing::internal::CaptureStderr();
    helper.updateObject(pin.get());
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("No space left on device"), std::string::npos) << log;
    EXPECT_EQ(said.count, 1);
    EXPECT_NE(said.last["Reason"].description().find("No space left on device"), std::string::npos);
    EXPECT_FALSE(said.last["Refused"].boolValue());
    EXPECT_TRUE(helper.udb()->HasUnwrittenRecords());
    env.full = false;
    EXPECT_TRUE(helper.flushPendingWrites());
    EXPECT_FALSE(helper.udb()->HasUnwrittenRecords());
  }
  udb::UDBV2::optionsForTesting() = nullptr;
  UDBHelper reopened(folder, nullptr);
  ASSERT_EQ(reopened.favorites()->children().size(), 1u);
  EXPECT_EQ(reopened.favorites()->children()[0]->name, "renamed");
}

// A store that does not open (a home that may not be written, a disk full at launch):
// said once with the cause, and every save into the favourites refused and said,
// nothing shown saved; the store keeps what it held.
TEST_F(StoreFaultTest, AStoreThatCannotBeOpenedRefusesEverySaveAndSaysWhy) {
  testsupport::TemporarySandbox sandbox;
  struct Case {
    const char* name;
    std::function<void(FullDiskEnv&)> fault;
    const char* cause;
  };
  const Case cases[] = {
      {"read-only home", [](FullDiskEnv& env) { env.refusal = "Permission denied"; }, "Permission denied"},
      {"full disk", [](FullDiskEnv& env) { env.full = true; }, "No space left on device"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string store = dir.file(c.name);
    {
      UDBHelper helper(store, nullptr);
      for (uint32_t n = 1; n <= 11; ++n) ASSERT_TRUE(helper.saveObject(NumberedPin(n).get()));
    }
    FullDiskEnv env;
    c.fault(env);
    udb::UDBV2::optionsForTesting() = [&env](leveldb::Options* options) { options->env = &env; };
    FailureCounter said;
    testing::internal::CaptureStderr();
    {
      UDBHelper helper(store, nullptr);
      EXPECT_TRUE(helper.isReadOnly());
      EXPECT_NE(helper.openFailure().find(c.cause), std::string::npos) << helper.openFailure();
      RefPtr<UserPin> pin = NumberedPin(12);
      EXPECT_FALSE(helper.saveObject(pin.get()));
      EXPECT_FALSE(helper.isFavObject(pin.get()));
      ASSERT_EQ(said.count, 1);
      EXPECT_TRUE(said.last["Refused"].boolValue());
      EXPECT_NE(said.last["Reason"].description().find(c.cause), std::string::npos);
      RefPtr<UserGroup> imported(new UserGroup);
      imported->InitIdentity(true);
      imported->AddChild(NumberedPin(13).get());
      EXPECT_FALSE(helper.importGroup(imported.get(), UDBHelper::kMergeNewGroup));
      EXPECT_FALSE(helper.addObjectsToGroup({RefPtr<UserObject>(NumberedPin(14))}, helper.favorites()));
      EXPECT_EQ(said.count, 3);
      EXPECT_TRUE(helper.favorites()->children().empty());
      // Recently shown objects are kept in memory without a word.
      EXPECT_TRUE(helper.addObjectToGroup(pin.get(), helper.recents()));
      EXPECT_EQ(said.count, 3);
    }
    const std::string lines = testing::internal::GetCapturedStderr();
    EXPECT_EQ(Count(lines, "UDBHelper: ERROR: The user database could not be opened"), 1u) << lines;
    udb::UDBV2::optionsForTesting() = nullptr;
    std::set<UUID> expected;
    for (uint32_t n = 1; n <= 11; ++n) expected.insert(NumberedUUID(n));
    UDBHelper reopened(store, nullptr);
    EXPECT_EQ(FavoriteUUIDs(reopened), expected);
  }
}

// A store that went read-only while the program ran (its reload failed): an edit of an
// object still on screen is not stored and is said so, and so is each save the star
// refuses for what is saved (a destination, a route without points, nothing).
TEST_F(StoreFaultTest, EveryEditOrSaveThatIsNotStoredIsSaid) {
  testsupport::TemporarySandbox sandbox;
  UDBHelper helper(folder, nullptr);
  RefPtr<UserPin> pin = NumberedPin(1);
  ASSERT_TRUE(helper.saveObject(pin.get()));
  ASSERT_TRUE(helper.flushPendingWrites());
  FullDiskEnv env;
  env.refusal = "Permission denied";
  udb::UDBV2::optionsForTesting() = [&env](leveldb::Options* options) { options->env = &env; };
  bool reloaded = true;
  const std::string reloadSaid = testsupport::StderrOf([&] { reloaded = helper.reload(); });
  ASSERT_FALSE(reloaded);
  ASSERT_TRUE(helper.isReadOnly());
  EXPECT_EQ(Count(reloadSaid, "UDBHelper: ERROR: The user database could not be opened"), 1u) << reloadSaid;
  EXPECT_NE(reloadSaid.find("Permission denied"), std::string::npos) << reloadSaid;
  const struct {
    const char* what;
    std::function<bool()> act;  // true when the call answered that nothing was stored
    const char* unsavable;      // null: refused for the store
  } cases[] = {
      {"a rename of a pin on screen",
       [&] {
         pin->name = "Harbour View";
         helper.updateObject(pin.get());
         return true;
       },
       nullptr},
      {"a write of a pin on screen", [&] { return !helper.writeObjectModifyTimeSync(pin.get(), 1, true); }, nullptr},
      {"a destination",
       [&] {
         RefPtr<UserObject> destination(new UserDest);
         destination->InitIdentity(true);
         return !helper.saveObject(destination.get());
       },
       "Destination"},
      {"a route without points",
       [&] {
         RefPtr<UserRoute> route(new UserRoute);
         route->InitIdentity(true);
         return !helper.saveObject(route.get());
       },
       "EmptyRoute"},
      {"nothing", [&] { return !helper.saveObject(nullptr); }, "Nothing"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FailureCounter said;
    bool refused = false;
    const std::string lines = testsupport::StderrOf([&] { refused = c.act(); });
    EXPECT_TRUE(refused);
    EXPECT_EQ(lines, "");
    ASSERT_EQ(said.count, 1);
    if (c.unsavable) {
      const std::string* unsavable = said.last["Unsavable"].asString();
      EXPECT_EQ(unsavable ? *unsavable : std::string(), c.unsavable);
    } else {
      EXPECT_TRUE(said.last["Refused"].boolValue());
      EXPECT_NE(said.last["Reason"].description().find("Permission denied"), std::string::npos);
    }
  }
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

// A small store as two sessions leave it: Favorites with pins 1 to 6 in a table, then
// pins 7 to 12 and Favorites listing all twelve in the log.
void WriteTwoSessions(const std::string& folder) {
  RefPtr<UserGroup> favorites(new UserGroup);
  favorites->uuid = UDBHelper::kFavoritesUUID;
  favorites->name = "Favorites";
  for (uint32_t session = 0; session < 2; ++session) {
    udb::UDBV2 store;
    ASSERT_TRUE(store.Open(folder));
    for (uint32_t n = 1 + 6 * session; n <= 6 + 6 * session; ++n) {
      RefPtr<UserPin> pin = NumberedPin(n);
      favorites->AddChild(pin.get());
      ASSERT_TRUE(store.WriteObject(pin.get()));
    }
    ASSERT_TRUE(store.WriteObject(favorites.get()));
  }
}

// The uuids of the object records that LevelDB's repair gets back from a copy of the
// folder, read with checksums as the store reads.
std::set<UUID> WhatRepairReads(const std::string& folder, const std::string& copy) {
  fs::copy(folder, copy, fs::copy_options::recursive);
  leveldb::Options options;
  options.paranoid_checks = true;
  options.compression = leveldb::kNoCompression;
  EXPECT_TRUE(leveldb::RepairDB(copy, options).ok());
  leveldb::DB* raw = nullptr;
  std::set<UUID> uuids;
  if (!leveldb::DB::Open(options, copy, &raw).ok()) return uuids;
  std::unique_ptr<leveldb::DB> db(raw);
  leveldb::ReadOptions read;
  read.verify_checksums = true;
  std::unique_ptr<leveldb::Iterator> it(db->NewIterator(read));
  for (it->SeekToFirst(); it->Valid(); it->Next()) {
    const leveldb::Slice key = it->key();
    if (key.size() != 17 || key[0] != char(udb::UDBV2::kObjectKey)) continue;
    UUID uuid;
    std::copy(key.data() + 1, key.data() + 17, reinterpret_cast<char*>(uuid.bytes.data()));
    uuids.insert(uuid);
  }
  return uuids;
}

fs::path OnlyFile(const std::string& folder, const std::string& prefixOrExtension) {
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(prefixOrExtension, 0) == 0 || entry.path().extension() == prefixOrExtension) return entry.path();
  }
  ADD_FAILURE() << "no " << prefixOrExtension << " in " << folder;
  return {};
}

void InvertSixteenBytesInTheMiddle(const fs::path& file) {
  std::string bytes = testsupport::ReadFile(file.string());
  ASSERT_GT(bytes.size(), 32u);
  for (size_t i = bytes.size() / 2 - 8; i < bytes.size() / 2 + 8; ++i) bytes[i] = char(~bytes[i]);
  testsupport::WriteFile(file.string(), bytes);
}

struct Damage {
  const char* name;
  std::function<void(const std::string& folder)> apply;
  // The words of the line that tells of the repair; null when none is made.
  const char* repairedBecause;
};

TEST_F(StoreFaultTest, EveryDamageRepairCanMendIsRepairedAndKeepsWhatRepairReads) {
  const std::vector<Damage> damages = {
      {"CURRENT deleted", [](const std::string& f) { fs::remove(fs::path(f) / "CURRENT"); }, "had no CURRENT file"},
      {"CURRENT naming a missing file",
       [](const std::string& f) { testsupport::WriteFile(f + "/CURRENT", "MANIFEST-999999\n"); },
       "did not open for damage"},
      {"MANIFEST deleted", [](const std::string& f) { fs::remove(OnlyFile(f, "MANIFEST-")); },
       "did not open for damage"},
      {"MANIFEST bytes inverted", [](const std::string& f) { InvertSixteenBytesInTheMiddle(OnlyFile(f, "MANIFEST-")); },
       "did not open for damage"},
      {"table bytes inverted", [](const std::string& f) { InvertSixteenBytesInTheMiddle(OnlyFile(f, ".ldb")); },
       "has a damaged table"},
      {"table emptied", [](const std::string& f) { testsupport::WriteFile(OnlyFile(f, ".ldb").string(), ""); },
       "has a damaged table"},
  };
  for (size_t i = 0; i < damages.size(); ++i) {
    const Damage& damage = damages[i];
    SCOPED_TRACE(damage.name);
    const std::string store = dir.file("store-" + std::to_string(i));
    // The first session's records are in a table (the second opening put them there),
    // the second's in the log.
    WriteTwoSessions(store);
    damage.apply(store);
    const std::set<UUID> repairable = WhatRepairReads(store, dir.file("repair-" + std::to_string(i)));
    ASSERT_FALSE(repairable.empty());

    testing::internal::CaptureStderr();
    std::set<UUID> found;
    {
      UDBHelper helper(store, nullptr);
      EXPECT_FALSE(helper.isReadOnly());
      RefPtr<UserGroup> root = helper.udbRoot();
      VisitUserObjects(root.get(), [&](UserObject* object) {
        if (object != root.get()) found.insert(object->uuid);
        return true;
      });
      // A store without a list of saved objects beside it cannot count what is lost:
      // wherever a pin is gone that is said, without a number.
      size_t lost = 0;
      for (uint32_t n = 1; n <= 12; ++n) lost += found.count(NumberedUUID(n)) == 0;
      if (lost > 0) {
        EXPECT_TRUE(helper.unreadSavedObjectsUncounted());
      }
      if (helper.unreadSavedObjectsUncounted()) {
        EXPECT_EQ(helper.unreadSavedObjects(), 0u);
      }
      EXPECT_EQ(helper.damagedCopy(), damage.repairedBecause ? store + ".damaged" : std::string());
      // Saves go on in the repaired store.
      EXPECT_TRUE(helper.saveObject(NumberedPin(99).get()));
    }
    const std::string lines = testing::internal::GetCapturedStderr();
    for (const UUID& uuid : repairable) EXPECT_EQ(found.count(uuid), 1u) << uuid.ToString() << "\n" << lines;
    EXPECT_EQ(StoredUUIDs(store).count(NumberedUUID(99)), 1u);
    if (damage.repairedBecause) {
      EXPECT_EQ(Count(lines, std::string(damage.repairedBecause) + "; it is kept in " + store + ".damaged"), 1u)
          << lines;
      EXPECT_TRUE(fs::is_directory(store + ".damaged"));
    } else {
      EXPECT_EQ(Count(lines, "a repaired copy is used"), 0u) << lines;
    }
  }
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

// The offset of the last record of a log (a header and its payload) that holds no write
// split over blocks.
size_t LastRecordOf(const std::string& bytes) {
  size_t last = 0;
  for (size_t offset = 0; offset + 7 <= bytes.size();) {
    last = offset;
    offset += 7 + (uint8_t(bytes[offset + 4]) | size_t(uint8_t(bytes[offset + 5])) << 8);
  }
  return last;
}

// The newest log of the folder.
fs::path NewestLog(const std::string& folder) {
  std::vector<fs::path> logs = FilesEndingIn(folder, ".log");
  EXPECT_FALSE(logs.empty());
  return logs.empty() ? fs::path() : *std::max_element(logs.begin(), logs.end());
}

// The lines of the program's log while it is kept.
std::vector<std::string>* g_logLines = nullptr;
void KeepLogLine(const logging::LogEntry& entry) {
  if (g_logLines) g_logLines->push_back(std::string(logging::LogLevelName(entry.level())) + ": " + entry.text());
}

struct LogDamage {
  const char* name;
  bool throughFacade;                 // saved as the facade saves, with the list beside the store
  size_t nameLength, lastNameLength;  // of the pins, and of the last one saved
  // Given the files beside the store as they were before the last save.
  std::function<void(const std::string& folder, const std::map<std::string, std::string>& besideBefore)> apply;
  bool unfinishedSave;  // what the damage leaves is a save cut short at the log's end
  enum { kNoAlert, kCounted, kUncounted } alert;
};

// A log that ends inside its last write, with nothing after it that checks, is what a
// process killed while saving leaves: that save had not returned, and dropping it is no
// damage (a warning, nothing counted, no alert). A log cut short the same way but beyond
// a save that was confirmed is told by the list beside the store, and counted. A damaged
// record with records that check after it, and a cut in an older log followed by a newer
// one, are damage: an error line, a loss counted, or said uncounted without a list.
TEST_F(StoreFaultTest, ASaveCutShortAtTheLogsEndIsNoDamageAndADamagedLogIs) {
  const auto cutInsideTheLastRecord = [](const std::string& f, const std::map<std::string, std::string>&) {
    const fs::path log = NewestLog(f);
    std::string bytes = testsupport::ReadFile(log.string());
    bytes.resize(LastRecordOf(bytes) + 12);
    testsupport::WriteFile(log.string(), bytes);
  };
  // The facade's last save: its write (the pin's record with its place in the favourites),
  // cut inside, and the writes that followed it (the list's summary at the turn's end, the
  // fold of Favorites' journal as the store closed) never made, as a kill while it wrote
  // leaves the log. The log's last write is that fold, which loses nothing cut.
  const auto cutInsideTheLastSave = [](const std::string& f, const std::map<std::string, std::string>&) {
    const fs::path log = NewestLog(f);
    std::string bytes = testsupport::ReadFile(log.string());
    const size_t at = bytes.rfind("pin-6-");
    ASSERT_NE(at, std::string::npos);
    bytes.resize(LastRecordOf(bytes.substr(0, at)) + 12);
    testsupport::WriteFile(log.string(), bytes);
  };
  const std::vector<LogDamage> damages = {
      {"an older version's store, its log cut inside its last write", false, 16, 16, cutInsideTheLastRecord, true,
       LogDamage::kNoAlert},
      {"an older version's store, its log ending between the records of its last write", false, 16, 40000,
       [](const std::string& f, const std::map<std::string, std::string>&) {
         // The last pin's write spans two blocks of the log: its first record ends the first.
         const fs::path log = NewestLog(f);
         ASSERT_GT(fs::file_size(log), 32768u);
         fs::resize_file(log, 32768);
       },
       true, LogDamage::kNoAlert},
      {"the facade's store, its log cut inside its last write before the list took it", true, 16, 16,
       [&](const std::string& f, const std::map<std::string, std::string>& besideBefore) {
         cutInsideTheLastSave(f, besideBefore);
         udbtest::PutBackFilesBesideTheStore(f, besideBefore);
       },
       true, LogDamage::kNoAlert},
      {"the facade's store, its log cut inside its last write after the list took it", true, 16, 16,
       cutInsideTheLastSave, true, LogDamage::kCounted},
      {"the facade's store, a damaged record and records that check after it", true, 12000, 12000,
       [](const std::string& f, const std::map<std::string, std::string>&) {
         ASSERT_TRUE(FlipBitAfter({NewestLog(f)}, "pin-2-", 1));
       },
       false, LogDamage::kCounted},
      {"an older version's store, a damaged record and records that check after it", false, 12000, 12000,
       [](const std::string& f, const std::map<std::string, std::string>&) {
         ASSERT_TRUE(FlipBitAfter({NewestLog(f)}, "pin-2-", 1));
       },
       false, LogDamage::kUncounted},
      {"an older version's store, a cut in an older log that a newer one follows", false, 16, 16,
       [](const std::string& f, const std::map<std::string, std::string>&) {
         // The log split in two after pin 3's write, as a database that had switched to a
         // new log leaves it, and the older one cut inside pin 3's write.
         const fs::path log = NewestLog(f);
         const std::string bytes = testsupport::ReadFile(log.string());
         const size_t newer = bytes.find("pin-4-");
         ASSERT_NE(newer, std::string::npos);
         const size_t split = LastRecordOf(bytes.substr(0, newer));
         testsupport::WriteFile((log.parent_path() / "000099.log").string(), bytes.substr(split));
         testsupport::WriteFile(log.string(), bytes.substr(0, LastRecordOf(bytes.substr(0, split)) + 12));
       },
       false, LogDamage::kUncounted},
  };
  for (size_t i = 0; i < damages.size(); ++i) {
    const LogDamage& damage = damages[i];
    SCOPED_TRACE(damage.name);
    const std::string store = dir.file("store-" + std::to_string(i));
    // Six pins saved one by one into the favourites: as the facade saves them, or as an
    // older version did (each pin with the favourites' record in one write, nothing beside
    // the store).
    std::map<std::string, std::string> besideBefore;
    {
      RefPtr<UserGroup> favorites(new UserGroup);
      favorites->uuid = UDBHelper::kFavoritesUUID;
      favorites->name = "Favorites";
      std::unique_ptr<UDBHelper> helper;
      udb::UDBV2 older;
      if (damage.throughFacade)
        helper = std::make_unique<UDBHelper>(store, nullptr);
      else
        ASSERT_TRUE(older.Open(store));
      for (uint32_t n = 1; n <= 6; ++n) {
        if (n == 6) besideBefore = udbtest::FilesBesideTheStore(store);
        RefPtr<UserPin> pin = NumberedPin(n, n < 6 ? damage.nameLength : damage.lastNameLength);
        if (helper) {
          ASSERT_TRUE(helper->saveObject(pin.get()));
          ASSERT_TRUE(helper->flushPendingWrites());
          continue;
        }
        favorites->AddChild(pin.get());
        older.BeginBatch();
        ASSERT_TRUE(older.WriteObject(pin.get()));
        ASSERT_TRUE(older.WriteObject(favorites.get()));
        ASSERT_TRUE(older.CommitBatch());
      }
    }
    damage.apply(store, besideBefore);
    if (HasFatalFailure()) return;

    testing::internal::CaptureStderr();
    std::vector<std::string> logged;
    g_logLines = &logged;
    logging::SetLogHandler(KeepLogLine);
    auto helper = std::make_unique<UDBHelper>(store, nullptr);
    logging::SetLogHandler(nullptr);
    g_logLines = nullptr;
    std::string lines = testing::internal::GetCapturedStderr();
    for (const std::string& line : logged) lines += line + "\n";
    ASSERT_FALSE(helper->isReadOnly()) << lines;
    std::set<UUID> back;
    for (const RefPtr<UserObject>& child : helper->favorites()->children()) back.insert(child->uuid);
    size_t lost = 0;
    for (uint32_t n = 1; n <= 6; ++n) lost += back.count(NumberedUUID(n)) == 0;
    if (damage.unfinishedSave) {
      EXPECT_EQ(Count(lines, "ERROR"), 0u) << lines;
      EXPECT_EQ(Count(lines, "UDBV2: WARNING: The log "), 1u) << lines;
      EXPECT_EQ(Count(lines, "that unfinished save"), 1u) << lines;
      EXPECT_TRUE(helper->udb()->droppedUnfinishedWrite());
      EXPECT_EQ(helper->udb()->failedRecords(), 0u);
      // Every save before the one cut short is back.
      for (uint32_t n = 1; n <= 5; ++n) EXPECT_EQ(back.count(NumberedUUID(n)), 1u) << n << "\n" << lines;
    } else {
      EXPECT_NE(lines.find("UDBV2: ERROR: "), std::string::npos) << lines;
      EXPECT_GT(helper->udb()->failedRecords(), 0u);
      // The records after the damaged one that check are read.
      EXPECT_EQ(back.count(NumberedUUID(6)), 1u) << lines;
      EXPECT_GT(lost, 0u);
    }
    switch (damage.alert) {
      case LogDamage::kNoAlert:
        EXPECT_EQ(lost, damage.unfinishedSave ? 1u : 0u);
        EXPECT_EQ(helper->unreadSavedObjects(), 0u) << lines;
        EXPECT_FALSE(helper->unreadSavedObjectsUncounted()) << lines;
        EXPECT_EQ(Count(lines, "come back as they were"), 0u) << lines;
        break;
      case LogDamage::kCounted:
        EXPECT_GT(lost, 0u);
        EXPECT_EQ(helper->unreadSavedObjects(), lost) << lines;
        EXPECT_FALSE(helper->unreadSavedObjectsUncounted()) << lines;
        EXPECT_EQ(Count(lines, "WARNING: UDBHelper: " + std::to_string(lost) + " saved objects did not come back"), 1u)
            << lines;
        break;
      case LogDamage::kUncounted:
        EXPECT_TRUE(helper->unreadSavedObjectsUncounted()) << lines;
        // No figure that could be wrong either way.
        EXPECT_EQ(helper->unreadSavedObjects(), 0u);
        // And the log says what the user is told: no figure either.
        EXPECT_EQ(Count(lines,
                        "WARNING: UDBHelper: saved objects may not have come back as they were, and how many "
                        "cannot be told"),
                  1u)
            << lines;
        EXPECT_EQ(Count(lines, "saved objects did not come back"), 0u) << lines;
        break;
    }
    // Reopened, the store is clean: what was dropped is not said again.
    helper.reset();
    testing::internal::CaptureStderr();
    helper = std::make_unique<UDBHelper>(store, nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(helper->udb()->droppedUnfinishedWrite());
  }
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
      for (UserObject* object : tree.objects) EXPECT_TRUE(store.WriteObject(object));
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

  // What a load of the missing bulk data says, once.
  static constexpr const char* kFailedLoad = "UDBV2: ERROR: Failed to get record: NotFound: \n";

  testsupport::TemporarySandbox sandbox;
  udbtest::SampleTree tree;
};

TEST_F(LoadPairingTest, TrackRecorderGivesBackAFailedLoad) {
  auto* track = Stored<UserTrack>(tree.track->uuid);
  ASSERT_NE(track, nullptr);
  const std::string lines = testsupport::StderrOf([&] {
    TrackRecorder recorder(track);
    EXPECT_EQ(track->auxLoadCount, 1);
  });
  EXPECT_EQ(track->auxLoadCount, 0);
  EXPECT_EQ(lines, kFailedLoad);
}

TEST_F(LoadPairingTest, RouteNavigatorGivesBackAFailedLoad) {
  auto* route = Stored<UserRoute>(tree.route->uuid);
  ASSERT_NE(route, nullptr);
  const std::string lines = testsupport::StderrOf([&] {
    RouteNavigator navigator(route);
    EXPECT_EQ(route->auxLoadCount, 1);
  });
  EXPECT_EQ(route->auxLoadCount, 0);
  EXPECT_EQ(lines, kFailedLoad);
}

TEST_F(LoadPairingTest, SerializingBulkDataGivesBackAFailedLoad) {
  auto* track = Stored<UserTrack>(tree.track->uuid);
  ASSERT_NE(track, nullptr);
  std::shared_ptr<SyncManager> sync = SyncManager::create(dir.path().string());
  const std::string lines = testsupport::StderrOf([&] { EXPECT_EQ(sync->serializeObjectAux(track), std::nullopt); });
  EXPECT_EQ(track->auxLoadCount, 0);
  EXPECT_EQ(lines, kFailedLoad);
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
