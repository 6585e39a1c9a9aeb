/*
 * Drives modally presented screens with simulated touches on a virtual clock and checks when a
 * downward drag closes them, and when it must not. Most cases build a Stage, present a screen over
 * its root, move a finger, let the main queue run dry and then read whether the screen is still
 * presented. A drag that isn't lifted holds the gesture open, so the progress of the closing
 * transition can be read midway. The animation log is shared, so a test clears it before counting
 * entries. The last test checks that a tab bar controller reopens on its stored tab.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/toolkit/DismissibleNavigationController.h"
#include "app/toolkit/DismissibleViewController.h"
#include "app/toolkit/OVSplitViewController.h"
#include "app/toolkit/OVTabBarController.h"
#include "app/toolkit/OVTableViewController.h"
#include "app/toolkit/OVViewController.h"
#include "app/toolkit/PopInAnimator.h"
#include "platform/ns/UserDefaults.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Window.h"
#include "tests/support/MainQueuePump.h"
#include "tests/support/TemporarySandbox.h"
#include "tests/support/TouchDriver.h"
#include "tests/support/VirtualClock.h"

namespace {

// A window 390 by 880 points over a plain root screen, with real touches.
struct Stage {
  // Declared first so that the virtual time is in force before the window exists and until after
  // it is gone. The touch driver takes the window and must stay below it.
  testsupport::VirtualClock clock;
  std::shared_ptr<ui::Window> window = ui::Window::create({{0, 0}, {390, 880}});
  std::shared_ptr<OVViewController> root = OVViewController::create();
  testsupport::TouchDriver touch{window};
  Stage() {
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    testsupport::runUntilIdle();
  }
  // Presents with animation and then lets the queue run dry, so a drag that follows meets a screen
  // at rest.
  void present(const std::shared_ptr<ui::ViewController>& screen) {
    root->presentViewController(screen, true);
    testsupport::runUntilIdle();
  }
  // A screen that is being dragged closed can still be the presented one, so both conditions are
  // needed to say that it is open.
  bool presents(const std::shared_ptr<ui::ViewController>& screen) const {
    return root->presentedViewController() == screen && !screen->isBeingDismissed();
  }
};

// Goes through the drags in order on one screen: those that never begin, one too short, one that
// springs back and one that closes. Each relies on the screen being open and at rest after the one
// before.
TEST(DismissibleViewControllerTest, PopsInWithTheSpringAndClosesOnlyForAFarDownwardDrag) {
  Stage s;
  auto screen = DismissibleViewController::create();
  EXPECT_EQ(screen->modalPresentationStyle(), ui::ModalPresentationStyle::Custom);
  EXPECT_TRUE(screen->modalPresentationCapturesStatusBarAppearance());
  ui::AnimationLog::clear();
  s.present(screen);
  ASSERT_EQ(ui::AnimationLog::entries().size(), 1u);
  const auto popIn = ui::AnimationLog::entries()[0];
  EXPECT_EQ(popIn.duration, 0.4);
  EXPECT_EQ(popIn.delay, 0);
  EXPECT_EQ(popIn.options, 196608u);
  EXPECT_EQ(popIn.damping, 0.7);
  EXPECT_EQ(popIn.velocity, 0);
  // At the end of the spring the view fills the window, opaque and unscaled, so no trace of the
  // pop-in is left.
  EXPECT_EQ(screen->view()->frame(), s.window->bounds());
  EXPECT_EQ(screen->view()->alpha(), 1);
  EXPECT_TRUE(screen->view()->transform().isIdentity());
  ASSERT_TRUE(screen->gestureRecognizer());

  // Drags that never begin: at the right edge, sideways, upwards.
  s.touch.drag({350, 100}, {350, 600});
  s.touch.drag({100, 300}, {390, 350});
  s.touch.drag({100, 700}, {100, 100});
  EXPECT_TRUE(s.presents(screen));

  // 60 points: nothing.
  s.touch.drag({200, 100}, {200, 160}, 6, 0.3);
  EXPECT_TRUE(s.presents(screen));
  EXPECT_FALSE(screen->transition());

  // 480 of 880 points: half closed while the finger is down.
  s.touch.drag({200, 100}, {200, 580}, 12, 0.6, /*lift=*/false);
  ASSERT_TRUE(screen->transition());
  EXPECT_TRUE(screen->isBeingDismissed());
  // Progress counts from a start distance of 80, not from the first touch: (480 - 80) / (880 - 80)
  // = 0.5. That is also why the 60 points above did nothing.
  EXPECT_DOUBLE_EQ(screen->transition()->percentComplete(), 0.5);
  // Moving up at release: it springs back.
  for (double y : {560.0, 540.0, 520.0}) {
    s.touch.wait(0.05);
    s.touch.move(0, {200, y});
  }
  s.touch.up(0);
  testsupport::runUntilIdle();
  EXPECT_FALSE(screen->transition());
  EXPECT_TRUE(s.presents(screen));

  // 150 points moving down: closed, by the pop-in animator run backwards.
  ui::AnimationLog::clear();
  // Watches the screen without owning it, to prove at the end that neither the transition nor the
  // gesture keeps a closed screen alive.
  std::weak_ptr<DismissibleViewController> weak = screen;
  // Just (150 - 80) / 800 = 0.0875 of the way, yet it closes, because the finger is moving down
  // when it lifts.
  s.touch.drag({200, 100}, {200, 250}, 10, 0.3);
  testsupport::runUntilIdle();
  EXPECT_EQ(s.root->presentedViewController(), nullptr);
  ASSERT_EQ(ui::AnimationLog::entries().size(), 1u);
  EXPECT_EQ(ui::AnimationLog::entries()[0].damping, 0.7);
  // The backwards run ends with alpha and transform at their normal values, not at those of the
  // vanished state.
  EXPECT_EQ(screen->view()->alpha(), 1);
  EXPECT_TRUE(screen->view()->transform().isIdentity());
  screen.reset();
  EXPECT_TRUE(weak.expired());
}

