/*
 * Writes a byte count in two stages: the value is scaled and rounded to its unit's decimals first,
 * then ICU writes the rounded number in the device's locale.
 */
#include "app/base/ByteCountFormatter.h"

#include <unicode/locid.h>
#include <unicode/numberformatter.h>

#include <cmath>
#include <iterator>

#include "app/base/String+ICU.h"
#include "platform/ns/Locale.h"

namespace {

struct Unit {
  const char* name;
  int fractionDigits;
};

// ByteCountFileStyleString multiplies its scale by 1000 for each step along this array, so the
// units must stay in ascending order without gaps.
constexpr Unit kUnits[] = {{"KB", 0}, {"MB", 1}, {"GB", 2}, {"TB", 2}, {"PB", 2}, {"EB", 2}};

std::string NumberText(double value, int fractionDigits) {
  const std::string identifier = ns::Locale::currentLocaleIdentifier();
  UErrorCode status = U_ZERO_ERROR;
  const icu::UnicodeString text = icu::number::NumberFormatter::withLocale(icu::Locale(identifier.c_str()))
                                      .precision(icu::number::Precision::maxFraction(fractionDigits))
                                      .grouping(UNUM_GROUPING_OFF)
                                      .formatDouble(value, status)
                                      .toString(status);
  // If ICU fails, the number loses its decimals: 1.5 becomes "2".
  if (U_FAILURE(status)) return std::to_string(static_cast<long long>(std::round(value)));
  return stringWithUnicodeString(text);
}

}  // namespace

std::string ByteCountFileStyleString(uint64_t bytes) {
  if (bytes == 0) return "Zero KB";
  if (bytes == 1) return "1 byte";
  if (bytes < 1000) return std::to_string(bytes) + " bytes";

  size_t unit = 0;
  double scale = 1000;
  while (unit + 1 < std::size(kUnits) && static_cast<double>(bytes) >= scale * 1000) ++unit, scale *= 1000;
  // Rounding can reach 1000, which needs another pass: 999950 bytes round to 1000 KB, so the next
  // pass takes 0.99995 MB, rounds it to 1.0 and returns "1 MB".
  for (;;) {
    const double factor = std::pow(10.0, kUnits[unit].fractionDigits);
    const double rounded = std::round(static_cast<double>(bytes) / scale * factor) / factor;
    if (rounded >= 1000 && unit + 1 < std::size(kUnits)) {
      ++unit, scale *= 1000;
      continue;
    }
    return NumberText(rounded, kUnits[unit].fractionDigits) + " " + kUnits[unit].name;
  }
}
