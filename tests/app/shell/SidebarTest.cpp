// The tablet sidebar: its frames, show and retract with their animations, the pan with
// its spring-back and completion, and the navigation rules.
#include "app/shell/SidebarNavigationController.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Application.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "tests/support/MainQueuePump.h"
#include "tests/support/TouchDriver.h"
#include "tests/support/VirtualClock.h"

namespace {

using Calls = std::vector<std::string>;

class RecordingSidebarDelegate : public SidebarNavigationControllerDelegate {
 public:
  void willShowSidebar(SidebarNavigationController&) override { calls.push_back("willShow"); }
  void didShowSidebar(SidebarNavigationController&) override { calls.push_back("didShow"); }
  void willRetractSidebar(SidebarNavigationController&) override { calls.push_back("willRetract"); }
  void didRetractSidebar(SidebarNavigationController&) override { calls.push_back("didRetract"); }
  void beginRetractableTransition() override { calls.push_back("begin"); }
  void updateRetractableTransition(double fraction) override { fractions.push_back(fraction); }
  void finishRetractableTransition() override { calls.push_back("finish"); }
  void cancelRetractableTransition() override { calls.push_back("cancel"); }
  Calls calls;
  std::vector<double> fractions;
};

// A screen that states its width and whether the pan may open and close the sidebar.
class SizedScreen : public ui::ViewController, public SidebarContentDelegate {
 public:
  double preferredSidebarWidth() const override { return width; }
  bool allowsOpenCloseGesture() const override { return gesture; }
  double width = 0;
  bool gesture = true;
};

std::shared_ptr<SizedScreen> Sized(double width) {
  auto screen = std::make_shared<SizedScreen>();
  screen->width = width;
  return screen;
}

bool Has(const Calls& calls, const std::string& call) {
  return std::find(calls.begin(), calls.end(), call) != calls.end();
}

std::vector<double> Durations() {
  std::vector<double> durations;
  for (const auto& entry : ui::AnimationLog::entries()) durations.push_back(entry.duration);
  return durations;
}

class SidebarTest : public testing::Test {
 protected:
  SidebarTest() {
    ui::Application::setSharedApplication(application);
    window->setRootViewController(parent);
    window->makeKeyAndVisible();
    sidebar->setSidebarDelegate(delegate);
    sidebar->setDefaultWidth(340);
    sidebar->setRetractedWidth(52);
    sidebar->embedInParentViewController(*parent);
    testsupport::runUntilIdle();
    ui::AnimationLog::clear();
  }
  ~SidebarTest() override {
    testsupport::runUntilIdle();
    ui::AnimationLog::clear();
    ui::Application::setSharedApplication(nullptr);
  }

  // Shows or retracts and lets every animation and deferred step finish.
  void show() {
    sidebar->showAnimated(true);
    testsupport::runUntilIdle();
  }
  void retract() {
    sidebar->retractAnimated(true);
    testsupport::runUntilIdle();
  }
  void settle() {
    delegate->calls.clear();
    delegate->fractions.clear();
    ui::AnimationLog::clear();
  }
  ui::Rect frame() const { return sidebar->view()->frame(); }
  // A horizontal drag across the sidebar at mid height.
  void pan(double fromX, double dx, double seconds = 0.3) {
    testsupport::TouchDriver(window).drag({fromX, 400}, {fromX + dx, 400}, 10, seconds);
  }

