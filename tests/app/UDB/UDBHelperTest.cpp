#include "app/UDB/UDBHelper.h"

#include <gtest/gtest.h>
#include <leveldb/db.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <unordered_map>

#include "ObjectGraph.h"
#include "RecordTestSupport.h"
#include "StoreFolderFiles.h"
#include "SyncCacheFile.h"
#include "app/UDB/RecordFormat.h"
#include "app/UDB/SavedObjectsList.h"
#include "app/UDB/SyncManager.h"
#include "app/UDB/UserObjectTree.h"
#include "app/base/DAVived.h"
#include "platform/ns/FileManager.h"
#include "platform/ns/UserDefaults.h"
#include "tests/support/MainQueuePump.h"
#include "tests/support/TempDir.h"
#include "tests/support/TemporarySandbox.h"

namespace {

using udbtest::CountingUUID;

RefPtr<UserPin> Pin(const std::string& name, uint8_t id, unsigned x = 100, unsigned y = 200) {
  RefPtr<UserPin> pin(new UserPin);
  pin->uuid = CountingUUID(id);
  pin->name = name;
  pin->pinType = UserPin::kNewPin;
  pin->location = {x, y};
  return pin;
}

// Every key in a store folder (the facade must be closed); only those of blocks that
// pass their checksums when checked.
std::vector<std::string> Keys(const std::string& folder, bool checked = false) {
  leveldb::DB* raw = nullptr;
  EXPECT_TRUE(leveldb::DB::Open(leveldb::Options(), folder, &raw).ok());
  std::unique_ptr<leveldb::DB> db(raw);
  std::vector<std::string> keys;
  leveldb::ReadOptions options;
  options.verify_checksums = checked;
  std::unique_ptr<leveldb::Iterator> it(db->NewIterator(options));
  // Records of objects and their bulk data, not the facade's own.
  for (it->SeekToFirst(); it->Valid(); it->Next())
    if (it->key()[0] != char(udb::UDBV2::kFacadeKey)) keys.push_back(it->key().ToString());
  return keys;
}

// One device: its own store folder and sync cache.
struct Device {
  explicit Device(const std::string& root) : folder(root + "/UDB2"), data(root + "/Data") {
    std::filesystem::create_directories(data);
    sync = SyncManager::create(data);
  }
  std::unique_ptr<UDBHelper> Open() { return std::make_unique<UDBHelper>(folder, sync); }

  std::string folder, data;
  std::shared_ptr<SyncManager> sync;
};

class UDBHelperTest : public testing::Test {
 protected:
  UDBHelperTest() {
    ns::UserDefaults::standardUserDefaults()->setBoolForKey(true, "SyncEnabled");
    UDBHelper::services() = {};
  }
  ~UDBHelperTest() override { UDBHelper::services() = {}; }

