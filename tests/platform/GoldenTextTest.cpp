// The golden comparison also reads what the picture says: a line of text that is a raw
// localization key fails the comparison, whatever the pixels.
#include <gtest/gtest.h>

#include <string>

#include "platform/ui/Label.h"
#include "platform/ui/Snapshot.h"
#include "tests/platform/UiTestSupport.h"
#include "tests/support/GoldenImage.h"
#include "tests/support/TempDir.h"

namespace {

using ui::testing::ToRgba;

TEST(GoldenTextTest, KeysAreDottedWords) {
  const struct {
    const char* text;
    bool key;
  } cases[] = {
      {"osm.standard", true},
      {"Activities.ConfigureHint", true},
      {"Route.Nav.VoiceGuidance.Offcourse", true},
      {"Activities.Config\u2026", true},
      {"Tap to configure", false},
      {"Standard", false},
      {"4.2", false},
      {"1.2 GB free", false},
      {"\u25BC Distance", false},
      {"Monte-Carlo.", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(testsupport::LooksLikeLocalizationKey(c.text), c.key) << c.text;
}

TEST(GoldenTextTest, APictureShowingARawKeyFailsEvenAgainstItself) {
  testsupport::TempDir dir;
  auto draw = [](const std::string& text) {
    auto label = ui::Label::create();
    label->setFrame({{0, 0}, {200, 20}});
    label->setText(text);
    return ToRgba(*ui::renderView(*label, 1));
  };
  const testsupport::RgbaImage readable = draw("Tap to configure");
  testsupport::WritePng(dir.file("readable.png"), readable);
  EXPECT_TRUE(testsupport::MatchesGolden(readable, dir.file("readable.png")));

  const testsupport::RgbaImage raw = draw("Activities.ConfigureHint");
  testsupport::WritePng(dir.file("raw.png"), raw);
  const ::testing::AssertionResult result = testsupport::MatchesGolden(raw, dir.file("raw.png"));
  EXPECT_FALSE(result);
  EXPECT_NE(std::string(result.message()).find("raw localization key \"Activities.ConfigureHint\""), std::string::npos)
      << result.message();

  // Each comparison judges the texts drawn since the one before.
  EXPECT_TRUE(testsupport::MatchesGolden(raw, dir.file("raw.png")));
}

}  // namespace
