// The coordinate parsers of every notation in the registry's order, for tests that parse
// as the application does without touching the program-wide registry.
#pragma once

#include <memory>

#include "app/base/CoordInputParser.h"
#include "app/base/GeoCoordInputParser.h"
#include "app/base/GoogleMapsURLCoordInputParser.h"
#include "app/base/GridCoordInputParsers.h"
#include "app/base/OpenLocationCode.h"
#include "app/base/W3wCoordInputParser.h"

inline CoordInputParserList MakeCoordInputParsers(std::shared_ptr<const w3w::Converter> converter = nullptr) {
  CoordInputParserList parsers;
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
