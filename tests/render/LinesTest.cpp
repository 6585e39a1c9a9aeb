// Stroked polylines: the strip the stroker builds for caps, joints and dashes, and lines
// drawn into pool tiles, read back and compared with their colours and a golden image.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "render/Lines.h"
#include "render/Stroke.h"
#include "tests/render/RenderTestSupport.h"
#include "tests/support/GoldenImage.h"

namespace {

using rendertest::Byte;
using rendertest::PixelGL;

class LinesTest : public rendertest::RenderTest {
 protected:
  size_t StripOf(const std::vector<float>& points) {
    R_BeginSymbolizer(c, 2);
    R_StrokePolyline(c, points.data(), static_cast<int>(points.size() / 2));
    const size_t count = c->stroke.strip.size();
    R_EndSymbolizer(c, true);
    return count;
  }
  // Dashes of 10 pixels and gaps of 5.
  void DashTenFive(float width) {
    R_SetLineWidth(c, width);
    R_SetDashEnabled(c, true);
    const float dashes[] = {10, 5};
    R_SetDashPattern(c, 2, dashes);
  }
};

// Along row y, pixels are dark exactly where a {10, 5} pattern whose first dash starts at
// x = start covers them before x = end.
void ExpectDashesAlongRow(const testsupport::RgbaImage& image, int y, double start, double end) {
  for (int x = 0; x < image.width; ++x) {
    const double d = x + 0.5 - start;
    const bool drawn = d > 0 && x + 0.5 < end && std::fmod(d, 15) < 10;
    EXPECT_EQ(PixelGL(image, x, y)[0] < 128, drawn) << "x " << x;
  }
}

// Runs of dark pixels along a row.
int DarkRuns(const testsupport::RgbaImage& image, int y) {
  int runs = 0;
  bool inRun = false;
  for (int x = 0; x < image.width; ++x) {
    const bool dark = PixelGL(image, x, y)[0] < 128;
    runs += dark && !inRun;
    inRun = dark;
  }
  return runs;
}

TEST_F(LinesTest, CapsAddTheirVerticesAndARoundCapFollowsTheWidth) {
  ASSERT_TRUE(Init());
  const std::vector<float> segment = {10, 10, 50, 10};
  struct Case {
    float width;
    int cap;
    size_t vertices;
  };
  // One segment: a start cap and an end cap of 2 vertices each, butt or square, and a round
  // cap of as many more as the default tolerance (0.12) needs at the line's radius: none
  // within it, the tip alone, then pairs either side of the axis.
  const Case cases[] = {
      {4, R_LINE_CAP_BUTT, 4},     {4, R_LINE_CAP_SQUARE, 4},   {0.2f, R_LINE_CAP_ROUND, 4},
      {0.6f, R_LINE_CAP_ROUND, 6}, {1, R_LINE_CAP_ROUND, 8},    {4, R_LINE_CAP_ROUND, 12},
      {10, R_LINE_CAP_ROUND, 18},  {20, R_LINE_CAP_ROUND, 24},
  };
  for (const Case& k : cases) {
    R_SetLineWidth(c, k.width);
    R_SetLineCap(c, k.cap);
    EXPECT_EQ(StripOf(segment), k.vertices) << "width " << k.width << " cap " << k.cap;
  }
  R_SetLineWidth(c, 4);
  // A square joint repeats the corner with both segments' normals; every join value
  // builds it.
  R_SetLineCap(c, R_LINE_CAP_BUTT);
  for (int join : {0, 1, 2}) {
    R_SetLineJoin(c, join);
    EXPECT_EQ(StripOf({10, 10, 50, 10, 50, 50}), 8u) << "join " << join;
  }
  // Repeated points add nothing; a polyline of one repeated point draws nothing.
  EXPECT_EQ(StripOf({10, 10, 10, 10, 50, 10, 50, 10}), 4u);
  EXPECT_EQ(StripOf({10, 10, 10, 10, 10, 10}), 0u);
  // Points too close for a float length or not finite are dropped likewise.
  EXPECT_EQ(StripOf({0, 0, 1e-30f, 0, NAN, 5, 40, 0, 40, INFINITY}), 4u);
  EXPECT_EQ(StripOf({10, 10}), 0u);
  // Two polylines in one batch are joined by two degenerate vertices.
  R_BeginSymbolizer(c, 2);
  R_StrokePolyline(c, segment.data(), 2);
  R_StrokePolyline(c, segment.data(), 2);
  EXPECT_EQ(c->stroke.strip.size(), 10u);
  R_EndSymbolizer(c, true);
  EXPECT_TRUE(c->stroke.strip.empty());
}

TEST(RoundCapStepsTest, ChordErrorWithinTheToleranceWithTheFewestChords) {
  auto error = [](double radius, int steps) { return radius * (1 - std::cos(M_PI / (2.0 * steps))); };
  // A thin line needs few chords, a wide one more.
  EXPECT_EQ(r_round_cap_steps(0.1, 0.12), 1);  // within the tolerance: the flat end
  EXPECT_EQ(r_round_cap_steps(0.5, 0.12), 3);
  EXPECT_EQ(r_round_cap_steps(1, 0.12), 4);
  EXPECT_EQ(r_round_cap_steps(10, 0.12), 11);
  EXPECT_EQ(r_round_cap_steps(50, 0.12), 23);
  for (double tolerance : {0.05, 0.12, 0.5}) {
    int previous = 1;
    for (double radius = 0.01; radius < 2000; radius *= 1.13) {
      const int steps = r_round_cap_steps(radius, tolerance);
      ASSERT_GE(steps, previous) << radius;  // never fewer for a wider line
      EXPECT_LE(error(radius, steps), tolerance) << radius;
      if (steps > 1) {
        EXPECT_GT(error(radius, steps - 1), tolerance) << radius << " could take fewer";
      }
      previous = steps;
    }
  }
  // Past any radius a map draws, and for a tolerance that cannot be met: the most.
  EXPECT_EQ(r_round_cap_steps(1e9, 0.12), kMaxRoundCapSteps);
  EXPECT_EQ(r_round_cap_steps(INFINITY, 0.12), kMaxRoundCapSteps);
  EXPECT_EQ(r_round_cap_steps(5, 0), kMaxRoundCapSteps);
  EXPECT_EQ(r_round_cap_steps(5, NAN), kMaxRoundCapSteps);
}

TEST_F(LinesTest, RoundCapVerticesLieOnTheCircleWithinTheTolerance) {
  ASSERT_TRUE(Init());
  R_SetLineCap(c, R_LINE_CAP_ROUND);
  for (float width : {1.0f, 3.0f, 10.0f, 41.0f}) {
    SCOPED_TRACE(width);
    R_SetLineWidth(c, width);
    R_BeginSymbolizer(c, 2);
    const float points[] = {100, 100, 300, 100};
    R_StrokePolyline(c, points, 2);
    const std::vector<Vec2<float>> strip = c->stroke.strip;
    R_EndSymbolizer(c, true);
    // The end cap's vertices: right of x = 300, and its side pair.
    std::vector<double> angles;
    const double r = width / 2.0;
    for (const Vec2<float>& v : strip) {
      if (v.x < 300 - 1e-3) continue;
      EXPECT_NEAR(std::hypot(v.x - 300, v.y - 100), r, 1e-3 * r);
      angles.push_back(std::atan2(v.y - 100, v.x - 300));
    }
    std::sort(angles.begin(), angles.end());
    ASSERT_GE(angles.size(), 2u);
    EXPECT_NEAR(angles.front(), -M_PI / 2, 1e-3);
    EXPECT_NEAR(angles.back(), M_PI / 2, 1e-3);
    for (size_t i = 1; i < angles.size(); ++i)
      EXPECT_LE(r * (1 - std::cos((angles[i] - angles[i - 1]) / 2)), c->tolerance + 1e-4) << "chord " << i;
  }
}

TEST_F(LinesTest, GentleJointIsOneMitrePairSharpOrShortOneIsABevel) {
  ASSERT_TRUE(Init());
  R_SetLineCap(c, R_LINE_CAP_BUTT);
  struct Case {
    float width;
    float turnDegrees;
    float secondLength;
    size_t vertices;  // 4 for the caps, 2 or 4 for the joint
  };
  // The mitre's point stays within the tolerance of the round joint's arc when
  // r (1 / cos(turn / 2) - 1) <= 0.12, and its inner point must lie on both segments.
  const Case cases[] = {
      {2, 10, 40, 6},  {2, 50, 40, 6},  {2, 60, 40, 8},   {8, 10, 40, 6},   {8, 30, 40, 8},
      {40, 5, 40, 6},  {40, 15, 40, 8}, {2, 50, 0.3f, 8}, {2, 50, 0.5f, 6}, {2, 170, 40, 8},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "width " << k.width << " turn " << k.turnDegrees << " second "
                                    << k.secondLength);
    R_SetLineWidth(c, k.width);
    const double turn = k.turnDegrees * M_PI / 180;
    const float points[] = {100, 100, 140, 100, static_cast<float>(140 + k.secondLength * std::cos(turn)),
                            static_cast<float>(100 + k.secondLength * std::sin(turn))};
    R_BeginSymbolizer(c, 2);
    R_StrokePolyline(c, points, 3);
    const std::vector<Vec2<float>> strip = c->stroke.strip;
    R_EndSymbolizer(c, true);
    ASSERT_EQ(strip.size(), k.vertices);
    if (k.vertices != 6) continue;
    // The pair lies on the bisector, each point half the width from both segments' lines.
    const double r = k.width / 2.0;
    for (const Vec2<float>& v : {strip[2], strip[3]}) {
      EXPECT_NEAR(std::fabs(v.y - 100), r, 1e-3 * r) << "from the first segment";
      const double across = -(v.x - 140) * std::sin(turn) + (v.y - 100) * std::cos(turn);
      EXPECT_NEAR(std::fabs(across), r, 1e-3 * r) << "from the second segment";
    }
  }
}

