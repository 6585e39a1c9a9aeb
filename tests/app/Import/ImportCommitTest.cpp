// An import's commit in two steps: the records of a group of new objects (or of a merge's
// members new to the store) made and written on another thread while the main thread goes
// on using the store, with their sync events and list entries, then the group linked on the
// main thread. Stored, it reads back as an import stored in one go does; stopped between
// the two steps, nothing of it stays.
#include <gtest/gtest.h>
#include <leveldb/db.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "app/UDB/RecordFormat.h"
#include "app/UDB/SyncJournal.h"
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

// The same objects again, each with its uuid and fields: what a second file of the same
// objects, or another device's copy, brings.
RefPtr<UserObject> CopyOf(const UserObject* object) {
  if (object->kind == UK_GROUP) {
    RefPtr<UserGroup> group(new UserGroup());
    static_cast<UserObject&>(*group) = *object;
    for (const RefPtr<UserObject>& member : static_cast<const UserGroup*>(object)->children())
      group->AddChild(CopyOf(member.get()).get());
    return group;
  }
  RefPtr<UserPin> pin(new UserPin());
  *pin = *static_cast<const UserPin*>(object);
  return pin;
}

RefPtr<UserGroup> GroupCopy(const UserGroup* group) {
  RefPtr<UserObject> copy = CopyOf(group);
  return RefPtr<UserGroup>(static_cast<UserGroup*>(copy.get()));
}

// The events as what they say, in an order of their own: the same changes make the same.
std::vector<std::tuple<int32_t, std::string, std::string>> Said(const std::vector<SyncEvent>& events, size_t from) {
  std::vector<std::tuple<int32_t, std::string, std::string>> said;
  for (size_t i = from; i < events.size(); ++i)
    said.emplace_back(events[i].action(), events[i].uuid(), events[i].parent_uuid().value_or(""));
  std::sort(said.begin(), said.end());
  return said;
}

// An archive: pins new to the home, a group of pins, and the twin of a pin the home holds,
// renamed and changed later.
RefPtr<UserGroup> Archive(const UserPin* stored, int pins) {
  RefPtr<UserGroup> archive = ImportOfPins("Trip", pins);
  RefPtr<UserGroup> day = ImportOfPins("Day", 3);
  archive->AddChild(day.get());
  RefPtr<UserObject> twin = CopyOf(stored);
  twin->name = "Harbour, renamed";
  twin->modified = stored->modified + 60;
  archive->AddChild(twin.get());
  return archive;
}

// Written beside the main thread as the import screen's commit writes them: a merge's new
// members with their records, sync events and list entries; nothing when none is new.
std::unique_ptr<UDBHelper::PreparedLink> WriteNewMembers(UDBHelper& helper, UserGroup* archive, int mode,
                                                         std::optional<double> time,
                                                         std::vector<std::string>* newNames = nullptr) {
  std::shared_ptr<udb::UDBV2> store = helper.sharedStore();
  std::unique_ptr<UDBHelper::PreparedLink> link;
  std::thread commit([&] {
    std::vector<UserObject*> fresh = UDBHelper::importMembersNewToStore(*store, archive);
    if (newNames)
      for (const UserObject* member : fresh) newNames->push_back(member->name);
    if (fresh.empty()) return;
    std::unique_ptr<udb::UDBV2::PreparedWrite> records = UDBHelper::prepareImportRecords(fresh, time, nullptr);
    std::string error;
    EXPECT_TRUE(records && store->WritePrepared(records.get(), &error)) << error;
    link = UDBHelper::prepareImportLink(archive, mode, time, &fresh);
  });
  commit.join();
  return link;
}

