/*
 * Turns stored positions into elevations and distance texts. Positions are integer cells, so the
 * looked-up elevation and the track and segment lines are taken at cell centres, and DAVived does
 * the lookup and the formatting. Missing data ends early as NaN or no text, before front() or
 * back() could run on an empty list.
 */
#include "app/UDB/UserObjectMeasurements.h"

#include <cmath>
#include <vector>

#include "app/UDB/UserObject.h"
#include "app/UDB/UserPath.h"
#include "app/base/DAVived.h"
#include "base/Polyline.h"

namespace {

Vec2Cd CellCentre(Vec2Ci point) { return {point.x + 0.5, point.y + 0.5}; }

}  // namespace

double UserObjectMeasurements::elevationForObject(const UserObject* object) {
  if (!object) return NAN;
  // A stored value wins for any kind; the NaN that objects start with falls through to the lookup.
  if (std::isfinite(object->elevation)) return object->elevation;
  if (object->kind != UK_LISTING && object->kind != UK_PIN) return NAN;
  return DAVived::elevationAtLocAllowApproximationCacheOnly(CellCentre(object->Location()), true, false);
}

std::optional<std::string> UserObjectMeasurements::lineDistanceStringForTrack(const UserTrack* track) {
  if (!track || track->segments().empty()) return std::nullopt;
  // A track holds only track segments (UserPath refuses the other kind).
  const auto* first = static_cast<const UserTrackSegment*>(track->segments().front().get());
  // With one segment, first and last are the same object, and the line spans that segment.
  const auto* last = static_cast<const UserTrackSegment*>(track->segments().back().get());
  if (first->samples.empty() || last->samples.empty()) return std::nullopt;
  // Samples without points would be a damaged segment; there is no line to measure.
  if (first->points.empty() || last->points.empty()) return std::nullopt;
  return DAVived::lineDistanceStringFromPointToPoint(CellCentre(first->points.front()),
                                                     CellCentre(last->points.back()));
}

std::optional<std::string> UserObjectMeasurements::lineDistanceStringForSegment(const UserPathSegment* segment) {
  if (!segment || segment->points.empty()) return std::nullopt;
  return DAVived::lineDistanceStringFromPointToPoint(CellCentre(segment->points.front()),
                                                     CellCentre(segment->points.back()));
}

std::optional<std::string> UserObjectMeasurements::lineDistanceStringForRoute(const UserRoute* route) {
  if (!route) return std::nullopt;
  std::vector<Vec2Ci> points;
  points.reserve(route->controlPoints().size());
  for (const auto& pin : route->controlPoints()) points.push_back(pin->Location());
  // Measured from pin to pin in their order, so the shape of the segments between them does not
  // count.
  return DAVived::stringForDistance(PolylineGeodesicLength(points.data(), points.size()));
}
