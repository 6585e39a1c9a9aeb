// The route screen reached from the launched application: the delegate opens it for a
// route, its add-destination menu searches with the installed search, the favourites
// it offers (as the track's waypoint menu does) are the objects that can be points, and
// picking on the map shows the map.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/UDB/UDBHelper.h"
#include "app/UDB/UserPath.h"
#include "app/UDB/UserPin.h"
#include "app/objects/favorites/FavoritesViewController.h"
#include "app/objects/screens/RouteDetailViewController.h"
#include "app/objects/screens/TrackDetailViewController.h"
#include "app/search/ResultsManager.h"
#include "app/search/screens/OmniSearchController.h"
#include "app/toolkit/ActionTableViewController.h"
#include "base/WorldCoordinates.h"
#include "mapview/MapView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/SearchController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Window.h"
#include "tests/app/shell/LaunchedDelegate.h"

namespace {

class RouteScreensReachTest : public VexilAppDelegateTest {
 protected:
  void LaunchOnPhone() {
    makeSandbox();
    launchOn(ui::UserInterfaceIdiom::Phone);
    dismissLaunchAlerts();
  }
  // The route's screen, as the delegate makes it, on the menu's stack with its
  // add-destination menu open.
  std::shared_ptr<RouteDetailViewController> OpenAddMenuOf(UserRoute* route) {
    auto screen = std::dynamic_pointer_cast<RouteDetailViewController>(plain->viewControllerForObject(route));
    stack = openMenu();
    if (!screen || !stack) return nullptr;
    stack->pushViewController(screen, false);
    settleAll();
    screen->showAddDestination();
    settleAll();
    return screen;
  }
  void CloseScreen(RouteDetailViewController& screen) {
    screen.setObject(nullptr);
    sharedAppDelegate().closeMenuAnimatedCompletion(false, nullptr);
    settleAll();
  }

