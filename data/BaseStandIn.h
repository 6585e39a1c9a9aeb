// Temporary: the few foundation types and functions the map-data layer needs before
// the foundation's geometry and hashing land. Each name matches the foundation's, so
// switching over means replacing this include and deleting these two files.
#pragma once

#include <cstddef>
#include <cstdint>

template <class T>
struct Vec2 {
  T x, y;
};

template <class T>
struct Bounds2 {
  Vec2<T> b[2];
};

template <class T>
struct Path {
  Vec2<T>* points = nullptr;
  uint64_t count = 0;
};

using Vec2Ci = Vec2<unsigned int>;
using Vec2Cd = Vec2<double>;
using Bounds2Ci = Bounds2<unsigned int>;
using Bounds2Cd = Bounds2<double>;

struct PolylineClosestPoint {
  int64_t index;
  double fraction;
  double distanceSquared;
};

PolylineClosestPoint ClosestPointOnPolyline(Path<unsigned int> polyline, double x, double y);
double PolylineDistanceSquared(const Vec2Ci* points, uint64_t count, double x, double y);

namespace base {
uint64_t FarmHash64(const void* bytes, size_t length);
uint64_t FarmHash64WithSeed(const void* bytes, size_t length, uint64_t seed);
}  // namespace base
