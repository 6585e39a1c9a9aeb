/*
 * Feeds made-up positions to RouteNavigator along a hand-built route and checks whether it is on
 * course, the distances it reports and what it announces. The segment is filled in directly and
 * marked ready, so no routing service is involved. Before turns a distance to the turn into world
 * coordinates, and Fix hands them to the navigator with an accuracy. Announcements are read back
 * from the notification centre and the list of spoken utterances. Both outlive a single test, so
 * the fixture clears them.
 */
#include "app/routing/RouteNavigator.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/UDB/UserPath.h"
#include "app/routing/GroundDistance.h"
#include "app/routing/RouteHelper.h"
#include "app/settings/SettingsManager.h"
#include "base/WorldCoordinates.h"
#include "platform/notify/LocalNotifications.h"
#include "platform/speech/SpeechSynthesizer.h"
#include "platform/ui/Application.h"
#include "tests/app/routing/RouteTestDoubles.h"
#include "tests/support/MainQueuePump.h"
#include "tests/support/TemporarySandbox.h"
#include "tests/support/VirtualClock.h"

namespace {

struct CountingDelegate : RouteNavigatorDelgate {
  void navigatorUpdated() override { ++updates; }
  int updates = 0;
};

// A route north along 13.4° E for 4 km, then right for 1 km: start, turn, arrival.
class RouteNavigatorTest : public testing::Test {
 protected:
  // The application is installed, launched and sent to the background before a navigator exists,
  // so announcements arrive as notifications that the tests can read.
  RouteNavigatorTest() {
    SettingsManager::resetSharedManager();
    SettingsManager::sharedManager()->setDistanceUnit(0);
    SettingsManager::sharedManager()->setVoiceNav(true);
    RouteHelper::resetSharedHelper();
    notify::NotificationCenter::current().reset();
    speech::clearSpokenUtterances();
    ui::Application::setSharedApplication(app);
    app->finishLaunching({});
    app->enterBackground();

    route = new UserRoute;
    // The pins only give the route its segment. The second lies away from the end of the line
    // below, and the expected distances are measured on the line.
    for (int i = 0; i < 2; ++i) {
      RefPtr<UserPin> pin(new UserPin);
      pin->location = LonLatToWorldCi(13.4, 52.0 + i * 0.05);
      route->AppendDestination(pin.get(), nullptr);
    }
    segment = route->segmentAt(0);
    // 0.036 degrees of latitude is about 4.0 km, and 0.015 degrees of longitude at this latitude
    // about 1.03 km.
    segment->points = {LonLatToWorldCi(13.4, 52.0), LonLatToWorldCi(13.4, 52.036), LonLatToWorldCi(13.415, 52.036)};
    // The first number is the index of the point where the instruction applies. The last two are 0
    // throughout, so the distances expected in the tests have to come from the line.
    segment->instructions = {{0, 1, "Head north", 0, 0},
                             {1, 2, "Turn right onto Main St.", 0, 0},
                             {2, 4, "Arrive at your destination", 0, 0}};
    segment->status = UserRouteSegment::kReady;
    segment->auxLoaded = true;
    segment->language = "en";
    // Two points only, so this is the length of the northward leg up to the turn.
    legLength = GroundDistanceAlongPath(segment->points.data(), 2, 0, 0, -1);
  }
  // The voice session is ended and given time to run out while the application and the helper are
  // still there.
  ~RouteNavigatorTest() override {
    RouteHelper::sharedHelper()->endVoiceSession();
    testsupport::runFor(1.5);
    ui::Application::setSharedApplication(nullptr);
    RouteHelper::resetSharedHelper();
    SettingsManager::resetSharedManager();
    notify::NotificationCenter::current().reset();
    speech::AudioSession::sharedInstance().reset();
  }

