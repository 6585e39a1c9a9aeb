/*
 * Takes the places database through its whole life: a writer tree is serialized, optionally
 * compressed into a file, loaded into a WorldPDBPlace and then searched. The loading tests damage
 * the data in many ways and expect a refusal that leaves the world empty; the file tests separate
 * invalid content from a missing file. The search tests look up places by id path, common ancestor
 * and radius, first in small built trees and at the end in the bundled sample database.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/search/PDBPlace.h"
#include "tests/app/search/SyntheticWorld.h"
#include "tests/support/TempDir.h"
#include "tools/pdb_writer/PDBWriter.h"

namespace {

using placestest::City;
using placestest::Node;
using placestest::SyntheticWorld;

// The tree as text: name[code,capital,currency](children), cities as name:population.
std::string Dump(const PDBPlace* place) {
  // A leaf ends the recursion; anything else may be cast to the non-leaf type, which holds the
  // code and the children. The currency is printed whenever a capital is set, so the two are
  // expected together.
  if (place->IsLeaf()) return std::string(place->name) + ":" + std::to_string(place->population());
  auto* node = static_cast<const PDBNonLeafPlace*>(place);
  std::string text = place->name;
  text += "[" + std::string(node->code());
  if (node->capital) text += "," + std::string(node->capital) + "," + node->currency;
  text += "]";
  if (node->childCount) {
    text += "(";
    for (unsigned i = 0; i < node->childCount; ++i) text += (i ? " " : "") + Dump(node->child(i));
    text += ")";
  }
  return text;
}

// Loads from a heap block of exactly the data's size, so that AddressSanitizer catches
// any read past its end.
bool LoadExact(WorldPDBPlace* world, const std::string& bytes) {
  // Empty input gets one allocated byte but is still loaded with size 0.
  std::unique_ptr<char[]> copy(new char[bytes.size() ? bytes.size() : 1]);
  std::memcpy(copy.get(), bytes.data(), bytes.size());
  return world->LoadBytes(copy.get(), bytes.size());
}

TEST(PlacesDatabaseTest, AWrittenDatabaseLoadsWhole) {
  testsupport::TempDir dir;
  std::string path = dir.file("pdb.gz");
  ASSERT_TRUE(WritePlacesDatabase(path, SyntheticWorld()));
  WorldPDBPlace world;
  PDBLoadStatus status;
  ASSERT_TRUE(world.Load(path.c_str(), &status));
  EXPECT_EQ(status, PDBLoadStatus::kLoaded);
  EXPECT_EQ(Dump(&world),
            "Earth[--](Europe[EU](Denmark[DK,Copenhagen,DKK](Zealand[DK-85](Copenhagen:1000000 Roskilde:50000) "
            "Jutland[DK-82](Aarhus:279841)) Sweden[SE,Stockholm,SEK](Skane[SE-M](Malmo:300304 Lund:90000))) "
            "Asia[AS](Japan[JP,Tokyo,JPY](Kanto[JP-13](Tokyo:9000000))))");
  // One world, two continents, three countries, four regions and six cities.
  EXPECT_EQ(world.placeCount, 16u);
  EXPECT_EQ(world.type, PDBPlace::kWorld);
  const PDBNonLeafPlace* europe = &world.nonLeafChildren[0];
  const PDBNonLeafPlace* denmark = &europe->nonLeafChildren[0];
  const PDBNonLeafPlace* zealand = &denmark->nonLeafChildren[0];
  const PDBPlace* copenhagen = zealand->child(0);
  EXPECT_EQ(europe->type, PDBPlace::kContinent);
  EXPECT_EQ(denmark->type, PDBPlace::kCountry);
  EXPECT_EQ(zealand->type, PDBPlace::kRegion);
  EXPECT_EQ(copenhagen->type, PDBPlace::kCity);
  EXPECT_EQ(copenhagen->parent, zealand);
  EXPECT_EQ(copenhagen->elevation, 12);
  EXPECT_EQ(copenhagen->position, LonLatToWorldCi(12.5683, 55.6761));
  // The bounds are in floating-point map units, so the city's whole-number position is moved to
  // the middle of its unit.
  EXPECT_TRUE(denmark->bounds().Contains(Vec2Cd{copenhagen->position.x + 0.5, copenhagen->position.y + 0.5}));
  // The writer adds the cities' exact numbers, 1000000 + 50000 + 280000, and codes the sum once.
  // The whole root of 1330000 is 1153, and 1153 squared is 1329409; adding the decoded cities
  // would give 1329841.
  EXPECT_EQ(denmark->population(), 1329409u);  // the writer's sum, 1330000, coded
}

TEST(PlacesDatabaseTest, PopulationsRoundTripThroughTheirCodes) {
  struct Case {
    uint32_t population, decoded;
  } cases[] = {{7, 5}, {100000, 100000}, {250000, 250000}, {1000000, 1000000}, {0, 0}};
  for (const Case& c : cases) {
    PDBWriterPlace earth = Node(0, "Earth", "--");
    // A city sits on the fourth level below the root, so a continent, a country and a region are
    // needed to hold it.
    earth.Add(Node(1, "C", "C")).Add(Node(2, "K", "K")).Add(Node(3, "R", "R")).Add(City(4, "X", 1, 1, c.population));
    WorldPDBPlace world;
    ASSERT_TRUE(LoadExact(&world, SerializePlacesDatabase(earth)));
    const PDBPlace* city = world.nonLeafChildren[0].nonLeafChildren[0].nonLeafChildren[0].child(0);
    EXPECT_EQ(city->population(), c.decoded) << c.population;
  }
}

TEST(PlacesDatabaseTest, DamagedDataIsRefusedWithoutReadingPastIt) {
  const std::string good = SerializePlacesDatabase(SyntheticWorld());
  // Every cut of the data: none may load or read past its end.
  for (size_t size = 0; size < good.size(); ++size) {
    WorldPDBPlace world;
    EXPECT_FALSE(LoadExact(&world, good.substr(0, size))) << size;
    // A refused load must also leave nothing half built behind, so the counts are checked and not
    // just the return value.
    EXPECT_EQ(world.placeCount, 0u);
    EXPECT_EQ(world.childCount, 0u);
  }

  // Returns a changed copy of the good data with four bytes replaced, lowest byte first. Offset 4
  // holds the version and offset 8 the size of the string block, which starts at 12.
  auto withUint32 = [&](size_t offset, uint32_t value) {
    std::string bytes = good;
    for (int i = 0; i < 4; ++i) bytes[offset + i] = char(value >> (8 * i));
    return bytes;
  };
  uint32_t stringSize = 0;
  std::memcpy(&stringSize, good.data() + 8, 4);
  std::string noTerminators = good;
  // Only zeros inside the string block are replaced. The sizes stay true, so the loader has to
  // notice by itself that a string does not end within the block.
  for (size_t i = 12; i < 12 + stringSize; ++i) {
    if (noTerminators[i] == 0) noTerminators[i] = 'x';
  }
  PDBWriterPlace tooManyChildren = SyntheticWorld();
  // The override writes a count without adding children. 70000 does not fit in 16 bits and would
  // turn into 4464 if it were simply cut off.
  tooManyChildren.children[0].childCountOverride = 70000;
  PDBWriterPlace moreChildrenThanData = SyntheticWorld();
  // Kanto claims 40 cities but has one. The count itself is plausible, so the refusal has to come
  // from the data running out.
  moreChildrenThanData.children[1].children[0].children[0].childCountOverride = 40;

  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"wrong magic", "PDC" + good.substr(3)},
      {"version 1", withUint32(4, 1)},
      {"version 3", withUint32(4, 3)},
      {"string block past the end", withUint32(8, uint32_t(good.size()))},
      {"string block of 4 GiB", withUint32(8, 0xffffffffu)},
      {"strings without terminators", noTerminators},
      {"more children than a node keeps", SerializePlacesDatabase(tooManyChildren)},
      {"more children than the data holds", SerializePlacesDatabase(moreChildrenThanData)},
      {"version 3 writer", SerializePlacesDatabase(SyntheticWorld(), 3)},
  };
  for (const Case& c : cases) {
    WorldPDBPlace world;
    EXPECT_FALSE(LoadExact(&world, c.bytes)) << c.what;
    EXPECT_EQ(world.placeCount, 0u) << c.what;
  }
  WorldPDBPlace world;
  // The counterpart to the refusals: the undamaged data passes through the same helper.
  EXPECT_TRUE(LoadExact(&world, good));
}

// A node keeps its child count in 16 bits: a region whose 65,536 cities are all in the
// data is refused whole, while 65,535 load.
TEST(PlacesDatabaseTest, ANodeKeepsAtMost65535RealChildren) {
  // The upper value is the first that 16 bits cannot hold; cut to that width, 65536 would read as
  // 0 children.
  for (uint32_t cities : {65535u, 65536u}) {
    PDBWriterPlace earth = SyntheticWorld();
    PDBWriterPlace& zealand = earth.children[0].children[0].children[0];
    // Reserving first avoids repeated moves of a long list. The loop fills up to the wanted size,
    // so Zealand's two original cities count towards it.
    zealand.children.reserve(cities);
    while (zealand.children.size() < cities)
      zealand.Add(City(100000 + int32_t(zealand.children.size()), "V", 12, 55, 10));
    WorldPDBPlace world;
    const bool loaded = LoadExact(&world, SerializePlacesDatabase(earth));
    EXPECT_EQ(loaded, cities <= 65535) << cities;
    if (!loaded) {
      EXPECT_EQ(world.placeCount, 0u);
      continue;
    }
    EXPECT_EQ(world.nonLeafChildren[0].nonLeafChildren[0].nonLeafChildren[0].childCount, cities);
    // Zealand's two original cities are already part of the new number, so they are taken off the
    // 16: 14 + 65535 = 65549.
    EXPECT_EQ(world.placeCount, 16u - 2 + cities);
  }
}

TEST(PlacesDatabaseTest, OnlyAFileWithInvalidContentIsDeleted) {
  testsupport::TempDir dir;
  std::string bytes = SerializePlacesDatabase(SyntheticWorld());

  std::string good = dir.file("good/pdb.gz");
  std::filesystem::create_directories(dir.path() / "good");
  ASSERT_TRUE(WriteGzipFile(good, bytes));
  std::shared_ptr<WorldPDBPlace> world = LoadPlacesDatabaseFile(good);
  ASSERT_TRUE(world);
  EXPECT_EQ(world->placeCount, 16u);

  // A gzip stream cut short, and a whole stream of wrong content: both deleted.
  std::string compressed = testsupport::ReadFile(good);
  // Half of a valid gzip stream fails during decompression, whereas the next file decompresses
  // fully and fails on its content.
  std::string cut = dir.file("cut.gz");
  testsupport::WriteFile(cut, compressed.substr(0, compressed.size() / 2));
  std::string wrong = dir.file("wrong.gz");
  ASSERT_TRUE(WriteGzipFile(wrong, "PDB\0" + bytes.substr(4, 4) + std::string(20, '\xff')));
  for (const std::string& path : {cut, wrong}) {
    PDBLoadStatus status;
    WorldPDBPlace probe;
    // Load is tried before LoadPlacesDatabaseFile, because the latter removes the file and the
    // status would then no longer be kInvalid.
    EXPECT_FALSE(probe.Load(path.c_str(), &status)) << path;
    EXPECT_EQ(status, PDBLoadStatus::kInvalid) << path;
    EXPECT_EQ(LoadPlacesDatabaseFile(path), nullptr) << path;
    EXPECT_FALSE(std::filesystem::exists(path)) << path;
  }

  // A file that is not there is no reason to delete anything.
  PDBLoadStatus status;
  WorldPDBPlace probe;
  EXPECT_FALSE(probe.Load(dir.file("missing.gz").c_str(), &status));
  // A distinct status keeps "could not be read" apart from "read and found wrong", and only the
  // latter leads to deletion in this test.
  EXPECT_EQ(status, PDBLoadStatus::kUnreadable);
  EXPECT_TRUE(std::filesystem::exists(good));
}

// Loads a fresh world for each test. It is a plain member, so the places found in it are valid
// until the fixture ends.
class LoadedWorldTest : public testing::Test {
 protected:
  // A fatal failure in SetUp keeps the test body from running on an empty world.
  void SetUp() override { ASSERT_TRUE(LoadExact(&world, SerializePlacesDatabase(SyntheticWorld()))); }

  // The ids run from the continent downwards and leave out the root, so an empty list means the
  // world itself.
  const PDBPlace* ByPath(std::vector<uint32_t> ids) {
    return PDBPlace::FindPlaceByIdPath(&world, ids.data(), ids.size());
  }
  static double CenterX(const PDBPlace* p) { return p->position.x + 0.5; }
  static double CenterY(const PDBPlace* p) { return p->position.y + 0.5; }

  WorldPDBPlace world;
};

TEST_F(LoadedWorldTest, PlacesAreFoundByTheirIdPaths) {
  const PDBPlace* copenhagen = ByPath({1, 10, 100, 1000});
  ASSERT_TRUE(copenhagen);
  EXPECT_STREQ(copenhagen->name, "Copenhagen");
  EXPECT_EQ(ByPath({}), &world);
  EXPECT_STREQ(ByPath({1, 11})->name, "Sweden");
  EXPECT_EQ(ByPath({1, 10, 100, 1000, 5}), nullptr);  // one level longer than the tree
  EXPECT_EQ(ByPath({1, 10, 999}), nullptr);           // a stale id
  // Id 10 exists, but under Europe. Each id is matched among the children of the place before it,
  // so it is not found below Asia.
  EXPECT_EQ(ByPath({2, 10}), nullptr);

  llvm::SmallVector<uint32_t, 4> path;
  copenhagen->GetIdPath(&path);
  EXPECT_EQ(std::vector<uint32_t>(path.begin(), path.end()), (std::vector<uint32_t>{1, 10, 100, 1000}));
}

TEST_F(LoadedWorldTest, CommonAncestors) {
  const PDBPlace* copenhagen = ByPath({1, 10, 100, 1000});
  const PDBPlace* roskilde = ByPath({1, 10, 100, 1001});
  const PDBPlace* malmo = ByPath({1, 11, 110, 1100});
  const PDBPlace* tokyo = ByPath({2, 20, 200, 2000});
  EXPECT_STREQ(PDBPlace::CommonAncestor(copenhagen, roskilde)->name, "Zealand");
  EXPECT_STREQ(PDBPlace::CommonAncestor(copenhagen, malmo)->name, "Europe");
  EXPECT_EQ(PDBPlace::CommonAncestor(copenhagen, tokyo), &world);
  // A null argument leaves the other place unchanged, so places can be combined one after another
  // even when some are missing.
  EXPECT_EQ(PDBPlace::CommonAncestor(copenhagen, nullptr), copenhagen);
  EXPECT_EQ(PDBPlace::CommonAncestor(copenhagen, copenhagen), copenhagen);
}

TEST_F(LoadedWorldTest, RadiusSearchesFindCitiesThroughTheirRegions) {
  const PDBPlace* copenhagen = ByPath({1, 10, 100, 1000});
  std::vector<const PDBPlace*> found;
  // The radius is in map units. At this latitude 7000000 units are about 37 km, enough for
  // Roskilde at about 31 km. The names come in tree order and not by distance: Malmo is nearer
  // than Roskilde but follows it.
  PDBPlace::FindPlacesInRadius(&world, &found, CenterX(copenhagen), CenterY(copenhagen), 7000000);
  std::vector<std::string> names;
  for (const PDBPlace* p : found) names.push_back(p->name);
  EXPECT_EQ(names, (std::vector<std::string>{"Copenhagen", "Roskilde", "Malmo"}));  // Lund lies farther

  // Right on Malmo, Malmo wins; the middle of the sea far from everything has no place.
  const PDBPlace* malmo = ByPath({1, 11, 110, 1100});
  EXPECT_EQ(PDBPlace::FindNearestPlace(&world, CenterX(malmo), CenterY(malmo), 7000000), malmo);
  Vec2Ci atlantic = LonLatToWorldCi(-30, 40);
  EXPECT_EQ(PDBPlace::FindNearestPlace(&world, atlantic.x + 0.5, atlantic.y + 0.5, 7000000), nullptr);
}

// The choice weighs size against distance: the village of 100 is 2 km away, the city of 1000000 is
// 10 km away, and the city wins.
TEST(PlacesTreeSearchTest, TheNearestPlaceIsTheLargeCityOverTheNearbyVillage) {
  // On the equator one world unit is 0.009330691929342804 m.
  constexpr double kUnitsPerMeter = 1 / 0.009330691929342804;
  // On the equator the cosine of the latitude is 1, so metres convert to units with one factor.
  Vec2Ci center = LonLatToWorldCi(0, 0);
  PDBWriterPlace earth = Node(0, "Earth", "--");
  PDBWriterPlace& region = earth.Add(Node(1, "C", "C")).Add(Node(2, "K", "K")).Add(Node(3, "R", "R"));
  PDBWriterPlace village = City(4, "Village", 0, 0, 100);
  // The coordinate is set directly, to place the village an exact distance east: 2 km are about
  // 214346 units. The city goes about 1071732 units west, still well inside the search radius.
  village.x = center.x + uint32_t(2000 * kUnitsPerMeter);
  PDBWriterPlace city = City(5, "City", 0, 0, 1000000);
  city.x = center.x - uint32_t(10000 * kUnitsPerMeter);
  region.Add(village);
  region.Add(city);
  ComputePlaceBounds(&earth);
  WorldPDBPlace world;
  ASSERT_TRUE(LoadExact(&world, SerializePlacesDatabase(earth)));
  const PDBPlace* nearest = PDBPlace::FindNearestPlace(&world, center.x + 0.5, center.y + 0.5, 7000000);
  ASSERT_TRUE(nearest);
  EXPECT_STREQ(nearest->name, "City");
  // Within 1 km there is nothing.
  EXPECT_EQ(PDBPlace::FindNearestPlace(&world, center.x + 0.5, center.y + 0.5, 1000 * kUnitsPerMeter), nullptr);
}

}  // namespace

namespace {

// The bundle's sample database, made by pdbgen from iso-codes, the time-zone table and
// the Monaco extract.
TEST(SamplePlacesDatabaseTest, TheWholeWorldLoads) {
  std::shared_ptr<WorldPDBPlace> world = LoadPlacesDatabaseFile(ORVANTA_BUNDLE_DIR "/sample-data/places/pdb.gz");
  ASSERT_TRUE(world);
  ASSERT_EQ(world->childCount, 7u);
  unsigned countries = 0;
  const PDBNonLeafPlace* monaco = nullptr;
  for (unsigned c = 0; c < world->childCount; ++c) {
    // The children of the world are continents, so the cast to the non-leaf type holds; the same
    // goes for the countries one level down.
    const auto* continent = static_cast<const PDBNonLeafPlace*>(world->child(c));
    countries += continent->childCount;
    for (unsigned i = 0; i < continent->childCount; ++i) {
      const auto* country = static_cast<const PDBNonLeafPlace*>(continent->child(i));
      // Codes are C strings, so they are compared by content and not by pointer.
      if (std::strcmp(country->code(), "MC") == 0) monaco = country;
    }
  }
  EXPECT_EQ(countries, 249u);
  ASSERT_TRUE(monaco);
  EXPECT_STREQ(monaco->parent->name, "Europe");

  auto nearest = [&](double lon, double lat) {
    Vec2Ci p = LonLatToWorldCi(lon, lat);
    return PDBPlace::FindNearestPlace(world.get(), p.x + 0.5, p.y + 0.5, 7000000);
  };
  const PDBPlace* paris = nearest(2.3522, 48.8566);
  ASSERT_TRUE(paris);
  EXPECT_STREQ(paris->name, "Paris");
  // Two steps up from a city, past its region, is its country.
  EXPECT_STREQ(static_cast<const PDBNonLeafPlace*>(paris->parent->parent)->code(), "FR");
  const PDBPlace* inMonaco = nearest(7.4246, 43.7384);
  ASSERT_TRUE(inMonaco);
  // The nearest place may be any of the country's quarters, so the check is on the country and the
  // name is printed only on failure.
  EXPECT_EQ(inMonaco->parent->parent, monaco) << inMonaco->name;

  // The sample map's box holds the country and each of its districts, so a map package
  // cut to it is offered on all of them; the country still holds the map's centre.
  Bounds2Cd box = Bounds2Cd::Empty();
  box.Extend(LonLatToWorldCd(7.38, 43.70));
  box.Extend(LonLatToWorldCd(7.48, 43.78));
  const Vec2Cd centre = LonLatToWorldCd(7.4246, 43.7384);
  std::vector<const PDBPlace*> places{monaco};
  for (unsigned i = 0; i < monaco->childCount; ++i) places.push_back(monaco->child(i));
  for (const PDBPlace* place : places) {
    const Bounds2Cd bounds = place->bounds();
    // Empty bounds have no meaningful corners to test against the box.
    if (bounds.IsEmpty()) continue;  // a district without places
    EXPECT_TRUE(box.Contains(bounds.min()) && box.Contains(bounds.max())) << place->name;
  }
  EXPECT_TRUE(monaco->bounds().Contains(centre));
}

// Search measures the distance to a country from its position: a country that shares a
// time zone with a larger neighbour (Monaco with Paris) must still stand among its cities.
TEST(SamplePlacesDatabaseTest, EveryCountryStandsAmongItsCities) {
  std::shared_ptr<WorldPDBPlace> world = LoadPlacesDatabaseFile(ORVANTA_BUNDLE_DIR "/sample-data/places/pdb.gz");
  ASSERT_TRUE(world);
  const PDBPlace* monaco = nullptr;
  unsigned checked = 0;
  for (unsigned c = 0; c < world->childCount; ++c) {
    const auto* continent = static_cast<const PDBNonLeafPlace*>(world->child(c));
    for (unsigned i = 0; i < continent->childCount; ++i) {
      const auto* country = static_cast<const PDBNonLeafPlace*>(continent->child(i));
      if (std::strcmp(country->code(), "MC") == 0) monaco = country;
      if (country->bounds().IsEmpty()) continue;  // no city to stand among
      ++checked;
      EXPECT_TRUE(country->bounds().Contains(Vec2Cd{country->position.x + 0.5, country->position.y + 0.5}))
          << country->name;
    }
  }
  // Countries without cities are skipped above, so this makes sure that the loop still checked a
  // good number of them.
  EXPECT_GT(checked, 100u);
  ASSERT_TRUE(monaco);
  Vec2Ci palace = LonLatToWorldCi(7.4200, 43.7314);
  // Converting to double before subtracting keeps a negative difference from wrapping in integer
  // arithmetic.
  double dx = double(monaco->position.x) - palace.x, dy = double(monaco->position.y) - palace.y;
  // No cosine of the latitude enters here, so this is a coarse limit and not an exact ground
  // distance.
  EXPECT_LT(std::sqrt(dx * dx + dy * dy) * kMetersPerWorldUnit, 3000);
}

}  // namespace
