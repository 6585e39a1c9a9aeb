// An RGBA colour with channels in 0..1 and a validity flag, read from CSS colour text:
// "#rgb" and "#rrggbb", rgb(), rgba(), hsl(), hsla() and the CSS Color Level 3 keywords
// (with "transparent"). Text that is none of these leaves the colour invalid; nothing is
// guessed. A default colour is opaque black and invalid.
#pragma once

#include <cstddef>
#include <string>

class Color {
 public:
  struct HSL {
    float h = 0;  // 0..1 of a full turn
    float s = 0;
    float l = 0;
  };

  Color() = default;
  Color(float red, float green, float blue, float alpha = 1.0f) : r(red), g(green), b(blue), a(alpha), valid_(true) {}

  // Parses the text between begin and end (no terminator needed, no surrounding spaces
  // allowed); true on success. A failure leaves the colour invalid, its channels
  // possibly changed.
  bool Parse(const char* begin, const char* end);

  // "#" and two lower-case hexadecimal digits for each of r, g and b; alpha is dropped.
  std::string ToHexString() const;
  HSL ToHSL() const;
  // A valid colour from hue (0..1), saturation, lightness and alpha.
  static Color FromHSL(float h, float s, float l, float a);
  // The rows of the keyword table in its search order ("transparent" last), for callers
  // that pick a stable colour by number; an invalid colour beyond the last row.
  static size_t KeywordCount();
  static Color Keyword(size_t index);
  // 0.299 r + 0.587 g + 0.114 b, clamped to 0..1.
  float Luminance() const;
  bool IsDark() const { return Luminance() < 0.5f; }

  bool valid() const { return valid_; }

  float r = 0;
  float g = 0;
  float b = 0;
  float a = 1;

 private:
  enum class ChannelKind { Unknown, Numbers, Percentages };

  static bool ParseChannel(const char*& p, const char* end, char separator, ChannelKind& kind, float& value);
  static bool ParseNumber(const char*& p, const char* end, char separator, bool isAlpha, double& value);
  bool ParseFunction(const char* p, const char* end, bool hsl, bool alpha);

  bool valid_ = false;
};
