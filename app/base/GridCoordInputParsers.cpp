#include "app/base/GridCoordInputParsers.h"

#include <GeographicLib/GARS.hpp>
#include <GeographicLib/Geohash.hpp>
#include <GeographicLib/Georef.hpp>
#include <GeographicLib/OSGB.hpp>

#include <cmath>
#include <exception>

#include "app/base/AsciiCharacterClasses.h"
#include "app/base/BritishNationalGrid.h"

namespace {

using Result = CoordInputParser::Result;

// GeographicLib throws on a text of another notation, and an exception costs more than
// the whole parse, while every text the search types goes past each reader. The checks
// below turn away only texts the library would refuse: characters and lengths its
// notation never has.
//
// Two square letters, then as many northing as easting digits, at most 11 each; blanks
// anywhere are skipped.
bool HasOSGBShape(const std::string& text) {
  size_t count = 0;
  for (char c : text) {
    if (IsCSpace(c)) continue;
    if (count < 2 ? !IsAsciiLetter(c) : !IsAsciiDigit(c)) return false;
    ++count;
  }
  return count >= 2 && count % 2 == 0 && count <= 2 + 2 * 11;
}

// Three digits of the longitude band, two letters of the latitude band, then optionally
// the quadrant and keypad digits.
bool HasGARSShape(const std::string& text) {
  if (text.size() < 5 || text.size() > 7) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    if (i == 3 || i == 4 ? !IsAsciiLetter(text[i]) : !IsAsciiDigit(text[i])) return false;
  }
  return true;
}

// Two tile letters, optionally two degree letters, then an even count of minute digits.
// Four letters and one more character pass: the library reads that character as nothing.
bool HasGeorefShape(const std::string& text) {
  if (text.size() < 2 || text.size() == 3) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    if (i < 4 ? !IsAsciiLetter(text[i]) : text.size() > 5 && !IsAsciiDigit(text[i])) return false;
  }
  return text.size() <= 5 || text.size() % 2 == 0;
}

}  // namespace

CoordInputParser::Result OSGBCoordInputParser::Parse(const std::string& text) const {
  if (!HasOSGBShape(text)) return Result{};
  double easting = NAN, northing = NAN;
  try {
    int precision = 0;
    GeographicLib::OSGB::GridReference(text, easting, northing, precision, /*centerp=*/true);
  } catch (const std::exception&) {
    return Result{};
  }
  double latitude = NAN, longitude = NAN;
  if (!BritishNationalGridToWGS84(easting, northing, &latitude, &longitude)) return Result{};
  return CoordInputParser::Reading(latitude, longitude, "OSGB");
}

CoordInputParser::Result GARSCoordInputParser::Parse(const std::string& text) const {
  if (!HasGARSShape(text)) return Result{};
  try {
    double latitude = NAN, longitude = NAN;
    int precision = 0;
    GeographicLib::GARS::Reverse(text, latitude, longitude, precision, /*centerp=*/true);
    return CoordInputParser::Reading(latitude, longitude, "GARS");
  } catch (const std::exception&) {
    return Result{};
  }
}

CoordInputParser::Result GeorefCoordInputParser::Parse(const std::string& text) const {
  if (!HasGeorefShape(text)) return Result{};
  try {
    double latitude = NAN, longitude = NAN;
    int precision = 0;
    GeographicLib::Georef::Reverse(text, latitude, longitude, precision, /*centerp=*/true);
    return CoordInputParser::Reading(latitude, longitude, "Georef");
  } catch (const std::exception&) {
    return Result{};
  }
}

CoordInputParser::Result GeohashCoordInputParser::Parse(const std::string& text) const {
  // "#" alone would decode as the whole world's cell, centred on (0, 0): no position.
  if (text.size() < 2 || text[0] != '#') return Result{};
  try {
    double latitude = NAN, longitude = NAN;
    int length = 0;
    GeographicLib::Geohash::Reverse(text.substr(1), latitude, longitude, length, /*centerp=*/true);
    return CoordInputParser::Reading(latitude, longitude, "Geohash");
  } catch (const std::exception&) {
    return Result{};
  }
}
