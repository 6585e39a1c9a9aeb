/*
 * Round-trip and failure tests for two stores of user objects: UDBV2, which keeps records in a
 * LevelDB folder, and UDBV1, which keeps a tree in one file with separate aux files beside it. The
 * round trips build a tree, write it, open the same place through a fresh store object and compare
 * dumps, links and serialized bytes. Aux data is written and read by calls of its own, so it is
 * checked apart from the tree. The failure tests damage records, lock or block the folder, or make
 * renames fail, then check what is reported and what stays untouched.
 */
#include <gtest/gtest.h>
#include <leveldb/db.h>

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>

#include "ObjectGraph.h"
#include "RecordTestSupport.h"
#include "app/UDB/UDBV1.h"
#include "app/UDB/UDBV1Writer.h"
#include "app/UDB/UDBV2.h"
#include "app/UDB/UserObjectTree.h"
#include "tests/support/StderrCapture.h"
#include "tests/support/TempDir.h"

namespace {

using udbtest::CountingUUID;
using udbtest::SampleTree;

// Every segment of the tree's routes and tracks.
std::vector<UserObject*> Segments(const std::vector<UserObject*>& objects) {
  std::vector<UserObject*> segments;
  for (UserObject* object : objects) {
    if (object->kind == UK_ROUTE_SEG || object->kind == UK_TRACK_SEG) segments.push_back(object);
  }
  return segments;
}

std::string Record(const UserObject* object) {
  std::string bytes;
  // A fatal assertion cannot be used in a function that returns a value, so a failed serialization
  // is only noted and the bytes are returned as they are.
  EXPECT_TRUE(udb::SerializeUserObject(udb::kModernRecordOptions, &bytes, object));
  return bytes;
}

std::string AuxRecord(const UserObject* object) {
  std::string bytes;
  EXPECT_TRUE(udb::SerializeUserObjectAux(udb::kModernRecordOptions, &bytes, object));
  return bytes;
}

// Segment i of the route runs from control point i to i + 1.
void ExpectLinkedEnds(const UserRoute* route) {
  const auto& points = route->controlPoints();
  for (size_t i = 0; i < route->segments().size(); ++i) {
    // The index is not checked here, so a route passed in needs at least as many control points as
    // segments. With three points and two segments, segment 1 must run from point 1 to point 2; a
    // segment that starts at the last point must have a null end.
    EXPECT_EQ(route->segmentAt(i)->startPoint, points[i].get()) << i;
    EXPECT_EQ(route->segmentAt(i)->endPoint, i + 1 < points.size() ? points[i + 1].get() : nullptr) << i;
  }
}

class UDBV2Test : public testing::Test {
 protected:
  // Opens the folder as a plain LevelDB database (the store must be closed).
  std::unique_ptr<leveldb::DB> RawDatabase() {
    // LevelDB does not create a missing database under default options, so this opens only a
    // folder that a store has already written. The caller owns the handle and must drop it before
    // a store opens the folder again, because LevelDB locks the folder to one handle.
    leveldb::DB* db = nullptr;
    leveldb::Options options;
    EXPECT_TRUE(leveldb::DB::Open(options, folder, &db).ok());
    return std::unique_ptr<leveldb::DB>(db);
  }

