// A map area chosen in the region browser of the launched application on its sample data:
// the option is offered for Monaco, whose bundled maps it removes from the device; chosen
// again, the area is stored, its saved-map pass fetches the missing tiles from the data
// servers the settings name, and the area is listed and removed in the offline maps screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <future>
#include <iostream>
#include <iterator>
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
#include "app/toolkit/EditableNameInfoGridTableViewCell.h"
#include "app/toolkit/QVTableViewModel.h"
#include "platform/reach/Reachability.h"
#include "platform/ui/Control.h"
#include "platform/ui/Label.h"
#include "platform/ui/StackView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "tests/app/shell/LaunchedDelegate.h"
#include "tests/support/DataServer.h"
#include "tests/support/GoldenImage.h"
#include "tests/support/TouchDriver.h"

namespace {

namespace fs = std::filesystem;
using Browser = PDBPlaceDetailViewController;

// Taps a row the way a finger would, scrolled into view first; the row's place in the
// table as it was tapped.
ui::Rect TapRow(const std::shared_ptr<ui::Window>& window, ui::TableView& table, ui::IndexPath path) {
  // Rows measure themselves as they come into view, which moves the ones below: scroll
  // until the row stays put.
  for (int i = 0; i < 3; ++i) {
    table.scrollToRowAtIndexPath(path, ui::TableViewScrollPosition::Middle, false);
    ui::testing::settle();
  }
  const ui::Rect r = table.rectForRowAtIndexPath(path);
  testsupport::TouchDriver(window).tap(table.convertPointToView({r.midX(), r.midY()}, nullptr));
  return r;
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

// The button a navigation bar draws with that title, searched through the bar's views.
std::shared_ptr<ui::Button> BarButtonTitled(ui::View& view, const std::string& title) {
  for (const std::shared_ptr<ui::View>& sub : view.subviews()) {
    auto button = std::dynamic_pointer_cast<ui::Button>(sub);
    if (button && !button->isHidden() && button->currentTitle() == title) return button;
    if (auto found = BarButtonTitled(*sub, title)) return found;
  }
  return nullptr;
}

class OfflineMapsReachTest : public VexilAppDelegateTest {
 protected:
  // The application launched on a phone with its menu open: the menu's stack.
  std::shared_ptr<ui::NavigationController> launchAndOpenMenu() {
    makeSandbox();
    launchOn(ui::UserInterfaceIdiom::Phone);
    dismissLaunchAlerts();
    return openMenu();
  }
  // The region browser of the launched application, opened from the menu and followed
  // through the children rows of those names; the screen on top.
  std::shared_ptr<Browser> browseTo(const std::shared_ptr<ui::NavigationController>& stack,
                                    const std::vector<std::string>& names) {
    sharedAppDelegate().presentSearchViewControllerAllMaps();
    settleAll();
    for (const std::string& name : names) {
      // The list fills from the places database off the main thread, and the overview's
      // map status arrives from the cache check whenever that ends: a row can move under
      // the finger between touch and lift, and the table rightly selects nothing. A
      // person taps again; so does this, saying why.
      std::shared_ptr<Browser> screen;
      bool found = false;
      int taps = 0;
      const bool opened = testsupport::waitFor([&] {
        settleAll();
        screen = std::dynamic_pointer_cast<Browser>(stack->topViewController());
        if (!screen || screen->resultsManager()->active()) return false;
        const std::optional<ui::IndexPath> row = ChildRow(*screen, name);
        found = row.has_value();
        if (!row) return false;
        ui::TableView& table = *screen->tableView();
        const ui::Rect tapped = TapRow(plain->window(), table, *row);
        ++taps;
        settleAll();
        if (stack->topViewController() != screen) return true;
        const std::optional<ui::IndexPath> now = ChildRow(*screen, name);
        std::cerr << "tap " << taps << " on " << name << " opened nothing; the row "
                  << (now && *now == *row && table.rectForRowAtIndexPath(*now) == tapped ? "stayed put" : "moved")
                  << '\n';
        return false;
      });
      if (!opened) {
        ADD_FAILURE() << (found ? "tapping the row " : "no row ") << name << " on "
                      << (screen ? screen->title() : "no region browser") << " opened nothing, " << taps << " taps";
        return nullptr;
      }
    }
    return std::dynamic_pointer_cast<Browser>(stack->topViewController());
  }
  // Taps the row of the region browser's top section that opens the offline maps, once
  // the table shows it.
  void tapOfflineMapsRow(Browser& browser) {
    const int64_t top = browser.model()->indexOfSectionWithKey(Browser::kTopSectionKey);
    ASSERT_NE(top, QVTableViewModelSection::NotFound);
    const ui::IndexPath row{top, 0};
    ASSERT_EQ(browser.model()->keyForIndexPath(row), std::optional<std::string>(Browser::kTopSectionOfflineMapsKey));
    ASSERT_TRUE(testsupport::waitFor([&] {
      settleAll();
      return browser.tableView()->numberOfRowsInSection(top) > 0;
    }));
    TapRow(plain->window(), *browser.tableView(), row);
  }
};

// France's map data reaches into the sample's tiles, but the country reaches far past
// the package's box: no option is offered, so no options header stands there either.
TEST_F(OfflineMapsReachTest, ACountryNoPackageHoldsHasNoEmptyOptionsSection) {
  const std::shared_ptr<ui::NavigationController> stack = launchAndOpenMenu();
  ASSERT_TRUE(stack);
  auto france = browseTo(stack, {"Europe", "France"});
  ASSERT_TRUE(france);
  ASSERT_EQ(france->title(), "France");
  EXPECT_TRUE(france->hasDownloadAbility());
  EXPECT_TRUE(france->mapPackageOptions().empty());
  EXPECT_EQ(france->model()->indexOfSectionWithKey(Browser::kDownloadSectionKey), QVTableViewModelSection::NotFound);
  for (int64_t s = 0; s < france->model()->sectionCount(); ++s) {
    EXPECT_GT(france->model()->rowCountForSection(s), 0) << *france->model()->infoForSection(s)->key();
  }
  sharedAppDelegate().closeMenuAnimatedCompletion(false, nullptr);
  settleAll();
}

// The text of the overview cell's first line: the place's map status.
std::string OverviewStatus(Browser& screen) {
  const int64_t section = screen.model()->indexOfSectionWithKey(Browser::kOverviewSectionKey);
  if (section == QVTableViewModelSection::NotFound) return "";
  auto cell = std::dynamic_pointer_cast<EditableNameInfoGridTableViewCell>(
      screen.cellForRowAtIndexPath(screen.tableView().get(), {section, 0}));
  if (!cell || cell->labelsContainer()->arrangedSubviews().empty()) return "";
  auto line = std::dynamic_pointer_cast<InfoGridLabelsView>(cell->labelsContainer()->arrangedSubviews().front());
  return line && line->singleLabel() ? line->singleLabel()->text() : "";
}

TEST_F(OfflineMapsReachTest, MonacosMapIsChosenDownloadedFromTheDataServerAndListedInOfflineMaps) {
  const std::shared_ptr<ui::NavigationController> stack = launchAndOpenMenu();
  ASSERT_TRUE(stack);
  const std::shared_ptr<ui::Window> window = plain->window();

  // The menu's maps entry opens the root of the region browser; Europe, then Monaco. The
  // sample's maps know Monaco's tiles and its package's box holds the country.
  auto country = browseTo(stack, {"Europe", "Monaco"});
  ASSERT_TRUE(country);
  ASSERT_EQ(country->title(), "Monaco");
  const PDBPlace* place = country->place().ref;
  ASSERT_TRUE(place);
  ASSERT_TRUE(country->hasDownloadAbility());
  ASSERT_EQ(country->mapPackageOptions().size(), 1u);
  EXPECT_EQ(country->mapPackageOptions()[0]->package()->name(), "monaco");
  ASSERT_TRUE(country->navigationItem()->rightBarButtonItem());

  // The country's tiles, as the maps' tile maps list them.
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
  ASSERT_GE(fragments.size(), 2u);
  // The first launch copied them in: the area is saved and downloaded, its option ticked.
  SettingsManager& settings = *SettingsManager::sharedManager();
  const std::string key = Browser::MapCacheKeyForPlace(place);
  const std::string cached = LocalizedString("MapData.Cached");
  EXPECT_EQ(settings.mapCacheStatusForKey(key), MapCacheStatusDownloaded);
  EXPECT_EQ(country->installedOptions(), std::optional<std::vector<std::string>>(std::vector<std::string>{"monaco"}));
  EXPECT_EQ(OverviewStatus(*country), cached);
  // The data servers the settings name have them, the first held back until the screens
  // have shown the download under way.
  testsupport::DataServer servers;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::vector<std::string> bodies;
  for (size_t i = 0; i < fragments.size(); ++i) {
    const std::string path = DataManager::dataFolder() + fragments[i];
    std::ifstream in(path, std::ios::binary);
    bodies.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    ASSERT_FALSE(bodies.back().empty()) << path;
    testsupport::HttpResponse answer;
    answer.body = bodies.back();
    answer.headers.emplace_back("X-QV-Content-MD5", testsupport::DataServer::md5Base64(answer.body));
    servers.server(testsupport::DataServerRole::Main)
        .route("GET", "/data" + fragments[i], [answer, released, held = i == 0](const testsupport::HttpRequest&) {
          if (held) released.wait();
          return answer;
        });
  }
  auto defaults = ns::UserDefaults::standardUserDefaults();
  for (const char* key : {DataManager::kDataServerBaseKey, "DataMirrorBase1", "DataMirrorBase2"}) {
    defaults->setObjectForKey(ns::Value(servers.base(testsupport::DataServerRole::Main)), key);
  }
  const int64_t options = country->model()->indexOfSectionWithKey(Browser::kDownloadSectionKey);
  ASSERT_NE(options, QVTableViewModelSection::NotFound);

  // Removing the option takes the area's maps off the device.
  country->didSelectRowAtIndexPath(country->tableView().get(), {options, 0});
  EXPECT_FALSE(settings.mapCacheOptionsForKey(key));
  EXPECT_TRUE(testsupport::waitFor([&] {
    testsupport::runUntilIdle();
    return std::none_of(fragments.begin(), fragments.end(),
                        [](const std::string& f) { return fs::exists(DataManager::dataFolder() + f); });
  })) << log;
  settleAll();
  EXPECT_EQ(plain->cacheStatusLabelForPDB(place), std::optional<std::string>(LocalizedString("MapData.NotCached")));

  // On Wi-Fi, choosing the option stores the area and the saved-map pass fetches what is
  // missing.
  plain->network()->inetReachability()->setStatusForTesting(reach::ReachableViaWiFi);
  plain->network()->wifiReachability()->setStatusForTesting(reach::ReachableViaWiFi);
  settleAll();
  country->didSelectRowAtIndexPath(country->tableView().get(), {options, 0});
  EXPECT_EQ(settings.mapCacheOptionsForKey(key),
            std::optional<ns::Value::Array>(ns::Value::Array{ns::Value(std::string("monaco"))}));
  const std::string downloading = "Downloading";
  EXPECT_TRUE(testsupport::waitFor([&] {
    settleAll();
    return OverviewStatus(*country).find(downloading) != std::string::npos;
  })) << OverviewStatus(*country)
      << "\n"
      << log;
  release.set_value();
  ASSERT_TRUE(testsupport::waitFor([&] {
    testsupport::runUntilIdle();
    return settings.mapCacheStatusForKey(key) == MapCacheStatusDownloaded;
  })) << log;
  settleAll();
  EXPECT_EQ(plain->cacheStatusLabelForPDB(place), std::optional<std::string>(cached));
  EXPECT_EQ(OverviewStatus(*country), cached);
  auto cell = country->tableView()->cellForRowAtIndexPath({options, 0});
  ASSERT_TRUE(cell);
  EXPECT_EQ(cell->accessoryType(), ui::TableViewCellAccessoryType::Checkmark);
  // The country with its option chosen and its map downloaded.
  EXPECT_TRUE(testsupport::ViewMatchesGolden(
      *window, 3, std::string(ORVANTA_TEST_DATA_DIR) + "/golden/region_country_options_phone.png"));
  for (size_t i = 0; i < fragments.size(); ++i) {
    std::ifstream in(DataManager::dataFolder() + fragments[i], std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), bodies[i]);
    EXPECT_EQ(servers.countRequests("/data" + fragments[i]), 1u) << fragments[i];
  }

  // The offline maps screen lists the area; deleting its row removes it.
  sharedAppDelegate().presentOfflineMapsViewController();
  settleAll();
  auto offline = std::dynamic_pointer_cast<OfflineMapsViewController>(stack->topViewController());
  ASSERT_TRUE(offline);
  ASSERT_EQ(offline->places().size(), 1u);
  EXPECT_EQ(offline->places()[0], place);
  auto row = offline->tableView()->cellForRowAtIndexPath({0, 0});
  ASSERT_TRUE(row);
  EXPECT_EQ(row->textLabel()->text(), "Monaco");
  EXPECT_NE(row->detailTextLabel()->text().find(cached), std::string::npos);
  offline->commitEditingStyle(offline->tableView().get(), ui::TableViewCellEditingStyle::Delete, {0, 0});
  settleAll();
  EXPECT_TRUE(offline->places().empty());
  EXPECT_EQ(settings.mapCacheStatusForKey(key), MapCacheStatusNone);
  EXPECT_FALSE(settings.mapCacheOptionsForKey(key));
  sharedAppDelegate().closeMenuAnimatedCompletion(false, nullptr);
  settleAll();
}

// The offline maps screen, reached from the menu's maps entry through the region
// browser's offline maps row, stands on the menu's stack with the way back drawn in its
// bar, titled with the region browser's title; pressing it returns to the region browser.
TEST_F(OfflineMapsReachTest, OfflineMapsFromTheMenuGoBackToTheRegionBrowser) {
  const std::shared_ptr<ui::NavigationController> stack = launchAndOpenMenu();
  ASSERT_TRUE(stack);
  const std::shared_ptr<ui::Window> window = plain->window();
  sharedAppDelegate().presentSearchViewControllerAllMaps();
  settleAll();
  auto browser = std::dynamic_pointer_cast<Browser>(stack->topViewController());
  ASSERT_TRUE(browser);
  // The first launch's Monaco is the one saved area: the row gives its size, and the list
  // it opens holds it.
  const int64_t top = browser->model()->indexOfSectionWithKey(Browser::kTopSectionKey);
  ASSERT_NE(top, QVTableViewModelSection::NotFound);
  ASSERT_TRUE(testsupport::waitFor([&] {
    settleAll();
    return browser->tableView()->numberOfRowsInSection(top) > 0;
  }));
  std::shared_ptr<ui::TableViewCell> row = browser->tableView()->cellForRowAtIndexPath({top, 0});
  ASSERT_TRUE(row);
  EXPECT_EQ(row->textLabel()->text(), LocalizedString("MapDetailView.DownloadedMaps"));
  EXPECT_EQ(row->detailTextLabel()->text(), "~1 MB");
  tapOfflineMapsRow(*browser);
  settleAll();
  auto offline = std::dynamic_pointer_cast<OfflineMapsViewController>(stack->topViewController());
  ASSERT_TRUE(offline);
  ASSERT_EQ(offline->places().size(), 1u);
  EXPECT_STREQ(offline->places()[0]->name, "Monaco");
  const size_t depth = stack->viewControllers().size();
  EXPECT_TRUE(testsupport::ViewMatchesGolden(
      *window, 3, std::string(ORVANTA_TEST_DATA_DIR) + "/golden/offline_maps_from_menu_phone.png"));

  std::shared_ptr<ui::Button> back = BarButtonTitled(*stack->navigationBar(), browser->title());
  ASSERT_TRUE(back) << "no way back in the bar of the offline maps";
  const ui::Rect frame = back->convertRectToView(back->bounds(), nullptr);
  testsupport::TouchDriver(window).tap({frame.midX(), frame.midY()});
  settleAll();
  EXPECT_EQ(stack->topViewController(), browser);
  EXPECT_EQ(stack->viewControllers().size(), depth - 1);
  sharedAppDelegate().closeMenuAnimatedCompletion(false, nullptr);
  settleAll();
}

}  // namespace
