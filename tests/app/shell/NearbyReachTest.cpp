// The nearby search, the address form and the coordinate entry, reached from the launched
// application's menu presenters, each handing what the user picks to the delegate.
#include <gtest/gtest.h>

#include <memory>

#include "app/search/screens/AddressSearch.h"
#include "app/search/screens/CoordinatesViewController.h"
#include "app/search/screens/NearbyViewController.h"
#include "app/shell/VexilAppDelegate+MapHosting.h"
#include "platform/ui/NavigationController.h"
#include "tests/app/shell/LaunchedDelegate.h"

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

}  // namespace