TEST(DismissibleViewControllerTest, ADragCancelledMidwayLeavesTheScreenOpen) {
  Stage s;
  auto screen = DismissibleViewController::create();
  s.present(screen);
  s.touch.drag({200, 100}, {200, 580}, 12, 0.6, /*lift=*/false);
  ASSERT_TRUE(screen->isBeingDismissed());
  // The system takes the touch away at half progress. A cancelled drag must undo the dismissal,
  // however far it had come.
  s.touch.cancelAll();
  testsupport::runUntilIdle();
  EXPECT_FALSE(screen->transition());
  EXPECT_TRUE(s.presents(screen));
}

TEST(DismissibleViewControllerTest, OtherPresentationStylesGetThePlatformAnimations) {
  auto screen = DismissibleViewController::create();
  auto other = OVViewController::create();
  EXPECT_TRUE(screen->animationControllerForPresentedController(screen.get(), other.get(), other.get()));
  EXPECT_TRUE(screen->animationControllerForDismissedController(screen.get()));
  // Without a drag under way there is nothing to steer the dismissal, so it runs as a plain
  // animation.
  EXPECT_FALSE(screen->interactionControllerForDismissal(nullptr));  // not started by a drag
  // The style is changed after creation, and the same calls now give nothing, so the style is read
  // at each call and not fixed when the screen is made.
  screen->setModalPresentationStyle(ui::ModalPresentationStyle::FullScreen);
  EXPECT_FALSE(screen->animationControllerForPresentedController(screen.get(), other.get(), other.get()));
  EXPECT_FALSE(screen->animationControllerForDismissedController(screen.get()));
  auto nav = DismissibleNavigationController::create(OVViewController::create());
  nav->setModalPresentationStyle(ui::ModalPresentationStyle::FormSheet);
  EXPECT_FALSE(nav->animationControllerForPresentedController(nav.get(), other.get(), other.get()));

  // A full-screen one is presented without the pop-in spring.
  Stage s;
  ui::AnimationLog::clear();
  s.present(screen);
  EXPECT_TRUE(ui::AnimationLog::entries().empty());
  EXPECT_TRUE(s.presents(screen));
}

// A screen whose whole view scrolls, its content 2000 points tall.
std::shared_ptr<OVViewController> ScrollingScreen() {
  auto screen = OVViewController::create();
  auto scroll = ui::ScrollView::create({{0, 0}, {390, 880}});
  scroll->setContentSize({390, 2000});
  screen->setView(scroll);
  return screen;
}

