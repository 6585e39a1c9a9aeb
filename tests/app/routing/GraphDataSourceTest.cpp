/*
 * Checks the X positions, altitudes, speeds and marker lines that graph sources give for routes
 * and tracks, and the averaging source that wraps another one. The tests change a route or track,
 * call reloadDataForGraph with a FakeGraph and then read the source by index. A reload takes a
 * snapshot, so later changes show only after the next reload; graphReloaded then adds the marker
 * lines. Expected distances are sums of Step values over the same fixture points.
 */
#include "app/routing/GraphDataSource.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "app/UDB/UserPath.h"
#include "app/UDB/UserPin.h"
#include "app/base/DAVived.h"
#include "app/settings/SettingsManager.h"
#include "base/WorldCoordinates.h"
#include "tests/app/routing/TrackFixtures.h"
#include "tests/support/TemporarySandbox.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct Line {
  double x;
  std::string color;
  double alpha;
  double shift;
};

// Records lines in the order they are added, which the tests compare by position. Tests set
// preferTime before reloadDataForGraph and reload again after changing it.
struct FakeGraph : OVGraphViewLines {
  bool preferTimeForXAxis() const override { return preferTime; }
  void clearLines() override { lines.clear(); }
  void addLineAtX(double x, const Color& color, double shift) override {
    lines.push_back({x, color.ToHexString(), color.a, shift});
  }
  bool preferTime = false;
  std::vector<Line> lines;
};

using testsupport::Points;

// Metres from fixture point i to point i + 1. The 0.5 moves each integer grid position to the
// middle of its cell.
double Step(size_t i) {
  const Vec2Ci a = Points(1, i)[0], b = Points(1, i + 1)[0];
  return DAVived::lineDistanceFromPointToPoint({a.x + 0.5, a.y + 0.5}, {b.x + 0.5, b.y + 0.5});
}

class GraphDataSourceTest : public testing::Test {
 protected:
  // Members are built before this body and destroyed after the destructor's, so both resets happen
  // while the sandbox exists.
  GraphDataSourceTest() { SettingsManager::resetSharedManager(); }
  ~GraphDataSourceTest() override { SettingsManager::resetSharedManager(); }
  testsupport::TemporarySandbox sandbox;
  FakeGraph graph;
};

TEST_F(GraphDataSourceTest, ARouteOfTwoSegments) {
  RefPtr<UserRoute> route(new UserRoute);
  for (int i = 0; i < 3; ++i) route->AppendDestination(CreateUserPin(4, LonLatToWorldCi(11, 48 + i), ""), nullptr);
  UserRouteSegment* a = route->segmentAt(0);
  UserRouteSegment* b = route->segmentAt(1);
  a->points = Points(3, 0);
  a->samples = {{100}, {110}, {120}};
  // Starts at point 2, where the first segment ends, so samples 2 and 3 share a place and seven
  // samples span only steps 0 to 4.
  b->points = Points(4, 2);
  // The infinite elevation is sample 4 of the route, 3 + 1, and must read as NaN.
  b->samples = {{120}, {std::numeric_limits<float>::infinity()}, {130}, {140}};
  RouteGraphDataSource source(route.get());
  source.reloadDataForGraph(graph);
  ASSERT_EQ(source.numSamples(), 7u);
  EXPECT_DOUBLE_EQ(source.xForIndex(0), 0);
  EXPECT_DOUBLE_EQ(source.xForIndex(2), Step(0) + Step(1));
  EXPECT_DOUBLE_EQ(source.xForIndex(3), source.xForIndex(2));
  EXPECT_DOUBLE_EQ(source.xForIndex(6), Step(0) + Step(1) + Step(2) + Step(3) + Step(4));
  // One past the last index gives 0.
  EXPECT_EQ(source.xForIndex(7), 0);
  EXPECT_TRUE(std::isnan(source.altForIndex(4)));
  EXPECT_DOUBLE_EQ(source.altForIndex(5), 130);
  EXPECT_EQ(source.sampleForIndex(3).elevation, 120);
  EXPECT_TRUE(std::isnan(source.speedForIndex(0)));
  EXPECT_FALSE(source.hasTimestamps() || source.hasSpeed());

  source.graphReloaded(graph);
  ASSERT_EQ(graph.lines.size(), 3u);
  // The joint's line comes first, at sample 3, where the second segment begins; the start and end
  // lines follow.
  EXPECT_EQ(graph.lines[0].color, "#ffff00");
  EXPECT_DOUBLE_EQ(graph.lines[0].x, source.xForIndex(3));
  EXPECT_EQ(graph.lines[0].shift, 0);
  EXPECT_EQ(graph.lines[1].color, "#00ff00");
  EXPECT_EQ(graph.lines[1].shift, 1);
  EXPECT_EQ(graph.lines[2].color, "#ff0000");
  EXPECT_DOUBLE_EQ(graph.lines[2].x, source.xForIndex(6));
  EXPECT_EQ(graph.lines[2].shift, -1);

  // A segment of its own, with no elevations at all, still has its end lines.
  for (auto& s : a->samples) s.elevation = std::nanf("");
  // The graph still holds the route's three lines, so the count of 2 below also needs those to
  // have been cleared.
  RouteGraphDataSource one(a);
  one.reloadDataForGraph(graph);
  one.graphReloaded(graph);
  EXPECT_TRUE(std::isnan(one.altForIndex(1)));
  EXPECT_EQ(graph.lines.size(), 2u);
}

