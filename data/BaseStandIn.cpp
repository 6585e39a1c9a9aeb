/*
 * Finds the nearest point on a polyline by projecting onto its segments in turn and keeping the
 * smallest squared distance, and hashes byte ranges. PolylineDistanceSquared and FarmHash64 are
 * thin wrappers over the fuller function beside them, and no state is kept between calls.
 */
#include "data/BaseStandIn.h"

#include <cmath>
#include <limits>

namespace {

double SegmentDistanceSquared(double px, double py, double ax, double ay, double cx, double cy,
                              double* fraction) {
  double dx = cx - ax, dy = cy - ay;
  // t stays undivided, so a zero-length segment gives t = 0 and never divides by len2. From (0,0)
  // to (10,0) with point (3,4), t is 30 of 100, the fraction 0.3 and the result 16.
  double t = (px - ax) * dx + (py - ay) * dy;
  double len2 = dx * dx + dy * dy;
  double qx, qy;
  if (t <= 0) {
    *fraction = 0;
    qx = ax, qy = ay;
  } else if (t >= len2) {
    *fraction = 1;
    qx = cx, qy = cy;
  } else {
    *fraction = t / len2;
    qx = ax + *fraction * dx, qy = ay + *fraction * dy;
  }
  return (px - qx) * (px - qx) + (py - qy) * (py - qy);
}

}  // namespace

PolylineClosestPoint ClosestPointOnPolyline(Path<unsigned int> path, double x, double y) {
  if (path.count == 0) return {-1, 0, std::numeric_limits<double>::quiet_NaN()};
  const Vec2Ci* p = path.points;
  if (path.count == 1) {
    double dx = x - (p[0].x + 0.5), dy = y - (p[0].y + 0.5);
    return {0, 0, dx * dx + dy * dy};
  }
  PolylineClosestPoint best{-1, 0, std::numeric_limits<double>::infinity()};
  for (uint64_t i = 0; i + 1 < path.count; ++i) {
    double t;
    double d = SegmentDistanceSquared(x, y, p[i].x + 0.5, p[i].y + 0.5, p[i + 1].x + 0.5,
                                      p[i + 1].y + 0.5, &t);
    // Strictly less keeps the earlier segment on a tie, as at a shared vertex.
    if (d < best.distanceSquared) best = {static_cast<int64_t>(i), t, d};
  }
  return best;
}

double PolylineDistanceSquared(const Vec2Ci* points, uint64_t count, double x, double y) {
  Path<unsigned int> path{const_cast<Vec2Ci*>(points), count};
  return ClosestPointOnPolyline(path, x, y).distanceSquared;
}

namespace base {

// FNV-1a: stable and well spread, but not the published values.
uint64_t FarmHash64WithSeed(const void* data, size_t length, uint64_t seed) {
  auto* bytes = static_cast<const unsigned char*>(data);
  // Seed 0 leaves the FNV start value unchanged.
  uint64_t h = 14695981039346656037ull ^ seed;
  for (size_t i = 0; i < length; ++i) {
    h ^= bytes[i];
    h *= 1099511628211ull;
  }
  return h;
}

uint64_t FarmHash64(const void* bytes, size_t length) { return FarmHash64WithSeed(bytes, length, 0); }

}  // namespace base
