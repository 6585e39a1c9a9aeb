#include "app/routing/GroundDistance.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

constexpr unsigned kEquator = 2147483648u;

TEST(GroundDistanceTest, AlongPiecesOfAPath) {
  // 10000 world units along the equator are 93.3 m; a piece measured at 60° north is
  // half as long on the ground.
  const std::vector<Vec2Ci> points = {{kEquator, kEquator}, {kEquator + 10000, kEquator}, {kEquator + 30000, kEquator}};
  const double unit = 10000 * 0.009330691929342804;
  EXPECT_NEAR(GroundDistanceAlongPath(points.data(), points.size(), 0, 0, -1), 3 * unit, 1e-3);
  EXPECT_NEAR(GroundDistanceAlongPath(points.data(), points.size(), 0, 0.5, -1), 2.5 * unit, 1e-3);
  EXPECT_NEAR(GroundDistanceAlongPath(points.data(), points.size(), 0, 0, 1), unit, 1e-3);
  EXPECT_NEAR(GroundDistanceAlongPath(points.data(), points.size(), 1, 0, 2), 2 * unit, 1e-3);
  EXPECT_EQ(GroundDistanceAlongPath(points.data(), points.size(), 2, 0, -1), 0);
  EXPECT_EQ(GroundDistanceAlongPath(points.data(), points.size(), 1, 0, 1), 0);
  EXPECT_EQ(GroundDistanceAlongPath(points.data(), 0, 0, 0, -1), 0);

  // y of 60° north on the grid: the Mercator y is ln(tan(45° + 30°)) × R.
  const double mercatorY = std::log(std::tan(M_PI / 4 + M_PI / 6)) * 6378137.0;
  const unsigned north = unsigned(kEquator + mercatorY / 0.009330691929342804);
  const std::vector<Vec2Ci> high = {{kEquator, north}, {kEquator + 10000, north}};
  EXPECT_NEAR(GroundDistanceAlongPath(high.data(), high.size(), 0, 0, -1), unit / 2, 0.01);
}

}  // namespace
