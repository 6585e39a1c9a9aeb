/*
 * Converts positions to base-20 grid codes and back, and reads full codes as coordinates. Encoding
 * shifts latitude by 90 and longitude by 180 so that both count up from zero, then takes off one
 * digit at a time, from the largest step to the smallest; decoding adds the same steps up and
 * shifts back. OLCDecode checks nothing itself, so the parser asks OLCIsFull first and then takes
 * the centre of the decoded cell.
 */
#include "app/base/OpenLocationCode.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr char kAlphabet[] = "23456789CFGHJMPQRVWX";
constexpr char kSeparator = '+';
constexpr char kPadding = '0';
constexpr size_t kSeparatorPosition = 8;
constexpr size_t kPairDigits = 10;
// 32 digits and one separator make the 33 characters below; 32 less the eight before the separator
// leave 24 after it.
constexpr size_t kMaxDigits = 32;
constexpr size_t kMaxCodeLength = 33;
constexpr size_t kMaxAfterSeparator = 24;
constexpr double kGridCellSize = 1.25e-4;  // 20^-3 degrees: the cell of the last pair
constexpr int kGridColumns = 4;
constexpr int kGridRows = 5;

char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// The digit's value 0..19, or −1 for a character outside the alphabet.
int DigitValue(char c) {
  c = UpperAscii(c);
  for (int i = 0; i < 20; ++i) {
    if (kAlphabet[i] == c) return i;
  }
  return -1;
}

// The digits of the code: without "+", cut at the first "0" unless it starts with one.
std::string CodeDigits(const std::string& code) {
  std::string digits;
  digits.reserve(code.size());
  for (char c : code) {
    if (c != kSeparator) digits.push_back(c);
  }
  // "8FW40000+" becomes "8FW4"; the order of the two steps does not matter to the digits kept,
  // since the separator follows the padding.
  if (!digits.empty() && digits[0] != kPadding) {
    const size_t padding = digits.find(kPadding);
    if (padding != std::string::npos) digits.resize(padding);
  }
  return digits;
}

}  // namespace

std::pair<double, double> OLCArea::Center() const {
  return {std::min(latitudeLo + (latitudeHi - latitudeLo) / 2, 90.0),
          std::min(longitudeLo + (longitudeHi - longitudeLo) / 2, 180.0)};
}

// Each pair divides the step by 20 and each grid digit divides the height by 5: 2 digits give 20
// degrees, 10 give 0.000125 and 11 give 0.000025.
double OLCPrecision(size_t length) {
  if (length <= kPairDigits) return std::pow(20.0, 2.0 - static_cast<double>(length / 2));
  return kGridCellSize / std::pow(5.0, static_cast<double>(length - kPairDigits));
}

bool OLCIsValid(const std::string& code) {
  if (code.empty() || code == "+" || std::count(code.begin(), code.end(), kSeparator) != 1) return false;
  const size_t separator = code.find(kSeparator);
  if (separator % 2 != 0 || separator > kSeparatorPosition) return false;
  const size_t padding = code.find(kPadding);
  if (padding != std::string::npos) {
    // Padding replaces whole pairs, never the first, and nothing may follow the separator. In
    // "8FW40000+" it starts at 4, and the loop then requires zeros at 4 to 7.
    if (padding == 0 || padding % 2 != 0 || separator + 1 != code.size()) return false;
    for (size_t i = padding; i < kSeparatorPosition; ++i) {
      if (i >= code.size() || code[i] != kPadding) return false;
    }
  }
  const size_t afterSeparator = code.size() - separator - 1;
  if (afterSeparator == 1) return false;
  if (code.size() > kMaxCodeLength || afterSeparator > kMaxAfterSeparator) return false;
  for (char c : code) {
    if (c != kSeparator && c != kPadding && DigitValue(c) < 0) return false;
  }
  return true;
}

bool OLCIsShort(const std::string& code) { return OLCIsValid(code) && code.find(kSeparator) < kSeparatorPosition; }

bool OLCIsFull(const std::string& code) {
  if (!OLCIsValid(code) || OLCIsShort(code)) return false;
  // The first pair must stay inside latitude 180 and longitude 360 of the grid.
  const int first = DigitValue(code[0]);
  // The grid has room for 9 latitude steps and 18 longitude steps of 20 degrees, so the first
  // digit is at most "C" (8) and the second at most "V" (17).
  if (first < 0 || first * 20 >= 180) return false;
  if (code.size() > 1) {
    const int second = DigitValue(code[1]);
    if (second < 0 || second * 20 >= 360) return false;
  }
  return true;
}

size_t OLCCodeLength(const std::string& code) { return CodeDigits(code).size(); }

std::string OLCEncode(double latitude, double longitude) { return OLCEncode(latitude, longitude, kOLCDefaultLength); }

