/*
 * Turns CSS colour text into float channels from 0 to 1, and converts between RGB, HSL and hex
 * text. Parse marks the colour invalid, then tries the hex form, the function forms and the
 * keyword table in that order. ParseFunction passes one advancing pointer to ParseChannel and
 * ParseNumber, each of which consumes a value together with the separator after it, so the next
 * call starts at the next value. HSL text goes through FromHSL to become RGB. A failed parse
 * leaves valid_ false and the channels as they were.
 */
#include "base/Color.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "base/StringUtil.h"

namespace {

struct ColorKeyword {
  const char* name;
  // Unlike r, g and b, a is not out of 255: it is 0 or 1 and is used as it stands.
  uint8_t r, g, b, a;
  bool valid;
};

// Searched in order; channels are the CSS values out of 255.
constexpr ColorKeyword kColorKeywords[] = {
    // The basic keywords.
    {"black", 0, 0, 0, 1, true},
    {"silver", 192, 192, 192, 1, true},
    {"gray", 128, 128, 128, 1, true},
    {"white", 255, 255, 255, 1, true},
    {"maroon", 128, 0, 0, 1, true},
    {"red", 255, 0, 0, 1, true},
    {"purple", 128, 0, 128, 1, true},
    {"fuchsia", 255, 0, 255, 1, true},
    {"green", 0, 128, 0, 1, true},
    {"lime", 0, 255, 0, 1, true},
    {"olive", 128, 128, 0, 1, true},
    {"yellow", 255, 255, 0, 1, true},
    {"navy", 0, 0, 128, 1, true},
    {"blue", 0, 0, 255, 1, true},
    {"teal", 0, 128, 128, 1, true},
    {"aqua", 0, 255, 255, 1, true},
    // The extended keywords, the basic ones among them again.
    {"aliceblue", 240, 248, 255, 1, true},
    {"antiquewhite", 250, 235, 215, 1, true},
    {"aqua", 0, 255, 255, 1, true},
    {"aquamarine", 127, 255, 212, 1, true},
    {"azure", 240, 255, 255, 1, true},
    {"beige", 245, 245, 220, 1, true},
    {"bisque", 255, 228, 196, 1, true},
    {"black", 0, 0, 0, 1, true},
    {"blanchedalmond", 255, 235, 205, 1, true},
    {"blue", 0, 0, 255, 1, true},
    {"blueviolet", 138, 43, 226, 1, true},
    {"brown", 165, 42, 42, 1, true},
    {"burlywood", 222, 184, 135, 1, true},
    {"cadetblue", 95, 158, 160, 1, true},
    {"chartreuse", 127, 255, 0, 1, true},
    {"chocolate", 210, 105, 30, 1, true},
    {"coral", 255, 127, 80, 1, true},
    {"cornflowerblue", 100, 149, 237, 1, true},
    {"cornsilk", 255, 248, 220, 1, true},
    {"crimson", 220, 20, 60, 1, true},
    {"cyan", 0, 255, 255, 1, true},
    {"darkblue", 0, 0, 139, 1, true},
    {"darkcyan", 0, 139, 139, 1, true},
    {"darkgoldenrod", 184, 134, 11, 1, true},
    {"darkgray", 169, 169, 169, 1, true},
    {"darkgreen", 0, 100, 0, 1, true},
    {"darkgrey", 169, 169, 169, 1, true},
    {"darkkhaki", 189, 183, 107, 1, true},
    {"darkmagenta", 139, 0, 139, 1, true},
    {"darkolivegreen", 85, 107, 47, 1, true},
    {"darkorange", 255, 140, 0, 1, true},
    {"darkorchid", 153, 50, 204, 1, true},
    {"darkred", 139, 0, 0, 1, true},
    {"darksalmon", 233, 150, 122, 1, true},
    {"darkseagreen", 143, 188, 143, 1, true},
    {"darkslateblue", 72, 61, 139, 1, true},
    {"darkslategray", 47, 79, 79, 1, true},
    {"darkslategrey", 47, 79, 79, 1, true},
    {"darkturquoise", 0, 206, 209, 1, true},
    {"darkviolet", 148, 0, 211, 1, true},
    {"deeppink", 255, 20, 147, 1, true},
    {"deepskyblue", 0, 191, 255, 1, true},
    {"dimgray", 105, 105, 105, 1, true},
    {"dimgrey", 105, 105, 105, 1, true},
    {"dodgerblue", 30, 144, 255, 1, true},
    {"firebrick", 178, 34, 34, 1, true},
    {"floralwhite", 255, 250, 240, 1, true},
    {"forestgreen", 34, 139, 34, 1, true},
    {"fuchsia", 255, 0, 255, 1, true},
    {"gainsboro", 220, 220, 220, 1, true},
    {"ghostwhite", 248, 248, 255, 1, true},
    {"gold", 255, 215, 0, 1, true},
    {"goldenrod", 218, 165, 32, 1, true},
    {"gray", 128, 128, 128, 1, true},
    {"green", 0, 128, 0, 1, true},
    {"greenyellow", 173, 255, 47, 1, true},
    {"grey", 128, 128, 128, 1, true},
    {"honeydew", 240, 255, 240, 1, true},
    {"hotpink", 255, 105, 180, 1, true},
    {"indianred", 205, 92, 92, 1, true},
    {"indigo", 75, 0, 130, 1, true},
    {"ivory", 255, 255, 240, 1, true},
    {"khaki", 240, 230, 140, 1, true},
    {"lavender", 230, 230, 250, 1, true},
    {"lavenderblush", 255, 240, 245, 1, true},
    {"lawngreen", 124, 252, 0, 1, true},
    {"lemonchiffon", 255, 250, 205, 1, true},
    {"lightblue", 173, 216, 230, 1, true},
    {"lightcoral", 240, 128, 128, 1, true},
    {"lightcyan", 224, 255, 255, 1, true},
    {"lightgoldenrodyellow", 250, 250, 210, 1, true},
    {"lightgray", 211, 211, 211, 1, true},
    {"lightgreen", 144, 238, 144, 1, true},
    {"lightgrey", 211, 211, 211, 1, true},
    {"lightpink", 255, 182, 193, 1, true},
    {"lightsalmon", 255, 160, 122, 1, true},
    {"lightseagreen", 32, 178, 170, 1, true},
    {"lightskyblue", 135, 206, 250, 1, true},
    {"lightslategray", 119, 136, 153, 1, true},
    {"lightslategrey", 119, 136, 153, 1, true},
    {"lightsteelblue", 176, 196, 222, 1, true},
    {"lightyellow", 255, 255, 224, 1, true},
    {"lime", 0, 255, 0, 1, true},
    {"limegreen", 50, 205, 50, 1, true},
    {"linen", 250, 240, 230, 1, true},
    {"magenta", 255, 0, 255, 1, true},
    {"maroon", 128, 0, 0, 1, true},
    {"mediumaquamarine", 102, 205, 170, 1, true},
    {"mediumblue", 0, 0, 205, 1, true},
    {"mediumorchid", 186, 85, 211, 1, true},
    {"mediumpurple", 147, 112, 219, 1, true},
    {"mediumseagreen", 60, 179, 113, 1, true},
    {"mediumslateblue", 123, 104, 238, 1, true},
    {"mediumspringgreen", 0, 250, 154, 1, true},
    {"mediumturquoise", 72, 209, 204, 1, true},
    {"mediumvioletred", 199, 21, 133, 1, true},
    {"midnightblue", 25, 25, 112, 1, true},
    {"mintcream", 245, 255, 250, 1, true},
    {"mistyrose", 255, 228, 225, 1, true},
    {"moccasin", 255, 228, 181, 1, true},
    {"navajowhite", 255, 222, 173, 1, true},
    {"navy", 0, 0, 128, 1, true},
    {"oldlace", 253, 245, 230, 1, true},
    {"olive", 128, 128, 0, 1, true},
    {"olivedrab", 107, 142, 35, 1, true},
    {"orange", 255, 165, 0, 1, true},
    {"orangered", 255, 69, 0, 1, true},
    {"orchid", 218, 112, 214, 1, true},
    {"palegoldenrod", 238, 232, 170, 1, true},
    {"palegreen", 152, 251, 152, 1, true},
    {"paleturquoise", 175, 238, 238, 1, true},
    {"palevioletred", 219, 112, 147, 1, true},
    {"papayawhip", 255, 239, 213, 1, true},
    {"peachpuff", 255, 218, 185, 1, true},
    {"peru", 205, 133, 63, 1, true},
    {"pink", 255, 192, 203, 1, true},
    {"plum", 221, 160, 221, 1, true},
    {"powderblue", 176, 224, 230, 1, true},
    {"purple", 128, 0, 128, 1, true},
    {"red", 255, 0, 0, 1, true},
    {"rosybrown", 188, 143, 143, 1, true},
    {"royalblue", 65, 105, 225, 1, true},
    {"saddlebrown", 139, 69, 19, 1, true},
    {"salmon", 250, 128, 114, 1, true},
    {"sandybrown", 244, 164, 96, 1, true},
    {"seagreen", 46, 139, 87, 1, true},
    {"seashell", 255, 245, 238, 1, true},
    {"sienna", 160, 82, 45, 1, true},
    {"silver", 192, 192, 192, 1, true},
    {"skyblue", 135, 206, 235, 1, true},
    {"slateblue", 106, 90, 205, 1, true},
    {"slategray", 112, 128, 144, 1, true},
    {"slategrey", 112, 128, 144, 1, true},
    {"snow", 255, 250, 250, 1, true},
    {"springgreen", 0, 255, 127, 1, true},
    {"steelblue", 70, 130, 180, 1, true},
    {"tan", 210, 180, 140, 1, true},
    {"teal", 0, 128, 128, 1, true},
    {"thistle", 216, 191, 216, 1, true},
    {"tomato", 255, 99, 71, 1, true},
    {"turquoise", 64, 224, 208, 1, true},
    {"violet", 238, 130, 238, 1, true},
    {"wheat", 245, 222, 179, 1, true},
    {"white", 255, 255, 255, 1, true},
    {"whitesmoke", 245, 245, 245, 1, true},
    {"yellow", 255, 255, 0, 1, true},
    {"yellowgreen", 154, 205, 50, 1, true},
    {"transparent", 0, 0, 0, 0, true},
};

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Moves the caller's own pointer, as the other parsing helpers do. After a failure the pointer may
// rest in the middle of a value, so callers give up the whole parse instead of trying again from
// there.
void SkipSpace(const char*& p, const char* end) {
  while (p < end && IsSpace(*p)) ++p;
}

// A case-insensitive match of a function name and its "(" at the start of the text.
bool StartsWithFunction(const char* begin, const char* end, base::StringPiece name) {
  // The length is compared first, so that the piece made from begin never reaches past end.
  return static_cast<size_t>(end - begin) >= name.length() &&
         base::EqualsLowercaseAscii(base::StringPiece(begin, name.length()), name);
}

// Up to nine fraction digits count; the rest are consumed. False without a digit.
bool ParseFraction(const char*& p, const char* end, double& fraction) {
  // The digits are added to what fraction already holds, so the caller sets it first: ParseNumber
  // passes 12 for "12.5" and gets 12.5 back.
  if (p == end || !IsDigit(*p)) return false;
  double scale = 0.1;
  for (int counted = 0; p < end && IsDigit(*p); ++p, ++counted) {
    if (counted < 9) {
      fraction += (*p - '0') * scale;
      scale /= 10;
    }
  }
  return true;
}

uint8_t HexByte(float channel) {
  double value = std::round(static_cast<double>(channel) * 255.0);
  // Written as a negated comparison so that NaN, which compares false with everything, also gives
  // 0 and never reaches the cast.
  if (!(value > 0)) return 0;
  return value > 255 ? 255 : static_cast<uint8_t>(value);
}

}  // namespace

