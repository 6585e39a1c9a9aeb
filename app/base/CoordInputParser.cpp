#include "app/base/CoordInputParser.h"

CoordInputParserList& CoordInputParserRegistry() {
  static CoordInputParserList registry;
  return registry;
}

std::vector<CoordInputParser::Result> ParseCoordinateText(const CoordInputParserList& registry,
                                                          const std::string& text) {
  std::vector<CoordInputParser::Result> results;
  if (text.empty()) return results;
  for (const auto& parser : registry) {
    CoordInputParser::Result result = parser->Parse(text);
    if (result.valid) results.push_back(std::move(result));
  }
  return results;
}

CoordInputParser::Result CoordInputParser::Reading(double latitude, double longitude, std::string format) {
  if (!std::isfinite(latitude) || !std::isfinite(longitude)) return Result{};
  Result result;
  result.valid = true;
  result.position = {longitude, latitude};
  result.format = std::move(format);
  return result;
}