  std::shared_ptr<ui::NavigationController> stack;
};

// A straight-line route from one start, so adding a destination fetches nothing.
RefPtr<UserRoute> RouteFromHarbour() {
  RefPtr<UserRoute> route = new UserRoute;
  route->name = "Harbour loop";
  route->options.mode = 3;
  RefPtr<UserPin> start(CreateUserPin(4, LonLatToWorldCi(7.4217, 43.7347), "Harbour"));
  route->AppendDestination(start.get(), nullptr);
  return route;
}

UserPin* SaveFavouritePin(const char* name, double lat, double lon) {
  RefPtr<UserPin> pin(CreateUserPin(0, LonLatToWorldCi(lon, lat), name));
  EXPECT_TRUE(UDBHelper::sharedHelper().addObjectToGroup(pin.get(), UDBHelper::sharedHelper().favorites()));
  return pin.get();
}

// The row of the search results whose title is the text.
std::optional<ui::IndexPath> ResultRow(OmniSearchController& omni, ui::TableView* table, const std::string& title) {
  for (int64_t section = 0; section < omni.numberOfSectionsInTableView(table); ++section) {
    for (int64_t row = 0; row < omni.numberOfRowsInSection(table, section); ++row) {
      auto cell = omni.cellForRowAtIndexPath(table, {section, row});
      if (cell && cell->textLabel() && cell->textLabel()->text() == title) return ui::IndexPath{section, row};
    }
  }
  return std::nullopt;
}

TEST_F(RouteScreensReachTest, TheDelegateOpensTheRouteScreenForARoute) {
  makeSandbox();
  launch();
  runChain();
  RefPtr<UserRoute> route = new UserRoute;
  route->name = "Harbour loop";
  RefPtr<UserPin> start(CreateUserPin(4, {100, 100}, "Start"));
  route->AppendDestination(start.get(), nullptr);
  auto screen = std::dynamic_pointer_cast<RouteDetailViewController>(delegate->viewControllerForObject(route.get()));
  ASSERT_TRUE(screen);
  EXPECT_EQ(screen->route(), route.get());
  EXPECT_EQ(screen->userObjectSelectorDelegate(), delegate->objectSelector());
  // A pin is no route: its screen is another one.
  EXPECT_FALSE(std::dynamic_pointer_cast<RouteDetailViewController>(delegate->viewControllerForObject(start.get())));
  screen->setObject(nullptr);
}

TEST_F(RouteScreensReachTest, TheMenuSearchFindsAFavouriteThatJoinsTheRoute) {
  LaunchOnPhone();
  SaveFavouritePin("Lighthouse", 43.7314, 7.4198);
  RefPtr<UserRoute> route = RouteFromHarbour();
  auto screen = OpenAddMenuOf(route.get());
  ASSERT_TRUE(screen);
  auto menu = screen->addDestinationMenu();
  ASSERT_TRUE(menu);
  ASSERT_EQ(stack->topViewController(), menu);
  ASSERT_TRUE(screen->omniController());
  std::shared_ptr<ui::SearchController> search = screen->searchController();
  ASSERT_TRUE(search);
  search->setActive(true);
  search->searchBar()->setText("Lighthouse");
  settleAll();
  // While searching the menu's table shows the results.
  auto omni = std::dynamic_pointer_cast<OmniSearchController>(menu->tableView()->dataSource());
  ASSERT_TRUE(omni);
  std::optional<ui::IndexPath> found;
  ASSERT_TRUE(testsupport::waitFor(
      [&] {
        settleAll();
        return (found = ResultRow(*omni, menu->tableView().get(), "Lighthouse")).has_value();
      },
      30));
  omni->didSelectRowAtIndexPath(menu->tableView().get(), *found);
  settleAll();

  ASSERT_EQ(route->controlPoints().size(), 2u);
  EXPECT_EQ(route->controlPoints()[1]->name, "Lighthouse");
  EXPECT_EQ(route->segments().size(), 1u);
  EXPECT_FALSE(search->isActive());
  EXPECT_EQ(stack->topViewController(), screen);
  CloseScreen(*screen);
}

// Whether a view paints nothing of its own: no background, or a clear one.
bool PaintsNoBackground(const ui::View& view) {
  const std::shared_ptr<const ui::Color> background = view.backgroundColor();
  return !background || background->alpha() == 0;
}

// "Place on the Map" on a phone: the chooser lies over the map in the menu's stack, and
// nothing from the chooser's view up to the window paints over the map, so the user sees
// the map rather than a blank stack. Leaving the chooser gives the stack its look back.
TEST_F(RouteScreensReachTest, PlaceOnTheMapShowsTheMapThroughTheMenuStack) {
  LaunchOnPhone();
  RefPtr<UserRoute> route = RouteFromHarbour();
  auto screen = OpenAddMenuOf(route.get());
  ASSERT_TRUE(screen);
  const std::shared_ptr<const ui::Color> stackBackground = stack->view()->backgroundColor();
  screen->quickRoute(RouteDetailViewController::kQuickRouteMapObject);
  settleAll();
  std::shared_ptr<ui::ViewController> chooser = plain->mapHosting()->mapChooserViewController();
  ASSERT_TRUE(chooser);
  ASSERT_EQ(stack->topViewController(), chooser);
  EXPECT_EQ(chooser->title(), "Choose on the Map");

  MapView* map = plain->mapView();
  ASSERT_TRUE(map);
  ui::Window* window = chooser->view()->window();
  ASSERT_TRUE(window);
  EXPECT_EQ(map->window(), window);
  EXPECT_FALSE(map->isHidden());
  for (std::shared_ptr<ui::View> view = chooser->view(); view && view.get() != window; view = view->superview())
    EXPECT_TRUE(PaintsNoBackground(*view)) << view->className() << " paints over the map";

  stack->popViewController(false);
  settleAll();
  EXPECT_FALSE(plain->mapHosting()->mapChooserViewController());
  ASSERT_EQ(stack->view()->backgroundColor() != nullptr, stackBackground != nullptr);
  if (stackBackground) {
    EXPECT_TRUE(*stack->view()->backgroundColor() == *stackBackground);
  }
  CloseScreen(*screen);
}

// The route's and the track's favourites pickers, as the delegate makes them.
TEST_F(RouteScreensReachTest, TheFavouritesOfferOnlyWhatCanBeADestination) {
  LaunchOnPhone();
  UDBHelper& udb = UDBHelper::sharedHelper();
  SaveFavouritePin("Lighthouse", 43.7314, 7.4198);
  RefPtr<UserGroup> group = new UserGroup;
  group->name = "Beaches";
  EXPECT_TRUE(udb.addObjectToGroup(group.get(), udb.favorites()));
  RefPtr<UserRoute> saved = RouteFromHarbour();
  saved->name = "Old walk";
  EXPECT_TRUE(udb.addObjectToGroup(saved.get(), udb.favorites()));
  // The saved route is no point; the group is offered to look into.
  const std::vector<std::string> expected{"Beaches", "Lighthouse"};
  auto offeredBy = [](FavoritesViewController& favourites) {
    std::vector<std::string> names;
    for (const result_t* result : favourites.resultsManager()->getDisplayResults())
      names.push_back(result->payload.object->name);
    std::sort(names.begin(), names.end());
    return names;
  };
  auto expectOffered = [&](const char* picker) {
    auto favourites = std::dynamic_pointer_cast<FavoritesViewController>(stack->topViewController());
    ASSERT_TRUE(favourites && favourites->resultsManager()) << picker;
    testsupport::waitFor(
        [&] {
          settleAll();
          return offeredBy(*favourites) == expected;
        },
        30);
    EXPECT_EQ(offeredBy(*favourites), expected) << picker;
  };

  RefPtr<UserRoute> route = RouteFromHarbour();
  auto screen = OpenAddMenuOf(route.get());
  ASSERT_TRUE(screen);
  screen->quickRoute(RouteDetailViewController::kQuickRouteFavorite);
  settleAll();
  expectOffered("route");
  CloseScreen(*screen);

  RefPtr<UserTrack> track = new UserTrack;
  track->name = "Coast path";
  auto trackScreen = std::dynamic_pointer_cast<TrackDetailViewController>(plain->viewControllerForObject(track.get()));
  ASSERT_TRUE(trackScreen);
  stack = openMenu();
  ASSERT_TRUE(stack);
  stack->pushViewController(trackScreen, false);
  settleAll();
  trackScreen->showAddWaypoint();
  settleAll();
  trackScreen->quickTrack(TrackDetailViewController::kQuickTrackFavorite);
  settleAll();
  expectOffered("track");
  trackScreen->setObject(nullptr);
  sharedAppDelegate().closeMenuAnimatedCompletion(false, nullptr);
  settleAll();
}

}  // namespace
