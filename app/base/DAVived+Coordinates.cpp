// Positions as text in the coordinate display formats.
#include <GeographicLib/Geohash.hpp>
#include <GeographicLib/MGRS.hpp>
#include <GeographicLib/OSGB.hpp>
#include <GeographicLib/UTMUPS.hpp>
#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <exception>

#include "app/base/BritishNationalGrid.h"
#include "app/base/CLocaleFormat.h"
#include "app/base/DAVived.h"
#include "app/base/DisplaySettings.h"
#include "app/base/OpenLocationCode.h"
#include "base/WorldCoordinates.h"
#include "platform/w3w/W3wConverter.h"

namespace {

// Null until setCoordDisplayModeReader is called; until then stringForCoord uses
// CoordDisplayModeDisabled. The release store and acquire load let one thread set the reader while
// others format.
std::atomic<DAVived::SettingReader> coordDisplayModeReader{nullptr};

// A non-negative angle as whole degrees and `places` sexagesimal parts (minutes, then
// seconds), the last with `decimals` decimals. The value is rounded once, to the last
// decimal of the last part, and the carry runs up the chain, so no part ever reads 60.
struct Sexagesimal {
  double degrees = 0;
  std::array<double, 2> parts{};  // whole numbers except the last one used
};

// Takes a non-negative value and 1 or 2 places, the size of parts. It works in whole units of the
// last decimal: for 48.8584 with 2 places and 1 decimal the scale is 36000, the fraction rounds to
// 30902 units, 51 minutes take 30600 of them and the remaining 302 give 30.2 seconds.
Sexagesimal SplitSexagesimal(double value, int places, int decimals) {
  // Beyond 15 significant digits the fraction is noise.
  decimals = std::min(decimals, 15 - 2 * places);
  const double decimalScale = std::pow(10.0, decimals);
  const double scale = std::pow(60.0, places) * decimalScale;
  Sexagesimal result;
  result.degrees = std::floor(value);
  double units = std::floor((value - result.degrees) * scale + 0.5);
  // The fraction rounded up to a full degree: 48.99999999 gives 36000 units at a scale of 36000
  // and becomes 49 degrees, 0 minutes, 0.0 seconds.
  if (units >= scale) units -= scale, result.degrees += 1;
  for (int i = 0; i + 1 < places; ++i) {
    const double divisor = std::pow(60.0, places - 1 - i) * decimalScale;
    result.parts[i] = std::floor(units / divisor);
    units -= result.parts[i] * divisor;
  }
  result.parts[places - 1] = units / decimalScale;
  return result;
}

// Zero counts as north, and as east below. The callers pass the unrounded value, so a latitude of
// -0.000001 prints as 0.00000 with S.
char LatitudeLetter(double latitude) { return latitude >= 0 ? 'N' : 'S'; }
char LongitudeLetter(double longitude) { return longitude >= 0 ? 'E' : 'W'; }

std::string DecimalDegrees(double latitude, double longitude) {
  return FormatInCLocale("%.5f°%c %.5f°%c", std::fabs(latitude), LatitudeLetter(latitude), std::fabs(longitude),
                         LongitudeLetter(longitude));
}

std::string DegreesDecimalMinutes(double value, char letter) {
  const Sexagesimal s = SplitSexagesimal(std::fabs(value), 1, 4);
  return WholeNumberText(s.degrees) + FormatInCLocale("°%.4f′%c", s.parts[0], letter);
}

std::string DegreesMinutesSeconds(double value, char letter) {
  const Sexagesimal s = SplitSexagesimal(std::fabs(value), 2, 1);
  return WholeNumberText(s.degrees) + "°" + WholeNumberText(s.parts[0]) +
         FormatInCLocale("′%.1f″%c", s.parts[1], letter);
}

// The shortest Geohash (at most 18 characters) whose cells are at most `degrees` wide.
int GeohashLengthForPrecision(double degrees) {
  // A character carries 5 bits, alternating between longitude and latitude with longitude first,
  // so longitude has (5 * length + 1) / 2 of them. For 1e-6 degrees, length 11 has 28 bits and
  // cells about 1.34e-6 wide, too coarse; length 12 has 30 bits and about 3.4e-7, so 12 is
  // returned.
  for (int length = 1; length < 18; ++length) {
    if (360 / std::ldexp(1.0, (5 * length + 1) / 2) <= degrees) return length;
  }
  return 18;
}

// Blanks after the given character counts: "33UVP1234567890" -> "33U VP 12345 67890".
std::string Grouped(const std::string& text, std::initializer_list<size_t> breaks) {
  // Breaks are offsets into the original text, not group lengths, and must ascend within its size,
  // because at - from is unsigned.
  std::string grouped;
  size_t from = 0;
  for (size_t at : breaks) {
    grouped += text.substr(from, at - from) + " ";
    from = at;
  }
  return grouped + text.substr(from);
}

std::string MGRSText(double latitude, double longitude) {
  int zone;
  bool northp;
  double x, y;
  GeographicLib::UTMUPS::Forward(latitude, longitude, zone, northp, x, y);
  std::string mgrs;
  GeographicLib::MGRS::Forward(zone, northp, x, y, 5, mgrs);
  // At precision 5 a UTM reference has a two-digit zone, a band letter, two square letters and 5 +
  // 5 digits. A polar one has no zone number, hence 13 characters and breaks two places earlier.
  if (mgrs.size() == 15) return Grouped(mgrs, {3, 5, 10});
  if (mgrs.size() == 13 && zone == GeographicLib::UTMUPS::UPS) return Grouped(mgrs, {1, 3, 8});
  return mgrs;
}

std::string UTMUPSText(double latitude, double longitude) {
  int zone;
  bool northp;
  double x, y;
  GeographicLib::UTMUPS::Forward(latitude, longitude, zone, northp, x, y);
  // Truncated, not rounded, so the numbers name the metre square that holds the point: 448251.9
  // gives 448251.
  return GeographicLib::UTMUPS::EncodeZone(zone, northp, true) + " " + WholeNumberText(std::trunc(x)) + " " +
         WholeNumberText(std::trunc(y));
}

std::string BritishNationalGridText(double latitude, double longitude) {
  double x, y;
  // Off the grid there is no reference to write, so the text falls back to decimal degrees.
  if (!WGS84ToBritishNationalGrid(latitude, longitude, &x, &y)) return DecimalDegrees(latitude, longitude);
  std::string reference;
  GeographicLib::OSGB::GridReference(x, y, 5, reference);
  return reference.size() == 12 ? Grouped(reference, {2, 7}) : reference;
}

std::optional<std::string> ThreeWordAddress(double latitude, double longitude) {
  // The first call may build the converter from its data files; the local shared_ptr keeps it
  // alive during the lookup.
  const std::shared_ptr<const w3w::Converter> converter = DAVived::w3wSDK();
  if (!converter) return std::nullopt;
  return converter->wordsForPosition(latitude, longitude);
}

std::optional<std::string> OpenLocationCode(double latitude, double longitude) {
  std::string code = OLCEncode(latitude, longitude, kOLCDefaultLength);
  if (code.empty()) return std::nullopt;
  return code;
}

}  // namespace