TEST(DismissibleNavigationControllerTest, ClosesFromAPlainScreenPast120Points) {
  Stage s;
  auto top = OVViewController::create();
  top->setTitle("Top");
  auto nav = DismissibleNavigationController::create(top);
  EXPECT_FALSE(nav->navigationBar()->isTranslucent());
  EXPECT_EQ(nav->modalPresentationStyle(), ui::ModalPresentationStyle::Custom);
  // The stack adds its recogniser to the first screen when it is created, before anything is
  // presented.
  EXPECT_EQ(top->view()->gestureRecognizers().size(), 1u);
  s.present(nav);

  s.touch.drag({200, 300}, {200, 400}, 10, 0.3);  // 100 points: below 120
  EXPECT_TRUE(s.presents(nav));
  s.touch.drag({200, 300}, {200, 800}, 10, 0.5, /*lift=*/false);
  ASSERT_TRUE(nav->transition());
  EXPECT_DOUBLE_EQ(nav->transition()->percentComplete(), 0.5);  // (500 - 120) / (880 - 120)
  // Lifted after a steady move down, so the half-finished transition runs on to the end and the
  // stack closes.
  s.touch.upAll();
  testsupport::runUntilIdle();
  EXPECT_EQ(s.root->presentedViewController(), nullptr);
}

TEST(DismissibleNavigationControllerTest, TheBarDragBeginsInAnyDirection) {
  Stage s;
  auto nav = DismissibleNavigationController::create(OVViewController::create());
  s.present(nav);
  ASSERT_TRUE(nav->barGestureRecognizer());
  ui::GestureRecognizerState seen = ui::GestureRecognizerState::Possible;
  nav->barGestureRecognizer()->addTarget(&seen, [&](ui::GestureRecognizer& r) { seen = r.state(); });
  const ui::Rect bar = nav->navigationBar()->convertRectToView(nav->navigationBar()->bounds(), nullptr);
  // Starts 10 points from the right edge and moves level by 200, two things that keep a drag on a
  // plain dismissible screen from beginning.
  const ui::Point start{380, bar.origin.y + bar.size.height / 2};  // even at the right edge
  s.touch.drag(start, {start.x - 200, start.y});
  // Ended is reached just by a gesture that began, so this shows that the bar accepted the drag.
  // With no way down, the stack stays open.
  EXPECT_EQ(seen, ui::GestureRecognizerState::Ended);
  EXPECT_TRUE(s.presents(nav));
}

TEST(DismissibleNavigationControllerTest, AScrollingScreenClosesOnlyWhenPulledPastItsTop) {
  Stage s;
  auto root = OVViewController::create();
  auto nav = DismissibleNavigationController::create(root);
  s.present(nav);
  auto list = ScrollingScreen();
  nav->pushViewController(list, false);
  testsupport::runUntilIdle();
  auto scroll = std::static_pointer_cast<ui::ScrollView>(list->view());
  EXPECT_EQ(scroll->gestureRecognizers().size(), 2u);  // its own pan and ours; none on a plain view

  // Scrolling inside the content, however far, never closes the stack.
  scroll->setContentOffset({0, 600});
  // The 500 points go into scrolling, 600 - 500 = 100, so the content never reaches its top and no
  // part of the drag is left for closing.
  s.touch.drag({200, 300}, {200, 800}, 10, 0.5);
  testsupport::runUntilIdle();
  EXPECT_EQ(scroll->contentOffset().y, 100);
  EXPECT_TRUE(s.presents(nav));

  // Pulled: 100 points reach the top, then the content comes down past it.
  const size_t finger = s.touch.down({200, 200});
  auto moveTo = [&](double y) {
    s.touch.wait(0.02);
    s.touch.move(finger, {200, y});
  };
  // Ten steps of 10 use up the 100 points of offset left from the drag before.
  for (double y = 210; y <= 300; y += 10) moveTo(y);
  EXPECT_EQ(scroll->contentOffset().y, 0);
  EXPECT_FALSE(nav->transition());
  moveTo(310);  // past the top: the drag counts from here
  // The transition exists as soon as the content is past its top, but the dismissal starts after a
  // further 120 points. Code that asks whether the stack is closing must not rely on the
  // transition alone.
  ASSERT_TRUE(nav->transition());
  EXPECT_FALSE(nav->isBeingDismissed());
  moveTo(420);  // 110 past the top
  EXPECT_FALSE(nav->isBeingDismissed());
  moveTo(440);  // 130 past the top
  EXPECT_TRUE(nav->isBeingDismissed());
  // The distance counts from 310, where the drag took over, and not from 300: 810 - 310 = 500, and
  // (500 - 120) / (880 - 120) = 0.5.
  moveTo(810);  // 500 past the top
  EXPECT_DOUBLE_EQ(nav->transition()->percentComplete(), 0.5);
  s.touch.up(finger);
  testsupport::runUntilIdle();
  EXPECT_EQ(s.root->presentedViewController(), nullptr);
}