  // Must stay declared before the folder path, whose initializer uses it.
  testsupport::TempDir dir;
  std::string folder = dir.file("UDB2");
};

TEST_F(UDBV2Test, TreeComesBackAfterReopening) {
  SampleTree tree;
  {
    // The inner block ends the first store's life, which frees the folder's lock for the second
    // one and makes the later reads come from disk.
    udb::UDBV2 store;
    ASSERT_TRUE(store.Open(folder));
    for (UserObject* object : tree.objects) ASSERT_TRUE(store.WriteObject(object));
    for (UserObject* segment : Segments(tree.objects)) ASSERT_TRUE(store.WriteAux(segment));
  }
  udb::UDBV2 store;
  ASSERT_TRUE(store.Open(folder));
  RefPtr<UserGroup> root;
  ASSERT_TRUE(store.ReadAll(&root));
  EXPECT_EQ(store.failedRecords(), 0u);
  EXPECT_TRUE(root->uuid.IsNull());
  EXPECT_TRUE(root->name.empty());
  // ReadAll supplies a root of its own, with a null uuid and no name, and hangs the sample's top
  // object below it. That is why the dump is compared from the first child and not from the root.
  ASSERT_EQ(root->children().size(), 1u);
  UserObject* read = root->children()[0].get();
  EXPECT_EQ(udbtest::Dump(read), udbtest::Dump(tree.root.get()));
  EXPECT_EQ(udbtest::CheckLinks(root.get()), "");
  for (UserObject* original : tree.objects) {
    UserObject* copy = FindUserObject(root.get(), original->uuid);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(Record(copy), Record(original)) << original->name;
    if (copy->kind == UK_ROUTE_SEG || copy->kind == UK_TRACK_SEG) {
      // ReadAll brings segments back without their aux data; ReadAux then fills in one object at a
      // time.
      EXPECT_FALSE(copy->IsAuxLoaded());
      ASSERT_TRUE(store.ReadAux(copy));
      EXPECT_TRUE(copy->IsAuxLoaded());
      EXPECT_EQ(AuxRecord(copy), AuxRecord(original));
    }
  }
}

TEST_F(UDBV2Test, KeysAndRecordsThatDoNotRead) {
  RefPtr<UserGroup> group(new UserGroup);
  group->uuid = CountingUUID(1);
  RefPtr<UserPin> pin(new UserPin);
  pin->uuid = CountingUUID(2);
  pin->name = "orphan";
  group->AddChild(pin.get());
  RefPtr<UserRouteSegment> segment(new UserRouteSegment);
  segment->uuid = CountingUUID(3);
  {
    udb::UDBV2 store;
    ASSERT_TRUE(store.Open(folder));
    for (UserObject* object : std::initializer_list<UserObject*>{group.get(), pin.get(), segment.get()})
      ASSERT_TRUE(store.WriteObject(object));
    ASSERT_TRUE(store.WriteAux(segment.get()));
    // Deleting a record that has no aux record is no failure.
    ASSERT_TRUE(store.DeleteObject(pin.get()));
    // Written again after the deletion so that the pin is in storage for the reopening below. It
    // still has no aux record, which is what makes the ReadAux call fail with NotFound.
    ASSERT_TRUE(store.WriteObject(pin.get()));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(store.ReadAux(pin.get()));
    // A search from the end limited to position 0 matches only a prefix, so the rest of LevelDB's
    // message may vary.
    EXPECT_EQ(testing::internal::GetCapturedStderr().rfind("UDBV2: ERROR: Failed to get record: NotFound", 0), 0u);
  }
  {
    std::unique_ptr<leveldb::DB> raw = RawDatabase();
    // The group's key is the base for four bad entries: a garbage value under the key itself, a
    // valid pin record under a key cut short, the same record under a key one byte too long, and a
    // key whose first byte names another kind. The first three are the failures counted below; the
    // last is passed over without a message.
    std::string key = udb::UDBV2::Key(udb::UDBV2::kObjectKey, group->uuid);
    ASSERT_TRUE(raw->Put(leveldb::WriteOptions(), key, "\xff\xff garbage").ok());
    ASSERT_TRUE(raw->Put(leveldb::WriteOptions(), key.substr(0, 16), Record(pin.get())).ok());
    ASSERT_TRUE(raw->Put(leveldb::WriteOptions(), key + "x", Record(pin.get())).ok());
    ASSERT_TRUE(raw->Put(leveldb::WriteOptions(), std::string("\x06", 1) + key.substr(1), "ignored").ok());
  }
  udb::UDBV2 store;
  ASSERT_TRUE(store.Open(folder));
  RefPtr<UserGroup> root;
  testing::internal::CaptureStderr();
  ASSERT_TRUE(store.ReadAll(&root));
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(log,
            "UDBV2: ERROR: Failed to read record\n"
            "UDBV2: ERROR: Failed to read record\n"
            "UDBV2: ERROR: Failed to read record\n");
  EXPECT_EQ(store.failedRecords(), 3u);
  // The pin whose group did not read hangs below the root; the aux record is not an
  // object; the unreadable record stays in storage.
  EXPECT_EQ(root->children().size(), 2u);
  EXPECT_NE(FindUserObject(root.get(), pin->uuid), nullptr);
  EXPECT_NE(FindUserObject(root.get(), segment->uuid), nullptr);
  // Opening a store that is already open has to let go of its own handle first, or the folder lock
  // would refuse it.
  ASSERT_TRUE(store.Open(folder));
  testing::internal::CaptureStderr();
  EXPECT_TRUE(store.ReadAll(&root));
  // The same records fail again, and are said again.
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "UDBV2: ERROR: Failed to read record\n"
            "UDBV2: ERROR: Failed to read record\n"
            "UDBV2: ERROR: Failed to read record\n");
  // The count starts afresh with the new read: it is 3 again, not 6.
  EXPECT_EQ(store.failedRecords(), 3u);
}

