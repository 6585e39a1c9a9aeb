/*
 * Provides what display objects share: the reference to the user object, the plain dirty handling,
 * and the copying, simplifying and boxing of a run of points.
 */
#include "app/mapscreen/DisplayObject.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "app/UDB/UserPath.h"
#include "base/Polyline.h"

Bounds2Cd ExclusiveBounds(const Bounds2Ci& box) {
  if (box.IsEmpty()) return Bounds2Cd::Empty();
  constexpr double kDown = -std::numeric_limits<double>::infinity();
  // A maximum of 9 becomes just under 10; adding the 1 as a double cannot wrap at the largest
  // coordinate.
  return {{{double(box.min().x), double(box.min().y)},
           {std::nextafter(double(box.max().x) + 1, kDown), std::nextafter(double(box.max().y) + 1, kDown)}}};
}

PathPiece MakePathPiece(const Vec2Ci* points, uint64_t count, int32_t zoom) {
  PathPiece piece;
  if (count == 0) return piece;
  // Taken with malloc because the piece's destructor calls free; on failure the piece stays empty.
  auto* copy = static_cast<Vec2Ci*>(std::malloc(count * sizeof(Vec2Ci)));
  if (!copy) return piece;
  std::memcpy(copy, points, count * sizeof(Vec2Ci));
  piece.points = {copy, count};
  if (zoom >= 0) SimplifyPolylineInPlace(&piece.points, static_cast<unsigned>(zoom));
  piece.bounds = ExclusiveBounds(ComputeBounds(piece.points.points, piece.points.count));
  return piece;
}

DisplayObject::DisplayObject(UserObject* userObject) : object(userObject) {}

DisplayObject::~DisplayObject() = default;

void DisplayObject::reset() { dirty = false; }
