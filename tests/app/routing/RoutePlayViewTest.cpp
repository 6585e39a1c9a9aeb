/*
 * Runs the play view against a live navigator and checks its texts, timers, corrections, size and
 * pictures. The fixture builds a route, FetchRoute fills its line from a loopback server, Navigate
 * feeds timed fixes through the location manager, and the tests then step the virtual clock and
 * look at the view. FetchRoute has to come before Navigate, because the navigator follows the
 * fetched line. Tests built on Drive skip server and location manager: they write the line by hand
 * and push positions straight into the navigator. The last test checks on its own how a point is
 * placed among a segment's control points.
 */
#include "app/routing/RoutePlayView.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "app/UDB/UserPath.h"
#include "app/UDB/UserPin.h"
#include "app/base/DAVived.h"
#include "app/base/Localization.h"
#include "app/routing/OVLocationManager.h"
#include "app/routing/RouteHelper.h"
#include "app/settings/SettingsManager.h"
#include "app/toolkit/UIColor+OVColors.h"
#include "app/toolkit/UILabel+OVStyle.h"
#include "base/WorldCoordinates.h"
#include "platform/launcher/DeviceOptions.h"
#include "platform/loc/FixReplay.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"
#include "tests/app/routing/RouteTestDoubles.h"
#include "tests/support/GoldenImage.h"
#include "tests/support/MainQueuePump.h"
#include "tests/support/RecordingAppServices.h"
#include "tests/support/RoutingServer.h"
#include "tests/support/TemporarySandbox.h"
#include "tests/support/VirtualClock.h"

namespace {

using testsupport::RoutingServer;

// The recording delegate, with the missing-network warning answered from the network
// flag and counted.
class NetworkAppServices : public testsupport::RecordingAppServices {
 public:
  // True means the network is missing and the caller should stop, so the result is the reverse of
  // the connection flag.
  bool presentLocalizedDefaultNetworkErrorMessageIfNeeded() override {
    calls.push_back("presentLocalizedDefaultNetworkErrorMessageIfNeeded");
    return !hasNetworkConnection();
  }
};

// A route east along latitude 52.5 from 13.40 to 13.44 with a via point at 13.42, fetched
// from the loopback routing server: its line runs start, middle, via, middle, end.
class RoutePlayViewTest : public testing::Test {
 protected:
  RoutePlayViewTest() {
    SettingsManager::resetSharedManager();
    auto settings = SettingsManager::sharedManager();
    // Both routing services point at the same loopback server, so whichever one a fetch asks, the
    // request is answered and logged there.
    settings->setGraphHopperURL(server.baseURL());
    settings->setMapQuestURL(server.baseURL());
    settings->setGraphHopperKey("gh key");
    settings->setMapQuestKey("mq key");
    settings->setDistanceUnit(0);
    // Lets the view start its own correction timer. The background test turns this off again to
    // keep the user off course.
    settings->setNavCorrectionAutoFetch(true);
    RouteHelper::resetSharedHelper();
    RouteHelper::setDatabase(database);
    loc::LocationManager::setAuthorizationStatus(loc::AuthorizationStatusAuthorizedAlways);
    app->network = true;
    installAppDelegate(app);
    ui::Application::setSharedApplication(application);
    application->finishLaunching({});

    // Two destinations make one segment, which the tests reach as segmentAt(0).
    route = new UserRoute;
    for (double lon : {13.40, 13.44}) {
      RefPtr<UserPin> pin(new UserPin);
      pin->pinType = 4;
      pin->location = LonLatToWorldCi(lon, 52.5);
      route->AppendDestination(pin.get(), nullptr);
    }
    segment = route->segmentAt(0);
    // The raw pointer stays valid only while the segment holds the pin as a child; a test that
    // removes the pin must not use it afterwards.
    via = CreateUserPin(5, LonLatToWorldCi(13.42, 52.5), "via");
    segment->AddChild(via);
  }
  ~RoutePlayViewTest() override {
    // The view and navigator go first and the queue is drained while the managers they use still
    // exist. Only then are the shared objects reset, so that late callbacks don't reach the next
    // test's state.
    view.reset();
    navigator.reset();
    testsupport::runUntilIdle();
    OVLocationManager::resetSharedManager();
    testsupport::runUntilIdle();
    loc::LocationManager::setSource(nullptr);
    loc::LocationManager::setAuthorizationStatus(loc::AuthorizationStatusNotDetermined);
    RouteHelper::resetSharedHelper();
    RouteHelper::setDatabase(nullptr);
    installAppDelegate(nullptr);
    ui::Application::setSharedApplication(nullptr);
    SettingsManager::resetSharedManager();
  }

