#include "app/UDB/Migrator.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unordered_map>

#include "RecordTestSupport.h"
#include "app/UDB/RecordFormat.h"
#include "app/UDB/SavedObjectsList.h"
#include "app/UDB/SyncManager.h"
#include "app/UDB/UDBHelper.h"
#include "app/UDB/UDBV1.h"
#include "app/UDB/UDBV1Writer.h"
#include "app/UDB/UDBV2.h"
#include "app/UDB/UserDest.h"
#include "app/UDB/UserObjectTree.h"
#include "app/UDB/UserPath.h"
#include "app/UDB/UserPin.h"
#include "app/datasets/DataManager.h"
#include "app/routing/GreatCirclePath.h"
#include "app/settings/SettingsManager.h"
#include "base/Logging.h"
#include "platform/ns/UserDefaults.h"
#include "tests/support/MainQueuePump.h"
#include "tests/support/TempDir.h"
#include "tests/support/TemporarySandbox.h"

namespace {

using udbtest::CountingUUID;

std::vector<std::string>* g_errorLines = nullptr;
void CaptureErrors(const logging::LogEntry& entry) {
  if (g_errorLines && entry.level() >= logging::LOG_ERROR) g_errorLines->push_back(entry.text());
}

class MigratorTest : public testing::Test {
 protected:
  // Runs the migrations after 24 on a fresh facade; the error lines they logged.
  std::vector<std::string> RunMigrationsFrom24() {
    SettingsManager::sharedManager()->setCurrentMigration(24);
    OpenHelper();
    std::vector<std::string> errors;
    g_errorLines = &errors;
    logging::SetLogHandler(CaptureErrors);
    // The copy's read back of the home runs on its queue: the run ends after it.
    bool ended = false;
    Migrator::runMigrations([&] { ended = true; });
    EXPECT_TRUE(testsupport::waitFor([&] { return ended; }));
    logging::SetLogHandler(nullptr);
    g_errorLines = nullptr;
    return errors;
  }
  MigratorTest() {
    DataManager::resetForTesting();
    std::filesystem::create_directories(DataManager::dataFolder());
    sync = SyncManager::create(DataManager::dataFolder());
    Migrator::services() = {};
    Migrator::services().bundleVersion = [] { return std::string("5.0"); };
  }
  ~MigratorTest() override {
    UDBHelper::setSharedHelperForTesting(nullptr);
    testsupport::runUntilIdle();
    Migrator::services() = {};
    DataManager::resetForTesting();
  }
  UDBHelper& OpenHelper(const std::string& folder) {
    UDBHelper::setSharedHelperForTesting(nullptr);  // the store folder admits one opener
    UDBHelper::setSharedHelperForTesting(std::make_unique<UDBHelper>(folder, sync));
    return UDBHelper::sharedHelper();
  }
  UDBHelper& OpenHelper() { return OpenHelper(dir.path() / "UDB2"); }
  static UserObject* Find(UserGroup* root, const UUID& uuid) {
    UserObject* found = nullptr;
    VisitUserObjects(root, [&](UserObject* object) {
      if (object->uuid == uuid && object != root) found = object;
      return found == nullptr;
    });
    return found;
  }
  // The sample tree as the oldest releases stored it: its root as the Favorites group,
  // records written by the version-1 writer, bulk data in aux files.
  void WriteVersion1Folder(const udbtest::SampleTree& tree) {
    const std::string folder = DataManager::udbv1Folder();
    std::filesystem::create_directories(folder);
    UDBV1 old(folder);
    tree.root->uuid = UDBHelper::kFavoritesUUID;
    tree.root->name = "Favorites";
    old.root()->AddChild(tree.root.get());
    ASSERT_TRUE(old.saveAux(tree.route.get()));
    ASSERT_TRUE(old.saveAux(tree.track.get()));
    std::ofstream out(old.userdbPath(), std::ios::binary);
    ASSERT_TRUE(udb::UDBV1Writer(out).write(old.root().get()));
  }