// A group of new objects linked with what its commit worked out beside the main thread:
// the link takes those events and list entries as they are, and they are what the same
// import stored in one go makes; the next launch finds the list of saved objects agreeing
// with what it reads, without gathering every object to compare.
TEST_P(ImportCommitTest, ALinkTakesTheEventsAndListEntriesWorkedOutBesideIt) {
  RefPtr<UserGroup> group = ImportOfPins("Survey", kPins);
  RefPtr<UserGroup> sub = ImportOfPins("Walk", 4);
  group->AddChild(sub.get());
  std::vector<std::tuple<int32_t, std::string, std::string>> expected;
  {
    testsupport::TempDir other;
    std::filesystem::create_directories(other.path() / "Data");
    auto otherSync = SyncManager::create((other.path() / "Data").string());
    UDBHelper reference((other.path() / "UDB2").string(), otherSync);
    otherSync->removeAllPendingEvents();
    RefPtr<UserGroup> copy = GroupCopy(group.get());
    ASSERT_TRUE(reference.importGroup(copy.get(), UDBHelper::kMergeNewGroup));
    expected = Said(otherSync->pendingEvents(), 0);
    testsupport::runUntilIdle();
  }
  auto helper = Open();
  sync->removeAllPendingEvents();
  const std::optional<double> time = helper->importModifyTime();
  std::shared_ptr<udb::UDBV2> store = helper->sharedStore();
  std::unique_ptr<UDBHelper::PreparedLink> link;
  std::thread commit([&] {
    std::unique_ptr<udb::UDBV2::PreparedWrite> records =
        UDBHelper::prepareImportRecords(group.get(), true, time, nullptr);
    std::string error;
    EXPECT_TRUE(records && store->WritePrepared(records.get(), &error)) << error;
    link = UDBHelper::prepareImportLink(group.get(), UDBHelper::kMergeNewGroup, time);
  });
  commit.join();
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(link->listed.size(), size_t(kPins + 1 + 1 + 4));
  // A mark of the link's own among its events: met in the sync's list, it was taken whole.
  const UUID mark = UUID::Generate();
  link->events.emplace_back(SyncEvent::UpdateObject, mark.ToString(), std::nullopt, *time);
  syncjournal::AppendEvent(link->encodedEvents, link->events.back());
  {
    UDBHelper::PreparedImport prepared(*helper, group.get(), time, std::move(link));
    ASSERT_TRUE(helper->importGroup(group.get(), UDBHelper::kMergeNewGroup));
  }
  std::vector<std::tuple<int32_t, std::string, std::string>> events = Said(sync->pendingEvents(), 0);
  if (GetParam()) {
    const auto marked = std::find(events.begin(), events.end(),
                                  std::make_tuple(int32_t(SyncEvent::UpdateObject), mark.ToString(), std::string()));
    ASSERT_NE(marked, events.end());
    events.erase(marked);
  }
  EXPECT_EQ(events, expected);
  testsupport::runUntilIdle();
  store.reset();
  helper.reset();

  auto next = Open();
  EXPECT_FALSE(next->listCheckedWhole());
  EXPECT_EQ(next->unreadSavedObjects(), 0u);
  EXPECT_EQ(next->favorites()->children().size(), size_t(1 + kPins + 1));
  // The journal of sync events reads back with them.
  if (GetParam()) {
    auto again = SyncManager::create(data);
    EXPECT_EQ(again->pendingEvents().size(), sync->pendingEvents().size());
  }
}

// An archive merged into a home that holds one of its pins: the members new to the store
// are written beside the main thread, the twin is merged on it. The home then holds each
// object once, with the events and list of the same merge made in one go; the same archive
// imported again finds nothing new and adds nothing.
TEST_P(ImportCommitTest, AnArchivesNewMembersAreWrittenBesideTheMainThreadAndAgainAddNothing) {
  RefPtr<UserPin> harbour(CreateUserPin(UserPin::kNewPin, {77, 77}, "Harbour"));
  RefPtr<UserGroup> archive = Archive(harbour.get(), kPins);
  std::vector<std::tuple<int32_t, std::string, std::string>> expected;
  {
    testsupport::TempDir other;
    std::filesystem::create_directories(other.path() / "Data");
    auto otherSync = SyncManager::create((other.path() / "Data").string());
    UDBHelper reference((other.path() / "UDB2").string(), otherSync);
    RefPtr<UserObject> stored = CopyOf(harbour.get());
    ASSERT_TRUE(reference.saveObject(stored.get()));
    otherSync->removeAllPendingEvents();
    RefPtr<UserGroup> copy = GroupCopy(archive.get());
    ASSERT_TRUE(reference.importGroup(copy.get(), UDBHelper::kMergeNewest));
    expected = Said(otherSync->pendingEvents(), 0);
    testsupport::runUntilIdle();
  }
  auto helper = Open();
  ASSERT_TRUE(helper->saveObject(harbour.get()));
  testsupport::runUntilIdle();
  sync->removeAllPendingEvents();
  std::optional<double> time = helper->importModifyTime();
  if (time) time = archive->modified;
  std::vector<std::string> newNames;
  std::unique_ptr<UDBHelper::PreparedLink> link =
      WriteNewMembers(*helper, archive.get(), UDBHelper::kMergeNewest, time, &newNames);
  ASSERT_NE(link, nullptr);
  // Every member but the twin.
  EXPECT_EQ(newNames.size(), size_t(kPins + 1));
  EXPECT_EQ(std::count(newNames.begin(), newNames.end(), "Harbour, renamed"), 0);
  {
    UDBHelper::PreparedImport prepared(*helper, archive.get(), time, std::move(link));
    ASSERT_TRUE(helper->importGroup(archive.get(), UDBHelper::kMergeNewest));
  }
  EXPECT_EQ(Said(sync->pendingEvents(), 0), expected);
  EXPECT_EQ(harbour->name, "Harbour, renamed");
  testsupport::runUntilIdle();
  helper.reset();

  std::vector<std::string> whole{"Day{3}", "Harbour, renamed"};
  for (int i = 0; i < kPins; ++i) whole.push_back("Trip " + std::to_string(i));
  std::sort(whole.begin(), whole.end());
  {
    auto next = Open();
    EXPECT_FALSE(next->listCheckedWhole());
    EXPECT_EQ(next->unreadSavedObjects(), 0u);
    EXPECT_EQ(Favorites(*next), whole);
    // Again: every member meets its stored twin, and the merge alone links the import.
    RefPtr<UserGroup> again = GroupCopy(archive.get());
    std::vector<std::string> newAgain;
    EXPECT_EQ(WriteNewMembers(*next, again.get(), UDBHelper::kMergeNewest, time, &newAgain), nullptr);
    EXPECT_EQ(newAgain, std::vector<std::string>{});
    ASSERT_TRUE(next->importGroup(again.get(), UDBHelper::kMergeNewest));
    EXPECT_EQ(Favorites(*next), whole);
    testsupport::runUntilIdle();
  }
  auto last = Open();
  EXPECT_EQ(Favorites(*last), whole);
  EXPECT_FALSE(last->listCheckedWhole());
}