  void FetchRoute() {
    // An ASSERT in a helper leaves the helper, not the test, so after a failed fetch the test body
    // still runs on and may report follow-up failures.
    ASSERT_TRUE(RouteHelper::sharedHelper()->fetchRouteDataForRoute(route.get()));
    ASSERT_TRUE(testsupport::waitFor([&] { return segment->status == UserRouteSegment::kReady; }, 30));
    testsupport::runUntilIdle();
    // The server returns a point between each two requested ones, so n requested points give 2n -
    // 1 line points: start, via and end give 5.
    ASSERT_EQ(segment->points.size(), 5u);
    ASSERT_EQ(segment->instructions.size(), 4u);
  }
  // Replays fixes one second apart and navigates with the view shown.
  void Navigate(const std::vector<std::pair<double, double>>& fixes, double accuracy = 10) {
    std::string text;
    double t = 1;
    for (auto [lat, lon] : fixes) {
      char line[128];
      // The first fix comes at second 1, the next at second 2 and so on. Tests therefore stop the
      // clock at fractions such as 3.2, between two fixes, to know exactly which have arrived.
      std::snprintf(line, sizeof line, "%.1f fix %.1f %.6f %.6f %.0f\n", t, t, lat, lon, accuracy);
      text += line;
      t += 1;
    }
    std::string error;
    replay = loc::FixReplay::parse(text, &error);
    ASSERT_TRUE(replay) << error;
    // Fixes keep coming one by one in the background, as on a device without batching.
    replay->setDeferredUpdatesAvailable(false);
    // The source is in place before location is enabled, and the navigator and view are created
    // before the clock moves, so they miss none of the replayed fixes.
    loc::LocationManager::setSource(replay);
    OVLocationManager::sharedManager()->setLocationEnabled(true);
    navigator = RouteNavigator::navigatorWithRoute(route.get());
    view = RoutePlayView::create();
    view->setFrame(ui::RectMake(0, 0, 390, 0));
    view->showWithNavigator(navigator);
  }
  // Compares by identity, not by content, and gives -1 when the object is not a child of the
  // segment.
  int64_t IndexOf(const UserObject* child) const {
    const auto& children = segment->children();
    for (size_t i = 0; i < children.size(); ++i)
      if (children[i].get() == child) return static_cast<int64_t>(i);
    return -1;
  }