  testsupport::TemporarySandbox sandbox;
  testsupport::TempDir dir;
  std::shared_ptr<SyncManager> sync;
};

TEST_F(MigratorTest, Version1DatabaseMovesIntoTheKeyValueStore) {
  udbtest::SampleTree tree;
  WriteVersion1Folder(tree);
  SettingsManager::sharedManager()->setCurrentMigration(0);
  OpenHelper();
  int shown = 0, dismissed = 0, recalculated = 0;
  Migrator::services().presentLoadingIndicator = [&] { ++shown; };
  Migrator::services().dismissLoadingIndicator = [&] { ++dismissed; };
  Migrator::services().recalculateMapsDataSize = [&] { ++recalculated; };
  std::vector<std::string> archives;
  Migrator::services().exportArchive = [&](const std::string& path) {
    archives.push_back(path);
    return true;
  };

  bool ended = false;
  Migrator::runMigrations([&] { ended = true; });
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(dismissed, 0);  // the migrations wait for the main queue
  // The copy's read back of the home runs on its queue: the run ends after it.
  ASSERT_TRUE(testsupport::waitFor([&] { return ended; }));

  EXPECT_EQ(dismissed, 1);
  EXPECT_EQ(recalculated, 1);
  EXPECT_EQ(archives, std::vector<std::string>{DataManager::userDocumentsFolder() + "/RecoveryV3.orvanta_archive"});
  EXPECT_EQ(SettingsManager::sharedManager()->currentMigration(), 41u);
  EXPECT_FALSE(std::filesystem::exists(DataManager::udbv1Folder()));
  // First launch: the version is noted without the upgrade steps.
  EXPECT_EQ(ns::UserDefaults::standardUserDefaults()->stringForKey("LastVersion").value_or(""), "5.0");
  EXPECT_FALSE(SettingsManager::sharedManager()->needsUpgradeUpdate());

  // Everything is read back from the new store, bulk data included.
  OpenHelper();
  UDBHelper& reopened = UDBHelper::sharedHelper();
  for (UserObject* object : tree.objects) {
    // Destinations leave Favorites in a later migration, their map-cache status moved.
    if (object == tree.dest.get()) continue;
    EXPECT_NE(Find(reopened.udbRoot().get(), object->uuid), nullptr) << object->name;
  }
  EXPECT_NE(reopened.favorites(), nullptr);
  auto* track = static_cast<UserTrack*>(Find(reopened.udbRoot().get(), tree.track->uuid));
  auto* route = static_cast<UserRoute*>(Find(reopened.udbRoot().get(), tree.route->uuid));
  ASSERT_TRUE(track && route);
  ASSERT_TRUE(reopened.loadObject(track));
  ASSERT_TRUE(reopened.loadObject(route));
  ASSERT_EQ(track->segments().size(), tree.track->segments().size());
  for (size_t i = 0; i < track->segments().size(); ++i) {
    EXPECT_EQ(track->segments()[i]->points, tree.track->segments()[i]->points);
  }
  ASSERT_EQ(route->segments().size(), tree.route->segments().size());
  EXPECT_EQ(route->segments()[0]->points, tree.route->segments()[0]->points);
  reopened.unloadObject(track);
  reopened.unloadObject(route);
}

TEST_F(MigratorTest, FailedCopyKeepsTheCounterAndTheOldFolder) {
  udbtest::SampleTree tree;
  WriteVersion1Folder(tree);
  SettingsManager::sharedManager()->setCurrentMigration(24);
  // A store that cannot be opened: the facade is read-only and nothing can be copied.
  const std::string blocked = dir.path() / "blocked";
  std::ofstream(blocked) << "not a folder";
  OpenHelper(blocked);

  Migrator::runMigrations();
  testsupport::runUntilIdle();
  EXPECT_EQ(SettingsManager::sharedManager()->currentMigration(), 24u);
  EXPECT_TRUE(std::filesystem::exists(UDBV1(DataManager::udbv1Folder()).userdbPath()));
}

TEST_F(MigratorTest, UnreadableVersion1FileStopsTheCopyAndKeepsTheFolder) {
  // One byte that is no database: taken for an empty store, the folder would be deleted.
  const std::string folder = DataManager::udbv1Folder();
  std::filesystem::create_directories(folder);
  std::ofstream(UDBV1(folder).userdbPath(), std::ios::binary) << '\xff';
  const std::vector<std::string> errors = RunMigrationsFrom24();

  EXPECT_EQ(SettingsManager::sharedManager()->currentMigration(), 24u);
  EXPECT_TRUE(std::filesystem::exists(UDBV1(folder).userdbPath()));
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("cannot be read"), std::string::npos) << errors[0];
  // A folder without a database file is an empty store, not an unreadable one.
  std::filesystem::remove(UDBV1(folder).userdbPath());
  EXPECT_TRUE(UDBV1(folder).readable());
}

