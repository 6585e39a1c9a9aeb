// The about screen: the credits flipping on the clock and starting over on each
// appearance, the name, version and year, the links, and the two-finger downward swipe
// that opens the debug screen, with pictures on phone and tablet.
#include "app/shell/AboutViewController.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/base/ExternalURL.h"
#include "app/base/Localization.h"
#include "app/shell/OVDebugViewController.h"
#include "platform/ns/Clock.h"
#include "platform/ui/BarItems.h"
#include "tests/app/shell/ShellScreens.h"
#include "tests/support/RecordingAppServices.h"
#include "tests/support/TemporarySandbox.h"

namespace {

using shelltest::ScreenWindow;
using testsupport::RecordingAppServices;

// 2026-06-09 12:00 UTC: mid-year, the same year in every time zone.
constexpr double kWallStart = 1781006400;

// Members are built in the order they are declared, so the sandbox stands and the recording
// services are installed before the screen is created. The constructor body then makes the virtual
// clock current, still before a window shows the screen, so the credits' timer runs on it from the
// first appearance.
class AboutViewControllerTest : public testing::Test {
 protected:
  AboutViewControllerTest() {
    ns::Clock::setCurrent(clock_);
    // The launcher captures this fixture, so the destructor has to take it out again; left in
    // place it would write to a launched_ that is gone.
    SetExternalURLLauncher([this](const std::string& url) { launched_.push_back(url); });
  }
  ~AboutViewControllerTest() override {
    SetExternalURLLauncher({});
    RecordingAppServices::uninstall();
    ns::Clock::setCurrent(nullptr);
  }
  // Moves the virtual clock on through a touch driver without touches, then lets the screen settle
  // so that labels and timers can be read. It needs the window, so show() comes first.
  void advance(double seconds) {
    testsupport::TouchDriver(window_->window).wait(seconds);
    ScreenWindow::settle();
  }
  void show() { window_ = std::make_unique<ScreenWindow>(about_); }
  // Two fingers (or one) 30 points apart, moved together by dy within a fifth of a second.
  void swipe(int fingers, double dy) {
    // The path is centred on the unlock view: for dy = 120 the fingers start 60 points above its
    // centre and end 60 below, and a negative dy turns the direction round. The first finger keeps
    // to the centre's x and the second stands 30 points to its right.
    testsupport::TouchDriver driver(window_->window);
    const ui::Point c = window_->centreOf(*about_->unlockDebugView());
    const ui::Point start{c.x, c.y - dy / 2};
    std::vector<size_t> touches;
    for (int i = 0; i < fingers; ++i) touches.push_back(driver.down({start.x + 30 * i, start.y}));
    // Five steps of 0.04 s make the fifth of a second; with dy = 120 each step is 24 points.
    // Positions are worked out from the start and not from the last step, so the end is exactly
    // start.y + dy.
    for (int step = 1; step <= 5; ++step) {
      driver.wait(0.04);
      std::vector<std::pair<size_t, ui::Point>> moves;
      for (int i = 0; i < fingers; ++i) moves.push_back({touches[i], {start.x + 30 * i, start.y + dy * step / 5}});
      // Both fingers go into one call, so they move at the same moment and not one after the
      // other.
      driver.moveAll(moves);
    }
    driver.upAll();
    ScreenWindow::settle();
  }

