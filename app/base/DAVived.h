// The one place where measurements become display text: distances, altitudes, speeds,
// paces, durations, dates, azimuths, file and map sizes, and positions in the coordinate
// format the user chose; plus the geodesic distance and azimuth between two points on
// the WGS84 ellipsoid, the elevation lookups that screens share, and the entry points
// through which the rest of the system reads coordinate text.
//
// Texts follow the user's settings, read on every call through the readers that the
// application shell installs: the distance unit (0 metric, 1 US, anything else nautical;
// altitudes are in feet for everything but metric) and the coordinate display mode.
// Unit names are the localized "Units.*" texts, looked up on every use (a missing one
// shows its key).
//
// Numbers are written with "." as the decimal mark whatever the process locale is; only
// dates and file sizes follow the device's locale. Operations that cannot write a
// value (not a number, infinite, negative where the quantity cannot be, or too large for
// its whole-number form) answer an empty optional, never a made-up text.
//
// DAVived is never instantiated.
//
// Thread safety: every operation may be called from any thread at once; the cached date
// formatters, the elevation query and the three-word-address converter are guarded, and
// the parser registry is filled once, before the first text is parsed.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/base/CoordInputParser.h"
#include "base/Geometry.h"
#include "platform/loc/Location.h"

namespace w3w {
class Converter;
}

class DAVived {
 public:
  DAVived() = delete;

  // LocalizedString(label) + ": " + string.
  static std::string prefixStringWithLocalizedLabel(const std::string& string, const std::string& label);

  // ---- Geodesy and elevation. Points are world-grid coordinates.

  // The WGS84 geodesic between the two points: its length in metres and the azimuths in
  // degrees at both ends (each out-pointer may be null). NaN when a point cannot be
  // converted to longitude/latitude.
  static void geodesicInverseFromPointToPointOutS12OutAzi1OutAzi2(Vec2Cd from, Vec2Cd to, double* s12, double* azi1,
                                                                  double* azi2);
  // The geodesic distance in metres.
  static double lineDistanceFromPointToPoint(Vec2Cd from, Vec2Cd to);
  // The initial geodesic azimuth in [0, 360).
  static double azimuthFromPointToPoint(Vec2Cd from, Vec2Cd to);
  // The same between two fixes, their latitude and longitude used directly; NaN when
  // either is missing.
  static double azimuthFromLocationToLocation(const std::shared_ptr<const loc::Location>& from,
                                              const std::shared_ptr<const loc::Location>& to);

  // The elevation in metres at a point; NaN when nobody knows it.
  static double elevationAtLocAllowApproximationCacheOnly(Vec2Cd point, bool allowApproximation, bool cacheOnly);
  // Elevation at `to` minus elevation at `from`, both from cached data with approximation
  // allowed; NaN unless both are known.
  static double altitudeDifferenceFromPointToPoint(Vec2Cd from, Vec2Cd to);

  // What answers elevationAtLocAllowApproximationCacheOnly: the application delegate's
  // query over the elevation datasets installs itself here at launch. Without one every
  // elevation is NaN. An empty function removes it.
  using ElevationQuery = std::function<double(Vec2Cd point, bool allowApproximation, bool cacheOnly)>;
  static void setElevationQuery(ElevationQuery query);

  // ---- Settings.

  // What answers the reads of the "DistanceUnit" (DistanceUnit) and "CoordDisplayMode"
  // (CoordDisplayMode) settings: the application shell installs readers of its settings
  // model at launch. Without one a setting reads as 0 (metric, no coordinates). Null
  // removes a reader. A reader may be called on any thread.
  using SettingReader = int32_t (*)();
  static void setDistanceUnitReader(SettingReader reader);
  static void setCoordDisplayModeReader(SettingReader reader);

  // ---- Distances, in metres.

  // The distance in the display unit (metres up to 1000 m, else kilometres; feet up to
  // 152.4 m, else miles or nautical miles), and its localized unit when unit is given.
  static double unitAdjustedDistanceUnitString(double meters, std::string* unit);
  // "%i" of the value rounded half away from zero when roundInt is set and the value is
  // 0 or rounds to 1 or more; "%.1f" otherwise.
  static std::string stringForAdjustedDistanceRoundInt(double value, bool roundInt);
  // The number and its unit without a blank: "12.5km", with roundInt "13km".
  static std::string stringForDistanceRoundInt(double meters, bool roundInt);
  static std::string stringForDistance(double meters);
  // "~975m" when both ends share a unit and differ by less than a tenth of the maximum;
  // else whole numbers: "100-500m" or, across units, "900m-2km".
  static std::string stringForDistanceRangeMinMax(double minMeters, double maxMeters);
  static std::string lineDistanceStringFromPointToPoint(Vec2Cd from, Vec2Cd to);
  // Kilometres, miles or nautical miles.
  static double metersToPreferredDistanceUnits(double meters);

  // ---- Altitudes, in metres.

