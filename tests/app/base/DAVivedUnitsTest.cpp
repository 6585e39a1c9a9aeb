/*
 * Pins the exact texts that DAVived writes for distances, altitudes, speeds, paces, durations,
 * azimuths and sizes. The chosen distance unit is shared state: a test sets it with
 * SetDistanceUnit before the calls that depend on it, and the suffix, the factor and the switch to
 * a larger unit follow from it. Results that may be missing pass through OrNil, so that a refused
 * value compares as "nil". The last test repeats some of the calls from four threads at once.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>
#include <vector>

#include "app/base/DAVived.h"
#include "platform/ns/Locale.h"
#include "tests/app/base/DAVivedTestSupport.h"

namespace {

using testsupport::OrNil;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Unscoped, so the names convert to the int that the rows hold, and a row can also carry a value
// outside the list, such as 7.
enum { Metric = 0, US = 1, Nautical = 2 };

class DAVivedUnitsTest : public testsupport::DAVivedTest {};

TEST_F(DAVivedUnitsTest, DistancesInAllThreeUnits) {
  struct Row {
    int unit;
    double meters;
    bool roundInt;
    const char* expected;
  };
  // The unit is chosen from the unrounded length: 152.5 m is 500.3 ft, just past the switch, so it
  // is divided by 1609.344 to 0.095 and written as 0.1mi, or by 1852 to 0.082 and written as
  // 0.1nmi.
  const Row rows[] = {
      {Metric, 0, false, "0.0m"},         {Metric, 0, true, "0m"},
      {Metric, 999.94, false, "999.9m"},  {Metric, 1000, false, "1000.0m"},  // the switch is above 1000 m
      {Metric, 1000, true, "1000m"},      {Metric, 1000.01, false, "1.0km"},
      {Metric, 12345, false, "12.3km"},   {Metric, 12500, true, "13km"},  // half away from zero
      {Metric, 0.4, true, "0.4m"},                                        // rounds to 0: one decimal
      {Metric, 0.6, true, "1m"},          {US, 152.4, false, "500.0ft"},  // the switch is above 500 ft
      {US, 152.5, false, "0.1mi"},        {US, 100, true, "328ft"},
      {US, 1609.344, false, "1.0mi"},     {Nautical, 152.4, false, "500.0ft"},
      {Nautical, 152.5, false, "0.1nmi"}, {Nautical, 1852, false, "1.0nmi"},
      {7, 1852, false, "1.0nmi"},  // any other unit value is nautical
  };
  for (const Row& row : rows) {
    SetDistanceUnit(row.unit);
    EXPECT_EQ(DAVived::stringForDistanceRoundInt(row.meters, row.roundInt), row.expected)
        << "unit " << row.unit << ", " << row.meters << " m";
  }
  // The loop leaves the unit at 7, so metric has to be set again here.
  SetDistanceUnit(Metric);
  EXPECT_EQ(DAVived::stringForDistance(1000.01), "1.0km");
}

TEST_F(DAVivedUnitsTest, UnitAdjustedDistanceAndPreferredUnits) {
  std::string unit;
  SetDistanceUnit(US);
  // 152.4 / 0.3048 = 500 sits exactly on the switch and stays in feet; the suffix comes back
  // through the pointer.
  EXPECT_DOUBLE_EQ(DAVived::unitAdjustedDistanceUnitString(152.4, &unit), 500);
  EXPECT_EQ(unit, "ft");
  // A caller that has no use for the suffix may pass null.
  EXPECT_DOUBLE_EQ(DAVived::unitAdjustedDistanceUnitString(1609.344, nullptr), 1);
  EXPECT_DOUBLE_EQ(DAVived::metersToPreferredDistanceUnits(1609.344), 1);
  SetDistanceUnit(Nautical);
  EXPECT_DOUBLE_EQ(DAVived::metersToPreferredDistanceUnits(1852), 1);
  SetDistanceUnit(Metric);
  EXPECT_DOUBLE_EQ(DAVived::metersToPreferredDistanceUnits(1500), 1.5);
  // Below the switch the number stays in metres, where 1500 m above became 1.5.
  EXPECT_DOUBLE_EQ(DAVived::unitAdjustedDistanceUnitString(999, &unit), 999);
  EXPECT_EQ(unit, "m");
}

// The input is already converted and the text carries no suffix. Rounding to a whole number gives
// way to one decimal when a nonzero value would become 0, so 0.4 stays "0.4".
TEST_F(DAVivedUnitsTest, AdjustedDistanceNumbers) {
  EXPECT_EQ(DAVived::stringForAdjustedDistanceRoundInt(0, true), "0");
  EXPECT_EQ(DAVived::stringForAdjustedDistanceRoundInt(0.4, true), "0.4");
  // One decimal would write 0.0: the whole 0 it rounds to, as for 0 itself.
  EXPECT_EQ(DAVived::stringForAdjustedDistanceRoundInt(0.04, true), "0");
  // The sign goes too: neither "-0" nor "-0.0" is written.
  EXPECT_EQ(DAVived::stringForAdjustedDistanceRoundInt(-0.04, true), "0");
  EXPECT_EQ(DAVived::stringForAdjustedDistanceRoundInt(0.05, true), "0.1");
  EXPECT_EQ(DAVived::stringForAdjustedDistanceRoundInt(0.04, false), "0.0");
  EXPECT_EQ(DAVived::stringForAdjustedDistanceRoundInt(0.6, true), "1");
  // Negative values keep one decimal even when a whole number is asked for.
  EXPECT_EQ(DAVived::stringForAdjustedDistanceRoundInt(-2, true), "-2.0");
  // Half goes away from zero; printf's "%.0f" would round this tie to the even 2.
  EXPECT_EQ(DAVived::stringForAdjustedDistanceRoundInt(2.5, true), "3");
  EXPECT_EQ(DAVived::stringForAdjustedDistanceRoundInt(2.5, false), "2.5");
}

TEST_F(DAVivedUnitsTest, HugeDistanceIsWrittenInFullNotThroughAnInteger) {
  // 1e20 is past the range of a 64-bit integer but exact as a double, so each digit of the text is
  // defined.
  EXPECT_EQ(DAVived::stringForAdjustedDistanceRoundInt(1e20, true), "100000000000000000000");
  EXPECT_EQ(DAVived::stringForAdjustedDistanceRoundInt(-0.0, true), "0");
}

// Ends that lie close together collapse to their midpoint, (950 + 1000) / 2 = 975. Otherwise each
// end picks its own unit and is rounded to a whole number, and a unit that both share is written
// once, after the second.
TEST_F(DAVivedUnitsTest, DistanceRanges) {
  SetDistanceUnit(Metric);
  EXPECT_EQ(DAVived::stringForDistanceRangeMinMax(950, 1000), "~975m");
  EXPECT_EQ(DAVived::stringForDistanceRangeMinMax(900, 1500), "900m-2km");
  EXPECT_EQ(DAVived::stringForDistanceRangeMinMax(100, 500), "100-500m");
  EXPECT_EQ(DAVived::stringForDistanceRangeMinMax(2000, 5000), "2-5km");
  SetDistanceUnit(US);
  // 100 m is 328.1 ft, below the switch, while 3000 m is 1.86 mi and rounds to 2.
  EXPECT_EQ(DAVived::stringForDistanceRangeMinMax(100, 3000), "328ft-2mi");
}

TEST_F(DAVivedUnitsTest, Altitudes) {
  struct Row {
    int unit;
    double meters;
    const char* expected;
  };
  // Altitudes are cut toward zero, not rounded: 1234.9 gives 1234 and -12.7 gives -12. What is cut
  // to 0 loses its minus sign. Nautical shares feet with US, and there is no switch to a larger
  // unit.
  const Row rows[] = {
      {Metric, 1234.9, "1234m"}, {Metric, -12.7, "-12m"}, {Metric, -0.4, "0m"},       {US, 100, "328ft"},
      {Nautical, 100, "328ft"},  {Metric, kNaN, "nil"},   {Metric, kInfinity, "nil"}, {US, -kInfinity, "nil"},
  };
  for (const Row& row : rows) {
    SetDistanceUnit(row.unit);
    EXPECT_EQ(OrNil(DAVived::stringForAltitude(row.meters)), row.expected) << row.unit << ", " << row.meters;
  }
  SetDistanceUnit(US);
  EXPECT_DOUBLE_EQ(DAVived::metersToPreferredAltitudeUnits(1), 3.280839895013124);
  EXPECT_EQ(DAVived::altitudeUnitSuffix(), "ft");
  SetDistanceUnit(Metric);
  EXPECT_DOUBLE_EQ(DAVived::metersToPreferredAltitudeUnits(1), 1);
  EXPECT_EQ(DAVived::altitudeUnitSuffix(), "m");
}

// Altitude and accuracy are converted and cut separately, so in feet 10 m becomes 32.8 and then
// ±32. Zero is a valid accuracy; a negative one makes the whole text nil.
TEST_F(DAVivedUnitsTest, AltitudesWithAccuracyAndDifferences) {
  SetDistanceUnit(Metric);
  EXPECT_EQ(OrNil(DAVived::stringForAltitudeAccuracy(1234.9, 5.7)), "1234m ±5");
  EXPECT_EQ(OrNil(DAVived::stringForAltitudeAccuracy(1234.9, 0)), "1234m ±0");
  EXPECT_EQ(OrNil(DAVived::stringForAltitudeAccuracy(1234.9, -1)), "nil");
  // A gain carries an explicit plus sign, while zero has no sign at all.
  EXPECT_EQ(OrNil(DAVived::stringForAltitudeDifference(12.3)), "+12m");
  EXPECT_EQ(OrNil(DAVived::stringForAltitudeDifference(-12.3)), "-12m");
  EXPECT_EQ(OrNil(DAVived::stringForAltitudeDifference(0)), "0m");
  EXPECT_EQ(OrNil(DAVived::stringForAltitudeDifference(kNaN)), "nil");
  SetDistanceUnit(US);
  EXPECT_EQ(OrNil(DAVived::stringForAltitudeAccuracy(100, 10)), "328ft ±32");
}

// Converting a double that does not fit into an int is undefined behaviour in C++, so the range
// has to be checked before the cast, for the altitude and for the accuracy alike.
TEST_F(DAVivedUnitsTest, UnknownOrOutOfRangeAltitudeGivesNilNotAnIntegerConversion) {
  SetDistanceUnit(Metric);
  EXPECT_EQ(OrNil(DAVived::stringForAltitudeAccuracy(kNaN, 5)), "nil");
  EXPECT_EQ(OrNil(DAVived::stringForAltitudeAccuracy(100, kNaN)), "nil");
  EXPECT_EQ(OrNil(DAVived::stringForAltitudeAccuracy(100, 1e12)), "nil");
  EXPECT_EQ(OrNil(DAVived::stringForAltitude(3e9)), "nil");
  // The largest 32-bit int plus a fraction still fits, because the fraction is cut off.
  EXPECT_EQ(OrNil(DAVived::stringForAltitude(2147483647.9)), "2147483647m");
}

TEST_F(DAVivedUnitsTest, Speeds) {
  struct Row {
    int unit;
    double metersPerSecond;
    bool roundInt;
    const char* expected;
  };
  // Factors at work: 10 m/s is 36 km/h, 22.37 mph or 19.44 kn, and 10.2 m/s is 36.72 km/h, rounded
  // to 37. Negative speeds are refused, but -0.0 is not below zero and counts as standing still.
  // The upper limit applies to the whole-number form; with a decimal the same 1e12 is written out.
  const Row rows[] = {
      {Metric, 10, false, "36.0km/h"},
      {Metric, 10.2, true, "37km/h"},
      {Metric, 0, true, "0km/h"},
      {Metric, -0.0, false, "0.0km/h"},  // a standstill, never "-0.0"
      {Metric, -0.0, true, "0km/h"},
      {US, 10, false, "22.4mph"},
      {Nautical, 10, false, "19.4kn"},
      {Metric, -0.1, false, "nil"},
      {Metric, kNaN, false, "nil"},
      {Metric, kInfinity, true, "nil"},
      {Metric, 1e12, true, "nil"},  // beyond the whole number the text stands for
      {Metric, 1e12, false, "3600000000000.0km/h"},
  };
  for (const Row& row : rows) {
    SetDistanceUnit(row.unit);
    EXPECT_EQ(OrNil(DAVived::stringForSpeedRoundInt(row.metersPerSecond, row.roundInt)), row.expected)
        << row.unit << ", " << row.metersPerSecond << " m/s";
  }
  SetDistanceUnit(US);
  EXPECT_EQ(OrNil(DAVived::stringForSpeed(10)), "22.4mph");
  EXPECT_EQ(DAVived::speedUnitSuffix(), "mph");
  // The expected value is cut to twelve decimals, hence a tolerance in place of EXPECT_DOUBLE_EQ.
  EXPECT_NEAR(DAVived::metersPerSecondToPreferredSpeedUnits(10), 22.369362920544, 1e-9);
}

// Each speed is written as unit length over seconds, so the pace can be read off: 1000 m in 300 s
// is 5 minutes per km. Speed 0 gives 0.0 and not the infinity of a division by zero.
TEST_F(DAVivedUnitsTest, Paces) {
  SetDistanceUnit(Metric);
  EXPECT_EQ(OrNil(DAVived::stringForPaceSpeed(1000.0 / 300)), "5.0min/km");
  EXPECT_EQ(OrNil(DAVived::stringForPaceSpeed(0)), "0.0min/km");
  EXPECT_EQ(OrNil(DAVived::stringForPaceSpeed(-1)), "nil");
  EXPECT_EQ(OrNil(DAVived::stringForPaceSpeed(kNaN)), "nil");
  SetDistanceUnit(US);
  EXPECT_EQ(OrNil(DAVived::stringForPaceSpeed(1609.344 / 480)), "8.0min/mi");
  SetDistanceUnit(Nautical);
  EXPECT_EQ(OrNil(DAVived::stringForPaceSpeed(1852.0 / 240)), "4.0min/nmi");
}

TEST_F(DAVivedUnitsTest, Durations) {
  struct Row {
    double seconds;
    const char* expected;
  };
  // At most two units are written and the rest is dropped: 3725 s is 1 h 2 min 5 s and loses its 5
  // s. Zero minutes stay after hours, as in "1h 0min", but zero seconds after minutes do not, as
  // in "2min".
  const Row rows[] = {
      {3600, "1h 0min"}, {3725, "1h 2min"}, {59.9, "59s"}, {61, "1min 1s"},    {120, "2min"},
      {0, "0s"},         {-1, "nil"},       {kNaN, "nil"}, {kInfinity, "nil"},
  };
  for (const Row& row : rows) EXPECT_EQ(OrNil(DAVived::stringForDuration(row.seconds)), row.expected) << row.seconds;
}

TEST_F(DAVivedUnitsTest, HugeDurationGivesNilNotAnIntegerConversion) {
  EXPECT_EQ(OrNil(DAVived::stringForDuration(1e20)), "nil");
  // The hour count has to fit a signed 32-bit int: this is the last one that does, and one hour
  // more gives nil.
  EXPECT_EQ(OrNil(DAVived::stringForDuration(2147483647.0 * 3600)), "2147483647h 0min");
  EXPECT_EQ(OrNil(DAVived::stringForDuration(2147483648.0 * 3600)), "nil");
}

TEST_F(DAVivedUnitsTest, Azimuths) {
  struct Row {
    double degrees;
    const char* expected;
  };
  // Sixteen sectors of 22.5° are centred on their directions, so N runs from 348.75 up to, but not
  // including, 11.25. Both edges are exact ties in binary and go to the even digit, 11.2 and
  // 348.8. A full turn is not taken off the number: 720 stays 720.0, though its sector is found as
  // for 0.
  const Row rows[] = {
      {0, "0.0°N"},        {11.24, "11.2°N"},  {11.25, "11.2°NNE"}, {90, "90.0°E"}, {348.74, "348.7°NNW"},
      {348.75, "348.8°N"}, {359.9, "359.9°N"}, {720, "720.0°N"},    {-0.1, "nil"},  {kNaN, "nil"},
  };
  for (const Row& row : rows) EXPECT_EQ(OrNil(DAVived::stringForAzimuth(row.degrees)), row.expected) << row.degrees;
}

TEST_F(DAVivedUnitsTest, MapAndFileSizes) {
  // A size that rounds to 0 MB is written as "~1 MB"; 0.5 already rounds up to a plain 1.
  EXPECT_EQ(DAVived::stringForMapSize(0), "~1 MB");
  EXPECT_EQ(DAVived::stringForMapSize(0.4), "~1 MB");
  EXPECT_EQ(DAVived::stringForMapSize(0.5), "1 MB");
  EXPECT_EQ(DAVived::stringForMapSize(12.4), "12 MB");

  struct Row {
    uint64_t bytes;
    const char* expected;
  };
  // Units step by 1000, and the step follows rounding: 999499 is 999 KB, while 999500 would be
  // 1000 KB and becomes 1 MB. KB has no decimals, MB up to one and GB and EB up to two, with
  // trailing zeros dropped.
  const Row rows[] = {
      {0, "Zero KB"},    {1, "1 byte"},           {999, "999 bytes"},       {1000, "1 KB"},
      {1499, "1 KB"},    {999499, "999 KB"},      {999500, "1 MB"},         {1500000, "1.5 MB"},
      {2000000, "2 MB"}, {1234567890, "1.23 GB"}, {UINT64_MAX, "18.45 EB"},
  };
  ns::Locale::setCurrentLocaleIdentifier("en_US");
  for (const Row& row : rows) EXPECT_EQ(DAVived::stringForFileSize(row.bytes), row.expected) << row.bytes;
  ns::Locale::setCurrentLocaleIdentifier("de_DE");
  EXPECT_EQ(DAVived::stringForFileSize(1500000), "1,5 MB");
  // The locale is shared by the whole process, so it is reset for later tests. The checks above
  // are EXPECTs, which do not return early and skip this.
  ns::Locale::setCurrentLocaleIdentifier(std::nullopt);
}

TEST_F(DAVivedUnitsTest, PrefixWithLocalizedLabel) {
  EXPECT_EQ(DAVived::prefixStringWithLocalizedLabel("12m", "Units.Hour"), "h: 12m");
  // A key without a translation serves as its own label.
  EXPECT_EQ(DAVived::prefixStringWithLocalizedLabel("12m", "No.Such.Key"), "No.Such.Key: 12m");
}

TEST_F(DAVivedUnitsTest, UnitTextsFromSeveralThreads) {
  SetDistanceUnit(0);
  // One slot per thread, so no two threads write the same element. The vector is not resized while
  // they run, and it is read after the joins.
  std::vector<int> failures(4, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t, &failures] {
      for (int i = 0; i < 200; ++i) {
        // The input alternates between 12345 and 13345 m, so a text mixed up between threads would
        // show as a mismatch.
        if (DAVived::stringForDistance(12345 + i % 2 * 1000) != (i % 2 ? "13.3km" : "12.3km")) ++failures[t];
        if (DAVived::stringForDuration(3725) != "1h 2min") ++failures[t];
        if (DAVived::stringForCoordFormatIsSrcLatLon({-0.1246, 51.5007}, 8, true) != "TQ 30269 79640") ++failures[t];
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures, std::vector<int>(4, 0));
}

}  // namespace
