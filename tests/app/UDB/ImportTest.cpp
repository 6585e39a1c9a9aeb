// Replacing, merging and importing objects that arrive from outside the database, and
// merging a sync answer's objects by hand-made remote objects.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>

#include "ObjectGraph.h"
#include "RecordTestSupport.h"
#include "app/UDB/SyncManager.h"
#include "app/UDB/TransientUserObjects.h"
#include "app/UDB/UDBHelper.h"
#include "app/UDB/UserDest.h"
#include "app/UDB/UserListing.h"
#include "app/UDB/UserObjectTree.h"
#include "app/UDB/UserPin.h"
#include "platform/ns/UserDefaults.h"
#include "tests/support/MainQueuePump.h"
#include "tests/support/TempDir.h"
#include "tests/support/TemporarySandbox.h"

namespace {

using udbtest::CountingUUID;
using udbtest::Dump;

// Two calls with the same id give separate objects that share a uuid, which is how the tests below
// make an incoming twin of a stored pin. The default time of 100 matters where a merge compares
// times.
RefPtr<UserPin> Pin(const std::string& name, uint8_t id, double modified = 100) {
  RefPtr<UserPin> pin(new UserPin);
  pin->uuid = CountingUUID(id);
  pin->name = name;
  pin->pinType = UserPin::kNewPin;
  pin->modified = modified;
  pin->address = "somewhere";
  return pin;
}

// The members are linked straight into the group in the order given, without a helper, so nothing
// built here is on storage until a test adds or imports it.
RefPtr<UserGroup> Group(const std::string& name, uint8_t id, std::vector<RefPtr<UserObject>> members,
                        double modified = 100) {
  RefPtr<UserGroup> group(new UserGroup);
  group->uuid = CountingUUID(id);
  group->name = name;
  group->modified = modified;
  for (const auto& member : members) group->AddChild(member.get());
  return group;
}

class ImportTest : public testing::Test {
 protected:
  // The enabling of sync and the reset of the static services come before the manager and the
  // helper are made, so both start from the same state in each test.
  ImportTest() {
    ns::UserDefaults::standardUserDefaults()->setBoolForKey(true, "SyncEnabled");
    UDBHelper::services() = {};
    std::filesystem::create_directories(dir.path() / "Data");
    sync = SyncManager::create((dir.path() / "Data").string());
    helper = Open();
  }
  // The helper is closed first and what it left on the main queue runs after it, while the
  // temporary folders still exist: the members go only once this body has ended.
  ~ImportTest() override {
    helper.reset();
    testsupport::runUntilIdle();
  }
  std::unique_ptr<UDBHelper> Open() { return std::make_unique<UDBHelper>((dir.path() / "UDB2").string(), sync); }
  // The old helper must be gone before the new one is built, as a store folder admits one opener.
  // Assigning Open() alone would construct the second while the first still held the folder. The
  // sync manager is kept, so its pending events outlast a reopening.
  void Reopen() {
    helper.reset();
    helper = Open();
  }