  testsupport::TemporarySandbox sandbox;
  testsupport::TempDir dir;
  Device device{dir.path().string()};
};

TEST_F(UDBHelperTest, ASavedPinIsThereForTheNextLaunch) {
  auto helper = device.Open();
  EXPECT_FALSE(helper->isReadOnly());
  std::vector<std::string> seen;
  int reloads = 0;
  auto& center = ns::NotificationCenter::defaultCenter();
  auto changed = center.addObserver(kObjectsChangedNotification, {}, [&](const ns::Notification& n) {
    for (const RefPtr<UserObject>& object : *UDBHelper::objectsInChangeNotification(n)) seen.push_back(object->name);
  });
  auto reloaded = center.addObserver(kFavoritesReloadedNotification, {}, [&](const ns::Notification&) { ++reloads; });
  RefPtr<UserPin> pin = Pin("cafe", 1);
  EXPECT_TRUE(helper->saveObject(pin.get()));
  EXPECT_EQ(seen, (std::vector<std::string>{"Favorites", "cafe"}));
  EXPECT_TRUE(helper->isFavObject(pin.get()));
  testsupport::runUntilIdle();
  helper.reset();

  auto second = device.Open();
  EXPECT_EQ(reloads, 1);
  center.removeObserver(changed);
  center.removeObserver(reloaded);
  EXPECT_EQ(udbtest::Dump(second->favorites()), "Favorites{cafe}");
  EXPECT_EQ(second->favorites()->children()[0]->uuid, pin->uuid);

  ns::Value cache = udbtest::SyncCacheFile(std::filesystem::path(device.sync->journalFile()).parent_path().string());
  ASSERT_TRUE(cache.isDictionary());
  std::vector<std::string> events;
  for (size_t i = 0; i < cache["PendingEvents"].size(); ++i) {
    const ns::Value& event = cache["PendingEvents"][i];
    events.push_back(std::to_string(event[0].integerValue()) + " " + *event[2].asString());
  }
  std::string group = UDBHelper::kFavoritesUUID.ToString(), id = pin->uuid.ToString();
  EXPECT_EQ(events, (std::vector<std::string>{"0 " + group, "0 " + id, "2 " + id}));
}

TEST_F(UDBHelperTest, SpecialGroupsOrphansAndQueries) {
  {
    auto helper = device.Open();
    // Records of objects without a place in the tree, written behind the facade's back.
    RefPtr<UserGroup> unknown(new UserGroup);
    unknown->uuid = CountingUUID(1);
    unknown->AddChild(Pin("member", 2).get());
    RefPtr<UserGroup> areas(new UserGroup);
    areas->uuid = UDBHelper::kSavedMapAreasUUID;
    RefPtr<UserPin> loose = Pin("loose", 3);
    for (UserObject* object :
         std::initializer_list<UserObject*>{unknown.get(), unknown->children()[0].get(), areas.get(), loose.get()})
      ASSERT_TRUE(helper->udb()->WriteObject(object));
  }
  auto helper = device.Open();
  std::vector<std::string> top;
  for (const auto& child : helper->udbRoot()->children())
    top.push_back(child->name.empty() ? child->uuid.ToString() : child->name);
  std::sort(top.begin(), top.end());
  EXPECT_EQ(top, (std::vector<std::string>{UDBHelper::kSavedMapAreasUUID.ToString(), "Favorites",
                                           "Pins.RevGeocodePending", "Places.TabRecents", "Routes.RefetchSegments"}));
  EXPECT_EQ(helper->favorites()->created, 0);
  helper.reset();
  // The unknown group's member keeps its record until it is an orphan itself.
  EXPECT_EQ(Keys(device.folder).size(), 2u);
  device.Open().reset();
  EXPECT_EQ(Keys(device.folder).size(), 1u);  // only the saved map areas group is left

  helper = device.Open();
  RefPtr<UserPin> recent = Pin("recent", 4);
  EXPECT_TRUE(helper->addObjectToGroup(recent.get(), helper->recents()));
  EXPECT_TRUE(helper->isSavedObject(recent.get()));
  EXPECT_FALSE(helper->isFavObject(recent.get()));
  EXPECT_FALSE(helper->isSyncingObject(recent.get()));

  udbtest::SampleTree tree;
  EXPECT_TRUE(helper->addObjectToGroup(tree.route.get(), helper->favorites()));
  UserPin* control = tree.route->controlPoints()[1].get();
  EXPECT_TRUE(helper->isFavObject(control));
  EXPECT_TRUE(UDBHelper::isDependentObject(control));
  EXPECT_EQ(UDBHelper::nonDependentParent(tree.route->segmentAt(0)->children()[0].get()), tree.route.get());
  EXPECT_EQ(helper->findEquivalentObject(control), nullptr);
  EXPECT_EQ(helper->findEquivalentObject(tree.route.get()), tree.route.get());
  EXPECT_EQ(helper->objDescription(tree.route.get()), "route (UK_ROUTE)");
}

TEST_F(UDBHelperTest, BulkDataInCountedPairs) {
  udbtest::SampleTree tree;
  {
    auto helper = device.Open();
    EXPECT_TRUE(helper->addObjectToGroup(tree.track.get(), helper->favorites()));
    EXPECT_TRUE(helper->addObjectToGroup(tree.route.get(), helper->favorites()));
  }
  auto helper = device.Open();
  auto* track = static_cast<UserTrack*>(helper->findEquivalentObject(tree.track.get()));
  ASSERT_NE(track, nullptr);
  EXPECT_FALSE(track->IsAuxLoaded());
  UserTrackSegment* segment = track->segmentAt(0);
  EXPECT_TRUE(helper->loadObject(segment));
  EXPECT_TRUE(helper->loadObject(segment));
  EXPECT_EQ(track->auxLoadCount, 2);
  EXPECT_EQ(segment->samples.size(), 30u);
  helper->unloadObject(segment);
  EXPECT_TRUE(track->IsAuxLoaded());
  helper->unloadObject(segment);
  EXPECT_FALSE(track->IsAuxLoaded());
  EXPECT_TRUE(segment->samples.empty());

  auto* route = static_cast<UserRoute*>(helper->findEquivalentObject(tree.route.get()));
  route->segmentAt(0)->options.mode = 3;  // a straight line is drawn without its data
  EXPECT_TRUE(helper->loadObject(route));
  EXPECT_FALSE(route->IsAuxLoaded());
  EXPECT_EQ(route->auxLoadCount, 1);
  helper->unloadObject(route);

  // A failed load through a segment gives its owner's count back.
  route->segmentAt(0)->options.mode = 0;
  helper.reset();
  {
    leveldb::DB* raw = nullptr;
    ASSERT_TRUE(leveldb::DB::Open(leveldb::Options(), device.folder, &raw).ok());
    std::unique_ptr<leveldb::DB> db(raw);
    ASSERT_TRUE(db->Delete({}, udb::UDBV2::Key(udb::UDBV2::kAuxKey, tree.route->segmentAt(1)->uuid)).ok());
  }
  helper = device.Open();
  route = static_cast<UserRoute*>(helper->findEquivalentObject(tree.route.get()));
  testing::internal::CaptureStderr();
  EXPECT_FALSE(helper->loadObject(route->segmentAt(1)));
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("UDBV2: ERROR: Failed to get record: NotFound"), std::string::npos) << said;
  EXPECT_EQ(route->auxLoadCount, 0);
  EXPECT_FALSE(route->segmentAt(0)->IsAuxLoaded());
}