TEST_F(MigratorTest, UnreadableBulkDataKeepsTheOldFolder) {
  udbtest::SampleTree tree;
  WriteVersion1Folder(tree);
  const std::string aux = UDBV1(DataManager::udbv1Folder()).auxdbPathForObject(tree.track.get());
  std::ofstream(aux, std::ios::binary | std::ios::trunc) << '\xff';
  const std::vector<std::string> errors = RunMigrationsFrom24();

  // Everything else moved on; the file that still holds the track's points stays.
  EXPECT_EQ(SettingsManager::sharedManager()->currentMigration(), 41u);
  EXPECT_TRUE(std::filesystem::exists(aux));
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("bulk data of 1 "), std::string::npos) << errors[0];
  EXPECT_NE(Find(UDBHelper::sharedHelper().udbRoot().get(), tree.track->uuid), nullptr);
}

TEST_F(MigratorTest, UpgradeRunsOnlyTheNewMigrationsAndMarksAreas) {
  ns::UserDefaults::standardUserDefaults()->setObjectForKey(std::string("4.9"), "LastVersion");
  SettingsManager::sharedManager()->setCurrentMigration(38);
  OpenHelper();
  int invalidated = 0, shown = 0;
  Migrator::services().invalidateSavedMapData = [&] { ++invalidated; };
  Migrator::services().presentLoadingIndicator = [&] { ++shown; };
  Migrator::runMigrations();
  testsupport::runUntilIdle();
  EXPECT_EQ(SettingsManager::sharedManager()->currentMigration(), 41u);
  EXPECT_EQ(invalidated, 1);
  EXPECT_TRUE(SettingsManager::sharedManager()->needsUpgradeUpdate());
  EXPECT_EQ(ns::UserDefaults::standardUserDefaults()->stringForKey("LastVersion").value_or(""), "5.0");

  // Up to date: nothing runs, no indicator.
  Migrator::runMigrations();
  testsupport::runUntilIdle();
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(invalidated, 1);
}

TEST_F(MigratorTest, ColoursGetTheirHashSign) {
  UDBHelper& helper = OpenHelper();
  const char* cases[][2] = {{"ff0000", "#ff0000"}, {"red", "red"}, {"#00ff00", "#00ff00"}, {"zz", "zz"}, {"", ""}};
  std::vector<RefPtr<UserPin>> pins;
  uint8_t id = 1;
  for (auto& c : cases) {
    RefPtr<UserPin> pin(CreateUserPin(UserPin::kNewPin, {10, 20}, c[0]));
    pin->uuid = CountingUUID(id++);
    pin->color = c[0];
    EXPECT_TRUE(helper.addObjectToGroup(pin.get(), helper.favorites()));
    pins.push_back(pin);
  }
  Migrator::Context context;
  Migrator().runMigration(26, context);
  for (size_t i = 0; i < pins.size(); ++i) EXPECT_EQ(pins[i]->color, cases[i][1]) << cases[i][0];
  // Saved: a fresh read has the new colour.
  OpenHelper();
  EXPECT_EQ(Find(UDBHelper::sharedHelper().udbRoot().get(), pins[0]->uuid)->color, "#ff0000");
}

TEST_F(MigratorTest, StraightLineRoutesGetGreatCircleSegments) {
  UDBHelper& helper = OpenHelper();
  Migrator::services().greatCircleBounds = [](Vec2Cd from, Vec2Cd to, Bounds2Ci* bounds) {
    GreatCirclePath path;
    if (!path.Compute(from.x, from.y, to.x, to.y)) return false;
    path.GetBounds(*bounds);
    return true;
  };
  RefPtr<UserRoute> routes[2];
  for (int r = 0; r < 2; ++r) {
    routes[r] = new UserRoute;
    routes[r]->uuid = CountingUUID(uint8_t(10 + r * 20));
    for (int p = 0; p < 2; ++p) {
      RefPtr<UserPin> pin(
          CreateUserPin(UserPin::kRouteControlPoint, {1u << 30, (1u << 30) + (1u << 20) * unsigned(p)}, ""));
      pin->uuid = CountingUUID(uint8_t(11 + r * 20 + p));
      routes[r]->AppendDestination(pin.get(), nullptr);
    }
    auto* segment = static_cast<UserRouteSegment*>(routes[r]->segments()[0].get());
    segment->options.mode = r == 0 ? 3 : 0;
    segment->status = UserRouteSegment::kFailed;
    segment->duration = 50;
    segment->AppendPoint({5, 5});
    EXPECT_TRUE(helper.addObjectToGroup(routes[r].get(), helper.favorites()));
  }
  Migrator::Context context;
  Migrator().runMigration(38, context);
  auto* straight = static_cast<UserRouteSegment*>(routes[0]->segments()[0].get());
  EXPECT_EQ(straight->status, UserRouteSegment::kReady);
  EXPECT_EQ(straight->duration, 0);
  EXPECT_TRUE(straight->points.empty());
  EXPECT_GT(straight->distance, 0);
  EXPECT_FALSE(straight->bounds.IsEmpty());
  auto* driving = static_cast<UserRouteSegment*>(routes[1]->segments()[0].get());
  EXPECT_EQ(driving->status, UserRouteSegment::kFailed);
  EXPECT_EQ(driving->points.size(), 1u);
}