  // Members are destroyed in reverse order, so the helper and the sync manager go before the
  // folders they write to.
  testsupport::TemporarySandbox sandbox;
  testsupport::TempDir dir;
  std::shared_ptr<SyncManager> sync;
  std::unique_ptr<UDBHelper> helper;
};

TEST_F(ImportTest, ReplaceRefusesKindsWithoutContentToCopy) {
  RefPtr<UserObject> refused[] = {
      RefPtr<UserObject>(new UserDest), RefPtr<UserObject>(new UserRouteInstruction(nullptr, 0)),
      RefPtr<UserObject>(new UserPDBPlace(PDBPlaceRef())), RefPtr<UserObject>(new MeasureTool)};
  for (const auto& object : refused) {
    RefPtr<UserObject> other;
    // The incoming object is made of the same kind as the stored one, so the refusal comes from
    // the kind itself and not from a mismatch, which has its own check below.
    switch (object->kind) {
      case UK_DEST:
        other = new UserDest;
        break;
      case UK_ROUTE_INST:
        other = new UserRouteInstruction(nullptr, 1);
        break;
      case UK_PDB_PLACE:
        other = new UserPDBPlace(PDBPlaceRef());
        break;
      default:
        other = new MeasureTool;
        break;
    }
    other->name = "incoming";
    EXPECT_FALSE(helper->replaceObject(object.get(), other.get())) << object->kind;
    // A refusal has to come before anything is copied, so the name must not have moved either.
    EXPECT_NE(object->name, "incoming");
  }
  // Kinds differ: nothing either.
  EXPECT_FALSE(helper->replaceObject(Pin("a", 1).get(), Group("g", 2, {}).get()));

  // A listing takes the content but keeps its own address.
  RefPtr<UserListing> stored(new UserListing), incoming(new UserListing);
  stored->address = "Main Street 1";
  incoming->name = "Cafe";
  incoming->address = "elsewhere";
  EXPECT_TRUE(helper->replaceObject(stored.get(), incoming.get()));
  EXPECT_EQ(stored->name, "Cafe");
  EXPECT_EQ(stored->address, "Main Street 1");
}

TEST_F(ImportTest, ModesDecideOverDuplicates) {
  struct Case {
    int mode;
    double incomingModified;
    const char* expected;
  };
  // The stored pin is from 100. Replace ignores times, so even an incoming 50 wins; newest takes
  // 200 but not 100, since an equal time keeps the stored content. The other modes, and the bare
  // number 5, leave the stored pin as it is.
  const Case cases[] = {
      {UDBHelper::kMergeSkip, 200, "old"},
      {UDBHelper::kMergeReplace, 50, "new"},
      {UDBHelper::kMergeNewest, 200, "new"},
      {UDBHelper::kMergeNewest, 100, "old"},
      {UDBHelper::kMergeNewest, 50, "old"},
      {UDBHelper::kMergeCopy, 200, "old"},
      {5, 200, "old"},
  };
  // All the cases share one store, so each takes uuids of its own: 1 to 7 for the duplicates, 101
  // to 107 for the fresh pins, clear of the group's 200.
  uint8_t id = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " at " << c.incomingModified);
    RefPtr<UserPin> stored = Pin("old", id, 100);
    EXPECT_TRUE(helper->addObjectToGroupModifyTime(stored.get(), helper->favorites(), 100));
    // Set again after the add, so that the incoming time is compared with exactly 100.
    stored->modified = 100;
    RefPtr<UserGroup> imported =
        Group("import", 200, {Pin("new", id, c.incomingModified), Pin("fresh", uint8_t(id + 100))});
    EXPECT_TRUE(helper->importGroup(imported.get(), c.mode));
    EXPECT_EQ(stored->name, c.expected);
    // The mode decides over duplicates alone: a pin with an unknown uuid arrives in every case,
    // even under skip.
    EXPECT_TRUE(FindUserObject(helper->favorites(), CountingUUID(uint8_t(id + 100))));
    EXPECT_FALSE(FindUserObject(helper->favorites(), CountingUUID(200)));  // the group itself is not kept
    ++id;
  }
}

TEST_F(ImportTest, ImportedGroupsComeBackWholeAfterAReload) {
  // Mode 0 keeps the group; its subgroup's members must reach the store too.
  RefPtr<UserGroup> inner = Group("inner", 3, {Pin("deep", 4)});
  // The destination among the members has no place in the tree expected below.
  RefPtr<UserGroup> outer = Group("outer", 1, {Pin("top", 2), inner, RefPtr<UserObject>(new UserDest)});
  EXPECT_TRUE(helper->importGroup(outer.get(), UDBHelper::kMergeNewGroup));
  // Mode 2 with a new subgroup: the subgroup enters favourites with its members.
  RefPtr<UserGroup> other = Group("other", 10, {Group("sub", 11, {Pin("leaf", 12)}), Pin("loose", 13)});
  EXPECT_TRUE(helper->importGroup(other.get(), UDBHelper::kMergeReplace));
  std::string before = Dump(helper->favorites());
  // The work waiting on the main queue runs before the store is closed and read again.
  testsupport::runUntilIdle();
  Reopen();
  EXPECT_EQ(Dump(helper->favorites()), before);
  // In mode 0 the group joins Favorites and so do its direct members, top and inner, while deep
  // stays inside inner. In mode 2 the group other is left out and its members join, the loose pin
  // ahead of the subgroup although it was listed after it.
  EXPECT_EQ(Dump(helper->favorites()), "Favorites{outer{top inner{deep}} top inner{deep} loose sub{leaf}}");
  // Every member below Favorites has its sync events, so it reaches the other devices.
  std::set<std::string> added;
  // The parent is read without a check, which relies on each group-add event carrying one.
  for (const SyncEvent& event : sync->pendingEvents())
    if (event.action() == SyncEvent::GroupAdd) added.insert(event.uuid() + ">" + *event.parent_uuid());
  // These two links lie inside subgroups, a level below what was imported directly, where an
  // import that handled only the top members would log nothing.
  EXPECT_TRUE(added.count(CountingUUID(4).ToString() + ">" + CountingUUID(3).ToString()));
  EXPECT_TRUE(added.count(CountingUUID(12).ToString() + ">" + CountingUUID(11).ToString()));
}

