#include "base/WorldCoordinates.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/StderrCapture.h"

namespace {

// One world unit in degrees of longitude, and at most that in latitude; converting to the
// grid truncates, so a round trip may lose up to one unit, plus the projection's rounding.
constexpr double kDegreesPerUnit = 360.0 / 4294967296.0 * (1 + 1e-6);

TEST(WorldCoordinatesTest, OriginIsTheGridCentre) {
  EXPECT_EQ(LonLatToWorldCi(0, 0), (Vec2Ci{2147483648u, 2147483648u}));
  EXPECT_EQ(LonLatToWorldCd(0, 0), (Vec2Cd{2147483648.0, 2147483648.0}));
  Vec2Cd p{0, 0};
  EXPECT_TRUE(LonLatToWorldInPlace(&p));
  EXPECT_EQ(p, (Vec2Cd{2147483648.0, 2147483648.0}));
}

TEST(WorldCoordinatesTest, AntimeridianSaturatesOrWrapsByForm) {
  EXPECT_EQ(LonLatToWorldCi(180, 0).x, 4294967295u);
  EXPECT_EQ(LonLatToWorldCi(190, 0).x, 4294967295u);
  EXPECT_EQ(LonLatToWorldCd(180, 0).x, 4294967295.0);
  EXPECT_EQ(LonLatToWorldCi(-180, 0).x, 0u);
  EXPECT_EQ(LonLatToWorldCi(-190, 0).x, 0u);

  Vec2Cd east{180, 0}, west{-180, 0}, beyond{190, 0};
  ASSERT_TRUE(LonLatToWorldInPlace(&east));
  ASSERT_TRUE(LonLatToWorldInPlace(&west));
  ASSERT_TRUE(LonLatToWorldInPlace(&beyond));
  EXPECT_EQ(east.x, 0);
  EXPECT_EQ(west.x, 0);
  EXPECT_NEAR(beyond.x, LonLatToWorldCi(-170, 0).x, 1);
}

TEST(WorldCoordinatesTest, LatitudesBeyondTheGridClamp) {
  Vec2Ci edge = LonLatToWorldCi(0, kMaxLatitude);
  EXPECT_EQ(LonLatToWorldCi(0, 90).y, edge.y);
  EXPECT_EQ(LonLatToWorldCi(0, 89).y, edge.y);
  EXPECT_GE(edge.y, 4294967294u);  // the top row of the grid
  EXPECT_EQ(LonLatToWorldCi(0, -90).y, LonLatToWorldCi(0, -kMaxLatitude).y);
  EXPECT_LE(LonLatToWorldCi(0, -kMaxLatitude).y, 1u);
  Vec2Cd pole{0, 90};
  ASSERT_TRUE(LonLatToWorldInPlace(&pole));
  EXPECT_EQ(pole.y, edge.y);
}

TEST(WorldCoordinatesTest, MatchesTheSphericalMercatorFormula) {
  const double places[][2] = {{13.4, 52.5}, {-122.42, 37.77}, {151.2, -33.87}, {-0.1276, 51.5072}, {179.9, -85}};
  for (const auto& place : places) {
    double lon = place[0] * M_PI / 180, lat = place[1] * M_PI / 180;
    double mx = 6378137 * lon, my = 6378137 * std::log(std::tan(M_PI / 4 + lat / 2));
    Vec2Ci p = LonLatToWorldCi(place[0], place[1]);
    EXPECT_NEAR(p.x, (mx + kMercatorHalfWorld) / kMetersPerWorldUnit, 1) << place[0];
    EXPECT_NEAR(p.y, (my + kMercatorHalfWorld) / kMetersPerWorldUnit, 1) << place[1];
  }
}

TEST(WorldCoordinatesTest, RoundTripsWithinOneUnitAcrossTheWorld) {
  for (double lon = -180; lon <= 180; lon += 7.5) {
    for (double lat : {-kMaxLatitude, -85.0, -60.25, -30.0, -0.001, 0.0, 12.5, 45.0, 70.1, 85.0, kMaxLatitude}) {
      Vec2Cd world = LonLatToWorldCd(lon, lat);
      Vec2Cd back = world;
      ASSERT_TRUE(WorldToLonLatInPlace(&back));
      EXPECT_NEAR(back.x, lon, kDegreesPerUnit) << lon << " " << lat;
      EXPECT_NEAR(back.y, lat, kDegreesPerUnit) << lon << " " << lat;
      EXPECT_LE(back.x, lon + 1e-12);
      Vec2Cd again = LonLatToWorldCd(back.x, back.y);
      EXPECT_NEAR(again.x, world.x, 1);
      EXPECT_NEAR(again.y, world.y, 1);
    }
  }
}

TEST(WorldCoordinatesTest, WorldToLonLatDropsFractionsAndWraps) {
  Vec2Cd centre{2147483648.9, 2147483648.3};
  ASSERT_TRUE(WorldToLonLatInPlace(&centre));
  EXPECT_EQ(centre.x, 0);
  EXPECT_EQ(centre.y, 0);

  Vec2Cd wrapped{2147483648.0 + 4294967296.0, 2147483648.0};
  ASSERT_TRUE(WorldToLonLatInPlace(&wrapped));
  EXPECT_EQ(wrapped.x, 0);
  Vec2Cd west{0, 2147483648.0};
  ASSERT_TRUE(WorldToLonLatInPlace(&west));
  EXPECT_DOUBLE_EQ(west.x, -180);
}

TEST(WorldCoordinatesTest, WorldToMercatorRoundsToTheGrid) {
  EXPECT_EQ(WorldToMercator(2147483648.0), 0);
  EXPECT_EQ(WorldToMercator(2147483647.5), 0);  // half up
  EXPECT_EQ(WorldToMercator(0.0), -kMercatorHalfWorld);
  EXPECT_TRUE(std::isnan(WorldToMercator(NAN)));
}

TEST(WorldCoordinatesTest, CosineOfLatitudeFromMercatorMetres) {
  EXPECT_DOUBLE_EQ(MercatorMetersCosLatitude(0, 0), 1);
  Vec2Ci sixty = LonLatToWorldCi(10, 60);
  Vec2Cd metres = WorldToMercator(Vec2Cd{double(sixty.x), double(sixty.y)});
  EXPECT_NEAR(MercatorMetersCosLatitude(metres.x, metres.y), 0.5, 1e-6);
}

TEST(WorldCoordinatesTest, BoundsConvertCornerByCorner) {
  Bounds2Cd box = LonLatBoundsToWorld(-10, -20, 30, 40);
  EXPECT_EQ(box.min(), LonLatToWorldCd(-10, -20));
  EXPECT_EQ(box.max(), LonLatToWorldCd(30, 40));
  EXPECT_EQ(LonLatBoundsToWorld(Bounds2Cd{{{-10, -20}, {30, 40}}}), box);
}

// The whole world once came out as an empty box: the maximum at +180° wrapped to 0.
TEST(WorldCoordinatesTest, WholeWorldBoundsCoverTheGrid) {
  Bounds2Cd world = LonLatBoundsToWorld(-180, -90, 180, 90);
  EXPECT_EQ(world.min(), (Vec2Cd{0, 0}));
  EXPECT_EQ(world.max(), (Vec2Cd{4294967295.0, 4294967295.0}));
  // Inside the grid a maximum converts as any point does.
  EXPECT_EQ(LonLatBoundsToWorld(-180, -90, 0, 0).max(), LonLatToWorldCd(0, 0));
}

// The closed form the grid conversions use gives PROJ's own results to the bit, both ways,
// across the world: the same grid units, the same degrees. PROJ is reached here through
// ProjectionTransform, which takes and gives radians.
TEST(WorldCoordinatesTest, ClosedFormAgreesWithProjToTheBit) {
  constexpr double kRadiansToDegrees = 57.29577951308232;
  constexpr double kDegreesToRadians = 0.017453292519943295;
  std::mt19937_64 random(90);
  std::uniform_real_distribution<double> longitude(-M_PI, M_PI), latitude(-1.48, 1.48);
  std::vector<std::pair<double, double>> points = {{0, 0}, {M_PI, 1.4844}, {-M_PI, -1.4844}, {0.1296, 0.7634}};
  for (int i = 0; i < 20000; ++i) points.emplace_back(longitude(random), latitude(random));
  int forward = 0, back = 0;
  for (auto [lon, lat] : points) {
    double mx = lon, my = lat;
    ASSERT_TRUE(ProjectionTransform(WGS84Projection(), WebMercatorProjection(), 1, &mx, &my));
    const Vec2Cd world = LonLatToWorldCd(lon * kRadiansToDegrees, lat * kRadiansToDegrees);
    // The grid's last unit holds the antimeridian.
    const auto grid = [](double metres) {
      return std::min(std::floor((metres + kMercatorHalfWorld) * 2 / kMercatorWorldWidth * 2147483648.0),
                      kWorldSize - 1);
    };
    forward += world.x != grid(mx) || world.y != grid(my);

    Vec2Cd degrees = world;
    ASSERT_TRUE(WorldToLonLatInPlace(&degrees));
    double x = world.x * kMetersPerWorldUnit - kMercatorHalfWorld, y = world.y * kMetersPerWorldUnit - kMercatorHalfWorld;
    ASSERT_TRUE(ProjectionTransform(WebMercatorProjection(), WGS84Projection(), 1, &x, &y));
    back += degrees.x * kDegreesToRadians != x || degrees.y * kDegreesToRadians != y;
  }
  EXPECT_EQ(forward, 0);
  EXPECT_EQ(back, 0);
}

// A failed projection used to go on with the unconverted numbers as if they were metres or
// degrees; now it says so on stderr and gives NaN or false.
TEST(WorldCoordinatesTest, FailedProjectionReachesTheCaller) {
  testing::internal::CaptureStderr();
  Vec2Cd cd = LonLatToWorldCd(1e10, 0);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(std::isnan(cd.x) && std::isnan(cd.y));
  EXPECT_EQ(err.rfind("pj_transform failed: ", 0), 0u) << err;
  EXPECT_NE(err.find("\n  [0]: x=10000000000.000000, y=0.000000\n"), std::string::npos) << err;

  err = testsupport::StderrOf([] {
    Vec2Cd p{1e10, 0};
    EXPECT_FALSE(LonLatToWorldInPlace(&p));
    EXPECT_TRUE(std::isnan(p.x) && std::isnan(p.y));
    EXPECT_EQ(LonLatToWorldCi(1e10, 0), (Vec2Ci{0, 0}));
    Bounds2Cd box{{{0, 0}, {1e10, 0}}};
    EXPECT_FALSE(LonLatBoundsToWorldInPlace(&box));
    EXPECT_TRUE(std::isnan(box.max().x));
    EXPECT_TRUE(std::isnan(MercatorMetersCosLatitude(INFINITY, 0)));
  });
  // The three projections of the far longitude; an infinite one is refused before any.
  const std::string failed = "pj_transform failed: Invalid coordinate\n  [0]: x=10000000000.000000, y=0.000000\n";
  EXPECT_EQ(err, failed + failed + failed);
}

TEST(WorldCoordinatesTest, NonFiniteInputGivesNaN) {
  Vec2Cd p{NAN, 10};
  EXPECT_FALSE(LonLatToWorldInPlace(&p));
  EXPECT_TRUE(std::isnan(LonLatToWorldCd(0, NAN).y));
  EXPECT_EQ(LonLatToWorldCi(NAN, NAN), (Vec2Ci{0, 0}));
  Vec2Cd w{INFINITY, 0};
  EXPECT_FALSE(WorldToLonLatInPlace(&w));
  EXPECT_TRUE(std::isnan(w.x) && std::isnan(w.y));
}

TEST(WorldCoordinatesTest, ProjectionTransformWorksInRadians) {
  ASSERT_NE(WebMercatorProjection(), nullptr);
  ASSERT_NE(WGS84Projection(), nullptr);
  ASSERT_NE(BritishNationalGridProjection(), nullptr);

  double x[] = {0, 180 * M_PI / 180};
  double y[] = {0, 0};
  ASSERT_TRUE(ProjectionTransform(WGS84Projection(), WebMercatorProjection(), 2, x, y));
  EXPECT_EQ(x[0], 0);
  EXPECT_NEAR(x[1], kMercatorHalfWorld, 1e-6);

  // The Ordnance Survey's worked example (Caister water tower), E 651409.903 N 313177.270,
  // lies at 52.65797861°N 1.71605194°E on WGS84 after the OSGB36 datum shift; without the
  // national grid file the Helmert shift is good to a few metres.
  double e = 651409.903, n = 313177.270;
  ASSERT_TRUE(ProjectionTransform(BritishNationalGridProjection(), WGS84Projection(), 1, &e, &n));
  EXPECT_NEAR(e * 180 / M_PI, 1.7160519444444444, 1e-4);
  EXPECT_NEAR(n * 180 / M_PI, 52.65797861111111, 1e-4);
  ASSERT_TRUE(ProjectionTransform(WGS84Projection(), BritishNationalGridProjection(), 1, &e, &n));
  EXPECT_NEAR(e, 651409.903, 0.01);
  EXPECT_NEAR(n, 313177.270, 0.01);

  double bad[] = {1e10}, zero[] = {0};
  EXPECT_FALSE(ProjectionTransform(WGS84Projection(), WebMercatorProjection(), 1, bad, zero));
  EXPECT_TRUE(std::isnan(bad[0]));
  EXPECT_FALSE(ProjectionTransform(nullptr, WGS84Projection(), 1, bad, zero));
}

TEST(WorldCoordinatesTest, ThreadsConvertAtTheSameTime) {
  std::vector<std::thread> threads;
  std::vector<int> mismatches(8, 0);
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([t, &mismatches] {
      for (int i = 0; i < 500; ++i) {
        double lon = -179 + (i * 7 + t) % 358, lat = -80 + (i * 3 + t) % 160;
        Vec2Cd back = LonLatToWorldCd(lon, lat);
        if (!WorldToLonLatInPlace(&back) || std::fabs(back.x - lon) > kDegreesPerUnit ||
            std::fabs(back.y - lat) > kDegreesPerUnit)
          ++mismatches[t];
      }
    });
  }
  for (auto& thread : threads) thread.join();
  for (int m : mismatches) EXPECT_EQ(m, 0);
}

}  // namespace
