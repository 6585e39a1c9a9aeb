/*
 * Runs RouteHelper against a local HTTP server that plays both routing services, and checks what a
 * fetch leaves behind in the segment, the database, the app delegate and the notifications. The
 * fixture points both service addresses at that server and installs fakes that record saves,
 * alerts and redraws. A test builds its route from pins, starts a fetch, then pumps the main queue
 * until the expected number of status notifications has come. That number is a running total for
 * the whole test, so later fetches wait for a higher one. Service failures are staged by changing
 * the server's status fields or by replacing the answer of a path.
 */
#include "app/routing/RouteHelper.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/UDB/UserPath.h"
#include "app/UDB/UserPin.h"
#include "app/settings/ServicesConfiguration.h"
#include "app/settings/SettingsManager.h"
#include "base/WorldCoordinates.h"
#include "platform/ns/NotificationCenter.h"
#include "tests/app/routing/RouteTestDoubles.h"
#include "tests/support/MainQueuePump.h"
#include "tests/support/RoutingServer.h"
#include "tests/support/TemporarySandbox.h"

namespace {

using routingtest::FakeAppDelegate;
using routingtest::FakeRouteDatabase;
using testsupport::HttpRequest;
using testsupport::HttpResponse;
using testsupport::RoutingServer;

// Members are built before the constructor body runs, so the sandbox and the server already exist
// when the settings are reset and given the server's address. The sandbox is declared first and
// therefore also goes away last.
class RouteHelperTest : public testing::Test {
 protected:
  RouteHelperTest() {
    SettingsManager::resetSharedManager();
    auto settings = SettingsManager::sharedManager();
    // Both services share one server and are told apart by path: /api/1/route is the primary one,
    // /directions/v2/route the secondary one.
    settings->setGraphHopperURL(server.baseURL());
    settings->setMapQuestURL(server.baseURL());
    settings->setGraphHopperKey("gh key");
    settings->setMapQuestKey("mq key");
    RouteHelper::resetSharedHelper();
    RouteHelper::setDatabase(database);
    RouteHelper::setAppDelegate(app);
    // Registered before the route exists. The handler reads the member at the time of each post,
    // so it compares with the route made below, and posts about another route are not counted.
    token = ns::NotificationCenter::defaultCenter().addObserver(kOVRouteFetchStatusChanged, nullptr,
                                                                [this](const ns::Notification& n) {
                                                                  if (n.object.pointer<UserRoute>() == route.get())
                                                                    ++notifications;
                                                                });
    route = new UserRoute;
  }
  // The order matters: the observer captures this and must go before the members do. The queue is
  // then drained while the helper and the fakes are still in place, so blocks left over from a
  // fetch find what they use.
  ~RouteHelperTest() override {
    ns::NotificationCenter::defaultCenter().removeObserver(token);
    testsupport::runUntilIdle();
    RouteHelper::resetSharedHelper();
    RouteHelper::setDatabase(nullptr);
    RouteHelper::setAppDelegate(nullptr);
    SettingsManager::resetSharedManager();
  }

