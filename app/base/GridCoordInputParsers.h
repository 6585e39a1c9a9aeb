// Grid references and cell codes decoded by GeographicLib, each reading as the centre of
// its cell:
//   OSGBCoordInputParser     British National Grid references ("TQ 12345 67890"), "OSGB";
//                            the grid is on OSGB36, so the point is taken to WGS84 through
//                            PROJ (BritishNationalGridProjection → WGS84Projection);
//   GARSCoordInputParser     Global Area Reference System cells ("361HN37"), "GARS";
//   GeorefCoordInputParser   World Geographic Reference System codes ("GJPJ3230"), "Georef";
//   GeohashCoordInputParser  Geohashes marked with "#" ("#u09tvw0"), "Geohash": without the
//                            mark too many words and numbers would read as cells.
//
// Thread safety: stateless; any thread.
#pragma once

#include <string>

#include "app/base/CoordInputParser.h"

class OSGBCoordInputParser : public CoordInputParser {
 public:
  Result Parse(const std::string& text) const override;
};

class GARSCoordInputParser : public CoordInputParser {
 public:
  Result Parse(const std::string& text) const override;
};

class GeorefCoordInputParser : public CoordInputParser {
 public:
  Result Parse(const std::string& text) const override;
};

class GeohashCoordInputParser : public CoordInputParser {
 public:
  Result Parse(const std::string& text) const override;
};
