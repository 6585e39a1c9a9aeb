// The index a frame reads a group's pins from answers what a walk over every child
// answers, in the same order, for views anywhere (the world's edges and the line where it
// wraps included), after the group gains, loses, reorders and moves members.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "app/UDB/UserListing.h"
#include "app/UDB/UserPath.h"
#include "app/UDB/UserPin.h"
#include "app/mapscreen/DisplayCache.h"
#include "app/mapscreen/GroupPinIndex.h"
#include "base/WorldCoordinates.h"

namespace mapscreentest {
namespace {

constexpr uint32_t kLastUnit = UINT32_MAX;
constexpr double kWorldWidth = kWorldSize;

// What a frame drew from before the index: every child tested in turn.
std::vector<UserObject*> WalkEveryChild(const UserGroup& group, const Bounds2Cd& bounds) {
  std::vector<UserObject*> found;
  for (const RefPtr<UserObject>& child : group.children()) {
    if (child->kind != UK_PIN && child->kind != UK_LISTING) continue;
    const Vec2Ci at = child->Location();
    if (WrappedPointInBounds({at.x + 0.5, at.y + 0.5}, bounds)) found.push_back(child.get());
  }
  return found;
}

struct IndexView {
  const char* name;
  Bounds2Cd bounds;
};

Bounds2Cd WorldBox(double x0, double y0, double x1, double y1) { return Bounds2Cd{{{x0, y0}, {x1, y1}}}; }

// Street-level views, views at the world's edges (reaching past them, as the enlarged
// view of a frame near the wrap does), a view wider than the world and empty ones.
const std::vector<IndexView>& IndexViews() {
  static const std::vector<IndexView> views = {
      {"street", WorldBox(3229000000.0, 2496000000.0, 3229200000.0, 2496300000.0)},
      {"city", WorldBox(3200000000.0, 2480000000.0, 3260000000.0, 2520000000.0)},
      {"country", WorldBox(3000000000.0, 2300000000.0, 3500000000.0, 2700000000.0)},
      {"one point", WorldBox(3229000000.5, 2496000000.5, 3229000000.5, 2496000000.5)},
      {"left edge, past it", WorldBox(-300000.0, 2496000000.0, 400000.0, 2497000000.0)},
      {"right edge, past it", WorldBox(kWorldWidth - 400000.0, 2496000000.0, kWorldWidth + 300000.0, 2497000000.0)},
      {"wholly past the right edge",
       WorldBox(kWorldWidth + 1000.0, 2496000000.0, kWorldWidth + 900000.0, 2497000000.0)},
      {"wholly past the left edge", WorldBox(-900000.0, 2496000000.0, -1000.0, 2497000000.0)},
      {"top edge, past it", WorldBox(1000000000.0, -500000.0, 1002000000.0, 600000.0)},
      {"bottom edge, past it", WorldBox(1000000000.0, kWorldWidth - 600000.0, 1002000000.0, kWorldWidth + 500000.0)},
      {"a corner", WorldBox(-200000.0, -200000.0, 200000.0, 200000.0)},
      {"wider than the world", WorldBox(-10.0, 2400000000.0, kWorldWidth + 10.0, 2600000000.0)},
      {"the world", WorldBox(0.0, 0.0, kWorldWidth, kWorldWidth)},
      {"the edge of the last unit", WorldBox(kWorldWidth - 1.0, kWorldWidth - 1.0, kWorldWidth, kWorldWidth)},
      {"empty", WorldBox(10.0, 10.0, 5.0, 5.0)},
  };
  return views;
}

class GroupPinIndexTest : public ::testing::Test {
 protected:
  GroupPinIndexTest() : group(new UserGroup) {}

  RefPtr<UserPin> Pin(Vec2Ci at) {
    RefPtr<UserPin> pin(CreateUserPin(UserPin::kNewPin, at, "pin " + std::to_string(made++)));
    pin->InitIdentity(true);
    return pin;
  }
  RefPtr<UserObject> Listing(Vec2Ci at) {
    RefPtr<UserListing> listing(new UserListing);
    listing->location = at;
    return listing;
  }
  // Pins over the harbour and its country, on the world's edges and at its corners, a
  // few listings, a track and a subgroup: every kind a group holds.
  void Fill(size_t count) {
    const std::vector<Vec2Ci> edges = {{0, 0},
                                       {kLastUnit, 0},
                                       {0, kLastUnit},
                                       {kLastUnit, kLastUnit},
                                       {0, 2496500000u},
                                       {kLastUnit, 2496500000u},
                                       {1001000000u, 0},
                                       {1001000000u, kLastUnit},
                                       {kLastUnit - 100000, 2496200000u},
                                       {100000, 2496200000u}};
    for (const Vec2Ci& at : edges) group->AddChild(Pin(at).get());
    for (size_t i = 0; i < count; ++i) {
      const Vec2Ci at = Somewhere();
      if (i % 50 == 7) {
        group->AddChild(Listing(at).get());
      } else if (i % 300 == 11) {
        RefPtr<UserTrack> track(new UserTrack);
        group->AddChild(track.get());
      } else {
        group->AddChild(Pin(at).get());
      }
    }
    RefPtr<UserTrack> track(new UserTrack);
    group->AddChild(track.get());
    RefPtr<UserGroup> inner(new UserGroup);
    group->AddChild(inner.get());
  }
  Vec2Ci Somewhere() {
    switch (random() % 4) {
      case 0:  // the harbour's streets
        return {uint32_t(3229000000u + random() % 300000), uint32_t(2496000000u + random() % 400000)};
      case 1:  // the city
        return {uint32_t(3200000000u + random() % 60000000), uint32_t(2480000000u + random() % 40000000)};
      case 2:  // near the wrap, both sides
        return {uint32_t(random() % 2 ? random() % 800000 : kLastUnit - random() % 800000),
                uint32_t(2496000000u + random() % 1000000)};
      default:
        return {uint32_t(random()), uint32_t(random())};
    }
  }