TEST_F(UDBHelperTest, DeletingTheMiddleControlPointJoinsTheSegments) {
  std::vector<UserRouteSegment*> fetched;
  UDBHelper::services().fetchRouteDataForSegment = [&](UserRouteSegment* segment) { fetched.push_back(segment); };
  RefPtr<UserRoute> route(new UserRoute);
  route->uuid = CountingUUID(1);
  route->name = "trip";
  for (uint8_t i = 0; i < 3; ++i)
    route->AppendDestination(Pin("p" + std::to_string(i), uint8_t(10 + i)).get(), nullptr);
  UUID first = route->segmentAt(0)->uuid;
  {
    auto helper = device.Open();
    EXPECT_TRUE(helper->saveObject(route->segmentAt(1)));  // saves the route
    ASSERT_EQ(udbtest::Dump(helper->favorites()), "Favorites{trip{?{} ?{} | p0 p1 p2}}");
    helper->deleteObject(RefPtr<UserObject>(route->controlPoints()[1].get()));
    EXPECT_EQ(udbtest::Dump(route.get()), "trip{?{} | p0 p2}");
    ASSERT_EQ(fetched.size(), 1u);
    EXPECT_EQ(fetched[0], route->segmentAt(0));
  }
  auto helper = device.Open();
  auto* read = static_cast<UserRoute*>(helper->findEquivalentObject(route.get()));
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(udbtest::Dump(read), "trip{?{} | p0 p2}");
  EXPECT_EQ(read->segmentAt(0)->uuid, first);
}

// A pin that a route still holds keeps its records when deleted from its groups; events
// are recorded for the synced tree only.
TEST_F(UDBHelperTest, DeleteObjectsKeepsRecordsOfHeldPins) {
  RefPtr<UserRoute> route(new UserRoute);
  route->uuid = CountingUUID(1);
  route->name = "trip";
  for (uint8_t i = 0; i < 2; ++i)
    route->AppendDestination(Pin("p" + std::to_string(i), uint8_t(10 + i)).get(), nullptr);
  RefPtr<UserPin> recent = Pin("recent", 20);
  UserPin* shared = route->controlPoints()[0].get();
  {
    auto helper = device.Open();
    EXPECT_TRUE(helper->saveObject(route.get()));
    EXPECT_TRUE(helper->addObjectToGroup(shared, helper->favorites()));
    EXPECT_TRUE(helper->addObjectToGroup(recent.get(), helper->recents()));
    testsupport::runUntilIdle();
    device.sync->removeAllPendingEvents();
    helper->deleteObjects({RefPtr<UserObject>(shared), recent});
    EXPECT_EQ(udbtest::Dump(helper->favorites()), "Favorites{trip{?{} | p0 p1}}");
    std::vector<std::string> events;
    for (const SyncEvent& event : device.sync->pendingEvents())
      events.push_back(std::to_string(event.action()) + " " + event.uuid());
    std::string group = UDBHelper::kFavoritesUUID.ToString(), id = shared->uuid.ToString();
    EXPECT_EQ(events, (std::vector<std::string>{"0 " + group, "3 " + id, "0 " + id}));
  }
  auto helper = device.Open();
  auto* read = static_cast<UserRoute*>(helper->findEquivalentObject(route.get()));
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(udbtest::Dump(read), "trip{?{} | p0 p1}");
  EXPECT_EQ(FindUserObject(helper->udbRoot().get(), recent->uuid), nullptr);
}

// Favorites' record lists every member: written with each save, a run of saves wrote
// the square of its size. It is written once at the end of the main queue's turn, and
// before anything reads the store.
TEST_F(UDBHelperTest, SavesOneByOneWriteTheirGroupOncePerTurn) {
  auto helper = std::make_unique<UDBHelper>(device.folder, nullptr);
  auto save = [&](int count) {
    for (int i = 0; i < count; ++i) {
      RefPtr<UserPin> pin = Pin("pin " + std::to_string(i), 0);
      pin->uuid = UUID::Generate();
      ASSERT_TRUE(helper->saveObject(pin.get()));
    }
  };
  save(2000);
  testsupport::runUntilIdle();
  uintmax_t bytes = 0;
  for (const auto& entry : std::filesystem::directory_iterator(device.folder)) bytes += entry.file_size();
  // Some 60 bytes a pin and Favorites' 36 KB once, not 2000 times.
  EXPECT_LT(bytes, uintmax_t(1) << 20);
  save(100);
  EXPECT_TRUE(helper->reload());
  EXPECT_EQ(helper->favorites()->children().size(), 2100u);
  save(10);
  helper.reset();
  EXPECT_EQ(device.Open()->favorites()->children().size(), 2110u);
}

