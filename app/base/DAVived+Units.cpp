// Distances, altitudes, speeds, paces, durations, azimuths and sizes.
#include <atomic>
#include <cmath>
#include <limits>

#include "app/base/ByteCountFormatter.h"
#include "app/base/CLocaleFormat.h"
#include "app/base/DAVived.h"
#include "app/base/DisplaySettings.h"
#include "app/base/Localization.h"
#include "base/CompassPoints.h"

namespace {

constexpr double kFeetPerMeter = 3.280839895013124;
constexpr double kMilesPerMeter = 0.000621371192237334;
constexpr double kNauticalMilesPerMeter = 0.0005399568034557236;
constexpr double kKilometersPerMeter = 0.001;
// 500 ft: below it distances are in feet, above in miles or nautical miles.
constexpr double kFeetLimitMeters = 152.4;
constexpr double kMetersLimit = 1000;

std::atomic<DAVived::SettingReader> distanceUnitReader{nullptr};

int32_t DistanceUnitSetting() {
  // The pointer is loaded once, so the null test and the call see the same reader even if another
  // thread removes it in between. The acquire pairs with the release in setDistanceUnitReader:
  // whatever the installing thread wrote beforehand is visible to the reader.
  const DAVived::SettingReader reader = distanceUnitReader.load(std::memory_order_acquire);
  return reader ? reader() : DistanceUnitKilometers;
}

// Half away from zero, as the C library's round.
double RoundHalfAway(double value) { return std::round(value); }

// Whether a whole number fits the 32-bit integer that its text stands for.
bool FitsInt32(double integral) {
  // Both limits are exact as doubles, so the comparison itself does not round. NaN fails it and
  // infinities fall outside, so callers need no separate finite test before relying on the answer.
  return integral >= std::numeric_limits<int32_t>::min() && integral <= std::numeric_limits<int32_t>::max();
}
bool FitsUInt32(double integral) { return integral >= 0 && integral <= std::numeric_limits<uint32_t>::max(); }

// Long distances: kilometres, miles or nautical miles.
double MetersToLongDistanceUnits(int32_t unit, double meters) {
  if (unit == DistanceUnitKilometers) return meters * kKilometersPerMeter;
  if (unit == DistanceUnitMiles) return meters * kMilesPerMeter;
  // Any setting other than the two tested counts as nautical. DistanceUnitKeyForLongDistances and
  // speedUnitSuffix branch the same way and must stay in step, or a number would be shown with
  // another unit's name.
  return meters * kNauticalMilesPerMeter;
}

const char* DistanceUnitKeyForLongDistances(int32_t unit) {
  if (unit == DistanceUnitKilometers) return "Units.Distance.Metric.KilometersShort";
  if (unit == DistanceUnitMiles) return "Units.Distance.US.MilesShort";
  return "Units.Distance.US.NauticalMilesShort";
}

}  // namespace

void DAVived::setDistanceUnitReader(SettingReader reader) {
  distanceUnitReader.store(reader, std::memory_order_release);
}

std::string DAVived::prefixStringWithLocalizedLabel(const std::string& string, const std::string& label) {
  return LocalizedString(label) + ": " + string;
}

// ---- Distances

double DAVived::unitAdjustedDistanceUnitString(double meters, std::string* unit) {
  // One read of the setting decides both the number and its unit, so a change made by the user
  // during the call cannot pair metres with a mile label.
  const int32_t setting = DistanceUnitSetting();
  const bool metric = setting == DistanceUnitKilometers;
  const char* key;
  double value;
  // The limits are inclusive: 1000 m stays in metres, and 1500 m becomes 1.5 kilometres. Negative
  // distances also pass this test or the next, so they stay in the small unit whatever their size,
  // while NaN fails both and takes the long unit.
  if (metric && meters <= kMetersLimit) {
    value = meters, key = "Units.Distance.Metric.MetersShort";
  } else if (!metric && meters <= kFeetLimitMeters) {
    value = meters * kFeetPerMeter, key = "Units.Distance.US.FeetShort";
  } else {
    value = MetersToLongDistanceUnits(setting, meters), key = DistanceUnitKeyForLongDistances(setting);
  }
  if (unit) *unit = LocalizedString(key);
  return value;
}

std::string DAVived::stringForAdjustedDistanceRoundInt(double value, bool roundInt) {
  if (roundInt) {
    const double rounded = RoundHalfAway(value);
    // 12.5 rounds to 13 and is written whole. 0.4 rounds to 0 without being 0, so it falls through
    // to the decimal form and reads "0.4" rather than vanishing. Negative values other than those
    // near zero also end up with one decimal.
    if (value == 0 || rounded >= 1) return WholeNumberText(rounded);
    // What one decimal would write as 0.0 (an object a few centimetres from the centre)
    // reads as the 0 it rounds to.
    if (std::fabs(value) < 0.05) return WholeNumberText(0);
  }
  return FormatInCLocale("%.1f", value);
}