TEST_F(UDBV2Test, AStoreThatDidNotOpenTouchesNothing) {
  udb::UDBV2 first;
  ASSERT_TRUE(first.Open(folder));
  RefPtr<UserPin> pin(new UserPin);
  pin->uuid = CountingUUID(1);
  ASSERT_TRUE(first.WriteObject(pin.get()));

  udb::UDBV2 second;  // the folder is locked by the first
  testing::internal::CaptureStderr();
  EXPECT_FALSE(second.Open(folder));
  EXPECT_EQ(testing::internal::GetCapturedStderr().rfind("UDBV2: ERROR: Failed to open DB: ", 0), 0u);
  EXPECT_FALSE(second.IsOpen());
  // The root is filled in beforehand so that the pointer comparison below can show that a failed
  // ReadAll leaves the caller's root alone.
  RefPtr<UserGroup> root(new UserGroup);
  UserGroup* before = root.get();
  // Each refusal is told; the deletion waits to be written, so the record reads deleted.
  const std::string refusals = testsupport::StderrOf([&] {
    EXPECT_FALSE(second.ReadAll(&root));
    EXPECT_FALSE(second.WriteObject(pin.get()));
    EXPECT_FALSE(second.DeleteObject(pin.get()));
    // Must come after the deletion: the pending deletion is what turns the answer into "NotFound:
    // deleted".
    EXPECT_FALSE(second.ReadAux(pin.get()));
  });
  EXPECT_EQ(refusals,
            "UDBV2: ERROR: Failed to read DB: the database is not open\n"
            "UDBV2: ERROR: Failed to put record: the database is not open\n"
            "UDBV2: ERROR: Failed to delete record: the database is not open\n"
            "UDBV2: ERROR: Failed to get record: NotFound: deleted\n");
  EXPECT_EQ(root.get(), before);

  // A store that opened once and then failed to open again holds nothing either.
  ASSERT_TRUE(first.ReadAll(&root));
  EXPECT_EQ(root->children().size(), 1u);
  // A plain file stands where the path needs a folder, so nothing can be created below it and the
  // opening fails.
  testsupport::WriteFile(dir.file("blocker"), "a file, not a folder");
  const std::string refused = testsupport::StderrOf([&] { EXPECT_FALSE(first.Open(dir.file("blocker/UDB2"))); });
  EXPECT_EQ(refused.rfind("UDBV2: ERROR: Failed to open DB: ", 0), 0u) << refused;
  // The failed opening has also dropped the database that was open before, so the store does not
  // fall back to it.
  EXPECT_FALSE(first.IsOpen());
  EXPECT_EQ(testsupport::StderrOf([&] { EXPECT_FALSE(first.ReadAll(&root)); }),
            "UDBV2: ERROR: Failed to read DB: the database is not open\n");
  EXPECT_EQ(root->children().size(), 1u);
}

TEST_F(UDBV2Test, RecordlessObjectsAreNotWritten) {
  udb::UDBV2 store;
  ASSERT_TRUE(store.Open(folder));
  RefPtr<UserListing> empty(new UserListing);
  empty->uuid = CountingUUID(1);
  testing::internal::CaptureStderr();
  // A listing with nothing but a uuid yields no record. The refusal is silent, unlike that of a
  // store that is not open.
  EXPECT_FALSE(store.WriteObject(empty.get()));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  RefPtr<UserGroup> root;
  ASSERT_TRUE(store.ReadAll(&root));
  EXPECT_TRUE(root->children().empty());
}

class UDBV1Test : public testing::Test {
 protected:
  // The rename hook is shared by all stores in the process. It is restored after each test, even
  // one that stopped at a failed assertion, so that a replaced hook cannot make later saves fail.
  void TearDown() override {
    UDBV1::renameForTesting() = [](const char* from, const char* to) { return ::rename(from, to); };
  }

  testsupport::TempDir dir;
};