  void ExpectSameAsWalk(GroupPinIndex& index, const char* after) {
    ASSERT_TRUE(index.Sync()) << after;
    ASSERT_TRUE(index.Usable()) << after;
    // The routes and tracks, whose display entries a frame keeps in step, in any order.
    std::vector<UserObject*> paths = index.Paths(), walked;
    for (const RefPtr<UserObject>& child : group->children())
      if (IsPathKind(child->kind)) walked.push_back(child.get());
    std::sort(paths.begin(), paths.end());
    std::sort(walked.begin(), walked.end());
    EXPECT_EQ(paths, walked) << after;
    for (const IndexView& view : IndexViews()) {
      std::vector<UserObject*> found;
      index.PointsInBounds(view.bounds, &found);
      EXPECT_EQ(found, WalkEveryChild(*group, view.bounds)) << after << ", view " << view.name;
    }
  }

  std::mt19937 random{20260117};
  RefPtr<UserGroup> group;
  int made = 0;
};

TEST_F(GroupPinIndexTest, AnswersWhatTheWalkOverEveryChildAnswersAfterEachKindOfChange) {
  Fill(3000);
  GroupPinIndex index(group.get());
  // Read a slice at a time, as a large group is.
  size_t slices = 0;
  while (!index.BuildSome(97)) ++slices;
  EXPECT_GT(slices, 10u);
  ExpectSameAsWalk(index, "the build");

  // Appended pins and a pin put in the middle.
  for (int i = 0; i < 40; ++i) group->AddChild(Pin(Somewhere()).get());
  group->InsertChild(1234, Pin({3229100000u, 2496100000u}).get());
  group->InsertChild(0, Pin({kLastUnit, 2496000100u}).get());
  ExpectSameAsWalk(index, "adds");

  // Moves, each said as a change notification says it.
  for (size_t i = 0; i < group->children().size(); i += 17) {
    UserObject* child = group->children()[i].get();
    child->location = Somewhere();
    index.Update(child);
  }
  ExpectSameAsWalk(index, "moves");

  // Deletions from the front, the middle and the end.
  group->RemoveChildAt(0);
  group->RemoveChildAt(500);
  group->RemoveChildAt(group->children().size() - 1);
  ExpectSameAsWalk(index, "deletions");

  // A member moved to another place in the list: the count stays, the group says it changed.
  RefPtr<UserObject> moved = group->children()[2000];
  group->RemoveChild(moved.get());
  group->InsertChild(100, moved.get());
  index.MarkChanged();
  ExpectSameAsWalk(index, "a reorder");

  // One member taken out and another put in its place at once.
  group->RemoveChildAt(700);
  group->InsertChild(700, Pin({3229050000u, 2496050000u}).get());
  index.MarkChanged();
  ExpectSameAsWalk(index, "a replacement");

  // Moves nothing told of: taken in as Refresh comes round to them.
  for (size_t i = 3; i < group->children().size(); i += 29) group->children()[i]->location = Somewhere();
  for (size_t call = 0; call * 100 < group->children().size(); ++call) index.Refresh(100);
  ExpectSameAsWalk(index, "unsaid moves");

  // Emptied and filled again with as many new members, nothing said.
  const size_t count = group->children().size();
  group->Clear();
  for (size_t i = 0; i < count; ++i) group->AddChild(Pin(Somewhere()).get());
  ExpectSameAsWalk(index, "a refill");
}

// A change too large for one turn starts the index again; a child listed twice makes it
// give way to the walk, which draws both places.
TEST_F(GroupPinIndexTest, ALargeChangeRebuildsAndADuplicateChildIsLeftToTheWalk) {
  Fill(100);
  GroupPinIndex index(group.get());
  ASSERT_TRUE(index.BuildSome(1000000));
  for (int i = 0; i < 20000; ++i) group->AddChild(Pin(Somewhere()).get());
  EXPECT_FALSE(index.Sync());
  EXPECT_FALSE(index.Built());
  while (!index.BuildSome(4096)) {
  }
  ExpectSameAsWalk(index, "the rebuild");

  RefPtr<UserObject> twice = group->children()[5];
  group->AddChild(twice.get());
  EXPECT_FALSE(index.Sync());
  EXPECT_TRUE(index.Built());
  EXPECT_FALSE(index.Usable());
  group->RemoveChildAt(group->children().size() - 1);
  ExpectSameAsWalk(index, "the duplicate gone");
}

// A street-level view over a million-pin-like spread reads a few cells, not the group.
TEST_F(GroupPinIndexTest, AStreetViewVisitsTheMembersNearItOnly) {
  for (int i = 0; i < 20000; ++i)
    group->AddChild(Pin(LonLatToWorldCi(6.0 + (i % 200) * 0.05, 44.0 + (i / 200) * 0.03)).get());
  GroupPinIndex index(group.get());
  ASSERT_TRUE(index.BuildSome(1000000));
  const Vec2Ci centre = group->children()[33 * 200 + 40]->location;
  const Bounds2Cd street = WorldBox(centre.x - 150000.0, centre.y - 150000.0, centre.x + 150000.0, centre.y + 150000.0);
  std::vector<UserObject*> found;
  index.PointsInBounds(street, &found);
  EXPECT_EQ(found, WalkEveryChild(*group, street));
  EXPECT_FALSE(found.empty());
  EXPECT_LT(index.visited(), 50u) << "of " << group->children().size();
}

}  // namespace
}  // namespace mapscreentest