TEST_F(LinesTest, SquareCapReachesHalfTheWidthPastTheEnds) {
  ASSERT_TRUE(Init());
  R_SetLineWidth(c, 4);
  R_SetLineCap(c, R_LINE_CAP_SQUARE);
  R_BeginSymbolizer(c, 2);
  const float points[] = {10, 10, 50, 10};
  R_StrokePolyline(c, points, 2);
  const std::vector<Vec2<float>> strip = c->stroke.strip;
  R_EndSymbolizer(c, true);
  ASSERT_EQ(strip.size(), 4u);
  const Vec2<float> expected[] = {{8, 12}, {8, 8}, {52, 12}, {52, 8}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(strip[i].x, expected[i].x) << i;
    EXPECT_FLOAT_EQ(strip[i].y, expected[i].y) << i;
  }
}

TEST_F(LinesTest, DashPatternSetterRules) {
  ASSERT_TRUE(Init());
  struct Case {
    std::vector<float> lengths;
    int count;
    std::vector<float> kept;
    float period;
  };
  const Case cases[] = {
      {{10, 5}, 2, {10, 5}, 15},
      {{4, 2, 6}, 3, {4, 2}, 6},  // an odd count drops the last length
      {{0, 0}, 2, {}, 0},
      {{10, 5}, 0, {}, 0},
      {{6, -2, 3, 1}, 4, {6, -2, 3, 1}, 10},  // only positive lengths make the period
      // Style dashes times a small scale: less than a pixel per period cannot be drawn.
      {{0.3f, 0.2f}, 2, {}, 0},
  };
  for (const Case& k : cases) {
    R_SetDashPattern(c, 2, std::vector<float>{1, 1}.data());
    R_SetDashPattern(c, k.count, k.lengths.data());
    EXPECT_EQ(c->stroke.dashes, k.kept);
    EXPECT_FLOAT_EQ(c->stroke.dashPeriod, k.period);
  }
  R_SetDashPattern(c, 2, nullptr);
  EXPECT_TRUE(c->stroke.dashes.empty());
}

