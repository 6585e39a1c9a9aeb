// The measurements of user objects that screens show: their elevations and the straight
// lines across tracks, segments and routes, as display texts in the user's distance unit.
// They live with the user objects they measure; the texts themselves come from DAVived.
//
// UserObjectMeasurements is never instantiated.
//
// Thread safety: as DAVived's, every operation may be called from any thread at once on
// objects no other thread changes meanwhile.
#pragma once

#include <optional>
#include <string>

class UserObject;
class UserPathSegment;
class UserRoute;
class UserTrack;

class UserObjectMeasurements {
 public:
  UserObjectMeasurements() = delete;

  // The object's stored elevation when finite; otherwise, for a listing or a pin, the
  // elevation at the centre of its location cell; otherwise NaN (also for null).
  static double elevationForObject(const UserObject* object);

  // The straight line from the first point of the first segment to the last point of
  // the last one; nothing for a track without segments or whose first or last segment
  // has no samples.
  static std::optional<std::string> lineDistanceStringForTrack(const UserTrack* track);
  // The straight line from the segment's first point to its last; nothing without points.
  static std::optional<std::string> lineDistanceStringForSegment(const UserPathSegment* segment);
  // The geodesic length of the line through the route's control points.
  static std::optional<std::string> lineDistanceStringForRoute(const UserRoute* route);
};