// A join or a leave is on storage as the call returns, before the group's record (a
// million members' worth) is written again: a kill then leaves the store with the group
// as the user saw it, in order. The record follows on a writer of the store's own, which
// leaves no entry behind and keeps the record's layout; a rename of the group meanwhile
// writes the whole record, which the pending entries then no longer change.
TEST_F(UDBHelperTest, JoinsAndLeavesAreStoredAsTheCallReturnsAndTheGroupRecordFollows) {
  device.sync.reset();
  const double delay = udb::UDBV2::foldDelay();
  udb::UDBV2::foldDelay() = 24 * 3600;  // nothing folded until asked
  RefPtr<UserGroup> trip(new UserGroup);
  trip->uuid = CountingUUID(50);
  trip->name = "trip";
  RefPtr<UserPin> a = Pin("a", 1), b = Pin("b", 2), c = Pin("c", 3);
  const auto favourites = [](const UDBHelper& helper) { return udbtest::Dump(helper.favorites()); };
  std::string expected;
  {
    UDBHelper helper(device.folder, nullptr);
    ASSERT_TRUE(helper.saveObject(trip.get()));
    ASSERT_TRUE(helper.flushPendingWrites());
    ASSERT_TRUE(helper.udb()->FoldJournals());
    ASSERT_EQ(helper.udb()->journalEntries(), 0u);
    const std::vector<std::pair<std::string, std::function<void()>>> steps = {
        {"save", [&] { ASSERT_TRUE(helper.saveObject(a.get())); }},
        {"join", [&] { ASSERT_TRUE(helper.addObjectToGroup(b.get(), trip.get())); }},
        {"save another", [&] { ASSERT_TRUE(helper.saveObject(c.get())); }},
        {"delete", [&] { helper.deleteObject(RefPtr<UserObject>(a)); }},
        {"leave", [&] { helper.removeObjectFromGroup(b.get(), trip.get()); }},
        {"join again", [&] { ASSERT_TRUE(helper.addObjectToGroup(b.get(), trip.get())); }},
        {"save again", [&] { ASSERT_TRUE(helper.saveObject(a.get())); }},
    };
    for (size_t i = 0; i < steps.size(); ++i) {
      SCOPED_TRACE(steps[i].first);
      steps[i].second();
      // Storage as the call returns, as a kill then leaves it: nothing written at the
      // turn's end, nothing folded.
      const std::string killed = dir.file("killed-" + std::to_string(i));
      std::filesystem::copy(device.folder, killed, std::filesystem::copy_options::recursive);
      EXPECT_GT(helper.udb()->journalEntries(), 0u);
      expected = favourites(helper);
      testing::internal::CaptureStderr();
      UDBHelper reopened(killed, nullptr);
      const std::string said = testing::internal::GetCapturedStderr();
      EXPECT_EQ(favourites(reopened), expected) << said;
      EXPECT_EQ(reopened.unreadSavedObjects(), 0u) << said;
      EXPECT_EQ(udbtest::CheckLinks(reopened.udbRoot().get()), "");
    }
    EXPECT_EQ(expected, "Favorites{trip{b} c a}");
    // A copy of the store taken now (the recovery archive's) holds the groups as the user
    // sees them, in their records alone: nothing folded yet, no journal in the copy.
    {
      const std::string copy = dir.file("copy");
      ASSERT_GT(helper.udb()->journalEntries(), 0u);
      ASSERT_TRUE(helper.udb()->CopySnapshotTo(copy));
      for (const std::string& key : Keys(copy)) EXPECT_NE(key[0], char(udb::UDBV2::kMemberKey));
      EXPECT_EQ(favourites(UDBHelper(copy, nullptr)), expected);
    }
    // The group's own record written whole voids its entries; the others stay for the writer.
    const size_t before = helper.udb()->journalEntries();
    trip->name = "journey";
    helper.updateObject(trip.get());
    EXPECT_LT(helper.udb()->journalEntries(), before);
    EXPECT_GT(helper.udb()->journalEntries(), 0u);
    expected = favourites(helper);
  }
  // The writer on its own queue, as soon as it is asked.
  udb::UDBV2::foldDelay() = 0;
  {
    UDBHelper helper(device.folder, nullptr);
    EXPECT_EQ(favourites(helper), expected);
    RefPtr<UserPin> d = Pin("d", 4);
    ASSERT_TRUE(helper.saveObject(d.get()));
    expected = favourites(helper);
    while (helper.udb()->journalEntries() > 0) std::this_thread::yield();
    const std::string folded = dir.file("folded");
    std::filesystem::copy(device.folder, folded, std::filesystem::copy_options::recursive);
    // Folded: the records alone hold the groups, as versions that read no journal read them.
    for (const std::string& key : Keys(folded)) EXPECT_NE(key[0], char(udb::UDBV2::kMemberKey));
    EXPECT_EQ(favourites(UDBHelper(folded, nullptr)), expected);
  }
  udb::UDBV2::foldDelay() = delay;
  EXPECT_EQ(expected, "Favorites{journey{b} c a d}");
}