  // Takes latitude first, while the conversion below takes longitude first. The pin returned is
  // kept alive by the route alone, because the local reference ends here. From the second pin on,
  // each call also gives the route one more segment: three pins make segments 0 and 1.
  UserPin* Add(double lat, double lon, int32_t type = 4) {
    RefPtr<UserPin> pin(new UserPin);
    pin->pinType = type;
    pin->location = LonLatToWorldCi(lon, lat);
    route->AppendDestination(pin.get(), nullptr);
    return pin.get();
  }
  // A via point is a child of the segment, not a control point of the route. It adds one point to
  // that segment's request and does not split the segment.
  void AddVia(UserRouteSegment* segment, double lat, double lon) {
    RefPtr<UserPin> pin(new UserPin);
    pin->pinType = 5;
    pin->location = LonLatToWorldCi(lon, lat);
    segment->AddChild(pin.get());
  }
  // Every fetch posts at its start and at its end.
  void WaitForNotifications(int count) {
    // The count is the total since the fixture was built, not since the last fetch. Draining the
    // queue after the wait lets a surplus notification arrive, and the comparison below then
    // catches it. A failed assertion leaves only this helper, and the calling test goes on.
    ASSERT_TRUE(testsupport::waitFor([&] { return notifications >= count; }, 30));
    testsupport::runUntilIdle();
    EXPECT_EQ(notifications, count);
  }
  // The request's points, with the line the server answers.
  static std::vector<testsupport::RoutePoint> ExpectedLine(const HttpRequest& request) {
    // The server works out its line from the points asked for, so the expected line can be
    // computed again from the recorded request.
    return RoutingServer::LineFor(RoutingServer::RequestedPoints(request));
  }
  static void ExpectLine(const UserRouteSegment* segment, const std::vector<testsupport::RoutePoint>& line) {
    // The sizes must agree before the loop, which indexes both lists by the length of the expected
    // one. Points are compared as integer world coordinates, so the match has to be exact.
    ASSERT_EQ(segment->points.size(), line.size());
    for (size_t i = 0; i < line.size(); ++i)
      EXPECT_EQ(segment->points[i], LonLatToWorldCi(line[i].longitude, line[i].latitude)) << i;
  }

