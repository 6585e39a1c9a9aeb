// The nearby search, the address form and the coordinate entry, reached from the launched
// application's menu presenters, each handing what the user picks to the delegate.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/search/screens/AddressSearch.h"
#include "app/search/screens/CoordinatesViewController.h"
#include "app/search/screens/NearbyViewController.h"
#include "app/shell/VexilAppDelegate+MapHosting.h"
#include "app/base/Localization.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/NavigationController.h"
#include "tests/app/shell/LaunchedDelegate.h"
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

}  // namespace