class TrackGraphTest : public GraphDataSourceTest {
 protected:
  RefPtr<UserTrack> track = testsupport::TwoRecordings();
};

TEST_F(TrackGraphTest, TimeAndDistanceAxesWithoutTheGap) {
  TrackGraphDataSource source(track.get());
  graph.preferTime = true;
  source.reloadDataForGraph(graph);
  EXPECT_TRUE(source.hasTimestamps());
  EXPECT_TRUE(source.hasSpeed());
  ASSERT_EQ(source.numSamples(), 6u);
  // The repeated 2 is the pause: the second recording continues at the X where the first ended.
  const double minutes[] = {0, 1, 2, 2, 3, 4};
  for (uint64_t i = 0; i < 6; ++i) EXPECT_DOUBLE_EQ(source.xForIndex(i), minutes[i]) << i;
  // Derived speeds: metres over the seconds since the record before; the first has none.
  EXPECT_TRUE(std::isnan(source.speedForIndex(0)));
  EXPECT_NEAR(source.speedForIndex(1), DAVived::metersPerSecondToPreferredSpeedUnits(Step(0) / 60), 1e-9);
  // Speed does count the pause: Step(2) over the 1000 s between samples 2 and 3.
  EXPECT_NEAR(source.speedForIndex(3), DAVived::metersPerSecondToPreferredSpeedUnits(Step(2) / 1000), 1e-9);
  EXPECT_DOUBLE_EQ(source.altForIndex(4), DAVived::metersToPreferredAltitudeUnits(240));
  EXPECT_EQ(source.locationForIndex(4), track->segmentAt(1)->points[1]);

  source.graphReloaded(graph);
  ASSERT_EQ(graph.lines.size(), 4u);
  // At minute 2 the first recording's end and the second's start coincide; colour and opposite
  // shifts tell them apart.
  const double xs[] = {0, 2, 2, 4};
  const char* colors[] = {"#00ff00", "#ff0000", "#00ff00", "#ff0000"};
  const double shifts[] = {1, -1, 1, -1};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_DOUBLE_EQ(graph.lines[i].x, xs[i]) << i;
    EXPECT_EQ(graph.lines[i].color, colors[i]) << i;
    EXPECT_EQ(graph.lines[i].shift, shifts[i]) << i;
  }

  graph.preferTime = false;
  source.reloadDataForGraph(graph);
  EXPECT_DOUBLE_EQ(source.xForIndex(3), source.xForIndex(2));
  // Step(2), the way between the recordings, is left out of the sum.
  EXPECT_DOUBLE_EQ(source.xForIndex(5), Step(0) + Step(1) + Step(3) + Step(4));
}

