/*
 * Tests the walk over a user object tree and what is built around it: search by uuid,
 * find-or-create of child groups, and the test for objects that stand on their own. The walk goes
 * depth first, hands each object to a visitor once even when several parents share it, and skips
 * an object's descendants when the visitor returns false. Trees are built through the model's own
 * methods, and the order of visits is compared by name. Depth, sharing and edits made during the
 * walk each have a test.
 */
#include "app/UDB/UserObjectTree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ObjectGraph.h"
#include "app/UDB/UserPath.h"
#include "app/UDB/UserPin.h"

namespace {

template <class T>
RefPtr<T> Named(const char* name) {
  RefPtr<T> object(new T);
  object->setName(name);
  return object;
}

// The name is recorded before the filter is asked, so an object whose descendants are skipped
// still appears in the result. Without a filter the whole tree is walked.
std::vector<std::string> VisitedNames(UserObject* root, const std::function<bool(UserObject*)>& filter = nullptr) {
  std::vector<std::string> names;
  VisitUserObjects(root, [&](UserObject* object) {
    names.push_back(object->name);
    return filter ? filter(object) : true;
  });
  return names;
}

// root{shared route track group{shared}}: a route with two segments (one with an
// intermediate point) and three control points, a track with a segment holding a
// waypoint and one waypoint of its own.
class VisitTest : public testing::Test {
 protected:
  // Every local RefPtr ends with this method, so afterwards the tree is kept alive by root alone,
  // and taking an object out of its last parent frees it.
  void SetUp() override {
    root = Named<UserGroup>("root");
    RefPtr<UserPin> shared = Named<UserPin>("shared");
    root->AddChild(shared.get());

    RefPtr<UserRoute> route = Named<UserRoute>("route");
    // The first destination returns no segment, so rs0 joins cp0 to cp1 and rs1 joins cp1 to cp2.
    route->AppendDestination(Named<UserPin>("cp0").get(), nullptr);
    UserRouteSegment* s0 = route->AppendDestination(Named<UserPin>("cp1").get(), nullptr);
    UserRouteSegment* s1 = route->AppendDestination(Named<UserPin>("cp2").get(), nullptr);
    s0->setName("rs0");
    s1->setName("rs1");
    s0->AddChild(Named<UserPin>("via").get());
    root->AddChild(route.get());

    RefPtr<UserTrack> track = Named<UserTrack>("track");
    RefPtr<UserTrackSegment> ts = Named<UserTrackSegment>("ts");
    ts->AppendWaypoint(Named<UserPin>("marker").get());
    track->AddSegment(ts.get());
    track->AddWaypoint(Named<UserPin>("wp").get());
    root->AddChild(track.get());

    RefPtr<UserGroup> group = Named<UserGroup>("group");
    // The second parent of shared. The walk has already met it under root, so nothing is reported
    // below group.
    group->AddChild(shared.get());
    root->AddChild(group.get());
  }

