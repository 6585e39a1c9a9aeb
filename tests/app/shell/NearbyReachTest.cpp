// The nearby search, the address form and the coordinate entry, reached from the launched
// application's menu presenters, each handing what the user picks to the delegate.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/search/screens/AddressSearch.h"
#include "app/search/screens/CoordinatesViewController.h"
#include "app/search/ResultsManager.h"
#include "app/search/screens/NearbyViewController.h"
#include "app/search/screens/OmniSearchController.h"
#include "app/shell/MenuViewController.h"
#include "app/toolkit/ImageTableViewCell.h"
#include "app/mapscreen/MapViewController.h"
#include "app/shell/VexilAppDelegate+MapHosting.h"
#include "mapview/MapView.h"
#include "app/base/Localization.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/SearchController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "tests/app/shell/LaunchedDelegate.h"
#include "tests/support/MainQueuePump.h"
#include "tests/support/TouchDriver.h"

namespace {

using NearbyReachTest = VexilAppDelegateTest;

TEST_F(NearbyReachTest, TheMenuOpensNearbyAddressAndCoordinateScreensPickingForTheDelegate) {
  makeSandbox();
  launchOn(ui::UserInterfaceIdiom::Phone);
  dismissLaunchAlerts();
  const std::shared_ptr<ui::NavigationController> stack = openMenu();
  ASSERT_TRUE(stack);

  sharedAppDelegate().presentSearchViewControllerNearby();
  settleAll();
  auto nearby = std::dynamic_pointer_cast<NearbyViewController>(stack->topViewController());
  ASSERT_TRUE(nearby);
  EXPECT_EQ(nearby->userObjectSelectorDelegate(), plain->objectSelector());
  // The radius button, pressed as a finger does: every choice names its unit.
  std::shared_ptr<ui::View> radius = ui::BarItemView(*nearby->radiusButton());
  ASSERT_TRUE(radius);
  testsupport::TouchDriver(current()->window()).tap(radius->convertPointToView(
      {radius->bounds().midX(), radius->bounds().midY()}, nullptr));
  settleAll();
  std::shared_ptr<ui::AlertController> sheet = ui::testing::topmostAlert();
  ASSERT_TRUE(sheet);
  std::vector<std::string> choices;
  for (const auto& action : sheet->actions()) choices.push_back(action->title());
  EXPECT_EQ(choices, (std::vector<std::string>{LocalizedString("Search.Local.RadiusOption.CurrentMap"), "2 km",
                                               "8 km", "32 km", "64 km", "128 km", LocalizedString("Cancel")}));
  ASSERT_TRUE(sheet->pressActionWithTitle("8 km"));
  settleAll();
  EXPECT_EQ(nearby->radiusButton()->title(), "8 km");

  sharedAppDelegate().presentSearchViewControllerAddress();
  settleAll();
  auto address = std::dynamic_pointer_cast<AddressFormViewController>(stack->topViewController());
  ASSERT_TRUE(address);
  EXPECT_EQ(address->userObjectSelectorDelegate(), plain->objectSelector());

  sharedAppDelegate().presentSearchViewControllerCoordinates();
  settleAll();
  auto coordinates = std::dynamic_pointer_cast<CoordinatesViewController>(stack->topViewController());
  ASSERT_TRUE(coordinates);
  EXPECT_EQ(coordinates->userObjectSelectorDelegate(), plain->objectSelector());

  sharedAppDelegate().closeMenuAnimatedCompletion(false, nullptr);
  settleAll();
}

// Nearby's panel at the first launch, on a phone and on a tablet, stands above the
// category rows, never over one, and each row takes a finger at its middle.
TEST_F(NearbyReachTest, TheZoomInPanelStandsAboveTheRowsWhichTakeTaps) {
  for (const ui::UserInterfaceIdiom idiom : {ui::UserInterfaceIdiom::Phone, ui::UserInterfaceIdiom::Tablet}) {
    const bool phone = idiom == ui::UserInterfaceIdiom::Phone;
    SCOPED_TRACE(phone ? "phone" : "tablet");
    launchForPictures(idiom);
    // The phone's menu stack, or the tablet's sidebar.
    const std::shared_ptr<ui::NavigationController> menu = phone ? openMenu() : nullptr;
    ui::NavigationController* stack = phone ? menu.get() : &current()->mapHosting()->sidebar()->navigation();
    ASSERT_TRUE(stack);
    sharedAppDelegate().presentSearchViewControllerNearby();
    settleAll();
    answerAlerts();
    auto root = std::dynamic_pointer_cast<NearbyViewController>(stack->topViewController());
    ASSERT_TRUE(root);
    // The radius hint of the first visit, or the panel that asks to zoom in.
    ASSERT_FALSE(root->blockerView()->isHidden());
    const std::shared_ptr<ui::View> panel = root->blockerLabel()->superview();
    const ui::Rect panelRect = panel->convertRectToView(panel->bounds(), nullptr);
    const ui::Rect listRect = root->tableView()->convertRectToView(root->tableView()->bounds(), nullptr);
    const int64_t categories = root->model()->indexOfSectionWithKey(kCategorySectionKey);
    ASSERT_GE(categories, 0);
    int64_t reached = 0;
    for (int64_t row = 0; row < root->tableView()->numberOfRowsInSection(categories); ++row) {
      const ui::Rect rect =
          root->tableView()->convertRectToView(root->tableView()->rectForRowAtIndexPath({categories, row}), nullptr);
      if (rect.midY() >= listRect.maxY()) continue;  // scrolled out of sight
      const std::shared_ptr<ui::TableViewCell> cell = root->tableView()->cellForRowAtIndexPath({categories, row});
      ASSERT_TRUE(cell);
      EXPECT_FALSE(ui::RectIntersectsRect(rect, panelRect)) << cell->textLabel()->text() << " lies under the panel";
      const std::shared_ptr<ui::View> hit = current()->window()->hitTest({rect.midX(), rect.midY()}, nullptr);
      EXPECT_TRUE(hit && (hit == cell || hit->isDescendantOfView(cell.get()))) << cell->textLabel()->text();
      ++reached;
    }
    EXPECT_GE(reached, 5);
    if (phone) sharedAppDelegate().closeMenuAnimatedCompletion(false, nullptr);
    settleAll();
    quit();
  }
}

// The launched application's nearby rows over the sample's harbour: a hotel that is also
// tagged building=yes reads as a hotel, and no row's type reads "Yes" alone or after a
// label.
TEST_F(NearbyReachTest, NearbyRowsNameTheirTypeNeverAYes) {
  makeSandbox();
  launchOn(ui::UserInterfaceIdiom::Phone);
  dismissLaunchAlerts();
  ASSERT_TRUE(current()->ovOpenURL("quenmap://l/43.7384/7.4246/16/"));
  settleAll();
  const std::shared_ptr<ui::NavigationController> stack = openMenu();
  ASSERT_TRUE(stack);
  sharedAppDelegate().presentSearchViewControllerNearby();
  settleAll();
  auto root = std::dynamic_pointer_cast<NearbyViewController>(stack->topViewController());
  ASSERT_TRUE(root);
  const int64_t categories = root->model()->indexOfSectionWithKey(kCategorySectionKey);
  ASSERT_GE(categories, 0);
  int64_t lodging = -1;
  for (int64_t row = 0; row < root->tableView()->numberOfRowsInSection(categories); ++row) {
    if (root->tableView()->cellForRowAtIndexPath({categories, row})->textLabel()->text() ==
        LocalizedString("Category.Lodging"))
      lodging = row;
  }
  ASSERT_GE(lodging, 0);
  const ui::Rect row = root->tableView()->rectForRowAtIndexPath({categories, lodging});
  const ui::Point at = root->tableView()->convertPointToView({row.midX(), row.midY()}, nullptr);
  // The radius hint of the first visit stands above the list: the first tap on a row
  // both dismisses it and opens the row.
  ASSERT_FALSE(root->blockerView()->isHidden());
  testsupport::TouchDriver(current()->window()).tap(at);
  settleAll();
  EXPECT_TRUE(root->blockerView()->isHidden());
  auto leaf = std::dynamic_pointer_cast<NearbyViewController>(stack->topViewController());
  ASSERT_TRUE(leaf);
  ASSERT_NE(leaf, root);
  ASSERT_TRUE(testsupport::waitFor([&] { return !leaf->resultsManager()->active(); }));
  settleAll();
  const int64_t results = leaf->model()->indexOfSectionWithKey(kResultsSectionKey);
  ASSERT_GE(results, 0);
  std::multiset<std::string> types;
  // Every row as the list makes it, those scrolled out of sight too.
  for (int64_t row = 0; row < leaf->tableView()->numberOfRowsInSection(results); ++row) {
    std::shared_ptr<ui::TableViewCell> cell = leaf->cellForRowAtIndexPath(leaf->tableView().get(), {results, row});
    ASSERT_TRUE(cell);
    const std::string type = cell->detailTextLabel() ? cell->detailTextLabel()->text() : "";
    EXPECT_TRUE(type != "Yes" && !type.ends_with(": Yes")) << cell->textLabel()->text() << ": " << type;
    types.insert(type);
  }
  EXPECT_GE(types.count("Hotel"), 10u);
  sharedAppDelegate().closeMenuAnimatedCompletion(false, nullptr);
  settleAll();
}

// The menu's search for places whose map features are boundaries and other relations:
// no nearby row's type line reads as the data's own words ("Multilinestring",
// "Collection", "Admin level: 10") or as "Other".
TEST_F(NearbyReachTest, MenuSearchRowsGiveNoTypeThatMeansNothing) {
  makeSandbox();
  launchOn(ui::UserInterfaceIdiom::Phone);
  dismissLaunchAlerts();
  const std::shared_ptr<ui::NavigationController> stack = openMenu();
  ASSERT_TRUE(stack);
  auto menu = std::dynamic_pointer_cast<MenuViewController>(stack->viewControllers().front());
  ASSERT_TRUE(menu);
  std::shared_ptr<ui::SearchBar> bar = menu->searchController()->searchBar();
  const ui::Point field = bar->convertPointToView({bar->bounds().midX(), bar->bounds().midY()}, nullptr);
  testsupport::TouchDriver(current()->window()).tap(field);
  settleAll();
  OmniSearchController& omni = *menu->omniController();
  ui::TableView* table = menu->tableView().get();
  size_t rows = 0;
  for (const char* query : {"Monaco", "Alpes-Maritimes"}) {
    SCOPED_TRACE(query);
    bar->setText(query);
    // The typed search widens the nearby features; its rows are there once it is done.
    ASSERT_TRUE(testsupport::waitFor([&] {
      settleAll();
      return omni.nearbyManager() && !omni.nearbyManager()->active() &&
             omni.nearbyManager()->searchText() == std::optional<std::string>(query);
    }));
    settleAll();
    for (int64_t s = 0; s < omni.numberOfSectionsInTableView(table); ++s) {
      if (omni.titleForHeaderInSection(table, s) != LocalizedString("Sidebar.Search.Nearby")) continue;
      for (int64_t r = 0; r < omni.numberOfRowsInSection(table, s); ++r) {
        auto cell = std::dynamic_pointer_cast<TypeLabelTableViewCell>(omni.cellForRowAtIndexPath(table, {s, r}));
        if (!cell) continue;
        ++rows;
        const std::string type = cell->detailTextLabel()->text();
        for (const char* meaningless : {"Multilinestring", "Collection", "Other"})
          EXPECT_NE(type, meaningless) << cell->textLabel()->text();
        EXPECT_FALSE(type.starts_with("Admin level")) << cell->textLabel()->text() << ": " << type;
      }
    }
  }
  EXPECT_GT(rows, 0u);
  menu->searchController()->setActive(false);
  sharedAppDelegate().closeMenuAnimatedCompletion(false, nullptr);
  settleAll();
}

}  // namespace
