/*
 * Tests the text side of fetching routes: decoding polylines, mapping movement codes and language
 * tags, and building the request URLs of two routing services. The URL tests make no network call.
 * They build a route, change the options of its first segment, call RequestURL and split the
 * result into an HttpRequest that the RoutingServer helpers can query. The segment options carry
 * over from one step to the next within a test, so each block resets or overwrites what it depends
 * on.
 */
#include "app/routing/RouteFetcher.h"

#include <gtest/gtest.h>

#include "app/UDB/UserPath.h"
#include "app/UDB/UserPin.h"
#include "app/routing/RouteHelper.h"
#include "app/settings/SettingsManager.h"
#include "base/WorldCoordinates.h"
#include "tests/support/HttpServer.h"
#include "tests/support/RoutingServer.h"
#include "tests/support/TemporarySandbox.h"

namespace {

using testsupport::EncodePolyline;
using testsupport::HttpRequest;
using testsupport::RoutingServer;

TEST(PolylineTest, DecodesWhatTheEncoderWrote) {
  std::vector<std::vector<int64_t>> points = {{4812345, 1150000, 52010}, {4812000, 1151234, -300}, {0, 0, 0}};
  std::vector<int64_t> values;
  ASSERT_TRUE(DecodePolyline(EncodePolyline(points), 3, values));
  // The values come back as one flat list of absolute numbers, three per point, including negative
  // ones and steps downwards such as 4812345 to 4812000.
  EXPECT_EQ(values, (std::vector<int64_t>{4812345, 1150000, 52010, 4812000, 1151234, -300, 0, 0, 0}));
  // The vector still holds nine values here, so the empty result shows that decoding replaces its
  // contents and that empty text counts as success.
  ASSERT_TRUE(DecodePolyline("", 2, values));
  EXPECT_TRUE(values.empty());
}

TEST(PolylineTest, RejectsTextThatIsNoLine) {
  std::string good = EncodePolyline({{3850000, -12020000}, {4070000, -12095000}});
  struct Case {
    const char* what;
    // Each text breaks one rule. A space replaces the fourth character, the last character of the
    // final value is cut off, three values cannot fill points of two, and forty '~' each announce
    // a further group, far more bits than an int64_t holds.
    std::string text;
  } cases[] = {
      {"a character below '?'", good.substr(0, 3) + " " + good.substr(4)},
      {"ends inside a value", good.substr(0, good.size() - 1)},
      {"ends between the values of a point", EncodePolyline({{3850000, -12020000}, {4070000}})},
      {"a value of endless groups", std::string(40, '~') + "?"},
  };
  for (const Case& c : cases) {
    // Starts with an element, so the check for emptiness proves that a failed decode clears the
    // output.
    std::vector<int64_t> values{1};
    EXPECT_FALSE(DecodePolyline(c.text, 2, values)) << c.what;
    EXPECT_TRUE(values.empty()) << c.what;
  }
}

// Codes -1 and 18 still map to a movement, while their outer neighbours -2 and 19 give 0.
TEST(RouteFetcherTest, MovementTypesAndSignImages) {
  EXPECT_EQ(MQRouteFetcher::MovementType(-1), 2);
  EXPECT_EQ(MQRouteFetcher::MovementType(0), 3);
  EXPECT_EQ(MQRouteFetcher::MovementType(4), 10);
  EXPECT_EQ(MQRouteFetcher::MovementType(18), 21);
  EXPECT_EQ(MQRouteFetcher::MovementType(19), 0);
  EXPECT_EQ(MQRouteFetcher::MovementType(-2), 0);
  EXPECT_EQ(RouteHelper::imageNameForRouteInstructionMovementType(24), "route-sign-start");
  EXPECT_EQ(RouteHelper::imageNameForRouteInstructionMovementType(-1), "route-sign-start");
  EXPECT_EQ(RouteHelper::imageNameForRouteInstructionMovementType(12), "route-sign-left-uturn");
  EXPECT_EQ(RouteHelper::imageNameForRouteInstructionMovementType(23), "route-sign-right-uturn");
}

// The region is not kept: pt-BR becomes pt_PT. A language without a match, and an empty tag, fall
// back to en_US.
TEST(RouteFetcherTest, SecondaryServiceLanguage) {
  EXPECT_EQ(MQRouteFetcher::ServiceLanguage("pt-BR"), "pt_PT");
  EXPECT_EQ(MQRouteFetcher::ServiceLanguage("en-GB"), "en_US");
  EXPECT_EQ(MQRouteFetcher::ServiceLanguage("ko-KR"), "en_US");
  EXPECT_EQ(MQRouteFetcher::ServiceLanguage("de_DE"), "de_DE");
  EXPECT_EQ(MQRouteFetcher::ServiceLanguage(""), "en_US");
}

class RequestTest : public testing::Test {
 protected:
  // Two destinations give the route its one segment, index 0, which the tests configure. The base
  // URLs must be set before RequestURL is called, since the result begins with them.
  RequestTest() {
    SettingsManager::resetSharedManager();
    SettingsManager::sharedManager()->setGraphHopperURL("https://route.test");
    SettingsManager::sharedManager()->setMapQuestURL("https://directions.test");
    route = new UserRoute;
    Add(4, 52.5, 13.4);
    Add(4, 52.6, 13.5);
  }
  // Runs before the members are destroyed, so the shared manager is reset while the sandbox still
  // exists.
  ~RequestTest() override { SettingsManager::resetSharedManager(); }