TEST_F(ImportTest, AnObjectWhoseUuidBelongsToAnotherKindIsSkipped) {
  RefPtr<UserListing> listing(new UserListing);
  listing->uuid = CountingUUID(1);
  listing->name = "listing";
  listing->address = "x";
  EXPECT_TRUE(helper->addObjectToGroup(listing.get(), helper->favorites()));
  // Replace is the mode that would overwrite a twin, so the listing's survival is due to its kind.
  // The skipped pin doesn't stop the batch: the next one still joins.
  helper->importObjects({Pin("pin", 1), Pin("other", 2)}, helper->favorites(), UDBHelper::kMergeReplace, 300);
  EXPECT_EQ(Dump(helper->favorites()), "Favorites{listing other}");
}

// Which stored object an incoming one meets, and whether it joins the group again: the
// stored one with its uuid wherever it lies below the favourites, an object listed twice
// in the batch once, a member left as it is, and a group's merge seen by the objects after
// it.
// A group "trip" in Favorites holding the pin, both on storage.
void StoreTrip(UDBHelper& helper, const RefPtr<UserPin>& pin) {
  // The trip is stored empty and the pin added through the helper afterwards. It takes uuid 1, so
  // a batch object with id 1 meets this group.
  RefPtr<UserGroup> trip = Group("trip", 1, {});
  EXPECT_TRUE(helper.addObjectToGroup(trip.get(), helper.favorites()));
  EXPECT_TRUE(helper.addObjectToGroup(pin.get(), trip.get()));
}