std::string OLCEncode(double latitude, double longitude, size_t length) {
  if (!std::isfinite(latitude) || !std::isfinite(longitude)) return {};
  const size_t digits = std::min(length, kMaxDigits);
  const size_t pairDigits = std::min(length, kPairDigits);

  latitude = std::max(latitude, -90.0);
  // 90 itself would open a cell beyond the pole; with ten digits it becomes 89.9999375, inside the
  // last one.
  if (!(latitude < 90)) latitude = 90 - OLCPrecision(digits) / 2;
  if (longitude < -180 || longitude >= 180) {
    // fmod rather than repeated ±360, which never ends for huge longitudes.
    longitude = std::fmod(longitude + 180, 360.0);
    // fmod keeps the sign of its first operand: −190 gives −10, then 350, and ends as 170.
    if (longitude < 0) longitude += 360;
    longitude -= 180;
  }
  latitude += 90;
  longitude += 180;

  std::string code;
  code.reserve(kMaxCodeLength);
  // Rounding can leave a remainder a hair outside its cell; the clamps keep every digit
  // inside the alphabet.
  auto digitOf = [](double value, double step, int limit) {
    return std::clamp(static_cast<int>(std::floor(value / step)), 0, limit);
  };
  double lat = latitude, lon = longitude;
  double resolution = 20;
  // For 47, 8 the shifted values are 137 and 188. Step 20 gives digits 6 and 9 ("8F") and leaves
  // 17 and 8; step 1 gives 17 and 8 ("VC"), so the code starts "8FVC".
  for (size_t written = 0; written < pairDigits; written += 2) {
    const int latDigit = digitOf(lat, resolution, 19);
    const int lonDigit = digitOf(lon, resolution, 19);
    code.push_back(kAlphabet[latDigit]);
    code.push_back(kAlphabet[lonDigit]);
    lat -= latDigit * resolution;
    lon -= lonDigit * resolution;
    if (written + 2 == kSeparatorPosition && pairDigits > kSeparatorPosition) code.push_back(kSeparator);
    resolution /= 20;
  }
  while (code.size() < kSeparatorPosition) code.push_back(kPadding);
  // Codes of up to eight digits get their separator here; longer ones got it inside the loop,
  // before the fifth pair.
  if (code.size() == kSeparatorPosition) code.push_back(kSeparator);

  if (digits > kPairDigits) {
    // The offset within the last pair's cell is taken afresh from the shifted position, not from
    // the loop's remainder, which has gathered rounding from five subtractions. Whole degrees can
    // be dropped first because a degree holds exactly 8000 cells.
    double gridLat = std::fmod(std::fmod(latitude, 1.0), kGridCellSize);
    double gridLon = std::fmod(std::fmod(longitude, 1.0), kGridCellSize);
    double height = kGridCellSize, width = kGridCellSize;
    for (size_t i = kPairDigits; i < digits; ++i) {
      height /= kGridRows;
      width /= kGridColumns;
      const int row = digitOf(gridLat, height, kGridRows - 1);
      const int column = digitOf(gridLon, width, kGridColumns - 1);
      code.push_back(kAlphabet[row * kGridColumns + column]);
      gridLat -= row * height;
      gridLon -= column * width;
    }
  }
  return code;
}

OLCArea OLCDecode(const std::string& code) {
  const std::string digits = CodeDigits(code);
  const size_t length = digits.size();
  OLCArea area;
  auto valueAt = [&digits](size_t i) { return i < digits.size() ? DigitValue(digits[i]) : -1; };

  double resolution = 20;
  for (size_t i = 0; i < std::min(length, kPairDigits); i += 2) {
    area.latitudeLo += valueAt(i) * resolution;
    // The upper corner is set again from the lower one in each round, so after the loops it bounds
    // the smallest cell reached.
    area.latitudeHi = area.latitudeLo + resolution;
    area.longitudeLo += valueAt(i + 1) * resolution;
    area.longitudeHi = area.longitudeLo + resolution;
    resolution /= 20;
  }
  if (length > kPairDigits) {
    // The pair loop divided once more after the fifth pair; multiplying by 20 restores that pair's
    // cell size, 0.000125.
    double height = resolution * 20, width = resolution * 20;
    for (size_t i = kPairDigits; i < std::min(length, kMaxDigits); ++i) {
      height /= kGridRows;
      width /= kGridColumns;
      const int value = valueAt(i);
      // Undoes row * 4 + column: the value 11 ("H") is row 2, column 3.
      area.latitudeLo += std::floor(value / static_cast<double>(kGridColumns)) * height;
      area.longitudeLo += (value % kGridColumns) * width;
      area.latitudeHi = area.latitudeLo + height;
      area.longitudeHi = area.longitudeLo + width;
    }
  }
  area.latitudeLo -= 90;
  area.latitudeHi -= 90;
  area.longitudeLo -= 180;
  area.longitudeHi -= 180;
  area.codeLength = OLCCodeLength(code);
  return area;
}

CoordInputParser::Result OLCCoordInputParser::Parse(const std::string& text) const {
  if (!OLCIsFull(text)) return Result{};
  const auto [latitude, longitude] = OLCDecode(text).Center();
  return Reading(latitude, longitude, "OLC");
}