  // Members are built in this order before the constructor body, which already needs the server's
  // URL and the database. They are destroyed in reverse, so the sandbox and the virtual clock
  // outlast everything that may use them.
  testsupport::TemporarySandbox sandbox{ORVANTA_BUNDLE_DIR};
  testsupport::VirtualClock clock;
  RoutingServer server;
  std::shared_ptr<routingtest::FakeRouteDatabase> database = std::make_shared<routingtest::FakeRouteDatabase>();
  std::shared_ptr<NetworkAppServices> app = std::make_shared<NetworkAppServices>();
  std::shared_ptr<ui::Application> application = std::make_shared<ui::Application>();
  std::shared_ptr<loc::FixReplay> replay;
  RefPtr<UserRoute> route;
  UserRouteSegment* segment = nullptr;
  UserPin* via = nullptr;
  std::shared_ptr<RouteNavigator> navigator;
  std::shared_ptr<RoutePlayView> view;
};

// On the line for 3 s, then 550 m north of it past the via point for good.
std::vector<std::pair<double, double>> LeavingTheRoute() {
  // With one fix a second from second 1, the three on the line come at 1, 2 and 3 s, the first one
  // off it at 4 s and the last at 43 s.
  std::vector<std::pair<double, double>> fixes = {{52.5, 13.401}, {52.5, 13.405}, {52.5, 13.409}};
  for (int i = 0; i < 40; ++i) fixes.push_back({52.505, 13.43});
  return fixes;
}

TEST_F(RoutePlayViewTest, LeavingTheRouteInsertsACorrectivePointAfterTenSeconds) {
  FetchRoute();
  Navigate(LeavingTheRoute());
  // At 3.2 s the three fixes on the line are in; one second later, at 4.2 s, the first one off the
  // line has come too.
  testsupport::runFor(3.2);
  EXPECT_FALSE(navigator->offcourse());
  EXPECT_EQ(view->descriptionLabel()->text(), "Turn right");
  testsupport::runFor(1);
  ASSERT_TRUE(navigator->offcourse());
  EXPECT_EQ(view->descriptionLabel()->text(), "Off course");
  EXPECT_TRUE(view->hasCorrectionTimer());
  // Taken after the first fetch, so that the later comparison counts the correction's requests
  // alone.
  const size_t requests = server.http.requests().size();

  // Moves the clock to 13.7 s, which is 9.7 s after the fix that went off course, just short of
  // the ten seconds. The next step to 14.7 s crosses them.
  testsupport::runFor(9.5);
  EXPECT_EQ(view->correctionPoint(), nullptr);
  EXPECT_EQ(segment->children().size(), 1u);
  // The fetch starts within the next virtual second, and the loopback may answer it
  // before that second has run out; held, it stays in flight for the looks below.
  server.holdAnswers();
  testsupport::runFor(1);
  UserPin* corrective = view->correctionPoint();
  ASSERT_NE(corrective, nullptr);
  // After the via point along the line.
  EXPECT_EQ(IndexOf(via), 0);
  // Children are ordered along the line, not by time of insertion at one end: the user is level
  // with longitude 13.43, past the via point at 13.42, so the new point gets index 1.
  EXPECT_EQ(IndexOf(corrective), 1);
  EXPECT_EQ(corrective->pinType, 5);
  EXPECT_EQ(corrective->name, "Detour");
  EXPECT_EQ(segment->status, UserRouteSegment::kFetching);
  EXPECT_EQ(view->descriptionLabel()->text(), "Calculating route…");

  server.releaseAnswers();
  // Waits for the fetch to end in either way rather than for kReady, so a failed fetch shows up in
  // the next check instead of using up the whole timeout.
  ASSERT_TRUE(testsupport::waitFor([&] { return segment->status != UserRouteSegment::kFetching; }, 30));
  testsupport::runUntilIdle();
  EXPECT_EQ(segment->status, UserRouteSegment::kReady);
  // The view lets go of the point once its fetch is over, while the segment keeps it as a child. A
  // null correctionPoint means that nothing is pending, not that the detour is gone.
  EXPECT_EQ(view->correctionPoint(), nullptr);
  EXPECT_EQ(IndexOf(corrective), 1);
  ASSERT_EQ(server.http.requests().size(), requests + 1);
  // Start, via, detour, end.
  EXPECT_EQ(RoutingServer::RequestedPoints(server.http.requests().back()).size(), 4u);
  // Four requested points give 2 * 4 - 1 = 7 line points.
  EXPECT_EQ(segment->points.size(), 7u);
}

TEST_F(RoutePlayViewTest, AFailedCorrectionTakesThePointOutAndKeepsTheLine) {
  FetchRoute();
  // A copy, since the segment's own points could change during the correction and the check below
  // needs the line as it was.
  const std::vector<Vec2Ci> line = segment->points;
  // Set after FetchRoute, which needs a good answer. Both services fail, so asking the other one
  // cannot rescue the correction.
  server.graphHopperStatus = 500;
  server.mapQuestStatus = 500;
  Navigate(LeavingTheRoute());
  // The first fix off the line comes at 4 s and the correction is due ten seconds later, so 14.5 s
  // lies just past it.
  testsupport::runFor(14.5);
  ASSERT_NE(view->correctionPoint(), nullptr);
  ASSERT_TRUE(testsupport::waitFor([&] { return view->correctionPoint() == nullptr; }, 30));
  testsupport::runUntilIdle();
  EXPECT_EQ(segment->status, UserRouteSegment::kReady);
  ASSERT_EQ(segment->children().size(), 1u);
  EXPECT_EQ(segment->children()[0].get(), via);
  EXPECT_EQ(segment->points, line);
  // Still off course: the next off-course update may start another correction.
  testsupport::runFor(1);
  EXPECT_TRUE(view->hasCorrectionTimer());
}

TEST_F(RoutePlayViewTest, AStraightLineCorrectionEndsAndLetsTheNextOneStart) {
  segment->options.mode = 3;  // a straight line
  // Without the via point, the one child found at the end can only be the inserted detour.
  segment->RemoveChild(via);
  ASSERT_TRUE(RouteHelper::sharedHelper()->fetchRouteDataForRoute(route.get()));
  // Checked without waiting: in this mode the fetch call itself finishes the segment.
  ASSERT_EQ(segment->status, UserRouteSegment::kReady);
  Navigate(LeavingTheRoute());
  testsupport::runFor(14.5);
  // The straight line was computed on the spot: nothing is left pending.
  EXPECT_EQ(view->correctionPoint(), nullptr);
  ASSERT_EQ(segment->children().size(), 1u);
  EXPECT_EQ(segment->children()[0]->name, "Detour");
  // Covers the whole test, so neither the first line nor the corrected one asked the server.
  EXPECT_EQ(server.http.requests().size(), 0u);
}

TEST_F(RoutePlayViewTest, TheMainRowCorrectsOnlyOffCourseAndWarnsOffline) {
  FetchRoute();
  Navigate(LeavingTheRoute());
  testsupport::runFor(2.2);
  view->mainButtonPressed();
  EXPECT_EQ(view->correctionPoint(), nullptr);
  // The list may be empty here, and back() on an empty vector is undefined, so emptiness is tested
  // first.
  EXPECT_TRUE(app->calls.empty() || app->calls.back() != "presentLocalizedDefaultNetworkErrorMessageIfNeeded");

  testsupport::runFor(2);
  ASSERT_TRUE(navigator->offcourse());
  app->network = false;
  view->mainButtonPressed();
  EXPECT_EQ(app->calls.back(), "presentLocalizedDefaultNetworkErrorMessageIfNeeded");
  EXPECT_EQ(view->correctionPoint(), nullptr);
  // The timer's correction stays silent offline.
  app->calls.clear();
  // Goes from 4.2 s to 15.2 s, past the moment around 14 s when the timer's correction falls due.
  testsupport::runFor(11);
  EXPECT_EQ(view->correctionPoint(), nullptr);
  EXPECT_TRUE(app->calls.empty() || app->calls.back() != "presentLocalizedDefaultNetworkErrorMessageIfNeeded");

  app->network = true;
  // No time passes between the press and the check, so the press itself has to insert the point.
  view->mainButtonPressed();
  EXPECT_NE(view->correctionPoint(), nullptr);
}

TEST_F(RoutePlayViewTest, TheCloseButtonStopsNavigation) {
  FetchRoute();
  Navigate(LeavingTheRoute());
  // Sends the touch event instead of calling a handler, which also tests that the button is wired
  // up.
  view->closeButton()->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
  EXPECT_EQ(app->calls.back(), "setNavigationActive NO");
}

TEST_F(RoutePlayViewTest, OffCourseInTheBackgroundPausesLocationUntilTheReturn) {
  // Without the correction the user stays off course.
  SettingsManager::sharedManager()->setNavCorrectionAutoFetch(false);
  FetchRoute();
  Navigate(LeavingTheRoute());
  testsupport::runFor(4.2);
  ASSERT_TRUE(navigator->offcourse());
  EXPECT_FALSE(view->hasCorrectionTimer());
  application->enterBackground();
  // Reaches 5.2 s, so one more fix off the line arrives in the background before the timer is
  // looked for.
  testsupport::runFor(1);
  EXPECT_TRUE(view->hasAutoShutoffTimer());
  // Location is still on 149 s after entering the background and off at 151 s, which puts the
  // shutoff between the two. The replay's last fix comes at 43 s, so the timer has to fire without
  // new fixes.
  testsupport::runFor(148);
  EXPECT_TRUE(OVLocationManager::sharedManager()->locationEnabled());
  testsupport::runFor(2);
  EXPECT_FALSE(OVLocationManager::sharedManager()->locationEnabled());
  EXPECT_TRUE(view->locationShutOff());

  application->enterForeground();
  testsupport::runUntilIdle();
  EXPECT_TRUE(OVLocationManager::sharedManager()->locationEnabled());
  EXPECT_FALSE(view->locationShutOff());
}

TEST_F(RoutePlayViewTest, BackOnCourseBeforeTheShutoffKeepsLocation) {
  FetchRoute();
  std::vector<std::pair<double, double>> fixes = LeavingTheRoute();
  // Ten fixes are kept: three on the line and seven off it, from 4 s to 10 s. The user is back on
  // the line from 11 s, before ten seconds off course are over.
  fixes.resize(10);
  for (int i = 0; i < 200; ++i) fixes.push_back({52.5, 13.41});
  Navigate(fixes);
  testsupport::runFor(5.2);
  ASSERT_TRUE(navigator->offcourse());
  application->enterBackground();
  testsupport::runFor(1);
  ASSERT_TRUE(view->hasAutoShutoffTimer());
  // Back on the line (and past the correction) long before the timer fires.
  testsupport::runFor(160);
  // The clock is now at 166.2 s, later than the 155.2 s at which the previous test found location
  // switched off.
  EXPECT_FALSE(navigator->offcourse());
  EXPECT_TRUE(OVLocationManager::sharedManager()->locationEnabled());
}

// A drive north for 1 km to a right turn, `gap` metres on to a left turn, then on to
// the arrival; motor mode, so the distance to the turn after next is measured.
struct Drive {
  explicit Drive(double gap) : route(new UserRoute) {
    for (double lat : {52.0, 52.1}) {
      RefPtr<UserPin> pin(new UserPin);
      pin->location = LonLatToWorldCi(13.4, lat);
      route->AppendDestination(pin.get(), nullptr);
    }
    UserRouteSegment* leg = route->segmentAt(0);
    // 1000 m are 1000 / 111200, or about 0.009 degrees of latitude. East-west distances are also
    // divided by the cosine of the latitude, because degrees of longitude get shorter towards the
    // pole.
    const double turnLatitude = 52.0 + 1000 * kDegreesPerMetre;
    leg->points = {LonLatToWorldCi(13.4, 52.0), LonLatToWorldCi(13.4, turnLatitude),
                   LonLatToWorldCi(13.4 + gap * kDegreesPerMetre / std::cos(turnLatitude * M_PI / 180), turnLatitude),
                   LonLatToWorldCi(13.41, 52.02)};
    // The leading numbers 0 to 3 match the four points above, so each instruction sits on its own
    // point and the right turn on the corner at 1000 m.
    leg->instructions = {{0, 1, "Head north", 0, 0},
                         {1, 7, "Turn right onto Main St.", 0, 0},
                         {2, 4, "Turn left onto Oak Rd.", 0, 0},
                         {3, 2, "Arrive", 0, 0}};
    leg->options.mode = 0;
    // Marked ready by hand, so the navigator can use this line without a fetch.
    leg->status = UserRouteSegment::kReady;
    leg->auxLoaded = true;
    navigator = std::make_shared<RouteNavigator>(route.get());
  }
  // A fix `before` metres before the first turn, `aside` metres east of the line.
  void FixBefore(double before, double aside = 0) {
    // FixBefore(500) lands at latitude 52.0 + 500 / 111200, about 52.0045, halfway to the turn.
    const Vec2Ci p = LonLatToWorldCi(13.4 + aside * kDegreesPerMetre / std::cos(52.0 * M_PI / 180),
                                     52.0 + (1000 - before) * kDegreesPerMetre);
    // The Location object is the same in each call; the position under test travels in x and y.
    // Adding 0.5 moves from the corner of the integer cell to its centre.
    navigator->update(loc::Location({52.0, 13.4}, 0, 5), p.x + 0.5, p.y + 0.5);
  }
  static constexpr double kDegreesPerMetre = 1 / 111200.0;
  // Declared before the navigator, which was given a plain pointer to the route, so the route is
  // destroyed after it.
  RefPtr<UserRoute> route;
  std::shared_ptr<RouteNavigator> navigator;
};

// Guiding: a turn 80 m after the upcoming one shows the next-turn panel; 150 m does not.
TEST_F(RoutePlayViewTest, ACloseSecondTurnShowsTheNextTurnPanel) {
  struct Row {
    double gap;
    bool shown;
  } rows[] = {{80, true}, {150, false}};
  for (const Row& row : rows) {
    Drive drive(row.gap);
    auto play = RoutePlayView::create();
    play->setFrame(ui::RectMake(0, 0, 390, 44));
    play->showWithNavigator(drive.navigator);
    // No fix has reached the navigator yet, so there is no instruction to show.
    EXPECT_EQ(play->descriptionLabel()->text(), "Waiting for your position…");
    drive.FixBefore(500);
    ASSERT_FALSE(drive.navigator->offcourse());
    EXPECT_EQ(play->descriptionLabel()->text(), "Turn right onto Main St.");
    EXPECT_FALSE(play->turnDistanceLabel()->isHidden());
    // Compares only up to the decimal point, because rounding to whole cells can shift the
    // measured distance a little.
    EXPECT_EQ(play->turnDistanceLabel()->text().substr(0, 4), "500.");
    EXPECT_EQ(play->nextTurnContentViewVisible(), row.shown) << row.gap;
    // Each row is 44 high, so the panel for the next turn doubles the height to 88.
    EXPECT_EQ(play->intrinsicContentSize().height, row.shown ? 88 : 44) << row.gap;
    if (row.shown) {
      EXPECT_EQ(play->nextTurnDescriptionLabel()->text(), "Turn left onto Oak Rd.");
    }
    play->hide();
    EXPECT_EQ(play->intrinsicContentSize().height, 0);
  }
}

// The distance unit the formatter reads, set by the test below.
int32_t gDistanceUnit = 0;

// The longest distance texts of each unit below a thousand of its long unit show whole in
// the view's three distance labels, in both layouts: each label shrinks far enough.
TEST_F(RoutePlayViewTest, EveryDistanceTextShowsWholeInItsLabel) {
  // The values sit just under a rounding step: 999940 m is 999.94 km and shows as 999.9, and 100 m
  // less than 1000 miles is about 999.94 miles. Exactly 1000 m still shows in metres.
  struct Text {
    int32_t unit;
    double meters;
    const char* text;
  } rows[] = {{0, 530, "530.0m"},    {0, 1000, "1000.0m"},          {0, 999940, "999.9km"},
              {1, 152.4, "500.0ft"}, {1, 1609344 - 100, "999.9mi"}, {2, 1852000 - 100, "999.9nmi"}};
  std::vector<std::string> texts;
  DAVived::setDistanceUnitReader([] { return gDistanceUnit; });
  for (const Text& row : rows) {
    gDistanceUnit = row.unit;
    texts.push_back(DAVived::stringForDistance(row.meters));
    EXPECT_EQ(texts.back(), row.text);
  }
  // Removes the test's reader before any view is built, so it does not stay in force for later
  // tests.
  DAVived::setDistanceUnitReader(nullptr);
  for (int orientation : {0, 1}) {
    Drive drive(80);
    auto play = RoutePlayView::create();
    play->setOrientation(orientation);
    play->showWithNavigator(drive.navigator);
    // With the second turn 80 m after the first, this fix brings up the next-turn panel, without
    // which its distance label would have no place in the layout.
    drive.FixBefore(450);
    ASSERT_TRUE(play->nextTurnContentViewVisible());
    // The height is asked for after orientation and guidance are set, as both affect it, and the
    // layout is forced before label widths are read.
    play->setFrame(ui::RectMake(0, 0, 390, play->intrinsicContentSize().height));
    play->layoutIfNeeded();
    for (const auto& label : {play->turnDistanceLabel(), play->endDistanceLabel(), play->nextTurnDistanceLabel()}) {
      for (const std::string& text : texts) {
        setUnitText(*label, text);
        const double natural = label->sizeThatFits({0, 0}).width;
        const double width = label->bounds().size.width;
        // A label may shrink its text down to its minimum scale factor: a text 100 wide with a
        // factor of 0.5 fits if the label is at least 50 wide.
        EXPECT_LE(natural * label->minimumScaleFactor(), width)
            << text << " in a label " << width << " wide, orientation " << orientation;
      }
    }
    play->hide();
  }
}

// The panel as the map screen's stack shows it: over the overlay colour, on a phone in
// portrait (two rows) guiding with the next turn close behind, and off course; on a
// tablet in one row.
TEST_F(RoutePlayViewTest, PicturesOfGuidingAndOffCourse) {
  const auto saved = ui::DeviceOptions::current();
  struct Case {
    ui::UserInterfaceIdiom idiom;
    double width;
    int orientation;
    double scale;
    bool offcourse;
    const char* golden;
  };
  for (const Case& c : {Case{ui::UserInterfaceIdiom::Phone, 390, 1, 3, false, "play_guiding_phone"},
                        Case{ui::UserInterfaceIdiom::Phone, 390, 1, 3, true, "play_offcourse_phone"},
                        Case{ui::UserInterfaceIdiom::Tablet, 1024, 0, 2, false, "play_guiding_tablet"}}) {
    ui::DeviceOptions::setCurrent(ui::DeviceOptions::forIdiom(c.idiom));
    // The colours are rebuilt after each change of device options, here and after the restore at
    // the end, so that none remain from the previous device.
    ovColorsRebuildForTesting();
    Drive drive(80);
    auto window = ui::Window::create({{0, 0}, {c.width, 150}});
    window->setBackgroundColor(ovOverlayBackgroundColor());
    window->makeKeyAndVisible();
    auto play = RoutePlayView::create();
    play->setOrientation(c.orientation);
    play->showWithNavigator(drive.navigator);
    window->addSubview(play);
    // 300 m beside the line is far enough to count as off course; 0 keeps the user on it.
    drive.FixBefore(450, c.offcourse ? 300 : 0);
    ASSERT_EQ(drive.navigator->offcourse(), c.offcourse);
    play->setFrame(ui::RectMake(0, 0, c.width, play->intrinsicContentSize().height));
    play->layoutIfNeeded();
    testsupport::runUntilIdle();
    EXPECT_TRUE(testsupport::ViewMatchesGolden(*window, c.scale,
                                               std::string(ORVANTA_TEST_DATA_DIR) + "/golden/" + c.golden + ".png"));
    play->hide();
  }
  ui::DeviceOptions::setCurrent(saved);
  ovColorsRebuildForTesting();
}

TEST(FindRouteSegmentIndexAtPointTest, PlacesAPointAmongTheControlPoints) {
  RefPtr<UserRouteSegment> segment(new UserRouteSegment);
  // A straight line of eleven points with x from 1000 to 2000 in steps of 100, all at y 5000.
  for (int i = 0; i <= 10; ++i) segment->points.push_back(Vec2Ci{1000u + 100u * i, 5000u});
  EXPECT_EQ(FindRouteSegmentIndexAtPoint(segment.get(), 1500, 5000).index, 0);  // no control points
  // The control points lie 10 cells beside the line, so each has to be placed by its nearest
  // position on the line.
  for (unsigned x : {1300u, 1700u}) {
    RefPtr<UserPin> pin(CreateUserPin(5, Vec2Ci{x, 5010u}, ""));
    segment->AddChild(pin.get());
  }
  // The index counts the control points passed before the given position. The one at x 1300 has
  // its cell centre at 1300.5, so 1300.2 still gives 0. Distances run from the line's cell centres
  // at y 5000.5: 5020.5 is 20 away, squared 400.
  struct Row {
    double x, y;
    int64_t index;
    double distanceSquared;
  } rows[] = {
      {1100.5, 5000.5, 0, 0},    // before the first control point
      {1300.2, 5020.5, 0, 400},  // level with the first, just before its cell centre
      {1500.5, 5000.5, 1, 0},    // between them
      {1950.5, 4990.5, 2, 100},  // beyond the last
  };
  for (const Row& row : rows) {
    const RouteSegmentIndex at = FindRouteSegmentIndexAtPoint(segment.get(), row.x, row.y);
    EXPECT_EQ(at.index, row.index) << row.x;
    EXPECT_NEAR(at.distanceSquared, row.distanceSquared, 1e-6) << row.x;
  }
  RefPtr<UserRouteSegment> empty(new UserRouteSegment);
  const RouteSegmentIndex none = FindRouteSegmentIndexAtPoint(empty.get(), 1, 1);
  // A segment without points gives -1 and a NaN distance, unlike one that has a line but no
  // control points, which gives 0.
  EXPECT_EQ(none.index, -1);
  EXPECT_TRUE(std::isnan(none.distanceSquared));
}

}  // namespace