TEST_F(UDBV1Test, EmptyFolderAndPaths) {
  auto store = UDBV1::userdbWithPath(dir.path().string());
  EXPECT_FALSE(store->load());
  EXPECT_EQ(store->root()->name, "<root>");
  EXPECT_TRUE(store->root()->children().empty());
  EXPECT_EQ(store->userdbPath(), dir.file("udb.udb"));
  RefPtr<UserPin> pin(new UserPin);
  pin->uuid = CountingUUID(0xa0);
  EXPECT_EQ(store->auxdbPathForObject(pin.get()), dir.file(pin->uuid.ToString() + ".auxdb"));
  EXPECT_FALSE(store->loadAux(pin.get()));
  // A pin gets no aux file: the call returns false and leaves nothing at the path.
  EXPECT_FALSE(store->saveAux(pin.get()));
  EXPECT_FALSE(std::filesystem::exists(store->auxdbPathForObject(pin.get())));
}

TEST_F(UDBV1Test, SaveAndLoadTheWholeTree) {
  SampleTree tree;
  std::string before = udbtest::Dump(tree.root.get());
  auto store = UDBV1::userdbWithPath(dir.path().string());
  store->root()->AddChild(tree.root.get());
  ASSERT_TRUE(store->save());
  // Aux data is saved by whole route or track here, not by segment as in UDBV2; loading a route's
  // aux file marks each of its segments as loaded.
  ASSERT_TRUE(store->saveAux(tree.route.get()));
  ASSERT_TRUE(store->saveAux(tree.track.get()));
  // The writer leaves the routes as they were, their segment ends included.
  EXPECT_EQ(udbtest::Dump(tree.root.get()), before);
  ExpectLinkedEnds(tree.route.get());
  EXPECT_FALSE(std::filesystem::exists(dir.file("udb.udb~")));

  auto loaded = UDBV1::userdbWithPath(dir.path().string());
  // No load call is needed, since userdbWithPath has already read the file.
  ASSERT_EQ(loaded->root()->children().size(), 1u);
  UserObject* root = loaded->root()->children()[0].get();
  EXPECT_EQ(udbtest::Dump(root), before);
  EXPECT_EQ(udbtest::CheckLinks(loaded->root().get()), "");
  auto* route = static_cast<UserRoute*>(FindUserObject(root, tree.route->uuid));
  ASSERT_NE(route, nullptr);
  ExpectLinkedEnds(route);
  ASSERT_TRUE(loaded->loadAux(route));
  auto* track = static_cast<UserTrack*>(FindUserObject(root, tree.track->uuid));
  ASSERT_TRUE(loaded->loadAux(track));
  for (UserObject* original : tree.objects) {
    UserObject* copy = FindUserObject(root, original->uuid);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(Record(copy), Record(original)) << original->name;
    if (copy->kind == UK_ROUTE_SEG || copy->kind == UK_TRACK_SEG) {
      EXPECT_TRUE(copy->IsAuxLoaded());
      EXPECT_EQ(AuxRecord(copy), AuxRecord(original));
    }
  }
  EXPECT_TRUE(loaded->deleteAux(route));
  EXPECT_FALSE(loaded->loadAux(route));
  EXPECT_FALSE(loaded->deleteAux(route));
}

