// What a long press grabs: an existing pin near the finger (the measuring line's ends, the
// active pin, the active route's and track's points), a point inserted into the active
// route or track where its line was pressed, or else a new pin at the spot.
#include <cmath>

#include "app/UDB/TransientUserObjects.h"
#include "app/UDB/UserPath.h"
#include "app/UDB/UserPin.h"
#include "app/mapscreen/CoreMapViewController.h"
#include "app/routing/RouteHelper.h"
#include "app/settings/AppServices.h"
#include "base/Polyline.h"
#include "mapview/MapView.h"

namespace {

// The reach of a press, in points on screen.
constexpr double kGrabRadiusPoints = 32;
constexpr int kStraightLineMode = 3;
// The colour of a marker inserted into a track.
constexpr const char* kInsertedMarkerColor = "#ffff00";

// The squared distance from the press to the centre of the object's world unit.
double DistanceSq(const UserObject* object, Vec2Cd location) {
  const Vec2Ci at = object->Location();
  const double dx = at.x + 0.5 - location.x, dy = at.y + 0.5 - location.y;
  return dx * dx + dy * dy;
}

// The first pin of the list strictly within the radius.
template <typename Range>
UserPin* FirstPinWithin(const Range& objects, Vec2Cd location, double radiusSq) {
  for (const auto& object : objects)
    if (object->kind == UK_PIN && DistanceSq(object.get(), location) < radiusSq)
      return static_cast<UserPin*>(object.get());
  return nullptr;
}

// How far along the line a point comes nearest to it: the piece's index plus the
// fraction along it.
double PositionAlongLine(Path<unsigned int> line, double x, double y) {
  const PolylineClosestPoint closest = ClosestPointOnPolyline(line, x, y);
  return double(closest.index) + closest.fraction;
}

Path<unsigned int> LineOf(UserPathSegment* segment) { return {segment->points.data(), segment->points.size()}; }

// Where a via point pressed at the location goes among the segment's via points so that
// they stay in order along its line, and the squared distance from the location to the
// line; index -1 for a segment without a line.
struct SegmentInsertion {
  int64_t index = -1;
  double distanceSq = 0;
};
SegmentInsertion FindInsertionInSegment(UserRouteSegment* segment, Vec2Cd location) {
  if (segment->points.empty()) return {};
  const Path<unsigned int> line = LineOf(segment);
  const PolylineClosestPoint closest = ClosestPointOnPolyline(line, location.x, location.y);
  const double position = double(closest.index) + closest.fraction;
  int64_t index = 0;
  for (const RefPtr<UserObject>& via : segment->children()) {
    const Vec2Ci at = via->Location();
    if (PositionAlongLine(line, at.x + 0.5, at.y + 0.5) <= position) ++index;
  }
  return {index, closest.distanceSquared};
}

}  // namespace

UserPin* CoreMapViewController::getMovableObjectAtLocation(Vec2Cd location) {
  if (navigator_ || !mapView_) return nullptr;
  const double radius = mapView_->scale() * kGrabRadiusPoints;
  const double radiusSq = radius * radius;
  const Vec2Ci spot{uint32_t(location.x), uint32_t(location.y)};

  if (measureObject_) {
    for (UserPin* end : {measureObject_->start.get(), measureObject_->end.get()})
      if (DistanceSq(end, location) < radiusSq) return end;
  }

  UserObject* active = activeObject();
  if (active && active->kind == UK_PIN && DistanceSq(active, location) < radiusSq) {
    auto* pin = static_cast<UserPin*>(active);
    if (pin->pinType != UserPin::kTrackMarker) return pin;
    // A track segment's start and end markers stay where the recording put them.
    for (UserObject* parent : pin->parents()) {
      if (parent->kind != UK_TRACK_SEG) continue;
      const auto& markers = static_cast<UserGroup*>(parent)->children();
      if (!markers.empty() && markers.front().get() != pin && markers.back().get() != pin) return pin;
    }
  }

  if (auto* route = static_cast<UserRoute*>(activeRoute())) {
    if (UserPin* point = FirstPinWithin(route->controlPoints(), location, radiusSq)) {
      sharedAppDelegate().showObjectAndFinalize(point);
      return point;
    }
    for (const RefPtr<UserPathSegment>& segment : route->segments())
      if (UserPin* via = FirstPinWithin(segment->children(), location, radiusSq)) return via;

    if (route->EffectiveTransportOptions().mode == kStraightLineMode) {
      // The drawn great-circle pieces are what the finger pressed, one per pair of
      // control points.
      int64_t pressed = -1;
      if (RefPtr<DisplayRoute> entry = displayCache_.GetRoute(route)) {
        entry->forEachPiece([&](unsigned long index, Bounds2Cd, Path<unsigned int> piece) {
          if (pressed >= 0 || piece.count == 0) return;
          if (ClosestPointOnPolyline(piece, location.x, location.y).distanceSquared < radiusSq)
            pressed = int64_t(index);
        });
      }
      if (pressed >= 0) {
        UserPin* point = CreateUserPin(UserPin::kRouteControlPoint, spot, "");
        RefPtr<UserPin> held(point);
        route->InsertControlPoint(size_t(pressed) + 1, point, nullptr);
        RouteHelper::sharedHelper()->resetRouteColors(route);
        return point;
      }
    } else {
      for (const RefPtr<UserPathSegment>& segment : route->segments()) {
        const SegmentInsertion insertion =
            FindInsertionInSegment(static_cast<UserRouteSegment*>(segment.get()), location);
        if (insertion.index < 0 || !(insertion.distanceSq <= radiusSq)) continue;
        UserPin* via = CreateUserPin(UserPin::kMovablePoint, spot, "");
        RefPtr<UserPin> held(via);
        segment->InsertChild(size_t(insertion.index), via);
        return via;
      }
    }
  }

  if (auto* track = static_cast<UserTrack*>(activeTrack())) {
    if (UserPin* waypoint = FirstPinWithin(track->waypoints(), location, radiusSq)) return waypoint;
    for (const RefPtr<UserPathSegment>& segment : track->segments()) {
      const auto& markers = segment->children();
      if (markers.size() < 3) continue;
      const std::vector<RefPtr<UserObject>> inner(markers.begin() + 1, markers.end() - 1);
      if (UserPin* marker = FirstPinWithin(inner, location, radiusSq)) return marker;
    }
    for (const RefPtr<UserPathSegment>& segment : track->segments()) {
      if (segment->points.empty()) continue;
      const PolylineClosestPoint closest = ClosestPointOnPolyline(LineOf(segment.get()), location.x, location.y);
      if (!(closest.distanceSquared < radiusSq)) continue;
      const uint64_t index = uint64_t(closest.index);
      UserPin* marker = CreateUserPin(UserPin::kTrackMarker, segment->points[size_t(index)], "");
      RefPtr<UserPin> held(marker);
      marker->color = kInsertedMarkerColor;
      static_cast<UserTrackSegment*>(segment.get())->InsertWaypoint(marker, index);
      return marker;
    }
  }

  return CreateUserPin(UserPin::kNewPin, spot, "");
}