TEST_F(LinesTest, SubPixelDashPeriodStrokesSolid) {
  ASSERT_TRUE(InitTileRenderer(64, 1, 1));
  R_SetLineWidth(c, 4);
  R_SetDashEnabled(c, true);
  const float dashes[] = {0.3f, 0.2f};
  R_SetDashPattern(c, 2, dashes);
  r_tile* tile = BeginWhiteTile(64);
  EXPECT_EQ(StripOf({4, 32, 60, 32}), 4u);
  R_SetColor(c, 0, 0, 0, 1);
  const float points[] = {4, 32, 60, 32};
  R_DrawPolyline(c, points, 2);
  const testsupport::RgbaImage image = EndTile(tile);
  EXPECT_EQ(DarkRuns(image, 32), 1);
}

TEST_F(LinesTest, DashedLineOfHundredPixelsHasSevenCappedRuns) {
  ASSERT_TRUE(InitTileRenderer(128, 1, 1));
  DashTenFive(4);
  r_tile* tile = BeginWhiteTile(128);
  // 7 pieces of 4 vertices and 6 joins of 2.
  EXPECT_EQ(StripOf({10, 64, 110, 64}), 7u * 4 + 6 * 2);
  R_SetColor(c, 0, 0, 0, 1);
  const float points[] = {10, 64, 110, 64};
  R_DrawPolyline(c, points, 2);
  const testsupport::RgbaImage image = EndTile(tile);
  EXPECT_EQ(DarkRuns(image, 64), 7);
  ExpectDashesAlongRow(image, 64, 10, 110);
}

