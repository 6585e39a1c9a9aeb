/*
 * Checks the user objects that stand for something found elsewhere: a place in the places tree, an
 * instruction of a route segment, and the measuring tool with its two end pins. Each test builds a
 * small source, wraps it and compares the derived fields. The wrappers share ownership of their
 * source, so some tests drop their own reference first and then read through the wrapper. The
 * other concern is input without an answer, such as an empty reference, an index out of range or
 * NaN bounds, which must give fixed values.
 */
#include "app/UDB/TransientUserObjects.h"

#include <gtest/gtest.h>

#include <cmath>

#include "ObjectGraph.h"
#include "tests/app/search/SmallPlacesTree.h"

namespace {

// The small tree, with positions and a population for Denmark and Copenhagen.
std::shared_ptr<WorldPDBPlace> SmallWorld() {
  std::shared_ptr<WorldPDBPlace> world = placestest::SmallPlacesTree();
  PDBNonLeafPlace* denmark = &world->nonLeafChildren[0].nonLeafChildren[0];
  denmark->position = {2290000000u, 2920000000u};
  denmark->placeBounds = {{{2270000000.2, 2900000000.7}, {2310000000.5, 2940000000.4}}};
  PDBPlace* city = &denmark->nonLeafChildren[0].leafChildren[0];
  city->position = {2291000000u, 2921000000u};
  city->sizeCode = PDBPlace::EncodePopulation(1000000);
  return world;
}

TEST(UserPDBPlaceTest, NamedLocatedAndPlacedLikeThePlace) {
  std::shared_ptr<WorldPDBPlace> world = SmallWorld();
  const PDBPlace* city = world->nonLeafChildren[0].nonLeafChildren[0].nonLeafChildren[0].child(0);
  RefPtr<UserPDBPlace> place(new UserPDBPlace({city, world}));
  EXPECT_EQ(place->kind, UK_PDB_PLACE);
  EXPECT_EQ(place->name, "Copenhagen");
  EXPECT_EQ(place->location, city->position);
  EXPECT_EQ(place->placeId, 1001);
  // The path runs from below the root down to the place itself, so its last entry equals placeId.
  EXPECT_EQ(std::vector<uint32_t>(place->placePath.begin(), place->placePath.end()),
            (std::vector<uint32_t>{3, 17, 205, 1001}));
  EXPECT_TRUE(place->uuid.IsNull());
  EXPECT_EQ(place->created, 0);

  // The object keeps the tree alive.
  std::weak_ptr<WorldPDBPlace> watch = world;
  world.reset();
  EXPECT_FALSE(watch.expired());
  EXPECT_EQ(place->place.ref->name, std::string("Copenhagen"));
  // The test gave up its own reference above, so releasing the object must free the whole tree; a
  // surviving tree would mean a leaked reference.
  place = nullptr;
  EXPECT_TRUE(watch.expired());
}

TEST(UserPDBPlaceTest, TheWorldRootHasAnEmptyPathAndPlaceZero) {
  std::shared_ptr<WorldPDBPlace> world = SmallWorld();
  // A nonzero id on the root shows that placeId 0 comes from being the root and not from the id
  // stored in the tree.
  world->id = 77;
  RefPtr<UserPDBPlace> place(new UserPDBPlace({world.get(), world}));
  EXPECT_EQ(place->name, "Earth");
  EXPECT_TRUE(place->placePath.empty());
  EXPECT_EQ(place->placeId, 0);
}

// The expected cells are those whose centres lie inside the box, with both corners inclusive. For
// y from 20.7 to 40.4, cell 21 (centre 21.5) is the first and cell 39 (centre 39.5) the last, as
// 20.5 and 40.5 fall outside. Results are clamped to 0 through 4294967295, NaN becomes 0, and an
// empty box stays inverted, its minimum above its maximum.
TEST(UserPDBPlaceTest, BoundsRoundToTheCellsTheyCoverAndStayOnTheGrid) {
  std::shared_ptr<WorldPDBPlace> world = SmallWorld();
  PDBNonLeafPlace* denmark = &world->nonLeafChildren[0].nonLeafChildren[0];
  RefPtr<UserPDBPlace> place(new UserPDBPlace({denmark, world}));
  EXPECT_EQ(place->Bounds(), (Bounds2Ci{{{2270000000u, 2900000001u}, {2310000000u, 2939999999u}}}));

  struct Case {
    Bounds2Cd in;
    Bounds2Ci out;
  } cases[] = {
      {{{{10.2, 20.7}, {30.5, 40.4}}}, {{{10, 21}, {30, 39}}}},
      {{{{0.5, 1.5}, {1.5, 2.5}}}, {{{0, 1}, {1, 2}}}},
      {{{{-100, -1e300}, {5e9, 1e300}}}, {{{0, 0}, {4294967295u, 4294967295u}}}},
      {Bounds2Cd::Empty(), {{{4294967295u, 4294967295u}, {0, 0}}}},
      {{{{NAN, 5}, {NAN, 9}}}, {{{0, 5}, {0, 8}}}},
  };
  for (const Case& c : cases) {
    // The same object is asked again after the tree changes, so Bounds() has to read the place on
    // each call; a cached box would fail here.
    denmark->placeBounds = c.in;
    EXPECT_EQ(place->Bounds(), c.out) << c.in.b[0].x << " " << c.in.b[1].x;
  }
}

TEST(UserPDBPlaceTest, EquivalentByPlaceId) {
  std::shared_ptr<WorldPDBPlace> world = SmallWorld();
  const PDBPlace* europe = world->child(0);
  RefPtr<UserPDBPlace> a(new UserPDBPlace({europe, world}));
  RefPtr<UserPDBPlace> b(new UserPDBPlace({europe, world}));
  RefPtr<UserPDBPlace> root(new UserPDBPlace({world.get(), world}));
  EXPECT_TRUE(a->IsEquivalent(b.get()));
  EXPECT_FALSE(a->IsEquivalent(root.get()));
  RefPtr<UserPin> pin(new UserPin);
  // An equal place id is not enough: an object of another kind is not equivalent.
  pin->placeId = 3;
  EXPECT_FALSE(a->IsEquivalent(pin.get()));
}

TEST(UserPDBPlaceTest, AnEmptyReferenceMakesAnEmptyPlace) {
  RefPtr<UserPDBPlace> place(new UserPDBPlace(PDBPlaceRef{}));
  EXPECT_EQ(place->name, "");
  // An empty reference gives -1, which keeps it distinct from the world root's 0.
  EXPECT_EQ(place->placeId, -1);
  EXPECT_EQ(place->Bounds(), (Bounds2Ci{{{0, 0}, {0, 0}}}));
}

TEST(UserRouteInstructionTest, LocatedAtTheInstructionsPoint) {
  RefPtr<UserRouteSegment> segment(new UserRouteSegment);
  segment->points = {{1, 1}, {2, 2}, {3, 3}};
  // The first number is an index into points: "arrive" has 2 and so lies at {3, 3}, while "bad"
  // has 9, past the three points.
  segment->instructions = {{0, 1, "start", 0, 0}, {2, 2, "arrive", 0, 0}, {9, 3, "bad", 0, 0}};
  RefPtr<UserRouteInstruction> arrive(new UserRouteInstruction(segment.get(), 1));
  EXPECT_EQ(arrive->kind, UK_ROUTE_INST);
  EXPECT_EQ(arrive->Location(), (Vec2Ci{3, 3}));
  EXPECT_EQ(arrive->index, 1);
  EXPECT_TRUE(std::isnan(arrive->elevation));
  EXPECT_TRUE(arrive->uuid.IsNull());
  // Index 2 exists but names the missing point 9; 3 and -1 name no instruction at all. All three
  // fall back to {0, 0}.
  for (int64_t index : {2, 3, -1}) {
    RefPtr<UserRouteInstruction> out(new UserRouteInstruction(segment.get(), index));
    EXPECT_EQ(out->Location(), (Vec2Ci{0, 0})) << index;
  }
  RefPtr<UserRouteInstruction> none(new UserRouteInstruction(nullptr, 0));
  EXPECT_EQ(none->Location(), (Vec2Ci{0, 0}));

  // Still valid when the route that held the segment is gone.
  UserRouteSegment* raw = segment.get();
  segment = nullptr;
  EXPECT_EQ(arrive->segment.get(), raw);
  EXPECT_EQ(arrive->segment->instructions[1].text, "arrive");
}

TEST(MeasureToolTest, TwoEndPinsAndTheBoxBetweenThem) {
  RefPtr<MeasureTool> tool(new MeasureTool);
  EXPECT_EQ(tool->kind, kMeasureToolKind);
  EXPECT_STREQ(UserObjectKindName(tool->kind), "<invalid>");
  EXPECT_EQ(tool->start->pinType, UserPin::kMeasureEnd);
  EXPECT_EQ(tool->end->pinType, UserPin::kMeasureEnd);
  // A count of one means that the tool alone holds the pin.
  EXPECT_EQ(tool->start->RefCount(), 1);
  EXPECT_TRUE(tool->start->uuid.IsNull());
  EXPECT_TRUE(tool->uuid.IsNull());
  EXPECT_FALSE(IsStandaloneObject(tool.get()));
  EXPECT_FALSE(IsStandalonePin(tool->start.get()));
  // The ends are crossed so that neither pin is the minimum corner: x 20 comes from the end and y
  // 10 from the start.
  tool->start->location = {50, 10};
  tool->end->location = {20, 80};
  EXPECT_EQ(tool->Bounds(), (Bounds2Ci{{{20, 10}, {50, 80}}}));
}

}  // namespace