TEST_F(ImportTest, ImportedObjectsMeetTheStoredObjectWithTheirUuidOnce) {
  struct Case {
    const char* name;
    std::function<std::vector<RefPtr<UserObject>>(UDBHelper&)> setUp;  // stores, gives the batch
    int mode;
    const char* expected;
  };
  const Case cases[] = {
      {"a deep member is merged and joins the favourites",
       [](UDBHelper& h) {
         // The pin lies only inside the trip. The merge changes that one object, so its new name
         // shows in both places once it is linked into Favorites too.
         StoreTrip(h, Pin("old", 2));
         return std::vector<RefPtr<UserObject>>{Pin("new", 2, 200)};
       },
       UDBHelper::kMergeReplace, "Favorites{trip{new} new}"},
      {"a member stays where it is, merged",
       [](UDBHelper& h) {
         EXPECT_TRUE(h.addObjectToGroup(Pin("old", 2).get(), h.favorites()));
         return std::vector<RefPtr<UserObject>>{Pin("new", 2, 200), Pin("fresh", 3)};
       },
       UDBHelper::kMergeReplace, "Favorites{new fresh}"},
      {"an object twice in the batch joins once",
       [](UDBHelper&) {
         // Here the same object is listed twice; the case after this one has two objects with one
         // uuid.
         RefPtr<UserPin> pin = Pin("twice", 3);
         return std::vector<RefPtr<UserObject>>{pin, Pin("once", 4), pin};
       },
       UDBHelper::kMergeSkip, "Favorites{twice once}"},
      {"a stored object met twice joins once",
       [](UDBHelper& h) {
         StoreTrip(h, Pin("old", 2));
         // Both meet the same stored pin in turn: the first names it a and joins it to Favorites,
         // the second renames it b and finds it already a member.
         return std::vector<RefPtr<UserObject>>{Pin("a", 2, 200), Pin("b", 2, 300)};
       },
       UDBHelper::kMergeReplace, "Favorites{trip{b} b}"},
      {"a group's merge is seen by the objects after it",
       [](UDBHelper& h) {
         EXPECT_TRUE(h.addObjectToGroup(Group("trip", 1, {}).get(), h.favorites()));
         // Merging the group brings pin 5 into the stored trip, so the pin after it meets a stored
         // object, renames it and joins it to Favorites. The trip keeps its own name even under
         // replace.
         return std::vector<RefPtr<UserObject>>{Group("trip again", 1, {Pin("joined", 5)}), Pin("later", 5, 200)};
       },
       UDBHelper::kMergeReplace, "Favorites{trip{later} later}"},
      {"a group merged onto its stored twin brings the stored twins of its members, and a new one once",
       [](UDBHelper& h) {
         StoreTrip(h, Pin("a", 2));
         EXPECT_TRUE(h.addObjectToGroup(Pin("b", 3).get(), h.favorites()));
         // Skip keeps the stored names, but the links still follow: b, stored in Favorites, is now
         // in the trip as well. Of the two new pins with uuid 4 the first is taken. None of them
         // joins Favorites, as the batch itself lists just the group.
         return std::vector<RefPtr<UserObject>>{
             Group("trip again", 1, {Pin("a again", 2), Pin("b again", 3), Pin("c", 4), Pin("c again", 4)})};
       },
       UDBHelper::kMergeSkip, "Favorites{trip{a b c} b}"},
      {"another kind's uuid is skipped, the rest imported",
       [](UDBHelper& h) {
         EXPECT_TRUE(h.addObjectToGroup(Group("trip", 1, {}).get(), h.favorites()));
         return std::vector<RefPtr<UserObject>>{Pin("pin", 1), Pin("other", 6)};
       },
       UDBHelper::kMergeReplace, "Favorites{trip{} other}"},
  };
  int home = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = (dir.path() / ("UDB2-" + std::to_string(++home))).string();
    // A new folder for each case lets them reuse the same small uuids. The helper before it may
    // still be open here because its path differs; the reopening below uses the same path and so
    // closes first.
    helper = std::make_unique<UDBHelper>(path, sync);
    std::vector<RefPtr<UserObject>> batch = c.setUp(*helper);
    helper->importObjects(batch, helper->favorites(), c.mode, 300);
    EXPECT_EQ(Dump(helper->favorites()), c.expected);
    testsupport::runUntilIdle();
    helper.reset();
    helper = std::make_unique<UDBHelper>(path, sync);
    EXPECT_EQ(Dump(helper->favorites()), c.expected);
  }
}

// The objects an import adds are announced together: a notice each made every listener's
// work as many times over as the import has objects.
TEST_F(ImportTest, TheObjectsAnImportAddsAreAnnouncedInOneNotice) {
  std::vector<std::set<std::string>> notices;
  auto& center = ns::NotificationCenter::defaultCenter();
  auto token = center.addObserver(kObjectsChangedNotification, {}, [&](const ns::Notification& n) {
    std::set<std::string> names;
    for (const RefPtr<UserObject>& object : *UDBHelper::objectsInChangeNotification(n)) names.insert(object->name);
    notices.push_back(std::move(names));
  });
  RefPtr<UserGroup> imported = Group("import", 1, {Pin("a", 2), Pin("b", 3), Pin("c", 4)});
  EXPECT_TRUE(helper->importGroup(imported.get(), UDBHelper::kMergeNewGroup));
  // The notices are counted without running the main queue, so they must have been delivered
  // before the import returned.
  center.removeObserver(token);
  const std::set<std::string> all{"a", "b", "c"};
  EXPECT_EQ(std::count(notices.begin(), notices.end(), all), 1);
  // Other notices are allowed, as long as they name none of the three pins; one that held just
  // some of them would fail here.
  for (const std::set<std::string>& names : notices) {
    if (names == all) continue;
    EXPECT_EQ(names.count("a") + names.count("b") + names.count("c"), 0u);
  }
  EXPECT_EQ(Dump(helper->favorites()), "Favorites{import{a b c} a b c}");
}

