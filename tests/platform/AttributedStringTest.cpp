/*
 * Checks that ui::AttributedString keeps its text as runs of equal attributes and counts positions
 * in UTF-16 units, as the platform's strings do. Attributes are a font and a colour compared by
 * value, which decides whether neighbouring runs merge. The last test therefore covers the
 * equality of fonts and colours, along with their names and components.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/ui/AttributedString.h"

namespace {

const ui::TextAttributes kBold{ui::Font::boldSystemFontOfSize(17), ui::Color::blackColor()};
const ui::TextAttributes kSmall{ui::Font::systemFontOfSize(12), ui::Color::grayColor()};

TEST(AttributedStringTest, EqualAttributesMergeIntoOneRun) {
  ui::AttributedString text("12", kBold);
  // Equal by value, not the same objects.
  text.appendString(".5", {ui::Font::boldSystemFontOfSize(17), ui::Color::colorWithWhiteAlpha(0, 1)});
  text.appendString("");
  text.appendString(" ");
  text.appendString("km", kSmall);
  // "12" and ".5" merge into "12.5". The space has no attributes, so it stays a run between the
  // bold and the small text.
  ASSERT_EQ(text.runs().size(), 3u);
  EXPECT_EQ(text.runs()[0].text, "12.5");
  EXPECT_EQ(text.runs()[1].text, " ");
  EXPECT_EQ(text.runs()[1].attributes, ui::TextAttributes{});
  EXPECT_EQ(text.string(), "12.5 km");
}

TEST(AttributedStringTest, IndexesAndRangesCountUTF16Units) {
  ui::AttributedString text("5°", kBold);   // ° is one unit
  text.appendString("\U0001F30D", kSmall);  // two units
  text.appendString("N", kBold);
  // Two units for "5°", two for the globe and one for "N" make 5, so the runs start at 0, 2 and 4.
  EXPECT_EQ(text.length(), 5u);
  ns::Range range;
  EXPECT_EQ(text.attributesAtIndexEffectiveRange(1, &range), kBold);
  EXPECT_EQ(range, (ns::Range{0, 2}));
  // Index 3 is the second half of the globe's surrogate pair, and it still answers with the whole
  // run.
  EXPECT_EQ(text.attributesAtIndexEffectiveRange(3, &range), kSmall);
  EXPECT_EQ(range, (ns::Range{2, 2}));
  EXPECT_EQ(text.attributesAtIndexEffectiveRange(4, &range), kBold);
  EXPECT_EQ(range, (ns::Range{4, 1}));
  // Index 5 equals the length, so it is just past the end. The answer is empty attributes and a
  // range that is not found, not an error.
  EXPECT_EQ(text.attributesAtIndexEffectiveRange(5, &range), ui::TextAttributes{});
  EXPECT_FALSE(range.found());
}

TEST(AttributedStringTest, AppendingItselfDoublesIt) {
  ui::AttributedString text("a", kBold);
  text.appendString("b", kSmall);
  // The source is also the target, so the append must not walk the runs while it is adding to
  // them. The small "b" and the bold "a" that meet in the middle differ and do not merge.
  text.appendAttributedString(text);
  EXPECT_EQ(text.string(), "abab");
  EXPECT_EQ(text.runs().size(), 4u);
  EXPECT_EQ(text.length(), 4u);
  // The same text built run by run: each run keeps its own attributes.
  ui::AttributedString expected("a", kBold);
  expected.appendString("b", kSmall);
  expected.appendString("a", kBold);
  expected.appendString("b", kSmall);
  EXPECT_EQ(text, expected);
  ASSERT_EQ(text.runs().size(), 4u);
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(text.runs()[i].attributes, i % 2 ? kSmall : kBold) << i;
  // The same letters without attributes are not equal, so comparing looks at more than the string.
  EXPECT_FALSE(text == ui::AttributedString("abab"));
}

TEST(AttributedStringTest, FontsAndColours) {
  EXPECT_EQ(ui::Font::boldSystemFontOfSize(12)->fontName(), "DejaVuSans-Bold");
  EXPECT_EQ(ui::Font::systemFontOfSize(12)->fontName(), "DejaVuSans");
  EXPECT_EQ(ui::Font::systemFontOfSize(12)->fontWithSize(9)->pointSize(), 9);
  EXPECT_FALSE(*ui::Font::systemFontOfSize(12) == *ui::Font::boldSystemFontOfSize(12));

  // A grey answers its level on all three channels.
  double r, g, b, a, w;
  ui::Color::colorWithWhiteAlpha(0.25, 0.5)->getRedGreenBlueAlpha(&r, &g, &b, &a);
  EXPECT_EQ(r, 0.25);
  EXPECT_EQ(b, 0.25);
  EXPECT_EQ(a, 0.5);
  // An orange has no single grey level, so the call answers false.
  EXPECT_FALSE(ui::Color::colorWithRedGreenBlueAlpha(1, 0.5, 0, 1)->getWhiteAlpha(&w, &a));
  // Components outside 0..1 are clamped.
  ui::Color::colorWithRedGreenBlueAlpha(2, -1, NAN, 1)->getRedGreenBlueAlpha(&r, &g, &b, &a);
  EXPECT_EQ(r, 1);
  EXPECT_EQ(g, 0);
  EXPECT_EQ(b, 0);
  // Equal components in different spaces are different colours, as on the platform.
  EXPECT_FALSE(*ui::Color::colorWithRedGreenBlueAlpha(1, 1, 1, 1) == *ui::Color::whiteColor());
  // Without the stars this compares pointers: each call returns the same shared white object.
  EXPECT_EQ(ui::Color::whiteColor(), ui::Color::whiteColor());
  EXPECT_EQ(ui::Color::grayColor()->description(), "UIExtendedGrayColorSpace 0.5 1");
  EXPECT_EQ(ui::Color::blackColor()->colorWithAlphaComponent(0.9)->alpha(), 0.9);
}

}  // namespace
