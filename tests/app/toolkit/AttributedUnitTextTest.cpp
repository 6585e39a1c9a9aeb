#include <gtest/gtest.h>

#include <string>

#include "app/toolkit/AttributedUnitText.h"
#include "app/toolkit/UIColor+OVColors.h"
#include "platform/ns/Format.h"

namespace {

// One bracket per run: "[12.5 B17 main]" is "12.5" in the bold font of 17 points and the
// main colour; a run without attributes shows only its text.
std::string Describe(const ui::AttributedString& text, bool darkContent) {
  const auto main = darkContent ? ui::Color::blackColor() : ovOverlayTextColor();
  const auto secondary = darkContent ? ui::Color::grayColor() : ui::Color::colorWithWhiteAlpha(0.8f, 1);
  std::string out;
  for (const ui::AttributedString::Run& run : text.runs()) {
    out += "[" + run.text;
    if (const auto& font = run.attributes.font)
      out += ns::format(" %s%g", font->isBold() ? "B" : "R", font->pointSize());
    if (const auto& color = run.attributes.foregroundColor) {
      out += *color == *main ? " main" : *color == *secondary ? " sec" : " " + color->description();
    }
    out += "]";
  }
  return out;
}

std::string Attributed(const std::string& text, double pointSize, bool darkContent = false) {
  return Describe(attStringForNumUnitStringPointSizeDarkContent(text, pointSize, darkContent), darkContent);
}

TEST(AttributedUnitTextTest, NumbersBoldUnitsSmallAfterAHairSpace) {
  // 17 points: half 9, unit 12, small unit 10, "±" numbers 14.5.
  EXPECT_EQ(Attributed("12.5km", 17), "[12.5 B17 main][\u200A][km B12 sec]");
  EXPECT_EQ(Attributed("1h 5min", 17), "[1 B17 main][\u200A][h B12 sec][ ][5 B17 main][\u200A][min B12 sec]");
  EXPECT_EQ(Attributed("1234m ±5", 17), "[1234 B17 main][\u200A][m B12 sec][ ][±5 B14.5 main]");
  EXPECT_EQ(Attributed("45.0°NE", 17), "[45.0° B17 main][\u200A][NE B10 sec]");  // upper case: small
  EXPECT_EQ(Attributed("12 MB", 17), "[12 B17 main][ ][MB R17 main]");           // a unit alone
  EXPECT_EQ(Attributed("~975m", 17), "[~975 B17 main][\u200A][m B12 sec]");
  EXPECT_EQ(Attributed("(3)", 17), "[(3) R17 main]");
  EXPECT_EQ(Attributed("42", 17), "[42 B17 main]");
  EXPECT_EQ(Attributed("", 17), "");
}

TEST(AttributedUnitTextTest, SizesFollowThePointSize) {
  // 30 points: half 15 is the unit size, small 13, medium 22.5.
  EXPECT_EQ(Attributed("3ft ±1 MB", 30), "[3 B30 main][\u200A][ft B15 sec][ ][±1 B22.5 main][ ][MB R30 main]");
  EXPECT_EQ(Attributed("3ft", 30, true), "[3 B30 main][\u200A][ft B15 sec]");
  // 10 points: half 5 gives the floor of 12 for units and 10 for small ones.
  EXPECT_EQ(Attributed("3ft 4KB", 10), "[3 B10 main][\u200A][ft B12 sec][ ][4 B10 main][\u200A][KB B10 sec]");
}

TEST(AttributedUnitTextTest, DarkContentUsesBlackAndGrey) {
  const ui::AttributedString text = attStringForNumUnitStringPointSizeDarkContent("5km", 17, true);
  ASSERT_EQ(text.runs().size(), 3u);
  EXPECT_EQ(text.runs()[0].attributes.foregroundColor, ui::Color::blackColor());
  EXPECT_EQ(text.runs()[2].attributes.foregroundColor, ui::Color::grayColor());

  const ui::AttributedString light = attStringForNumUnitStringPointSizeDarkContent("5km", 17, false);
  EXPECT_EQ(light.runs()[0].attributes.foregroundColor, ovOverlayTextColor());
  double white, alpha;
  ASSERT_TRUE(light.runs()[2].attributes.foregroundColor->getWhiteAlpha(&white, &alpha));
  EXPECT_EQ(white, 0.800000011920929);
  EXPECT_EQ(alpha, 1);
}

TEST(AttributedUnitTextTest, BlanksSplitPiecesOneByOne) {
  // Two blanks make an empty piece between them, which adds its separator only.
  EXPECT_EQ(Attributed("1km  2km", 17), "[1 B17 main][\u200A][km B12 sec][  ][2 B17 main][\u200A][km B12 sec]");
  // Nothing is written before the first non-empty piece.
  EXPECT_EQ(Attributed(" 5", 17), "[5 B17 main]");
}

TEST(AttributedUnitTextTest, OverlayTextColourIsOneWhiteObject) {
  EXPECT_EQ(ovOverlayTextColor(), ovOverlayTextColor());
  EXPECT_EQ(*ovOverlayTextColor(), *ui::Color::whiteColor());
}

}  // namespace
