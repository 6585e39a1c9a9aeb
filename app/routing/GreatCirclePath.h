// The shortest line on the WGS84 ellipsoid between two world positions, as lists of
// world points the map can draw: one sample per started 100 km, projected onto the
// world grid, split where it crosses the antimeridian and clipped to the grid's
// vertical range. Straight-line route segments take their bounds from it, and the map
// draws straight segments and the measuring line with it.
//
// Thread safety: an object is used by one thread at a time; separate objects are
// independent.
#pragma once

#include <memory>
#include <vector>

#include "base/Geometry.h"

class GreatCirclePath {
 public:
  GreatCirclePath();
  ~GreatCirclePath();
  GreatCirclePath(const GreatCirclePath&) = delete;
  GreatCirclePath& operator=(const GreatCirclePath&) = delete;

  // World coordinates as doubles (callers pass cell centres, integer + 0.5). True on
  // success; false when the computation failed (the pieces are then empty). Two
  // identical end points succeed with no piece.
  bool Compute(double x1, double y1, double x2, double y2);
  // Widens bounds to hold every point of every piece; nothing after a failure.
  void GetBounds(Bounds2Ci& bounds) const;

  const std::vector<std::vector<Vec2Ci>>& pieces() const { return pieces_; }
  bool failed() const { return failed_; }
  double arcLength() const { return arcLength_; }  // degrees on the auxiliary sphere
  double distance() const { return distance_; }    // metres
  double startAzimuth() const { return azimuth1_; }
  double endAzimuth() const { return azimuth2_; }
  // The geodesic positions of the last computation before projection, (longitude,
  // latitude) in degrees, start first and end last.
  const std::vector<Vec2Cd>& samples() const { return samples_; }

  // The most samples one path takes: one per started 100 km over the longest geodesic
  // (about 20004 km), plus the start.
  static constexpr size_t kMaxSamples = 202;

 private:
  struct Line;
  std::unique_ptr<Line> line_;  // the geodesic line of the last computation
  std::vector<std::vector<Vec2Ci>> pieces_;
  std::vector<Vec2Cd> samples_;
  bool failed_ = true;
  double arcLength_ = 0;
  double distance_ = 0;
  double azimuth1_ = 0;
  double azimuth2_ = 0;
};
