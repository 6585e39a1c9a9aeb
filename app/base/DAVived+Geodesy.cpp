// Geodesic distance and azimuth on the WGS84 ellipsoid, and the elevation lookups.
#include <GeographicLib/Geodesic.hpp>
#include <cmath>
#include <mutex>

#include "app/base/DAVived.h"
#include "base/WorldCoordinates.h"

namespace {

// The mutex and the query below are function-local statics, built on first call under the
// language's own guard. This lets code that runs during static initialisation use them without
// depending on the order in which source files are initialised.
std::mutex& ElevationQueryMutex() {
  static std::mutex mutex;
  return mutex;
}

DAVived::ElevationQuery& SharedElevationQuery() {
  static DAVived::ElevationQuery query;
  return query;
}

// The WGS84 geodesic between two longitude/latitude points: its length in metres and the
// azimuths in degrees at both ends. NaN in all three when a point is not finite.
void GeodesicInverse(Vec2Cd from, Vec2Cd to, double* s12, double* azi1, double* azi2) {
  *s12 = *azi1 = *azi2 = NAN;
  // Inverse takes latitude before longitude, while the points hold longitude in x, hence y before
  // x. All the arguments are doubles, so swapping them would still compile.
  if (std::isfinite(from.x) && std::isfinite(from.y) && std::isfinite(to.x) && std::isfinite(to.y))
    GeographicLib::Geodesic::WGS84().Inverse(from.y, from.x, to.y, to.x, *s12, *azi1, *azi2);
}

// The initial azimuth between two longitude/latitude points in [0, 360); NaN when one
// is not finite.
double InitialAzimuth(Vec2Cd from, Vec2Cd to) {
  double distance, azimuth, back;
  GeodesicInverse(from, to, &distance, &azimuth, &back);
  // The library gives azimuths west of north as negative numbers. For -45 the floor of -0.125 is
  // -1, so 360 is added and the result is 315. NaN fails both comparisons and passes through
  // unchanged.
  if (azimuth < 0 || azimuth >= 360) azimuth -= std::floor(azimuth / 360) * 360;
  return azimuth;
}

}  // namespace

void DAVived::geodesicInverseFromPointToPointOutS12OutAzi1OutAzi2(Vec2Cd from, Vec2Cd to, double* s12, double* azi1,
                                                                  double* azi2) {
  WorldToLonLatInPlace(&from);
  WorldToLonLatInPlace(&to);
  double distance, azimuth1, azimuth2;
  GeodesicInverse(from, to, &distance, &azimuth1, &azimuth2);
  if (s12) *s12 = distance;
  if (azi1) *azi1 = azimuth1;
  if (azi2) *azi2 = azimuth2;
}

double DAVived::lineDistanceFromPointToPoint(Vec2Cd from, Vec2Cd to) {
  double distance;
  geodesicInverseFromPointToPointOutS12OutAzi1OutAzi2(from, to, &distance, nullptr, nullptr);
  return distance;
}

double DAVived::azimuthFromPointToPoint(Vec2Cd from, Vec2Cd to) {
  // The points are by-value copies, so converting them in place leaves the caller's world
  // coordinates alone.
  WorldToLonLatInPlace(&from);
  WorldToLonLatInPlace(&to);
  return InitialAzimuth(from, to);
}

double DAVived::azimuthFromLocationToLocation(const std::shared_ptr<const loc::Location>& from,
                                              const std::shared_ptr<const loc::Location>& to) {
  if (!from || !to) return NAN;
  return InitialAzimuth({from->coordinate().longitude, from->coordinate().latitude},
                        {to->coordinate().longitude, to->coordinate().latitude});
}

void DAVived::setElevationQuery(ElevationQuery query) {
  std::lock_guard lock(ElevationQueryMutex());
  SharedElevationQuery() = std::move(query);
}

double DAVived::elevationAtLocAllowApproximationCacheOnly(Vec2Cd point, bool allowApproximation, bool cacheOnly) {
  ElevationQuery query;
  {
    // The query is copied under the lock but called after its release, so a slow lookup does not
    // hold up other threads and a query may itself call setElevationQuery without deadlock. A
    // replaced query can therefore still be running after the setter returns, and what it captures
    // has to outlive that call.
    std::lock_guard lock(ElevationQueryMutex());
    query = SharedElevationQuery();
  }
  return query ? query(point, allowApproximation, cacheOnly) : NAN;
}

double DAVived::altitudeDifferenceFromPointToPoint(Vec2Cd from, Vec2Cd to) {
  const double start = elevationAtLocAllowApproximationCacheOnly(from, true, true);
  const double end = elevationAtLocAllowApproximationCacheOnly(to, true, true);
  // An infinite elevation is turned away along with NaN, so the difference is either a finite
  // pair's or NaN.
  if (!std::isfinite(start) || !std::isfinite(end)) return NAN;
  return end - start;
}
