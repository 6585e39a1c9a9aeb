#include "app/search/ResultsManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "app/base/String+ICU.h"
#include "base/WorldCoordinates.h"
#include "platform/dispatch/Queue.h"
#include "tests/support/MainQueuePump.h"
#include "tests/support/TemporarySandbox.h"

namespace {

// 2,000 synthetic names from syllables, plus a few with accents, at positions along a
// line; the collection can be slowed down to make cancellation observable.
class TestManager : public ResultsManager {
 public:
  explicit TestManager(bool background) : ResultsManager("TestManager"), background_(background) {}

  bool backgroundAllowed() const override { return background_; }
  std::vector<SortOrder> sortOptions() const override { return {ByName, ByDistance}; }
  void collectResults() override {
    static const char* const kSyllables[] = {"ka", "lo", "mi", "ne", "su", "ta", "ri", "po", "da", "ve"};
    for (int i = 0; i < 2000; ++i) {
      std::string name = kSyllables[i % 10];
      name += kSyllables[(i / 10) % 10];
      name += kSyllables[(i / 100) % 10];
      name += " " + std::to_string(i);
      name[0] = char(name[0] - 'a' + 'A');
      Add(name.c_str(), uint32_t(i) * 1000);
    }
    Add("ZÜRICH", 5000000);
    Add("Café Central", 6000000);
  }
  void filterResults(std::unique_ptr<ResultsSet> set) override {
    filterRuns++;
    if (slow) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ResultsManager::filterResults(std::move(set));
  }

  std::atomic<int> filterRuns{0};
  bool slow = false;

 private:
  void Add(const char* name, uint32_t x) {
    result_t r;
    r.x = x;
    r.y = 1000;
    r.name = allocateNameUTF8(name);
    collectResult(&r);
  }
  bool background_;
};

class RecordingDelegate : public ResultsManagerDelegate {
 public:
  void displayResultsChanged(ResultsManager* manager) override {
    changes++;
    onMain = onMain && dispatch::isMainThread();
    counts.push_back(manager->getDisplayResultsCount());
  }
  void activeStateChanged(ResultsManager* manager) override { activeChanges.push_back(manager->active()); }

  int changes = 0;
  bool onMain = true;
  std::vector<size_t> counts;
  std::vector<bool> activeChanges;
};

std::vector<std::string> Titles(const ResultsManager& m) {
  std::vector<std::string> titles;
  for (const result_t* r : m.getDisplayResults()) titles.push_back(*m.titleForResult(r));
  return titles;
}

class ResultsManagerTest : public testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    manager = std::make_shared<TestManager>(GetParam());
    manager->setDelegate(delegate);
  }
  // Until everything queued so far has run: a marker goes behind it on the work queue
  // (the main thread never waits on that queue, it pumps).
  void WaitIdle() {
    auto done = std::make_shared<std::atomic<bool>>(false);
    dispatch::async(manager->backgroundAllowed() ? manager->searchQueue() : dispatch::mainQueue(),
                    [done] { *done = true; });
    ASSERT_TRUE(testsupport::waitFor([&] { return done->load() && !manager->active(); }));
    testsupport::runUntilIdle();
  }

  std::shared_ptr<TestManager> manager;
  std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
};

TEST_P(ResultsManagerTest, ACollectionShowsEveryResultAndReportsActivity) {
  EXPECT_EQ(manager->searchQueue()->label(), "com.quenvale.search.TestManager");
  manager->reloadData();
  EXPECT_TRUE(manager->active());
  WaitIdle();
  EXPECT_EQ(manager->getDisplayResultsCount(), 2002u);
  EXPECT_TRUE(manager->hasCollectionResults());
  EXPECT_EQ(delegate->changes, 1);
  EXPECT_TRUE(delegate->onMain);
  EXPECT_EQ(delegate->activeChanges, (std::vector<bool>{true, false}));
  // By name with letter sections: "Ka..." before "Lo...", digits of the same stem by value.
  EXPECT_GT(manager->numberOfSections(), 5u);
  EXPECT_EQ(*manager->titleForHeaderInSection(0), "C");
  EXPECT_EQ(manager->sectionIndexTitles()->front(), kTableViewIndexSearch);
}