std::string DAVived::stringForDistanceRoundInt(double meters, bool roundInt) {
  std::string unit;
  const double value = unitAdjustedDistanceUnitString(meters, &unit);
  return stringForAdjustedDistanceRoundInt(value, roundInt) + unit;
}

std::string DAVived::stringForDistance(double meters) { return stringForDistanceRoundInt(meters, false); }

std::string DAVived::stringForDistanceRangeMinMax(double minMeters, double maxMeters) {
  std::string minUnit, maxUnit;
  const double min = unitAdjustedDistanceUnitString(minMeters, &minUnit);
  const double max = unitAdjustedDistanceUnitString(maxMeters, &maxUnit);
  // The ends are compared after conversion, in display units, which is meaningful only when the
  // units match. 950 m and 1000 m differ by 50 / 1000 = 0.05, so they collapse to their mean,
  // "~975m"; 100 m and 500 m give 0.8 and stay a range.
  if (minUnit == maxUnit && (max - min) / max < 0.1)
    return "~" + stringForAdjustedDistanceRoundInt((min + max) / 2, true) + minUnit;
  const std::string minText = stringForAdjustedDistanceRoundInt(min, true);
  const std::string maxText = stringForAdjustedDistanceRoundInt(max, true);
  if (minUnit == maxUnit) return minText + "-" + maxText + maxUnit;
  return minText + minUnit + "-" + maxText + maxUnit;
}

std::string DAVived::lineDistanceStringFromPointToPoint(Vec2Cd from, Vec2Cd to) {
  return stringForDistance(lineDistanceFromPointToPoint(from, to));
}

double DAVived::metersToPreferredDistanceUnits(double meters) {
  return MetersToLongDistanceUnits(DistanceUnitSetting(), meters);
}

// ---- Altitudes

double DAVived::metersToPreferredAltitudeUnits(double meters) {
  return DistanceUnitSetting() == DistanceUnitKilometers ? meters : meters * kFeetPerMeter;
}

std::string DAVived::altitudeUnitSuffix() {
  return LocalizedString(DistanceUnitSetting() == DistanceUnitKilometers ? "Units.Distance.Metric.MetersShort"
                                                                         : "Units.Distance.US.FeetShort");
}

std::optional<std::string> DAVived::stringForAltitude(double meters) {
  // Conversion comes before the cut, so the fraction dropped is one of the displayed unit: 100 m
  // is 328.08 ft and is written as 328, and -3.7 m becomes -3.
  const double altitude = std::trunc(metersToPreferredAltitudeUnits(meters));
  if (!std::isfinite(altitude) || !FitsInt32(altitude)) return std::nullopt;
  return WholeNumberText(altitude) + altitudeUnitSuffix();
}

std::optional<std::string> DAVived::stringForAltitudeAccuracy(double meters, double accuracy) {
  // Written as a negated comparison so that NaN, which fails every ordering test, is refused
  // together with negative values. The speed, pace, duration and azimuth texts use the same form.
  if (!(accuracy >= 0)) return std::nullopt;
  const std::optional<std::string> altitude = stringForAltitude(meters);
  const double shownAccuracy = std::trunc(metersToPreferredAltitudeUnits(accuracy));
  // An infinite accuracy passes the test at the top and is stopped here by the range check.
  if (!altitude || !FitsInt32(shownAccuracy)) return std::nullopt;
  return *altitude + " ±" + WholeNumberText(shownAccuracy);
}

std::optional<std::string> DAVived::stringForAltitudeDifference(double meters) {
  std::optional<std::string> text = stringForAltitude(meters);
  if (text && meters > 0) text->insert(0, "+");
  return text;
}

// ---- Speeds and paces

double DAVived::metersPerSecondToPreferredSpeedUnits(double metersPerSecond) {
  // Metres per second times units per metre gives units per second, and 3600 makes that hourly: 10
  // m/s is 0.01 km/s, or 36 km/h.
  return metersToPreferredDistanceUnits(metersPerSecond) * 3600;
}

std::string DAVived::speedUnitSuffix() {
  const int32_t setting = DistanceUnitSetting();
  if (setting == DistanceUnitKilometers) return LocalizedString("Units.Speed.Metric");
  if (setting == DistanceUnitMiles) return LocalizedString("Units.Speed.US");
  return LocalizedString("Units.Speed.Knots");
}

