// The golden comparison also reads what the picture says: a line of text that is a
// dotted key the strings table had no text for fails the comparison, whatever the pixels.
#include <gtest/gtest.h>

#include <string>

#include "platform/ns/Bundle.h"
#include "platform/ui/Label.h"
#include "platform/ui/Snapshot.h"
#include "tests/platform/UiTestSupport.h"
#include "tests/support/GoldenImage.h"
#include "tests/support/TempDir.h"

namespace {

using ui::testing::ToRgba;

testsupport::RgbaImage Draw(const std::string& text, double width = 400) {
  auto label = ui::Label::create();
  label->setFrame({{0, 0}, {width, 20}});
  label->setText(text);
  return ToRgba(*ui::renderView(*label, 1));
}

std::string Localized(const std::string& key) {
  return ns::Bundle::mainBundle()->localizedStringForKeyValueTable(key, "");
}

TEST(GoldenTextTest, APictureShowingAKeyWithoutTextFailsEvenAgainstItself) {
  testsupport::TempDir dir;
  // Text that was never a key, even if it looks like one, is only text.
  const testsupport::RgbaImage plain = Draw("example.org");
  testsupport::WritePng(dir.file("plain.png"), plain);
  EXPECT_TRUE(testsupport::MatchesGolden(plain, dir.file("plain.png")));

  const testsupport::RgbaImage raw = Draw(Localized("GoldenText.NoSuchKey"));
  testsupport::WritePng(dir.file("raw.png"), raw);
  const ::testing::AssertionResult result = testsupport::MatchesGolden(raw, dir.file("raw.png"));
  EXPECT_FALSE(result);
  EXPECT_NE(std::string(result.message()).find("raw localization key \"GoldenText.NoSuchKey\""), std::string::npos)
      << result.message();
  // Each comparison judges the texts drawn since the one before.
  EXPECT_TRUE(testsupport::MatchesGolden(raw, dir.file("raw.png")));

  // Cut short by truncation, it is still the key.
  const testsupport::RgbaImage cut = Draw(Localized("GoldenText.AnotherKeyWithoutAnyText"), 90);
  testsupport::WritePng(dir.file("cut.png"), cut);
  EXPECT_FALSE(testsupport::MatchesGolden(cut, dir.file("cut.png")));

  // Words passed as a key read as words: only a dotted key is unreadable.
  const testsupport::RgbaImage words = Draw(Localized("Share"));
  testsupport::WritePng(dir.file("words.png"), words);
  EXPECT_TRUE(testsupport::MatchesGolden(words, dir.file("words.png")));

  // A fallback text given with the key is no raw key.
  const testsupport::RgbaImage fallback =
      Draw(ns::Bundle::mainBundle()->localizedStringForKeyValueTable("GoldenText.ThirdKey", "Fallback"));
  testsupport::WritePng(dir.file("fallback.png"), fallback);
  EXPECT_TRUE(testsupport::MatchesGolden(fallback, dir.file("fallback.png")));
}

}  // namespace