// The list of saved objects beside the store follows the saved objects and costs what
// changed: a change of a saved object or of a saved group's members adds a few dozen bytes
// to its journal (the base is not written again), and what the recents churn through as
// objects are shown writes nothing. Read again, the list is what the favourites hold.
TEST_F(UDBHelperTest, TheListOfSavedObjectsIsWrittenForWhatChangedOnly) {
  auto helper = device.Open();
  RefPtr<UserPin> saved = Pin("cafe", 1), other = Pin("bakery", 2), shown = Pin("station", 3);
  RefPtr<UserGroup> trip(new UserGroup);
  trip->uuid = CountingUUID(4);
  trip->name = "trip";
  ASSERT_TRUE(helper->saveObject(saved.get()));
  ASSERT_TRUE(helper->saveObject(other.get()));
  ASSERT_TRUE(helper->addObjectToGroup(trip.get(), helper->favorites()));
  for (uint8_t i = 10; i < 110; ++i) ASSERT_TRUE(helper->saveObject(Pin("pin", i).get()));
  testsupport::runUntilIdle();
  const std::string base = device.folder + "/SavedObjects", journal = base + ".journal";
  // The base's inode (a new base is a new file) and the bytes of both files.
  const auto state = [&] {
    struct stat status {};
    EXPECT_EQ(::stat(base.c_str(), &status), 0);
    std::error_code error;
    const uintmax_t journalBytes = std::filesystem::file_size(journal, error);
    return std::make_pair(status.st_ino, uintmax_t(status.st_size) + (error ? 0 : journalBytes));
  };
  const struct {
    const char* what;
    std::function<void()> change;
    bool written;
  } cases[] = {
      {"a pin shown joins the recents", [&] { ASSERT_TRUE(helper->addObjectToGroup(shown.get(), helper->recents())); },
       false},
      {"a saved pin shown joins the recents",
       [&] { ASSERT_TRUE(helper->addObjectToGroup(saved.get(), helper->recents())); }, false},
      {"the recents reordered", [&] { helper->updateObject(helper->recents()); }, false},
      {"a pin leaves the recents", [&] { helper->removeObjectFromGroup(shown.get(), helper->recents()); }, false},
      {"a saved pin renamed",
       [&] {
         saved->name = "Cafe";
         helper->updateObject(saved.get());
       },
       true},
      {"a saved pin into a saved group", [&] { ASSERT_TRUE(helper->addObjectToGroup(other.get(), trip.get())); }, true},
      {"a saved pin deleted", [&] { helper->deleteObject(other); }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto before = state();
    c.change();
    testsupport::runUntilIdle();
    const auto after = state();
    EXPECT_EQ(after.first, before.first);
    if (c.written) {
      EXPECT_GT(after.second, before.second);
      EXPECT_LE(after.second, before.second + 100);
    } else {
      EXPECT_EQ(after.second, before.second);
    }
  }
  std::unordered_map<UUID, double> expected;
  VisitUserObjects(static_cast<UserObject*>(helper->favorites()), [&](UserObject* object) {
    if (object != helper->favorites())
      expected[object->uuid] = udb::SecondsFromRecordTime(udb::RecordTimeFromSeconds(object->modified));
    return object->kind == UK_GROUP;
  });
  helper.reset();
  SavedObjectsList list(device.folder);
  ASSERT_EQ(list.Read(), SavedObjectsList::ReadState::kRead);
  EXPECT_EQ(list.entries(), expected);
}

TEST_F(UDBHelperTest, AStoreThatDoesNotOpenIsNeverWritten) {
  leveldb::DB* raw = nullptr;
  leveldb::Options options;
  options.create_if_missing = true;
  ASSERT_TRUE(leveldb::DB::Open(options, device.folder, &raw).ok());
  std::unique_ptr<leveldb::DB> holder(raw);  // holds the folder's lock

  testing::internal::CaptureStderr();
  auto helper = device.Open();
  EXPECT_FALSE(helper->reload());
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(helper->isReadOnly());
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 3) << log;  // two failed opens, one notice
  EXPECT_NE(log.find("UDBHelper: ERROR: The user database could not be opened"), std::string::npos);
  ASSERT_NE(helper->favorites(), nullptr);

  // The save tries the store once more, which says that it still does not open.
  testing::internal::CaptureStderr();
  RefPtr<UserPin> pin = Pin("unsaved", 1);
  EXPECT_FALSE(helper->saveObject(pin.get()));
  EXPECT_FALSE(helper->isFavObject(pin.get()));
  helper->deleteObject(pin);
  log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
  EXPECT_NE(log.find("UDBV2: ERROR: Failed to open DB: "), std::string::npos) << log;
  holder.reset();
  EXPECT_TRUE(Keys(device.folder).empty());
  EXPECT_TRUE(device.sync->pendingEvents().empty());

  // Once the other program lets go, the next save opens the store and is kept.
  RefPtr<UserPin> later = Pin("later", 2);
  EXPECT_TRUE(helper->saveObject(later.get()));
  EXPECT_FALSE(helper->isReadOnly());
  EXPECT_TRUE(helper->isFavObject(later.get()));

  EXPECT_TRUE(helper->reload());
  EXPECT_FALSE(helper->isReadOnly());
  ASSERT_EQ(helper->favorites()->children().size(), 1u);
  EXPECT_EQ(helper->favorites()->children()[0]->uuid, later->uuid);
}

// Nothing is cleaned up on a load that missed records: objects that look orphaned may
// only have lost their parent's record.
TEST_F(UDBHelperTest, UnreadableRecordsDeleteNothing) {
  udbtest::SampleTree tree;
  {
    auto helper = device.Open();
    EXPECT_TRUE(helper->addObjectToGroup(tree.pin.get(), helper->favorites()));
    EXPECT_TRUE(helper->addObjectToGroup(tree.route.get(), helper->favorites()));
  }
  {
    leveldb::DB* raw = nullptr;
    ASSERT_TRUE(leveldb::DB::Open(leveldb::Options(), device.folder, &raw).ok());
    std::unique_ptr<leveldb::DB> db(raw);
    ASSERT_TRUE(db->Put({}, udb::UDBV2::Key(udb::UDBV2::kObjectKey, UDBHelper::kFavoritesUUID), "\xff").ok());
    ASSERT_TRUE(db->Delete({}, udb::UDBV2::Key(udb::UDBV2::kObjectKey, tree.route->segmentAt(1)->uuid)).ok());
  }
  std::vector<std::string> before = Keys(device.folder);
  testing::internal::CaptureStderr();
  auto helper = device.Open();
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("UDBV2: ERROR: Failed to read record"), std::string::npos);
  EXPECT_FALSE(helper->isReadOnly());
  EXPECT_TRUE(helper->favorites()->children().empty());
  // The route whose segment is gone loads empty; its records stay.
  auto* route = static_cast<UserRoute*>(FindUserObject(helper->udbRoot().get(), tree.route->uuid));
  ASSERT_NE(route, nullptr);
  EXPECT_TRUE(route->segments().empty());
  EXPECT_NE(FindUserObject(helper->udbRoot().get(), tree.pin->uuid), nullptr);
  helper.reset();
  EXPECT_EQ(Keys(device.folder), before);
}