TEST_F(LinesTest, InvisibleSegmentMovesTheDashPhaseOn) {
  ASSERT_TRUE(InitTileRenderer(128, 1, 1));
  DashTenFive(4);

  r_tile* tile = BeginWhiteTile(128);
  R_SetColor(c, 0, 0, 0, 1);
  // The first segment lies wholly left of the tile; its 95 pixels leave 5 of a dash.
  const float points[] = {-103, 40, -8, 40, 92, 40};
  R_DrawPolyline(c, points, 3);
  // Far outside the tile, solid and dashed: nothing.
  const float far[] = {-5000, -400, 5000, -400};
  R_DrawPolyline(c, far, 2);
  R_SetDashEnabled(c, false);
  R_DrawPolyline(c, far, 2);
  const testsupport::RgbaImage image = EndTile(tile);

  int dark = 0;
  for (int y = 0; y < 128; ++y)
    for (int x = 0; x < 128; ++x) dark += PixelGL(image, x, y)[0] < 128;
  // Dashes at -8..-3 (outside), 2..12, 17..27, ..., 77..87: six runs of 10 x 4 pixels.
  EXPECT_EQ(dark, 6 * 10 * 4);
  ExpectDashesAlongRow(image, 40, 2, 92);
}

TEST_F(LinesTest, LongSegmentThroughTheTileIsDashedOnlyWhereVisible) {
  ASSERT_TRUE(InitTileRenderer(64, 1, 1));
  DashTenFive(2);
  r_tile* tile = BeginWhiteTile(64);
  // Billions of pixels long: the stroker must not walk them.
  R_BeginSymbolizer(c, 2);
  const float points[] = {-3e9f, 20, 3e9f, 20};
  R_StrokePolyline(c, points, 2);
  EXPECT_GT(c->stroke.strip.size(), 0u);
  EXPECT_LT(c->stroke.strip.size(), 200u);
  R_EndSymbolizer(c, true);
  EndTile(tile);
}