  // Metres for the metric unit, else feet.
  static double metersToPreferredAltitudeUnits(double meters);
  static std::string altitudeUnitSuffix();
  // "%i%@": the altitude cut toward zero and its unit ("1234m"). Nothing for a value
  // that is not finite or does not fit a 32-bit integer.
  static std::optional<std::string> stringForAltitude(double meters);
  // "%i%@ ±%i" ("1234m ±5"); nothing for a negative or unknown accuracy or an altitude
  // stringForAltitude cannot write.
  static std::optional<std::string> stringForAltitudeAccuracy(double meters, double accuracy);
  // stringForAltitude with "+" in front of a rise.
  static std::optional<std::string> stringForAltitudeDifference(double meters);

  // ---- Speeds and paces, in metres per second.

  // km/h, mph or knots.
  static double metersPerSecondToPreferredSpeedUnits(double metersPerSecond);
  static std::string speedUnitSuffix();
  // "%.1f%@" ("12.5km/h"), or with roundInt "%u%@" rounded half away from zero. Nothing
  // for a negative or unknown speed.
  static std::optional<std::string> stringForSpeedRoundInt(double metersPerSecond, bool roundInt);
  static std::optional<std::string> stringForSpeed(double metersPerSecond);
  // Minutes per distance unit: "%.1f%@/%@" ("5.0min/km"); 0 for a standstill. Nothing
  // for a negative or unknown speed.
  static std::optional<std::string> stringForPaceSpeed(double metersPerSecond);

  // ---- Durations, dates, azimuths and sizes.

  // "1h 5min", "5min 3s", "5min" or "3s"; seconds are cut, not rounded. Nothing for a
  // negative or unknown duration or one of more hours than a 32-bit integer holds.
  static std::optional<std::string> stringForDuration(double seconds);
  // Times are seconds since 2001-01-01 00:00 UTC, written in the device's locale and
  // time zone: the date (short style when compact, else medium), the time (likewise),
  // or the short date with the short time. Nothing for a time that is not finite.
  static std::optional<std::string> stringForDateCompact(double referenceTime, bool compact);
  static std::optional<std::string> stringForTimeCompact(double referenceTime, bool compact);
  static std::optional<std::string> stringForTimestamp(double referenceTime);
  // "%.1f°%@" with the nearest of the 16 compass point names ("348.8°N"). Nothing for a
  // negative or unknown azimuth.
  static std::optional<std::string> stringForAzimuth(double degrees);
  // The size as the platform writes file sizes ("Zero KB", "12 bytes", "1.2 MB").
  static std::string stringForFileSize(uint64_t bytes);
  // Megabytes rounded half away from zero: "~1 MB" when that gives 0, else the whole
  // number ("12 MB").
  static std::string stringForMapSize(double megabytes);

  // ---- Coordinates.

  // The position as text in a display format, 1 to 10: 1 "48.85837°N 2.29448°E",
  // 2 degrees and decimal minutes, 3 degrees, minutes and seconds, 4 Geohash, 5 MGRS,
  // 6 UTM/UPS, 7 signed decimal degrees, 8 British National Grid, 9 three-word
  // address, 10 Open Location Code. With isSrcLatLon the point is longitude (x) and
  // latitude (y) in degrees, else world-grid coordinates. Nothing for another format or
  // a position that is not finite. A format that cannot express the position (format 8
  // outside Great Britain's grid, a grid notation's range error) writes format 1.
  static std::optional<std::string> stringForCoordFormatIsSrcLatLon(Vec2Cd point, int format, bool isSrcLatLon);
  // A world point in the user's coordinate display mode; nothing when it is 0 (off).
  static std::optional<std::string> stringForCoord(Vec2Cd worldPoint);
  // Whether the display format can write positions here: 0 (off) and the formats 1 to 10,
  // except the three-word address while the bundle lacks its word lists.
  static bool coordFormatAvailable(int format);

  // ---- Coordinate text.

  // Every reading of the text by the registered parsers, in their order, after "()[]{}",
  // white space and line ends are trimmed from both ends: «(48.8584, 2.2945)» reads as
  // «48.8584, 2.2945». None for a text no notation recognises.
  static std::vector<CoordInputParser::Result> parseCoordString(const std::string& text);
  // The first reading: false when there is none; otherwise true with its position
  // (longitude in x, latitude in y), its zoom (NaN when the text has none) and its
  // notation's label, each written only when its pointer is given.
  static bool parseCoordStringVecZoomDesc(const std::string& text, Vec2Cd* position, double* zoom, std::string* label);
  // Fills the parser registry in its fixed order, the three-word notation reading through
  // w3wSDK(). Runs once: the parse operations call it before their first text, and later
  // calls change nothing.
  static void registerCoords();
  // The three-word-address converter, built by initW3wSDK when there is none yet; null
  // while the bundle lacks its files.
  static std::shared_ptr<const w3w::Converter> w3wSDK();
  // Builds the converter from the bundle's "master.w3w", "ybuckets.dat" and "en.words"
  // (English only) and keeps it in place of any earlier one. A parser already registered
  // keeps the converter it was given.
  static void initW3wSDK();
};
