#include "app/base/GridCoordInputParsers.h"

#include <GeographicLib/GARS.hpp>
#include <GeographicLib/Geohash.hpp>
#include <GeographicLib/Georef.hpp>
#include <GeographicLib/OSGB.hpp>

#include <cmath>
#include <exception>

#include "base/WorldCoordinates.h"

namespace {

using Result = CoordInputParser::Result;

constexpr double kDegreesPerRadian = 57.29577951308232;
// The British National Grid's extent in metres, from its false origin.
constexpr double kGridWidth = 700000;
constexpr double kGridHeight = 1300000;

}  // namespace

CoordInputParser::Result OSGBCoordInputParser::Parse(const std::string& text) const {
  double easting = NAN, northing = NAN;
  try {
    int precision = 0;
    GeographicLib::OSGB::GridReference(text, easting, northing, precision, /*centerp=*/true);
  } catch (const std::exception&) {
    return Result{};
  }
  if (!(easting >= 0 && easting < kGridWidth && northing >= 0 && northing < kGridHeight)) return Result{};
  if (!ProjectionTransform(BritishNationalGridProjection(), WGS84Projection(), 1, &easting, &northing)) {
    return Result{};
  }
  return CoordInputParser::Reading(northing * kDegreesPerRadian, easting * kDegreesPerRadian, "OSGB");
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