TEST_P(ResultsManagerTest, TwoRapidSearchesDeliverOnlyTheSecond) {
  manager->reloadData();
  WaitIdle();
  delegate->counts.clear();
  int before = delegate->changes;
  manager->slow = true;
  manager->performSearch(std::string("kaka"));
  // The rows shown before the words go at once; nothing of the first search is delivered.
  EXPECT_EQ(delegate->counts, std::vector<size_t>{0});
  manager->performSearch(std::string(" Zürich "));
  WaitIdle();
  EXPECT_EQ(delegate->changes, before + 2);
  EXPECT_EQ(delegate->counts, (std::vector<size_t>{0, 1}));
  EXPECT_EQ(Titles(*manager), std::vector<std::string>{"ZÜRICH"});
  EXPECT_EQ(*manager->searchText(), " Zürich ");
  EXPECT_EQ(manager->preparedSearchString(), std::string("zurich\0\0", 8));
}

TEST_P(ResultsManagerTest, SearchWordsAndTheDistanceFilterNarrowTheResults) {
  manager->reloadData();
  WaitIdle();
  manager->performSearch(std::string("cafe"));
  WaitIdle();
  EXPECT_EQ(Titles(*manager), std::vector<std::string>{"Café Central"});
  manager->performSearch(std::string("a bc"));  // the one-letter word is dropped
  WaitIdle();
  EXPECT_EQ(manager->getDisplayResultsCount(), 0u);
  manager->performSearch(std::string("1999"));
  WaitIdle();
  EXPECT_EQ(Titles(*manager), std::vector<std::string>{"Veveve 1999"});

  // A radius of 2000 units around x = 10000: the results at 8000 to 12000, both ends in.
  manager->setMapCenter({10000.5, 1000.25});
  manager->setSearchRadius(2000);
  manager->performSearch(std::nullopt);
  WaitIdle();
  EXPECT_EQ(manager->getDisplayResultsCount(), 5u);
  EXPECT_EQ(manager->currentSearchBounds(), (Bounds2Cd{{{8000.5, -999.75}, {12000.5, 3000.25}}}));
  // Search bounds instead: the cells whose centres lie inside.
  manager->setSearchRadius(0);
  manager->setSearchBounds({{{2999.6, 0}, {5000.4, 2000}}});
  manager->performSearch(std::nullopt);
  WaitIdle();
  EXPECT_EQ(manager->getDisplayResultsCount(), 2u);  // 3000 and 4000; 5000's centre is outside
}

TEST_P(ResultsManagerTest, EndingAndClearing) {
  manager->reloadData();
  WaitIdle();
  manager->performSearch(std::string("1999"));
  WaitIdle();
  int changes = delegate->changes;
  manager->endSearchWithCompletion(nullptr);
  WaitIdle();
  EXPECT_EQ(delegate->changes, changes);
  EXPECT_EQ(manager->getDisplayResultsCount(), 1u);
  EXPECT_FALSE(manager->searchText());
  bool called = false;
  manager->endSearchWithCompletion([&] { called = dispatch::isMainThread(); });
  WaitIdle();
  EXPECT_TRUE(called);

  manager->clearDisplayResults();
  WaitIdle();
  EXPECT_EQ(delegate->changes, changes + 1);
  EXPECT_FALSE(manager->hasDisplayResults());
  EXPECT_TRUE(manager->hasCollectionResults());
  EXPECT_EQ(manager->numberOfSections(), 0u);

  manager->clearData();
  WaitIdle();
  EXPECT_FALSE(manager->hasCollectionResults());
}