std::optional<std::string> DAVived::stringForSpeedRoundInt(double metersPerSecond, bool roundInt) {
  if (!(metersPerSecond >= 0) || !std::isfinite(metersPerSecond)) return std::nullopt;
  // Adding zero turns a negative zero (a standstill worked out as -0 / t) into zero, which
  // would otherwise read "-0.0".
  const double speed = metersPerSecondToPreferredSpeedUnits(metersPerSecond) + 0.0;
  if (!roundInt) return FormatInCLocale("%.1f", speed) + speedUnitSuffix();
  const double rounded = RoundHalfAway(speed);
  // Only the whole-number form has a range limit; the one-decimal form above has already returned
  // by now.
  if (!FitsUInt32(rounded)) return std::nullopt;
  return WholeNumberText(rounded) + speedUnitSuffix();
}

std::optional<std::string> DAVived::stringForSpeed(double metersPerSecond) {
  return stringForSpeedRoundInt(metersPerSecond, false);
}

std::optional<std::string> DAVived::stringForPaceSpeed(double metersPerSecond) {
  if (!(metersPerSecond >= 0) || !std::isfinite(metersPerSecond)) return std::nullopt;
  // Pace is the inverse of speed in units per minute: 4 m/s is 0.24 km per minute, and 1 / 0.24 is
  // written as 4.2 minutes per kilometre. The test on the next line keeps a standstill from
  // dividing by zero.
  const double unitsPerMinute = metersToPreferredDistanceUnits(metersPerSecond) * 60;
  const double pace = unitsPerMinute > 0 ? 1 / unitsPerMinute : 0;
  return FormatInCLocale("%.1f%@/%@", pace, LocalizedString("Units.PaceMinute"),
                         LocalizedString(DistanceUnitKeyForLongDistances(DistanceUnitSetting())));
}

// ---- Durations, azimuths and sizes

std::optional<std::string> DAVived::stringForDuration(double seconds) {
  if (!(seconds >= 0) || !std::isfinite(seconds)) return std::nullopt;
  const double s = std::trunc(seconds);
  // This is the total of whole minutes, not yet the remainder; hours are taken from it, and the
  // remainders follow by subtraction. 3903 s gives m = 65 and h = 1, leaving 5 minutes and 3
  // seconds, and reads "1h 5min" because seconds are dropped once there are hours.
  const double m = std::trunc(seconds / 60);
  const double h = std::trunc(m / 60);
  // Hours are the only part that can grow without bound, since minutes and seconds are remainders
  // of 60, so this one check covers them all.
  if (!FitsInt32(h)) return std::nullopt;
  const double minutes = m - 60 * h;
  const double secs = s - 60 * m;
  if (h > 0)
    return WholeNumberText(h) + LocalizedString("Units.Hour") + " " + WholeNumberText(minutes) +
           LocalizedString("Units.Minute");
  if (minutes > 0) {
    std::string text = WholeNumberText(minutes) + LocalizedString("Units.Minute");
    if (secs > 0) text += " " + WholeNumberText(secs) + LocalizedString("Units.Second");
    return text;
  }
  return WholeNumberText(secs) + LocalizedString("Units.Second");
}

std::optional<std::string> DAVived::stringForAzimuth(double degrees) {
  if (!(degrees >= 0) || !std::isfinite(degrees)) return std::nullopt;
  // Each name covers 22.5 degrees centred on its direction, and adding 0.5 before the cut rounds
  // to the nearest. 11.25 gives exactly 1, the second name, while 348.8 gives 16.002.
  const double point = std::trunc(degrees / 360 * 16 + 0.5);
  // From 348.75 degrees up the rounding reaches 16, which is north again, so it goes to slot 0.
  // Testing before the cast also keeps a huge value from overflowing the int and the slot within 0
  // to 15.
  const int slot = point >= 16 ? 0 : static_cast<int>(point);
  return FormatInCLocale("%.1f°%@", degrees, CompassPointName(slot));
}

std::string DAVived::stringForFileSize(uint64_t bytes) { return ByteCountFileStyleString(bytes); }

std::string DAVived::stringForMapSize(double megabytes) {
  const double rounded = RoundHalfAway(megabytes);
  const std::string unit = LocalizedString("Units.MegaByte");
  // 0.4 rounds to 0 and reads "~1 MB", while 0.5 already rounds to 1 and is written without the
  // tilde.
  if (rounded >= 0 && rounded < 1) return "~1 " + unit;
  return WholeNumberText(rounded) + " " + unit;
}
