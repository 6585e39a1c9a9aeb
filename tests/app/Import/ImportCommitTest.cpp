// An import's commit in two steps: the records of a group of new objects made and written
// on another thread while the main thread goes on using the store, then the group linked
// on the main thread. Stored, it reads back as an import stored in one go does; stopped
// between the two steps, nothing of it stays.
#include <gtest/gtest.h>
#include <leveldb/db.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/UDB/RecordFormat.h"
#include "app/UDB/SyncManager.h"
#include "app/UDB/UDBHelper.h"
#include "app/UDB/UDBV2.h"
#include "app/UDB/UserPin.h"
#include "platform/ns/UserDefaults.h"
#include "tests/support/MainQueuePump.h"
#include "tests/support/TempDir.h"
#include "tests/support/TemporarySandbox.h"

namespace {

constexpr int kPins = 300;

RefPtr<UserGroup> ImportOfPins(const std::string& name, int count) {
  RefPtr<UserGroup> group(new UserGroup());
  group->InitIdentity(true);
  group->name = name;
  for (int i = 0; i < count; ++i) {
    RefPtr<UserPin> pin(
        CreateUserPin(UserPin::kNewPin, {unsigned(1000 + i), unsigned(5000 + i)}, name + " " + std::to_string(i)));
    group->AddChild(pin.get());
  }
  return group;
}

// The object records the store holds, by key.
std::vector<std::string> ObjectKeys(const std::string& folder) {
  leveldb::DB* raw = nullptr;
  leveldb::Options options;
  EXPECT_TRUE(leveldb::DB::Open(options, folder, &raw).ok());
  std::unique_ptr<leveldb::DB> db(raw);
  std::vector<std::string> keys;
  if (!db) return keys;
  std::unique_ptr<leveldb::Iterator> it(db->NewIterator(leveldb::ReadOptions()));
  for (it->SeekToFirst(); it->Valid(); it->Next())
    if (it->key()[0] == char(udb::UDBV2::kObjectKey)) keys.push_back(it->key().ToString());
  return keys;
}

// What favourites hold, by name: the members that are groups with their member count.
std::vector<std::string> Favorites(const UDBHelper& helper) {
  std::vector<std::string> names;
  for (const RefPtr<UserObject>& member : helper.favorites()->children()) {
    std::string name = member->name;
    if (member->kind == UK_GROUP)
      name += "{" + std::to_string(static_cast<UserGroup*>(member.get())->children().size()) + "}";
    names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

class ImportCommitTest : public testing::TestWithParam<bool> {
 protected:
  ImportCommitTest() {
    std::filesystem::create_directories(data);
    ns::UserDefaults::standardUserDefaults()->setBoolForKey(GetParam(), "SyncEnabled");
    UDBHelper::services() = {};
  }
  ~ImportCommitTest() override { UDBHelper::services() = {}; }
  std::unique_ptr<UDBHelper> Open() { return std::make_unique<UDBHelper>(folder, sync); }

  testsupport::TemporarySandbox sandbox;
  testsupport::TempDir dir;
  std::string folder = (dir.path() / "UDB2").string();
  std::string data = (dir.path() / "Data").string();
  std::shared_ptr<SyncManager> sync = SyncManager::create(data);
};

// The records made and written on another thread while the main thread saves a pin of its
// own, then the group linked: the next launch finds the import whole, the pin saved
// meanwhile too, each object as it was in memory; the sync events are those of an import
// stored in one go.
TEST_P(ImportCommitTest, AGroupWrittenOnAnotherThreadAndThenLinkedIsStoredWhole) {
  std::vector<SyncEvent> expectedEvents;
  {
    // The same import stored in one go, for its events.
    testsupport::TempDir other;
    std::filesystem::create_directories(other.path() / "Data");
    auto otherSync = SyncManager::create((other.path() / "Data").string());
    UDBHelper reference((other.path() / "UDB2").string(), otherSync);
    otherSync->removeAllPendingEvents();
    RefPtr<UserGroup> group = ImportOfPins("Survey", kPins);
    ASSERT_TRUE(reference.importGroup(group.get(), UDBHelper::kMergeNewGroup));
    expectedEvents = otherSync->pendingEvents();
    testsupport::runUntilIdle();
  }
  auto helper = Open();
  sync->removeAllPendingEvents();
  RefPtr<UserGroup> group = ImportOfPins("Survey", kPins);
  // Favourites are a synced group whether sync is on or not: its saves set the time.
  const std::optional<double> time = helper->importModifyTime();
  EXPECT_TRUE(time.has_value());
  std::shared_ptr<udb::UDBV2> store = helper->sharedStore();
  bool written = false;
  std::string error;
  size_t lastProgress = 0;
  std::thread commit([&] {
    std::unique_ptr<udb::UDBV2::PreparedWrite> records =
        UDBHelper::prepareImportRecords(group.get(), true, time, [&](size_t done) {
          lastProgress = done;
          return true;
        });
    written = records && store->WritePrepared(records.get(), &error);
  });
  RefPtr<UserPin> meanwhile(CreateUserPin(UserPin::kNewPin, {7, 7}, "Saved meanwhile"));
  EXPECT_TRUE(helper->saveObject(meanwhile.get()));
  commit.join();
  ASSERT_TRUE(written) << error;
  EXPECT_EQ(lastProgress, size_t(kPins + 1));
  const size_t before = sync->pendingEvents().size();
  {
    UDBHelper::PreparedImport prepared(*helper, group.get(), time);
    ASSERT_TRUE(helper->importGroup(group.get(), UDBHelper::kMergeNewGroup));
  }
  const std::vector<SyncEvent> events(sync->pendingEvents().begin() + std::ptrdiff_t(before),
                                      sync->pendingEvents().end());
  EXPECT_EQ(events.size(), expectedEvents.size());
  for (size_t i = 0; i < std::min(events.size(), expectedEvents.size()); ++i)
    EXPECT_EQ(events[i].action(), expectedEvents[i].action()) << i;
  // As records hold times: in whole microseconds.
  std::vector<std::pair<std::string, uint64_t>> inMemory;
  for (const RefPtr<UserObject>& pin : group->children())
    inMemory.emplace_back(pin->name, udb::RecordTimeFromSeconds(pin->modified));
  testsupport::runUntilIdle();
  store.reset();
  helper.reset();

  auto next = Open();
  std::vector<std::string> expected{"Saved meanwhile", "Survey{" + std::to_string(kPins) + "}"};
  for (int i = 0; i < kPins; ++i) expected.push_back("Survey " + std::to_string(i));
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Favorites(*next), expected);
  UserObject* stored = nullptr;
  for (const RefPtr<UserObject>& member : next->favorites()->children())
    if (member->kind == UK_GROUP && member->name == "Survey") stored = member.get();
  ASSERT_NE(stored, nullptr);
  std::vector<std::pair<std::string, uint64_t>> readBack;
  for (const RefPtr<UserObject>& pin : static_cast<UserGroup*>(stored)->children())
    readBack.emplace_back(pin->name, udb::RecordTimeFromSeconds(pin->modified));
  EXPECT_EQ(readBack, inMemory);
}

// Written but never linked (the run ended between the two steps): the next launch finds
// nothing of the import, and the records nothing names go from the store (the group's at
// the first launch, its members', which then hang below nothing, at the one after).
TEST_P(ImportCommitTest, RecordsWrittenButNeverLinkedLeaveNothing) {
  auto helper = Open();
  RefPtr<UserGroup> group = ImportOfPins("Survey", kPins);
  std::shared_ptr<udb::UDBV2> store = helper->sharedStore();
  const std::optional<double> time = helper->importModifyTime();
  std::string error;
  std::thread commit([&] {
    std::unique_ptr<udb::UDBV2::PreparedWrite> records =
        UDBHelper::prepareImportRecords(group.get(), true, time, nullptr);
    EXPECT_TRUE(records && store->WritePrepared(records.get(), &error)) << error;
  });
  commit.join();
  store.reset();
  testsupport::runUntilIdle();
  helper.reset();
  EXPECT_GE(ObjectKeys(folder).size(), size_t(kPins + 1));

  for (int launch = 0; launch < 2; ++launch) {
    auto next = Open();
    EXPECT_EQ(Favorites(*next), std::vector<std::string>{});
    testsupport::runUntilIdle();
  }
  for (const RefPtr<UserObject>& pin : group->children())
    for (const std::string& key : ObjectKeys(folder))
      ASSERT_NE(key, udb::UDBV2::Key(udb::UDBV2::kObjectKey, pin->uuid)) << pin->name;
}

// Stopped while its records are made (the run ends): nothing is given to write.
TEST_P(ImportCommitTest, RecordsStoppedWhileMadeGiveNothing) {
  RefPtr<UserGroup> group = ImportOfPins("Survey", 10000);
  size_t calls = 0;
  EXPECT_EQ(UDBHelper::prepareImportRecords(group.get(), true, std::nullopt,
                                            [&](size_t) {
                                              ++calls;
                                              return false;
                                            }),
            nullptr);
  EXPECT_EQ(calls, 1u);
}

// A store closed before the write (a reload took its place) refuses it, saying why.
TEST_P(ImportCommitTest, AWriteToAClosedStoreFailsSayingWhy) {
  auto helper = Open();
  RefPtr<UserGroup> group = ImportOfPins("Survey", 3);
  std::shared_ptr<udb::UDBV2> store = helper->sharedStore();
  std::unique_ptr<udb::UDBV2::PreparedWrite> records =
      UDBHelper::prepareImportRecords(group.get(), true, std::nullopt, nullptr);
  ASSERT_NE(records, nullptr);
  EXPECT_EQ(records->records(), 4u);
  store->Close();
  std::string error;
  EXPECT_FALSE(store->WritePrepared(records.get(), &error));
  EXPECT_EQ(error, "the database is not open");
}

INSTANTIATE_TEST_SUITE_P(SyncOnAndOff, ImportCommitTest, testing::Bool());

}  // namespace