  // The bundle's strings: the alerts are checked as the user reads them.
  testsupport::TemporarySandbox sandbox{ORVANTA_BUNDLE_DIR};
  // Shared by both services, so its request list mixes them in order of arrival. The counters per
  // service tell them apart.
  RoutingServer server;
  std::shared_ptr<FakeRouteDatabase> database = std::make_shared<FakeRouteDatabase>();
  std::shared_ptr<FakeAppDelegate> app = std::make_shared<FakeAppDelegate>();
  RefPtr<UserRoute> route;
  // Only ever counts up during a test, which is why later waits pass 4, 6 and so on.
  int notifications = 0;
  ns::NotificationCenter::Token token = 0;
};

// Three destinations make two segments, and each is fetched with a request of its own. The via
// point belongs to the first, which therefore asks for three points and the second for two.
TEST_F(RouteHelperTest, ARouteWithAViaPointIsFetchedSegmentBySegment) {
  Add(52.50, 13.40);
  Add(52.52, 13.45);
  Add(52.55, 13.50);
  AddVia(route->segmentAt(0), 52.51, 13.42);
  auto helper = RouteHelper::sharedHelper();
  ASSERT_TRUE(helper->fetchRouteDataForRoute(route.get()));
  // Checked before the queue is pumped: the call itself has to mark the segment as fetching and as
  // wanted. Success takes it off the wanted list again, as the loop below checks.
  EXPECT_EQ(route->segmentAt(0)->status, UserRouteSegment::kFetching);
  EXPECT_TRUE(database->IsWanted(route->segmentAt(0)));
  // Two segments with a start and an end each make four.
  WaitForNotifications(4);

  std::vector<HttpRequest> requests = server.http.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(server.mapQuestRequests(), 0u);
  for (unsigned i = 0; i < 2; ++i) {
    UserRouteSegment* segment = route->segmentAt(i);
    EXPECT_EQ(segment->status, UserRouteSegment::kReady) << i;
    EXPECT_TRUE(segment->auxLoaded);
    EXPECT_FALSE(database->IsWanted(segment));
    // Requests of the two segments may arrive in either order.
    const HttpRequest* request = nullptr;
    // The number of points identifies the request: three for the segment with the via point, two
    // for the other. A second via point in this test would need new numbers here.
    for (const HttpRequest& r : requests)
      if (RoutingServer::RequestedPoints(r).size() == (i == 0 ? 3u : 2u)) request = &r;
    ASSERT_TRUE(request);
    auto line = ExpectedLine(*request);
    ExpectLine(segment, line);
    ASSERT_EQ(segment->samples.size(), line.size());
    // Samples run parallel to the points, one elevation for each point of the line.
    for (size_t p = 0; p < line.size(); ++p) EXPECT_FLOAT_EQ(segment->samples[p].elevation, line[p].elevation);
    // The server counts 1000 of distance and 60 of duration for each step between neighbouring
    // points. A line of five points has four steps, so it comes to 4000 and 240.
    EXPECT_DOUBLE_EQ(segment->distance, 1000.0 * static_cast<double>(line.size() - 1));
    EXPECT_DOUBLE_EQ(segment->duration, 60.0 * static_cast<double>(line.size() - 1));
  }
  // The first segment: start, right (with the via element merged in), right, arrival.
  const auto& instructions = route->segmentAt(0)->instructions;
  // Without the merge there would be a fifth entry for the via point. The last three entries point
  // at 1, 3 and 4, so none is left standing at point 2.
  ASSERT_EQ(instructions.size(), 4u);
  EXPECT_EQ(instructions[0].movementType, 1);
  EXPECT_EQ(instructions[1].movementType, 7);
  EXPECT_EQ(instructions[1].pointIndex, 1u);
  EXPECT_DOUBLE_EQ(instructions[1].distance, 110);
  EXPECT_DOUBLE_EQ(instructions[1].time, 11);
  EXPECT_EQ(instructions[2].pointIndex, 3u);
  EXPECT_EQ(instructions[3].movementType, 2);
  EXPECT_EQ(instructions[3].pointIndex, 4u);
  EXPECT_EQ(route->segmentAt(1)->instructions.size(), 3u);
  // Start and end of each segment.
  EXPECT_EQ(notifications, 4);
  EXPECT_TRUE(app->alerts.empty());
  // A lower bound only: the test does not fix how often a fetch saves.
  EXPECT_GE(database->updated.size(), 2u);
}

// The fallback is part of the same fetch. Two requests go out, but there is still one start, one
// end and one call of the finished block.
TEST_F(RouteHelperTest, APrimaryFailureIsFilledByTheSecondaryService) {
  Add(48.10, 11.50);
  Add(48.12, 11.55);
  server.graphHopperStatus = 500;
  app->active = route.get();
  bool fetched = false;
  int finished = 0;
  // The block captures locals by reference, so the test has to wait for the end of the fetch
  // before it returns. Counting the calls shows that the primary service's failure is not reported
  // on its own.
  ASSERT_TRUE(RouteHelper::sharedHelper()->fetchRouteDataForSegmentFinishedBlockCheckNetwork(
      route->segmentAt(0), [&](bool ok) { fetched = ok, ++finished; }, true));
  WaitForNotifications(2);
  ASSERT_EQ(finished, 1);
  EXPECT_TRUE(fetched);
  EXPECT_EQ(server.graphHopperRequests(), 1u);
  EXPECT_EQ(server.mapQuestRequests(), 1u);
  UserRouteSegment* segment = route->segmentAt(0);
  EXPECT_EQ(segment->status, UserRouteSegment::kReady);
  // The last request recorded is the secondary service's, since it is sent only after the primary
  // one has failed.
  ExpectLine(segment, ExpectedLine(server.http.requests().back()));
  // Elevations come with the primary service's line only, so a segment filled by the secondary one
  // has points but no samples.
  EXPECT_TRUE(segment->samples.empty());
  EXPECT_DOUBLE_EQ(segment->distance, 2000);
  ASSERT_EQ(segment->instructions.size(), 3u);
  EXPECT_EQ(segment->instructions[0].movementType, 1);
  EXPECT_EQ(segment->instructions[1].movementType, 7);
  EXPECT_DOUBLE_EQ(segment->instructions[1].distance, 100);
  EXPECT_EQ(segment->instructions[2].movementType, 2);
  EXPECT_EQ(segment->instructions[2].pointIndex, 2u);
  // The route is active, so an alert would be possible, but a failure that the second service
  // makes good is not shown.
  EXPECT_TRUE(app->alerts.empty());
  EXPECT_EQ(notifications, 2);
}

// Goes through three outcomes on one route: both services down, a refusal by the secondary one,
// and a failure on a route that is not active. The primary service answers 500 throughout, so each
// fetch reaches the secondary one.
TEST_F(RouteHelperTest, BothServicesFailingOnTheActiveRouteGivesOneAlert) {
  Add(48.10, 11.50);
  Add(48.12, 11.55);
  Add(48.15, 11.60);
  server.graphHopperStatus = 500;
  server.mapQuestStatus = 503;
  // Alerts are given for the active route only; the last part of this test takes the route away
  // and expects none.
  app->active = route.get();
  int finished = 0;
  RouteHelper::sharedHelper()->fetchRouteDataForSegmentFinishedBlockCheckNetwork(
      route->segmentAt(1),
      [&](bool ok) {
        EXPECT_FALSE(ok);
        ++finished;
      },
      true);
  // The map draws a segment being fetched in a colour of its own, and again as it was when
  // the fetch fails: it is asked to draw at both.
  EXPECT_EQ(app->redraws, 1);
  WaitForNotifications(2);
  EXPECT_EQ(finished, 1);
  EXPECT_EQ(route->segmentAt(1)->status, UserRouteSegment::kFailed);
  EXPECT_EQ(app->redraws, 2);
  // The secondary service's failure, the one tried last, with its status and its line.
  const std::string failed = "The route could not be calculated: the routing service at " + server.baseURL() +
                             " answered with the error 503. Check route-secondary-url in " +
                             ServicesConfigurationShownPath() + ".";
  EXPECT_EQ(app->alerts, std::vector<std::string>{failed});
  // A failed fetch stays wanted for the next launch.
  EXPECT_TRUE(database->IsWanted(route->segmentAt(1)));

  // A refusal by the secondary service shows its message and is not retried.
  app->alerts.clear();
  // HTTP succeeds here and the refusal stands in the body as status code 402. That counts as an
  // answer about the route itself: the service's own text is shown and the segment leaves the
  // wanted list, whereas the 503 above kept it there.
  server.mapQuestStatus = 200;
  server.mapQuestStatusCode = 402;
  RouteHelper::sharedHelper()->fetchRouteDataForSegment(route->segmentAt(1));
  WaitForNotifications(4);
  EXPECT_EQ(app->alerts, std::vector<std::string>{"Unable to calculate route."});
  EXPECT_FALSE(database->IsWanted(route->segmentAt(1)));

  // Not the active route: no alert at all.
  app->alerts.clear();
  app->active = nullptr;
  // Segment 0 fails just as segment 1 did and still posts its two notifications, which brings the
  // total to six. Only the alert is left out.
  RouteHelper::sharedHelper()->fetchRouteDataForSegment(route->segmentAt(0));
  WaitForNotifications(6);
  EXPECT_TRUE(app->alerts.empty());
}

// Both addresses remain set, so the missing keys alone must be enough to stop the fetch before a
// request is made.
TEST_F(RouteHelperTest, EmptyKeysFailAtOnceWithoutARequest) {
  Add(48.10, 11.50);
  Add(48.12, 11.55);
  app->active = route.get();
  SettingsManager::sharedManager()->setGraphHopperKey("");
  SettingsManager::sharedManager()->setMapQuestKey("");
  RouteHelper::sharedHelper()->fetchRouteDataForSegment(route->segmentAt(0));
  // A fetch that fails without a request still posts its start and its end, so observers see the
  // same sequence as for one that reached a server.
  WaitForNotifications(2);
  EXPECT_EQ(route->segmentAt(0)->status, UserRouteSegment::kFailed);
  EXPECT_TRUE(server.http.requests().empty());
  // The file named is the one read: the test's configuration folder.
  EXPECT_EQ(app->alerts, std::vector<std::string>{"The route could not be calculated: no routing service is set up "
                                                  "for this kind of route. Its address and key go in " +
                                                  ServicesConfigurationShownPath() + "."});
}

// A primary service that is set up and fails, with no secondary one set up: the alert
// says what failed of the service the user set up, and what to check, never the key.
TEST_F(RouteHelperTest, APrimaryServiceThatFailsIsSaidAsSuchWhenNoSecondaryIsSetUp) {
  Add(48.10, 11.50);
  Add(48.12, 11.55);
  app->active = route.get();
  // An address on this machine where nothing listens, so the connection fails without leaving the
  // machine.
  const std::string closed = "http://127.0.0.1:" + std::to_string(testsupport::HttpServer::closedPort());
  const std::string file = ServicesConfigurationShownPath();
  // One way for the primary service to fail: its address, the HTTP status it answers, the alert
  // after its common opening, and the key of the short text for the panels.
  struct Case {
    std::string address;
    int status;
    std::string alert;
    const char* statusKey;
  };
  const Case cases[] = {
      {closed, 200,
       "the routing service at " + closed + " did not answer. Check route-primary-url in " + file +
           " and the network connection.",
       "RouteStatus.ServiceUnreachable"},
      // The user part of the address is no part of its name.
      {"http://walker:SECRETPW@" + closed.substr(7), 200,
       "the routing service at " + closed + " did not answer. Check route-primary-url in " + file +
           " and the network connection.",
       "RouteStatus.ServiceUnreachable"},
      {server.baseURL(), 401,
       "the routing service at " + server.baseURL() + " refused the key. Check route-primary-key in " + file + ".",
       "RouteStatus.KeyRefused"},
      {server.baseURL(), 200,
       "the routing service at " + server.baseURL() + " gave an answer that is no route. Check route-primary-url in " +
           file + ".",
       "RouteStatus.ServiceFailed"},
      {"", 200, "the routing service's address is no http or https address. Check route-primary-url in " + file + ".",
       "RouteStatus.AddressRefused"},
  };
  // With no key for the secondary service, the primary one's failure is the one left to report.
  SettingsManager::sharedManager()->setMapQuestKey("");
  int expected = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.alert);
    app->alerts.clear();
    SettingsManager::sharedManager()->setGraphHopperURL(c.address);
    SettingsManager::sharedManager()->setGraphHopperKey("the key");
    server.graphHopperStatus = c.status;
    // The fourth case needs a successful status with a body that is no route, so the path gets a
    // fixed answer in place of the status field. The answer stays in place afterwards, which is
    // harmless to the last case because its address is empty.
    if (&c == &cases[3]) server.http.route("GET", "/api/1/route", HttpResponse::text(200, "<html>portal</html>"));
    RouteHelper::sharedHelper()->fetchRouteDataForSegment(route->segmentAt(0));
    // Every case is one more fetch of the same segment: the totals run 2, 4, 6, 8, 10.
    WaitForNotifications(expected += 2);
    EXPECT_EQ(route->segmentAt(0)->status, UserRouteSegment::kFailed);
    EXPECT_EQ(app->alerts, std::vector<std::string>{"The route could not be calculated: " + c.alert});
    // The route's panels say in short what the alert says: the primary service's failure,
    // not the secondary's lack of a key.
    EXPECT_STREQ(RouteFailureStatusKey(route->segmentAt(0)), c.statusKey);
  }
  EXPECT_EQ(server.mapQuestRequests(), 0u);
}