  RefPtr<UserGroup> root;
};

TEST_F(VisitTest, DepthFirstThroughChildrenSegmentsAndPins) {
  // A path gives its segments first, each followed by its own children, and then its control
  // points or waypoints: via comes right after rs0, and cp0 only after rs1.
  EXPECT_EQ(VisitedNames(root.get()), (std::vector<std::string>{"root", "shared", "route", "rs0", "via", "rs1", "cp0",
                                                                "cp1", "cp2", "track", "ts", "marker", "wp", "group"}));
}

TEST_F(VisitTest, FalseSkipsOnlyThatObjectsDescendants) {
  // False for route and track prunes their segments and points, but the walk goes on to their
  // siblings, so group is still reached.
  auto notPaths = [](UserObject* object) { return !IsPathKind(object->kind) && object->name != "group"; };
  EXPECT_EQ(VisitedNames(root.get(), notPaths),
            (std::vector<std::string>{"root", "shared", "route", "track", "group"}));
  EXPECT_EQ(VisitedNames(root.get(), [](UserObject*) { return false; }), (std::vector<std::string>{"root"}));
}

TEST_F(VisitTest, ReadOnlyFormVisitsTheSame) {
  std::vector<std::string> names;
  const UserObject* constRoot = root.get();
  VisitUserObjects(constRoot, [&](const UserObject* object) {
    names.push_back(object->name);
    return true;
  });
  EXPECT_EQ(names, VisitedNames(root.get()));
  // A null root has to be accepted. The cast picks the overload, since a bare nullptr would fit
  // both forms.
  VisitUserObjects(static_cast<UserObject*>(nullptr), [](UserObject*) { return true; });
}

TEST_F(VisitTest, AVisitorMayEditListsOnTheWay) {
  // Removing the next sibling while walking: the walk reads the lists afresh.
  std::vector<std::string> names = VisitedNames(root.get(), [&](UserObject* object) {
    // Only root held the track, so this frees it in the middle of the walk. A walk that had noted
    // its next sibling beforehand would now follow a dead pointer; group has moved up to index 2
    // and is found there.
    if (object->name == "route") root->RemoveChildAt(2);  // the track
    return true;
  });
  EXPECT_EQ(names,
            (std::vector<std::string>{"root", "shared", "route", "rs0", "via", "rs1", "cp0", "cp1", "cp2", "group"}));
}

TEST(VisitUserObjectsTest, ADeepTreeNeitherRecursesNorEndsEarly) {
  // Deep enough that one stack frame per level could exhaust the stack, so the walk has to keep
  // its pending work on the heap.
  constexpr int kDepth = 200000;
  RefPtr<UserGroup> root(new UserGroup);
  UserGroup* at = root.get();
  for (int i = 0; i < kDepth; ++i) {
    // The new group is owned by its parent as soon as it is added, so the raw pointer stays valid
    // for as long as root is held.
    auto* next = new UserGroup;
    at->AddChild(next);
    at = next;
  }
  int visited = 0;
  // The comparison holds at each step, so this counts the visit and lets the walk go on. The extra
  // one expected below is the root.
  VisitUserObjects(root.get(), [&](UserObject*) { return ++visited > 0; });
  EXPECT_EQ(visited, kDepth + 1);
  // Releasing the root once recursed through one destructor per level.
  root = nullptr;
}

// K layers of two groups, each holding both groups of the next layer: 2^K paths lead to
// the last layer, and the walk still takes one step per object.
TEST(VisitUserObjectsTest, ObjectsSharedByLayersAreVisitedOnce) {
  // 24 layers give 2^24, about 16.8 million, paths but only 1 + 2 * 24 = 49 objects.
  constexpr int kLayers = 24;
  RefPtr<UserGroup> root(new UserGroup);
  std::vector<UserGroup*> layer{root.get()};
  for (int i = 0; i < kLayers; ++i) {
    RefPtr<UserGroup> a(new UserGroup), b(new UserGroup);
    for (UserGroup* parent : layer) {
      parent->AddChild(a.get());
      parent->AddChild(b.get());
    }
    // Raw pointers suffice: a and b lose their local references here, but the layer above already
    // holds them.
    layer = {a.get(), b.get()};
  }
  // The bound keeps the walk short when it does retrace paths.
  int visits = 0;
  VisitUserObjects(root.get(), [&](UserObject*) { return ++visits < 1000; });
  EXPECT_EQ(visits, 1 + 2 * kLayers);
  // No object has this uuid, so the search cannot stop early. It must also visit shared objects
  // once, or it would try all the paths.
  EXPECT_EQ(FindUserObject(root.get(), UUID::Generate()), nullptr);
}

// All three objects get the same uuid on purpose, so the result depends only on the order of the
// children and on what lies below a match.
TEST(FindUserObjectTest, LastMatchWinsAndAMatchIsNotSearchedBelow) {
  UUID id = UUID::Generate();
  RefPtr<UserGroup> root = Named<UserGroup>("root");
  RefPtr<UserGroup> first = Named<UserGroup>("first");
  RefPtr<UserPin> inside = Named<UserPin>("inside");
  RefPtr<UserPin> last = Named<UserPin>("last");
  first->uuid = id;
  inside->uuid = id;
  last->uuid = id;
  first->AddChild(inside.get());

  // One arrangement of root's children and the name of the object that must be found, null for
  // none. With {inside, first}, both are matches directly under root and the later one wins.
  struct Case {
    std::vector<UserObject*> children;
    const char* expected;
  } cases[] = {
      {{}, nullptr},
      {{first.get()}, "first"},  // inside is below a match: not searched
      {{inside.get(), first.get()}, "first"},
      {{first.get(), last.get()}, "last"},
      {{last.get(), first.get()}, "first"},
  };
  for (const Case& c : cases) {
    // The cases share the same objects, so the links of the last case have to go first. The local
    // references keep the objects alive meanwhile.
    root->Clear();
    for (UserObject* child : c.children) root->AddChild(child);
    UserObject* found = FindUserObject(root.get(), id);
    if (!c.expected) {
      EXPECT_EQ(found, nullptr);
    } else {
      ASSERT_NE(found, nullptr);
      EXPECT_EQ(found->name, c.expected);
    }
  }
  root->uuid = id;
  // root now matches as well, and its children, which still carry the uuid, are not looked at.
  EXPECT_EQ(FindUserObject(root.get(), id), root.get());
  EXPECT_EQ(FindUserObject(nullptr, id), nullptr);
}

TEST(FindOrCreateChildGroupTest, FindsGroupsAndSegmentsOnly) {
  UUID groupId = UUID::Generate(), segmentId = UUID::Generate(), pinId = UUID::Generate(), newId = UUID::Generate();
  RefPtr<UserGroup> parent = Named<UserGroup>("parent");
  RefPtr<UserGroup> group = Named<UserGroup>("group");
  RefPtr<UserTrackSegment> segment = Named<UserTrackSegment>("segment");
  RefPtr<UserPin> pin = Named<UserPin>("pin");
  group->uuid = groupId;
  segment->uuid = segmentId;
  pin->uuid = pinId;
  parent->AddChild(group.get());
  parent->AddChild(segment.get());
  parent->AddChild(pin.get());

  // An existing group is returned as it is; the name passed in serves new groups only.
  EXPECT_EQ(FindOrCreateChildGroup(parent.get(), groupId, "ignored"), group.get());
  // A track segment is group-like, so it qualifies although its kind is not UK_GROUP.
  EXPECT_EQ(FindOrCreateChildGroup(parent.get(), segmentId, nullptr), segment.get());
  EXPECT_EQ(parent->children().size(), 3u);

  // A pin with the uuid stays; a new group with the same uuid joins it.
  UserGroup* made = FindOrCreateChildGroup(parent.get(), pinId, "Imported");
  ASSERT_NE(made, nullptr);
  EXPECT_NE(static_cast<UserObject*>(made), pin.get());
  EXPECT_EQ(made->uuid, pinId);
  EXPECT_EQ(made->name, "Imported");
  // Only the uuid and the name are set on a new group; its times stay 0, as InitIdentity has not
  // stamped them.
  EXPECT_EQ(made->created, 0);
  EXPECT_EQ(udbtest::Dump(parent.get()), "parent{group{} segment{} pin Imported{}}");

  UserGroup* unnamed = FindOrCreateChildGroup(parent.get(), newId, nullptr);
  EXPECT_EQ(unnamed->name, "");
  EXPECT_EQ(parent->children().back().get(), unnamed);
  // The group made by the call before is found by its uuid, so a repeated call adds nothing.
  EXPECT_EQ(FindOrCreateChildGroup(parent.get(), newId, "again"), unnamed);
  EXPECT_EQ(udbtest::CheckLinks(parent.get()), "");
  EXPECT_EQ(FindOrCreateChildGroup(nullptr, newId, "x"), nullptr);
}

TEST(StandaloneTest, PinTypes) {
  EXPECT_FALSE(IsStandalonePin(nullptr));
  RefPtr<UserPin> pin(new UserPin);
  for (int type = -3; type <= 12; ++type) {
    pin->pinType = type;
    // Types 0 to 3 stand alone, -1 (no type set) and 4 to 9 do not, and numbers outside that range
    // count as standalone. The loop covers both sides of each limit.
    bool expected = type < -1 || (type >= 0 && type <= 3) || type >= 10;
    EXPECT_EQ(IsStandalonePin(pin.get()), expected) << type;
    EXPECT_EQ(IsStandaloneObject(pin.get()), expected) << type;
  }
}

TEST(StandaloneTest, ObjectKinds) {
  EXPECT_FALSE(IsStandaloneObject(nullptr));
  // The temporary RefPtr lives until the end of the statement, so the pointer is valid during the
  // call and the object is freed after it.
  EXPECT_TRUE(IsStandaloneObject(RefPtr<UserGroup>(new UserGroup).get()));
  EXPECT_TRUE(IsStandaloneObject(RefPtr<UserRoute>(new UserRoute).get()));
  EXPECT_TRUE(IsStandaloneObject(RefPtr<UserTrack>(new UserTrack).get()));
  EXPECT_FALSE(IsStandaloneObject(RefPtr<UserRouteSegment>(new UserRouteSegment).get()));
  EXPECT_FALSE(IsStandaloneObject(RefPtr<UserTrackSegment>(new UserTrackSegment).get()));
  RefPtr<UserPin> routePin(new UserPin);
  // For a pin the kind does not settle it: the type decides, so a route's control point is refused
  // although other pins are accepted.
  routePin->pinType = UserPin::kRouteControlPoint;
  EXPECT_FALSE(IsStandaloneObject(routePin.get()));
}

}  // namespace
