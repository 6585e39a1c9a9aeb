// Open Location Codes: the cell of a position written in the 20 digits
// "23456789CFGHJMPQRVWX". Up to ten digits form pairs (latitude then longitude, base 20,
// the first pair 20° a step); the "+" separator follows the eighth; digits from the
// eleventh on refine the cell in a grid of 4 columns by 5 rows. "0" pads codes of fewer
// than eight digits ("8FW40000+"). A full code stands alone; a short one ("V75V+8Q") has
// its leading digits cut and only means something near a reference point, which this
// system does not recover: short codes are not read as positions.
//
// Letters are case-insensitive. Codes carry at most 32 digits.
//
// Thread safety: pure functions and an immutable parser; any thread.
#pragma once

#include <cstddef>
#include <string>
#include <utility>

#include "app/base/CoordInputParser.h"

struct OLCArea {
  // Degrees; the south-west and north-east corners of the cell.
  double latitudeLo = 0;
  double longitudeLo = 0;
  double latitudeHi = 0;
  double longitudeHi = 0;
  size_t codeLength = 0;

  // (latitude, longitude) of the middle of the cell, at most 90 and 180.
  std::pair<double, double> Center() const;
};

inline constexpr size_t kOLCDefaultLength = 10;

// The code of the cell holding the position, with `length` digits (at most 32). Latitude
// 90 is moved half a cell south so that its cell lies on the grid; longitude wraps into
// [−180, 180). A non-finite position gives the empty string.
std::string OLCEncode(double latitude, double longitude, size_t length);
std::string OLCEncode(double latitude, double longitude);

// The cell of a full code (the result means nothing for other texts).
OLCArea OLCDecode(const std::string& code);

bool OLCIsValid(const std::string& code);
bool OLCIsShort(const std::string& code);
bool OLCIsFull(const std::string& code);
// Digits of the code: without the separator and the padding.
size_t OLCCodeLength(const std::string& code);
// The cell height in degrees of a code of `length` digits.
double OLCPrecision(size_t length);

// Full codes exactly as given (no trimming) read as the centre of their cell, label "OLC".
class OLCCoordInputParser : public CoordInputParser {
 public:
  Result Parse(const std::string& text) const override;
};