// Well-formed JSON whose parts contradict each other ends the fetch as failed. Although the route
// is active, no alert is given, and such an answer from the primary service does not lead to the
// secondary one.
TEST_F(RouteHelperTest, InstructionPointsOutsideTheLineFailWithoutMessage) {
  Add(48.10, 11.50);
  Add(48.12, 11.55);
  app->active = route.get();
  // Values are in hundred-thousandths of a degree, so 4810000 stands for 48.10. The third value of
  // each point is its elevation.
  std::string points = testsupport::EncodePolyline({{4810000, 1150000, 0}, {4812000, 1155000, 0}});
  int expected = 0;
  // The line has two points, so only 0 and 1 are valid. The three intervals start past the end,
  // start before the beginning, and have no start at all.
  for (const char* interval : {"[2,2]", "[-1,0]", "[]"}) {
    server.http.route("GET", "/api/1/route",
                      HttpResponse::json(200, "{\"paths\":[{\"distance\":1,\"time\":1,\"points\":\"" + points +
                                                  "\",\"instructions\":[{\"sign\":0,\"interval\":" + interval +
                                                  ",\"text\":\"x\"}]}]}"));
    RouteHelper::sharedHelper()->fetchRouteDataForSegment(route->segmentAt(0));
    WaitForNotifications(expected += 2);
    EXPECT_EQ(route->segmentAt(0)->status, UserRouteSegment::kFailed) << interval;
  }
  // A line cut inside a point fails the same way.
  server.http.route("GET", "/api/1/route",
                    HttpResponse::json(200, "{\"paths\":[{\"distance\":1,\"time\":1,\"points\":\"" +
                                                points.substr(0, points.size() - 1) + "\",\"instructions\":[]}]}"));
  // The instructions of this answer are empty, so only the shortened line can make the fetch fail.
  RouteHelper::sharedHelper()->fetchRouteDataForSegment(route->segmentAt(0));
  WaitForNotifications(expected += 2);
  EXPECT_EQ(route->segmentAt(0)->status, UserRouteSegment::kFailed);

  // The secondary service: a maneuver index past maneuverIndexes, or an entry past the line.
  server.http.route("GET", "/api/1/route", HttpResponse::json(500, "{}"));
  // The primary service now answers 500, which does lead to the secondary one. Its line has two
  // points again, this time without elevations.
  std::string shape = testsupport::EncodePolyline({{4810000, 1150000}, {4812000, 1155000}});
  // A maneuver reaches its point in two steps: its index selects an entry of maneuverIndexes, and
  // that entry is the index of the point. The first answer fails at the first step, with index 2
  // in a list of two. The second passes it with index 1 but finds 7, past the two-point line.
  for (const char* answer : {"\"maneuverIndexes\":[0,1]},\"legs\":[{\"maneuvers\":[{\"index\":2}]}]",
                             "\"maneuverIndexes\":[0,7]},\"legs\":[{\"maneuvers\":[{\"index\":1}]}]"}) {
    server.http.route("GET", "/directions/v2/route",
                      HttpResponse::json(200,
                                         "{\"info\":{\"statuscode\":0},\"route\":{\"distance\":1,\"time\":1,"
                                         "\"shape\":{\"shapePoints\":\"" +
                                             shape + "\"," + answer + "}}"));
    RouteHelper::sharedHelper()->fetchRouteDataForSegment(route->segmentAt(0));
    WaitForNotifications(expected += 2);
    EXPECT_EQ(route->segmentAt(0)->status, UserRouteSegment::kFailed) << answer;
  }
  EXPECT_TRUE(app->alerts.empty());
  // Both requests belong to the last loop, which shows that none of the four bad primary answers
  // before it tried the secondary service.
  EXPECT_EQ(server.mapQuestRequests(), 2u);
}

