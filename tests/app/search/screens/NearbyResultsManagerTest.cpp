// The nearby search over the sample's Monaco maps, checked against a plain scan of the
// same tiles; the show-all group's name; many searches started and cancelled while the
// tile workers run; the data reloaded while a collection runs.
#include "app/search/screens/NearbyResultsManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "app/UDB/UserListing.h"
#include "app/base/Localization.h"
#include "data/FilterParser.h"
#include "data/MBTReader.h"
#include "data/LocalizedFeature.h"
#include "data/MapData.h"
#include "data/MetadataSet.h"
#include "platform/ns/String.h"
#include "tests/app/search/screens/NearbySampleFixture.h"
#include "tests/support/MainQueuePump.h"

namespace {

using nearbytest::MonacoCentre;

class NearbyResultsManagerTest : public nearbytest::NearbySampleTest {
 protected:
  // A manager searching the radius in metres around Monaco's harbour.
  std::shared_ptr<NearbyResultsManager> Manager(const NearbyCategory* category, double metres) {
    auto manager = std::make_shared<NearbyResultsManager>();
    manager->setMapCenter(MonacoCentre());
    mpc = MetersPerWorldUnitAt(MonacoCentre());
    manager->setSearchRadius(metres / mpc);
    manager->setCurrentCategory(category);
    return manager;
  }
  static bool Finish(NearbyResultsManager& manager) {
    return testsupport::waitFor([&] { return !manager.active(); }, 600);
  }
  // The category's view of a tile with its label points, as the search reads it; each
  // read once.
  RefPtr<VectorMapData> LabelPointView(DataProvider& provider, tile_descriptor_t tile, const NearbyCategory* category) {
    const auto key = std::make_tuple(&provider, tile.zoom, tile.x, tile.y, category);
    if (auto found = views.find(key); found != views.end()) return found->second;
    MBTLoadContext context;
    context.tile = tile;
    context.labelPointsOnly = true;
    RefPtr<VectorMapData> data = provider.LoadTile(context);
    EXPECT_TRUE(context.labelPointsOnly) << "the sample's tiles carry label points";
    RefPtr<VectorMapData> view;
    if (data)
      view = VectorMapData::CreateFiltered(data.get(), category ? category->filter.get() : nullptr,
                                           category && category->type >= 0 ? uint8_t(category->type) : 255);
    views.emplace(key, view);
    return view;
  }
  std::map<std::tuple<DataProvider*, uint32_t, int32_t, int32_t, const NearbyCategory*>, RefPtr<VectorMapData>> views;
  // A point's point, a way's label point (the whole way's, the same in every tile it
  // crosses); nothing for a relation.
  static std::optional<Vec2Ci> PointOf(const map_obj_t* object) {
    switch (MapObjectKind(object)) {
      case 0:
        return static_cast<const poi_t*>(object)->pt;
      case 1:
        return WayOuterPaths(static_cast<const way_t*>(object))[0].points[0];
      default:
        return std::nullopt;
    }
  }
  // Who a feature is, whichever tile holds it: its text identity (source and tags) and
  // its point above; a relation is its identity alone.
  static std::string Identity(const map_obj_t* object) {
    std::string id;
    if (!FormatMapObjectId(object, &id)) return "?";
    const std::optional<Vec2Ci> at = PointOf(object);
    return at ? id + " @" + std::to_string(at->x) + "," + std::to_string(at->y) : id;
  }
  // The named features of the category's view of every searchable tile within the
  // radius, by source name: what a search should find, found the slow way. Each feature
  // counts once however many tiles hold a piece of it (by its identity above); a point
  // or a way is within the radius by its point or label point, a relation when one of
  // its tiles' pieces is, taken at its middle kept inside its tile.
  std::multiset<std::string> PlainScan(const NearbyCategory* category, double metres, const char* sourceName) {
    std::map<std::string, std::string> features;
    const Vec2Cd c = MonacoCentre();
    const double r = metres / mpc;
    const Bounds2Cd area{{{c.x - r, c.y - r}, {c.x + r, c.y + r}}};
    for (const std::shared_ptr<Dataset>& dataset : manifest->activeActivity()->providerDatasets()) {
      auto map = std::dynamic_pointer_cast<MapDataset>(dataset);
      if (!map || !map->provider() || !map->hasTag("searchable")) continue;
      RefPtr<DataProvider> provider = map->provider();
      provider->EnumerateTilesInBounds(
          [&](tile_descriptor_t tile) {
            RefPtr<VectorMapData> view = LabelPointView(*provider, tile, category);
            const data_source_t* source = find_ds(sourceName);
            const map_obj_list_t* list = view && source ? view->lists[source->id] : nullptr;
            const uint16_t nameKey = view ? view->metadata->FindKey("name") : 0;
            const uint32_t side = uint32_t(uint64_t(1) << (32 - tile.zoom));
            const uint32_t x0 = uint32_t(tile.x) * side, y0 = uint32_t(tile.y) * side;
            for (uint32_t j = 0; list && j < list->count; ++j) {
              const map_obj_t* object = list->objects[j];
              const Vec2Ci middle = GetMapObjectCenter(object, &tile);
              const Vec2Ci at = PointOf(object).value_or(
                  Vec2Ci{std::clamp(middle.x, x0, x0 + side - 1), std::clamp(middle.y, y0, y0 + side - 1)});
              const double dx = double(at.x) - uint32_t(c.x), dy = double(at.y) - uint32_t(c.y);
              if (dx * dx + dy * dy > r * r) continue;
              std::string name = GetLocalizedFeatureText(object, nameKey);
              if (!name.empty()) features.emplace(Identity(object), name);
            }
            return false;
          },
          area);
    }
    std::multiset<std::string> names;
    for (const auto& [id, name] : features) names.insert(name);
    return names;
  }
  // The feature a displayed result stands for, found again in its tile's label points.
  std::string IdentityOf(const NearbyResultsManager& manager, const result_t* result,
                         const NearbyCategory* category) {
    const NearbyStores::DSDS& pair = manager.displayStores().dsds.at(result->payload.value & 0xff);
    const tile_descriptor_t tile = pair.first->TileAtPoint({result->x, result->y});
    RefPtr<VectorMapData> view = LabelPointView(*pair.first, tile, category);
    const map_obj_list_t* list = view ? view->lists[pair.second] : nullptr;
    const uint32_t index = uint32_t(result->payload.value) >> 8;
    if (!list || index >= list->count) return "(not found)";
    return Identity(list->objects[index]);
  }
  std::string SourceOf(const NearbyResultsManager& manager, const result_t* result) {
    const NearbyStores::DSDS& pair = manager.displayStores().dsds.at(result->payload.value & 0xff);
    return ds_entry(pair.second)->name;
  }
  static std::string Name(const result_t* result) { return ns::toUTF8(result->name); }
  // "Restaurant", or with the cuisine: "Restaurant: Italian".
  static bool IsRestaurant(const NearbyResultsManager& manager, const result_t* result) {
    return manager.descriptionForResult(result).value_or("").starts_with("Restaurant");
  }