TEST_F(MigratorTest, TrackMarkersAreColouredAndCompleted) {
  UDBHelper& helper = OpenHelper();
  RefPtr<UserTrack> track(new UserTrack);
  track->uuid = CountingUUID(40);
  RefPtr<UserTrackSegment> marked(new UserTrackSegment), bare(new UserTrackSegment);
  marked->uuid = CountingUUID(60);
  bare->uuid = CountingUUID(80);
  for (UserTrackSegment* segment : {marked.get(), bare.get()}) {
    segment->auxLoaded = true;
    for (unsigned i = 0; i < 10; ++i) {
      segment->AppendPoint({1000 + i, 2000 + i});
      segment->AppendSample().time = i;
    }
    track->AddSegment(segment);
  }
  uint8_t id = 100;
  for (uint64_t index : {0, 7, 9}) {
    RefPtr<UserPin> pin(CreateUserPin(UserPin::kTrackMarker, marked->points[index], ""));
    pin->uuid = CountingUUID(id);
    id += 17;
    pin->color = "#123456";
    marked->InsertWaypoint(pin.get(), index);
  }
  EXPECT_TRUE(helper.addObjectToGroup(track.get(), helper.favorites()));

  Migrator::Context context;
  Migrator().runMigration(41, context);
  helper.loadObject(track.get());
  std::vector<std::string> colours;
  for (const auto& child : marked->children()) colours.push_back(child->color);
  EXPECT_EQ(colours, (std::vector<std::string>{"#00ff00", "#ffff00", "#ff0000"}));
  ASSERT_EQ(bare->children().size(), 2u);
  EXPECT_EQ(bare->children()[0]->color, "#00ff00");
  EXPECT_EQ(bare->children()[1]->color, "#ff0000");
  EXPECT_EQ(bare->waypointIndices(), (std::vector<uint64_t>{0, 9}));
  EXPECT_EQ(bare->children()[1]->Location(), (Vec2Ci{1009, 2009}));
  helper.unloadObject(track.get());
}

TEST_F(MigratorTest, MapCacheMoveKeepsDestinationsOnly) {
  UDBHelper& helper = OpenHelper();
  Migrator::services().packageDisabled = [](const std::string& name) { return name == "dem"; };
  RefPtr<UserDest> dest(new UserDest);
  dest->uuid = CountingUUID(1);
  const uint32_t ids[] = {12, 345};
  dest->SetAssociatedPDBPath(ids, 2);
  RefPtr<UserPin> pin(CreateUserPin(UserPin::kNewPin, {1, 2}, "pin"));
  pin->uuid = CountingUUID(30);
  EXPECT_TRUE(helper.addObjectToGroup(dest.get(), helper.favorites()));
  EXPECT_TRUE(helper.addObjectToGroup(pin.get(), helper.favorites()));
  DataManager::setObjectForNonSyncingSettingKey(
      ns::Value(ns::Value::Dictionary{{dest->uuid.ToString(), ns::Value(2)},
                                      {pin->uuid.ToString(), ns::Value(1)},
                                      {"not-a-uuid", ns::Value(1)},
                                      {CountingUUID(200).ToString(), ns::Value(1)}}),
      "CachedObjectStatus");

  Migrator::Context context;
  std::vector<std::string> errors;
  g_errorLines = &errors;
  logging::SetLogHandler(CaptureErrors);
  Migrator().runMigration(27, context);
  logging::SetLogHandler(nullptr);
  g_errorLines = nullptr;
  // The key that is no uuid is said; the one of no object in the group is not an error.
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("\"not-a-uuid\""), std::string::npos) << errors[0];
  std::optional<ns::Value> moved = DataManager::nonSyncingSettingForKey("MapCache");
  ASSERT_TRUE(moved && moved->asDictionary());
  ASSERT_EQ(moved->asDictionary()->size(), 1u);
  const ns::Value& entry = moved->asDictionary()->at("[12,345]");
  EXPECT_EQ(entry.asDictionary()->at("status").integerValue(), 2);
  EXPECT_EQ(entry.asDictionary()->at("options"), ns::Value(ns::Value::Array{ns::Value("osm"), ns::Value("wiki")}));
  EXPECT_FALSE(DataManager::nonSyncingSettingForKey("CachedObjectStatus"));
  // The destination left Favorites; the pin stayed.
  ASSERT_EQ(helper.favorites()->children().size(), 1u);
  EXPECT_EQ(helper.favorites()->children()[0], pin);
}