// An archive's new members written but never linked (the run ended between the two steps):
// the next launches find the home as it was, the pin the archive shares unchanged, and the
// records nothing names go from the store.
TEST_P(ImportCommitTest, AnArchiveWrittenButNeverLinkedLeavesTheHomeAsItWas) {
  RefPtr<UserPin> harbour(CreateUserPin(UserPin::kNewPin, {77, 77}, "Harbour"));
  RefPtr<UserGroup> archive = Archive(harbour.get(), kPins);
  auto helper = Open();
  ASSERT_TRUE(helper->saveObject(harbour.get()));
  testsupport::runUntilIdle();
  std::optional<double> time = helper->importModifyTime();
  if (time) time = archive->modified;
  ASSERT_NE(WriteNewMembers(*helper, archive.get(), UDBHelper::kMergeNewest, time), nullptr);
  testsupport::runUntilIdle();
  helper.reset();
  EXPECT_GE(ObjectKeys(folder).size(), size_t(kPins + 4));
  for (int launch = 0; launch < 2; ++launch) {
    auto next = Open();
    EXPECT_EQ(Favorites(*next), std::vector<std::string>{"Harbour"});
    testsupport::runUntilIdle();
  }
  const std::vector<std::string> keys = ObjectKeys(folder);
  for (const RefPtr<UserObject>& member : archive->children()) {
    if (member->uuid == harbour->uuid) continue;
    EXPECT_EQ(std::count(keys.begin(), keys.end(), udb::UDBV2::Key(udb::UDBV2::kObjectKey, member->uuid)), 0)
        << member->name;
  }
}

// A member found new that the home came to hold before its record was written (another
// device's copy stored meanwhile): the home keeps its own, once, and the store holds that
// one's record again, not the archive's.
TEST_P(ImportCommitTest, AMemberStoredBeforeTheLinkIsKeptOnce) {
  RefPtr<UserPin> harbour(CreateUserPin(UserPin::kNewPin, {77, 77}, "Harbour"));
  RefPtr<UserGroup> archive = Archive(harbour.get(), 3);
  auto helper = Open();
  ASSERT_TRUE(helper->saveObject(harbour.get()));
  testsupport::runUntilIdle();
  std::optional<double> time = helper->importModifyTime();
  if (time) time = archive->modified;
  std::shared_ptr<udb::UDBV2> store = helper->sharedStore();
  std::unique_ptr<udb::UDBV2::PreparedWrite> records;
  std::unique_ptr<UDBHelper::PreparedLink> link;
  std::thread prepare([&] {
    std::vector<UserObject*> fresh = UDBHelper::importMembersNewToStore(*store, archive.get());
    records = UDBHelper::prepareImportRecords(fresh, time, nullptr);
    link = UDBHelper::prepareImportLink(archive.get(), UDBHelper::kMergeSkip, time, &fresh);
  });
  prepare.join();
  ASSERT_NE(link, nullptr);
  RefPtr<UserObject> meanwhile = CopyOf(archive->children().front().get());
  meanwhile->name = "Stored meanwhile";
  ASSERT_TRUE(helper->saveObject(meanwhile.get()));
  testsupport::runUntilIdle();
  std::thread write([&] {
    std::string error;
    EXPECT_TRUE(records && store->WritePrepared(records.get(), &error)) << error;
  });
  write.join();
  {
    UDBHelper::PreparedImport prepared(*helper, archive.get(), time, std::move(link));
    ASSERT_TRUE(helper->importGroup(archive.get(), UDBHelper::kMergeSkip));
  }
  std::vector<std::string> whole{"Day{3}", "Harbour", "Stored meanwhile", "Trip 1", "Trip 2"};
  EXPECT_EQ(Favorites(*helper), whole);
  testsupport::runUntilIdle();
  store.reset();
  helper.reset();
  auto next = Open();
  EXPECT_EQ(Favorites(*next), whole);
  EXPECT_FALSE(next->listCheckedWhole());
}

INSTANTIATE_TEST_SUITE_P(SyncOnAndOff, ImportCommitTest, testing::Bool());

}  // namespace
