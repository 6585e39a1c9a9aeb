#include "base/Polyline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "base/WorldCoordinates.h"

namespace {

using Ring = std::vector<Vec2Ci>;

Path<unsigned int> PathOf(Ring& ring) { return {ring.data(), ring.size()}; }

// Clips into storage of exactly `capacity` points on the heap, so that AddressSanitizer
// catches any write past it.
Ring Clip(Ring ring, Vec2Ci min, Vec2Ci max, uint64_t capacity, bool* ok = nullptr) {
  std::vector<Vec2Ci> storage(capacity);
  Path<unsigned int> out{storage.data(), 12345};
  bool result = ClipPolygonToBounds(&out, capacity, PathOf(ring), min, max);
  if (ok) *ok = result;
  return Ring(storage.begin(), storage.begin() + static_cast<long>(out.count));
}

Ring Clip(Ring ring, Vec2Ci min, Vec2Ci max) { return Clip(ring, min, max, ClipPolygonCapacity(ring.size())); }

// The clip as first described: the whole x pass into a ring of its own, then the y pass
// over it, crossings rounded from the endpoint with the smaller coordinate.
Ring ReferenceClip(const Ring& ring, Vec2Ci min, Vec2Ci max) {
  auto pass = [](const Ring& in, bool yAxis, unsigned lo, unsigned hi) {
    auto along = [yAxis](Vec2Ci p) -> long long { return yAxis ? p.y : p.x; };
    auto other = [yAxis](Vec2Ci p) -> long long { return yAxis ? p.x : p.y; };
    auto side = [&](Vec2Ci p) { return along(p) < lo ? -1 : along(p) > hi ? 1 : 0; };
    auto cross = [&](Vec2Ci s, Vec2Ci e, long long bound) {
      Vec2Ci a = along(s) <= along(e) ? s : e, c = along(s) <= along(e) ? e : s;
      long long span = along(c) - along(a), diff = std::llabs(other(c) - other(a));
      long long delta = span == 0 ? 0 : ((bound - along(a)) * diff + span / 2) / span;
      long long o = other(c) >= other(a) ? other(a) + delta : other(a) - delta;
      return yAxis ? Vec2Ci{unsigned(o), unsigned(bound)} : Vec2Ci{unsigned(bound), unsigned(o)};
    };
    Ring out;
    for (size_t i = 0; i < in.size(); ++i) {
      Vec2Ci s = in[(i + in.size() - 1) % in.size()], e = in[i];
      int ss = side(s), es = side(e);
      if (es == 0) {
        if (ss != 0) out.push_back(cross(s, e, ss < 0 ? lo : hi));
        out.push_back(e);
      } else if (ss == 0) {
        out.push_back(cross(s, e, es < 0 ? lo : hi));
      } else if (ss != es) {
        out.push_back(cross(s, e, ss < 0 ? lo : hi));
        out.push_back(cross(s, e, es < 0 ? lo : hi));
      }
    }
    return out;
  };
  return pass(pass(ring, false, min.x, max.x), true, min.y, max.y);
}

TEST(PolylineTest, ClipCases) {
  const Vec2Ci lo{10, 10}, hi{20, 20};
  struct Case {
    const char* name;
    Ring ring;
    Ring expected;
  } cases[] = {
      {"inside: unchanged, same start", {{12, 12}, {18, 11}, {15, 19}}, {{12, 12}, {18, 11}, {15, 19}}},
      {"on the bounds counts as inside", {{10, 10}, {20, 10}, {20, 20}}, {{10, 10}, {20, 10}, {20, 20}}},
      {"wholly to the west", {{0, 12}, {5, 12}, {5, 18}}, {}},
      {"wholly above", {{12, 21}, {18, 25}, {15, 30}}, {}},
      {"square covering the box gives its corners",
       {{0, 0}, {30, 0}, {30, 30}, {0, 30}},
       {{10, 20}, {10, 10}, {20, 10}, {20, 20}}},
      {"vertex on a bound reached from outside comes twice",
       {{0, 15}, {10, 12}, {15, 18}},
       {{10, 17}, {10, 12}, {10, 12}, {15, 18}}},  // the walk starts with the closing edge
      {"empty ring", {}, {}},
  };
  for (auto& c : cases) {
    EXPECT_EQ(Clip(c.ring, lo, hi), c.expected) << c.name;
  }
}

// Rounding a crossing from whichever end an edge starts at would put the crossing of an
// edge shared by two rings at different points in each (here y 101 against 100), and
// leave a crack between neighbouring polygons.
TEST(PolylineTest, SharedEdgeClipsToTheSameCrossingInBothDirections) {
  Ring forward{{100, 100}, {120, 101}, {120, 90}};
  Ring backward{{120, 90}, {120, 101}, {100, 100}};
  Ring a = Clip(forward, {110, 0}, {130, 1000}), b = Clip(backward, {110, 0}, {130, 1000});
  EXPECT_NE(std::find(a.begin(), a.end(), Vec2Ci{110, 101}), a.end());
  EXPECT_NE(std::find(b.begin(), b.end(), Vec2Ci{110, 101}), b.end());
}

TEST(PolylineTest, ClipAgreesWithTheTwoPassReference) {
  std::mt19937 rng(7);
  std::uniform_int_distribution<unsigned> coord(0, 40);
  for (int i = 0; i < 20000; ++i) {
    Ring ring(1 + i % 9);
    for (auto& p : ring) p = {coord(rng), coord(rng)};
    Vec2Ci lo{coord(rng) / 2, coord(rng) / 2};
    Vec2Ci hi{lo.x + coord(rng), lo.y + coord(rng)};
    Ring expected = ReferenceClip(ring, lo, hi);
    ASSERT_EQ(Clip(ring, lo, hi), expected) << "case " << i;
  }
}

// Rings whose edges cross the box again and again need more room than twice their point
// count, which is what the renderer used to give: the clip must refuse, not overrun.
TEST(PolylineTest, ClipNeverWritesPastItsStorage) {
  Ring zigzag{{3, 18}, {30, 4}, {0, 29}, {30, 1}};
  Ring full = Clip(zigzag, {10, 10}, {20, 20});
  ASSERT_EQ(full, ReferenceClip(zigzag, {10, 10}, {20, 20}));
  ASSERT_GT(full.size(), 2 * zigzag.size());
  for (Vec2Ci p : full) EXPECT_TRUE((Bounds2Ci{{{10, 10}, {20, 20}}}.Contains(p)));

  bool ok = true;
  EXPECT_TRUE(Clip(zigzag, {10, 10}, {20, 20}, 2 * zigzag.size(), &ok).empty());
  EXPECT_FALSE(ok);
  EXPECT_EQ(Clip(zigzag, {10, 10}, {20, 20}, full.size(), &ok), full);
  EXPECT_TRUE(ok);
  EXPECT_TRUE(Clip(zigzag, {10, 10}, {20, 20}, full.size() - 1, &ok).empty());
  EXPECT_FALSE(ok);

  // A star whose 64 edges all pass through the box clips to 180 points, almost three per
  // input point.
  Ring star;
  for (int i = 0; i < 64; ++i) {
    double angle = i * 2 * M_PI * 31 / 64;  // 31 steps of 1/64 turn: edges across the box
    star.push_back(
        {unsigned(1000 + std::lround(900 * std::cos(angle))), unsigned(1000 + std::lround(900 * std::sin(angle)))});
  }
  Ring clipped = Clip(star, {950, 950}, {1050, 1050});
  EXPECT_EQ(clipped, ReferenceClip(star, {950, 950}, {1050, 1050}));
  EXPECT_EQ(clipped.size(), 180u);
  EXPECT_LE(clipped.size(), ClipPolygonCapacity(star.size()));
}

TEST(PolylineTest, Orientation) {
  Ring two{{0, 0}, {5, 5}};
  Ring ccw{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  Ring cw{{0, 0}, {0, 10}, {10, 10}, {10, 0}};
  Ring flat{{0, 0}, {5, 0}, {10, 0}};
  Ring far{{4294967295u, 0}, {4294967295u, 4294967295u}, {0, 4294967295u}};
  EXPECT_TRUE(IsCounterClockwise(PathOf(two)));
  EXPECT_TRUE(IsCounterClockwise(PathOf(ccw)));
  EXPECT_FALSE(IsCounterClockwise(PathOf(cw)));
  EXPECT_TRUE(IsCounterClockwise(PathOf(flat)));
  EXPECT_TRUE(IsCounterClockwise(PathOf(far)));
}

TEST(PolylineTest, ClosestPoint) {
  Ring none;
  PolylineClosestPoint empty = ClosestPointOnPolyline(PathOf(none), 3, 4);
  EXPECT_EQ(empty.index, -1);
  EXPECT_TRUE(std::isnan(empty.distanceSquared));
  EXPECT_TRUE(std::isnan(PolylineDistanceSquared(none.data(), 0, 3, 4)));

  Ring one{{10, 10}};
  PolylineClosestPoint single = ClosestPointOnPolyline(PathOf(one), 13.5, 14.5);  // vertex taken at (10.5, 10.5)
  EXPECT_EQ(single.index, 0);
  EXPECT_EQ(single.fraction, 0);
  EXPECT_EQ(single.distanceSquared, 25);

  Ring line{{0, 0}, {100, 0}, {100, 100}};
  struct Case {
    double x, y;
    int64_t index;
    double fraction, distanceSquared;
  } cases[] = {
      {25.5, 10.5, 0, 0.25, 100},  // over the first segment
      {-9.5, 0.5, 0, 0, 100},      // before its start
      {110.5, 50.5, 1, 0.5, 100},  // beside the second
      {100.5, 0.5, 0, 1, 0},       // the shared vertex: the earlier segment wins
      {120.5, 120.5, 1, 1, 800},   // past the end
  };
  for (const Case& c : cases) {
    PolylineClosestPoint r = ClosestPointOnPolyline(PathOf(line), c.x, c.y);
    EXPECT_EQ(r.index, c.index) << c.x << "," << c.y;
    EXPECT_DOUBLE_EQ(r.fraction, c.fraction) << c.x << "," << c.y;
    EXPECT_DOUBLE_EQ(r.distanceSquared, c.distanceSquared) << c.x << "," << c.y;
    EXPECT_NEAR(PolylineDistanceSquared(line.data(), line.size(), c.x, c.y), c.distanceSquared, 1e-9);
  }
}

Ring Simplified(Ring in, unsigned zoom) {
  Ring out(in.size());
  Path<unsigned int> path{out.data(), 0};
  SimplifyPolyline(&path, PathOf(in), zoom);
  out.resize(path.count);
  // The in-place form must agree.
  Path<unsigned int> own = PathOf(in);
  SimplifyPolylineInPlace(&own, zoom);
  EXPECT_EQ(Ring(in.begin(), in.begin() + static_cast<long>(own.count)), out);
  return out;
}

TEST(PolylineTest, SimplificationTolerance) {
  EXPECT_EQ(Simplified({}, 0), Ring{});
  EXPECT_EQ(Simplified({{7, 7}}, 0), (Ring{{7, 7}}));
  EXPECT_EQ(Simplified({{7, 7}, {7, 7}}, 0), (Ring{{7, 7}, {7, 7}}));
  EXPECT_EQ(Simplified({{0, 0}, {1, 1}}, 0), (Ring{{0, 0}, {1, 1}}));

  // At zoom 0 the tolerance is 4194304 units; a point exactly that far is dropped.
  EXPECT_EQ(Simplified({{0, 0}, {50000000, 4194304}, {100000000, 0}}, 0), (Ring{{0, 0}, {100000000, 0}}));
  EXPECT_EQ(Simplified({{0, 0}, {50000000, 4194305}, {100000000, 0}}, 0).size(), 3u);
  // At zoom 22 it is one unit.
  EXPECT_EQ(Simplified({{0, 0}, {50, 1}, {100, 0}}, 22).size(), 2u);
  EXPECT_EQ(Simplified({{0, 0}, {50, 2}, {100, 0}}, 22).size(), 3u);
  // Only the low five bits of the zoom count.
  EXPECT_EQ(Simplified({{0, 0}, {50000000, 4194304}, {100000000, 0}}, 32).size(), 2u);
  // Beyond the segment's ends the distance is to the nearer end.
  EXPECT_EQ(Simplified({{1000, 0}, {997, 0}, {1100, 0}}, 22).size(), 3u);
}

TEST(PolylineTest, SimplificationKeepsOrderAndEnds) {
  std::mt19937 rng(3);
  std::uniform_int_distribution<int> step(-5000, 5000);
  Ring walk{{1u << 30, 1u << 30}};
  for (int i = 0; i < 20000; ++i)
    walk.push_back({walk.back().x + unsigned(step(rng)), walk.back().y + unsigned(step(rng))});
  for (unsigned zoom : {10u, 14u, 18u}) {
    Ring kept = Simplified(walk, zoom);
    ASSERT_GE(kept.size(), 2u);
    EXPECT_EQ(kept.front(), walk.front());
    EXPECT_EQ(kept.back(), walk.back());
    // A subsequence of the input.
    size_t j = 0;
    for (Vec2Ci p : walk)
      if (j < kept.size() && p == kept[j]) ++j;
    EXPECT_EQ(j, kept.size()) << zoom;
  }
  EXPECT_LT(Simplified(walk, 10).size(), Simplified(walk, 18).size());
}

TEST(PolylineTest, GeodesicLength) {
  EXPECT_EQ(PolylineGeodesicLength(nullptr, 0), 0);
  Vec2Ci lone = LonLatToWorldCi(1, 1);
  EXPECT_EQ(PolylineGeodesicLength(&lone, 1), 0);

  // One degree of the equator: 6378137 m × π / 180.
  Ring equator{LonLatToWorldCi(0, 0), LonLatToWorldCi(0.5, 0), LonLatToWorldCi(1, 0)};
  EXPECT_NEAR(PolylineGeodesicLength(equator.data(), equator.size()), 111319.49079327357, 0.05);

  // GeographicLib's worked example, New York JFK to London Heathrow: 5551.759400 km.
  Ring flight{LonLatToWorldCi(-73.8, 40.6), LonLatToWorldCi(-0.5, 51.6)};
  EXPECT_NEAR(PolylineGeodesicLength(flight.data(), flight.size()), 5551759.4, 1.0);
}

}  // namespace