// Reads one channel as a value from 0 to 1 and consumes the separator after it. kind carries the
// notation from channel to channel: the first one of an rgb form settles it, and later ones must
// agree, so "10%, 20, 30" and "10, 20%, 30" both fail. A sign is accepted, and a negative value
// becomes 0.
bool Color::ParseChannel(const char*& p, const char* end, char separator, ChannelKind& kind, float& value) {
  SkipSpace(p, end);
  bool negative = false;
  if (p < end && (*p == '+' || *p == '-')) {
    negative = *p == '-';
    ++p;
  }
  if (p == end || !IsDigit(*p)) return false;
  int integer = 0;
  // Capping at every digit keeps a long run of digits from overflowing the int. The cap does not
  // disturb percentages, since those are cut to 100 below anyway.
  for (; p < end && IsDigit(*p); ++p) integer = std::min(integer * 10 + (*p - '0'), 255);

  bool percentage = false;
  double fraction = 0;
  if (kind == ChannelKind::Numbers) {
    if (p < end && (*p == '%' || *p == '.')) return false;
  } else if (p < end && *p == '.') {
    ++p;
    // A fraction is accepted only in a percentage: "12.5%" gives 0.125, while "12.5" fails for
    // want of the "%".
    if (!ParseFraction(p, end, fraction) || p == end || *p != '%') return false;
    ++p;
    percentage = true;
  } else if (p < end && *p == '%') {
    ++p;
    percentage = true;
  }

  if (percentage) {
    kind = ChannelKind::Percentages;
    value = negative ? 0.0f : static_cast<float>(std::min(integer + fraction, 100.0) / 100.0);
  } else if (kind == ChannelKind::Percentages) {
    // A plain number after a percentage, or in the saturation or lightness of an HSL form, is
    // refused.
    return false;
  } else {
    kind = ChannelKind::Numbers;
    value = negative ? 0.0f : static_cast<float>(integer) / 255.0f;
  }
  SkipSpace(p, end);
  if (p == end || *p != separator) return false;
  ++p;
  return true;
}

