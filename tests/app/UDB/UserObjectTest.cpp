/*
 * Exercises the reference-counted object graph of groups, pins, destinations and routes. A parent
 * holds counted references to its children, while a child keeps a plain list of parents, one entry
 * per link, so each edit has to change both sides. The tests build small graphs, edit them through
 * the model's own methods, then compare the tree as text (Dump) and the two-sided links
 * (CheckLinks, empty when they agree). Objects start with a count of zero, so whoever creates one
 * must put it in a RefPtr or a group before relying on it.
 */
#include "app/UDB/UserObject.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "ObjectGraph.h"
#include "app/UDB/UserDest.h"
#include "app/UDB/UserObjectTree.h"
#include "app/UDB/UserPath.h"
#include "app/UDB/UserPin.h"
#include "tests/support/VirtualClock.h"

namespace {

using udbtest::CheckLinks;
using udbtest::Dump;

// Wraps the new object at once, which takes its count from 0 to 1. Only the name is set: the uuid
// stays null and the times stay 0 unless a test calls InitIdentity.
template <class T>
RefPtr<T> Named(const char* name) {
  RefPtr<T> object(new T);
  object->setName(name);
  return object;
}

// A temporary from here may be passed straight to AddChild: it lives until the end of the full
// expression, by which time the group has its own reference.
RefPtr<UserPin> PinAt(const char* name, unsigned x, unsigned y) {
  RefPtr<UserPin> pin = Named<UserPin>(name);
  pin->location = {x, y};
  return pin;
}

TEST(UserObjectTest, KindNamesForLogLines) {
  // The position in this table is the kind's number, so the test also pins the numbering: UK_PIN
  // is 3 and UK_ROUTE is 6.
  const char* expected[] = {"UK_GROUP",     "UK_DEST",  "UK_LISTING", "UK_PIN",        "UK_ROUTE_SEG",
                            "UK_TRACK_SEG", "UK_ROUTE", "UK_TRACK",   "UK_ROUTE_INST", "UK_PDB_PLACE"};
  for (int kind = 0; kind < 10; ++kind) EXPECT_STREQ(UserObjectKindName(kind), expected[kind]) << kind;
  // -1 and 10 sit just outside the two ends of the table, so they catch a bounds check that is off
  // by one.
  for (int kind : {-1, 10, 11, 1000}) EXPECT_STREQ(UserObjectKindName(kind), "<invalid>") << kind;
}

// The range runs past both ends, so an invalid kind has to be in none of the sets. The sets
// overlap: 4 and 5 are group-like and dependent, 6 and 7 are paths and dependent, and 0 is
// group-like only.
TEST(UserObjectTest, KindSets) {
  for (int kind = -1; kind <= 11; ++kind) {
    EXPECT_EQ(IsGroupLikeKind(kind), kind == 0 || kind == 4 || kind == 5) << kind;
    EXPECT_EQ(IsPathKind(kind), kind == 6 || kind == 7) << kind;
    EXPECT_EQ(IsDependentKind(kind), kind >= 4 && kind <= 7) << kind;
  }
}

TEST(UserObjectTest, NewObjectsStartUncountedWithoutIdentity) {
  RefPtr<UserPin> held(new UserPin);
  // The one reference is the one taken by held; the object itself starts from zero.
  EXPECT_EQ(held->RefCount(), 1);
  EXPECT_EQ(held->kind, UK_PIN);
  EXPECT_TRUE(held->uuid.IsNull());
  EXPECT_EQ(held->created, 0);
  EXPECT_EQ(held->placeId, -1);
  // NaN means no elevation. It compares unequal even to itself, so it has to be tested with isnan
  // and not with EXPECT_EQ.
  EXPECT_TRUE(std::isnan(held->elevation));
  EXPECT_EQ(held->pinType, -1);
  EXPECT_FALSE(held->HasAux());
}

TEST(UserObjectTest, InitIdentityStampsNowAndReturnsTheObject) {
  testsupport::VirtualClock clock;  // 2024-01-01 00:00 UTC
  RefPtr<UserGroup> group(new UserGroup);
  // With false only the times are stamped and the uuid stays null; with true, as below, a uuid is
  // generated too.
  EXPECT_EQ(group->InitIdentity(false), group.get());
  EXPECT_TRUE(group->uuid.IsNull());
  // 2001 to 2024 is 23 years with 5 leap days, so 8400 days of 86400 seconds give 725760000.
  EXPECT_EQ(group->created, 725760000.0);  // seconds since 2001-01-01
  EXPECT_EQ(group->modified, 725760000.0);
  clock.advance(10);
  group->InitIdentity(true);
  EXPECT_FALSE(group->uuid.IsNull());
  EXPECT_EQ(group->modified, 725760010.0);
}

TEST(UserObjectTest, CreateUserPinGivesIdentityTimesTypeAndPlace) {
  testsupport::VirtualClock clock;
  UserPin* made = CreateUserPin(UserPin::kCoordinate, {5, 6}, "");
  // The caller receives a pin that nobody owns yet, so it has to go into a RefPtr or a group, or
  // it leaks.
  EXPECT_EQ(made->RefCount(), 0);
  RefPtr<UserPin> pin(made);
  EXPECT_EQ(pin->name, "");
  EXPECT_FALSE(pin->uuid.IsNull());
  EXPECT_EQ(pin->created, 725760000.0);
  EXPECT_EQ(pin->modified, 725760000.0);
  EXPECT_EQ(pin->pinType, 3);
  EXPECT_EQ(pin->Location(), (Vec2Ci{5, 6}));
  RefPtr<UserPin> named(CreateUserPin(0, {1, 2}, "Camp"));
  EXPECT_EQ(named->name, "Camp");
  EXPECT_NE(named->uuid, pin->uuid);
}

TEST(UserObjectTest, TextsImagesAndPlacePath) {
  RefPtr<UserPin> pin(new UserPin);
  pin->setName("Harbour");
  pin->setNotes("ferry");
  // A null name is stored as the empty string and leaves the notes alone.
  pin->setName(nullptr);
  EXPECT_EQ(pin->name, "");
  EXPECT_EQ(pin->notes, "ferry");
  pin->AddImage("A");
  pin->AddImage("B");
  EXPECT_EQ(pin->images, (std::vector<std::string>{"A", "B"}));

  // The last entry of the path is the place itself, so placeId becomes 9, and the whole path is
  // kept beside it.
  const uint32_t path[] = {1, 4, 9};
  pin->SetAssociatedPDBPath(path, 3);
  EXPECT_EQ(pin->placeId, 9);
  EXPECT_EQ(std::vector<uint32_t>(pin->placePath.begin(), pin->placePath.end()), (std::vector<uint32_t>{1, 4, 9}));
  pin->SetAssociatedPDBPath(nullptr, 0);
  EXPECT_EQ(pin->placeId, 0);  // not -1: the place was looked up and is none
  EXPECT_TRUE(pin->placePath.empty());
}

// Assignment copies what describes an object and leaves what ties this one into the graph: its
// kind, its reference count, its parents, its place path and its load count.
TEST(UserObjectTest, CopyAssignmentKeepsKindCountsParentsAndPlacePath) {
  RefPtr<UserGroup> holder = Named<UserGroup>("holder");
  RefPtr<UserPin> target = PinAt("target", 1, 2);
  holder->AddChild(target.get());
  const uint32_t path[] = {7};
  target->SetAssociatedPDBPath(path, 1);
  target->auxLoadCount = 3;

  RefPtr<UserDest> source(new UserDest);
  source->InitIdentity(true);
  source->setName("source");
  source->extraText = "x";
  source->color = "#ff0000";
  source->images = {"img"};
  source->location = {5, 6};
  source->placeId = 42;
  source->hidden = true;
  source->elevation = 12.5;

  // The cast selects the assignment of the common base, which is what lets a pin take values from
  // a destination.
  static_cast<UserObject&>(*target) = *source;
  EXPECT_EQ(target->kind, UK_PIN);
  EXPECT_EQ(target->uuid, source->uuid);
  EXPECT_EQ(target->created, source->created);
  EXPECT_EQ(target->name, "source");
  EXPECT_EQ(target->extraText, "x");
  EXPECT_EQ(target->color, "#ff0000");
  EXPECT_EQ(target->images, source->images);
  EXPECT_EQ(target->location, (Vec2Ci{5, 6}));
  EXPECT_EQ(target->placeId, 42);
  // The source has no place path, so the one entry still here shows that the path was not copied,
  // although placeId was.
  EXPECT_EQ(target->placePath.size(), 1u);
  EXPECT_TRUE(target->hidden);
  EXPECT_EQ(target->elevation, 12.5);
  EXPECT_EQ(target->auxLoadCount, 3);
  // One reference is the test's and one is the holder's. Copying the source's count would lead to
  // a premature or a missing delete.
  EXPECT_EQ(target->RefCount(), 2);
  EXPECT_EQ(target->parents(), (std::vector<UserObject*>{holder.get()}));
}

TEST(UserObjectTest, ObjectDistanceAndBoundsAreThoseOfItsLocation) {
  RefPtr<UserPin> pin = PinAt("p", 100, 200);
  EXPECT_EQ(pin->Bounds(), (Bounds2Ci{{{100, 200}, {100, 200}}}));
  // The offsets are 3 and 4, so the distance is exactly 5.
  EXPECT_DOUBLE_EQ(pin->DistanceTo({103, 204}), 5.0);
  // Here the query point is below the pin on both axes. Coordinates are unsigned, so a plain 0 -
  // 100 would wrap round; the right answer is about 223.6.
  EXPECT_DOUBLE_EQ(pin->DistanceTo({0, 0}), std::sqrt(100.0 * 100 + 200.0 * 200));
}

// Three objects share one uuid here, and only the two of the same kind are equivalent. A null
// argument is accepted and is equivalent to nothing.
TEST(UserObjectTest, EquivalenceIsKindAndUuid) {
  RefPtr<UserPin> a(new UserPin), b(new UserPin);
  RefPtr<UserGroup> g(new UserGroup);
  a->InitIdentity(true);
  b->uuid = a->uuid;
  g->uuid = a->uuid;
  EXPECT_TRUE(a->IsEquivalent(b.get()));
  EXPECT_FALSE(a->IsEquivalent(g.get()));
  b->InitIdentity(true);
  EXPECT_FALSE(a->IsEquivalent(b.get()));
  EXPECT_FALSE(a->IsEquivalent(nullptr));

  // For destinations the place id counts as well: equal uuids are not enough until both ids are 5.
  RefPtr<UserDest> d1(new UserDest), d2(new UserDest);
  d1->InitIdentity(true);
  d2->uuid = d1->uuid;
  d2->placeId = 5;
  EXPECT_FALSE(d1->IsEquivalent(d2.get()));
  d1->placeId = 5;
  EXPECT_TRUE(d1->IsEquivalent(d2.get()));
}

// Favourites -> subgroup -> pins, edited the ways the model offers; after every edit
// each link is recorded on both sides.
TEST(UserGroupTest, EveryEditKeepsChildAndParentListsInStep) {
  RefPtr<UserGroup> favorites = Named<UserGroup>("fav");
  RefPtr<UserGroup> sub = Named<UserGroup>("sub");
  RefPtr<UserPin> a = PinAt("a", 1, 1), b = PinAt("b", 2, 2), c = PinAt("c", 3, 3);

  ASSERT_TRUE(favorites->AddChild(sub.get()));
  ASSERT_TRUE(sub->AddChild(a.get()));
  ASSERT_TRUE(sub->AddChild(c.get()));
  // Index 1 puts b between a and c, which were appended before it.
  ASSERT_TRUE(sub->InsertChild(1, b.get()));
  ASSERT_TRUE(favorites->InsertChild(0, c.get()));  // c sits in two groups
  EXPECT_EQ(Dump(favorites.get()), "fav{c sub{a b c}}");
  EXPECT_EQ(CheckLinks(favorites.get()), "");
  // Parent links stand in the order they were made, so sub comes first although favorites is the
  // outer group.
  EXPECT_EQ(c->parents(), (std::vector<UserObject*>{sub.get(), favorites.get()}));
  // One reference from the local variable and one from each of the two groups.
  EXPECT_EQ(c->RefCount(), 3);

  // With three children, index 3 would still append; 4 is the first index refused, and a refusal
  // changes neither list.
  EXPECT_FALSE(sub->InsertChild(4, a.get()));  // past the end
  EXPECT_FALSE(sub->AddChild(nullptr));
  EXPECT_EQ(Dump(favorites.get()), "fav{c sub{a b c}}");

  // The same child twice: two entries, two parent links; one removal takes one of each.
  ASSERT_TRUE(sub->AddChild(a.get()));
  EXPECT_EQ(Dump(sub.get()), "sub{a b c a}");
  EXPECT_EQ(a->parents(), (std::vector<UserObject*>{sub.get(), sub.get()}));
  EXPECT_EQ(CheckLinks(favorites.get()), "");
  // The first matching entry goes, so {a b c a} becomes {b c a} and a keeps one parent link.
  sub->RemoveChild(a.get());
  EXPECT_EQ(Dump(sub.get()), "sub{b c a}");
  EXPECT_EQ(a->parents(), (std::vector<UserObject*>{sub.get()}));
  EXPECT_EQ(CheckLinks(favorites.get()), "");

  sub->RemoveChild(PinAt("stranger", 0, 0).get());  // not a child: nothing happens
  sub->RemoveChildAt(3);                            // index == count: nothing happens
  EXPECT_EQ(Dump(sub.get()), "sub{b c a}");

  // Index 1 is c. It leaves sub only; its place in favorites and that parent link remain.
  sub->RemoveChildAt(1);
  EXPECT_EQ(Dump(favorites.get()), "fav{c sub{b a}}");
  EXPECT_EQ(c->parents(), (std::vector<UserObject*>{favorites.get()}));
  EXPECT_EQ(c->RefCount(), 2);
  EXPECT_EQ(CheckLinks(favorites.get()), "");

  // Copy-assignment: the target's own children go, the source's are shared.
  RefPtr<UserGroup> copy = Named<UserGroup>("copy");
  // c is put in the copy so that the assignment has a child to let go: c's parent list must then
  // be back to favorites alone.
  copy->AddChild(c.get());
  *copy = *sub;
  // The name is copied too, which is why the copy now prints as sub.
  EXPECT_EQ(Dump(copy.get()), "sub{b a}");
  EXPECT_EQ(c->parents(), (std::vector<UserObject*>{favorites.get()}));
  EXPECT_EQ(a->parents(), (std::vector<UserObject*>{sub.get(), copy.get()}));
  EXPECT_EQ(CheckLinks(copy.get()), "");
  EXPECT_EQ(CheckLinks(favorites.get()), "");

  sub->Clear();
  EXPECT_EQ(Dump(favorites.get()), "fav{c sub{}}");
  // The link from copy keeps its place while the one from sub goes, so clearing one group does not
  // disturb another that shares the child.
  EXPECT_EQ(a->parents(), (std::vector<UserObject*>{copy.get()}));
  EXPECT_EQ(CheckLinks(favorites.get()), "");

  // Destroying a group takes it out of its children's parent lists.
  copy = nullptr;
  EXPECT_TRUE(a->parents().empty());
  EXPECT_EQ(a->RefCount(), 1);
}

TEST(UserGroupTest, RemovingTheLastReferenceDeletesTheChild) {
  RefPtr<UserGroup> group = Named<UserGroup>("g");
  // A raw pointer is needed here: a RefPtr would keep the pin alive past its removal from the
  // group. It must not be used after that removal.
  UserPin* pin = CreateUserPin(0, {1, 1}, "only the group holds me");
  EXPECT_EQ(pin->RefCount(), 0);
  group->AddChild(pin);
  EXPECT_EQ(pin->RefCount(), 1);
  group->RemoveChildAt(0);  // deletes the pin; the sanitizer build would see a leak otherwise
  EXPECT_TRUE(group->children().empty());
}

TEST(UserGroupTest, SelfAssignmentKeepsTheChildren) {
  RefPtr<UserGroup> group = Named<UserGroup>("g");
  group->AddChild(PinAt("a", 0, 0).get());
  // Assignment drops the target's children before it takes the source's. Without a check for the
  // same object, the group would empty itself and then copy nothing.
  UserGroup& alias = *group;
  *group = alias;
  EXPECT_EQ(Dump(group.get()), "g{a}");
  EXPECT_EQ(CheckLinks(group.get()), "");
}

TEST(UserGroupTest, AssigningFromAGroupThatOnlyItsOwnChildKeepsAlive) {
  RefPtr<UserGroup> outer = Named<UserGroup>("outer");
  // inner gets no RefPtr of its own, so clearing outer drops its last reference. The assignment
  // must therefore hold its source alive while it copies, and inner may not be touched afterwards.
  UserGroup* inner = new UserGroup;
  inner->setName("inner");
  inner->AddChild(PinAt("a", 0, 0).get());
  outer->AddChild(inner);  // the only reference to inner
  *outer = *inner;         // clears outer (releasing inner) before it has read inner
  EXPECT_EQ(Dump(outer.get()), "inner{a}");
  EXPECT_EQ(CheckLinks(outer.get()), "");
}

TEST(UserGroupTest, BoundsAndDistanceOverTheChildren) {
  RefPtr<UserGroup> group = Named<UserGroup>("g");
  EXPECT_EQ(group->Bounds(), Bounds2Ci::Empty());
  // With no children there is nothing to measure to, and NaN says so; a 0 would read as being
  // right on the spot.
  EXPECT_TRUE(std::isnan(group->DistanceTo({0, 0})));

  group->AddChild(PinAt("a", 10, 40).get());
  group->AddChild(PinAt("b", 30, 20).get());
  group->AddChild(Named<UserGroup>("empty").get());  // an empty box changes nothing
  // Each edge may come from a different child: 10 and 40 are from a, 20 and 30 from b.
  EXPECT_EQ(group->Bounds(), (Bounds2Ci{{{10, 20}, {30, 40}}}));
  // The nearest child decides: b at (30, 20) is 3 and 4 away, while a is about 28 away.
  EXPECT_DOUBLE_EQ(group->DistanceTo({33, 24}), 5.0);
  // The empty child group's Location is (0, 0), nearest to the origin.
  EXPECT_DOUBLE_EQ(group->DistanceTo({3, 4}), 5.0);
}

// A group that contained itself or an ancestor would make every walk of the tree
// endless and every write of it unbounded.
// A group whose order can be turned round, as a path's segments turn theirs.
struct TurnableGroup : UserGroup {
  using UserGroup::ReverseChildren;
};

// After every kind of list edit the group's groups and its counts by kind are what a
// walk over the children finds: in child order, one listed twice twice.
TEST(UserGroupTest, ChildGroupsAndKindCountsFollowEveryEditAsAWalkFindsThem) {
  RefPtr<TurnableGroup> top(new TurnableGroup);
  RefPtr<UserGroup> a = Named<UserGroup>("a"), b = Named<UserGroup>("b"), c = Named<UserGroup>("c");
  RefPtr<UserPin> p = PinAt("p", 1, 1), q = PinAt("q", 2, 2);
  RefPtr<UserRoute> route = Named<UserRoute>("route");
  // Finds the groups afresh from the child list, independently of childGroups(), so a stale or
  // misordered entry there shows up as a difference.
  auto walkedGroups = [&] {
    std::vector<UserGroup*> groups;
    for (const RefPtr<UserObject>& child : top->children())
      if (child->kind == UK_GROUP) groups.push_back(static_cast<UserGroup*>(child.get()));
    return groups;
  };
  // One step of the sequence. The steps run in order on the same group and capture by reference,
  // so each starts from what the one before it left, and moving one changes the meaning of the
  // indices after it.
  struct Edit {
    const char* what;
    std::function<void()> run;
  };
  // Up to the first removal the list grows to {q a b p c a route}. The three removals leave {b p a
  // route}, turning it round gives {route a p b}, and the assignment later replaces all of it with
  // {c p b}.
  const std::vector<Edit> edits = {
      {"append a pin", [&] { top->AddChild(p.get()); }},
      {"append a group", [&] { top->AddChild(a.get()); }},
      {"append a route", [&] { top->AddChild(route.get()); }},
      {"insert a group first", [&] { top->InsertChild(0, b.get()); }},
      {"insert a pin before every group", [&] { top->InsertChild(0, q.get()); }},
      {"insert a group between", [&] { top->InsertChild(3, c.get()); }},
      {"list a group twice", [&] { top->InsertChild(1, a.get()); }},
      {"remove a pin before the groups", [&] { top->RemoveChildAt(0); }},
      {"remove the first of a group listed twice", [&] { top->RemoveChild(a.get()); }},
      {"remove a group at its index", [&] { top->RemoveChildAt(2); }},
      {"turn the order round", [&] { top->ReverseChildren(); }},
      {"insert at the end", [&] { top->InsertChild(top->children().size(), c.get()); }},
      {"remove past the end", [&] { top->RemoveChildAt(top->children().size()); }},
      {"a group may not hold itself", [&] { top->AddChild(top.get()); }},
      {"take a copy's children", [&] {
         RefPtr<UserGroup> other(new UserGroup);
         other->AddChild(c.get());
         other->AddChild(p.get());
         other->AddChild(b.get());
         // The cast selects UserGroup's assignment. other is gone when the step ends, so top must
         // hold its own references and links by then.
         static_cast<UserGroup&>(*top) = *other;
       }},
      {"append after the copy", [&] { top->AddChild(a.get()); }},
      {"clear", [&] { top->Clear(); }},
      {"append after the clear", [&] { top->AddChild(b.get()); }},
  };
  for (const Edit& edit : edits) {
    edit.run();
    EXPECT_EQ(top->childGroups(), walkedGroups()) << edit.what;
    // Kinds outside 0 to 9 are asked for too and must count as zero, not read past the counters.
    for (int32_t kind = -1; kind <= 11; ++kind) {
      const auto walked = std::count_if(top->children().begin(), top->children().end(),
                                        [kind](const RefPtr<UserObject>& child) { return child->kind == kind; });
      EXPECT_EQ(top->childrenOfKind(kind), size_t(walked)) << edit.what << ", kind " << kind;
    }
  }
}

TEST(UserGroupTest, RegressionCycleByAddingAnAncestorIsRefused) {
  RefPtr<UserGroup> root = Named<UserGroup>("root");
  RefPtr<UserGroup> mid = Named<UserGroup>("mid");
  RefPtr<UserGroup> leaf = Named<UserGroup>("leaf");
  RefPtr<UserGroup> other = Named<UserGroup>("other");
  root->AddChild(mid.get());
  mid->AddChild(leaf.get());
  // The second parent matters: a check that climbed only the first parent link would miss the
  // cycle through other.
  other->AddChild(leaf.get());  // leaf has two parents; root is an ancestor through one
  const std::string before = Dump(root.get());

  // The four refusals are the group itself, an ancestor two levels up, the direct parent through
  // InsertChild, and the second parent.
  EXPECT_FALSE(root->AddChild(root.get()));
  EXPECT_FALSE(leaf->AddChild(root.get()));
  EXPECT_FALSE(leaf->InsertChild(0, mid.get()));
  EXPECT_FALSE(leaf->AddChild(other.get()));
  EXPECT_EQ(Dump(root.get()), before);
  EXPECT_EQ(Dump(other.get()), "other{leaf{}}");
  EXPECT_EQ(CheckLinks(root.get()), "");
  // A refused add must not leave half a link behind, such as a parent entry without a child entry.
  EXPECT_TRUE(root->parents().empty());

  // Sideways and downward links stay allowed.
  EXPECT_TRUE(root->AddChild(leaf.get()));
  EXPECT_TRUE(mid->AddChild(other.get()));

  // Taking over the children of a group that holds the target is refused for that child.
  RefPtr<UserGroup> holder = Named<UserGroup>("holder");
  // holder contains root and root contains leaf, so root is the one child that leaf cannot take
  // over. The pin p is still taken.
  holder->AddChild(root.get());
  holder->AddChild(PinAt("p", 0, 0).get());
  *leaf = *holder;
  EXPECT_EQ(Dump(leaf.get()), "holder{p}");
  EXPECT_EQ(CheckLinks(holder.get()), "");

  // Through a route: a route segment may not take its own route as a child.
  RefPtr<UserRoute> route = Named<UserRoute>("route");
  // The first destination makes no segment, as there is nothing to join it to; the second returns
  // the segment between the two.
  route->AppendDestination(PinAt("s", 0, 0).get(), nullptr);
  UserRouteSegment* segment = route->AppendDestination(PinAt("e", 9, 9).get(), nullptr);
  ASSERT_NE(segment, nullptr);
  EXPECT_FALSE(segment->AddChild(route.get()));
  RefPtr<UserGroup> outer = Named<UserGroup>("outer");
  outer->AddChild(route.get());
  // outer is two steps above the segment, so the check has to climb from segment to route as well
  // as from group to group.
  EXPECT_FALSE(segment->AddChild(outer.get()));
  EXPECT_EQ(CheckLinks(outer.get()), "");
}

}  // namespace
