// The favourites screens reached from the launched application: the menu's favourites of
// one kind and groups list, a group's detail screen, and the group chooser that a detail
// screen opens.
#include <gtest/gtest.h>

#include <memory>

#include "app/UDB/UserPin.h"
#include "app/base/Localization.h"
#include "app/objects/favorites/FavoritesViewController.h"
#include "app/objects/favorites/GroupDetailViewController.h"
#include "app/objects/favorites/GroupsViewController.h"
#include "app/objects/screens/DetailViewController.h"
#include "app/shell/VexilAppDelegate+MapHosting.h"
#include "platform/ui/Color.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "tests/app/objects/favorites/StandInPinScreen.h"
#include "tests/app/shell/LaunchedDelegate.h"

namespace {

using FavoritesReachTest = VexilAppDelegateTest;

TEST_F(FavoritesReachTest, TheMenuOpensTheFavouritesTheGroupsAndTheirScreens) {
  makeSandbox();
  launchOn(ui::UserInterfaceIdiom::Phone);
  dismissLaunchAlerts();
  const std::shared_ptr<ui::NavigationController> stack = openMenu();
  ASSERT_TRUE(stack);

  sharedAppDelegate().presentFavoritesViewControllerForType(UK_PIN);
  settleAll();
  auto favorites = std::dynamic_pointer_cast<FavoritesViewController>(stack->topViewController());
  ASSERT_TRUE(favorites);
  EXPECT_EQ(favorites->filterObjType(), UK_PIN);
  EXPECT_TRUE(favorites->allowsBatchGrouping());
  EXPECT_EQ(favorites->userObjectSelectorDelegate(), plain->objectSelector());
  EXPECT_TRUE(favorites->isRoot());
  // A first launch has no pins: the list says so plainly, in the list under its search
  // field, not in the warning's red box.
  EXPECT_TRUE(favorites->blockerView()->isHidden());
  EXPECT_EQ(favorites->emptyMessage(), LocalizedString("Favorites.MyPins.EmptyMessage"));

  sharedAppDelegate().presentGroupsViewController();
  settleAll();
  auto groups = std::dynamic_pointer_cast<GroupsViewController>(stack->topViewController());
  ASSERT_TRUE(groups);
  EXPECT_EQ(groups->userObjectSelectorDelegate(), plain->objectSelector());

  RefPtr<UserGroup> group(new UserGroup());
  group->InitIdentity(true);
  group->setName("Trip");
  EXPECT_TRUE(UDBHelper::sharedHelper().saveObject(group.get()));
  auto detail = std::dynamic_pointer_cast<GroupDetailViewController>(plain->viewControllerForObject(group.get()));
  ASSERT_TRUE(detail);
  EXPECT_EQ(detail->group(), group.get());
  EXPECT_EQ(detail->userObjectSelectorDelegate(), plain->objectSelector());

  // A pin's detail screen asks the installed factory for its group chooser.
  RefPtr<UserPin> pin = CreateUserPin(UserPin::kNewPin, {1, 1}, "Picked");
  EXPECT_TRUE(UDBHelper::sharedHelper().saveObject(pin.get()));
  auto pinScreen = StandInPinScreen::create();
  pinScreen->setObject(pin.get());
  stack->pushViewController(pinScreen, false);
  settleAll();
  pinScreen->showGroupChooser();
  settleAll();
  auto chooser = std::dynamic_pointer_cast<FavoritesViewController>(stack->topViewController());
  ASSERT_TRUE(chooser);
  EXPECT_EQ(chooser->selectorMode(), kObjectSelectorModeMultiple);
  EXPECT_EQ(chooser->filterObjType(), kObjectTypeFilterGroups);
  sharedAppDelegate().closeMenuAnimatedCompletion(false, nullptr);
  settleAll();
}

}  // namespace
