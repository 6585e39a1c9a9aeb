/*
 * Derives a track's drawing data in two steps: the segments become simplified pieces, then a
 * focused path gets arrows by walking those pieces at a fixed spacing. Both happen in reset, only
 * when dirty, and the arrows come second because they read the pieces. The object's bulk data is
 * held loaded from constructor to destructor.
 */
#include "app/mapscreen/DisplayPath.h"

#include <cmath>

#include "app/UDB/UDBHelper.h"
#include "base/WorldCoordinates.h"

double DirectionMarkerSpacing(int32_t zoom) {
  // At zoom 15 a point is 2^24 >> 15 = 512 world units, so arrows sit 150 * 512 = 76800 units
  // apart. The 0 for other zooms makes the walk yield nothing.
  if (zoom < 0 || zoom > 24) return 0;
  return double((uint64_t{1} << 24 >> zoom) * 150) * kMetersPerWorldUnit;
}

void WalkPathAtInterval(Path<unsigned int> points, double interval,
                        const std::function<void(Vec2Cd position, double angle)>& yield) {
  // Without a positive interval the walk would never advance.
  if (!(interval > 0)) return;
  double carried = 0;
  for (uint64_t i = 1; i < points.count; ++i) {
    const Vec2Ci a = points[i - 1], b = points[i];
    const double dx = double(b.x) - double(a.x), dy = double(b.y) - double(a.y);
    // Summed in 64 bits, as two coordinates can exceed 32. The midpoint's latitude scales the
    // Mercator length to ground metres.
    const double mx = double((uint64_t(a.x) + b.x) / 2) * kMetersPerWorldUnit - kMercatorHalfWorld;
    const double my = double((uint64_t(a.y) + b.y) / 2) * kMetersPerWorldUnit - kMercatorHalfWorld;
    const double length = std::trunc(std::hypot(dx, dy)) * kMetersPerWorldUnit * MercatorMetersCosLatitude(mx, my);
    if (carried + length > interval) {
      const double angle = std::atan2(dy, dx) * 180 / M_PI;
      // With interval 100 and a first length of 250, marks fall at t = 100 and 200; carried drops
      // to -200, then becomes 50 once the length is added, so the next pair's first mark is at t =
      // 50.
      for (double t = interval - carried; t < length; t += interval) {
        yield({a.x + dx * t / length, a.y + dy * t / length}, angle);
        carried -= interval;
      }
    }
    carried += length;
  }
}

DisplayPath::DisplayPath(UserPath* path) : DisplayObject(path) {
  // Nothing has been built yet, whatever the zoom.
  dirty = true;
  UDBHelper::sharedHelper().loadObject(path);
}

DisplayPath::~DisplayPath() { UDBHelper::sharedHelper().unloadObject(object.get()); }

void DisplayPath::reset() {
  if (dirty) {
    RebuildPieces();
    markers.clear();
    if (focused) RebuildMarkers();
  }
  dirty = false;
}

void DisplayPath::forEachPiece(const DisplayPieceFunction& function) {
  for (size_t i = 0; i < pieces.size(); ++i) function(i, pieces[i].bounds, pieces[i].points);
}

void DisplayPath::RebuildPieces() {
  pieces.clear();
  for (const RefPtr<UserPathSegment>& segment : static_cast<UserPath*>(object.get())->segments())
    pieces.push_back(MakePathPiece(segment->points.data(), segment->points.size(), zoom));
}

void DisplayPath::RebuildMarkers() {
  const double spacing = DirectionMarkerSpacing(zoom);
  // A virtual call, so a straight-line route gets its arrows along the arcs.
  forEachPiece([&](unsigned long, Bounds2Cd, Path<unsigned int> points) {
    if (points.count < 2) return;
    WalkPathAtInterval(points, spacing, [&](Vec2Cd position, double angle) { markers.push_back({position, angle}); });
  });
}
