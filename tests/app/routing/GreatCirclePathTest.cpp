/*
 * Checks how GreatCirclePath turns two grid positions into sampled positions and drawable pieces.
 * Compute does all the work and replaces the last result, so the tests call it again on one object
 * and then read pieces, samples, distance and azimuths. Samples are longitudes and latitudes in
 * degrees, while pieces are integer grid points, cut where the line leaves the square world grid.
 */
#include "app/routing/GreatCirclePath.h"

#include <gtest/gtest.h>

#include <cmath>

#include "base/WorldCoordinates.h"

namespace {

// The largest 32-bit unsigned value, which is the last grid position on either axis.
constexpr unsigned kTop = 4294967295u;

// Adds half a unit to aim at the middle of a grid cell.
Vec2Cd Centre(double lon, double lat) {
  Vec2Cd p = LonLatToWorldCd(lon, lat);
  return {p.x + 0.5, p.y + 0.5};
}

size_t PointCount(const GreatCirclePath& path) {
  size_t count = 0;
  for (const auto& piece : path.pieces()) count += piece.size();
  return count;
}

TEST(GreatCirclePathTest, SamplesOnePointPerStartedHundredKilometres) {
  GreatCirclePath path;
  // About 250 km along the equator.
  Vec2Cd a = Centre(10, 0), b = Centre(12.25, 0);
  // 250 km has two full hundreds and a started third: three intervals, so four points.
  ASSERT_TRUE(path.Compute(a.x, a.y, b.x, b.y));
  EXPECT_GT(path.distance(), 200000);
  EXPECT_LT(path.distance(), 300000);
  ASSERT_EQ(path.pieces().size(), 1u);
  EXPECT_EQ(path.pieces()[0].size(), 4u);
  EXPECT_EQ(path.samples().size(), 4u);
  // The ends are the given points (to the grid's rounding).
  EXPECT_NEAR(path.pieces()[0].front().x, a.x, 2);
  EXPECT_NEAR(path.pieces()[0].back().x, b.x, 2);
  EXPECT_NEAR(path.pieces()[0].back().y, b.y, 2);

  Bounds2Ci bounds = Bounds2Ci::Empty();
  path.GetBounds(bounds);
  EXPECT_FALSE(bounds.IsEmpty());
  EXPECT_TRUE(bounds.Contains(path.pieces()[0][1]));
}

TEST(GreatCirclePathTest, CrossingTheAntimeridianGivesTwoPieces) {
  GreatCirclePath path;
  Vec2Cd a = Centre(179, 1), b = Centre(-179, 1);
  ASSERT_TRUE(path.Compute(a.x, a.y, b.x, b.y));
  ASSERT_EQ(path.pieces().size(), 2u);
  const auto& east = path.pieces()[0];
  const auto& west = path.pieces()[1];
  // The cut puts a point on each edge of the grid, at nearly the same height, so neither piece
  // runs back across the whole map.
  EXPECT_EQ(east.back().x, kTop);
  EXPECT_EQ(west.front().x, 0u);
  EXPECT_NEAR(static_cast<double>(east.back().y), static_cast<double>(west.front().y), 2);
  // The same going west.
  ASSERT_TRUE(path.Compute(b.x, b.y, a.x, a.y));
  ASSERT_EQ(path.pieces().size(), 2u);
  EXPECT_EQ(path.pieces()[0].back().x, 0u);
  EXPECT_EQ(path.pieces()[1].front().x, kTop);
}

TEST(GreatCirclePathTest, ALineOverThePoleIsCutAtTheTopEdge) {
  GreatCirclePath path;
  // The longitudes are 180 degrees apart, so the shortest way leads over the pole, which a
  // Mercator grid cannot show.
  Vec2Cd a = Centre(10, 80), b = Centre(-170, 80);
  ASSERT_TRUE(path.Compute(a.x, a.y, b.x, b.y));
  ASSERT_GE(path.pieces().size(), 2u);
  EXPECT_EQ(path.pieces().front().back().y, kTop);
  EXPECT_EQ(path.pieces().back().front().y, kTop);
  for (const auto& piece : path.pieces())
    for (const Vec2Ci& p : piece) EXPECT_LE(p.y, kTop);
}

TEST(GreatCirclePathTest, IdenticalEndsAndFailuresGiveNoPiece) {
  GreatCirclePath path;
  Vec2Cd a = Centre(8, 47);
  // Success does not promise a piece: equal ends return true with none.
  EXPECT_TRUE(path.Compute(a.x, a.y, a.x, a.y));
  EXPECT_TRUE(path.pieces().empty());
  EXPECT_EQ(path.distance(), 0);

  // Antipodes: the longest line stays within the sample limit.
  Vec2Cd b = Centre(0, 0.5), c = Centre(179.999, -0.5);
  ASSERT_TRUE(path.Compute(b.x, b.y, c.x, c.y));
  EXPECT_LE(path.samples().size(), GreatCirclePath::kMaxSamples);
  // The pieces may hold 4 points more than the sample limit, which leaves room for points added at
  // cuts.
  EXPECT_LE(PointCount(path), GreatCirclePath::kMaxSamples + 4);

  // A point that is no position fails and leaves bounds as they were.
  EXPECT_FALSE(path.Compute(NAN, 0, 1, 1));
  EXPECT_TRUE(path.failed());
  EXPECT_TRUE(path.pieces().empty());
  Bounds2Ci bounds = Bounds2Ci::Empty();
  path.GetBounds(bounds);
  EXPECT_TRUE(bounds.IsEmpty());
}

// Reference values from GeographicLib's solver for the ends as the grid gives them:
//   echo "48.099999984844779 11.499999985098830 50.199999985267389 8.699999917298555" |
//     GeodSolve -i -p 12
//   GeodSolve -L 48.099999984844779 11.499999985098830 -40.121603029079019 -a -p 12
//     fed the arc lengths a12 * i / 4.
TEST(GreatCirclePathTest, PositionsAgreeWithTheGeodesicSolver) {
  GreatCirclePath path;
  Vec2Cd a = Centre(11.5, 48.1), b = Centre(8.7, 50.2);
  ASSERT_TRUE(path.Compute(a.x, a.y, b.x, b.y));
  // Negative azimuths lie west of north; this line runs north-west.
  EXPECT_NEAR(path.startAzimuth(), -40.121603029079019, 1e-9);
  EXPECT_NEAR(path.endAzimuth(), -42.240129013772815, 1e-9);
  EXPECT_NEAR(path.distance(), 310225.7076399268, 1e-6);
  const double expected[][2] = {
      {48.099999984844779, 11.499999985098830}, {48.631328004193719, 10.821995367741161},
      {49.158547742131830, 10.129637333035248}, {49.681495386270804, 9.422463316686922},
      {50.199999985267389, 8.699999917298555},
  };
  // 310 km starts a fourth hundred: four intervals, five samples.
  ASSERT_EQ(path.samples().size(), 5u);
  for (size_t i = 0; i < 5; ++i) {
    // The expected rows give latitude first, while a sample holds it in y.
    EXPECT_NEAR(path.samples()[i].y, expected[i][0], 1e-9) << i;
    EXPECT_NEAR(path.samples()[i].x, expected[i][1], 1e-9) << i;
  }
}

}  // namespace
