// What the map screen keeps per drawn user object between frames: the drawing data derived
// from the object for one zoom level, rebuilt lazily when it goes stale.
//
// Main thread only: the reference count is a plain int and nothing here is guarded.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <utility>

#include "app/UDB/UserObject.h"
#include "base/Geometry.h"
#include "base/RefCounted.h"

// A direction arrow on a focused path: its place in world units and the direction of
// travel in degrees (atan2 of the world y and x steps).
struct DirectionMarker {
  Vec2Cd position;
  double angle = 0;
};

// One drawable run of world points with its box. The points are malloc'ed and owned by
// the piece, so a piece only moves.
struct PathPiece {
  Path<unsigned int> points;
  Bounds2Cd bounds = Bounds2Cd::Empty();

  PathPiece() = default;
  PathPiece(PathPiece&& other) noexcept
      : points(std::exchange(other.points, Path<unsigned int>{})), bounds(other.bounds) {}
  PathPiece& operator=(PathPiece&& other) noexcept {
    std::swap(points, other.points);
    bounds = other.bounds;
    return *this;
  }
  PathPiece(const PathPiece&) = delete;
  PathPiece& operator=(const PathPiece&) = delete;
  ~PathPiece() { std::free(points.points); }
};

// An integer box as doubles with each maximum m stored as the largest double below m + 1:
// world points are cells, and the box must hold every point of its last cell. The empty
// box stays empty.
Bounds2Cd ExclusiveBounds(const Bounds2Ci& box);

// A piece holding a simplified copy of the points at the zoom (all of them when zoom is
// negative), with its exclusive bounds. No points give a piece without points.
PathPiece MakePathPiece(const Vec2Ci* points, uint64_t count, int32_t zoom);

class DisplayObject : public base::RefCounted<DisplayObject, int> {
 public:
  explicit DisplayObject(UserObject* object);

  // Rebuilds the derived data when dirty and clears dirty; this base only clears it.
  virtual void reset();
  ~DisplayObject() override;

  RefPtr<UserObject> object;
  // An active object of the map screen or the navigator's route: gets direction markers
  // and transit geometry.
  bool focused = false;
  int32_t zoom = 0;  // the map zoom level the data was built for
  bool dirty = false;
};
