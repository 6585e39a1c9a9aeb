// Straight-line arcs and direction markers of routes and tracks.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "app/mapscreen/DisplayCache.h"
#include "base/WorldCoordinates.h"
#include "tests/app/mapscreen/DisplayCacheFixture.h"

namespace displaycachetest {
namespace {

constexpr int32_t kStraightLine = 3;
constexpr unsigned kStep = 1000000;  // about 9 km at the equator

// Control points along the equator, kStep apart.
std::vector<Vec2Ci> EquatorPoints(unsigned count) {
  std::vector<Vec2Ci> points;
  for (unsigned i = 0; i < count; ++i) points.push_back({kEquator + i * kStep, kEquator});
  return points;
}

using DisplayRouteTest = DisplayCacheFixture;

TEST_F(DisplayRouteTest, MovingOneControlPointRecomputesOnlyItsTwoArcs) {
  RefPtr<UserRoute> route = MakeRoute(EquatorPoints(4), kStraightLine);
  cache.GetOrCreate(route.get(), true);
  RefPtr<DisplayRoute> display = cache.GetRoute(route.get());
  ASSERT_EQ(display->arcs.size(), 3u);
  EXPECT_EQ(display->arcComputations, 3u);
  for (const auto& arc : display->arcs) EXPECT_FALSE(arc->pieces().empty());

  // Frames that change nothing keep the arcs.
  cache.Get(route.get());
  cache.Get(route.get());
  EXPECT_EQ(display->arcComputations, 3u);

  route->controlPoints()[1]->location.y += kStep;
  display->dirty = false;
  cache.Get(route.get());
  EXPECT_EQ(display->arcComputations, 5u);
  EXPECT_EQ(display->arcEnds[1], route->controlPoints()[1]->location);
  // The arcs that touch it now bend to the new place.
  EXPECT_GT(display->arcs[0]->pieces()[0].back().y, kEquator + kStep / 2);
  EXPECT_EQ(display->arcs[2]->pieces()[0].back().y, kEquator);

  // The last point touches one arc only.
  route->controlPoints()[3]->location.x += kStep;
  cache.Get(route.get());
  EXPECT_EQ(display->arcComputations, 6u);

  // The pieces a drawing function sees are the arcs', by segment index.
  std::vector<unsigned long> indices;
  display->forEachPiece([&](unsigned long index, Bounds2Cd bounds, Path<unsigned int> points) {
    indices.push_back(index);
    EXPECT_GE(points.count, 2u);
    EXPECT_TRUE(bounds.Contains(Vec2Cd{double(points[0].x), double(points[0].y)}));
  });
  EXPECT_EQ(indices, (std::vector<unsigned long>{0, 1, 2}));
}

TEST_F(DisplayRouteTest, AddingAControlPointComputesTheArcsAnew) {
  RefPtr<UserRoute> route = MakeRoute(EquatorPoints(3), kStraightLine);
  cache.GetOrCreate(route.get(), true);
  RefPtr<DisplayRoute> display = cache.GetRoute(route.get());
  EXPECT_EQ(display->arcComputations, 2u);
  route->AppendDestination(CreateUserPin(UserPin::kRouteControlPoint, {kEquator + 3 * kStep, kEquator}, ""), nullptr);
  display->dirty = false;
  cache.Get(route.get());
  EXPECT_EQ(display->arcs.size(), 3u);
  EXPECT_EQ(display->arcComputations, 5u);
}

TEST_F(DisplayRouteTest, TheCurrentLocationPairHasNoArc) {
  RefPtr<UserRoute> route = MakeRoute(EquatorPoints(3), kStraightLine, UserPin::kCurrentLocation);
  cache.GetOrCreate(route.get(), true);
  RefPtr<DisplayRoute> display = cache.GetRoute(route.get());
  ASSERT_EQ(display->arcs.size(), 2u);
  EXPECT_TRUE(display->arcs[0]->pieces().empty());
  EXPECT_FALSE(display->arcs[1]->pieces().empty());
  EXPECT_EQ(display->arcComputations, 1u);
  // Nor does it get one on later frames, even when the location moves.
  route->controlPoints()[0]->location.x += 10;
  cache.Get(route.get());
  EXPECT_TRUE(display->arcs[0]->pieces().empty());
  EXPECT_EQ(display->arcComputations, 1u);
}

struct NoArcCase {
  const char* name;
  unsigned points;
  int32_t mode;
};

TEST_F(DisplayRouteTest, RoutesThatAreNotStraightLinesHaveNoArcs) {
  const NoArcCase cases[] = {{"one control point", 1, kStraightLine}, {"walking", 3, 2}};
  for (const NoArcCase& c : cases) {
    RefPtr<UserRoute> route = MakeRoute(EquatorPoints(c.points), c.mode);
    for (const RefPtr<UserPathSegment>& segment : route->segments()) {
      segment->points = {{kEquator, kEquator}, {kEquator + 5, kEquator}};
      segment->auxLoaded = true;
    }
    cache.GetOrCreate(route.get(), true);
    RefPtr<DisplayRoute> display = cache.GetRoute(route.get());
    EXPECT_TRUE(display->arcs.empty()) << c.name;
    EXPECT_EQ(display->arcComputations, 0u) << c.name;
    EXPECT_EQ(display->pieces.size(), route->segments().size()) << c.name;
  }
}

// Direction markers.

// World units between markers on a line at the latitude's y.
double ExpectedSpacing(int32_t zoom, unsigned y) {
  const double cosLatitude = MercatorMetersCosLatitude(0, WorldToMercator(double(y)));
  return double((uint64_t{1} << 24 >> zoom) * 150) / cosLatitude;
}

// The x of every marker of a track along y at the zoom, focused.
std::vector<double> MarkerXs(DisplayCache& cache, UserTrack* track, int32_t zoom, bool focused = true) {
  cache.GetOrCreate(track, true);
  DisplayObject* entry = cache._cache.at(track).get();
  entry->zoom = zoom;
  entry->focused = focused;
  entry->dirty = true;
  std::vector<double> xs;
  for (const DirectionMarker& marker : cache.GetPath(track)->markers) xs.push_back(marker.position.x);
  return xs;
}

TEST_F(DisplayCacheFixture, MarkersSit150PointsApartAtTheIntegerZoom) {
  struct Case {
    int32_t zoom;
    unsigned y;
  } cases[] = {{16, kEquator}, {12, kEquator}, {16, LonLatToWorldCi(0, 60).y}};
  for (const Case& c : cases) {
    const double spacing = ExpectedSpacing(c.zoom, c.y);
    // Ten and a half spacings long: ten markers, the first one spacing from the start.
    const unsigned length = unsigned(spacing * 10.5);
    RefPtr<UserTrack> track = MakeTrack({{{kEquator, c.y}, {kEquator + length, c.y}}});
    const std::vector<double> xs = MarkerXs(cache, track.get(), c.zoom);
    ASSERT_EQ(xs.size(), 10u) << c.zoom << " " << c.y;
    for (size_t i = 0; i < xs.size(); ++i) EXPECT_NEAR(xs[i] - kEquator, spacing * (i + 1), 1.0) << i;
    EXPECT_DOUBLE_EQ(cache.GetPath(track.get())->markers[0].angle, 0);
    cache.Clear();
  }
  // At 60 degrees the ground is half as long per world unit, so the arrows lie twice as
  // far apart on the map.
  EXPECT_NEAR(ExpectedSpacing(16, LonLatToWorldCi(0, 60).y) / ExpectedSpacing(16, kEquator), 2, 1e-6);
}

TEST_F(DisplayCacheFixture, MarkersOnlyOnFocusedPathsAndAnewOnEveryPiece) {
  const double spacing = ExpectedSpacing(16, kEquator);
  const unsigned shortRun = unsigned(spacing * 0.7);
  // Two pieces each shorter than the spacing: the distance does not carry over.
  RefPtr<UserTrack> twoPieces = MakeTrack({{{kEquator, kEquator}, {kEquator + shortRun, kEquator}},
                                           {{kEquator + shortRun, kEquator}, {kEquator + 2 * shortRun, kEquator}}});
  EXPECT_TRUE(MarkerXs(cache, twoPieces.get(), 16).empty());
  // The same run in one piece of two steps gets one, carried across its points.
  RefPtr<UserTrack> onePiece =
      MakeTrack({{{kEquator, kEquator}, {kEquator + shortRun, kEquator}, {kEquator + 2 * shortRun, kEquator}}});
  const std::vector<double> xs = MarkerXs(cache, onePiece.get(), 16);
  ASSERT_EQ(xs.size(), 1u);
  EXPECT_NEAR(xs[0] - kEquator, spacing, 1.0);

  // Unfocused: none, also after having been focused.
  EXPECT_TRUE(MarkerXs(cache, onePiece.get(), 16, false).empty());
  RefPtr<UserTrack> neverFocused = MakeTrack({{{kEquator, kEquator}, {kEquator + 5 * shortRun, kEquator}}});
  EXPECT_TRUE(MarkerXs(cache, neverFocused.get(), 16, false).empty());
}

TEST_F(DisplayCacheFixture, FocusingAPathBuildsItsMarkersOnTheNextGet) {
  RefPtr<UserTrack> track = MakeTrack({{{kEquator, kEquator}, {kEquator + 100000000, kEquator}}});
  RefPtr<UserGroup> group(new UserGroup);
  group->AddChild(track.get());
  const Bounds2Cd view{{{0, 0}, {4294967295.0, 4294967295.0}}};
  DisplayGroupContext context{nullptr, false, 256, 16};
  cache.UpdateForGroup(group.get(), view, context);
  EXPECT_TRUE(cache.GetPath(track.get())->markers.empty());

  context.isFocusedObject = [&](const UserObject* object) { return object == track.get(); };
  cache.UpdateForGroup(group.get(), view, context);
  EXPECT_TRUE(cache._cache.at(track.get())->dirty);
  EXPECT_FALSE(cache.GetPath(track.get())->markers.empty());
}

TEST(DisplayCacheMarkerTest, ZoomsBeyondTheGridGetNoMarkers) {
  // Past zoom 24 the spacing is no world unit at all; the walk must not spin on it.
  EXPECT_EQ(DirectionMarkerSpacing(25), 0);
  Vec2Ci points[] = {{kEquator, kEquator}, {kEquator + 1000, kEquator}};
  int yielded = 0;
  WalkPathAtInterval({points, 2}, DirectionMarkerSpacing(25), [&](Vec2Cd, double) { ++yielded; });
  EXPECT_EQ(yielded, 0);
  EXPECT_GT(DirectionMarkerSpacing(24), 0);
}

TEST(DisplayCacheMarkerTest, TheAngleFollowsTheDirectionOfTravel) {
  Vec2Ci points[] = {{kEquator, kEquator}, {kEquator, kEquator - 100000}, {kEquator - 100000, kEquator - 100000}};
  std::vector<double> angles;
  WalkPathAtInterval({points, 3}, 300, [&](Vec2Cd, double angle) { angles.push_back(angle); });
  ASSERT_FALSE(angles.empty());
  EXPECT_DOUBLE_EQ(angles.front(), -90);
  EXPECT_DOUBLE_EQ(angles.back(), 180);
}

}  // namespace
}  // namespace displaycachetest