TEST(DismissibleNavigationControllerTest, AShortListStillPullsTheStackClosed) {
  Stage s;
  auto list = OVTableViewController::create();  // no rows at all
  auto nav = DismissibleNavigationController::create(list);
  s.present(nav);
  // With no rows there is nothing to scroll back, so the list is at its top from the start and the
  // 400 points far exceed the 120 needed.
  s.touch.drag({200, 300}, {200, 700}, 20, 0.5);
  testsupport::runUntilIdle();
  EXPECT_EQ(s.root->presentedViewController(), nullptr);
}

TEST(DismissibleNavigationControllerTest, AScreenHoldingAScrollViewGetsBothRecognisersOnEachPush) {
  auto nav = DismissibleNavigationController::create();
  auto screen = OVViewController::create();
  auto scroll = ui::ScrollView::create({{0, 100}, {390, 400}});
  screen->view()->addSubview(scroll);
  // The stack is created empty and filled here, so recognisers must also be added when the whole
  // list of screens is set. The screen on top gets one on its view, and the scroll view inside has
  // a second beside its own pan.
  nav->setViewControllers({OVViewController::create(), screen}, false);
  EXPECT_EQ(screen->view()->gestureRecognizers().size(), 1u);
  EXPECT_EQ(scroll->gestureRecognizers().size(), 2u);
  auto plain = OVViewController::create();
  plain->setTitle("Plain");
  nav->pushViewController(plain, false);
  EXPECT_EQ(nav->preferredStatusBarStyle(), ui::StatusBarStyle::LightContent);
  EXPECT_EQ(nav->supportedInterfaceOrientations(), 30u);
  EXPECT_TRUE(nav->shouldAutorotate());
}

TEST(OVTabBarControllerTest, ReopensOnTheTabItWasLeftOn) {
  // Gives the test its own defaults, so no stored tab is there for the first controller to find.
  testsupport::TemporarySandbox sandbox;
  // Builds the same three tabs twice. Both controllers carry the identifier "Guides", which is
  // part of the key, so the second finds what the first stored.
  auto makeTabs = [] {
    auto tabs = OVTabBarController::create();
    tabs->setRestorationIdentifier("Guides");
    std::vector<std::shared_ptr<ui::ViewController>> screens;
    for (const char* title : {"Saved", "Nearby", "All"}) {
      auto screen = OVViewController::create();
      screen->setTitle(title);
      screens.push_back(screen);
    }
    tabs->setViewControllers(screens);
    return tabs;
  };
  auto window = ui::Window::create({{0, 0}, {390, 880}});
  window->makeKeyAndVisible();

  auto first = makeTabs();
  EXPECT_EQ(first->stateKey(), "OVTabBarController.Guides.activeTab");
  window->setRootViewController(first);
  testsupport::runUntilIdle();
  EXPECT_EQ(first->selectedIndex(), 0u);  // never shown before: the first tab
  EXPECT_EQ(first->navigationItem()->title(), "Saved");
  first->tapTab(2);
  EXPECT_EQ(first->navigationItem()->title(), "All");
  // Takes the first controller off the screen. The chosen tab must be in the defaults once this
  // has settled.
  window->setRootViewController(OVViewController::create());
  testsupport::runUntilIdle();
  EXPECT_EQ(ns::UserDefaults::standardUserDefaults()->integerForKey("OVTabBarController.Guides.activeTab"), 2);

  auto next = makeTabs();
  window->setRootViewController(next);
  testsupport::runUntilIdle();
  // Nobody tapped a tab on this controller: the index 2 comes from the defaults, and the title in
  // the navigation item follows it.
  EXPECT_EQ(next->selectedIndex(), 2u);
  EXPECT_EQ(next->navigationItem()->title(), "All");
  EXPECT_EQ(next->preferredStatusBarStyle(), ui::StatusBarStyle::LightContent);
  EXPECT_EQ(next->supportedInterfaceOrientations(), 30u);

  auto split = OVSplitViewController::create();
  EXPECT_EQ(split->preferredStatusBarStyle(), ui::StatusBarStyle::LightContent);
  EXPECT_EQ(split->supportedInterfaceOrientations(), 30u);
  EXPECT_TRUE(split->shouldAutorotate());
}

}  // namespace