// Reads a hue or an alpha and consumes the separator after it. The two differ only in range: alpha
// is held to 0 to 1, while a hue keeps its sign and size for ParseFunction to wrap. A "%" is not
// consumed, so it fails the separator check.
bool Color::ParseNumber(const char*& p, const char* end, char separator, bool isAlpha, double& value) {
  SkipSpace(p, end);
  bool negative = false;
  if (p < end && (*p == '+' || *p == '-')) {
    negative = *p == '-';
    ++p;
  }
  double number = 0;
  // Collected in a double, so many digits lose precision but cannot overflow an integer.
  for (; p < end && IsDigit(*p); ++p) number = number * 10 + (*p - '0');
  if (p < end && *p == '.') {
    ++p;
    if (!ParseFraction(p, end, number)) return false;
  }
  SkipSpace(p, end);
  if (p == end || *p != separator) return false;
  ++p;
  if (isAlpha)
    value = negative ? 0.0 : std::min(number, 1.0);
  else
    value = negative ? -number : number;
  return true;
}

// Expects p just past the opening bracket. Values gather in locals and are stored only once the
// whole text has matched, so a failure halfway leaves the channels untouched.
bool Color::ParseFunction(const char* p, const char* end, bool hsl, bool alpha) {
  // HSL starts out as Percentages because its hue goes through ParseNumber and cannot settle the
  // notation; saturation and lightness must then carry "%".
  ChannelKind kind = hsl ? ChannelKind::Percentages : ChannelKind::Unknown;
  // The third value ends at a comma when an alpha follows and at the closing bracket otherwise, so
  // a missing or an extra alpha fails here.
  const char last = alpha ? ',' : ')';
  float channels[3] = {0, 0, 0};
  double hue = 0;
  double alphaValue = 1;
  if (hsl) {
    if (!ParseNumber(p, end, ',', false, hue)) return false;
    if (!ParseChannel(p, end, ',', kind, channels[1])) return false;
  } else {
    if (!ParseChannel(p, end, ',', kind, channels[0])) return false;
    if (!ParseChannel(p, end, ',', kind, channels[1])) return false;
  }
  if (!ParseChannel(p, end, last, kind, channels[2])) return false;
  if (alpha && !ParseNumber(p, end, ')', true, alphaValue)) return false;
  // Nothing may follow the closing bracket, not even a space.
  if (p != end) return false;

  if (hsl) {
    // Wraps the hue into one turn in either direction: for -30 the floor is -1, which gives 330,
    // and 390 becomes 30. FromHSL takes it as a fraction of a turn, so it is divided by 360.
    hue -= std::floor(hue / 360.0) * 360.0;
    *this = FromHSL(static_cast<float>(hue / 360.0), channels[1], channels[2], static_cast<float>(alphaValue));
  } else {
    r = channels[0];
    g = channels[1];
    b = channels[2];
    a = static_cast<float>(alphaValue);
    valid_ = true;
  }
  return true;
}

