/*
 * Checks distances, bearings and altitude differences against values known in advance. Points are
 * built from degrees and converted to world coordinates, except for location fixes, which keep
 * their degrees, and the elevation tests, which pass raw world points. The elevation tests start
 * without a query, and one installs it and then inspects the calls it recorded.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "app/base/DAVived.h"
#include "base/WorldCoordinates.h"
#include "tests/app/base/ElevationTestSupport.h"

namespace {

Vec2Cd World(double lon, double lat) { return LonLatToWorldCd(lon, lat); }

TEST(DAVivedGeodesyTest, GeodesicDistanceAndAzimuths) {
  // Along the equator and along a meridian the WGS84 figures are known in closed form.
  const Vec2Cd origin = World(0, 0);
  double s12, azi1, azi2;
  DAVived::geodesicInverseFromPointToPointOutS12OutAzi1OutAzi2(origin, World(1, 0), &s12, &azi1, &azi2);
  EXPECT_NEAR(s12, 111319.49, 0.05);  // a degree of the equator: a × π / 180
  EXPECT_NEAR(azi1, 90, 1e-6);
  EXPECT_NEAR(azi2, 90, 1e-6);

  EXPECT_NEAR(DAVived::lineDistanceFromPointToPoint(World(10, 0), World(10, 1)), 110574.39, 0.05);
  EXPECT_NEAR(DAVived::azimuthFromPointToPoint(World(10, 0), World(10, 1)), 0, 1e-6);
  // Westward azimuths come back in [0, 360), not as negative angles.
  EXPECT_NEAR(DAVived::azimuthFromPointToPoint(World(1, 0), origin), 270, 1e-6);
  EXPECT_NEAR(DAVived::azimuthFromPointToPoint(World(10, 1), World(10, 0)), 180, 1e-6);

  // The azimuth outputs may be null when only the distance is wanted; a NaN coordinate still
  // writes s12, as NaN.
  DAVived::geodesicInverseFromPointToPointOutS12OutAzi1OutAzi2(origin, {NAN, 0}, &s12, nullptr, nullptr);
  EXPECT_TRUE(std::isnan(s12));
}

TEST(DAVivedGeodesyTest, AzimuthBetweenFixesUsesTheirDegreesDirectly) {
  // Takes latitude first, the reverse of World: fix(1, 10) lies one degree north of fix(0, 10),
  // hence bearing 0.
  auto fix = [](double lat, double lon) { return std::make_shared<const loc::Location>(loc::Coordinate{lat, lon}); };
  EXPECT_NEAR(DAVived::azimuthFromLocationToLocation(fix(0, 10), fix(1, 10)), 0, 1e-6);
  EXPECT_NEAR(DAVived::azimuthFromLocationToLocation(fix(0, 1), fix(0, 0)), 270, 1e-6);
  // Near the pole, where the world grid would clamp the latitude, the fixes still give
  // the true bearing.
  EXPECT_NEAR(DAVived::azimuthFromLocationToLocation(fix(88, 0), fix(89, 0)), 0, 1e-6);
  EXPECT_TRUE(std::isnan(DAVived::azimuthFromLocationToLocation(nullptr, fix(0, 0))));
  EXPECT_TRUE(std::isnan(DAVived::azimuthFromLocationToLocation(fix(NAN, 0), fix(0, 0))));
}

using testsupport::ElevationTest;

TEST_F(ElevationTest, WithoutAQueryEveryElevationIsUnknown) {
  EXPECT_TRUE(std::isnan(DAVived::elevationAtLocAllowApproximationCacheOnly({1, 1}, true, false)));
  EXPECT_TRUE(std::isnan(DAVived::altitudeDifferenceFromPointToPoint({1, 1}, {2, 2})));
}

TEST_F(ElevationTest, AltitudeDifferenceAsksCachedApproximateData) {
  InstallQuery();
  // The result is the second point's elevation minus the first's, so swapping the points turns 150
  // into -150.
  EXPECT_EQ(DAVived::altitudeDifferenceFromPointToPoint({1000, 5}, {3000000000.0, 5}), 150);
  EXPECT_EQ(DAVived::altitudeDifferenceFromPointToPoint({3000000000.0, 5}, {1000, 5}), -150);
  EXPECT_TRUE(std::isnan(DAVived::altitudeDifferenceFromPointToPoint({1000, 5}, {2147483648.5, 5})));
  // Three differences with two endpoints each make six lookups; the one that ended in NaN also
  // asked for both of its points.
  ASSERT_EQ(calls_.size(), 6u);
  for (const Call& call : calls_) {
    EXPECT_TRUE(call.allowApproximation);
    EXPECT_TRUE(call.cacheOnly);
  }
}

}  // namespace