// The saved objects below the favourites by uuid, with their modified times as records
// hold them: what the list beside the store names.
std::unordered_map<UUID, double> SavedObjectsBelow(UserGroup* favorites) {
  std::unordered_map<UUID, double> saved;
  VisitUserObjects(static_cast<UserObject*>(favorites), [&](UserObject* object) {
    if (object != favorites)
      saved[object->uuid] = udb::SecondsFromRecordTime(udb::RecordTimeFromSeconds(object->modified));
    return object->kind == UK_GROUP;
  });
  return saved;
}

// Migration 33 takes destinations out of the saved map areas and the recents. Where the
// user also saved them (the areas group in Favorites, a destination in a trip), the list of
// saved objects follows the removal, and what a saved group still holds keeps its record:
// the list, the tree and what the next launch reads say the same.
TEST_F(MigratorTest, DestinationsDroppedByAMigrationLeaveTheListAsTheTreeDoes) {
  UDBHelper& helper = OpenHelper();
  const auto make = [](auto object, uint8_t id, const char* name) {
    object->uuid = CountingUUID(id);
    object->name = name;
    return object;
  };
  RefPtr<UserGroup> areas = make(RefPtr<UserGroup>(new UserGroup), 0, "Areas");
  areas->uuid = UDBHelper::kSavedMapAreasUUID;
  RefPtr<UserGroup> trip = make(RefPtr<UserGroup>(new UserGroup), 1, "Trip");
  RefPtr<UserDest> onlyInAreas = make(RefPtr<UserDest>(new UserDest), 2, "Lake");
  RefPtr<UserDest> alsoInTrip = make(RefPtr<UserDest>(new UserDest), 3, "Pass");
  RefPtr<UserDest> recentInTrip = make(RefPtr<UserDest>(new UserDest), 4, "Hut");
  ASSERT_TRUE(helper.addObjectToGroup(areas.get(), helper.favorites()));
  ASSERT_TRUE(helper.addObjectToGroup(trip.get(), helper.favorites()));
  helper.udbRoot()->AddChild(areas.get());
  ASSERT_TRUE(helper.addObjectToGroup(onlyInAreas.get(), areas.get()));
  ASSERT_TRUE(helper.addObjectToGroup(alsoInTrip.get(), areas.get()));
  ASSERT_TRUE(helper.addObjectToGroup(alsoInTrip.get(), trip.get()));
  ASSERT_TRUE(helper.addObjectToGroup(recentInTrip.get(), trip.get()));
  ASSERT_TRUE(helper.addObjectToGroup(recentInTrip.get(), helper.recents()));
  testsupport::runUntilIdle();

  Migrator::Context context;
  ASSERT_TRUE(Migrator().runMigration(33, context));
  // In the write that carries the list's summary: before the turn ends the list follows,
  // and the store as a kill now would leave it (a copy) holds the summary of that list.
  {
    SavedObjectsList list((dir.path() / "UDB2").string());
    ASSERT_EQ(list.Read(), SavedObjectsList::ReadState::kRead);
    EXPECT_EQ(list.entries(), SavedObjectsBelow(helper.favorites()));
    const std::filesystem::path copy = dir.path() / "killed";
    std::filesystem::copy(dir.path() / "UDB2", copy, std::filesystem::copy_options::recursive);
    udb::UDBV2 store;
    ASSERT_TRUE(store.Open(copy.string()));
    const std::optional<std::string> summary = store.ReadRecord(udb::UDBV2::Key(udb::UDBV2::kFacadeKey, UUID()));
    ASSERT_TRUE(summary);
    EXPECT_EQ(SavedObjectsList::DecodeSummary(*summary), list.NextSummary());
  }
  testsupport::runUntilIdle();
  const std::unordered_map<UUID, double> tree = SavedObjectsBelow(helper.favorites());
  EXPECT_EQ(tree.count(onlyInAreas->uuid), 0u);
  EXPECT_EQ(tree.size(), 4u);  // the areas, the trip and its two destinations
  SavedObjectsList list((dir.path() / "UDB2").string());
  ASSERT_EQ(list.Read(), SavedObjectsList::ReadState::kRead);
  EXPECT_EQ(list.entries(), tree);
  // What the next launch reads.
  UDBHelper& next = OpenHelper();
  EXPECT_EQ(SavedObjectsBelow(next.favorites()), tree);
}

}  // namespace