TEST_F(TrackGraphTest, MissingTimesAndSpeeds) {
  // A sample without a time keeps the X before it and its speed is unknown.
  track->segmentAt(1)->samples[1].time = kNaN;
  // Half a second is too short for a derived speed at sample 1, and sample 2 now follows it after
  // 120 - 0.5 = 119.5 s.
  track->segmentAt(0)->samples[1].time = track->segmentAt(0)->samples[0].time + 0.5;
  // This is sample 5 overall; a recorded speed takes precedence over a derived one.
  track->segmentAt(1)->samples[2].speed = 2;
  TrackGraphDataSource source(track.get());
  graph.preferTime = true;
  source.reloadDataForGraph(graph);
  for (uint64_t i = 0; i < 6; ++i) EXPECT_FALSE(std::isnan(source.xForIndex(i))) << i;
  EXPECT_DOUBLE_EQ(source.xForIndex(4), source.xForIndex(3));
  // Sample 5 is 120 s after sample 3, so the missing time between them does not shorten the axis.
  EXPECT_DOUBLE_EQ(source.xForIndex(5), 2 + 2);
  EXPECT_TRUE(std::isnan(source.speedForIndex(1)));  // nothing a second older
  EXPECT_TRUE(std::isnan(source.speedForIndex(4)));
  EXPECT_NEAR(source.speedForIndex(2), DAVived::metersPerSecondToPreferredSpeedUnits(Step(1) / 119.5), 1e-9);
  EXPECT_DOUBLE_EQ(source.speedForIndex(5), DAVived::metersPerSecondToPreferredSpeedUnits(2));

  // A first sample without a time: no timestamps at all, and no speeds to show.
  for (auto* segment : {track->segmentAt(0), track->segmentAt(1)})
    for (auto& sample : segment->samples) sample.speed = -1;
  // preferTime is still true, but without this time X falls back to distance.
  track->segmentAt(0)->samples[0].time = kNaN;
  // A negative vertical accuracy makes the altitude unusable, so it reads as NaN.
  track->segmentAt(0)->samples[0].verticalAccuracy = -1;
  source.reloadDataForGraph(graph);
  EXPECT_FALSE(source.hasTimestamps());
  EXPECT_FALSE(source.hasSpeed());
  EXPECT_DOUBLE_EQ(source.xForIndex(1), Step(0));
  EXPECT_TRUE(std::isnan(source.altForIndex(0)));
  EXPECT_TRUE(std::isnan(source.speedForIndex(2)));
}

// The recording goes on between reloads: the source serves what it read at the last
// reload, counted as it was then, directly and through the smoothing.
TEST_F(TrackGraphTest, ARecordingThatGrowsBetweenReloads) {
  // Shared, so that the test can read the same source that the smoothing wraps and reloads.
  auto source = std::make_shared<TrackGraphDataSource>(track.get());
  SmoothGraphDataSource smooth(source);
  smooth.reloadDataForGraph(graph);
  UserTrackSegment* recording = track->segmentAt(1);
  for (int i = 0; i < 4; ++i) {
    recording->points.push_back(Points(1, 6 + i)[0]);
    // Growing may move the samples in memory, so the source cannot rely on pointers into the track
    // taken at the reload.
    recording->AppendSample().time = 800001240 + 60 * (i + 1);
  }
  ASSERT_EQ(source->numSamples(), 6u);
  std::vector<double> read;
  for (uint64_t i = 0; i < source->numSamples(); ++i)
    read.insert(read.end(), {source->xForIndex(i), source->altForIndex(i), source->speedForIndex(i)});
  // Three values are stored per sample, so 15 to 17 belong to sample 5, the last one of the first
  // reload.
  EXPECT_DOUBLE_EQ(read[15], Step(0) + Step(1) + Step(3) + Step(4));
  EXPECT_DOUBLE_EQ(read[16], DAVived::metersToPreferredAltitudeUnits(250));
  source->graphReloaded(graph);
  EXPECT_EQ(graph.lines.size(), 4u);

  smooth.reloadDataForGraph(graph);
  EXPECT_EQ(source->numSamples(), 10u);
  EXPECT_EQ(smooth.numSamples(), 12u);
  // An emptied track leaves nothing of the last reload behind.
  track->RemoveSegmentAt(1);
  track->RemoveSegmentAt(0);
  source->reloadDataForGraph(graph);
  EXPECT_EQ(source->numSamples(), 0u);
  EXPECT_FALSE(source->hasTimestamps());
}