TEST_F(ImportTest, SyncMergeHonoursUnsentLocalChanges) {
  RefPtr<UserPin> kept = Pin("kept", 2), dropped = Pin("dropped", 3), addedHere = Pin("added here", 4);
  RefPtr<UserGroup> local = Group("trip", 1, {}, 100);
  EXPECT_TRUE(helper->addObjectToGroup(local.get(), helper->favorites()));
  EXPECT_TRUE(helper->addObjectsToGroup({kept, dropped}, local.get()));
  // Drops the events of the setup, so that what follows is all that counts as unsent.
  sync->removeAllPendingEvents();
  EXPECT_TRUE(helper->addObjectToGroup(addedHere.get(), local.get()));  // not sent yet
  helper->removeObjectFromGroup(kept.get(), local.get());  // nor this
  EXPECT_TRUE(helper->addObjectToGroup(kept.get(), helper->favorites()));
  // The other device still lists "kept", no longer lists "dropped", and adds a new pin.
  RefPtr<UserPin> remotePin = Pin("remote", 5);
  // Ten seconds older than the local group, so the local name stays, though the members are still
  // merged.
  RefPtr<UserGroup> remote = Group("trip renamed", 1, {kept, remotePin}, local->modified - 10);
  int reloads = 0;
  auto token = ns::NotificationCenter::defaultCenter().addObserver(kFavoritesReloadedNotification, {},
                                                                   [&](const ns::Notification&) { ++reloads; });
  EXPECT_TRUE(helper->importSyncChanges({remote, remotePin}));
  ns::NotificationCenter::defaultCenter().removeObserver(token);
  EXPECT_EQ(reloads, 1);
  // The unsent addition stays and the unsent removal of kept holds against the remote list. The
  // pin dropped has no unsent change, so its absence there removes it, and the remote pin joins.
  EXPECT_EQ(Dump(local.get()), "trip{added here remote}");
  testsupport::runUntilIdle();
  Reopen();
  // Looked up again by uuid, since the local group belongs to the tree of the closed helper.
  EXPECT_EQ(Dump(FindUserObject(helper->favorites(), CountingUUID(1))), "trip{added here remote}");
}

TEST_F(ImportTest, RemoteDeletionsAndUnknownPendingObjects) {
  RefPtr<UserPin> gone = Pin("gone", 1), edited = Pin("edited", 2);
  EXPECT_TRUE(helper->addObjectsToGroup({gone, edited}, helper->favorites()));
  sync->removeAllPendingEvents();
  helper->updateObject(edited.get());  // unsent here: survives the remote deletion
  // Deleted here and not sent: the other device's copy is deleted again.
  sync->logEvent(SyncEvent(SyncEvent::UpdateObject, CountingUUID(3).ToString()));
  EXPECT_TRUE(
      helper->importSyncChanges({Pin("resurrected", 3)}, {CountingUUID(1).ToString(), CountingUUID(2).ToString()}));
  // Pin 1 goes, having no unsent change; pin 2 is saved by its unsent edit; pin 3 isn't let back
  // in.
  EXPECT_EQ(Dump(helper->favorites()), "Favorites{edited}");
  // The event for 3 must still be pending so that the deletion gets sent, while the removal of 1
  // came from the other side and must not be logged as a change to send back.
  std::vector<std::string> pending = sync->pendingObjects();
  EXPECT_NE(std::find(pending.begin(), pending.end(), CountingUUID(3).ToString()), pending.end());
  EXPECT_EQ(std::find(pending.begin(), pending.end(), CountingUUID(1).ToString()), pending.end());
  testsupport::runUntilIdle();
  Reopen();
  EXPECT_EQ(Dump(helper->favorites()), "Favorites{edited}");
}

}  // namespace
