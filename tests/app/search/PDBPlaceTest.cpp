/*
 * Checks a place tree in memory: the compact population code, id paths, child access, bounds and
 * the lifetime of references. The fixture takes one small tree and keeps plain pointers to a chain
 * of its levels, which the shared world pointer keeps valid.
 */
#include "app/search/PDBPlace.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/app/search/SmallPlacesTree.h"

namespace {

TEST(PDBPlaceTest, PopulationSizeCodes) {
  // The values fit two ranges. Up to 100000 the code counts steps of five, rounded, so 3 becomes 1
  // and decodes to 5. Above that it is 20000 plus the whole square root: 100001 gives 316, which
  // decodes to 316 squared, 99856.
  struct Case {
    uint32_t population;
    uint16_t code;
    uint32_t decoded;
  } cases[] = {
      {0, 0, 0},
      {2, 0, 0},
      {3, 1, 5},
      {7, 1, 5},
      {100000, 20000, 100000},
      {100001, 20316, 99856},
      {250000, 20500, 250000},
      {1000000, 21000, 1000000},
  };
  for (const Case& c : cases) {
    PDBPlace place;
    place.sizeCode = PDBPlace::EncodePopulation(c.population);
    EXPECT_EQ(place.sizeCode, c.code) << c.population;
    EXPECT_EQ(place.population(), c.decoded) << c.population;
  }
}

class PlacesTreeTest : public testing::Test {
 protected:
  void SetUp() override {
    world = placestest::SmallPlacesTree();
    continent = &world->nonLeafChildren[0];
    country = &continent->nonLeafChildren[0];
    region = &country->nonLeafChildren[0];
  }

  static std::vector<uint32_t> IdPath(const PDBPlace* place) {
    llvm::SmallVector<uint32_t, 4> path;
    // The 99 must survive in front, since GetIdPath appends to what is there; it is stripped
    // before the comparison.
    path.push_back(99);  // the path is appended
    place->GetIdPath(&path);
    return {path.begin() + 1, path.end()};
  }

  std::shared_ptr<WorldPDBPlace> world;
  PDBNonLeafPlace* continent = nullptr;
  PDBNonLeafPlace* country = nullptr;
  PDBNonLeafPlace* region = nullptr;
};

TEST_F(PlacesTreeTest, IdPathsRunFromTheTopLevelDown) {
  EXPECT_EQ(IdPath(world.get()), std::vector<uint32_t>{});
  EXPECT_EQ(IdPath(country), (std::vector<uint32_t>{3, 17}));
  EXPECT_EQ(IdPath(region->child(1)), (std::vector<uint32_t>{3, 17, 205, 1002}));
}

TEST_F(PlacesTreeTest, CodesCapitalsAndChildren) {
  EXPECT_EQ(world->type, PDBPlace::kWorld);
  EXPECT_FALSE(world->IsLeaf());
  EXPECT_STREQ(continent->code(), "EU");
  EXPECT_STREQ(country->code(), "DK");
  EXPECT_STREQ(country->capital, "Copenhagen");
  EXPECT_STREQ(country->currency, "DKK");
  EXPECT_STREQ(region->code(), "R1");
  EXPECT_EQ(world->child(0), continent);
  EXPECT_EQ(world->child(1), nullptr);
  ASSERT_NE(region->child(1), nullptr);
  EXPECT_STREQ(region->child(1)->name, "Koge");
  // The count includes the root: world, continent, country, region and two cities.
  EXPECT_EQ(world->placeCount, 6u);
  EXPECT_TRUE(region->child(1)->IsLeaf());
}

TEST_F(PlacesTreeTest, BoundsAreStoredOrASquareAroundACity) {
  country->placeBounds = {{{10, 20}, {30, 40}}};
  EXPECT_EQ(country->bounds(), (Bounds2Cd{{{10, 20}, {30, 40}}}));
  EXPECT_EQ(Bounds2Cd::Empty(), continent->bounds());

  PDBPlace* city = &region->leafChildren[0];
  city->position = {1000000, 2000000};
  city->sizeCode = PDBPlace::EncodePopulation(100000);
  // The roots give 10, so half the side is 11 * 75021 = 825231 units, measured from the middle of
  // the city's unit. With code 0 the factor falls to 1.
  double half = (std::sqrt(std::sqrt(10000.0)) + 1) * 75021;  // population 100000
  Bounds2Cd box = city->bounds();
  EXPECT_DOUBLE_EQ(box.b[0].x, 1000000.5 - half);
  EXPECT_DOUBLE_EQ(box.b[1].y, 2000000.5 + half);
  city->sizeCode = 0;  // no inhabitants: the smallest square
  EXPECT_DOUBLE_EQ(city->bounds().b[1].x - city->bounds().b[0].x, 2 * 75021.0);
}

TEST_F(PlacesTreeTest, AReferenceKeepsItsTreeAlive) {
  PDBPlaceRef ref{region->child(0), world};
  std::weak_ptr<WorldPDBPlace> watch = world;
  world.reset();
  EXPECT_FALSE(watch.expired());
  EXPECT_STREQ(ref.ref->name, "Copenhagen");
  EXPECT_STREQ(ref.ref->parent->name, "Zealand");
  // Replacing the reference drops the last owner, because the fixture's own pointer was reset
  // above.
  ref = PDBPlaceRef{};
  EXPECT_TRUE(watch.expired());
}

}  // namespace