TEST_F(UDBV1Test, RoutesOfOnePointAndDegenerateRoutes) {
  auto store = UDBV1::userdbWithPath(dir.path().string());
  RefPtr<UserRoute> single(new UserRoute);
  single->uuid = CountingUUID(1);
  RefPtr<UserPin> point(new UserPin);
  point->uuid = CountingUUID(2);
  // The first destination only adds a control point; there is no earlier point for a segment to
  // start from.
  single->AppendDestination(point.get(), nullptr);
  RefPtr<UserRoute> degenerate(new UserRoute);
  degenerate->uuid = CountingUUID(3);
  RefPtr<UserPin> lone(new UserPin);
  lone->uuid = CountingUUID(4);
  degenerate->AddControlPoint(lone.get());
  RefPtr<UserRouteSegment> segment(new UserRouteSegment);
  segment->uuid = CountingUUID(5);
  // One control point with one segment is the degenerate case: the segment has a start but no
  // point to end at.
  degenerate->AddSegment(segment.get());
  // One pin under two parents, and a second pin object with the same uuid elsewhere.
  RefPtr<UserGroup> group(new UserGroup);
  group->uuid = CountingUUID(6);
  RefPtr<UserPin> twin(new UserPin);
  twin->uuid = point->uuid;
  group->AddChild(point.get());
  group->AddChild(twin.get());
  for (UserObject* object : std::initializer_list<UserObject*>{single.get(), degenerate.get(), group.get()})
    store->root()->AddChild(object);

  std::ostringstream bytes;
  testing::internal::CaptureStderr();
  ASSERT_TRUE(udb::UDBV1Writer(bytes).write(store->root().get()));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "UDBV1Writer: WARNING: Skipping degenerate route with segments: " + degenerate->uuid.ToString() + "\n");
  // The file receives a segment for the one-point route, but the route in memory must not gain it.
  EXPECT_TRUE(single->segments().empty());
  udb::proto::UserDB database;
  ASSERT_TRUE(database.ParseFromString(bytes.str()));
  const udb::proto::ObjectDB& lists = database.objects();
  EXPECT_EQ(lists.routes_size(), 1);
  // One pin stands for three appearances of the same uuid: the route's point, the group's child
  // and its twin. The skipped route's own pin is not written either.
  EXPECT_EQ(lists.pins_size(), 1);
  EXPECT_EQ(lists.groups_size(), 1);
  // A route of one point is stored through a single segment with one end point, which carries the
  // pin's uuid. Loading turns it back into one control point and no segments, as checked below.
  ASSERT_EQ(lists.route_segments_size(), 1);
  ASSERT_EQ(lists.route_segments(0).end_points_size(), 1);
  EXPECT_EQ(udb::ReadRecordUUID(lists.route_segments(0).end_points(0)), point->uuid);

  testing::internal::CaptureStderr();
  ASSERT_TRUE(store->save());
  // The store's save skips the degenerate route as the writer does, and says so.
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("Skipping degenerate route with segments: " + degenerate->uuid.ToString()), std::string::npos)
      << said;
  EXPECT_EQ(said.find("ERROR"), std::string::npos) << said;
  auto loaded = UDBV1::userdbWithPath(dir.path().string());
  auto* route = static_cast<UserRoute*>(FindUserObject(loaded->root().get(), single->uuid));
  ASSERT_NE(route, nullptr);
  EXPECT_EQ(route->controlPoints().size(), 1u);
  EXPECT_TRUE(route->segments().empty());
  EXPECT_EQ(FindUserObject(loaded->root().get(), degenerate->uuid), nullptr);
}

TEST_F(UDBV1Test, AFailedRenameKeepsTheOldFiles) {
  auto store = UDBV1::userdbWithPath(dir.path().string());
  RefPtr<UserRoute> route(new UserRoute);
  route->uuid = CountingUUID(1);
  for (uint8_t i = 0; i < 3; ++i) {
    RefPtr<UserPin> pin(new UserPin);
    pin->uuid = CountingUUID(uint8_t(10 + i));
    UserRouteSegment* segment = route->AppendDestination(pin.get(), nullptr);
    // Null for the first pin, so three pins make two segments: segment 0 gets point (1, 1) and
    // segment 1 gets (2, 2).
    if (segment) segment->AppendPoint({i, i});
  }
  store->root()->AddChild(route.get());
  ASSERT_TRUE(store->save());
  ASSERT_TRUE(store->saveAux(route.get()));
  std::string database = testsupport::ReadFile(store->userdbPath());
  std::string aux = testsupport::ReadFile(store->auxdbPathForObject(route.get()));

  // One change for each file: the name belongs to the database and the point to the aux file, so
  // an overwrite of either would show in the byte comparison.
  route->name = "changed";
  route->segmentAt(0)->AppendPoint({9, 9});
  UDBV1::renameForTesting() = [](const char*, const char*) { return -1; };
  EXPECT_FALSE(store->save());
  EXPECT_FALSE(store->saveAux(route.get()));
  EXPECT_EQ(testsupport::ReadFile(store->userdbPath()), database);
  EXPECT_EQ(testsupport::ReadFile(store->auxdbPathForObject(route.get())), aux);
  // A save goes to a name ending in "~" and is then renamed over the old file; when the rename
  // fails, that temporary file must be removed too.
  EXPECT_FALSE(std::filesystem::exists(dir.file("udb.udb~")));
  EXPECT_FALSE(std::filesystem::exists(store->auxdbPathForObject(route.get()) + "~"));

  auto loaded = UDBV1::userdbWithPath(dir.path().string());
  auto* read = static_cast<UserRoute*>(FindUserObject(loaded->root().get(), route->uuid));
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->name, "");
  ASSERT_EQ(read->controlPoints().size(), 3u);
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(read->controlPoints()[i]->uuid, route->controlPoints()[i]->uuid);
  ExpectLinkedEnds(read);
  ASSERT_TRUE(loaded->loadAux(read));
  // Only (1, 1) comes back, as the added (9, 9) never reached the aux file.
  EXPECT_EQ(read->segmentAt(0)->points.size(), 1u);
}

}  // namespace
