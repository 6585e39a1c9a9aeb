// A map area chosen in the region browser of the launched application on its sample data:
// the option is offered for a district of Monaco, the area is stored and its saved-map
// pass completes, and the area is listed and removed in the offline maps screen.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/base/Localization.h"
#include "app/datasets/DataManifest.h"
#include "app/datasets/DataPackage.h"
#include "app/datasets/MapDataset.h"
#include "app/datasets/screens/OfflineMapsViewController.h"
#include "app/datasets/screens/PDBPlaceDetailViewController.h"
#include "app/search/PDBPlaceResultsManager.h"
#include "app/shell/VexilAppDelegate+Network.h"
#include "app/toolkit/QVTableViewModel.h"
#include "platform/reach/Reachability.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "tests/app/shell/LaunchedDelegate.h"
#include "tests/support/TouchDriver.h"

namespace {

namespace fs = std::filesystem;
using Browser = PDBPlaceDetailViewController;
using OfflineMapsReachTest = VexilAppDelegateTest;

// Taps a row the way a finger would, scrolled into view first.
void TapRow(const std::shared_ptr<ui::Window>& window, ui::TableView& table, ui::IndexPath path) {
  // Rows measure themselves as they come into view, which moves the ones below: scroll
  // until the row stays put.
  for (int i = 0; i < 3; ++i) {
    table.scrollToRowAtIndexPath(path, ui::TableViewScrollPosition::Middle, false);
    ui::testing::settle();
  }
  const ui::Rect r = table.rectForRowAtIndexPath(path);
  testsupport::TouchDriver(window).tap(table.convertPointToView({r.midX(), r.midY()}, nullptr));
}

// The children row of the place of that name, if the screen lists it.
std::optional<ui::IndexPath> ChildRow(Browser& screen, const std::string& name) {
  auto& manager = *screen.resultsManager();
  for (int64_t s = 0; s < screen.model()->sectionCount(); ++s) {
    if (screen.model()->infoForSection(s)->key() != Browser::kChildrenSectionKey) continue;
    for (int64_t r = 0; r < screen.model()->rowCountForSection(s); ++r) {
      const result_t* result =
          manager.resultForIndexPath(size_t(screen.model()->infoForSection(s)->offset()), size_t(r));
      if (result && result->payload.place && result->payload.place->name == name) return ui::IndexPath{s, r};
    }
  }
  return std::nullopt;
}

TEST_F(OfflineMapsReachTest, MonacosMapIsChosenForADistrictDownloadedAndListedInOfflineMaps) {
  makeSandbox();
  launchOn(ui::UserInterfaceIdiom::Phone);
  dismissLaunchAlerts();
  const std::shared_ptr<ui::NavigationController> stack = openMenu();
  ASSERT_TRUE(stack);
  const std::shared_ptr<ui::Window> window = plain->window();

  // The menu's maps entry opens the root of the region browser; Europe, Monaco, then its
  // district La Condamine.
  sharedAppDelegate().presentSearchViewControllerAllMaps();
  settleAll();
  auto root = std::dynamic_pointer_cast<Browser>(stack->topViewController());
  ASSERT_TRUE(root);
  ASSERT_TRUE(root->isRootMapsScreen());
  std::shared_ptr<Browser> country;
  for (const char* name : {"Europe", "Monaco", "La Condamine"}) {
    auto screen = std::dynamic_pointer_cast<Browser>(stack->topViewController());
    ASSERT_TRUE(screen);
    if (screen->title() == "Monaco") country = screen;
    std::optional<ui::IndexPath> row = ChildRow(*screen, name);
    ASSERT_TRUE(row) << name;
    TapRow(window, *screen->tableView(), *row);
    settleAll();
  }
  // The sample's maps know the tiles of Monaco and of its districts. The package's box is
  // the map extract's, which the district lies in; the country as the places database
  // bounds it (its towns' squares) reaches past the box, so it is not offered there.
  ASSERT_TRUE(country);
  EXPECT_TRUE(country->hasDownloadAbility());
  EXPECT_TRUE(country->mapPackageOptions().empty());
  auto district = std::dynamic_pointer_cast<Browser>(stack->topViewController());
  ASSERT_TRUE(district);
  ASSERT_EQ(district->title(), "La Condamine");
  const PDBPlace* place = district->place().ref;
  ASSERT_TRUE(place);
  ASSERT_TRUE(district->hasDownloadAbility());
  ASSERT_EQ(district->mapPackageOptions().size(), 1u);
  EXPECT_EQ(district->mapPackageOptions()[0]->package()->name(), "monaco");
  ASSERT_TRUE(district->navigationItem()->rightBarButtonItem());

  // The district's tiles, as the maps' tile maps list them, are on the device already.
  std::vector<std::string> fragments;
  for (const auto& dataset : plain->manifest()->packageWithName("monaco")->datasets()) {
    auto map = std::dynamic_pointer_cast<MapDataset>(dataset);
    if (!map) continue;
    map->retainPMap();
    map->enumerateTDsForKey(static_cast<uint32_t>(place->id), [&](tile_descriptor_t tile) {
      map->fileFragments(fragments, tile);
      return false;
    });
    map->releasePMap();
  }
  ASSERT_FALSE(fragments.empty());
  for (const std::string& fragment : fragments) EXPECT_TRUE(fs::exists(DataManager::dataFolder() + fragment));

  // On Wi-Fi, choosing the option stores the area; the saved-map pass finds every tile
  // there and marks the area downloaded.
  plain->network()->inetReachability()->setStatusForTesting(reach::ReachableViaWiFi);
  plain->network()->wifiReachability()->setStatusForTesting(reach::ReachableViaWiFi);
  settleAll();
  const std::string key = Browser::MapCacheKeyForPlace(place);
  const int64_t options = district->model()->indexOfSectionWithKey(Browser::kDownloadSectionKey);
  ASSERT_NE(options, QVTableViewModelSection::NotFound);
  district->didSelectRowAtIndexPath(district->tableView().get(), {options, 0});
  SettingsManager& settings = *SettingsManager::sharedManager();
  EXPECT_EQ(settings.mapCacheOptionsForKey(key),
            std::optional<ns::Value::Array>(ns::Value::Array{ns::Value(std::string("monaco"))}));
  const std::string cached = LocalizedString("MapData.Cached");
  ASSERT_TRUE(testsupport::waitFor([&] {
    testsupport::runUntilIdle();
    return settings.mapCacheStatusForKey(key) == MapCacheStatusDownloaded;
  })) << log;
  settleAll();
  EXPECT_EQ(plain->cacheStatusLabelForPDB(place), std::optional<std::string>(cached));
  auto cell = district->tableView()->cellForRowAtIndexPath({options, 0});
  ASSERT_TRUE(cell);
  EXPECT_EQ(cell->accessoryType(), ui::TableViewCellAccessoryType::Checkmark);

  // The offline maps screen lists the area; deleting its row removes it.
  sharedAppDelegate().presentOfflineMapsViewController();
  settleAll();
  auto offline = std::dynamic_pointer_cast<OfflineMapsViewController>(stack->topViewController());
  ASSERT_TRUE(offline);
  ASSERT_EQ(offline->places().size(), 1u);
  EXPECT_EQ(offline->places()[0], place);
  auto row = offline->tableView()->cellForRowAtIndexPath({0, 0});
  ASSERT_TRUE(row);
  EXPECT_EQ(row->textLabel()->text(), "La Condamine");
  EXPECT_NE(row->detailTextLabel()->text().find(cached), std::string::npos);
  offline->commitEditingStyle(offline->tableView().get(), ui::TableViewCellEditingStyle::Delete, {0, 0});
  settleAll();
  EXPECT_TRUE(offline->places().empty());
  EXPECT_EQ(settings.mapCacheStatusForKey(key), MapCacheStatusNone);
  EXPECT_FALSE(settings.mapCacheOptionsForKey(key));
  sharedAppDelegate().closeMenuAnimatedCompletion(false, nullptr);
  settleAll();
}

}  // namespace
