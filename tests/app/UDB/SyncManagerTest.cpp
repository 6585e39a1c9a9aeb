#include "app/UDB/SyncManager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "ObjectGraph.h"
#include "RecordTestSupport.h"
#include "SyncCacheFile.h"
#include "platform/ns/FileManager.h"
#include "platform/ns/Log.h"
#include "platform/ns/UserDefaults.h"
#include "tests/support/MainQueuePump.h"
#include "tests/support/TempDir.h"
#include "tests/support/TemporarySandbox.h"

namespace {

class SyncManagerTest : public testing::Test {
 protected:
  SyncManagerTest() { ns::UserDefaults::standardUserDefaults()->setBoolForKey(true, "SyncEnabled"); }

  // The cache file as a property list.
  ns::Value Cache() const { return udbtest::SyncCacheFile(dir.path().string()); }

  testsupport::TemporarySandbox sandbox;
  testsupport::TempDir dir;
  ns::LogCapture log;
};

TEST_F(SyncManagerTest, FirstLaunchWritesAnEmptyCache) {
  auto manager = SyncManager::create(dir.path().string());
  EXPECT_EQ(Cache(), ns::Value(ns::Value::Dictionary{{"SyncRevision", 0}, {"PendingEvents", ns::Value::Array{}}}));
  EXPECT_EQ(log.lines().front(), "Sync Cache: Reset to revision 0.");
  EXPECT_FALSE(manager->pendingEventsDirty());
}

TEST_F(SyncManagerTest, EventsOfOneTurnAreSavedOnceAndReadBack) {
  auto manager = SyncManager::create(dir.path().string());
  testsupport::runUntilIdle();
  size_t linesBefore = log.lines().size();
  for (int i = 0; i < 10; ++i) manager->logEvent(SyncEvent(SyncEvent::UpdateObject, "U" + std::to_string(i)));
  manager->logEvents({SyncEvent(SyncEvent::GroupAdd, "M", "G", 5), SyncEvent(SyncEvent::GroupRemove, "M", "G", 6)});
  EXPECT_EQ(Cache()["PendingEvents"].size(), 0u);
  testsupport::runUntilIdle();
  std::vector<std::string> lines = log.lines();
  ASSERT_EQ(lines.size(), linesBefore + 1);
  EXPECT_EQ(lines.back(), "Sync Cache: savePendingEvents with revision 0 and 12 events.");
  EXPECT_EQ(Cache()["PendingEvents"].size(), 12u);
  EXPECT_EQ(Cache()["PendingEvents"][10], ns::Value(ns::Value::Array{2, 5.0, "M", "G"}));

  auto again = SyncManager::create(dir.path().string());
  ASSERT_EQ(again->pendingEvents().size(), 12u);
  EXPECT_EQ(again->pendingEvents()[0].parent_uuid(), std::nullopt);
  EXPECT_EQ(again->pendingEvents()[11].parent_uuid(), "G");
  std::map<std::string, SyncEvent> groups = again->pendingGroupEvents();
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(groups.at("MG").action(), SyncEvent::GroupRemove);
  EXPECT_EQ(again->pendingObjects().size(), 10u);
  EXPECT_TRUE(again->pendingObjectsAux().empty());
}

TEST_F(SyncManagerTest, SyncOffDropsEventsAndRemovals) {
  auto manager = SyncManager::create(dir.path().string());
  manager->logEvent(SyncEvent(SyncEvent::UpdateObject, "A", std::nullopt, 10));
  manager->logEvent(SyncEvent(SyncEvent::UpdateAux, "A", std::nullopt, 20));
  manager->removePendingEventsBeforeTimestamp(20);  // keeps the event stamped 20
  EXPECT_EQ(manager->pendingEvents().size(), 1u);
  ns::UserDefaults::standardUserDefaults()->setBoolForKey(false, "SyncEnabled");
  manager->logEvent(SyncEvent(SyncEvent::UpdateObject, "B"));
  manager->removePendingEvents({"A"});
  EXPECT_EQ(manager->pendingEvents().size(), 1u);
  EXPECT_EQ(manager->pendingObjectsAux(), std::vector<std::string>{"A"});
}

// A removal sets the dirty flag without saving; events recorded afterwards must still
// reach the file at the end of the turn.
TEST_F(SyncManagerTest, ADirtyFlagNeverKeepsALaterSaveFromHappening) {
  auto manager = SyncManager::create(dir.path().string());
  manager->logEvent(SyncEvent(SyncEvent::UpdateObject, "A"));
  testsupport::runUntilIdle();
  manager->setSyncRevision(7);
  manager->removeAllPendingEvents();
  manager->logEvent(SyncEvent(SyncEvent::UpdateObject, "B"));
  testsupport::runUntilIdle();
  EXPECT_EQ(Cache()["SyncRevision"], ns::Value(7));
  ASSERT_EQ(Cache()["PendingEvents"].size(), 1u);
  EXPECT_EQ(Cache()["PendingEvents"][0][2], ns::Value("B"));
  EXPECT_FALSE(manager->pendingEventsDirty());
}

TEST_F(SyncManagerTest, InitialSyncCompilesTheTreeAndKeepsUnsentDeletions) {
  udbtest::SampleTree tree;
  auto manager = SyncManager::create(dir.path().string());
  RefPtr<UserGroup> favorites(new UserGroup);
  favorites->uuid = udbtest::CountingUUID(0x70);
  favorites->AddChild(tree.pin.get());
  favorites->AddChild(tree.route.get());
  manager->logEvent(SyncEvent(SyncEvent::UpdateObject, "DELETED", std::nullopt, 1));
  manager->logEvent(SyncEvent(SyncEvent::GroupRemove, "DELETED", favorites->uuid.ToString(), 1));
  manager->logEvent(SyncEvent(SyncEvent::UpdateObject, tree.pin->uuid.ToString(), std::nullopt, 1));
  manager->logEvent(SyncEvent(SyncEvent::GroupRemove, tree.pin->uuid.ToString(), favorites->uuid.ToString(), 1));
  manager->compilePendingEventsForInitialSync(favorites.get());

  auto text = [](const UserObject* object) { return object->uuid.ToString(); };
  const UserRoute* route = tree.route.get();
  std::vector<std::string> expected = {
      "0 DELETED",
      "3 DELETED " + text(favorites.get()),
      "0 " + text(favorites.get()),
      "2 " + text(tree.pin.get()) + " " + text(favorites.get()),
      "2 " + text(route) + " " + text(favorites.get()),
      "0 " + text(tree.pin.get()),
      "0 " + text(route),
      "0 " + text(route->segmentAt(0)),
      "1 " + text(route->segmentAt(0)),
      "0 " + text(route->segmentAt(0)->children()[0].get()),
      "0 " + text(route->segmentAt(1)),
      "1 " + text(route->segmentAt(1)),
  };
  for (const auto& point : route->controlPoints()) expected.push_back("0 " + text(point.get()));
  std::vector<std::string> got;
  for (const SyncEvent& event : manager->pendingEvents()) {
    got.push_back(std::to_string(event.action()) + " " + event.uuid() +
                  (event.parent_uuid() ? " " + *event.parent_uuid() : std::string()));
  }
  EXPECT_EQ(got, expected);
  EXPECT_EQ(manager->pendingEvents()[0].timestamp(), 1);
}

TEST(SyncEventTest, PlainFormAndDescription) {
  SyncEvent event(SyncEvent::GroupAdd, "A", "B", 1.5);
  EXPECT_EQ(event.description(), "(\n\tAction: GroupAdd\n\tTimestamp: 1.500000\n\tUUID: A\n\tParent UUID: B\n)");
  std::optional<SyncEvent> back = SyncEvent::fromInfo(event.info());
  ASSERT_TRUE(back);
  EXPECT_EQ(back->action(), 2);
  EXPECT_EQ(back->timestamp(), 1.5);
  EXPECT_EQ(SyncEvent::fromInfo(ns::Value(ns::Value::Array{0, 1.0, "A", ""}))->parent_uuid(), std::nullopt);
  EXPECT_FALSE(SyncEvent::fromInfo(ns::Value(ns::Value::Array{0, 1.0})));
  EXPECT_STREQ(SyncEvent::actionName(9), "Unknown");
}

// Texts short enough are held in the event itself, longer ones apart: either way every
// copy, move and assignment keeps them as they were, and "no parent" stays apart from an
// empty one.
TEST(SyncEventTest, TextsOfEveryLengthSurviveCopiesMovesAndAssignments) {
  const std::string uuid = "0F0E0D0C-0B0A-0908-0706-050403020100";
  const std::vector<std::string> texts = {
      "", "A", uuid, std::string(39, 'x'), std::string(40, 'y'), std::string(300, 'z') + uuid};
  for (const std::string& text : texts) {
    for (const std::optional<std::string>& parent :
         std::vector<std::optional<std::string>>{std::nullopt, std::string(), uuid, text + "/parent"}) {
      SyncEvent event(SyncEvent::GroupAdd, text, parent, 4.25);
      SyncEvent copy = event;
      SyncEvent moved = std::move(copy);
      SyncEvent assigned(SyncEvent::UpdateObject, "other", std::string(80, 'o'), 1);
      assigned = moved;
      SyncEvent moveAssigned(SyncEvent::UpdateAux, std::string(60, 'p'), std::nullopt, 2);
      moveAssigned = std::move(assigned);
      for (const SyncEvent* each : {&event, &moved, &moveAssigned}) {
        EXPECT_EQ(each->uuid(), text) << text.size();
        EXPECT_EQ(each->uuidView(), text);
        EXPECT_EQ(each->parent_uuid(), parent) << text.size();
        EXPECT_EQ(each->hasParent(), parent.has_value());
        EXPECT_EQ(each->parentView(), parent.value_or(""));
        EXPECT_EQ(each->action(), SyncEvent::GroupAdd);
        EXPECT_EQ(each->timestamp(), 4.25);
        EXPECT_TRUE(*each == event);
      }
    }
  }
  EXPECT_FALSE(SyncEvent(SyncEvent::GroupAdd, "A", std::string(), 1) ==
               SyncEvent(SyncEvent::GroupAdd, "A", std::nullopt, 1));
  EXPECT_FALSE(SyncEvent(SyncEvent::GroupAdd, "A", "B", 1) == SyncEvent(SyncEvent::GroupAdd, "A", "B", 2));
}

// The table the sync's passes over a home key by identifier: a million entries, each
// found again, the first value given kept, and identifiers it never held not found.
TEST(SyncIdTableTest, HoldsAMillionIdentifiersAndFindsEachAgain) {
  auto numbered = [](uint32_t n, uint8_t tag) {
    UUID id;
    std::memcpy(id.bytes.data() + 12, &n, 4);
    id.bytes[0] = tag;
    return id;
  };
  syncid::Table<UUID, uint32_t> table;
  constexpr uint32_t kCount = 1'000'000;
  for (uint32_t n = 0; n < kCount; ++n) EXPECT_TRUE(table.insert(numbered(n, 1), n)) << n;
  EXPECT_FALSE(table.insert(numbered(7, 1), 99));
  EXPECT_EQ(table.size(), kCount);
  size_t wrong = 0;
  for (uint32_t n = 0; n < kCount; ++n) {
    const uint32_t* found = table.lookup(numbered(n, 1));
    if (!found || *found != n) ++wrong;
    if (table.contains(numbered(n, 2))) ++wrong;
  }
  EXPECT_EQ(wrong, 0u);
  syncid::Table<syncid::Pair, char> pairs;
  EXPECT_FALSE(pairs.contains({numbered(1, 1), numbered(2, 1)}));
  pairs.insert({numbered(1, 1), numbered(2, 1)}, 0);
  EXPECT_TRUE(pairs.contains({numbered(1, 1), numbered(2, 1)}));
  EXPECT_FALSE(pairs.contains({numbered(2, 1), numbered(1, 1)}));
  EXPECT_EQ(syncid::Parse("not a uuid"), std::nullopt);
  EXPECT_EQ(syncid::Parse(numbered(5, 3).ToString()), numbered(5, 3));
}

}  // namespace