// Offline, nothing is sent and nothing waits: the call returns false and the segments count as
// failed but stay wanted.
TEST_F(RouteHelperTest, OfflineWholeRouteKeepsTheSegmentsWantedAndSavesTheRoute) {
  Add(48.10, 11.50);
  Add(48.12, 11.55);
  Add(48.15, 11.60);
  app->offline = true;
  EXPECT_FALSE(RouteHelper::sharedHelper()->fetchRouteDataForRoute(route.get()));
  testsupport::runUntilIdle();
  for (unsigned i = 0; i < 2; ++i) {
    EXPECT_EQ(route->segmentAt(i)->status, UserRouteSegment::kFailed);
    EXPECT_TRUE(database->IsWanted(route->segmentAt(i)));
  }
  // The route is saved once as a whole, and there is likewise one notification and one warning for
  // both segments together.
  ASSERT_EQ(database->updated.size(), 1u);
  EXPECT_EQ(database->updated[0], route.get());
  EXPECT_EQ(notifications, 1);
  EXPECT_EQ(app->networkWarnings, 1);
  EXPECT_TRUE(server.http.requests().empty());

  // One segment offline with checking on: failed, block and notification.
  int finished = 0;
  // The block has to run before the call returns, since the queue is not pumped before the checks.
  // A segment that never starts posts once, so the total goes from 1 to 2.
  EXPECT_FALSE(RouteHelper::sharedHelper()->fetchRouteDataForSegmentFinishedBlockCheckNetwork(
      route->segmentAt(0),
      [&](bool ok) {
        EXPECT_FALSE(ok);
        ++finished;
      },
      true));
  EXPECT_EQ(finished, 1);
  EXPECT_EQ(notifications, 2);

  // A route of one destination is refused silently.
  RefPtr<UserRoute> single(new UserRoute);
  EXPECT_FALSE(RouteHelper::sharedHelper()->fetchRouteDataForRoute(single.get()));
  EXPECT_FALSE(RouteHelper::sharedHelper()->fetchRouteDataForRoute(nullptr));
}

