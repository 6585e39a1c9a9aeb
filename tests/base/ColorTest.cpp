/*
 * Checks colour parsing, formatting and conversion against literal tables. Most tests go through
 * Parsed, which turns text into a Color, and then look at valid(), the float components or
 * ToHexString. The keyword table is compared with the parser's own table in both directions, so a
 * colour added or altered on one side shows up. Components are floats where 1 stands for byte 255,
 * hence the many divisions by 255 in the expected values.
 */
#include "base/Color.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

namespace {

// Drops Parse's own result, so callers learn of a failure through valid(). The end pointer stops
// before the string's terminator, and embedded NUL bytes are passed on as part of the text.
Color Parsed(const std::string& text) {
  Color color;
  color.Parse(text.data(), text.data() + text.size());
  return color;
}

// The CSS Color Level 3 keywords with their standard values.
const struct {
  // Both strings are lower case: the hex text is compared directly with ToHexString, which writes
  // lower-case digits, and the upper-case spelling of the name is derived in the test.
  const char* name;
  const char* hex;
} kKeywords[] = {
    {"aliceblue", "#f0f8ff"},
    {"antiquewhite", "#faebd7"},
    {"aqua", "#00ffff"},
    {"aquamarine", "#7fffd4"},
    {"azure", "#f0ffff"},
    {"beige", "#f5f5dc"},
    {"bisque", "#ffe4c4"},
    {"black", "#000000"},
    {"blanchedalmond", "#ffebcd"},
    {"blue", "#0000ff"},
    {"blueviolet", "#8a2be2"},
    {"brown", "#a52a2a"},
    {"burlywood", "#deb887"},
    {"cadetblue", "#5f9ea0"},
    {"chartreuse", "#7fff00"},
    {"chocolate", "#d2691e"},
    {"coral", "#ff7f50"},
    {"cornflowerblue", "#6495ed"},
    {"cornsilk", "#fff8dc"},
    {"crimson", "#dc143c"},
    {"cyan", "#00ffff"},
    {"darkblue", "#00008b"},
    {"darkcyan", "#008b8b"},
    {"darkgoldenrod", "#b8860b"},
    {"darkgray", "#a9a9a9"},
    {"darkgreen", "#006400"},
    {"darkgrey", "#a9a9a9"},
    {"darkkhaki", "#bdb76b"},
    {"darkmagenta", "#8b008b"},
    {"darkolivegreen", "#556b2f"},
    {"darkorange", "#ff8c00"},
    {"darkorchid", "#9932cc"},
    {"darkred", "#8b0000"},
    {"darksalmon", "#e9967a"},
    {"darkseagreen", "#8fbc8f"},
    {"darkslateblue", "#483d8b"},
    {"darkslategray", "#2f4f4f"},
    {"darkslategrey", "#2f4f4f"},
    {"darkturquoise", "#00ced1"},
    {"darkviolet", "#9400d3"},
    {"deeppink", "#ff1493"},
    {"deepskyblue", "#00bfff"},
    {"dimgray", "#696969"},
    {"dimgrey", "#696969"},
    {"dodgerblue", "#1e90ff"},
    {"firebrick", "#b22222"},
    {"floralwhite", "#fffaf0"},
    {"forestgreen", "#228b22"},
    {"fuchsia", "#ff00ff"},
    {"gainsboro", "#dcdcdc"},
    {"ghostwhite", "#f8f8ff"},
    {"gold", "#ffd700"},
    {"goldenrod", "#daa520"},
    {"gray", "#808080"},
    {"green", "#008000"},
    {"greenyellow", "#adff2f"},
    {"grey", "#808080"},
    {"honeydew", "#f0fff0"},
    {"hotpink", "#ff69b4"},
    {"indianred", "#cd5c5c"},
    {"indigo", "#4b0082"},
    {"ivory", "#fffff0"},
    {"khaki", "#f0e68c"},
    {"lavender", "#e6e6fa"},
    {"lavenderblush", "#fff0f5"},
    {"lawngreen", "#7cfc00"},
    {"lemonchiffon", "#fffacd"},
    {"lightblue", "#add8e6"},
    {"lightcoral", "#f08080"},
    {"lightcyan", "#e0ffff"},
    {"lightgoldenrodyellow", "#fafad2"},
    {"lightgray", "#d3d3d3"},
    {"lightgreen", "#90ee90"},
    {"lightgrey", "#d3d3d3"},
    {"lightpink", "#ffb6c1"},
    {"lightsalmon", "#ffa07a"},
    {"lightseagreen", "#20b2aa"},
    {"lightskyblue", "#87cefa"},
    {"lightslategray", "#778899"},
    {"lightslategrey", "#778899"},
    {"lightsteelblue", "#b0c4de"},
    {"lightyellow", "#ffffe0"},
    {"lime", "#00ff00"},
    {"limegreen", "#32cd32"},
    {"linen", "#faf0e6"},
    {"magenta", "#ff00ff"},
    {"maroon", "#800000"},
    {"mediumaquamarine", "#66cdaa"},
    {"mediumblue", "#0000cd"},
    {"mediumorchid", "#ba55d3"},
    {"mediumpurple", "#9370db"},
    {"mediumseagreen", "#3cb371"},
    {"mediumslateblue", "#7b68ee"},
    {"mediumspringgreen", "#00fa9a"},
    {"mediumturquoise", "#48d1cc"},
    {"mediumvioletred", "#c71585"},
    {"midnightblue", "#191970"},
    {"mintcream", "#f5fffa"},
    {"mistyrose", "#ffe4e1"},
    {"moccasin", "#ffe4b5"},
    {"navajowhite", "#ffdead"},
    {"navy", "#000080"},
    {"oldlace", "#fdf5e6"},
    {"olive", "#808000"},
    {"olivedrab", "#6b8e23"},
    {"orange", "#ffa500"},
    {"orangered", "#ff4500"},
    {"orchid", "#da70d6"},
    {"palegoldenrod", "#eee8aa"},
    {"palegreen", "#98fb98"},
    {"paleturquoise", "#afeeee"},
    {"palevioletred", "#db7093"},
    {"papayawhip", "#ffefd5"},
    {"peachpuff", "#ffdab9"},
    {"peru", "#cd853f"},
    {"pink", "#ffc0cb"},
    {"plum", "#dda0dd"},
    {"powderblue", "#b0e0e6"},
    {"purple", "#800080"},
    {"red", "#ff0000"},
    {"rosybrown", "#bc8f8f"},
    {"royalblue", "#4169e1"},
    {"saddlebrown", "#8b4513"},
    {"salmon", "#fa8072"},
    {"sandybrown", "#f4a460"},
    {"seagreen", "#2e8b57"},
    {"seashell", "#fff5ee"},
    {"sienna", "#a0522d"},
    {"silver", "#c0c0c0"},
    {"skyblue", "#87ceeb"},
    {"slateblue", "#6a5acd"},
    {"slategray", "#708090"},
    {"slategrey", "#708090"},
    {"snow", "#fffafa"},
    {"springgreen", "#00ff7f"},
    {"steelblue", "#4682b4"},
    {"tan", "#d2b48c"},
    {"teal", "#008080"},
    {"thistle", "#d8bfd8"},
    {"tomato", "#ff6347"},
    {"turquoise", "#40e0d0"},
    {"violet", "#ee82ee"},
    {"wheat", "#f5deb3"},
    {"white", "#ffffff"},
    {"whitesmoke", "#f5f5f5"},
    {"yellow", "#ffff00"},
    {"yellowgreen", "#9acd32"},
};

// Works in two passes. The first walks the parser's table and looks each colour up among the
// listed values, which catches a wrong extra row; the second parses each listed name, which
// catches a missing or wrong one.
TEST(ColorTest, EveryKeywordHasItsStandardValue) {
  // Every row of the parser's own table ("transparent" last) is a colour listed here.
  std::set<std::string> listed;
  // Names that share a value, such as aqua and cyan, fall together in the set, so the lookup below
  // expects a count of 1 and not the number of names.
  for (const auto& keyword : kKeywords) listed.insert(keyword.hex);
  // Strictly greater, because the parser's table has at least the "transparent" row on top of the
  // names listed here.
  ASSERT_GT(Color::KeywordCount(), std::size(kKeywords));
  // Stopping one short leaves out the last row, "transparent", whose colour is not among the
  // listed values.
  for (size_t i = 0; i + 1 < Color::KeywordCount(); ++i)
    EXPECT_EQ(listed.count(Color::Keyword(i).ToHexString()), 1u) << i;
  // An index one past the last row must give an invalid colour.
  EXPECT_FALSE(Color::Keyword(Color::KeywordCount()).valid());
  for (const auto& keyword : kKeywords) {
    SCOPED_TRACE(keyword.name);
    Color color = Parsed(keyword.name);
    Color hex = Parsed(keyword.hex);
    ASSERT_TRUE(color.valid());
    EXPECT_EQ(color.ToHexString(), keyword.hex);
    // Compared exactly, without a tolerance: a name and its hex form must give the very same
    // floats, not just the same byte after rounding.
    EXPECT_EQ(color.r, hex.r);
    EXPECT_EQ(color.g, hex.g);
    EXPECT_EQ(color.b, hex.b);
    EXPECT_EQ(color.a, 1.0f);
    std::string upper = keyword.name;
    // Keywords match whatever their case, so "RED" must give the same colour as "red".
    for (char& c : upper) c = static_cast<char>(toupper(c));
    EXPECT_EQ(Parsed(upper).ToHexString(), keyword.hex);
  }
}

// Pins the accepted syntax and what happens to values out of range. Numbers and percentages are
// clamped, so 300 and 200% both give 1 and -5 gives 0, while hues wrap: -120 + 360 and 600 - 360
// are both 240, which is blue. An rgba alpha left empty after its comma counts as 0.
TEST(ColorTest, AcceptedForms) {
  const struct {
    const char* text;
    // Expected components from 0 to 1. A short hex form doubles each digit, so "#a0b" is aa, 00,
    // bb; "+51" is 51 / 255 = 0.2; and HSL(120, 100%, 25%) has a green of 0.25 * (1 + 1) = 0.5.
    float r, g, b, a;
  } cases[] = {
      {"#FfF", 1, 1, 1, 1},
      {"#000", 0, 0, 0, 1},
      {"#1a2B3c", 0x1a / 255.0f, 0x2b / 255.0f, 0x3c / 255.0f, 1},
      {"#a0b", 0xaa / 255.0f, 0x00, 0xbb / 255.0f, 1},
      {"RGB(255, 0, 0)", 1, 0, 0, 1},
      {"rgb(50%, 0%, 100%)", 0.5f, 0, 1, 1},
      {"rgb(50%,0%,100%)", 0.5f, 0, 1, 1},
      {"rgb(12.5%,0.25%,100.0%)", 0.125f, 0.0025f, 1, 1},
      {"rgb(200%,0%,0%)", 1, 0, 0, 1},
      {"rgb(300, 0, 0)", 1, 0, 0, 1},
      {"rgb(-5, 0, 0)", 0, 0, 0, 1},
      {"rgb(+51,0,0)", 0.2f, 0, 0, 1},
      {"rgb( 1 ,\t2 ,\n3\r)", 1 / 255.0f, 2 / 255.0f, 3 / 255.0f, 1},
      {"rgba(0,0,0,1.5)", 0, 0, 0, 1},
      {"rgba(0,0,0,)", 0, 0, 0, 0},
      {"rgba(0,0,0,-0.5)", 0, 0, 0, 0},
      {"RGBA(255,255,255,.25)", 1, 1, 1, 0.25f},
      {"rgba(10%,20%,30%,0.5)", 0.1f, 0.2f, 0.3f, 0.5f},
      {"hsl(-120, 100%, 50%)", 0, 0, 1, 1},
      {"hsl(-120,100%,50%)", 0, 0, 1, 1},
      {"hsl(240, 100%, 50%)", 0, 0, 1, 1},
      {"hsl(600, 100%, 50%)", 0, 0, 1, 1},
      {"hsl(0,100%,50%)", 1, 0, 0, 1},
      {"HSL(120, 100%, 25%)", 0, 0.5f, 0, 1},
      {"hsl(0, 0%, 50%)", 0.5f, 0.5f, 0.5f, 1},
      {"hsla(120, 100%, 25%, 0.5)", 0, 0.5f, 0, 0.5f},
      {"hsla(60,100%,50%,2)", 1, 1, 0, 1},
      {"Transparent", 0, 0, 0, 0},
      {"red", 1, 0, 0, 1},
      {"gray", 128 / 255.0f, 128 / 255.0f, 128 / 255.0f, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Color color = Parsed(c.text);
    ASSERT_TRUE(color.valid());
    // The tolerance absorbs float rounding yet is far below one byte step, 1 / 255 or about
    // 0.0039, so a value off by one still fails.
    EXPECT_NEAR(color.r, c.r, 1e-6);
    EXPECT_NEAR(color.g, c.g, 1e-6);
    EXPECT_NEAR(color.b, c.b, 1e-6);
    EXPECT_NEAR(color.a, c.a, 1e-6);
  }
}

TEST(ColorTest, MalformedTextIsInvalid) {
  // These are std::string and not char pointers because two cases contain a NUL byte and need
  // their explicit length of 4. The list also fixes strict limits: no space outside the brackets
  // or before the opening one, no mixing of percentages and plain numbers in rgb, no fractions in
  // plain rgb numbers, and none of the four- or eight-digit hex forms.
  const std::string cases[] = {
      "",
      "#",
      "#12345",
      "#12g",
      "#1234",
      "#12345678",
      " red",
      "red ",
      "re d",
      "rebeccapurple",
      "unknown",
      "rgb(1,2)",
      "rgb(1,2,3",
      "rgb(1,2,3) ",
      " rgb(1,2,3)",
      "rgb (1,2,3)",
      "rgb(1,2,3,4)",
      "rgba(1,2,3)",
      "rgb(50%, 0, 0)",
      "rgb(0, 50%, 0)",
      "rgb(1.5,0,0)",
      "rgb(50.%,0%,0%)",
      "rgb(,0,0)",
      "rgb(a,0,0)",
      "rgb(1;2;3)",
      "rgb(1,2,3)x",
      "rgba(0,0,0,.)",
      "rgba(0,0,0,1 1)",
      "hsl(0, 100, 50%)",
      "hsl(120deg,100%,50%)",
      "hsl(0,100%,50)",
      "hsla(0,100%,50%)",
      "hsl(0,100%,50%,1)",
      "rgb()",
      "rgb(",
      "rgb",
      std::string("re\0d", 4),
      std::string("red\0", 4),
      "r\xC3\xA9"
      "d",
      "\xFF",
  };
  for (const std::string& text : cases) {
    SCOPED_TRACE(testing::Message() << '"' << text << '"');
    Color color = Parsed(text);
    EXPECT_FALSE(color.valid());
  }
}

// A Color object can be parsed into repeatedly, so a failure must not leave the previous colour
// looking valid.
TEST(ColorTest, FailedParseClearsAnEarlierColour) {
  Color color;
  const char* red = "red";
  ASSERT_TRUE(color.Parse(red, red + 3));
  const char* bad = "#12g";
  EXPECT_FALSE(color.Parse(bad, bad + 4));
  EXPECT_FALSE(color.valid());
  // Both pointers are the same, which makes an empty range; it fails although the letters of "red"
  // lie behind it.
  EXPECT_FALSE(color.Parse(red, red));
}

TEST(ColorTest, ParseReadsOnlyTheGivenRange) {
  // The ranges are "tan" at 0 to 3 and "#fff" at 4 to 8. One byte too many would make "tanx" or
  // "#fffz", which are both malformed, so an overrun shows as a failed parse.
  const char text[] = "tanx#fffz";
  Color color;
  ASSERT_TRUE(color.Parse(text, text + 3));
  EXPECT_EQ(color.ToHexString(), "#d2b48c");
  ASSERT_TRUE(color.Parse(text + 4, text + 8));
  EXPECT_EQ(color.ToHexString(), "#ffffff");
}

// An unset colour has the same components as real black, so code must ask valid() to tell the two
// apart. Constructing from three components gives a valid colour.
TEST(ColorTest, DefaultIsInvalidOpaqueBlack) {
  Color color;
  EXPECT_FALSE(color.valid());
  EXPECT_EQ(color.ToHexString(), "#000000");
  EXPECT_EQ(color.a, 1.0f);
  EXPECT_TRUE(Color(0.1f, 0.2f, 0.3f).valid());
}

TEST(ColorTest, HexStringRoundsAndClamps) {
  // 0.5 * 255 is 127.5, which rounds up to 128, or 80 in hex.
  EXPECT_EQ(Color(1, 0.5f, 0).ToHexString(), "#ff8000");
  EXPECT_EQ(Color(2, -1, 0.999f).ToHexString(), "#ff00ff");
  // Bytes are rounded, not truncated: 0.49 goes to 00 and 254.51 to ff. The alpha of 0 leaves no
  // trace in the string.
  EXPECT_EQ(Color(1 / 255.0f, 0.49f / 255.0f, 254.51f / 255.0f, 0).ToHexString(), "#0100ff");
}

// Hue is a fraction of a full turn, not degrees: lime is 120 / 360 = 1/3 and fuchsia 300 / 360 =
// 5/6. For "#ff8000" it is 60 * 128 / 255 = 30.1176 degrees. Greys have no hue of their own and
// report 0 for both hue and saturation.
TEST(ColorTest, HslConversions) {
  const struct {
    const char* text;
    float h, s, l;
  } cases[] = {
      {"red", 0, 1, 0.5f},
      {"lime", 1 / 3.0f, 1, 0.5f},
      {"blue", 2 / 3.0f, 1, 0.5f},
      {"gray", 0, 0, 128 / 255.0f},
      {"white", 0, 0, 1},
      {"fuchsia", 5 / 6.0f, 1, 0.5f},
      {"navy", 2 / 3.0f, 1, 64 / 255.0f},
      {"#ff8000", 30.1176f / 360, 1, 0.5f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Color color = Parsed(c.text);
    Color::HSL hsl = color.ToHSL();
    EXPECT_NEAR(hsl.h, c.h, 1e-5);
    EXPECT_NEAR(hsl.s, c.s, 1e-5);
    EXPECT_NEAR(hsl.l, c.l, 1e-5);
    // HSL values come back through FromHSL with a separately given alpha. The colours are compared
    // as hex strings, so small float errors vanish in the rounding to bytes.
    Color back = Color::FromHSL(hsl.h, hsl.s, hsl.l, 0.25f);
    EXPECT_TRUE(back.valid());
    EXPECT_EQ(back.ToHexString(), color.ToHexString());
    EXPECT_EQ(back.a, 0.25f);
  }
}

TEST(ColorTest, LuminanceAndDarkness) {
  EXPECT_TRUE(Parsed("navy").IsDark());
  EXPECT_FALSE(Parsed("yellow").IsDark());
  EXPECT_NEAR(Parsed("white").Luminance(), 1.0f, 1e-6);
  // White gives 1 and pure green 0.587, so green weighs more than red and blue together.
  EXPECT_NEAR(Parsed("lime").Luminance(), 0.587f, 1e-6);
  // Components outside 0 to 1 must still give a luminance within that range.
  EXPECT_EQ(Color(2, 2, 2).Luminance(), 1.0f);
  EXPECT_EQ(Color(-1, 0, 0).Luminance(), 0.0f);
}

}  // namespace
