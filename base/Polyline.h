// Polyline and polygon-ring operations on the world grid, for the renderer and the map
// screen: clipping a ring to a box, orientation, nearest point, simplification for a zoom
// level and geodesic length.
//
// Clipping and simplification run for every polygon and line drawn, so they use integer
// arithmetic or squared distances and write only into storage the caller provides.
// All functions are reentrant.
#pragma once

#include <cstdint>

#include "base/Geometry.h"

// The room ClipPolygonToBounds may need for a ring of `count` points: each of its two
// passes emits at most two points per edge.
constexpr uint64_t ClipPolygonCapacity(uint64_t count) { return 4 * count; }

// Clips a ring to the box [min, max] (bounds inclusive), x first and then y, each pass
// against both bounds of its axis (Sutherland–Hodgman). A ring wholly inside comes out
// unchanged, same points in the same order; orientation is kept; the count is 0 when
// nothing is left. Crossings are interpolated in integers from the edge's endpoint with the
// smaller coordinate on the pass's axis, so an edge shared by two rings clips to the same
// points whichever way each ring runs.
//
// `out->points` holds room for `capacity` points and must not overlap the ring;
// ClipPolygonCapacity(ring.count) is always enough. No point is ever written at or past
// `capacity`: when the clipped ring would not fit, out->count is 0 and the result false.
bool ClipPolygonToBounds(Path<unsigned int>* out, uint64_t capacity, Path<unsigned int> ring, Vec2Ci min, Vec2Ci max);

// Whether the ring runs counter-clockwise in the y-up world frame (twice its signed area,
// summed in doubles, is ≥ 0). True for fewer than three points.
bool IsCounterClockwise(Path<unsigned int> ring);

// Where a point comes nearest to a polyline.
struct PolylineClosestPoint {
  int64_t index;           // the nearest segment's first point; −1 for an empty polyline
  double fraction;         // 0..1 along that segment
  double distanceSquared;  // in world units²; NaN for an empty polyline
};

// Every vertex is taken at the centre of its grid cell (+0.5 on both axes); the query
// point is used as given. Of equally near segments the earlier wins. One point gives
// index 0, fraction 0 and the squared distance to it.
PolylineClosestPoint ClosestPointOnPolyline(Path<unsigned int> polyline, double x, double y);
// The smallest squared distance from the point to the polyline, vertices taken at their
// cell centres as above; NaN for no points.
double PolylineDistanceSquared(const Vec2Ci* points, uint64_t count, double x, double y);

// Douglas–Peucker simplification with a tolerance of 4194304 >> zoom world units: keeps
// the first and last point and the points in between that lie farther than the tolerance
// from the simplified line, in their order. `out->points` needs room for in.count points
// and must not overlap the input (use the in-place form for that).
void SimplifyPolyline(Path<unsigned int>* out, Path<unsigned int> in, unsigned zoom);
// The same within the path's own storage; its count is set to the points kept.
void SimplifyPolylineInPlace(Path<unsigned int>* path, unsigned zoom);

// The length in metres on the WGS84 ellipsoid of the polyline through the points; 0 for
// fewer than two points, NaN when a point cannot be converted to longitude/latitude.
double PolylineGeodesicLength(const Vec2Ci* points, uint64_t count);