std::optional<std::string> DAVived::stringForCoordFormatIsSrcLatLon(Vec2Cd point, int format, bool isSrcLatLon) {
  // World points are converted in place on this by-value copy, leaving longitude in x and latitude
  // in y.
  if (!isSrcLatLon) WorldToLonLatInPlace(&point);
  const double latitude = point.y;
  const double longitude = point.x;
  if (!std::isfinite(latitude) || !std::isfinite(longitude)) return std::nullopt;

  try {
    switch (format) {
      case CoordDisplayModeDecimalDegrees:
        return DecimalDegrees(latitude, longitude);
      case CoordDisplayModeDegreesDecimalMinutes:
        return DegreesDecimalMinutes(latitude, LatitudeLetter(latitude)) + " " +
               DegreesDecimalMinutes(longitude, LongitudeLetter(longitude));
      case CoordDisplayModeDegreesMinutesSeconds:
        return DegreesMinutesSeconds(latitude, LatitudeLetter(latitude)) + " " +
               DegreesMinutesSeconds(longitude, LongitudeLetter(longitude));
      case CoordDisplayModeGeohash: {
        std::string geohash;
        GeographicLib::Geohash::Forward(latitude, longitude, GeohashLengthForPrecision(1e-6), geohash);
        return geohash;
      }
      case CoordDisplayModeMGRS:
        return MGRSText(latitude, longitude);
      case CoordDisplayModeUTM:
        return UTMUPSText(latitude, longitude);
      case CoordDisplayModeSignedDecimalDegrees:
        return FormatInCLocale("%.5f° %.5f°", latitude, longitude);
      case CoordDisplayModeBritishNationalGrid:
        return BritishNationalGridText(latitude, longitude);
      case CoordDisplayModeThreeWordAddress:
        return ThreeWordAddress(latitude, longitude);
      case CoordDisplayModeOpenLocationCode:
        return OpenLocationCode(latitude, longitude);
      default:
        // CoordDisplayModeDisabled has no case, so it gives no text, like an unknown number.
        return std::nullopt;
    }
  } catch (const GeographicLib::GeographicErr&) {
    // The grid notations have ranges (latitudes beyond ±90, MGRS band limits); decimal
    // degrees can write any position.
    return DecimalDegrees(latitude, longitude);
  } catch (const std::exception&) {
    // GeographicErr derives from std::exception, so its handler has to come first; other failures
    // give no text.
    return std::nullopt;
  }
}

void DAVived::setCoordDisplayModeReader(SettingReader reader) {
  coordDisplayModeReader.store(reader, std::memory_order_release);
}

std::optional<std::string> DAVived::stringForCoord(Vec2Cd worldPoint) {
  const SettingReader reader = coordDisplayModeReader.load(std::memory_order_acquire);
  return stringForCoordFormatIsSrcLatLon(worldPoint, reader ? reader() : CoordDisplayModeDisabled, false);
}

bool DAVived::coordFormatAvailable(int format) {
  // Asks for the converter itself, which may build it on the spot. The range check below relies on
  // the order of the mode constants and accepts CoordDisplayModeDisabled.
  if (format == CoordDisplayModeThreeWordAddress) return w3wSDK() != nullptr;
  return format >= CoordDisplayModeDisabled && format <= CoordDisplayModeOpenLocationCode;
}
