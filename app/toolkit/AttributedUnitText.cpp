/*
 * Splits the text at spaces and appends each piece to the result in one or two styled runs. Where
 * a piece has its first letter, mark or bracket decides its look: nowhere means a number, at the
 * start a word, further in a number followed by its unit. MakeStyle works out sizes and colours
 * once per call, and nothing is kept between calls.
 */
#include "app/toolkit/AttributedUnitText.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cmath>
#include <string_view>

#include "app/base/String+NSStringExtras.h"
#include "app/toolkit/UIColor+OVColors.h"
#include "platform/ns/String.h"

namespace {

constexpr std::string_view kHairSpace = "\u200A";

// Letters (with their combining marks) and brackets start the unit part of a piece.
bool IsUnitCharacter(UChar32 c) {
  // The range check comes first so that the cast to char cannot cut a larger code point down to a
  // bracket. Signs such as "%" and "°" are not unit characters: "20°C" splits into "20°" and "C".
  if (c < 0x80 && std::string_view("()[]{}").find(static_cast<char>(c)) != std::string_view::npos) return true;
  return (U_GET_GC_MASK(c) & (U_GC_L_MASK | U_GC_M_MASK)) != 0;
}

// The byte offset of the first unit character; npos when there is none.
size_t FindUnitCharacter(std::string_view text) {
  int32_t i = 0;
  const int32_t length = static_cast<int32_t>(text.size());
  while (i < length) {
    const int32_t start = i;
    UChar32 c;
    // Moves i past the character, hence the saved start. Malformed bytes give a negative c, which
    // is skipped, so bad input cannot stall the loop.
    U8_NEXT(reinterpret_cast<const uint8_t*>(text.data()), i, length, c);
    if (c >= 0 && IsUnitCharacter(c)) return static_cast<size_t>(start);
  }
  return std::string_view::npos;
}

struct Style {
  std::shared_ptr<const ui::Color> main;
  std::shared_ptr<const ui::Color> secondary;
  double size;        // the number's
  double mediumSize;  // a "±" number's
  double unitSize;
  double smallUnitSize;  // an all upper-case unit's
};

Style MakeStyle(double pointSize, bool darkContent) {
  Style style;
  if (darkContent) {
    style.main = ui::Color::blackColor();
    style.secondary = ui::Color::grayColor();
  } else {
    style.main = ovOverlayTextColor();
    style.secondary = ui::Color::colorWithWhiteAlpha(0.8f, 1);
  }
  // Units are about half the number's size but at least 12, and upper-case ones 2 less but at
  // least 10. For 30 points: half is 15, the unit 15, the small unit 13 and the "±" size 22.5. For
  // 17 points: half is 9, the unit 12, the small unit 10.
  const double half = std::trunc(pointSize * 0.5 + 0.5);
  style.size = pointSize;
  style.unitSize = half < 12 ? std::max(half + 2, 12.0) : half;
  style.smallUnitSize = std::max(style.unitSize - 2, 10.0);
  style.mediumSize = (style.unitSize + pointSize) / 2;
  return style;
}

}  // namespace

ui::AttributedString attStringForNumUnitStringPointSizeDarkContent(const std::string& text, double pointSize,
                                                                   bool darkContent) {
  ui::AttributedString result;
  if (text.empty()) return result;
  const Style style = MakeStyle(pointSize, darkContent);
  const ui::TextAttributes number{ui::Font::boldSystemFontOfSize(style.size), style.main};

  std::string_view rest = text;
  for (;;) {
    const size_t blank = rest.find(' ');
    const std::string piece = trim(rest.substr(0, blank));
    // Tests the result, not the loop count, so leading spaces are dropped while doubled ones
    // inside the text survive as empty pieces.
    if (!result.empty()) result.appendString(" ");

    const size_t unitStart = FindUnitCharacter(piece);
    if (unitStart == std::string_view::npos) {
      if (piece.starts_with("±")) {
        result.appendString(piece, {ui::Font::boldSystemFontOfSize(style.mediumSize), style.main});
      } else {
        result.appendString(piece, number);
      }
    } else if (unitStart == 0) {
      // A word standing alone, like the "min" of "5 min", keeps the full size and main colour and
      // is merely not bold.
      result.appendString(piece, {ui::Font::systemFontOfSize(style.size), style.main});
    } else {
      const std::string unit = trim(std::string_view(piece).substr(unitStart));
      // Equal to its own upper-case form means no lower-case letters: "KM" gets the small size,
      // "km" the normal one.
      const double unitSize = ns::uppercase(unit) == unit ? style.smallUnitSize : style.unitSize;
      result.appendString(trim(std::string_view(piece).substr(0, unitStart)), number);
      result.appendString(kHairSpace);
      result.appendString(unit, {ui::Font::boldSystemFontOfSize(unitSize), style.secondary});
    }

    if (blank == std::string_view::npos) break;
    rest.remove_prefix(blank + 1);
  }
  return result;
}
