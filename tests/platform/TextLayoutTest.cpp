#include <gtest/gtest.h>

#include <unicode/ubrk.h>

#include <cmath>
#include <functional>
#include <vector>

#include "platform/ns/String.h"
#include "platform/ui/Label.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/Window.h"
#include "tests/platform/UiTestSupport.h"

namespace ui {
namespace {

TextAttributes Sans(double size) { return {Font::systemFontOfSize(size), nullptr}; }

std::string FaceFile(const TextLayout::GlyphRun& run) { return run.facePath.substr(run.facePath.rfind('/') + 1); }

TEST(FontTest, MetricsComeFromTheFace) {
  auto font = Font::systemFontOfSize(14);
  EXPECT_NEAR(16.297, font->lineHeight(), 0.0005);
  EXPECT_NEAR(1901.0 / 2048 * 14, font->ascender(), 1e-9);
  EXPECT_NEAR(-483.0 / 2048 * 14, font->descender(), 1e-9);
  EXPECT_EQ(0, font->leading());
  EXPECT_EQ(17, Font::systemFontSize());
  EXPECT_EQ(12, Font::smallSystemFontSize());
  EXPECT_NEAR(16.297, sizeWithAttributes("Footer", Sans(14)).height, 0.0005);
  // A one-line footer with 12 above and 12 below.
  EXPECT_NEAR(40.297,
              boundingRectWithSize("Footer", {300, 0}, StringDrawingUsesLineFragmentOrigin, Sans(14)).size.height + 24,
              0.0005);
}

TEST(TextLayoutTest, ParagraphWrapsAtTheWordsIcuGives) {
  const std::string text = "The quick brown fox jumps over the lazy dog near the riverbank.";
  const double width = 120;
  TextStyle style;
  style.font = Font::systemFontOfSize(14);
  TextLayout layout(AttributedString(text), style, width);
  ASSERT_GE(layout.lines().size(), 3u);

  // Every line ends where ICU allows a break, and the next word would not have fitted.
  const std::u16string u16 = ns::toUTF16(text);
  UErrorCode status = U_ZERO_ERROR;
  UBreakIterator* it =
      ubrk_open(UBRK_LINE, "en", reinterpret_cast<const UChar*>(u16.data()), static_cast<int32_t>(u16.size()), &status);
  ASSERT_TRUE(U_SUCCESS(status));
  std::string rebuilt;
  for (size_t i = 0; i < layout.lines().size(); ++i) {
    const auto& line = layout.lines()[i];
    EXPECT_LE(line.width, width);
    rebuilt += line.text;
    size_t offset = ns::toUTF16(rebuilt).size();
    while (offset < u16.size() && u16[offset] == u' ') ++offset, rebuilt += ' ';
    EXPECT_TRUE(ubrk_isBoundary(it, static_cast<int32_t>(offset))) << line.text;
    if (i + 1 < layout.lines().size()) {
      std::string next = layout.lines()[i + 1].text;
      next = next.substr(0, next.find(' '));
      EXPECT_GT(sizeWithAttributes(line.text + " " + next, Sans(14)).width, width) << line.text;
    }
  }
  ubrk_close(it);
  EXPECT_EQ(text, rebuilt);
  const Rect bounding = boundingRectWithSize(text, {width, 0}, StringDrawingUsesLineFragmentOrigin, Sans(14));
  EXPECT_NEAR(layout.lines().size() * 16.296875, bounding.size.height, 1e-9);
  // Without the line-fragment option the text is one line.
  EXPECT_NEAR(16.296875, boundingRectWithSize(text, {width, 0}, 0, Sans(14)).size.height, 1e-9);
}

TEST(TextLayoutTest, ALongWordBreaksBetweenCharacters) {
  TextStyle style;
  style.font = Font::systemFontOfSize(14);
  TextLayout layout(AttributedString("Llanfairpwllgwyngyllgogerychwyrndrobwllllantysiliogogogoch"), style, 80);
  ASSERT_GT(layout.lines().size(), 2u);
  for (const auto& line : layout.lines()) EXPECT_LE(line.width, 80);
}

TEST(TextLayoutTest, WrappingOnlyAtSpacesKeepsHyphenatedWordsWhole) {
  TextStyle style;
  style.font = Font::systemFontOfSize(17);
  const AttributedString text("Monte-Carlo, Monte-Carlo");
  const double width = sizeWithAttributes("Monte-Carlo, Monte-", {style.font, nullptr}).width + 1;
  // The standard breaking ends a line after a hyphen ...
  ASSERT_EQ(TextLayout(text, style, width).lines().at(0).text, "Monte-Carlo, Monte-");
  // ... but not with the option; a word wider than the line still breaks.
  style.wrapsOnlyAtSpaces = true;
  const TextLayout layout(text, style, width);
  std::vector<std::string> lines;
  for (const auto& line : layout.lines()) lines.push_back(line.text);
  EXPECT_EQ(lines, (std::vector<std::string>{"Monte-Carlo,", "Monte-Carlo"}));
  EXPECT_GT(TextLayout(AttributedString("Monte-Carlo"), style, 40).lines().size(), 1u);

  // A hyphenated word wider than the line ends its lines at its hyphens, not inside a part.
  const AttributedString place("Roquebrune-Cap-Martin, France");
  const double narrow = sizeWithAttributes("Roquebrune-Cap-Ma", {style.font, nullptr}).width + 1;
  lines.clear();
  const TextLayout placeLayout(place, style, narrow);
  for (const auto& line : placeLayout.lines()) lines.push_back(line.text);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front(), "Roquebrune-Cap-");
}

// A narrow space joins what it sets apart: a number and its unit, an arrow and its
// distance. A line ends there only when the joined text alone is wider than the line.
TEST(TextLayoutTest, NarrowSpacesKeepANumberWithItsUnit) {
  TextStyle style;
  style.font = Font::systemFontOfSize(14);
  struct Case {
    const char* text;
    const char* fitting;  // the line is as wide as this text, plus a little
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"88.7\u200Am 1\u200Amin 16\u200As 4.2\u200Akm/h +13\u200Am",
       "88.7\u200Am 1\u200Amin 16",
       {"88.7\u200Am 1\u200Amin", "16\u200As 4.2\u200Akm/h", "+13\u200Am"}},
      {"Roquebrune-Cap-Martin (\u2191\u20093km)",
       "Roquebrune-Cap-Martin (\u2191",
       {"Roquebrune-Cap-Martin", "(\u2191\u20093km)"}},
      // Alone wider than the line: it ends at the narrow space before it breaks a word.
      {"1234567\u2009kilometres", "1234567\u2009kilo", {"1234567", "kilometres"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const double width = sizeWithAttributes(c.fitting, {style.font, nullptr}).width + 1;
    const TextLayout layout(AttributedString(c.text), style, width);
    std::vector<std::string> lines;
    for (const auto& line : layout.lines()) lines.push_back(line.text);
    EXPECT_EQ(lines, c.lines);
  }
}

TEST(TextLayoutTest, HebrewAndArabicRunRightToLeft) {
  TextStyle style;
  style.font = Font::systemFontOfSize(17);
  for (const std::string text : {"שלום עולם", "مرحبا بالعالم"}) {
    TextLayout layout(AttributedString(text), style, 300);
    ASSERT_EQ(1u, layout.lines().size());
    const auto& line = layout.lines()[0];
    EXPECT_TRUE(line.rightToLeft) << text;
    // Natural alignment puts a right-to-left paragraph at the right edge.
    EXPECT_NEAR(300 - line.width, line.x, 1e-9);
    for (const auto& run : line.runs) EXPECT_TRUE(run.rightToLeft);
  }
  // In a left-to-right paragraph a Hebrew word follows the Latin one on the right, with
  // its own letters in reverse.
  TextLayout mixed(AttributedString("abc אבג"), style);
  const auto& line = mixed.lines().at(0);
  EXPECT_FALSE(line.rightToLeft);
  ASSERT_GE(line.runs.size(), 2u);
  EXPECT_FALSE(line.runs.front().rightToLeft);
  EXPECT_TRUE(line.runs.back().rightToLeft);
}

TEST(TextLayoutTest, ScriptsFallBackToNotoFaces) {
  TextStyle style;
  style.font = Font::systemFontOfSize(17);
  struct Case {
    std::string text, face;
  };
  const Case cases[] = {
      {"Москва", "DejaVuSans.ttf"},  // DejaVu covers Cyrillic itself
      {"東京", "NotoSansCJK-Regular.ttc"},
      {"ひらがな", "NotoSansCJK-Regular.ttc"},
      {"नमस्ते", "NotoSansDevanagari-Regular.ttf"},
      {"ภาษาไทย", "NotoSansThai-Regular.ttf"},
      // Pictographs shown as emoji take the colour face, even where DejaVu has a glyph.
      {"\U0001F600", "NotoColorEmoji.ttf"},
      {"\u2615", "NotoColorEmoji.ttf"},        // an emoji by default
      {"\u263A\uFE0F", "NotoColorEmoji.ttf"},  // asked to be one
      {"\u263A", "DejaVuSans.ttf"},            // a text symbol by default
  };
  for (const auto& c : cases) {
    TextLayout layout(AttributedString(c.text), style);
    ASSERT_EQ(1u, layout.lines().size());
    ASSERT_FALSE(layout.lines()[0].runs.empty());
    for (const auto& run : layout.lines()[0].runs) EXPECT_EQ(c.face, FaceFile(run)) << c.text;
  }
  // A taller fallback face makes its line taller.
  TextLayout cjk(AttributedString("東京"), style);
  EXPECT_GT(cjk.size().height, Font::systemFontOfSize(17)->lineHeight());
}

TEST(TextLayoutTest, TruncationModesAndLineLimits) {
  const std::string text = "Alpha beta gamma delta epsilon zeta eta theta iota kappa";
  TextStyle style;
  style.font = Font::systemFontOfSize(14);
  style.maximumNumberOfLines = 1;
  style.lineBreakMode = LineBreakMode::ByTruncatingTail;
  TextLayout tail(AttributedString(text), style, 100);
  ASSERT_EQ(1u, tail.lines().size());
  EXPECT_TRUE(tail.isTruncated());
  EXPECT_EQ(0u, tail.lines()[0].text.find("Alpha"));
  EXPECT_EQ("…", tail.lines()[0].text.substr(tail.lines()[0].text.size() - 3));
  EXPECT_LE(tail.lines()[0].width, 100);

  style.lineBreakMode = LineBreakMode::ByTruncatingHead;
  TextLayout head(AttributedString(text), style, 100);
  EXPECT_EQ(0u, head.lines()[0].text.find("…"));
  EXPECT_NE(std::string::npos, head.lines()[0].text.find("kappa"));
  EXPECT_LE(head.lines()[0].width, 100);

  style.lineBreakMode = LineBreakMode::ByTruncatingMiddle;
  TextLayout middle(AttributedString(text), style, 100);
  const std::string& m = middle.lines()[0].text;
  EXPECT_EQ(0u, m.find("Alp"));
  EXPECT_NE(std::string::npos, m.find("…"));
  EXPECT_EQ("pa", m.substr(m.size() - 2));
  EXPECT_LE(middle.lines()[0].width, 100);

  // Two lines: words wrap, the second line takes the rest and ends in an ellipsis.
  style.maximumNumberOfLines = 2;
  style.lineBreakMode = LineBreakMode::ByTruncatingTail;
  TextLayout two(AttributedString(text), style, 100);
  ASSERT_EQ(2u, two.lines().size());
  EXPECT_EQ("…", two.lines()[1].text.substr(two.lines()[1].text.size() - 3));
  // Text that fits is left alone.
  TextLayout fits(AttributedString("Alpha"), style, 100);
  EXPECT_FALSE(fits.isTruncated());
  EXPECT_EQ("Alpha", fits.lines()[0].text);
}

// A line cut at its tail ends after a whole word (or a hyphen's part, or an ideograph)
// where that leaves no more than a third of it empty; a first word wider than the room
// alone, or a word whose place would leave more empty, is cut between its letters.
TEST(TextLayoutTest, TailTruncationCutsBetweenWords) {
  TextStyle style;
  style.font = Font::systemFontOfSize(17);
  style.maximumNumberOfLines = 1;
  style.lineBreakMode = LineBreakMode::ByTruncatingTail;
  auto widthOf = [&](const std::string& text) { return sizeWithAttributes(text, {style.font, nullptr}).width; };
  struct Case {
    std::string text, fits, shown;
  };
  const Case cases[] = {
      // Room for "Unknown addr…": the cut goes back to the word before.
      {"Unknown address", "Unknown addr…", "Unknown…"},
      {"88.7 m  1 min 16 s  4.2 km/h  +13 m", "88.7 m  1 min 16 s  4.2 km/…", "88.7 m  1 min 16 s  4.2…"},
      // No space to go back to: after a hyphen.
      {"Roquebrune-Cap-Martin", "Roquebrune-Cap-Mar…", "Roquebrune-Cap-…"},
      // A space before a hyphen's part.
      {"Roquebrune-Cap-Martin, Alpes-Maritimes", "Roquebrune-Cap-Martin, Alpes-Mari…", "Roquebrune-Cap-Martin,…"},
      // A single word: between its letters.
      {"Supercalifragilistic", "Supercalifrag…", "Supercalifrag…"},
      // Going back to the word before would leave half the row empty: the long word is cut
      // between its letters and the row is filled.
      {"Aussichtspunkt Hochwaldbergstrassenkreuzungsplatz", "Aussichtspunkt Hochwaldbergstra…",
       "Aussichtspunkt Hochwaldbergstra…"},
      {"Aussichtspunkt Hochwaldbergstrassenkreuzungsplatz", "Aussichtspunkt Hoc…", "Aussichtspunkt…"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const TextLayout layout(AttributedString(c.text), style, widthOf(c.fits) + 0.5);
    ASSERT_EQ(layout.lines().size(), 1u);
    EXPECT_TRUE(layout.isTruncated());
    EXPECT_EQ(layout.lines()[0].text, c.shown);
  }
  // The last of two lines ends after a whole word too.
  style.maximumNumberOfLines = 2;
  const TextLayout two(AttributedString("A bold label that wraps onto a second line and is cut short"), style,
                       widthOf("A bold label that wraps") + 0.5);
  ASSERT_EQ(two.lines().size(), 2u);
  const std::string& last = two.lines()[1].text;
  const std::string text = "A bold label that wraps onto a second line and is cut short";
  ASSERT_GT(last.size(), 3u);
  const std::string kept = last.substr(0, last.size() - 3);
  const size_t at = text.find(kept);
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(text[at + kept.size()], ' ') << last;
}

TEST(TextLayoutTest, NewlinesAndEmptyText) {
  TextStyle style;
  style.font = Font::systemFontOfSize(14);
  TextLayout layout(AttributedString("one\n\nthree"), style);
  ASSERT_EQ(3u, layout.lines().size());
  EXPECT_EQ("", layout.lines()[1].text);
  EXPECT_NEAR(3 * 16.296875, layout.size().height, 1e-9);
  EXPECT_EQ((Size{0, 0}), TextLayout(AttributedString(""), style, 100).size());
}

TEST(LabelTest, SizesRoundUpToPixelsAndShrinkToFit) {
  auto label = Label::create();
  label->setFont(Font::systemFontOfSize(14));
  label->setText("Footer");
  const Size size = label->intrinsicContentSize();
  // 16.297 at 3 pixels per point rounds up to 49 pixels.
  EXPECT_NEAR(49.0 / 3, size.height, 1e-9);
  EXPECT_NEAR(std::ceil(sizeWithAttributes("Footer", Sans(14)).width * 3 - 1e-6) / 3, size.width, 1e-9);
  EXPECT_EQ((Size{0, 0}), Label::create()->intrinsicContentSize());

  label->setNumberOfLines(0);
  label->setText("A longer footer that has to wrap over several lines");
  label->setPreferredMaxLayoutWidth(120);
  const Size wrapped = label->intrinsicContentSize();
  EXPECT_LE(wrapped.width, 120);
  EXPECT_GT(wrapped.height, 2 * 16.29);

  auto shrink = Label::create(RectMake(0, 0, 60, 20));
  shrink->setText("Shrinking text");
  shrink->setAdjustsFontSizeToFitWidth(true);
  shrink->setMinimumScaleFactor(0.5);
  const TextLayout layout = shrink->layoutForBounds();
  EXPECT_FALSE(layout.isTruncated());
  EXPECT_NEAR(60, layout.size().width, 1e-6);
  EXPECT_LT(layout.lines()[0].runs[0].pointSize, 17);
  // Not below the minimum scale: then it truncates.
  shrink->setMinimumScaleFactor(0.9);
  EXPECT_TRUE(shrink->layoutForBounds().isTruncated());
}

// A label set again to the text it shows asks for nothing: no drawing, and no layout of
// itself or of the view holding it, which would otherwise lay itself out again at every
// pass. A different string, or the same string in other attributes, is a change.
TEST(LabelTest, TheSameTextSetAgainAsksForNoDrawingOrLayout) {
  const AttributedString plain("12 km");
  const AttributedString red("12 km", {nullptr, Color::colorWithRedGreenBlueAlpha(1, 0, 0, 1)});
  struct Case {
    const char* what;
    AttributedString shown;
    std::function<void(Label&)> set;
    bool changes;
  };
  const std::vector<Case> cases = {
      {"the same plain text", plain, [](Label& l) { l.setText("12 km"); }, false},
      {"the same attributed text, its colour made anew", red,
       [](Label& l) {
         l.setAttributedText(AttributedString("12 km", {nullptr, Color::colorWithRedGreenBlueAlpha(1, 0, 0, 1)}));
       },
       false},
      {"another string", plain, [](Label& l) { l.setText("13 km"); }, true},
      {"the same string in another colour", red,
       [](Label& l) {
         l.setAttributedText(AttributedString("12 km", {nullptr, Color::colorWithRedGreenBlueAlpha(0, 0, 1, 1)}));
       },
       true},
      {"the same string without its colour", red, [](Label& l) { l.setText("12 km"); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto holder = View::create(RectMake(0, 0, 200, 40));
    auto label = Label::create(RectMake(0, 0, 200, 40));
    holder->addSubview(label);
    label->setAttributedText(c.shown);
    holder->layoutIfNeeded();
    label->clearNeedsDisplay();
    c.set(*label);
    EXPECT_EQ(label->needsDisplay(), c.changes);
    EXPECT_EQ(label->needsLayout(), c.changes);
    EXPECT_EQ(holder->needsLayout(), c.changes);
  }
}

TEST(LabelTest, ScriptsDrawWithTheirFacesGolden) {
  auto window = Window::create(RectMake(0, 0, 200, 130));
  window->setBackgroundColor(Color::whiteColor());
  const char* texts[] = {"Привет, мир", "こんにちは世界", "שלום עולם", "مرحبا بالعالم"};
  double y = 4;
  for (const char* text : texts) {
    auto label = Label::create(RectMake(6, y, 188, 28));
    label->setText(text);
    label->setTextColor(Color::colorWithRedGreenBlueAlpha(0.1, 0.2, 0.5, 1));
    window->addSubview(label);
    y += 31;
  }
  auto image = renderView(*window, 2);
  EXPECT_TRUE(testing::MatchesGolden(*image, "label_scripts@2x"));
}

TEST(LabelTest, AlignmentAndTruncationGolden) {
  auto window = Window::create(RectMake(0, 0, 160, 100));
  window->setBackgroundColor(Color::whiteColor());
  const TextAlignment alignments[] = {TextAlignment::Left, TextAlignment::Center, TextAlignment::Right};
  double y = 2;
  for (TextAlignment alignment : alignments) {
    auto label = Label::create(RectMake(4, y, 152, 20));
    label->setFont(Font::systemFontOfSize(12));
    label->setText("Aligned");
    label->setTextAlignment(alignment);
    label->setBackgroundColor(Color::colorWithWhiteAlpha(0.9, 1));
    window->addSubview(label);
    y += 22;
  }
  auto wrapped = Label::create(RectMake(4, y, 152, 30));
  wrapped->setFont(Font::boldSystemFontOfSize(12));
  wrapped->setNumberOfLines(2);
  wrapped->setText("A bold label that wraps onto a second line and is cut short");
  window->addSubview(wrapped);
  auto image = renderView(*window, 1);
  EXPECT_TRUE(testing::MatchesGolden(*image, "label_alignment@1x"));
}

}  // namespace
}  // namespace ui

#include "platform/ui/GraphicsContext.h"

namespace ui {
namespace {

bool HasInk(const Image& image, Rect pixels) {
  for (int y = static_cast<int>(pixels.minY()); y < static_cast<int>(pixels.maxY()); ++y) {
    for (int x = static_cast<int>(pixels.minX()); x < static_cast<int>(pixels.maxX()); ++x) {
      if ((image.rgbaAt(x, y) & 0xff) > 0) return true;
    }
  }
  return false;
}

TEST(TextDrawingTest, StringsDrawIntoTheCurrentContext) {
  const TextAttributes attributes{Font::boldSystemFontOfSize(10), Color::blackColor()};
  BeginImageContextWithOptions({60, 20}, false, 1);
  drawAtPointWithAttributes("42", {2, 2}, attributes);
  auto badge = GetImageFromCurrentImageContext();
  EndImageContext();
  ASSERT_TRUE(badge);
  EXPECT_TRUE(HasInk(*badge, RectMake(2, 2, 14, 12)));
  EXPECT_FALSE(HasInk(*badge, RectMake(30, 0, 30, 20)));
  // Without a context nothing is drawn, and nothing breaks.
  drawAtPointWithAttributes("lost", {0, 0}, attributes);

  // A view's drawRect finds its context current.
  struct Caption : View {
    void drawRect(GraphicsContext&, Rect) override {
      drawInRectWithAttributes("wrapped caption text", RectMake(0, 0, 40, 40), {Font::systemFontOfSize(9), nullptr});
    }
  };
  auto view = std::shared_ptr<Caption>(new Caption);
  view->setFrame(RectMake(0, 0, 60, 40));
  auto image = renderView(*view, 1);
  EXPECT_TRUE(HasInk(*image, RectMake(0, 0, 40, 12)));
  EXPECT_TRUE(HasInk(*image, RectMake(0, 12, 40, 12)));   // the second line
  EXPECT_FALSE(HasInk(*image, RectMake(41, 0, 19, 40)));  // clipped to the rect
  EXPECT_EQ(nullptr, GetCurrentContext());
}

}  // namespace
}  // namespace ui