namespace {

// A keyed archive as the previous versions wrote the cache: the dictionary, its array
// of coded events, and the objects they link to by UID.
const char* const kRetiredCache = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
<key>$archiver</key><string>NSKeyedArchiver</string>
<key>$version</key><integer>100000</integer>
<key>$top</key><dict><key>root</key><dict><key>CF$UID</key><integer>1</integer></dict></dict>
<key>$objects</key><array>
  <string>$null</string>
  <dict>
    <key>NS.keys</key><array><dict><key>CF$UID</key><integer>2</integer></dict><dict><key>CF$UID</key><integer>3</integer></dict></array>
    <key>NS.objects</key><array><dict><key>CF$UID</key><integer>4</integer></dict><dict><key>CF$UID</key><integer>9</integer></dict></array>
    <key>$class</key><dict><key>CF$UID</key><integer>12</integer></dict>
  </dict>
  <string>PendingEvents</string>
  <string>SyncRevision</string>
  <dict>
    <key>NS.objects</key><array><dict><key>CF$UID</key><integer>5</integer></dict><dict><key>CF$UID</key><integer>7</integer></dict></array>
    <key>$class</key><dict><key>CF$UID</key><integer>11</integer></dict>
  </dict>
  <dict>
    <key>a</key><integer>0</integer><key>ts</key><real>12.5</real>
    <key>ou</key><dict><key>CF$UID</key><integer>6</integer></dict>
    <key>$class</key><dict><key>CF$UID</key><integer>10</integer></dict>
  </dict>
  <string>AAAAAAAA-0000-0000-0000-000000000001</string>
  <dict>
    <key>a</key><integer>2</integer><key>ts</key><real>13</real>
    <key>ou</key><dict><key>CF$UID</key><integer>6</integer></dict>
    <key>pu</key><dict><key>CF$UID</key><integer>8</integer></dict>
    <key>$class</key><dict><key>CF$UID</key><integer>10</integer></dict>
  </dict>
  <string>BBBBBBBB-0000-0000-0000-000000000002</string>
  <integer>41</integer>
  <dict><key>$classname</key><string>SyncEvent</string><key>$classes</key><array><string>SyncEvent</string><string>NSObject</string></array></dict>
  <dict><key>$classname</key><string>NSMutableArray</string></dict>
  <dict><key>$classname</key><string>NSDictionary</string></dict>
</array>
</dict></plist>)";