  double mpc = 1;
};

TEST_F(NearbyResultsManagerTest, RestaurantsWithinTwoKilometresNearestFirstWithNamesAndTypes) {
  ASSERT_TRUE(manifest);
  const NearbyCategory* restaurants = Category("Food", "Restaurant");
  ASSERT_TRUE(restaurants);
  auto manager = Manager(restaurants, 2000);
  manager->setSortOrder(ByDistance);
  manager->reloadData();
  ASSERT_TRUE(Finish(*manager));

  const std::vector<const result_t*>& results = manager->getDisplayResults();
  ASSERT_GE(results.size(), 5u);
  std::multiset<std::string> named;
  double last = 0;
  for (const result_t* result : results) {
    const double distance = manager->distanceForResult(result);
    EXPECT_LE(distance, 2001) << Name(result);
    EXPECT_GE(distance, last) << Name(result) << " comes after a farther result";
    last = distance;
    EXPECT_FALSE(Name(result).empty());
    EXPECT_NE(manager->descriptionForResult(result), LocalizedString("Category.Other")) << Name(result);
    EXPECT_NE(manager->imageForResult(result), nullptr);
    if (SourceOf(*manager, result) == "poi") named.insert(Name(result));
  }
  // Every named restaurant point of the tiles within the radius, and no other.
  EXPECT_EQ(named, PlainScan(restaurants, 2000, "poi"));

  // A result turns back into a listing of its feature.
  RefPtr<UserListing> listing = manager->recoverObjectForResult(results.front());
  ASSERT_TRUE(listing);
  ASSERT_NE(listing->mapObject(), nullptr);
  EXPECT_EQ(listing->Location(), (Vec2Ci{results.front()->x, results.front()->y}));
  manager->finalizeRecovery();
}

TEST_F(NearbyResultsManagerTest, AddressSymbolAdminAndStopAreaSourcesNeverAppear) {
  ASSERT_TRUE(manifest);
  auto manager = Manager(nullptr, 1500);
  manager->reloadData();
  ASSERT_TRUE(Finish(*manager));
  ASSERT_TRUE(manager->hasDisplayResults());
  std::set<std::string> sources;
  for (const result_t* result : manager->getDisplayResults()) sources.insert(SourceOf(*manager, result));
  // The sample has named boundaries there, which would be listed but for the rule.
  ASSERT_FALSE(PlainScan(nullptr, 1500, "osm_admin").empty());
  for (const char* excluded : {"osm_address", "osm_symbols", "osm_admin", "osm_transit_stop_areas"})
    EXPECT_EQ(sources.count(excluded), 0u) << excluded;
  EXPECT_GT(sources.size(), 1u) << "points, ways and relations of several sources qualify without a category";

  // With poiOnly only sources of point kind.
  manager->setPoiOnly(true);
  manager->reloadData();
  ASSERT_TRUE(Finish(*manager));
  ASSERT_TRUE(manager->hasDisplayResults());
  for (const result_t* result : manager->getDisplayResults())
    EXPECT_EQ(ds_kind(manager->displayStores().dsds.at(result->payload.value & 0xff).second), 0);
}

// A feature that crosses many tiles is listed once: a commune's boundary relation has a
// piece in each tile it crosses, a road or a park a cut in each. Every feature of the
// searched sources is found, by name, as the plain scan finds it.
TEST_F(NearbyResultsManagerTest, EachFeatureIsListedOnceHoweverManyTilesItCrosses) {
  ASSERT_TRUE(manifest);
  auto manager = Manager(nullptr, 3000);
  manager->reloadData();
  ASSERT_TRUE(Finish(*manager));
  const std::vector<const result_t*>& results = manager->getDisplayResults();
  ASSERT_GT(results.size(), 100u);
  std::map<std::string, std::vector<std::string>> listed;  // identity: names as listed
  std::map<std::string, std::multiset<std::string>> namedBySource;
  size_t relations = 0, ways = 0;
  for (const result_t* result : results) {
    const std::string identity = IdentityOf(*manager, result, nullptr);
    const NearbyStores::DSDS& pair = manager->displayStores().dsds.at(result->payload.value & 0xff);
    const tile_descriptor_t tile = pair.first->TileAtPoint({result->x, result->y});
    listed[identity].push_back(Name(result) + " (" + pair.first->name + " " + std::to_string(tile.zoom) + "/" +
                               std::to_string(tile.x) + "/" + std::to_string(tile.y) + ")");
    const std::string source = SourceOf(*manager, result);
    const int kind = ds_kind(manager->displayStores().dsds.at(result->payload.value & 0xff).second);
    relations += kind == 2;
    ways += kind == 1;
    // Results without a name carry their type text instead; the scan counts names.
    if (Name(result) != manager->descriptionForResult(result)) namedBySource[source].insert(Name(result));
  }
  for (const auto& [identity, names] : listed)
    EXPECT_EQ(names.size(), 1u) << testing::PrintToString(names) << " stand for one feature: " << identity;
  EXPECT_GT(relations, 5u);
  EXPECT_GT(ways, 50u);
  for (const auto& [source, names] : namedBySource)
    EXPECT_EQ(names, PlainScan(nullptr, 3000, source.c_str())) << source;
}

TEST_F(NearbyResultsManagerTest, AWayCategoryListsAStreetCutIntoManyWaysOnce) {
  ASSERT_TRUE(manifest);
  MetadataSet* osm = FindMetadataSet("osm");
  ASSERT_TRUE(osm);
  NearbyCategory streets;
  streets.name = "Streets";
  streets.type = 1;
  streets.filter = ParseFeatureFilter("[highway]", osm);
  ASSERT_TRUE(streets.filter);
  auto manager = Manager(&streets, 1500);
  manager->reloadData();
  ASSERT_TRUE(Finish(*manager));

  std::set<std::tuple<std::string, std::string, ui::Image*>> seen;
  std::multiset<std::string> listed;
  for (const result_t* result : manager->getDisplayResults()) {
    EXPECT_TRUE(
        seen.insert({Name(result), *manager->descriptionForResult(result), manager->imageForResult(result).get()})
            .second)
        << Name(result) << " is listed twice";
    listed.insert(Name(result));
  }
  // The maps do cut streets into pieces: some name stands on several ways.
  size_t pieces = 0;
  std::set<std::string> names;
  for (const char* source : {"osm_street", "way"}) {
    for (const std::string& name : PlainScan(&streets, 1500, source)) {
      ++pieces;
      names.insert(name);
    }
  }
  EXPECT_GT(pieces, names.size());
  EXPECT_FALSE(listed.empty());
}

TEST_F(NearbyResultsManagerTest, ACategoryWordBringsInEveryResultOfThatCategory) {
  ASSERT_TRUE(manifest);
  auto manager = Manager(Category("Food"), 2000);
  manager->reloadData();
  ASSERT_TRUE(Finish(*manager));
  size_t restaurants = 0;
  for (const result_t* result : manager->getDisplayResults()) restaurants += IsRestaurant(*manager, result);
  ASSERT_GT(restaurants, 0u);

  manager->performSearch("restaurant");
  ASSERT_TRUE(Finish(*manager));
  size_t found = 0, namedOtherwise = 0;
  for (const result_t* result : manager->getDisplayResults()) {
    if (!IsRestaurant(*manager, result)) continue;
    ++found;
    std::string lower = Name(result);
    for (char& ch : lower) ch = char(std::tolower(static_cast<unsigned char>(ch)));
    namedOtherwise += lower.find("restaurant") == std::string::npos;
  }
  EXPECT_EQ(found, restaurants);
  EXPECT_GT(namedOtherwise, 0u) << "the word matched categories, not only names";
}

TEST_F(NearbyResultsManagerTest, ShowAllGathersEveryDisplayedResultInAGroupNamedAfterTheCategory) {
  ASSERT_TRUE(manifest);
  const NearbyCategory* cafes = Category("Food", "Cafe");
  ASSERT_TRUE(cafes);
  auto manager = Manager(cafes, 2000);
  manager->reloadData();
  ASSERT_TRUE(Finish(*manager));
  ASSERT_TRUE(manager->hasDisplayResults());
  RefPtr<UserGroup> group;
  manager->recoverAllObjectsWithCompletion([&](RefPtr<UserGroup> made) { group = made; });
  ASSERT_TRUE(testsupport::waitFor([&] { return bool(group); }, 600));
  EXPECT_EQ(group->children().size(), manager->getDisplayResultsCount());
  EXPECT_EQ(group->name, LocalizedString("Category.Cafe"));
}

TEST_F(NearbyResultsManagerTest, ShowAllGroupNames) {
  NearbyCategory food;
  food.name = "restaurant";
  NearbyCategory all;
  all.name = "All";
  all.isAll = true;
  all.parent = &food;
  NearbyCategory unnamed;
  const std::string foodName = LocalizedString("Category.restaurant");
  const std::string prefix = LocalizedString("Search.Local.ShowAllSearchPrefix");
  ASSERT_NE(foodName, "Category.restaurant");
  ASSERT_NE(prefix, "Search.Local.ShowAllSearchPrefix");
  struct Case {
    const NearbyCategory* category;
    std::optional<std::string> text;
    std::string name;
  };
  const Case cases[] = {
      {&food, "pizza", foodName + ": 'pizza'"},
      {&food, std::nullopt, foodName},
      {&all, "pizza", foodName + ": 'pizza'"},
      {&unnamed, "pizza", prefix + ": 'pizza'"},
      {nullptr, std::nullopt, ""},
      {&unnamed, "", ""},
  };
  for (const Case& each : cases) {
    NearbyResultsManager manager;
    manager.setCurrentCategory(each.category);
    manager.setSearchText(each.text);
    EXPECT_EQ(manager.showAllGroupName(), each.name) << each.text.value_or("(none)");
  }
}

// Searches started and cancelled from the main thread while the tile workers run, the
// main thread asking the manager for its count (which takes the workers' lock) between
// turns of its run loop: a worker must never wait for the main thread while it holds
// that lock. The ctest time limit catches a deadlock.
TEST_F(NearbyResultsManagerTest, SearchesStartedAndCancelledWhileWorkersRunNeverDeadlock) {
  ASSERT_TRUE(manifest);
  auto manager = Manager(nullptr, 3000);
  for (int round = 0; round < 50; ++round) {
    manager->reloadData();
    for (int turn = 0; turn < 3; ++turn) {
      testsupport::runUntilIdle();
      (void)manager->collectedResultCount();
    }
    if (round % 2) manager->clearData();
  }
  manager->reloadData();
  ASSERT_TRUE(testsupport::waitFor(
      [&] {
        (void)manager->collectedResultCount();
        return !manager->active();
      },
      600));
  EXPECT_TRUE(manager->hasDisplayResults());
}

// The data reloaded on the main thread while a collection walks the tiles, as the
// application's rebuild does: another manifest handed out and the activity chosen again,
// over and over. The collection walks the maps that were there when it was asked for.
TEST_F(NearbyResultsManagerTest, DataReloadedDuringACollectionLeavesItsMapsAlone) {
  ASSERT_TRUE(manifest);
  const std::shared_ptr<DataManifest> reloaded = DataManifest::manifestWithPath(DataManager::localManifest());
  ASSERT_TRUE(reloaded);
  const std::string activity = manifest->activeActivity()->name();
  auto manager = Manager(nullptr, 3000);
  for (int round = 0; round < 3; ++round) {
    manager->reloadData();
    bool other = false;
    ASSERT_TRUE(testsupport::waitFor(
        [&] {
          other = !other;
          services->manifestForScreens = other ? reloaded : manifest;
          manifest->setActiveActivityName(activity);
          return !manager->active();
        },
        600));
    services->manifestForScreens = manifest;
    EXPECT_TRUE(manager->hasDisplayResults()) << "round " << round;
  }
}

}  // namespace

namespace {

// Rows of every kind around the harbour: a "yes" tag is named by its key ("Building",
// "Residential: Oneway"), never "Yes" alone or after a label, and a hotel that is also
// tagged building=yes reads as a hotel.
TEST_F(NearbyResultsManagerTest, TypeTextsNeverReadYes) {
  ASSERT_TRUE(manifest);
  std::multiset<std::string> types;
  for (const NearbyCategory* category : {static_cast<const NearbyCategory*>(nullptr), Category("Lodging")}) {
    auto manager = Manager(category, 2000);
    manager->setPoiOnly(false);
    manager->reloadData();
    ASSERT_TRUE(Finish(*manager));
    for (const result_t* result : manager->getDisplayResults()) {
      const std::string type = manager->descriptionForResult(result).value_or("");
      EXPECT_TRUE(type != "Yes" && !type.ends_with(": Yes")) << Name(result) << ": " << type;
      types.insert(type);
    }
  }
  EXPECT_GT(types.count("Building"), 100u);
  EXPECT_GT(types.count("Residential: Oneway"), 10u);
  EXPECT_GE(types.count("Hotel"), 2 * 15u);  // each hotel in both searches
}

}  // namespace
