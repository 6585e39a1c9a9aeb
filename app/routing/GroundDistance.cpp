/*
 * Adds up the pieces of a Web Mercator polyline, scaling each by the cosine of latitude at its
 * midpoint, because the projection stretches lengths away from the equator.
 */
#include "app/routing/GroundDistance.h"

#include <cmath>

#include "base/WorldCoordinates.h"

double GroundDistanceAlongPath(const Vec2Ci* points, size_t count, int64_t start, double fraction, int64_t end) {
  // Signed, so that with no points m - 1 is -1 and each start is refused.
  const int64_t m = static_cast<int64_t>(count);
  if (start < 0 || start >= m - 1) return 0;
  if (end != -1 && start >= end) return 0;
  const int64_t last = end == -1 || end > m - 1 ? m - 1 : end;
  const Vec2Ci& p = points[start];
  const Vec2Ci& q = points[start + 1];
  // The fraction shortens only the first piece; later ones start at their vertex.
  double ax = double(p.x) + (double(q.x) - double(p.x)) * fraction;
  double ay = double(p.y) + (double(q.y) - double(p.y)) * fraction;
  double total = 0;
  for (int64_t k = start + 1; k <= last; ++k) {
    const double bx = double(points[k].x);
    const double by = double(points[k].y);
    const double length = std::hypot(bx - ax, by - ay);
    const double midX = double(uint32_t((ax + bx) / 2)) + 0.5;
    const double midY = double(uint32_t((ay + by) / 2)) + 0.5;
    const double scale = MercatorMetersCosLatitude(midX * kMetersPerWorldUnit - kMercatorHalfWorld,
                                                   midY * kMetersPerWorldUnit - kMercatorHalfWorld);
    // The length is cut to whole grid units before scaling.
    total += double(uint64_t(length)) * kMetersPerWorldUnit * scale;
    ax = bx;
    ay = by;
  }
  return total;
}
