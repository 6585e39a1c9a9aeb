// The nearby screen over the sample's Monaco maps: the category levels, a leaf's results,
// the radius choices, and the blockers in their order.
#include "app/search/screens/NearbyViewController.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/base/Localization.h"
#include "app/search/screens/NearbyResultsManager.h"
#include "app/settings/SettingsManager.h"
#include "platform/ui/Label.h"
#include "tests/app/search/screens/NearbySampleFixture.h"
#include "tests/app/search/screens/SearchScreenFixture.h"

namespace {

using nearbytest::ChildIndex;

// Drives the nearby screen in a real window over the loaded sample and checks its category levels,
// its radius conversion and its blocker texts. The constructor loads the sample into the recording
// services, so a test begins with a manifest, categories and the map at zoom 15. Tests put a
// screen up with Show, go down the levels by tapping rows, and wait for the results manager before
// they read results. Settings and the data manager are shared state, so the constructor sets them
// and the destructor takes the screens down before the data.
class NearbyScreenTest : public searchtest::SearchScreenTest {
 protected:
  NearbyScreenTest() {
    // The data manager must be ready before sample.Load, which copies the sample into its data
    // folder and opens its local manifest.
    DataManager::resetForTesting();
    DataManager::initializeDataManager();
    DataManager::setDefaultLanguage("en");
    sample.Load(*app);
    // The setting is an index into the radius options, not a distance: 0 picks the first option,
    // while -1 stands for the current map.
    SettingsManager::sharedManager()->setLocalSearchRadius(0);
    map->setZoomLevel(15);
    Settle();
  }
  ~NearbyScreenTest() override {
    // The screens are dropped and the pending work drained while the sample's dataset factories
    // and the data manager still stand.
    window->setRootViewController(nullptr);
    testsupport::runUntilIdle();
    nearbytest::SampleData::Unload();
    DataManager::resetForTesting();
  }
  // The blocker's text, or "" while it is hidden.
  static std::string Blocker(NearbyViewController& screen) {
    // Text left in a hidden label counts as no blocker.
    return screen.blockerView()->isHidden() ? std::string() : screen.blockerLabel()->text();
  }
  void WaitForResults(NearbyViewController& screen) {
    SettleBackground([&] { return !screen.resultsManager()->active(); });
  }

