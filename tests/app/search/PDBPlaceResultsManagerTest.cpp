/*
 * Drives the results managers for places and guides as a list screen would: choose a place,
 * reload, optionally search or sort, then read titles, descriptions and detail screens from the
 * display results. Loading and searching finish asynchronously, on a search queue or on the main
 * queue depending on the manager's mode, so each such step is followed by a wait before results
 * are read. The place trees are built with the writer, serialized and loaded, and each result's
 * place points into the loaded tree, which the test keeps alive.
 */
#include "app/search/PDBPlaceResultsManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

#include "app/UDB/TransientUserObjects.h"
#include "platform/dispatch/Queue.h"
#include "tests/app/search/SyntheticWorld.h"
#include "tests/support/MainQueuePump.h"
#include "tests/support/TemporarySandbox.h"

namespace {

using placestest::City;
using placestest::Node;
using placestest::SyntheticWorld;

// The returned pointer owns the whole tree; places taken from it are plain pointers that are valid
// only while it lives.
std::shared_ptr<WorldPDBPlace> Load(const PDBWriterPlace& root) {
  auto world = std::make_shared<WorldPDBPlace>();
  std::string bytes = SerializePlacesDatabase(root);
  EXPECT_TRUE(world->LoadBytes(bytes.data(), bytes.size()));
  return world;
}

// Queues a marker behind the work already waiting on the manager's queue, then waits until the
// marker has run and the manager is no longer active. The final pump delivers what is still
// pending on the main queue.
void WaitIdle(ResultsManager& manager) {
  // Shared with the queued block, which may still run after a timed-out wait has left this
  // function.
  auto done = std::make_shared<std::atomic<bool>>(false);
  dispatch::async(manager.backgroundAllowed() ? manager.searchQueue() : dispatch::mainQueue(),
                  [done] { *done = true; });
  ASSERT_TRUE(testsupport::waitFor([&] { return done->load() && !manager.active(); }));
  testsupport::runUntilIdle();
}

// Sorted, so that callers compare which places are listed and not their display order. Each result
// must have a title, because the optional is dereferenced unchecked.
std::vector<std::string> Titles(const ResultsManager& m) {
  std::vector<std::string> titles;
  for (const result_t* r : m.getDisplayResults()) titles.push_back(*m.titleForResult(r));
  std::sort(titles.begin(), titles.end());
  return titles;
}

// Without the recursive setting a place lists its direct children only: Denmark gives its two
// regions and none of their cities. In this mode the manager does not use the background, so the
// wait goes through the main queue.
TEST(PDBPlaceResultsManagerTest, ACountryListsItsRegions) {
  std::shared_ptr<WorldPDBPlace> world = Load(SyntheticWorld());
  auto manager = std::make_shared<PDBPlaceResultsManager>();
  EXPECT_EQ(manager->sortOptions(), (std::vector<SortOrder>{ByName, ByDistance, BySize}));
  EXPECT_FALSE(manager->backgroundAllowed());
  const PDBPlace* denmark = world->nonLeafChildren[0].child(0);
  manager->setCurrentPlace({denmark, world});
  manager->reloadData();
  WaitIdle(*manager);
  EXPECT_EQ(Titles(*manager), (std::vector<std::string>{"Jutland", "Zealand"}));

  // Index 1 relies on the results being ordered by name, Jutland before Zealand.
  const result_t* zealand = manager->getDisplayResults()[1];
  EXPECT_EQ(zealand->payload.place->id, 100);
  std::optional<ResultInfoScreen> screen = manager->infoViewControllerForResult(zealand);
  ASSERT_TRUE(screen);
  EXPECT_EQ(screen->className, "PDBPlaceDetailViewController");
  EXPECT_EQ(screen->place.ref, zealand->payload.place);
  EXPECT_EQ(screen->place.world, world);
  RefPtr<UserObject> object = manager->userObjectForResult(zealand);
  ASSERT_TRUE(object);
  EXPECT_EQ(object->kind, UK_PDB_PLACE);
}

TEST(PDBPlaceResultsManagerTest, TheRootRecursiveListsEveryPlace) {
  std::shared_ptr<WorldPDBPlace> world = Load(SyntheticWorld());
  auto manager = std::make_shared<PDBPlaceResultsManager>();
  manager->setRecursive(true);
  EXPECT_TRUE(manager->backgroundAllowed());
  manager->setCurrentPlace({world.get(), world});
  manager->reloadData();
  WaitIdle(*manager);
  // The tree holds 16 places, and the root being searched is not among its own results.
  EXPECT_EQ(manager->getDisplayResultsCount(), 15u);
  std::vector<std::string> titles = Titles(*manager);
  EXPECT_NE(std::find(titles.begin(), titles.end(), "Copenhagen, Zealand"), titles.end());
  // A title adds the parent's name, except that a continent does not add Earth, as the next check
  // shows.
  EXPECT_NE(std::find(titles.begin(), titles.end(), "Denmark, Europe"), titles.end());
  EXPECT_NE(std::find(titles.begin(), titles.end(), "Europe"), titles.end());

  // Largest first by size.
  manager->setSortOrder(BySize);
  manager->performSearch(std::nullopt);
  WaitIdle(*manager);
  // Read from the display results directly, because Titles would sort the order under test away.
  EXPECT_EQ(*manager->titleForResult(manager->getDisplayResults()[0]), "Asia");

  // A search radius of 10 km around Copenhagen: only Copenhagen itself.
  Vec2Ci copenhagen = LonLatToWorldCi(12.5683, 55.6761);
  // Positions are whole map units; adding 0.5 aims at the middle of the unit.
  manager->setMapCenter({copenhagen.x + 0.5, copenhagen.y + 0.5});
  // A map unit covers about 0.00933 m at the equator and shrinks with the cosine of the latitude.
  // At 55.68 degrees north that is about 0.00526 m, so 10 km are about 1.9 million units.
  double unitsPer10km = 10000 / (0.009330691929342804 * std::cos(55.6761 * M_PI / 180));
  manager->setSearchRadius(unitsPer10km);
  manager->reloadData();
  WaitIdle(*manager);
  EXPECT_EQ(Titles(*manager), std::vector<std::string>{"Copenhagen, Zealand"});
}

// The city York in the region New has both words in its combined title but only one in its own
// name, so "new york" must not find it.
TEST(PDBPlaceResultsManagerTest, WordsMatchOnlyThePlacesOwnName) {
  PDBWriterPlace earth = Node(0, "Earth", "--");
  // Add returns the child inside its parent, which lets a chain go one level down per call. The
  // reference stays usable here because later calls add below the country and not beside it.
  PDBWriterPlace& us = earth.Add(Node(1, "North America", "NA")).Add(Node(2, "United States", "US"));
  us.Add(Node(3, "New York State", "US-NY")).Add(City(4, "New York", -74.006, 40.7128, 8000000));
  us.Add(Node(5, "New", "US-XX")).Add(City(6, "York", -76.7277, 39.9626, 44000));
  ComputePlaceBounds(&earth);
  std::shared_ptr<WorldPDBPlace> world = Load(earth);
  auto manager = std::make_shared<PDBPlaceResultsManager>();
  manager->setRecursive(true);
  manager->setCurrentPlace({world.get(), world});
  manager->reloadData();
  WaitIdle(*manager);
  EXPECT_EQ(manager->getDisplayResultsCount(), 6u);
  manager->performSearch(std::string("new york"));
  WaitIdle(*manager);
  EXPECT_EQ(Titles(*manager), (std::vector<std::string>{"New York State, United States", "New York, New York State"}));
}

// Two places of one name, the region of Monaco and its city in the search over the world,
// are told apart by their rows: the title says the name once, the detail which kind of
// place each is and where. The children of one place need no such line.
TEST(PDBPlaceResultsManagerTest, PlacesOfOneNameSayWhichKindTheyAre) {
  testsupport::TemporarySandbox sandbox(ORVANTA_BUNDLE_DIR);
  PDBWriterPlace earth = Node(0, "Earth", "--");
  PDBWriterPlace& monaco = earth.Add(Node(1, "Europe", "EU")).Add(Node(2, "Monaco", "MC"));
  // This reference points into the country's children, so the region's cities are added before the
  // next region joins that list and may move it.
  PDBWriterPlace& region = monaco.Add(Node(3, "Monaco", "MC-MC"));
  region.Add(City(4, "Monaco", 7.4246, 43.7384, 38000));
  region.Add(City(5, "La Rousse", 7.4290, 43.7450, 3000));
  monaco.Add(Node(6, "Monaco-Ville", "MC-MV")).Add(City(7, "Monaco-Ville", 7.4200, 43.7310, 1000));
  ComputePlaceBounds(&earth);
  std::shared_ptr<WorldPDBPlace> world = Load(earth);
  auto manager = std::make_shared<PDBPlaceResultsManager>();
  manager->setRecursive(true);
  manager->setCurrentPlace({world.get(), world});
  manager->reloadData();
  WaitIdle(*manager);
  manager->performSearch(std::string("monaco"));
  WaitIdle(*manager);
  // La Rousse lies in Monaco but does not carry the word in its own name, so it has no row. The
  // city Monaco is not titled "Monaco, Monaco", while Monaco-Ville's detail names both its region
  // and the country because they differ.
  std::vector<std::string> rows;
  for (const result_t* r : manager->getDisplayResults())
    rows.push_back(*manager->titleForResult(r) + " | " + manager->descriptionForResult(r).value_or("-"));
  std::sort(rows.begin(), rows.end());
  EXPECT_EQ(rows, (std::vector<std::string>{
                      "Monaco | City in Monaco",
                      "Monaco | Region in Monaco",
                      "Monaco, Europe | Country in Europe",
                      "Monaco-Ville | City in Monaco-Ville, Monaco",
                      "Monaco-Ville, Monaco | Region in Monaco",
                  }));

  // One place's children: all of one kind, no line.
  manager->setRecursive(false);
  manager->setCurrentPlace({world->nonLeafChildren[0].child(0), world});
  manager->reloadData();
  WaitIdle(*manager);
  // Without this an empty list would let the loop below pass without checking anything.
  ASSERT_GT(manager->getDisplayResultsCount(), 0u);
  for (const result_t* r : manager->getDisplayResults()) EXPECT_FALSE(manager->descriptionForResult(r));
}

// Returns its names out of alphabetical order, so finding Paris first shows that the manager sorts
// them, and counts the cache flushes.
class FakeGuides : public GuidesDatasetList {
 public:
  std::vector<std::string> getGuidesList() override { return {"Rome", "Paris"}; }
  void flushCache() override { flushed++; }
  int flushed = 0;
};

TEST(GuidesResultsManagerTest, GuidesHaveNoDistanceAndOpenTheirViewer) {
  auto guides = std::make_shared<FakeGuides>();
  {
    // The manager lives in this inner block, so the flush count is read after it is gone and the
    // main queue has been drained.
    auto manager = std::make_shared<GuidesResultsManager>(guides);
    manager->reloadData();
    WaitIdle(*manager);
    ASSERT_EQ(manager->getDisplayResultsCount(), 2u);
    const result_t* paris = manager->getDisplayResults()[0];
    EXPECT_EQ(*manager->titleForResult(paris), "Paris");
    // A guide has no position: its distance is NaN and both distance texts are absent, instead of
    // showing a zero.
    EXPECT_TRUE(std::isnan(manager->distanceForResult(paris)));
    EXPECT_FALSE(manager->distanceStringForResult(paris));
    EXPECT_FALSE(manager->distanceAndLocationStringForResult(paris));
    std::optional<ResultInfoScreen> screen = manager->infoViewControllerForResult(paris);
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->className, "GuideViewController");
    EXPECT_EQ(screen->guideName, "Paris");
  }
  testsupport::runUntilIdle();
  EXPECT_EQ(guides->flushed, 1);
}

}  // namespace