  testsupport::TemporarySandbox sandbox_{ORVANTA_BUNDLE_DIR};
  std::shared_ptr<ns::VirtualClock> clock_ = std::make_shared<ns::VirtualClock>(0, kWallStart);
  std::shared_ptr<RecordingAppServices> app_ = RecordingAppServices::install();
  std::vector<std::string> launched_;
  std::shared_ptr<AboutViewController> about_ = AboutViewController::create();
  std::unique_ptr<ScreenWindow> window_;
};

TEST_F(AboutViewControllerTest, ShowsNameVersionAndYearAndCreditsOfTheTeamAndTheOpenData) {
  show();
  EXPECT_EQ(about_->title(), LocalizedString("Settings.About.Title"));
  EXPECT_EQ(about_->versionLabel()->text(), "ORVANTA 1.0");
  EXPECT_EQ(about_->copyrightLabel()->text(), "© 2026 The Orvanta Team");
  const std::vector<std::string> credits = {
      "The Orvanta Team", "OpenStreetMap", "Public-domain small-scale map data", "Wikipedia", "Wikivoyage",
      "The open geographical place-name database",
  };
  EXPECT_EQ(about_->credits(), credits);
  // Every credit stands under its heading, shown with it: no heading is left alone.
  const std::string thanks = "With Many Thanks To";
  // Headings run parallel to the credits, six of each, and the same index picks both. A credit
  // added to the screen needs a heading at its own place.
  EXPECT_EQ(about_->creditHeadings(),
            (std::vector<std::string>{"Produced & Engineered By", thanks, thanks, thanks, thanks, thanks}));
  EXPECT_EQ(about_->creditHeadingLabel()->text(), "Produced & Engineered By");
  EXPECT_EQ(about_->creditsLabel()->text(), credits[0]);
  EXPECT_LT(about_->creditHeadingLabel()->frame().maxY(), about_->creditsLabel()->frame().maxY());
}

TEST_F(AboutViewControllerTest, CreditsFlipOnTheClockAndComeBackToTheFirst) {
  show();
  const size_t count = about_->credits().size();
  // Empties the log of what showing the screen animated, so that the entry looked at below can
  // only come from the flip.
  ui::AnimationLog::clear();
  // Stops 0.1 s short of the interval and then adds that 0.1 s, which pins the flip to the
  // interval from both sides.
  advance(AboutViewController::kFlipInterval - 0.1);
  EXPECT_EQ(about_->loc(), 0u);  // not yet
  advance(0.1);
  EXPECT_EQ(about_->loc(), 1u);
  EXPECT_EQ(about_->creditsLabel()->text(), about_->credits()[1]);
  EXPECT_EQ(about_->creditHeadingLabel()->text(), about_->creditHeadings()[1]);
  ASSERT_FALSE(ui::AnimationLog::entries().empty());
  EXPECT_EQ(ui::AnimationLog::entries().back().duration, AboutViewController::kFlipDuration);
  // A hair past each flip: the clock's steps add up to the timer's times only roughly.
  for (size_t i = 1; i < count; ++i) advance(AboutViewController::kFlipInterval + 0.01);
  // The credits stood at index 1, and the loop makes count - 1 more flips: with six credits that
  // is 2, 3, 4, 5 and then 0 again.
  EXPECT_EQ(about_->loc(), 0u);
  EXPECT_EQ(about_->creditsLabel()->text(), about_->credits()[0]);
}

TEST_F(AboutViewControllerTest, LeavingStopsTheTimerAndReturningStartsAtTheFirstCredit) {
  show();
  advance(2 * AboutViewController::kFlipInterval);
  EXPECT_EQ(about_->loc(), 2u);
  // Keeps hold of the running timer, because the screen drops its own on leaving; the old one must
  // be invalid too, not just forgotten.
  auto timer = about_->timer();
  ASSERT_TRUE(timer);
  window_->leave();
  EXPECT_FALSE(about_->timer());
  EXPECT_FALSE(timer->isValid());
  // The same screen object appears again, with index 2 left from before, so reading 0 below shows
  // that appearing resets it.
  window_->window->setRootViewController(window_->navigation);
  ScreenWindow::settle();
  EXPECT_EQ(about_->loc(), 0u);
  EXPECT_EQ(about_->creditsLabel()->text(), about_->credits()[0]);
  ASSERT_TRUE(about_->timer());
  EXPECT_TRUE(about_->timer()->isValid());
}

TEST_F(AboutViewControllerTest, OnlyATwoFingerDownwardSwipeOpensTheDebugScreen) {
  show();
  // Each of these two breaks one condition, the first the number of fingers and the second the
  // direction. The depth of 1 after both means that neither pushed a screen.
  swipe(1, 120);
  swipe(2, -120);
  EXPECT_EQ(window_->depth(), 1u);
  swipe(2, 120);
  // The cast gives null for any other screen on top, so the assertion checks the kind of screen
  // and guards the line after it.
  auto debug = std::dynamic_pointer_cast<OVDebugViewController>(window_->navigation->topViewController());
  ASSERT_TRUE(debug);
  EXPECT_EQ(debug->tableView()->style(), ui::TableViewStyle::Plain);
}

TEST_F(AboutViewControllerTest, LinksLeaveThroughTheApplicationAndLegalOpensTheNotices) {
  show();
  window_->tap(window_->centreOf(*about_->appIconView()));
  window_->tap(window_->centreOf(*about_->companyButton()));
  window_->tap(window_->centreOf(*about_->emailButton()));
  // The launcher appends in order, so the list ties each tap to its address: icon to product,
  // company button to company, mail button to support.
  EXPECT_EQ(launched_, (std::vector<std::string>{AboutViewController::kProductURL, AboutViewController::kCompanyURL,
                                                 AboutViewController::kSupportMailURL}));
  auto legal = about_->navigationItem()->rightBarButtonItems().at(0);
  EXPECT_EQ(legal->title(), LocalizedString("Sidebar.Info.Legal"));
  legal->press();
  EXPECT_EQ(app_->count("presentLegalViewController"), 1u);
}

TEST_F(AboutViewControllerTest, PicturesOnPhoneAndTablet) {
  for (const shelltest::Device& device : shelltest::Devices()) {
    SCOPED_TRACE(device.name);
    shelltest::DeviceScope scope(device);
    // A new screen is made inside each device's scope, in place of the fixture's, so that nothing
    // laid out for the previous device gets into the picture.
    about_ = AboutViewController::create();
    show();
    EXPECT_TRUE(window_->matchesGolden("about_" + device.name));
    // Leaves while the device is still in force, since the scope ends with the loop body.
    window_->leave();
  }
}

}  // namespace