// Covers the calls that are settled without a request. Their block runs inside the call, so the
// results can be read on the next line, and none of them posts a notification.
TEST_F(RouteHelperTest, RefusedAndStraightSegmentsRunTheBlockAtOnce) {
  auto helper = RouteHelper::sharedHelper();
  EXPECT_FALSE(helper->fetchRouteDataForSegment(nullptr));
  // With no segment there is no outcome to report, so the block must not run at all.
  EXPECT_FALSE(helper->fetchRouteDataForSegmentFinishedBlockCheckNetwork(
      nullptr, [](bool) { FAIL(); }, true));

  Add(48.10, 11.50);
  // A pin of type 8 makes the route wait for the current location. A segment ending at it cannot
  // be fetched yet: the block gets false, but the status stays as it was and is not set to failed.
  UserPin* placeholder = Add(48.12, 11.55, 8);
  EXPECT_TRUE(helper->isWaitingForCurrentLocation(route.get()));
  std::vector<bool> results;
  EXPECT_FALSE(helper->fetchRouteDataForSegmentFinishedBlockCheckNetwork(
      route->segmentAt(0), [&](bool ok) { results.push_back(ok); }, true));
  EXPECT_EQ(results, std::vector<bool>{false});
  EXPECT_EQ(route->segmentAt(0)->status, UserRouteSegment::kReady);  // unchanged

  // A segment no route holds leaves the refetch group.
  RefPtr<UserRouteSegment> orphan(new UserRouteSegment);
  // Put into the group by hand, so that the refusal has something to remove.
  database->group->AddChild(orphan.get());
  EXPECT_FALSE(helper->fetchRouteDataForSegmentFinishedBlockCheckNetwork(
      orphan.get(), [&](bool ok) { results.push_back(ok); }, true));
  EXPECT_FALSE(database->IsWanted(orphan.get()));
  EXPECT_EQ(results.size(), 2u);

  // Straight lines: the route mode governs every segment.
  placeholder->pinType = 4;
  Add(48.20, 11.70);
  // The second segment asks for mode 0, yet it comes out as a straight line, because the first
  // segment's mode 3 applies to the whole route.
  route->segmentAt(0)->options.mode = 3;
  route->segmentAt(1)->options.mode = 0;
  // Failed and wanted beforehand, so that the straight line visibly has to put both right.
  route->segmentAt(1)->status = UserRouteSegment::kFailed;
  database->group->AddChild(route->segmentAt(1));
  results.clear();
  EXPECT_TRUE(helper->fetchRouteDataForSegmentFinishedBlockCheckNetwork(
      route->segmentAt(1), [&](bool ok) { results.push_back(ok); }, true));
  EXPECT_EQ(results, std::vector<bool>{true});
  EXPECT_TRUE(helper->fetchRouteDataForRoute(route.get()));
  testsupport::runUntilIdle();
  for (unsigned i = 0; i < 2; ++i) {
    UserRouteSegment* segment = route->segmentAt(i);
    EXPECT_EQ(segment->status, UserRouteSegment::kReady);
    EXPECT_EQ(segment->duration, 0);
    // The latitude differences alone, 0.02 and 0.08 degrees, come to about 2.2 and 8.9 km, well
    // above this bound.
    EXPECT_GT(segment->distance, 1000);
    EXPECT_FALSE(segment->bounds.IsEmpty());
    // Control point i is where segment i begins, a point on the edge of the bounds, so the edge
    // has to count as inside.
    EXPECT_TRUE(segment->bounds.Contains(route->controlPoints()[i]->location));
    EXPECT_FALSE(database->IsWanted(segment));
  }
  EXPECT_EQ(notifications, 0);
  EXPECT_TRUE(server.http.requests().empty());
}