TEST_F(SyncManagerTest, TheRetiredCacheIsConverted) {
  testsupport::WriteFile(dir.file("syncTracking"), kRetiredCache);
  auto manager = SyncManager::create(dir.path().string());
  EXPECT_EQ(manager->syncRevision(), 41);
  ASSERT_EQ(manager->pendingEvents().size(), 2u);
  EXPECT_EQ(manager->pendingEvents()[0].uuid(), "AAAAAAAA-0000-0000-0000-000000000001");
  EXPECT_EQ(manager->pendingEvents()[0].timestamp(), 12.5);
  EXPECT_EQ(manager->pendingEvents()[1].parent_uuid(), "BBBBBBBB-0000-0000-0000-000000000002");
  EXPECT_FALSE(std::filesystem::exists(dir.file("syncTracking")));
  EXPECT_EQ(Cache()["SyncRevision"], ns::Value(41));
  EXPECT_EQ(Cache()["PendingEvents"].size(), 2u);

  // A damaged retired file leads to a reset.
  std::filesystem::remove(dir.file("syncTracking3"));
  std::string damaged = kRetiredCache;
  damaged.replace(damaged.find("<integer>9</integer>"), 20, "<integer>99</integer>");
  testsupport::WriteFile(dir.file("syncTracking"), damaged);
  EXPECT_EQ(SyncManager::create(dir.path().string())->syncRevision(), 0);
}

}  // namespace

