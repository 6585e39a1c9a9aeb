// Positions typed, pasted or imported as free text. Each text notation is one
// CoordInputParser; the program-wide registry holds one parser of every notation in a
// fixed order, and ParseCoordinateText offers a text to all of them: every parser that
// recognises it adds a reading, so one text can stand for several positions, each
// labelled with its notation.
//
// Thread safety: the registry is filled once, before the first parse, and only read
// afterwards. Parse changes no parser state, so any number of threads may parse at once
// (the search on the main thread, CSV import on a background queue).
#pragma once

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "base/Geometry.h"

class CoordInputParser {
 public:
  // One reading of a text. A default-made Result is the "not recognised" answer.
  struct Result {
    bool valid = false;
    // Longitude in x, latitude in y, degrees on WGS84.
    Vec2Cd position = {NAN, NAN};
    // The map zoom the text asks for; NaN when it carries none.
    double zoom = NAN;
    // The label of the notation that recognised the text ("LatLon", "MGRS", "OLC" ...).
    std::string format;
  };

  virtual ~CoordInputParser() = default;
  // Never throws: a text the notation does not recognise gives Result{}.
  virtual Result Parse(const std::string& text) const = 0;

  // A valid reading without zoom; Result{} when latitude or longitude is not finite or
  // the latitude lies off the globe.
  static Result Reading(double latitude, double longitude, std::string format);
};

using CoordInputParserList = std::vector<std::unique_ptr<CoordInputParser>>;

namespace w3w {
class Converter;
}

// One parser of every notation in the registry's fixed order: geographic, Open Location
// Code, British National Grid, GARS, Geohash, Georef, web map links and three-word
// addresses, the last reading through `converter` (null: that notation reads nothing).
CoordInputParserList MakeCoordInputParsers(std::shared_ptr<const w3w::Converter> converter);

// The one registry of the program: empty until the formatting side fills it at start-up,
// then never changed; destroyed with its parsers at exit.
CoordInputParserList& CoordInputParserRegistry();

// Every valid reading of the text by the parsers of the list, in list order. An empty
// text, or one holding a NUL, asks no parser and gives no reading.
std::vector<CoordInputParser::Result> ParseCoordinateText(const CoordInputParserList& registry,
                                                          const std::string& text);