TEST_F(RouteHelperTest, ColoursAndControlPointsBecomingDestinations) {
  Add(48.10, 11.50);
  Add(48.12, 11.55);
  Add(48.15, 11.60);
  auto helper = RouteHelper::sharedHelper();
  // Colours go by position: green for the first, red for the last, yellow for what lies between.
  helper->resetRouteColors(route.get());
  EXPECT_EQ(route->controlPoints()[0]->color, "#00ff00");
  EXPECT_EQ(route->controlPoints()[1]->color, "#ffff00");
  EXPECT_EQ(route->controlPoints()[2]->color, "#ff0000");

  AddVia(route->segmentAt(0), 48.11, 11.52);
  UserPin* via = static_cast<UserPin*>(route->segmentAt(0)->children()[0].get());
  // Splits segment 0 at the via point. The pin itself moves from the segment's children to place 1
  // of the control points, so the pointer taken above still refers to it, and type and colour
  // become those of a destination in between.
  helper->convertControlPointToRouteDestination(via);
  ASSERT_EQ(route->controlPoints().size(), 4u);
  EXPECT_EQ(route->controlPoints()[1].get(), via);
  EXPECT_EQ(via->pinType, 4);
  EXPECT_EQ(via->color, "#ffff00");
  EXPECT_TRUE(route->segmentAt(0)->children().empty());
  EXPECT_EQ(app->geocoded, std::vector<const UserObject*>{via});
  EXPECT_FALSE(app->invalidated);
  // Only the two halves of the split segment are fetched. The segment after them keeps its ends
  // and is left alone, so there are four notifications and two requests, not six and three.
  WaitForNotifications(4);
  EXPECT_EQ(server.graphHopperRequests(), 2u);
  EXPECT_EQ(route->segmentAt(0)->status, UserRouteSegment::kReady);
  EXPECT_EQ(route->segmentAt(1)->status, UserRouteSegment::kReady);
}

