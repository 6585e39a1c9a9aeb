// Conversions between the 32-bit world grid, spherical-Mercator metres and WGS84
// longitude/latitude, and the process-wide projection handles behind them.
//
// The grid: 2^32 units span the spherical-Mercator square of side 40075016.68557849 m,
// world 0 being longitude −180° and latitude −85.0511287761912°, x eastward, y northward.
//
// Failures: a conversion whose projection step fails writes "pj_transform failed: ..." and
// the point to the standard error stream, and its result is NaN (or false where it
// returns a flag), never a made-up position.
//
// Thread safety: every function may be called from any thread at once. The projection
// handles are created once per process on first use; each thread transforms with its own
// projection context.
#pragma once

#include <cmath>
#include <cstddef>

#include "base/Geometry.h"

// Metres of spherical Mercator from the west (or south) edge of the grid to its centre.
inline constexpr double kMercatorHalfWorld = 20037508.342789244;
// The side of the spherical-Mercator square in metres.
inline constexpr double kMercatorWorldWidth = 40075016.68557849;
// Metres of one world unit at the equator: kMercatorWorldWidth / 2^32.
inline constexpr double kMetersPerWorldUnit = 0.009330691929342804;
// World units around the world.
inline constexpr double kWorldSize = 4294967296.0;
// The latitude of the grid's north edge; latitudes beyond ±this are clamped.
inline constexpr double kMaxLatitude = 85.0511287761912;

// Mercator metres of one world coordinate: the coordinate rounded half up to a grid
// integer (modulo 2^32), times the metres of one unit, from the west or south edge.
inline double WorldToMercator(double c) {
  if (!std::isfinite(c)) return NAN;
  double r = std::fmod(std::floor(c + 0.5), kWorldSize);
  if (r < 0) r += kWorldSize;
  return r * kMetersPerWorldUnit - kMercatorHalfWorld;
}

inline Vec2Cd WorldToMercator(Vec2Cd p) { return {WorldToMercator(p.x), WorldToMercator(p.y)}; }

// The cosine of the latitude of a spherical-Mercator point given in metres; callers take
// cos(latitude) × kMercatorWorldWidth / 2^32 as the ground metres of one world unit there.
// NaN when the projection fails.
double MercatorMetersCosLatitude(double x, double y);

// Longitude and latitude in degrees to the grid. Latitude is clamped to ±kMaxLatitude;
// longitude is neither clamped nor wrapped: each axis saturates at 0 and 4294967295, so
// +180° and beyond give x = 4294967295. This form has no way to report a failure: a point
// that cannot be projected (a non-finite longitude, say) gives (0, 0), so callers with
// untrusted input use LonLatToWorldCd and test for NaN.
Vec2Ci LonLatToWorldCi(double lon, double lat);
// The same grid point as doubles (integral values); NaN when the projection fails.
Vec2Cd LonLatToWorldCd(double lon, double lat);
// Replaces longitude/latitude by world x/y (integral values). Unlike LonLatToWorldCi the
// grid wraps here: each axis keeps the low 32 bits, so +180° gives x = 0 and 190° the x
// of −170°. Returns false, with NaN in both coordinates, when the point cannot be converted.
bool LonLatToWorldInPlace(Vec2Cd* p);
// Replaces world x/y by longitude/latitude in degrees. Each coordinate is first cut toward
// zero to a grid integer modulo 2^32: fractions of a unit are dropped, not rounded.
// Returns false, with NaN in both coordinates, when the point cannot be converted.
bool WorldToLonLatInPlace(Vec2Cd* p);
// Both corners converted as by LonLatToWorldInPlace, except that a maximum at +180° or at
// the top of the map gives the grid's last unit (4294967295), not the wrapped 0; false
// when either corner fails.
bool LonLatBoundsToWorldInPlace(Bounds2Cd* bounds);
// The converted box; NaN corners when a corner cannot be converted.
Bounds2Cd LonLatBoundsToWorld(Bounds2Cd lonLatBounds);
Bounds2Cd LonLatBoundsToWorld(double minLon, double minLat, double maxLon, double maxLat);

// The three projections of the system, each created on first use from its definition and
// kept for the life of the process; null when it cannot be created.
struct Projection;
// "+proj=merc +a=6378137 +b=6378137 ... +nadgrids=@null +over": the sphere of the world grid.
const Projection* WebMercatorProjection();
// "+proj=longlat +datum=WGS84".
const Projection* WGS84Projection();
// The British National Grid on OSGB36, used by the OSGB coordinate notation.
const Projection* BritishNationalGridProjection();

// Transforms `count` points in place from one projection to another. Geographic
// coordinates are in radians, longitude in x; projected ones in metres, easting in x.
// Returns false when either handle is null or when any point fails to transform; failed
// points are set to NaN, the others are transformed. Writes nothing to any log.
bool ProjectionTransform(const Projection* from, const Projection* to, size_t count, double* x, double* y);
