/*
 * Converts single points between WGS84 degrees and grid metres through PROJ, refusing points off
 * the grid in both directions.
 */
#include "app/base/BritishNationalGrid.h"

#include "base/WorldCoordinates.h"

namespace {

constexpr double kRadiansPerDegree = 0.017453292519943295;
constexpr double kDegreesPerRadian = 57.29577951308232;

// The grid's extent in metres.
constexpr double kGridWidth = 700000;
constexpr double kGridHeight = 1300000;

}  // namespace

bool IsOnBritishNationalGrid(double easting, double northing) {
  return easting >= 0 && easting < kGridWidth && northing >= 0 && northing < kGridHeight;
}

bool WGS84ToBritishNationalGrid(double latitude, double longitude, double* easting, double* northing) {
  // The transform works in place on radians: x goes in as longitude and comes out as easting, y as
  // latitude and then northing.
  double x = longitude * kRadiansPerDegree;
  double y = latitude * kRadiansPerDegree;
  if (!ProjectionTransform(WGS84Projection(), BritishNationalGridProjection(), 1, &x, &y) ||
      !IsOnBritishNationalGrid(x, y))
    return false;
  *easting = x;
  *northing = y;
  return true;
}

bool BritishNationalGridToWGS84(double easting, double northing, double* latitude, double* longitude) {
  // Checked before the transform, since the input is already in grid metres; the outputs stay
  // untouched on failure.
  if (!IsOnBritishNationalGrid(easting, northing)) return false;
  double x = easting;
  double y = northing;
  if (!ProjectionTransform(BritishNationalGridProjection(), WGS84Projection(), 1, &x, &y)) return false;
  *latitude = y * kDegreesPerRadian;
  *longitude = x * kDegreesPerRadian;
  return true;
}