// Cancelling is not treated as a failure of the service: the segment ends as failed and the block
// runs once, but the secondary service is not tried and the active route gives no alert.
TEST_F(RouteHelperTest, ACancelledFetchEndsFailedWithoutFallback) {
  Add(48.10, 11.50);
  Add(48.12, 11.55);
  app->active = route.get();
  // The delay holds the answer back so that the cancellation meets a fetch that is still running.
  server.http.route("GET", "/api/1/route", [](const HttpRequest&) {
    HttpResponse r = HttpResponse::json(200, "{}");
    r.delay = 5;
    return r;
  });
  int finished = 0;
  auto helper = RouteHelper::sharedHelper();
  helper->fetchRouteDataForSegmentFinishedBlockCheckNetwork(
      route->segmentAt(0), [&](bool) { ++finished; }, true);
  // Cancelling before the request has reached the server would test a different case.
  ASSERT_TRUE(server.http.waitForRequests(1));
  helper->cancelRouteFetchForSegment(route->segmentAt(0));
  WaitForNotifications(2);
  EXPECT_EQ(finished, 1);
  EXPECT_EQ(route->segmentAt(0)->status, UserRouteSegment::kFailed);
  EXPECT_EQ(server.mapQuestRequests(), 0u);
  EXPECT_TRUE(app->alerts.empty());
  EXPECT_EQ(notifications, 2);
}

}  // namespace
