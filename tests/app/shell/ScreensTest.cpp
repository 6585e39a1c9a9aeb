// The screens other libraries build, reached from the launched application: the
// presenters' makers, the screens search results open and the detail screens of objects,
// each handing what the user picks back to the delegate.
#include <gtest/gtest.h>

#include <memory>

#include "app/UDB/UserPin.h"
#include "app/datasets/screens/OfflineMapsViewController.h"
#include "app/datasets/screens/PDBPlaceDetailViewController.h"
#include "app/search/ResultsManager.h"
#include "app/shell/MenuViewController.h"
#include "app/shell/VexilAppDelegate+MapHosting.h"
#include "app/shell/VexilAppDelegate+Presenters.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "tests/app/shell/LaunchedDelegate.h"
#include "tests/support/TouchDriver.h"

namespace {

using ScreensTest = VexilAppDelegateTest;

// Each presenter pushes its screen onto the phone menu's stack, handing picks to the
// delegate; a screen this build cannot make is named in a message instead.
TEST_F(ScreensTest, ThePresentersShowTheirScreensFromTheMenu) {
  makeSandbox();
  launchOn(ui::UserInterfaceIdiom::Phone);
  dismissLaunchAlerts();
  const std::shared_ptr<ui::NavigationController> stack = openMenu();
  ASSERT_TRUE(stack);
  struct Case {
    void (AppServices::*present)();
    std::string screen;
  };
  for (const Case& c : std::vector<Case>{
           {&AppServices::presentOfflineMapsViewController, "OfflineMapsViewController"},
           {&AppServices::presentSearchViewControllerAllMaps, "PDBPlaceDetailViewController"},
           {&AppServices::presentSearchViewControllerRecents, "RecentsViewController"},
           {&AppServices::presentSearchViewControllerContacts, "ContactsViewController"},
       }) {
    (sharedAppDelegate().*c.present)();
    settleAll();
    EXPECT_EQ(stack->topViewController()->className(), c.screen);
    answerAlerts();
  }
  auto offline = std::dynamic_pointer_cast<OfflineMapsViewController>(stack->viewControllers().at(1));
  ASSERT_TRUE(offline);
  EXPECT_EQ(offline->userObjectSelectorDelegate(), plain->objectSelector());

  plain->presenters()->screens().nearby = nullptr;
  sharedAppDelegate().presentSearchViewControllerNearby();
  settleAll();
  std::shared_ptr<ui::AlertController> alert = ui::testing::topmostAlert();
  ASSERT_TRUE(alert);
  EXPECT_EQ(alert->message(), "Nearby cannot be opened in this version.");
  answerAlerts();
  sharedAppDelegate().closeMenuAnimatedCompletion(false, nullptr);
  settleAll();
}

// A screen that picks objects on the map, recording what reaches it.
class PickingScreen : public ui::ViewController, public UserObjectSelectorDelegate {
 public:
  static std::shared_ptr<PickingScreen> create() { return make<PickingScreen>(); }
  void viewControllerDidSelectObject(ui::ViewController*, RefPtr<UserObject> object) override {
    picks.push_back(object ? object->name : "-");
  }
  void viewControllerDidFinishObjectSelecton(ui::ViewController*) override { ++finished; }
  std::vector<std::string> picks;
  int finished = 0;
};

// The pickers a route's or a track's screen asks the delegate for, and picking on the map
// for a screen on the menu's stack: the chooser opens and its end reaches the screen.
TEST_F(ScreensTest, PickersAndTheMapChooserServeTheScreensThatAsk) {
  makeSandbox();
  launchOn(ui::UserInterfaceIdiom::Phone);
  dismissLaunchAlerts();
  EXPECT_EQ(sharedAppDelegate().makeAddressFormViewController()->className(), "AddressFormViewController");
  EXPECT_EQ(sharedAppDelegate().makeContactsViewController()->className(), "ContactsViewController");
  EXPECT_EQ(sharedAppDelegate().makeFavoritesViewControllerWithFilter(nullptr)->className(), "FavoritesViewController");

  const std::shared_ptr<ui::NavigationController> stack = openMenu();
  ASSERT_TRUE(stack);
  auto screen = PickingScreen::create();
  stack->pushViewController(screen, false);
  settleAll();
  RefPtr<UserPin> pin = CreateUserPin(UserPin::kNewPin, {1, 1}, "Shown");
  plain->showObjectCompletion(pin.get(), nullptr);
  settleAll();
  sharedAppDelegate().showMapChooserForScreen(screen);
  settleAll();
  ASSERT_TRUE(plain->mapHosting()->mapChooserViewController());
  // While choosing, the objects on the map stay as they are.
  plain->hideObject();
  EXPECT_EQ(plain->activeObject(), pin.get());
  plain->mapHosting()->mapChooserFinished();
  settleAll();
  EXPECT_EQ(screen->finished, 1);
  EXPECT_FALSE(plain->mapHosting()->mapChooserViewController());
  plain->hideObject();
  EXPECT_NE(plain->activeObject(), pin.get());
  sharedAppDelegate().closeMenuAnimatedCompletion(false, nullptr);
  settleAll();
}

// Export closes the menu and starts the share flow of all data with its format choice.
TEST_F(ScreensTest, ExportOffersTheFormatsOfAllData) {
  makeSandbox();
  launchOn(ui::UserInterfaceIdiom::Phone);
  dismissLaunchAlerts();
  sharedAppDelegate().presentExportViewController();
  settleAll();
  std::shared_ptr<ui::AlertController> sheet = ui::testing::topmostAlert();
  ASSERT_TRUE(sheet);
  EXPECT_EQ(sheet->preferredStyle(), ui::AlertControllerStyle::ActionSheet);
  EXPECT_GE(sheet->actions().size(), 3u);  // the formats and Cancel
  EXPECT_EQ(sheet->actions().back()->style(), ui::AlertActionStyle::Cancel);
  sheet->pressActionAtIndex(sheet->actions().size() - 1);
  settleAll();
}

// The menu's search bar is the omni search, found below the menu's bar by a tap: typing
// lists the sample's place, whose row opens the region browser on the menu's stack.
TEST_F(ScreensTest, TheMenuSearchFindsMonacoAndOpensItsPlace) {
  makeSandbox();
  launchOn(ui::UserInterfaceIdiom::Phone);
  dismissLaunchAlerts();
  const std::shared_ptr<ui::NavigationController> stack = openMenu();
  ASSERT_TRUE(stack);
  auto menu = std::dynamic_pointer_cast<MenuViewController>(stack->viewControllers().front());
  ASSERT_TRUE(menu && menu->omniController());
  EXPECT_EQ(menu->userObjectSelectorDelegate(), plain->objectSelector());
  testsupport::TouchDriver touches(plain->window());
  const std::shared_ptr<ui::SearchBar> bar = menu->searchController()->searchBar();
  touches.tap(bar->convertPointToView({bar->bounds().midX(), bar->bounds().midY()}, nullptr));
  settleAll();
  ASSERT_TRUE(menu->searchController()->isActive());
  touches.typeText("Monaco");
  settleAll();
  // The sources answer on their own queues: wait for all of them, the place listed.
  ui::TableView* table = menu->tableView().get();
  int64_t places = -1;
  auto placeListed = [&] {
    testsupport::runUntilIdle();
    places = -1;
    for (const auto& source : menu->omniController()->managers())
      if (source->active()) return false;
    for (int64_t section = 2; section < table->numberOfSections(); ++section)
      if (menu->omniController()->titleForHeaderInSection(table, section) == "Places" &&
          table->numberOfRowsInSection(section) > 0)
        places = section;
    return places != -1;
  };
  ASSERT_TRUE(testsupport::waitFor(placeListed));
  EXPECT_EQ(menu->omniController()->lastSearch(), "Monaco");
  settleAll();
  const ui::Rect row = table->rectForRowAtIndexPath({places, 0});
  touches.tap(table->convertPointToView({row.midX(), row.midY()}, nullptr));
  settleAll();
  EXPECT_TRUE(std::dynamic_pointer_cast<PDBPlaceDetailViewController>(stack->topViewController()));
  sharedAppDelegate().closeMenuAnimatedCompletion(false, nullptr);
  settleAll();
}

TEST_F(ScreensTest, SearchResultsOpenTheirScreenByNameAndPicksReachTheMap) {
  makeSandbox();
  launch();
  runChain();
  // A source that makes its own screen hands that one over; an unknown screen is none.
  auto own = ui::ViewController::create();
  EXPECT_EQ(delegate->viewControllerForResultInfo({"", {}, {}, {}, own}), own);
  EXPECT_FALSE(delegate->viewControllerForResultInfo({"NoSuchViewController", {}, {}, {}, {}}));
  EXPECT_FALSE(delegate->viewControllerForObject(nullptr));

  RefPtr<UserPin> pin = CreateUserPin(UserPin::kNewPin, {1, 1}, "Picked");
  ASSERT_TRUE(delegate->objectSelector()->respondsToDidSelectSingleObject());
  delegate->objectSelector()->viewControllerDidSelectSingleObject(nullptr, pin);
  ASSERT_EQ(delegate->selected.size(), 1u);
  EXPECT_EQ(delegate->selected[0], pin->kind);
}

}  // namespace