// Samples that share one time have no earlier sample a second older: finding that out
// takes a few steps per sample, not a look at every earlier one.
TEST_F(GraphDataSourceTest, SamplesSharingOneTimeReloadInLinearSteps) {
  // 8000 samples: looking at every earlier one would take about 32 million steps, while the limit
  // below is 4 × 8000 = 32000.
  constexpr int kSegments = 20, kPerSegment = 400;
  RefPtr<UserTrack> track(new UserTrack);
  for (int s = 0; s < kSegments; ++s) {
    RefPtr<UserTrackSegment> segment(new UserTrackSegment);
    segment->points = Points(kPerSegment, 0);
    for (int i = 0; i < kPerSegment; ++i) segment->AppendSample().time = 800000000;
    track->AddSegment(segment.get());
  }
  // One sample a minute later finds the last of the others.
  track->segmentAt(kSegments - 1)->samples.back().time += 60;
  TrackGraphDataSource source(track.get());
  source.reloadDataForGraph(graph);
  const uint64_t n = kSegments * kPerSegment;
  ASSERT_EQ(source.numSamples(), n);
  EXPECT_TRUE(std::isnan(source.speedForIndex(n - 2)));
  // Each segment restarts at point 0, so the last two samples are points 398 and 399, 60 s apart.
  EXPECT_NEAR(source.speedForIndex(n - 1), DAVived::metersPerSecondToPreferredSpeedUnits(Step(kPerSegment - 2) / 60),
              1e-9);
  EXPECT_LT(source.reloadSteps(), 4 * n);
}

// Values follow from the index, so averages can be worked out by hand: X is i and altitude 2i,
// with NaN at 3.
struct CountingSource : OVGraphViewDataSource {
  explicit CountingSource(uint64_t n) : n(n) {}
  void reloadDataForGraph(OVGraphViewLines&) override { ++reloads; }
  void graphReloaded(OVGraphViewLines& graph) override { graph.addLineAtX(7, Color(1, 0, 0), 0); }
  bool hasTimestamps() const override { return true; }
  bool hasSpeed() const override { return false; }
  uint64_t numSamples() const override { return n; }
  double xForIndex(uint64_t i) const override { return static_cast<double>(i); }
  double altForIndex(uint64_t i) const override { return i == 3 ? kNaN : 2.0 * static_cast<double>(i); }
  double speedForIndex(uint64_t) const override { return 1; }
  uint64_t n;
  int reloads = 0;
};

TEST_F(GraphDataSourceTest, SmoothingIntoBuckets) {
  // Sample counts and the record counts expected from them. They fit buckets of n / 250 samples,
  // rounded down but at least 1, plus one record for each end: 749 gives buckets of 2, so 375 + 2
  // = 377. An empty source gets no end records.
  const uint64_t sizes[][2] = {{0, 0}, {1, 3}, {250, 252}, {251, 253}, {500, 252}, {749, 377}};
  for (const auto& [n, records] : sizes) {
    auto inner = std::make_shared<CountingSource>(n);
    SmoothGraphDataSource smooth(inner);
    smooth.reloadDataForGraph(graph);
    EXPECT_EQ(inner->reloads, 1);
    EXPECT_EQ(smooth.numSamples(), records) << n;
    // Smaller sources have one sample per bucket, so nothing is averaged.
    if (n < 500) continue;
    EXPECT_EQ(smooth.xForIndex(0), 0);
    EXPECT_DOUBLE_EQ(smooth.xForIndex(1), 0.5);
    EXPECT_TRUE(std::isnan(smooth.altForIndex(2)));  // the bucket of records 2 and 3
    // Samples 4 and 5 have altitudes 8 and 10, so the NaN does not spread beyond its own bucket.
    EXPECT_DOUBLE_EQ(smooth.altForIndex(3), 9);
    EXPECT_EQ(smooth.xForIndex(records - 1), static_cast<double>(n - 1));
    EXPECT_TRUE(smooth.hasTimestamps());
    smooth.graphReloaded(graph);
    ASSERT_FALSE(graph.lines.empty());
    // The wrapped source's own line comes through the smoothing with its X unchanged.
    EXPECT_EQ(graph.lines.back().x, 7);
  }
}

}  // namespace