  testsupport::VirtualClock clock{100};
  std::shared_ptr<ui::Application> application = std::make_shared<ui::Application>();
  std::shared_ptr<ui::Window> window = ui::Window::create({{0, 0}, {1024, 768}});
  std::shared_ptr<ui::ViewController> parent = ui::ViewController::create();
  std::shared_ptr<SidebarNavigationController> sidebar = SidebarNavigationController::create(Sized(0));
  std::shared_ptr<RecordingSidebarDelegate> delegate = std::make_shared<RecordingSidebarDelegate>();
};

TEST_F(SidebarTest, FramesFollowTheParentTheWidthAndTheInsets) {
  EXPECT_EQ(SidebarNavigationController::create(nullptr)->defaultWidth(), 260);
  EXPECT_EQ(frame(), ui::Rect{});  // not positioned before the first show or retract
  sidebar->setContentInsets({64, 7, 20, 9});
  EXPECT_EQ(sidebar->contentInsets(), (ui::EdgeInsets{64, 0, 20, 0}));

  struct Case {
    double retractedWidth;
    double retractedX;
  };
  // With no strip the retracted frame is the offscreen one: the sidebar goes away.
  for (const Case& c : {Case{52, 972}, Case{0, 1024}}) {
    SCOPED_TRACE(c.retractedWidth);
    sidebar->setRetractedWidth(c.retractedWidth);
    sidebar->updateDimensions();
    EXPECT_EQ(sidebar->width(), 340);
    EXPECT_EQ(sidebar->shownPositionFrame(), ui::RectMake(684, 64, 340, 684));
    EXPECT_EQ(sidebar->retractedPositionFrame(), ui::RectMake(c.retractedX, 64, 340, 684));
    EXPECT_EQ(sidebar->offscreenPositionFrame(), ui::RectMake(1024, 64, 340, 684));
  }
}

// The fixture embeds into a parent already on screen, as the application does at launch.
TEST_F(SidebarTest, EmbeddedIntoAParentOnScreenTheRootAppearsAtOnce) {
  EXPECT_TRUE(sidebar->isAppeared());
  EXPECT_TRUE(sidebar->topViewController()->isAppeared());
  auto offscreen = ui::ViewController::create();
  auto hidden = SidebarNavigationController::create(Sized(0));
  hidden->embedInParentViewController(*offscreen);
  EXPECT_FALSE(hidden->topViewController()->isAppeared());
}

TEST_F(SidebarTest, WidthsComeFromTheScreensOrTheOneBelow) {
  struct Case {
    double preferred;
    double width;
  };
  // 0 takes the width of the screen below; -1 or anything as wide as the parent fills it.
  for (const Case& c : {Case{0, 340}, Case{400, 400}, Case{-1, 1024}, Case{2000, 1024}}) {
    SCOPED_TRACE(c.preferred);
    sidebar->setViewControllers({Sized(0), Sized(c.preferred)}, false);
    EXPECT_EQ(sidebar->sidebarWidthForViewController(sidebar->topViewController().get()), c.width);
  }
  sidebar->setViewControllers({Sized(300), Sized(0), Sized(0)}, false);
  EXPECT_EQ(frame(), ui::Rect{});  // a new stack does not place a sidebar never shown
  EXPECT_EQ(sidebar->sidebarWidthForViewController(sidebar->topViewController().get()), 300);
  EXPECT_EQ(sidebar->sidebarWidthForViewController(nullptr), 340);
}

TEST_F(SidebarTest, FirstShowSlidesInFromTheRightAndASecondDoesNothing) {
  int actions = 0;
  sidebar->showAnimated(true, [&] {
    ++actions;
    // The action runs while the sidebar is out of sight.
    EXPECT_EQ(frame(), sidebar->offscreenPositionFrame());
  });
  EXPECT_TRUE(application->isIgnoringInteractionEvents());
  testsupport::runUntilIdle();
  EXPECT_FALSE(application->isIgnoringInteractionEvents());
  EXPECT_EQ(actions, 1);
  EXPECT_EQ(frame(), ui::RectMake(684, 0, 340, 768));
  EXPECT_FALSE(sidebar->retracted());
  EXPECT_EQ(delegate->calls, (Calls{"willShow", "didShow"}));
  EXPECT_EQ(Durations(), (std::vector<double>{0.15, 0.25}));  // the bounce out, then the slide in

  settle();
  sidebar->showAnimated(true, [&] { ++actions; });
  testsupport::runUntilIdle();
  EXPECT_EQ(actions, 1);
  EXPECT_TRUE(delegate->calls.empty());
  EXPECT_TRUE(ui::AnimationLog::entries().empty());
}

TEST_F(SidebarTest, RetractGoesOutThenBringsTheStripBack) {
  show();
  settle();
  int completions = 0;
  sidebar->retractAnimated(true, [&] { ++completions; });
  EXPECT_TRUE(sidebar->retracted());
  EXPECT_EQ(delegate->calls, Calls{"willRetract"});
  testsupport::runUntilIdle();
  EXPECT_EQ(completions, 1);
  EXPECT_EQ(delegate->calls, (Calls{"willRetract", "didRetract"}));
  EXPECT_EQ(frame(), ui::RectMake(972, 0, 340, 768));
  EXPECT_EQ(Durations(), (std::vector<double>{0.25, 0.25 * 52 / 340}));

  // Retracting a retracted sidebar only runs the completion.
  settle();
  sidebar->retractAnimated(true, [&] { ++completions; });
  EXPECT_EQ(completions, 2);
  EXPECT_TRUE(delegate->calls.empty());

  // Without a strip the second stage takes no time and the sidebar is gone.
  show();
  sidebar->setRetractedWidth(0);
  settle();
  retract();
  EXPECT_EQ(frame(), sidebar->offscreenPositionFrame());
  EXPECT_EQ(Durations(), (std::vector<double>{0.25, 0}));
}

TEST_F(SidebarTest, AShortPanSpringsBackALongerOneCompletes) {
  struct Case {
    double dx;
    double seconds;
    bool completes;
    double duration;  // of the animation the release starts
  };
  const double span = 340 - 52;
  for (const Case& c :
       {Case{25, 0.3, false, 0.15}, Case{26, 0.3, true, (span - 26) / 400}, Case{200, 0.05, true, 0.15}}) {
    SCOPED_TRACE(c.dx);
    show();
    settle();
    pan(800, c.dx, c.seconds);
    ASSERT_FALSE(ui::AnimationLog::entries().empty());
    EXPECT_DOUBLE_EQ(ui::AnimationLog::entries().front().duration, c.duration);
    EXPECT_TRUE(Has(delegate->calls, c.completes ? "finish" : "cancel"));
    EXPECT_FALSE(Has(delegate->calls, c.completes ? "cancel" : "finish"));
    EXPECT_NEAR(delegate->fractions.back(), c.dx / span, 1e-9);
    testsupport::runUntilIdle();
    EXPECT_EQ(sidebar->retracted(), c.completes);
    EXPECT_EQ(frame().origin.x, c.completes ? 972 : 684);
  }
}

TEST_F(SidebarTest, HalfwayThePanLeavesTheHalfRetractedWidth) {
  show();
  settle();
  const double span = 340 - 52;
  testsupport::TouchDriver driver(window);
  driver.drag({800, 400}, {800 + span / 2, 400}, 10, 0.3, /*lift=*/false);
  EXPECT_DOUBLE_EQ(delegate->fractions.back(), 0.5);
  // (1 − 0.5) × 340 + 0.5 × 52 of the sidebar stays in view.
  EXPECT_DOUBLE_EQ(1024 - frame().origin.x, 196);
  driver.upAll();
  testsupport::runUntilIdle();
}

TEST_F(SidebarTest, APanOnTheStripBouncesOutBeforeItFollows) {
  show();
  retract();
  settle();
  testsupport::TouchDriver driver(window);
  // Leftward from the strip: the sidebar first slides away, and the delegate swaps the
  // strip for the full content while nothing shows.
  driver.drag({990, 400}, {900, 400}, 10, 0.3, /*lift=*/false);
  testsupport::runUntilIdle();
  ASSERT_FALSE(delegate->calls.empty());
  EXPECT_EQ(delegate->calls.front(), "begin");
  driver.upAll();
  testsupport::runUntilIdle();
  EXPECT_TRUE(Has(delegate->calls, "finish"));
  EXPECT_EQ(delegate->calls.back(), "didShow");
  EXPECT_FALSE(sidebar->retracted());
  EXPECT_EQ(frame().origin.x, 684);
}

TEST_F(SidebarTest, GestureRulesAndTheGestureSwitch) {
  show();
  const auto& recognizers = sidebar->view()->gestureRecognizers();
  auto attached = [&] {
    return std::find(recognizers.begin(), recognizers.end(), sidebar->openCloseGestureRecognizer()) !=
           recognizers.end();
  };
  EXPECT_TRUE(attached());
  auto still = Sized(0);
  still->gesture = false;
  sidebar->pushViewController(still, false);
  testsupport::runUntilIdle();
  EXPECT_FALSE(attached());
  sidebar->popViewController(false);
  testsupport::runUntilIdle();
  EXPECT_TRUE(attached());

  // A shown sidebar refuses a pan that starts within 50 points of its right edge.
  settle();
  pan(1024 - 40, 60);
  testsupport::runUntilIdle();
  EXPECT_FALSE(sidebar->retracted());
  EXPECT_TRUE(delegate->calls.empty());
  // Or one that goes left.
  pan(800, -60);
  testsupport::runUntilIdle();
  EXPECT_TRUE(delegate->calls.empty());
}

TEST_F(SidebarTest, PopsAndTheBackSwipe) {
  show();
  EXPECT_EQ(sidebar->popViewController(false), nullptr);
  EXPECT_TRUE(sidebar->popToRootViewController(false).empty());
  EXPECT_EQ(sidebar->viewControllers().size(), 1u);

  auto second = Sized(0), third = Sized(0);
  sidebar->pushViewController(second, false);
  sidebar->pushViewController(third, true);
  testsupport::runUntilIdle();
  // The screen pushed over fades out.
  EXPECT_EQ(second->view()->alpha(), 0);
  EXPECT_EQ(sidebar->popViewController(false), third);
  EXPECT_EQ(second->view()->alpha(), 1);

  // The edge swipe goes straight back to the first screen.
  sidebar->pushViewController(third, false);
  testsupport::runUntilIdle();
  testsupport::TouchDriver(window).drag({sidebar->view()->frame().origin.x + 5, 400},
                                        {sidebar->view()->frame().origin.x + 45, 402}, 10, 0.3);
  testsupport::runUntilIdle();
  EXPECT_EQ(sidebar->viewControllers().size(), 1u);
}

TEST_F(SidebarTest, InsetsMoveAPresentedSidebarAtOnce) {
  sidebar->setContentInsets({10, 0, 10, 0});
  EXPECT_EQ(frame(), ui::Rect{});  // only stored before the first show
  show();
  EXPECT_EQ(frame(), ui::RectMake(684, 10, 340, 748));
  sidebar->setContentInsets({40, 0, 20, 0});
  EXPECT_EQ(frame(), ui::RectMake(684, 40, 340, 708));
  EXPECT_EQ(sidebar->shownPositionFrame(), ui::RectMake(684, 40, 340, 708));
}

}  // namespace