  // Keeps the category tree alive; the tests hold raw NearbyCategory pointers into it.
  nearbytest::SampleData sample;
};

TEST_F(NearbyScreenTest, TheRootListsTheCategoriesAndALeafListsItsFeaturesNearestFirst) {
  // With the hint marked as shown, the radius hint does not cover the list, which both the empty
  // blocker check and the golden image need.
  SettingsManager::sharedManager()->setHintDisplayed("Hint.LocalSearchRadius");
  auto root = NearbyViewController::create();
  Show(root);
  EXPECT_EQ(root->title(), LocalizedString("Search.Local.Title"));
  EXPECT_FALSE(root->isShowingNearbyResults());
  EXPECT_EQ(root->stateIdentityKey(), std::nullopt);
  EXPECT_EQ(Blocker(*root), "");
  const NearbyCategory* top = sample.categories->rootCategory();
  const int64_t categorySection = root->model()->indexOfSectionWithKey(kCategorySectionKey);
  ASSERT_GE(categorySection, 0);
  EXPECT_EQ(root->tableView()->numberOfRowsInSection(categorySection), int64_t(top->subCats.size()));
  EXPECT_TRUE(MatchesGolden("nearby_categories_phone", 3));

  // Food, then its restaurants: a leaf lists at once.
  const int64_t food = ChildIndex(top, "Food");
  // ChildIndex gives -1 for a missing name, and size_t(-1) below would index far outside subCats.
  ASSERT_GE(food, 0);
  Tap(*root->tableView(), {categorySection, food});
  auto foodScreen = std::dynamic_pointer_cast<NearbyViewController>(navigation->topViewController());
  ASSERT_TRUE(foodScreen);
  EXPECT_EQ(foodScreen->title(), LocalizedString("Category.Food"));
  const int64_t restaurants = ChildIndex(top->subCats[size_t(food)].get(), "Restaurant");
  ASSERT_GE(restaurants, 0);
  Tap(*foodScreen->tableView(), {foodScreen->model()->indexOfSectionWithKey(kCategorySectionKey), restaurants});
  auto leaf = std::dynamic_pointer_cast<NearbyViewController>(navigation->topViewController());
  ASSERT_TRUE(leaf);
  // Had the tap pushed nothing, the top screen would still be foodScreen and the cast would
  // succeed, so the two must differ.
  ASSERT_NE(leaf, foodScreen);
  EXPECT_TRUE(leaf->isShowingNearbyResults());
  EXPECT_EQ(leaf->stateIdentityKey(), "Nearby.Results");
  WaitForResults(*leaf);
  const NearbyResultsManager& manager = leaf->nearbyManager();
  ASSERT_GE(manager.getDisplayResultsCount(), 2u);
  EXPECT_EQ(manager.currentCategory(), top->subCats[size_t(food)]->subCats[size_t(restaurants)].get());
  EXPECT_TRUE(leaf->showsShowAllOption());
  EXPECT_TRUE(MatchesGolden("nearby_results_phone", 3));
}

TEST_F(NearbyScreenTest, RadiusOptionsFollowTheDistanceUnit) {
  EXPECT_EQ(NearbyViewController::options(0), (std::vector<int>{2, 8, 32, 64, 128}));
  EXPECT_EQ(NearbyViewController::options(1), (std::vector<int>{1, 5, 20, 40, 80}));
  EXPECT_EQ(NearbyViewController::options(2), (std::vector<int>{1, 5, 20, 40, 80}));
  // Option 3 of unit 1 is 40, so the product is 40 miles, about 64373.76 metres.
  EXPECT_DOUBLE_EQ(NearbyViewController::metersPerUnit(1) * NearbyViewController::options(1)[3],
                   40 * 1609.3439999999998);
  EXPECT_EQ(NearbyViewController::metersPerUnit(2), 1852);

  SettingsManager::sharedManager()->setHintDisplayed("Hint.LocalSearchRadius");
  auto root = NearbyViewController::create();
  Show(root);
  root->chooseRadiusIndex(3);
  EXPECT_EQ(SettingsManager::sharedManager()->localSearchRadius(), 3);
  // Index 3 gives 64 in the first unit's options, hence 64000 metres, which mpc() turns into the
  // map's own units.
  EXPECT_DOUBLE_EQ(root->currentSearchRadius(), 64000 / root->mpc());
  root->chooseRadiusIndex(-1);
  EXPECT_EQ(root->currentSearchRadius(), 0);
  EXPECT_EQ(root->radiusButton()->title(), LocalizedString("Search.Local.RadiusOption.CurrentMap.Short"));
}

TEST_F(NearbyScreenTest, BlockersInTheirOrder) {
  // Maps here: the radius hint, once; a second screen does not show it again.
  auto first = NearbyViewController::create();
  Show(first);
  EXPECT_EQ(Blocker(*first), LocalizedString("Hint.LocalSearchRadius"));
  auto second = NearbyViewController::create();
  Show(second);
  EXPECT_EQ(Blocker(*second), "");
  // True means that nothing blocks the screen.
  EXPECT_TRUE(second->adjustBlocker());

  // No map data under the search area.
  map->setMapCenter(LonLatToWorldCd(2.29448, 48.85837));
  EXPECT_FALSE(second->adjustBlocker());
  EXPECT_EQ(Blocker(*second), LocalizedString("Search.Local.AllDataMissing"));

  // The map shows more than ten times the searched square.
  map->setMapCenter(searchtest::kMonaco);
  map->setZoomLevel(8);
  EXPECT_FALSE(second->adjustBlocker());
  EXPECT_EQ(Blocker(*second), LocalizedString("Search.Local.Unavailable"));

  // No categories at all comes first.
  app->manifestForScreens = nullptr;
  // The map is still at zoom 8, so the previous blocker's condition holds as well and this one has
  // to win over it.
  EXPECT_FALSE(second->adjustBlocker());
  EXPECT_EQ(Blocker(*second), LocalizedString("Search.Local.Unsupported"));
}

}  // namespace
