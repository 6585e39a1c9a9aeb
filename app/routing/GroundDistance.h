// Lengths on the ground of world-grid polylines.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/Geometry.h"

// Metres along the points from the point at fraction f of the piece after vertex i to
// vertex e (-1: the last point). 0 when i is at or past the last piece or, with an end
// vertex, at or past it. Each piece is measured at the scale of its midpoint.
double GroundDistanceAlongPath(const Vec2Ci* points, size_t count, int64_t start, double fraction, int64_t end);