TEST_F(UDBHelperTest, ADamagedTableFileLosesOnlyWhatIsInIt) {
  {
    auto helper = device.Open();
    std::vector<RefPtr<UserObject>> pins;
    for (int i = 0; i < 3000; ++i) {
      RefPtr<UserPin> pin = Pin("pin " + std::to_string(i) + std::string(200, 'x'), 0);
      pin->uuid = UUID::Generate();
      pins.push_back(pin);
    }
    EXPECT_TRUE(helper->addObjectsToGroup(pins, helper->favorites()));
  }
  {
    leveldb::DB* raw = nullptr;
    ASSERT_TRUE(leveldb::DB::Open(leveldb::Options(), device.folder, &raw).ok());
    std::unique_ptr<leveldb::DB> db(raw);
    db->CompactRange(nullptr, nullptr);
  }
  const std::string pristine = device.folder + ".pristine";
  std::filesystem::copy(device.folder, pristine, std::filesystem::copy_options::recursive);
  std::string tableName;
  for (const auto& entry : std::filesystem::directory_iterator(pristine)) {
    if (entry.path().extension() == ".ldb" && entry.file_size() > 100000) tableName = entry.path().filename().string();
  }
  ASSERT_FALSE(tableName.empty());

  // Where the damage lands depends on the random uuids' order: a block of pins loses
  // those pins, the block of the large Favorites record loses the group. Each place is
  // damaged in a fresh copy; every one must open and delete nothing but the damaged
  // block (the repair keeps what reads; the folder as it was is kept aside), and a block
  // of pins must lose only its own pins.
  bool lostSomePins = false;
  for (int third = 1; third <= 5; ++third) {
    SCOPED_TRACE(third);
    std::filesystem::remove_all(device.folder);
    std::filesystem::remove_all(device.folder + ".damaged");
    std::filesystem::copy(pristine, device.folder, std::filesystem::copy_options::recursive);
    const std::string table = device.folder + "/" + tableName;
    {
      std::fstream file(table, std::ios::in | std::ios::out | std::ios::binary);
      file.seekp(std::streamoff(std::filesystem::file_size(table) * third / 6));
      file.write(std::string(64, '\x5a').data(), 64);
    }
    const size_t keysBefore = Keys(device.folder, true).size();
    testing::internal::CaptureStderr();
    auto helper = device.Open();
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(helper->isReadOnly());
    EXPECT_NE(log.find("UDBV2: ERROR: "), std::string::npos);
    size_t found = 0;
    VisitUserObjects(helper->udbRoot().get(), [&](UserObject* object) {
      found += object->kind == UK_PIN;
      return true;
    });
    lostSomePins = lostSomePins || (found > 1000u && found < 3000u);
    helper.reset();
    EXPECT_EQ(Keys(device.folder).size(), keysBefore);
    EXPECT_TRUE(std::filesystem::is_directory(device.folder + ".damaged"));
  }
  EXPECT_TRUE(lostSomePins);
}

// What a store opened after a kill said that the kill does not explain. A kill may cut
// short the write its save was making at the log's end: the store drops that write and
// says so as a warning (it had not returned, so nothing confirmed is lost). Any error, and
// any other word at all, is not what a kill leaves.
std::string NotLeftByAKill(const std::string& log) {
  std::istringstream lines(log);
  std::string unexplained;
  for (std::string line; std::getline(lines, line);) {
    const bool unfinished = line.find("UDBV2: WARNING: The log ") != std::string::npos &&
                            line.find(
                                " ends inside its last write, as a save cut short leaves it; that unfinished "
                                "save (its last ") != std::string::npos;
    if (!unfinished || line.find("ERROR") != std::string::npos) unexplained += line + "\n";
  }
  return unexplained;
}

