// The screens other libraries build, reached from the launched application: the
// presenters' makers, the screens search results open and the detail screens of objects,
// each handing what the user picks back to the delegate.
#include <gtest/gtest.h>

#include <memory>

#include "app/UDB/UserPin.h"
#include "app/datasets/screens/OfflineMapsViewController.h"
#include "app/search/ResultsManager.h"
#include "app/shell/VexilAppDelegate+MapHosting.h"
#include "platform/ui/NavigationController.h"
#include "tests/app/shell/LaunchedDelegate.h"

namespace {

using ScreensTest = VexilAppDelegateTest;

TEST_F(ScreensTest, TheMenuOpensOfflineMapsWhosePicksTheDelegateSelectsOnTheMap) {
  makeSandbox();
  launchOn(ui::UserInterfaceIdiom::Phone);
  dismissLaunchAlerts();
  sharedAppDelegate().toggleMenu();
  settleAll();
  const auto& stack = plain->mapHosting()->menuNavViewController();
  ASSERT_TRUE(stack);
  sharedAppDelegate().presentOfflineMapsViewController();
  settleAll();
  auto offline = std::dynamic_pointer_cast<OfflineMapsViewController>(stack->topViewController());
  ASSERT_TRUE(offline);
  EXPECT_EQ(offline->userObjectSelectorDelegate(), plain->objectSelector());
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
