// The values of the user's settings that the foundation's display texts follow. The
// settings model stores them; the texts read them through the readers the application
// shell installs (DAVived, TransliterateName).
#pragma once

#include <cstdint>

// "DistanceUnit"
enum DistanceUnit : int32_t {
  DistanceUnitKilometers = 0,
  DistanceUnitMiles = 1,
  DistanceUnitNauticalMiles = 2,
};

// "Transliteration"
enum Transliteration : int32_t {
  TransliterationNone = 0,
  TransliterationLatin = 1,
  TransliterationCyrillic = 2,
};

// "CoordDisplayMode": the format codes of the coordinate formatter.
enum CoordDisplayMode : int32_t {
  CoordDisplayModeDisabled = 0,
  CoordDisplayModeDecimalDegrees = 1,  // with hemisphere letters
  CoordDisplayModeDegreesDecimalMinutes = 2,
  CoordDisplayModeDegreesMinutesSeconds = 3,
  CoordDisplayModeGeohash = 4,
  CoordDisplayModeMGRS = 5,
  CoordDisplayModeUTM = 6,  // UTM/UPS
  CoordDisplayModeSignedDecimalDegrees = 7,
  CoordDisplayModeBritishNationalGrid = 8,
  CoordDisplayModeThreeWordAddress = 9,
  CoordDisplayModeOpenLocationCode = 10,
};