// A deletion is one write with the records of the groups it leaves and the list's
// summary. A process killed as the deletion returns, or inside the write at the turn's
// end, leaves a store and a list that agree: once the pin's record went alone, and a kill
// inside the group's write that followed left a list naming a pin the store no longer
// had, which the next launch took for a lost pin.
TEST_F(UDBHelperTest, ADeletionKilledAtAnyPointLeavesNothingTakenForLost) {
  device.sync.reset();
  RefPtr<UserPin> deleted = Pin("deleted", 1), removed = Pin("removed", 2), kept = Pin("kept", 3);
  {
    UDBHelper helper(device.folder, nullptr);
    for (const RefPtr<UserPin>& pin : {deleted, removed, kept}) ASSERT_TRUE(helper.saveObject(pin.get()));
    ASSERT_TRUE(helper.flushPendingWrites());
  }
  auto newestLog = [](const std::string& folder) {
    std::filesystem::path newest;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
      if (entry.path().extension() == ".log" && entry.path().filename() > newest.filename()) newest = entry.path();
    return newest;
  };
  const std::vector<std::pair<std::string, std::function<void(UDBHelper&)>>> deletions = {
      {"deleteObject",
       [&](UDBHelper& helper) { helper.deleteObject(RefPtr<UserObject>(helper.findEquivalentObject(deleted.get()))); }},
      {"removeObjectFromGroup",
       [&](UDBHelper& helper) {
         helper.removeObjectFromGroup(helper.findEquivalentObject(removed.get()), helper.favorites());
       }},
  };
  for (const auto& [name, remove] : deletions) {
    SCOPED_TRACE(name);
    const std::string returned = dir.file("returned-" + name), cut = dir.file("cut-" + name);
    {
      UDBHelper helper(device.folder, nullptr);
      // The log as the deletion finds it: what the deletion and the turn's end write comes
      // after these bytes, or in a log of its own.
      const std::filesystem::path logBefore = newestLog(device.folder);
      ASSERT_FALSE(logBefore.empty());
      const uintmax_t sizeBefore = std::filesystem::file_size(logBefore);
      const std::map<std::string, std::string> listBefore = udbtest::FilesBesideTheStore(device.folder);
      remove(helper);
      // Storage as the call returns, as a kill then leaves it.
      std::filesystem::copy(device.folder, returned, std::filesystem::copy_options::recursive);
      ASSERT_TRUE(helper.flushPendingWrites());
      // Killed inside what the deletion wrote: its first bytes in the log, the list as it
      // was before the deletion (the list follows a write once it returned).
      std::filesystem::copy(device.folder, cut, std::filesystem::copy_options::recursive);
      const std::filesystem::path log = newestLog(cut);
      ASSERT_FALSE(log.empty());
      const uintmax_t from = log.filename() == logBefore.filename() ? sizeBefore : 0;
      const uintmax_t to = std::filesystem::file_size(log);
      ASSERT_GT(to, from) << "the deletion wrote nothing to the log that a kill could cut";
      std::filesystem::resize_file(log, from + std::min<uintmax_t>(10, to - from - 1));
      ASSERT_LT(std::filesystem::file_size(log), to);
      udbtest::PutBackFilesBesideTheStore(cut, listBefore);
    }
    for (const std::string& stopped : {returned, cut}) {
      SCOPED_TRACE(stopped);
      testing::internal::CaptureStderr();
      UDBHelper reopened(stopped, nullptr);
      const std::string said = testing::internal::GetCapturedStderr();
      EXPECT_EQ(reopened.unreadSavedObjects(), 0u) << said;
      EXPECT_FALSE(reopened.unreadSavedObjectsUncounted()) << said;
      EXPECT_NE(reopened.findEquivalentObject(kept.get()), nullptr);
    }
  }
}

// A process killed at any point while saving leaves a store that opens with either the
// old or the new content of every object, and that is no damage: no error, no saved
// object counted as lost, nothing said to the user. A save cut short in the log's last
// record, as a kill may leave it (before the list beside the store took the save), is the
// case built first: the route comes back as it was before.
TEST_F(UDBHelperTest, KilledWhileSavingLeavesOldOrNewObjects) {
  EXPECT_EQ(NotLeftByAKill("UDBV2: WARNING: The log 000398.log ends inside its last write, as a save cut short "
                           "leaves it; that unfinished save (its last 37 bytes) is dropped\n"),
            "");
  EXPECT_NE(NotLeftByAKill("UDBV2: ERROR: The log 000398.log ends inside a record; its last 37 bytes are dropped\n"),
            "");
  EXPECT_NE(NotLeftByAKill("UDBV2: ERROR: Failed to read record\n"), "");
  EXPECT_NE(NotLeftByAKill("[UDBHelper.cpp:129:WARNING] UDBHelper: 1 records could not be read\n"), "");

  RefPtr<UserRoute> route(new UserRoute);
  route->uuid = CountingUUID(1);
  route->name = "v0";
  for (uint8_t i = 0; i < 3; ++i) route->AppendDestination(Pin("v0", uint8_t(10 + i)).get(), nullptr);
  device.sync.reset();
  {
    UDBHelper first(device.folder, nullptr);
    EXPECT_TRUE(first.saveObject(route.get()));
  }
  // The store opens with old or new objects, says nothing a kill does not explain and
  // counts nothing as lost; what it said and the route's name as read are given back.
  auto oldOrNew = [&](const std::string& run, std::string* said, std::string* name) {
    testing::internal::CaptureStderr();
    UDBHelper helper(device.folder, nullptr);
    *said = testing::internal::GetCapturedStderr();
    ASSERT_EQ(NotLeftByAKill(*said), "") << run << ":\n" << *said;
    ASSERT_EQ(helper.udb()->failedRecords(), 0u) << run;
    ASSERT_EQ(helper.unreadSavedObjects(), 0u) << run;
    ASSERT_FALSE(helper.unreadSavedObjectsUncounted()) << run;
    auto* read = static_cast<UserRoute*>(helper.findEquivalentObject(route.get()));
    ASSERT_NE(read, nullptr) << run;
    ASSERT_EQ(read->controlPoints().size(), 3u) << run;
    ASSERT_EQ(read->segments().size(), 2u) << run;
    ASSERT_EQ(udbtest::CheckLinks(helper.udbRoot().get()), "") << run;
    for (const auto& point : read->controlPoints()) ASSERT_EQ(point->name, read->name) << run;
    *name = read->name;
  };
  std::string said, name;

  const std::map<std::string, std::string> besideBefore = udbtest::FilesBesideTheStore(device.folder);
  ASSERT_FALSE(besideBefore.empty());
  {
    UDBHelper helper(device.folder, nullptr);
    auto* mine = static_cast<UserRoute*>(helper.findEquivalentObject(route.get()));
    ASSERT_NE(mine, nullptr);
    mine->name = "v-cut";
    for (const auto& point : mine->controlPoints()) point->name = mine->name;
    helper.updateObject(mine);
    ASSERT_TRUE(helper.flushPendingWrites());
  }
  std::filesystem::path log;
  for (const auto& entry : std::filesystem::directory_iterator(device.folder))
    if (entry.path().extension() == ".log") log = entry.path();
  ASSERT_FALSE(log.empty());
  {
    std::ifstream in(log, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    const size_t at = bytes.find("v-cut");
    ASSERT_NE(at, std::string::npos);
    std::filesystem::resize_file(log, at);
  }
  // The list beside the store follows a write once it returned: killed inside it, the
  // list is as it was before.
  udbtest::PutBackFilesBesideTheStore(device.folder, besideBefore);
  oldOrNew("the save cut short", &said, &name);
  if (HasFatalFailure()) return;
  EXPECT_NE(said.find("that unfinished save"), std::string::npos) << said;
  EXPECT_EQ(name, "v0");

  std::mt19937 random(42);
  for (int run = 1; run <= 200; ++run) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      UDBHelper helper(device.folder, nullptr);
      auto* mine = static_cast<UserRoute*>(helper.findEquivalentObject(route.get()));
      for (int version = run * 1000;; ++version) {
        if (!mine) _exit(1);
        mine->name = "v" + std::to_string(version);
        for (const auto& point : mine->controlPoints()) point->name = mine->name;
        helper.updateObject(mine);
      }
    }
    usleep(useconds_t(std::uniform_int_distribution<int>(2000, 30000)(random)));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "run " << run;
    oldOrNew("run " + std::to_string(run), &said, &name);
    if (HasFatalFailure()) return;
  }
}

}  // namespace

