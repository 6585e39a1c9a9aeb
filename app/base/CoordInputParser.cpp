/*
 * Builds the ordered list of notation parsers and runs a text through it. The parsers do not
 * exclude each other, so list order alone decides the order of the readings. Reading is the shared
 * way to make a valid result, and it holds the range check.
 */
#include "app/base/CoordInputParser.h"

#include "app/base/GeoCoordInputParser.h"
#include "app/base/GoogleMapsURLCoordInputParser.h"
#include "app/base/GridCoordInputParsers.h"
#include "app/base/OpenLocationCode.h"
#include "app/base/W3wCoordInputParser.h"

CoordInputParserList& CoordInputParserRegistry() {
  // Constructed empty on first use; a parse before it is filled finds nothing.
  static CoordInputParserList registry;
  return registry;
}

std::vector<CoordInputParser::Result> ParseCoordinateText(const CoordInputParserList& registry,
                                                          const std::string& text) {
  std::vector<CoordInputParser::Result> results;
  // A NUL cuts the text short for the readers that take C strings (a Georef reading of
  // "M\0..." once came out at latitude 97.5): such text is no coordinate.
  if (text.empty() || text.find('\0') != std::string::npos) return results;
  for (const auto& parser : registry) {
    CoordInputParser::Result result = parser->Parse(text);
    if (result.valid) results.push_back(std::move(result));
  }
  return results;
}

CoordInputParser::Result CoordInputParser::Reading(double latitude, double longitude, std::string format) {
  // Only latitude has a range: a longitude such as 190 passes unchanged, while NaN or infinity in
  // either gives the unrecognised answer.
  if (!std::isfinite(latitude) || !std::isfinite(longitude) || std::abs(latitude) > 90) return Result{};
  Result result;
  result.valid = true;
  result.position = {longitude, latitude};
  result.format = std::move(format);
  return result;
}

CoordInputParserList MakeCoordInputParsers(std::shared_ptr<const w3w::Converter> converter) {
  CoordInputParserList parsers;
  // Order matters: DAVived::parseCoordStringVecZoomDesc keeps only the first reading, so an
  // earlier parser wins when several recognise a text.
  parsers.push_back(std::make_unique<GeoCoordInputParser>());
  parsers.push_back(std::make_unique<OLCCoordInputParser>());
  parsers.push_back(std::make_unique<OSGBCoordInputParser>());
  parsers.push_back(std::make_unique<GARSCoordInputParser>());
  parsers.push_back(std::make_unique<GeohashCoordInputParser>());
  parsers.push_back(std::make_unique<GeorefCoordInputParser>());
  parsers.push_back(std::make_unique<GoogleMapsURLCoordInputParser>());
  parsers.push_back(std::make_unique<W3wCoordInputParser>(std::move(converter)));
  return parsers;
}