namespace {

// Each change is one record at the end of the cache: a home with many pending events
// writes one event's worth when one more is recorded, and every kind of change reads
// back as it was made.
TEST_F(SyncManagerTest, AChangeAppendsItselfAndReadsBack) {
  auto manager = SyncManager::create(dir.path().string());
  std::vector<SyncEvent> many;
  for (int i = 0; i < 20000; ++i)
    many.emplace_back(SyncEvent::UpdateObject, "OBJECT-" + std::to_string(i), std::nullopt, 100 + i % 50);
  manager->logEvents(many);
  testsupport::runUntilIdle();
  const auto size = [&] { return std::filesystem::file_size(manager->journalFile()); };
  const uintmax_t before = size();

  manager->logEvent(SyncEvent(SyncEvent::GroupAdd, "M", "G", 7));
  testsupport::runUntilIdle();
  EXPECT_LT(size() - before, 64u);

  manager->removePendingEvents({"OBJECT-3", "OBJECT-5"});
  manager->removePendingEventsBeforeTimestamp(101);  // the events stamped 100 and the GroupAdd
  manager->setSyncRevision(12);
  manager->setLastSyncDate(99.5);
  manager->logEvent(SyncEvent(SyncEvent::GroupRemove, "M", "G", 300));
  testsupport::runUntilIdle();
  EXPECT_LT(size() - before, 256u);

  auto again = SyncManager::create(dir.path().string());
  EXPECT_EQ(again->syncRevision(), 12);
  EXPECT_EQ(again->lastSyncDate(), 99.5);
  ASSERT_EQ(again->pendingEvents().size(), manager->pendingEvents().size());
  for (size_t i = 0; i < again->pendingEvents().size(); ++i) {
    EXPECT_EQ(again->pendingEvents()[i].info(), manager->pendingEvents()[i].info()) << i;
    if (HasFailure()) break;
  }
  EXPECT_EQ(again->pendingEvents().back().parent_uuid(), "G");
}

// The file is written whole after a push on the journal's queue, behind the appends still
// on their way, rather than the main thread waiting for them; what is recorded meanwhile is
// appended after it, and a reopened cache holds exactly what stands.
TEST_F(SyncManagerTest, AJournalWrittenWholeBehindItsAppendsKeepsEveryEventAfterAReopen) {
  auto manager = SyncManager::create(dir.path().string());
  testsupport::runUntilIdle();
  // Records enough for the append to go to the journal's queue.
  std::vector<SyncEvent> many;
  for (int i = 0; i < 60000; ++i)
    many.emplace_back(SyncEvent::GroupAdd, "MEMBER-" + std::to_string(i) + std::string(30, 'm'),
                      "GROUP-" + std::string(30, 'g'), 10);
  manager->logEvents(many);
  manager->savePendingEvents();
  // Every event answered for: the records far outnumber what stands, so the next save
  // writes the file whole, while the append is still counted as on its way (the main
  // queue has not run since).
  manager->removeAllPendingEvents();
  manager->setSyncRevision(7);
  manager->savePendingEvents();
  manager->logEvent(SyncEvent(SyncEvent::UpdateObject, "RECORDED-DURING-THE-REWRITE", std::nullopt, 20));
  manager->savePendingEvents();
  manager->setLastSyncDate(30.5);
  manager->logEvent(SyncEvent(SyncEvent::GroupAdd, "LAST", "G", 21));
  manager->savePendingEvents();
  manager->waitForWrites();
  testsupport::runUntilIdle();
  EXPECT_FALSE(manager->pendingEventsDirty());
  // Written whole: the 60,000 records are gone from the file.
  EXPECT_LT(std::filesystem::file_size(manager->journalFile()), 512u);

  auto again = SyncManager::create(dir.path().string());
  EXPECT_EQ(again->syncRevision(), 7);
  EXPECT_EQ(again->lastSyncDate(), 30.5);
  ASSERT_EQ(again->pendingEvents().size(), 2u);
  EXPECT_EQ(again->pendingEvents()[0].uuid(), "RECORDED-DURING-THE-REWRITE");
  EXPECT_EQ(again->pendingEvents()[1].parent_uuid(), "G");
}

// Earlier versions kept the whole list in one property list: its events, revision and
// date of the last pass carry over, and it is read no more.
TEST_F(SyncManagerTest, TheWholeListCacheIsConverted) {
  ns::Value old(ns::Value::Dictionary{
      {"SyncRevision", 23},
      {"LastSyncDate", 500.25},
      {"PendingEvents", ns::Value::Array{ns::Value::Array{0, 1.5, "A", ""}, ns::Value::Array{2, 2.5, "A", "G"}}}});
  testsupport::WriteFile(dir.file("syncTracking2"), *old.toPropertyList(ns::Value::PlistFormat::Binary));
  auto manager = SyncManager::create(dir.path().string());
  EXPECT_EQ(manager->syncRevision(), 23);
  EXPECT_EQ(manager->lastSyncDate(), 500.25);
  ASSERT_EQ(manager->pendingEvents().size(), 2u);
  EXPECT_EQ(manager->pendingEvents()[1].parent_uuid(), "G");
  EXPECT_FALSE(std::filesystem::exists(dir.file("syncTracking2")));
  EXPECT_EQ(Cache(), old);
}

// The process ended in the middle of an append: the whole records stand, and what is
// appended afterwards is read too.
TEST_F(SyncManagerTest, ACacheCutInARecordKeepsItsWholeRecords) {
  auto manager = SyncManager::create(dir.path().string());
  manager->logEvents({SyncEvent(SyncEvent::UpdateObject, "A", std::nullopt, 1),
                      SyncEvent(SyncEvent::UpdateObject, "B", std::nullopt, 2)});
  testsupport::runUntilIdle();
  std::filesystem::resize_file(manager->journalFile(), std::filesystem::file_size(manager->journalFile()) - 3);
  auto again = SyncManager::create(dir.path().string());
  ASSERT_EQ(again->pendingEvents().size(), 1u);
  again->logEvent(SyncEvent(SyncEvent::UpdateObject, "C", std::nullopt, 3));
  testsupport::runUntilIdle();
  auto third = SyncManager::create(dir.path().string());
  ASSERT_EQ(third->pendingEvents().size(), 2u);
  EXPECT_EQ(third->pendingEvents()[1].uuid(), "C");
}

}  // namespace