bool Color::Parse(const char* begin, const char* end) {
  // Cleared before any check, so that each early return reports an invalid colour even if this
  // object held a valid one.
  valid_ = false;
  if (!begin || begin >= end) return false;
  const size_t length = static_cast<size_t>(end - begin);

  if (*begin == '#') {
    // Three or six digits after the "#"; forms with alpha digits are refused.
    if (length != 4 && length != 7) return false;
    int digits[6];
    for (size_t i = 1; i < length; ++i) {
      digits[i - 1] = base::HexDigitValue(begin[i]);
      if (digits[i - 1] < 0) return false;
    }
    if (length == 4) {
      // Multiplying by 17 doubles the digit, as the short form means: in "#f80" the 8 becomes 136,
      // the same as hex 88.
      r = static_cast<float>(digits[0] * 17) / 255.0f;
      g = static_cast<float>(digits[1] * 17) / 255.0f;
      b = static_cast<float>(digits[2] * 17) / 255.0f;
    } else {
      r = static_cast<float>(digits[0] * 16 + digits[1]) / 255.0f;
      g = static_cast<float>(digits[2] * 16 + digits[3]) / 255.0f;
      b = static_cast<float>(digits[4] * 16 + digits[5]) / 255.0f;
    }
    a = 1.0f;
    valid_ = true;
    return true;
  }

  // Each offset is the length of the matched name with its bracket. Because the bracket is part of
  // the name, "rgb(" cannot match "rgba(" text, and a space before the bracket is not accepted.
  if (StartsWithFunction(begin, end, "rgba(")) return ParseFunction(begin + 5, end, false, true);
  if (StartsWithFunction(begin, end, "rgb(")) return ParseFunction(begin + 4, end, false, false);
  if (StartsWithFunction(begin, end, "hsla(")) return ParseFunction(begin + 5, end, true, true);
  if (StartsWithFunction(begin, end, "hsl(")) return ParseFunction(begin + 4, end, true, false);

  // No keyword is longer than this.
  char lower[32];
  // The limit leaves room for the terminating NUL; longer text cannot be a keyword.
  if (length >= sizeof(lower)) return false;
  for (size_t i = 0; i < length; ++i) {
    unsigned char c = static_cast<unsigned char>(begin[i]);
    // A NUL inside the text would end the strcmp below early and let "red" followed by a NUL and
    // more text pass as "red".
    if (c == 0 || c >= 128) return false;
    lower[i] = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  }
  lower[length] = '\0';
  for (size_t i = 0; i < std::size(kColorKeywords); ++i) {
    if (strcmp(kColorKeywords[i].name, lower) == 0) {
      *this = Keyword(i);
      return valid_;
    }
  }
  return false;
}

