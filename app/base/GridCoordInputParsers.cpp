#include "app/base/GridCoordInputParsers.h"

#include <GeographicLib/GARS.hpp>
#include <GeographicLib/Geohash.hpp>
#include <GeographicLib/Georef.hpp>
#include <GeographicLib/OSGB.hpp>

#include <cmath>
#include <exception>

#include "app/base/BritishNationalGrid.h"

namespace {

using Result = CoordInputParser::Result;

}  // namespace

CoordInputParser::Result OSGBCoordInputParser::Parse(const std::string& text) const {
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
