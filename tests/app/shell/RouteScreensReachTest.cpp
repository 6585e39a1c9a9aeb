// The route screen reached from the launched application: the delegate opens it for a
// route, and it hands the picks of its add-destination sources to itself.
#include <gtest/gtest.h>

#include <memory>

#include "app/UDB/UserPath.h"
#include "app/UDB/UserPin.h"
#include "app/objects/screens/RouteDetailViewController.h"
#include "tests/app/shell/LaunchedDelegate.h"

namespace {

using RouteScreensReachTest = VexilAppDelegateTest;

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

}  // namespace