  // Takes latitude first, whereas LonLatToWorldCi takes longitude first.
  void Add(int32_t type, double lat, double lon) {
    RefPtr<UserPin> pin(new UserPin);
    pin->pinType = type;
    pin->location = LonLatToWorldCi(lon, lat);
    route->AppendDestination(pin.get(), nullptr);
  }
  HttpRequest AsRequest(const std::string& url) {
    HttpRequest request;
    size_t q = url.find('?');
    request.path = url.substr(url.find('/', 8), q - url.find('/', 8));
    request.query = url.substr(q + 1);
    return request;
  }

  testsupport::TemporarySandbox sandbox;
  RefPtr<UserRoute> route;
};

TEST_F(RequestTest, PrimaryServiceRequests) {
  UserRouteSegment* segment = route->segmentAt(0);
  segment->options.mode = 64;
  auto url = GHRouteFetcher::RequestURL(route.get(), 0, "k", "de_DE");
  ASSERT_TRUE(url);
  EXPECT_TRUE(url->starts_with("https://route.test/api/1/route?")) << *url;
  HttpRequest r = AsRequest(*url);
  EXPECT_EQ(RoutingServer::QueryValues(r, "vehicle"), std::vector<std::string>{"car"});
  EXPECT_EQ(RoutingServer::QueryValues(r, "turn_costs"), std::vector<std::string>{"true"});
  EXPECT_EQ(RoutingServer::QueryValues(r, "weighting"), std::vector<std::string>{"short_fastest"});
  EXPECT_EQ(RoutingServer::QueryValues(r, "ch.disable"), std::vector<std::string>{"true"});
  EXPECT_EQ(RoutingServer::QueryValues(r, "locale"), std::vector<std::string>{"de_DE"});
  auto points = RoutingServer::RequestedPoints(r);
  ASSERT_EQ(points.size(), 2u);
  // Points are pairs of latitude and longitude. The tolerance absorbs the rounding from converting
  // to world coordinates and back.
  EXPECT_NEAR(points[0].first, 52.5, 1e-5);
  EXPECT_NEAR(points[1].second, 13.5, 1e-5);
  // Two digits, the decimal point and six decimals put the comma at index 9, which also shows that
  // latitude comes first.
  EXPECT_EQ(RoutingServer::QueryValues(r, "point")[0].find(','), 9u);  // "52.500000,..."

  // Walking: no toll avoidance, ferries avoided.
  segment->options = {};
  segment->options.mode = 2;
  segment->options.avoidTollways = true;
  r = AsRequest(*GHRouteFetcher::RequestURL(route.get(), 0, "k", "en"));
  EXPECT_TRUE(RoutingServer::QueryValues(r, "avoid").empty());
  EXPECT_TRUE(RoutingServer::QueryValues(r, "ch.disable").empty());
  EXPECT_TRUE(RoutingServer::QueryValues(r, "turn_costs").empty());
  segment->options.avoidFerries = true;
  r = AsRequest(*GHRouteFetcher::RequestURL(route.get(), 0, "k", "en"));
  EXPECT_EQ(RoutingServer::QueryValues(r, "avoid"), std::vector<std::string>{"ferry"});

  // A car with every avoidance; two intermediate points make four points.
  segment->options = {0, true, true, true, false, false};
  // The via points lie at longitudes 13.42 and 13.43. As children of the segment they are sent
  // between its two ends, so index 1 is the first via and index 3 the final destination.
  for (int i = 0; i < 2; ++i) {
    RefPtr<UserPin> via(new UserPin);
    via->pinType = 5;
    via->location = LonLatToWorldCi(13.42 + i * 0.01, 52.52);
    segment->AddChild(via.get());
  }
  std::string all = *GHRouteFetcher::RequestURL(route.get(), 0, "k", "en");
  r = AsRequest(all);
  // This service gets one avoid parameter with the values joined by semicolons; the secondary one
  // repeats its parameter for each value.
  EXPECT_EQ(RoutingServer::QueryValues(r, "avoid"), std::vector<std::string>{"ferry;toll;track"});
  points = RoutingServer::RequestedPoints(r);
  ASSERT_EQ(points.size(), 4u);
  EXPECT_NEAR(points[0].first, 52.5, 1e-5);
  EXPECT_NEAR(points[1].second, 13.42, 1e-5);
  EXPECT_NEAR(points[3].first, 52.6, 1e-5);

  // A mode the service does not support yields an empty optional instead of a URL.
  segment->options.mode = 3;
  EXPECT_FALSE(GHRouteFetcher::RequestURL(route.get(), 0, "k", "en"));
}

TEST_F(RequestTest, SecondaryServiceRequests) {
  UserRouteSegment* segment = route->segmentAt(0);
  segment->options.mode = 2;
  HttpRequest r = AsRequest(*MQRouteFetcher::RequestURL(route.get(), 0, "k", "en_US"));
  EXPECT_EQ(r.path, "/directions/v2/route");
  EXPECT_EQ(RoutingServer::QueryValues(r, "routeType"), std::vector<std::string>{"pedestrian"});
  EXPECT_EQ(RoutingServer::QueryValues(r, "roadGradeStrategy"), std::vector<std::string>{"AVOID_ALL_HILLS"});
  // All avoidance flags up to the fifth field are on, yet mode 9 sends no "Toll road".
  segment->options = {9, true, true, true, true, false};
  r = AsRequest(*MQRouteFetcher::RequestURL(route.get(), 0, "k", "en_US"));
  EXPECT_EQ(RoutingServer::QueryValues(r, "avoids"), (std::vector<std::string>{"Ferry", "Unpaved"}));
  EXPECT_EQ(RoutingServer::QueryValues(r, "roadGradeStrategy"), std::vector<std::string>{"AVOID_UP_HILL"});
  // Only the mode changes, so the added "Toll road" and the missing roadGradeStrategy both follow
  // from it.
  segment->options.mode = 64;
  r = AsRequest(*MQRouteFetcher::RequestURL(route.get(), 0, "k", "en_US"));
  EXPECT_EQ(RoutingServer::QueryValues(r, "avoids"), (std::vector<std::string>{"Ferry", "Unpaved", "Toll road"}));
  EXPECT_TRUE(RoutingServer::QueryValues(r, "roadGradeStrategy").empty());
  for (int32_t mode : {3, 4, 5, 6, 11}) {
    segment->options.mode = mode;
    EXPECT_FALSE(MQRouteFetcher::RequestURL(route.get(), 0, "k", "en_US")) << mode;
  }
}

}  // namespace