// A reload of a list that shows results empties it at once, before the results it points
// at go, and tells the delegate in that same turn; the new results follow.
TEST_P(ResultsManagerTest, AReloadEmptiesTheShownListInTheSameTurn) {
  manager->reloadData();
  WaitIdle();
  ASSERT_EQ(manager->getDisplayResultsCount(), 2002u);
  delegate->counts.clear();
  manager->reloadData();
  EXPECT_EQ(delegate->counts, std::vector<size_t>{0});
  EXPECT_EQ(manager->numberOfSections(), 0u);
  EXPECT_EQ(manager->resultForIndexPath(0, 0), nullptr);
  EXPECT_FALSE(std::isfinite(manager->distanceForResult(nullptr)));
  WaitIdle();
  EXPECT_EQ(delegate->counts, (std::vector<size_t>{0, 2002}));
}

INSTANTIATE_TEST_SUITE_P(MainAndBackground, ResultsManagerTest, testing::Bool());

TEST(ResultsManagerBaseTest, SortOrdersAndDisplayAccessors) {
  auto manager = std::make_shared<TestManager>(false);
  EXPECT_EQ(manager->sortOrder(), ByName);  // the first offered
  manager->setSortOrder(ByDate);            // not offered: ignored
  EXPECT_EQ(manager->sortOrder(), ByName);
  manager->setSortOrder(ByDistance);
  EXPECT_EQ(manager->sortOrder(), ByDistance);
  auto base = std::make_shared<ResultsManager>();
  EXPECT_EQ(base->sortOrder(), ByName);
  base->setSortOrder(ByDistance);
  EXPECT_EQ(base->sortOrder(), ByName);

  EXPECT_EQ(manager->numberOfSections(), 0u);
  EXPECT_EQ(manager->resultForIndexPath(0, 0), nullptr);
  // One result by distance: one section and a single index title, which shows no index.
  manager->reloadData();
  testsupport::runUntilIdle();
  manager->setMapCenter({0.5, 1000.5});
  manager->setSearchRadius(1);
  manager->performSearch(std::nullopt);
  testsupport::runUntilIdle();
  ASSERT_EQ(manager->getDisplayResultsCount(), 1u);
  EXPECT_EQ(manager->numberOfSections(), 1u);
  EXPECT_EQ(*manager->titleForHeaderInSection(0), "< 100m");
  EXPECT_EQ(manager->numberOfResultsInSection(0), 1u);
  EXPECT_EQ(manager->resultForIndexPath(0, 0)->x, 0u);
  EXPECT_EQ(manager->resultForIndexPath(0, 1), nullptr);
  EXPECT_FALSE(manager->sectionIndexTitles());
  EXPECT_FALSE(manager->titleForHeaderInSection(1));
  EXPECT_EQ(manager->sectionOffsetForIndex(3), 3u);
}

TEST(ResultsManagerBaseTest, DistanceTexts) {
  testsupport::TemporarySandbox sandbox(ORVANTA_BUNDLE_DIR);
  auto manager = std::make_shared<TestManager>(false);
  Vec2Ci center = LonLatToWorldCi(0, 0);
  manager->setMapCenter({double(center.x), double(center.y)});
  // On the equator: metres per unit 0.009330691929342804.
  result_t near, far;
  near.x = center.x + 107173;  // about 1 km
  near.y = center.y;
  far.x = center.x + 128607000;  // about 1200 km
  far.y = center.y;
  EXPECT_NEAR(manager->distanceForResult(&near), 1000, 1);
  ASSERT_TRUE(manager->distanceAndLocationStringForResult(&near));
  EXPECT_EQ(manager->distanceAndLocationStringForResult(&near)->rfind("↑\u2009", 0), 0u);
  EXPECT_FALSE(manager->distanceAndLocationStringForResult(&far));  // no location, too far
  std::optional<std::string> away = manager->distanceStringForResult(&far);
  ASSERT_TRUE(away);
  EXPECT_EQ(away->substr(away->size() - 5), " away");
}

}  // namespace