  // The point `before` ground metres before the turn, `aside` metres east of the line.
  Vec2Cd Before(double before, double aside = 0) const {
    // t is the share of the leg already covered: 1000 m before the turn on a leg of 4000 m gives
    // 0.75. The added half puts the position in the middle of a world unit. The subtraction is
    // done in double because y may fall along the leg, and the coordinates are unsigned.
    const Vec2Ci a = segment->points[0], b = segment->points[1];
    const double t = 1 - before / legLength;
    const double x = a.x + 0.5 + aside / (kMetersPerWorldUnit * Scale());
    const double y = a.y + 0.5 + (static_cast<double>(b.y) - a.y) * t;
    return {x, y};
  }
  // Ground metres per Mercator metre, taken at the start of the line. At 52 degrees it is about
  // 0.616, so 500 m on the ground is about 812 Mercator metres, and leaving it out would put the
  // point too close to the line.
  double Scale() const {
    const Vec2Ci a = segment->points[0];
    return MercatorMetersCosLatitude(a.x * kMetersPerWorldUnit - kMercatorHalfWorld,
                                     a.y * kMetersPerWorldUnit - kMercatorHalfWorld);
  }
  // The location carries only the accuracy. Its coordinates stay at 0, 0, and the position goes in
  // as world coordinates.
  static void Fix(RouteNavigator& navigator, Vec2Cd p, double accuracy = 5) {
    navigator.update(loc::Location({0, 0}, 0, accuracy), p.x, p.y);
  }
  // All bodies since the fixture's reset, in the order they were added, including those already
  // shown.
  std::vector<std::string> Notified() const {
    std::vector<std::string> bodies;
    for (const auto& r : notify::NotificationCenter::current().addedRequests()) bodies.push_back(r.body);
    return bodies;
  }