// Counts table entries, not distinct names: the basic keywords are listed twice, with equal
// values, so a search that stops at the first match loses nothing.
size_t Color::KeywordCount() { return std::size(kColorKeywords); }

// The index is a position in the table, as Parse uses it; one past the end gives a
// default-constructed Color.
Color Color::Keyword(size_t index) {
  Color color;
  if (index >= std::size(kColorKeywords)) return color;
  const ColorKeyword& keyword = kColorKeywords[index];
  color.r = keyword.r / 255.0f;
  color.g = keyword.g / 255.0f;
  color.b = keyword.b / 255.0f;
  color.a = keyword.a;
  color.valid_ = keyword.valid;
  return color;
}

std::string Color::ToHexString() const {
  // Room for "#", six digits and the NUL. HexByte never exceeds 255, so each channel takes exactly
  // two digits; alpha is left out.
  char text[8];
  snprintf(text, sizeof(text), "#%02x%02x%02x", HexByte(r), HexByte(g), HexByte(b));
  return text;
}

// The hue comes out as a fraction of a turn, from 0 to 1, the form FromHSL takes.
Color::HSL Color::ToHSL() const {
  float max = std::max({r, g, b});
  float min = std::min({r, g, b});
  HSL hsl;
  hsl.l = (max + min) / 2;
  // A grey has no hue, and d would be 0 in the divisions below, so h and s keep their initial
  // values.
  if (r == g && g == b) return hsl;
  float d = max - min;
  hsl.s = hsl.l < 0.5f ? d / (max + min) : d / (2 - max - min);
  // Each of these is the channel's distance below the maximum, as a sixth of the spread, plus one
  // half. The halves cancel when two are subtracted, leaving an offset of at most a sixth of a
  // turn from the strongest channel's own hue: 0 for red, 1/3 for green, 2/3 for blue.
  float dr = ((max - r) / 6 + d / 2) / d;
  float dg = ((max - g) / 6 + d / 2) / d;
  float db = ((max - b) / 6 + d / 2) / d;
  if (r >= g && r >= b)
    hsl.h = db - dg;
  else if (r <= g && g >= b)
    hsl.h = 1.0f / 3 + dr - db;
  else
    hsl.h = 2.0f / 3 + dg - dr;
  // Hues just below red come out negative: magenta (1, 0, 1) gives 1/2 - 2/3 = -1/6, which wraps
  // to 5/6.
  if (hsl.h < 0) hsl.h += 1;
  if (hsl.h > 1) hsl.h -= 1;
  return hsl;
}

// q and p are the highest and lowest channel values, and each channel follows one curve between
// them, shifted by a third of a turn. The turn is scaled to 3, so that shift is 1. For h 0.5, s 1
// and l 0.5, q is 1, p is 0 and t is 1.5: red reads the curve at 2.5 and gets 0, green at 1.5 and
// blue at 0.5 get 1, which is cyan. With s 0, q equals p and the result is grey.
Color Color::FromHSL(float h, float s, float l, float a) {
  float q = l < 0.5f ? l * (1 + s) : l + s - l * s;
  float p = 2 * l - q;
  auto channel = [p, q](float t) {
    if (t < 0)
      t += 3;
    else if (t > 3)
      t -= 3;
    if (t < 0.5f) return p + (q - p) * 2 * t;
    if (t < 1.5f) return q;
    if (t < 2) return p + (q - p) * (4 - 2 * t);
    return p;
  };
  float t = 3 * h;
  return Color(channel(t + 1), channel(t), channel(t - 1), a);
}

// The weights add up to 1, so white gives 1 and pure red 0.299. Alpha plays no part, and the clamp
// covers channels outside 0 to 1.
float Color::Luminance() const { return std::clamp(0.299f * r + 0.587f * g + 0.114f * b, 0.0f, 1.0f); }
