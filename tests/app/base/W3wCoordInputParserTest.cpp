#include "app/base/W3wCoordInputParser.h"

#include <gtest/gtest.h>

#include "platform/w3w/W3wConverter.h"
#include "tests/support/TempDir.h"

namespace {

// A made-up word list over a grid of four 45° rows of 2, 4, 4 and 2 cells.
std::shared_ptr<const w3w::Converter> MakeConverter(const testsupport::TempDir& dir) {
  testsupport::WriteFile(dir.file("master.w3w"), "orvanta-w3w 1\nsouth -90\nnorth 90\nwest -180\neast 180\n");
  testsupport::WriteFile(dir.file("ybuckets.dat"), "2\n4\n4\n2\n");
  testsupport::WriteFile(dir.file("en.words"), "alpha\nbravo\ncharlie\n");
  w3w::ConverterFactory factory(dir.file("master.w3w"), dir.file("ybuckets.dat"), dir.file("en.words"));
  factory.addLanguage("en");
  return factory.build();
}

TEST(W3wCoordInputParserTest, ReadsThreeWordsInAnySpelling) {
  testsupport::TempDir dir;
  const W3wCoordInputParser parser(MakeConverter(dir));
  // Cell 2 (alpha·alpha·charlie) is the first of the second row.
  for (const char* text : {"alpha.alpha.charlie", "///alpha.alpha.charlie", " alpha alpha charlie ",
                           "ALPHA.ALPHA.CHARLIE", "\talpha. alpha .charlie\n"}) {
    SCOPED_TRACE(text);
    const auto result = parser.Parse(text);
    ASSERT_TRUE(result.valid);
    EXPECT_EQ(result.format, "what3words");
    EXPECT_DOUBLE_EQ(result.position.y, -22.5);
    EXPECT_DOUBLE_EQ(result.position.x, -135);
    EXPECT_TRUE(std::isnan(result.zoom));
  }
  for (const char* text : {"", "alpha.bravo", "alpha.bravo.charlie.alpha", "alpha.bravo.delta",
                           "charlie.charlie.charlie", "//alpha.alpha.charlie", "///"}) {
    EXPECT_FALSE(parser.Parse(text).valid) << text;
  }
}

TEST(W3wCoordInputParserTest, WithoutTheWordListNothingIsRead) {
  const W3wCoordInputParser parser(nullptr);
  EXPECT_FALSE(parser.Parse("alpha.alpha.charlie").valid);
  testsupport::TempDir dir;
  w3w::ConverterFactory factory(dir.file("master.w3w"), dir.file("ybuckets.dat"), dir.file("en.words"));
  EXPECT_TRUE(factory.addLanguage("en"));
  EXPECT_EQ(factory.build(), nullptr);
}

}  // namespace