  testsupport::TemporarySandbox sandbox{ORVANTA_BUNDLE_DIR};
  testsupport::VirtualClock clock;
  std::shared_ptr<ui::Application> app = std::make_shared<ui::Application>();
  RefPtr<UserRoute> route;
  // Owned by the route, and valid as long as the route keeps it.
  UserRouteSegment* segment = nullptr;
  double legLength = 0;
};

TEST_F(RouteNavigatorTest, ApproachingATurnAndLeavingTheRoute) {
  RouteHelper::sharedHelper()->startVoiceSession();
  RouteNavigator navigator(route.get());
  auto delegate = std::make_shared<CountingDelegate>();
  navigator.setDelegate(delegate);
  EXPECT_EQ(navigator.currentSegment(), nullptr);

  Fix(navigator, Before(3050), 150);  // too inaccurate: nothing at all
  EXPECT_EQ(delegate->updates, 0);
  EXPECT_EQ(navigator.currentSegment(), nullptr);

  // Each fix is nearer than the last. Ten of them give five notifications, so passing a distance
  // announces it once and the fixes in between stay quiet.
  for (double d : {3050.0, 2900.0, 2500.0, 1999.0, 1500.0, 1005.0, 800.0, 205.0, 100.0, 50.0}) {
    Fix(navigator, Before(d));
    EXPECT_FALSE(navigator.offcourse()) << d;
    EXPECT_EQ(navigator.currentInstruction(), 0) << d;
    EXPECT_NEAR(navigator.distanceToTurn(), d, 3);
    // What remains is the way to the turn plus the whole second leg.
    EXPECT_NEAR(navigator.distanceToEnd(), d + GroundDistanceAlongPath(segment->points.data(), 3, 1, 0, -1), 3);
    // The next turn is the arrival, about 1030 m further on, so 900 leaves room for rounding.
    EXPECT_GT(navigator.distanceToNextTurn(), navigator.distanceToTurn() + 900);
  }
  EXPECT_EQ(delegate->updates, 10);
  const std::vector<std::string> expected = {
      "In 3 kilometers, Turn right onto Main St.",  // advance
      "In 2 kilometers, Turn right onto Main St.",  // silent notices
      "In 1 kilometer, Turn right onto Main St.",
      "In 1 kilometer, Turn right onto Main St.",  // preparation (1000 m)
      "In 200 meters, Turn right onto Main St.",   // proximity
  };
  EXPECT_EQ(Notified(), expected);
  // Three utterances for five notifications: the silent notices are shown but not spoken. For
  // speech the text is put in lower case and "St." becomes "street".
  ASSERT_TRUE(testsupport::waitFor([] { return speech::spokenUtterances().size() == 3; }));
  const auto spoken = speech::spokenUtterances();
  EXPECT_EQ(spoken[0].text, "in 3 kilometers, turn right onto main street.");
  EXPECT_EQ(spoken[1].text, "in 1 kilometer, turn right onto main street.");
  EXPECT_EQ(spoken[2].text, "in 200 meters, turn right onto main street.");

  // Off the route for two minutes, a fix every second.
  for (int s = 0; s < 120; ++s) {
    // 500 m to the side is far beyond the match threshold. The message comes at most once a
    // minute, so the fixes at seconds 0 to 119 give two, not 120.
    Fix(navigator, Before(400, 500));
    EXPECT_TRUE(navigator.offcourse());
    testsupport::runFor(1);
  }
  std::vector<std::string> notified = Notified();
  EXPECT_EQ(std::count(notified.begin(), notified.end(), "You are off course."), 2);
  ASSERT_EQ(notify::NotificationCenter::current().pendingRequests().size(), 1u);
  EXPECT_EQ(notify::NotificationCenter::current().pendingRequests()[0].body, "You are off course.");
  // The three turn announcements from before and the two off-course messages.
  ASSERT_TRUE(testsupport::waitFor([] { return speech::spokenUtterances().size() == 5; }));

  // Back on the route: the upcoming turn is announced again.
  Fix(navigator, Before(155));
  EXPECT_FALSE(navigator.offcourse());
  EXPECT_EQ(Notified().back(), "In 150 meters, Turn right onto Main St.");
  app->enterForeground();
  EXPECT_TRUE(notify::NotificationCenter::current().pendingRequests().empty());
}

TEST_F(RouteNavigatorTest, AnAdvanceBelow1500MetresCountsAsThePreparation) {
  RouteNavigator navigator(route.get());
  // The fix at 1200 m already says "In 1 kilometer", so passing 1000 m on the way to 900 adds
  // nothing. Starting from 3050 m, as in the test above, gives the preparation as a message of its
  // own.
  for (double d : {1200.0, 1100.0, 900.0, 300.0, 205.0}) Fix(navigator, Before(d));
  EXPECT_EQ(Notified(), (std::vector<std::string>{"In 1 kilometer, Turn right onto Main St.",
                                                  "In 200 meters, Turn right onto Main St."}));
}

TEST_F(RouteNavigatorTest, TheMatchThresholdFollowsTheAccuracy) {
  // The rows close in on the limit from both sides: between 18 and 22 m for an accuracy of 5,
  // between 38 and 42 m for 30. With an accuracy of 0 the limit does not shrink to nothing, since
  // 19 m still matches.
  struct Row {
    double accuracy, aside;
    bool matched;
  } rows[] = {{5, 18, true}, {5, 22, false}, {30, 38, true}, {30, 42, false}, {0, 19, true}};
  for (const Row& row : rows) {
    // A new navigator for each row, so that no earlier match can influence the next.
    RouteNavigator navigator(route.get());
    Fix(navigator, Before(2000, row.aside), row.accuracy);
    EXPECT_EQ(navigator.offcourse(), !row.matched) << row.accuracy << " " << row.aside;
  }
}

TEST_F(RouteNavigatorTest, EveryNavigatorHasItsOwnOffcourseMinute) {
  RouteNavigator first(route.get());
  Fix(first, Before(400, 500));
  // Made while the first navigator is still alive and within the same minute. A shared timer would
  // swallow its message.
  RouteNavigator second(route.get());
  Fix(second, Before(400, 500));
  EXPECT_EQ(Notified(), (std::vector<std::string>{"You are off course.", "You are off course."}));
}

TEST_F(RouteNavigatorTest, SegmentsTheRouteCannotFollow) {
  // Still fetching: every fix is off course.
  segment->status = UserRouteSegment::kFetching;
  {
    RouteNavigator navigator(route.get());
    Fix(navigator, Before(2000));
    EXPECT_TRUE(navigator.offcourse());
  }
  // One instruction only: on course, measured to the end of the line.
  segment->status = UserRouteSegment::kReady;
  // Leaves only the start, so there is no turn to measure to and the end of the line takes its
  // place.
  segment->instructions.resize(1);
  {
    RouteNavigator navigator(route.get());
    Fix(navigator, Before(2000));
    EXPECT_FALSE(navigator.offcourse());
    EXPECT_NEAR(navigator.distanceToEnd(), 2000 + GroundDistanceAlongPath(segment->points.data(), 3, 1, 0, -1), 3);
    Fix(navigator, Before(1000));
    EXPECT_FALSE(navigator.offcourse());
  }
  // A straight line without instructions is followed by its line.
  segment->instructions.clear();
  {
    RouteNavigator navigator(route.get());
    Fix(navigator, Before(2000));
    EXPECT_FALSE(navigator.offcourse());
  }
  // Only the off-course message of the fetching segment was given.
  for (const std::string& text : Notified()) EXPECT_EQ(text, "You are off course.");
}

TEST_F(RouteNavigatorTest, WalkingHasNoNextTurnAndTheLastTurnIsTheArrival) {
  segment->options.mode = 2;
  RouteNavigator navigator(route.get());
  const Vec2Ci turn = segment->points[1], end = segment->points[2];
  // Halfway along the eastward leg, where y does not change. The sum is formed in double so that
  // adding two large coordinates cannot wrap.
  Fix(navigator, {(static_cast<double>(turn.x) + end.x) / 2 + 0.5, turn.y + 0.5});  // on the last leg
  EXPECT_FALSE(navigator.offcourse());
  // The turn has been passed and is now the current instruction, with the arrival as the next one.
  // Nothing follows the arrival, so the distance to the turn after it is 0.
  EXPECT_EQ(navigator.currentInstruction(), 1);
  EXPECT_EQ(navigator.distanceToNextTurn(), 0);
}

// The map draws the navigated segment split at the current instruction. When a fix moves
// the split, the map is drawn again, even when nothing else about it changes: a car
// standing still while its segment is fetched anew (a correction) sees the new split.
TEST_F(RouteNavigatorTest, AFixThatMovesTheCurrentInstructionRedrawsTheMap) {
  auto shell = std::make_shared<routingtest::FakeAppDelegate>();
  RouteHelper::setAppDelegate(shell);
  RouteNavigator navigator(route.get());
  const Vec2Cd standing = Before(1000);
  Fix(navigator, standing);
  EXPECT_EQ(navigator.currentInstruction(), 0);
  // Going from no instruction to the first one counts as a move of the split.
  EXPECT_EQ(shell->redraws, 1);
  Fix(navigator, standing);  // the same split: nothing to draw anew
  EXPECT_EQ(shell->redraws, 1);

  // Fetched again: a bend 1500 m before the turn, which the car has passed.
  const Vec2Cd bend = Before(1500);
  // The casts cut off the half unit added by Before, which puts the bend exactly on the line. The
  // later points move up by one, so the new instructions count from 0 to 3.
  segment->points.insert(segment->points.begin() + 1,
                         Vec2Ci{static_cast<uint32_t>(bend.x), static_cast<uint32_t>(bend.y)});
  segment->instructions = {{0, 1, "Head north", 0, 0},
                           {1, 3, "Keep straight", 0, 0},
                           {2, 2, "Turn right onto Main St.", 0, 0},
                           {3, 4, "Arrive at your destination", 0, 0}};
  // The position is unchanged at 1000 m before the turn, but it now lies 500 m past the bend, so
  // the current instruction goes from 0 to 1.
  Fix(navigator, standing);
  EXPECT_FALSE(navigator.offcourse());
  EXPECT_EQ(navigator.currentInstruction(), 1);
  EXPECT_EQ(shell->redraws, 2);
  // The fixture's destructor does not clear the delegate, so the test does it itself.
  RouteHelper::setAppDelegate(nullptr);
}

}  // namespace