namespace {

TEST_F(UDBHelperTest, WritesNotificationsAndEventsAtTheEdges) {
  auto helper = device.Open();
  int posts = 0;
  auto& center = ns::NotificationCenter::defaultCenter();
  auto token = center.addObserver(kObjectsChangedNotification, {}, [&](const ns::Notification&) { ++posts; });
  auto events = [&] {
    std::vector<std::string> list;
    for (const SyncEvent& event : device.sync->pendingEvents())
      list.push_back(std::to_string(event.action()) + " " + event.uuid());
    device.sync->removeAllPendingEvents();
    return list;
  };

  // Only on the map: one notification, nothing written.
  RefPtr<UserPin> loose = Pin("loose", 1);
  helper->updateObject(loose.get());
  EXPECT_EQ(posts, 1);
  RefPtr<UserDest> dest(new UserDest);
  dest->uuid = CountingUUID(2);
  EXPECT_FALSE(helper->saveObject(dest.get()));
  RefPtr<UserRoute> empty(new UserRoute);
  empty->uuid = CountingUUID(3);
  EXPECT_FALSE(helper->saveObject(empty.get()));
  EXPECT_EQ(posts, 1);
  EXPECT_TRUE(helper->favorites()->children().empty());
  EXPECT_TRUE(events().empty());

  // A synced group is written alone, without its members.
  RefPtr<UserGroup> group(new UserGroup);
  group->uuid = CountingUUID(4);
  group->AddChild(Pin("member", 5).get());
  EXPECT_TRUE(helper->addObjectToGroup(group.get(), helper->favorites()));
  events();
  EXPECT_TRUE(helper->writeObjectModifyTimeSync(group.get(), 100, true));
  EXPECT_EQ(events(), std::vector<std::string>{"0 " + group->uuid.ToString()});
  EXPECT_EQ(group->modified, 100);

  // Removing a non-member still records its GroupRemove; one notification for all.
  posts = 0;
  helper->removeObjectsFromGroup({loose, group->children()[0]}, group.get());
  EXPECT_EQ(events(), (std::vector<std::string>{"0 " + group->uuid.ToString(), "3 " + loose->uuid.ToString(),
                                                "3 " + CountingUUID(5).ToString()}));
  EXPECT_EQ(posts, 2);  // the group's write and the removal
  helper->deleteObjects({});
  EXPECT_EQ(posts, 2);
  center.removeObserver(token);
}

TEST_F(UDBHelperTest, DerivedDataIsFilledAndWritten) {
  // Elevation is known at the track's own waypoint only, asked for exactly.
  DAVived::setElevationQuery([](Vec2Cd at, bool approximate, bool cacheOnly) {
    return !approximate && !cacheOnly && at.x == 7100.5 && at.y == 8100.5 ? 321.0 : NAN;
  });
  udbtest::SampleTree tree;
  auto helper = device.Open();
  EXPECT_TRUE(helper->addObjectToGroup(tree.track.get(), helper->favorites()));
  UserPin* own = tree.track->waypoints()[0].get();
  EXPECT_FALSE(helper->updateAltitude(tree.track.get()));  // its end markers are unknown
  EXPECT_TRUE(helper->updateAltitude(own));
  EXPECT_EQ(own->elevation, 321);
  EXPECT_FALSE(helper->updateAltitude(own));
  DAVived::setElevationQuery(nullptr);

  UserTrackSegment* segment = tree.track->segmentAt(0);
  segment->duration = 0;
  EXPECT_TRUE(helper->updateObjectCache(tree.track.get()));
  EXPECT_EQ(segment->duration, 29 * 1.5);
  EXPECT_FALSE(helper->updateObjectCache(tree.track.get()));
  helper.reset();
  auto again = device.Open();
  auto* track = static_cast<UserTrack*>(again->findEquivalentObject(tree.track.get()));
  ASSERT_NE(track, nullptr);
  EXPECT_EQ(track->segmentAt(0)->duration, 29 * 1.5);
}

}  // namespace
