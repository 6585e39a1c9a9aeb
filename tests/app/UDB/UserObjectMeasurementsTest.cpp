// The measurements of user objects: elevations from the stored value or the elevation
// query, and the straight lines across segments, tracks and routes.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "app/UDB/UserListing.h"
#include "app/UDB/UserObjectMeasurements.h"
#include "app/UDB/UserPath.h"
#include "app/UDB/UserPin.h"
#include "app/base/DAVived.h"
#include "base/WorldCoordinates.h"
#include "tests/app/base/ElevationTestSupport.h"
#include "tests/support/TemporarySandbox.h"

namespace {

// Turns a missing result into the text "nil", so one string comparison covers both outcomes.
std::string OrNil(const std::optional<std::string>& text) { return text.value_or("nil"); }

using testsupport::ElevationTest;

// The fixture's calls_ records each elevation query, which lets the test tell a stored value from
// one that was asked for.
TEST_F(ElevationTest, ObjectsUseTheirStoredElevationElsePinsAndListingsAskAtTheirCellCentre) {
  InstallQuery();
  RefPtr<UserPin> pin(CreateUserPin(UserPin::kNewPin, {2147483648u, 77}, "p"));
  EXPECT_TRUE(std::isnan(UserObjectMeasurements::elevationForObject(pin.get())));  // on the meridian: unknown
  ASSERT_EQ(calls_.size(), 1u);
  // Half a unit is added to each whole coordinate to reach the middle of the cell: 77 becomes
  // 77.5.
  EXPECT_EQ(calls_[0].point.x, 2147483648.5);
  EXPECT_EQ(calls_[0].point.y, 77.5);
  EXPECT_TRUE(calls_[0].allowApproximation);
  EXPECT_FALSE(calls_[0].cacheOnly);

  pin->elevation = 1234;
  EXPECT_EQ(UserObjectMeasurements::elevationForObject(pin.get()), 1234);
  // The count stays at one because a finite stored elevation is returned without a query.
  EXPECT_EQ(calls_.size(), 1u);

  RefPtr<UserListing> listing(new UserListing);
  listing->location = {1000, 5};
  EXPECT_EQ(UserObjectMeasurements::elevationForObject(listing.get()), 100);
  listing->elevation = INFINITY;  // not finite: asked again
  EXPECT_EQ(UserObjectMeasurements::elevationForObject(listing.get()), 100);

  RefPtr<UserTrack> track(new UserTrack);
  EXPECT_TRUE(std::isnan(UserObjectMeasurements::elevationForObject(track.get())));
  // One query came from the pin and two from the listing; the track gave NaN without asking.
  EXPECT_EQ(calls_.size(), 3u);
  EXPECT_TRUE(std::isnan(UserObjectMeasurements::elevationForObject(nullptr)));
}

Vec2Ci World(double lon, double lat) { return LonLatToWorldCi(lon, lat); }

// Segments and tracks are measured straight from first to last point, while a route adds up the
// legs between its control points.
TEST(LineDistanceTest, LineDistancesOfSegmentsTracksAndRoutes) {
  // The bundle's unit names; no settings reader, so distances are metric.
  testsupport::TemporarySandbox sandbox(ORVANTA_BUNDLE_DIR);
  const Vec2Ci a = World(2.2945, 48.8583), b = World(2.3499, 48.8530), c = World(2.3522, 48.8566);
  // The expected text is taken between cell centres, hence the 0.5 on both coordinates of each
  // end.
  const std::string ab = DAVived::lineDistanceStringFromPointToPoint({a.x + 0.5, a.y + 0.5}, {b.x + 0.5, b.y + 0.5});
  EXPECT_EQ(ab, "4.1km");

  RefPtr<UserTrackSegment> segment(new UserTrackSegment);
  EXPECT_EQ(OrNil(UserObjectMeasurements::lineDistanceStringForSegment(segment.get())), "nil");
  segment->AppendPoint(a);
  // The detour through c must not count: the points run a, c, b, and the result still equals the
  // direct line from a to b.
  segment->AppendPoint(c);
  segment->AppendPoint(b);
  EXPECT_EQ(OrNil(UserObjectMeasurements::lineDistanceStringForSegment(segment.get())), ab);

  RefPtr<UserTrack> track(new UserTrack);
  EXPECT_EQ(OrNil(UserObjectMeasurements::lineDistanceStringForTrack(track.get())), "nil");
  track->AddSegment(segment.get());
  EXPECT_EQ(OrNil(UserObjectMeasurements::lineDistanceStringForTrack(track.get())), "nil");  // no samples yet
  // One sample for each of the three points. The segment's own distance needed only points, but
  // the track gives nothing until samples exist.
  for (int i = 0; i < 3; ++i) segment->AppendSample();
  EXPECT_EQ(OrNil(UserObjectMeasurements::lineDistanceStringForTrack(track.get())), ab);
  RefPtr<UserTrackSegment> empty(new UserTrackSegment);
  // An empty segment at the end is enough to lose the track's distance, even though the first
  // segment still has its samples.
  track->AddSegment(empty.get());
  // The last segment has no samples.
  EXPECT_EQ(OrNil(UserObjectMeasurements::lineDistanceStringForTrack(track.get())), "nil");

  RefPtr<UserRoute> route(new UserRoute);
  route->AddControlPoint(CreateUserPin(0, a, "a"));
  route->AddControlPoint(CreateUserPin(0, c, "c"));
  route->AddControlPoint(CreateUserPin(0, b, "b"));
  // The expected length is a to c plus c to b, so the middle pin matters here, unlike in the
  // segment above.
  const double length = DAVived::lineDistanceFromPointToPoint({double(a.x), double(a.y)}, {double(c.x), double(c.y)}) +
                        DAVived::lineDistanceFromPointToPoint({double(c.x), double(c.y)}, {double(b.x), double(b.y)});
  EXPECT_EQ(OrNil(UserObjectMeasurements::lineDistanceStringForRoute(route.get())), DAVived::stringForDistance(length));
  // Null objects give no distance in all three functions, so callers can pass them without a
  // check.
  EXPECT_EQ(OrNil(UserObjectMeasurements::lineDistanceStringForTrack(nullptr)), "nil");
  EXPECT_EQ(OrNil(UserObjectMeasurements::lineDistanceStringForSegment(nullptr)), "nil");
  EXPECT_EQ(OrNil(UserObjectMeasurements::lineDistanceStringForRoute(nullptr)), "nil");
}

}  // namespace
