/*
 * Checks the elevation, duration and speed figures computed for profiles, recorded tracks and
 * merged parts. The inputs are small enough to work out by hand, and they cover the gaps: NaN
 * heights, samples without accuracy and segments without a duration.
 */
#include "app/objects/PathStatistics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

TEST(PathStatisticsTest, ElevationStatsOfProfiles) {
  // The expected figures are start, end, min, max, ascent and descent. In the third profile the
  // climb is 60, then 140 (60 to 200, without the dip), then 60, which makes 260; the descent is
  // the 50 from 200 to 150.
  struct Case {
    std::vector<float> profile;
    ElevationStats expected;
  } cases[] = {
      // No step reaches the hysteresis: the simplified profile gives the gain and loss.
      {{100, 120, 100}, {100, 100, 100, 120, 20, 20}},
      {{0, 60, 0}, {0, 0, 0, 60, 60, 60}},
      // Steps of 50 m and more count as they come; the 20 m dip does not.
      {{0, 60, 40, 200, 150, 210}, {0, 210, 0, 210, 260, 50}},
      {{NAN, 10, NAN, 5}, {10, 5, 5, 10, 0, 5}},
  };
  for (const Case& c : cases) {
    ElevationStats stats;
    ASSERT_TRUE(ComputeElevationStats(c.profile.data(), c.profile.size(), &stats));
    EXPECT_FLOAT_EQ(stats.start, c.expected.start);
    EXPECT_FLOAT_EQ(stats.end, c.expected.end);
    EXPECT_FLOAT_EQ(stats.min, c.expected.min);
    EXPECT_FLOAT_EQ(stats.max, c.expected.max);
    EXPECT_FLOAT_EQ(stats.ascent, c.expected.ascent);
    EXPECT_FLOAT_EQ(stats.descent, c.expected.descent);
  }
  ElevationStats stats;
  // With no known height at all there is nothing to report, and the call returns false.
  const float none[] = {NAN, NAN};
  EXPECT_FALSE(ComputeElevationStats(none, 2, &stats));
}

TEST(PathStatisticsTest, TrackSamplesWithoutAccuracyAreNotUsable) {
  RefPtr<UserTrackSegment> segment(new UserTrackSegment);
  // The first sample has accuracy -1, so the start is 100 and not 500.
  segment->samples = {{0, 500, -1, 0}, {1, 100, 3, 0}, {2, 160, 3, 0}};
  ElevationStats stats;
  ASSERT_TRUE(ComputeElevationStats(segment.get(), &stats));
  EXPECT_FLOAT_EQ(stats.start, 100);
  EXPECT_FLOAT_EQ(stats.ascent, 60);
  segment->samples = {{0, 500, -1, 0}};
  EXPECT_FALSE(ComputeElevationStats(segment.get(), &stats));
}

TEST(PathStatisticsTest, DurationsAndSpeedsOfPaths) {
  RefPtr<UserTrack> track(new UserTrack);
  RefPtr<UserTrackSegment> a(new UserTrackSegment), b(new UserTrackSegment);
  a->distance = 1000;
  a->duration = 100;
  b->distance = 500;
  b->duration = 0;
  track->AddSegment(a.get());
  track->AddSegment(b.get());
  EXPECT_EQ(PathTotalDuration(track.get()), 100);
  // 1500 m in 100 s: the distance of b counts although it has no duration.
  EXPECT_EQ(PathAverageSpeed(track.get()), 15);
  a->duration = 0;
  EXPECT_EQ(PathTotalDuration(track.get()), -1);
  // The -1 for an unknown duration goes into the division, 1500 / -1, so a negative speed means
  // unknown.
  EXPECT_EQ(PathAverageSpeed(track.get()), -1500);

  ElevationStats merged;
  MergeElevationStats(&merged, {10, 20, 5, 30, 25, 15}, true);
  // Start stays that of the first part and end becomes that of the second; ascents and descents
  // add up.
  MergeElevationStats(&merged, {20, 0, 0, 25, 5, 25}, false);
  EXPECT_FLOAT_EQ(merged.start, 10);
  EXPECT_FLOAT_EQ(merged.end, 0);
  EXPECT_FLOAT_EQ(merged.min, 0);
  EXPECT_FLOAT_EQ(merged.max, 30);
  EXPECT_FLOAT_EQ(merged.ascent, 30);
  EXPECT_FLOAT_EQ(merged.descent, 40);
}

}  // namespace
