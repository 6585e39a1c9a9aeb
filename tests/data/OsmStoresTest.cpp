// The converter's compact stores: node positions by id, and its objects packed as bytes.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <osmium/index/index.hpp>

#include "tools/osm2mcts/FeatureStore.h"
#include "tools/osm2mcts/PackedLocations.h"

namespace {

using osm2mcts::Feature;
using osm2mcts::FeatureStore;
using osm2mcts::PackedLocations;
using Id = PackedLocations::Id;

// Ids with gaps of one, of thousands and past 32 bits, over several blocks; positions at
// the ends of the coordinate range and jumping across it, and one without a position.
std::vector<std::pair<Id, osmium::Location>> Nodes() {
  // Ids climb from 5 and i % 7 is tested first, so i = 35 takes the 2^33 + 3 step and not the 4000
  // one. The result must stay in ascending id order, because ExpectHolds finds gaps by comparing
  // neighbours.
  std::vector<std::pair<Id, osmium::Location>> nodes;
  Id id = 5;
  for (int i = 0; i < 300; ++i) {
    // INT32_MAX is the coordinate osmium keeps for an undefined location, so the eastern extreme
    // stops one short of it.
    const int32_t x = (i % 3 == 0) ? INT32_MIN : (i % 3 == 1) ? INT32_MAX - 1 : i * 1000 - 150000;
    const int32_t y = (i % 2 == 0) ? -900000000 + i : 900000000 - i;
    nodes.emplace_back(id, osmium::Location(x, y));
    id += (i % 7 == 0) ? (Id{1} << 33) + 3 : (i % 5 == 0) ? 4000 : 1;
  }
  nodes.emplace_back(id, osmium::Location());
  return nodes;
}

// Needs a non-empty list in ascending id order whose first id is above 1, since id 0 and the id
// just below the first are both probed as absent.
void ExpectHolds(const PackedLocations& index, const std::vector<std::pair<Id, osmium::Location>>& nodes) {
  ASSERT_EQ(index.size(), nodes.size());
  // Looked up backwards, so that no lookup is helped by the one before it.
  for (size_t i = nodes.size(); i-- > 0;) {
    SCOPED_TRACE(i);
    EXPECT_EQ(index.get_noexcept(nodes[i].first), nodes[i].second);
    // Where the next id is not adjacent, the id just after this one must be unknown. After id 5
    // comes 8589934600, so 6 is probed; with adjacent ids the probe would hit a stored node.
    if (i + 1 < nodes.size() && nodes[i + 1].first > nodes[i].first + 1) {
      EXPECT_FALSE(index.get_noexcept(nodes[i].first + 1).is_defined());
    }
  }
  EXPECT_FALSE(index.get_noexcept(0).is_defined());
  EXPECT_FALSE(index.get_noexcept(nodes.back().first + 1).is_defined());
  // A missing id makes get throw, whereas get_noexcept reports it as an undefined location.
  EXPECT_THROW(index.get(nodes.front().first - 1), osmium::not_found);
  EXPECT_EQ(index.get(nodes.front().first), nodes.front().second);
}

TEST(OsmPackedLocationsTest, PositionsComeBackByIdWhateverTheGapsAndCoordinates) {
  const auto nodes = Nodes();
  PackedLocations index;
  // The ids arrive ascending, so the lookups have to work without a call to sort().
  for (const auto& [id, location] : nodes) index.set(id, location);
  ExpectHolds(index, nodes);
  // The 43 large steps carry the ids beyond 3.6e11, so a table indexed directly by id could not
  // stay under these 4 MiB.
  EXPECT_LT(index.used_memory(), 4u << 20);
  index.clear();
  EXPECT_EQ(index.size(), 0u);
  EXPECT_FALSE(index.get_noexcept(nodes.front().first).is_defined());
}

TEST(OsmPackedLocationsTest, IdsSetOutOfOrderAreFoundAfterSortingAndTheLastPositionOfAnIdWins) {
  auto nodes = Nodes();
  PackedLocations index;
  // Every third node late, in reverse, and the first node set again at another place.
  for (size_t i = 0; i < nodes.size(); ++i) {
    if (i % 3 != 1) index.set(nodes[i].first, nodes[i].second);
  }
  for (size_t i = nodes.size(); i-- > 0;) {
    if (i % 3 == 1) index.set(nodes[i].first, nodes[i].second);
  }
  nodes[0].second = osmium::Location(7, 8);
  index.set(nodes[0].first, nodes[0].second);
  // sort() has to run before the lookups. 302 calls of set for 301 ids came before it, and
  // ExpectHolds wants a size of 301, so the older position of the first id must no longer count.
  index.sort();
  ExpectHolds(index, nodes);
}

TEST(OsmFeatureStoreTest, ObjectsComeBackAsTheyWereAdded) {
  Feature way;
  way.source = osm2mcts::kSourceStreet;
  auto tag = [](uint16_t key, mbt::ValueForm form, int32_t number, std::string text,
                std::optional<std::pair<uint32_t, uint32_t>> auxPosition) {
    mbt::Tag t;
    t.key = key;
    t.form = form;
    t.number = number;
    t.text = std::move(text);
    t.auxPosition = auxPosition;
    return t;
  };
  // The values strain a compact encoding: -70000 does not fit 16 bits, 65000 is near the top of
  // the key's type, and the text is built with an explicit length of 6 because a plain C string
  // would end at the zero byte after "Rue".
  way.tags = {tag(3, mbt::ValueForm::kNumber, -70000, "", std::nullopt),
              tag(9, mbt::ValueForm::kString, 0, std::string("Rue\0 x", 6), std::nullopt),
              tag(65000, mbt::ValueForm::kAux, 0, "aux", std::make_pair(12u, 4u))};
  way.point = {1, 2};
  way.label = {0xffffffffu, 0};
  // The first ring jumps across the full 32-bit range in both directions between neighbouring
  // points, and a second ring shows that ring boundaries survive.
  way.outer = {{{0, 0xffffffffu}, {0xffffffffu, 0}, {5, 5}}, {{10, 20}, {11, 19}}};
  way.inner = {{{3, 3}, {4, 3}, {4, 4}}};
  way.bounds = Bounds2Ci{{{0, 0}, {0xffffffffu, 0xffffffffu}}};
  way.area = true;
  Feature relation;
  relation.source = osm2mcts::kSourceRelation;
  relation.members = {{0, 1}, {0xffffffffu, 255}};
  const Feature empty;

  FeatureStore store;
  // A geometry larger than a chunk of the store's own.
  Feature large = way;
  large.outer.assign(1, osm2mcts::Points(300000));
  // The largest x is 299999 * 7919 = 2375692081, which passes INT32_MAX but still fits unsigned,
  // so the cast loses nothing.
  for (size_t i = 0; i < large.outer[0].size(); ++i) large.outer[0][i] = {static_cast<unsigned>(i * 7919), 1u << 31};
  // The way is added again after the large object to show that the store carries on properly
  // behind it. Equal objects are not merged: the second copy gets index 4.
  const std::vector<Feature> added = {way, relation, empty, large, way};
  for (uint32_t i = 0; i < added.size(); ++i) EXPECT_EQ(store.Add(added[i]), i);
  ASSERT_EQ(store.size(), added.size());
  for (uint32_t i = 0; i < added.size(); ++i) {
    SCOPED_TRACE(i);
    const Feature& want = added[i];
    const Feature got = store.Get(i);
    EXPECT_EQ(got.source, want.source);
    EXPECT_EQ(got.area, want.area);
    EXPECT_EQ(got.point, want.point);
    EXPECT_EQ(got.label, want.label);
    EXPECT_EQ(got.bounds.b[0], want.bounds.b[0]);
    EXPECT_EQ(got.bounds.b[1], want.bounds.b[1]);
    EXPECT_EQ(got.outer, want.outer);
    EXPECT_EQ(got.inner, want.inner);
    EXPECT_EQ(got.members, want.members);
    // Members, Geometry and head each read part of an object without Get, and must agree with what
    // was added.
    EXPECT_EQ(store.Members(i), want.members);
    // Stops the test on a count mismatch, before the loop could index past the end of got.tags.
    ASSERT_EQ(got.tags.size(), want.tags.size());
    for (size_t t = 0; t < want.tags.size(); ++t) {
      EXPECT_EQ(got.tags[t].key, want.tags[t].key);
      EXPECT_EQ(got.tags[t].form, want.tags[t].form);
      EXPECT_EQ(got.tags[t].number, want.tags[t].number);
      EXPECT_EQ(got.tags[t].text, want.tags[t].text);
      EXPECT_EQ(got.tags[t].auxPosition, want.tags[t].auxPosition);
    }
    std::vector<osm2mcts::Points> outer, inner;
    store.Geometry(i, &outer, &inner);
    EXPECT_EQ(outer, want.outer);
    EXPECT_EQ(inner, want.inner);
    EXPECT_EQ(store.head(i).kind(), want.kind());
  }
}

}  // namespace