TEST_F(LinesTest, TranslucentBatchBlendsOnceWhereItOverlapsItself) {
  ASSERT_TRUE(InitTileRenderer(64, 1, 1));
  r_tile* tile = BeginWhiteTile(64);
  R_SetLineWidth(c, 6);
  R_SetColor(c, 0, 0, 1, 0.5f);
  const float across[] = {4, 32, 60, 32};
  const float down[] = {32, 4, 32, 60};
  R_BeginSymbolizer(c, 2);
  R_StrokePolyline(c, across, 2);
  R_StrokePolyline(c, down, 2);
  R_EndSymbolizer(c, false);
  // A second batch blends again.
  R_BeginSymbolizer(c, 2);
  const float second[] = {4, 50, 60, 50};
  R_StrokePolyline(c, second, 2);
  R_EndSymbolizer(c, false);
  R_BeginSymbolizer(c, 2);
  R_StrokePolyline(c, second, 2);
  R_EndSymbolizer(c, false);
  const testsupport::RgbaImage image = EndTile(tile);

  const int once = Byte(0.5);
  EXPECT_PIXEL_NEAR(PixelGL(image, 10, 32), once, once, 255, 255, 2);
  {
    SCOPED_TRACE("the crossing is blended once");
    EXPECT_PIXEL_NEAR(PixelGL(image, 32, 32), once, once, 255, 255, 2);
  }
  {
    SCOPED_TRACE("two batches blend twice");
    EXPECT_PIXEL_NEAR(PixelGL(image, 10, 50), Byte(0.25), Byte(0.25), 255, 255, 2);
  }
}

TEST_F(LinesTest, CapsAndSharpJointMatchTheGoldenImage) {
  ASSERT_TRUE(InitTileRenderer(128, 4, 1));
  r_tile* tile = BeginWhiteTile(128);
  R_SetColor(c, 0.15f, 0.2f, 0.45f, 1);
  R_SetLineWidth(c, 10);
  // Three horizontal strokes, butt, square and round from the bottom, all from x 24 to 104.
  const int caps[] = {R_LINE_CAP_BUTT, R_LINE_CAP_SQUARE, R_LINE_CAP_ROUND};
  for (int i = 0; i < 3; ++i) {
    R_SetLineCap(c, caps[i]);
    const float y = 16.0f + 22 * i;
    const float points[] = {24, y, 104, y};
    R_DrawPolyline(c, points, 2);
  }
  // A sharp joint: up and back down at a narrow angle, butt caps.
  R_SetLineCap(c, R_LINE_CAP_BUTT);
  R_SetColor(c, 0.7f, 0.2f, 0.1f, 1);
  const float joint[] = {30, 84, 64, 118, 98, 84};
  R_DrawPolyline(c, joint, 3);
  const testsupport::RgbaImage image = EndTile(tile);
  testsupport::WriteSnapshot("line_caps", image);

  // The butt cap ends at the end point, the square and round caps reach 5 pixels past it.
  EXPECT_GT(PixelGL(image, 22, 16)[0], 200);
  EXPECT_LT(PixelGL(image, 22, 38)[0], 100);
  EXPECT_LT(PixelGL(image, 20, 42)[0], 100) << "the square cap has corners";
  EXPECT_LT(PixelGL(image, 21, 60)[0], 100);
  EXPECT_GT(PixelGL(image, 20, 64)[0], 200) << "the round cap is rounded";
  // From the bottom: a blue stroke with flat ends, one reaching further with square
  // ends and one with round ends; above them a red upside-down V whose outer corner is
  // cut flat, the joint every join setting builds.
  EXPECT_TRUE(testsupport::MatchesGolden(image, ORVANTA_TEST_DATA_DIR "/golden/line_caps.png", {2, 16}));
}

}  // namespace
