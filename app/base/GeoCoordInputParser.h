// The geographic notations: latitude/longitude in degrees, minutes and seconds, UTM/UPS
// and MGRS. Three readings are tried in turn, the first that succeeds giving the answer:
//   1. GeographicLib's GeoCoords over the whole text (an MGRS square stands for its centre,
//      latitude comes first unless hemisphere letters say otherwise), labelled by the
//      number of elements: 1 "MGRS", 2 "LatLon", 3 "UTM/UPS";
//   2. the token reading (ParseLatLonTokens): the lexer's tokens split into a latitude and
//      a longitude, for texts with blanks inside each angle (`48° 51′ 30″ N 2° 17′ 40″ E`);
//   3. the loose MGRS reading (ParseLooseMGRS): an MGRS reference with blanks between its
//      parts (`33U VP 12345 67890`).
//
// Numbers: GeographicLib reads them through iostreams, which follow the C++ global locale
// (std::locale::global), not setlocale. The program never installs a global C++ locale,
// so a decimal comma in the user's locale cannot change a reading; keep it that way.
//
// Thread safety: stateless; any thread.
#pragma once

#include <string>

#include "app/base/CoordInputParser.h"

class GeoCoordInputParser : public CoordInputParser {
 public:
  Result Parse(const std::string& text) const override;
};

// Reading 2, labelled "LatLon". The text is split at its comma when it has one, else at
// the first blank that leaves two decodable angles. Texts of more than kMaxCoordTokens
// tokens, and texts with a second comma, are not read: no angle pair needs that many
// tokens, and trying every blank of a long text would cost quadratic time. Nor are
// longitudes beyond ±540°, which only come from grid coordinates split as angles.
CoordInputParser::Result ParseLatLonTokens(const std::string& text);
inline constexpr size_t kMaxCoordTokens = 64;

// Reading 3, labelled "MGRS".
CoordInputParser::Result ParseLooseMGRS(const std::string& text);
