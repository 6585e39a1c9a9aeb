/*
 * Drives ParseCoordinateText with lists of parsers and checks which readings come back and in what
 * order. The first test uses stub parsers that count their calls; the later ones build the real
 * parsers through MakeCoordInputParsers, with a null converter except in the thread test. That
 * test builds a converter from small files in a temporary directory, then compares readings made
 * on several threads with strings rendered beforehand on one.
 */
#include "app/base/CoordInputParser.h"

#include <gtest/gtest.h>

#include <atomic>
#include <locale>
#include <thread>
#include <vector>

#include "base/StringUtil.h"
#include "platform/w3w/W3wConverter.h"
#include "tests/app/base/CoordsFixture.h"
#include "tests/support/TempDir.h"

namespace {

class FakeParser : public CoordInputParser {
 public:
  FakeParser(std::atomic<int>* calls, bool valid, const char* format) : calls_(calls), valid_(valid), format_(format) {}
  Result Parse(const std::string&) const override {
    // Parse is const, so the count lives outside the object; the test owns the counter and must
    // keep it alive as long as the parser.
    ++*calls_;
    Result result;
    result.valid = valid_;
    result.format = format_;
    return result;
  }

 private:
  std::atomic<int>* calls_;
  bool valid_;
  const char* format_;
};

TEST(CoordInputParserTest, EveryValidReadingInRegistryOrder) {
  std::atomic<int> calls = 0;
  CoordInputParserList parsers;
  parsers.push_back(std::make_unique<FakeParser>(&calls, true, "first"));
  parsers.push_back(std::make_unique<FakeParser>(&calls, false, "refused"));
  parsers.push_back(std::make_unique<FakeParser>(&calls, true, "third"));
  EXPECT_TRUE(ParseCoordinateText(parsers, "").empty());
  EXPECT_EQ(calls, 0) << "an empty text asks no parser";
  const auto results = ParseCoordinateText(parsers, "x");
  // A valid reading does not end the search: all three parsers are asked, and the refused result
  // is dropped, which leaves "third" at index 1.
  EXPECT_EQ(calls, 3);
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[0].format, "first");
  EXPECT_EQ(results[1].format, "third");
  EXPECT_TRUE(ParseCoordinateText(CoordInputParserList(), "x").empty());
  EXPECT_EQ(&CoordInputParserRegistry(), &CoordInputParserRegistry());
}

TEST(CoordInputParserTest, TextWithANulIsNoCoordinate) {
  const CoordInputParserList parsers = MakeCoordInputParsers(nullptr);
  // The explicit length keeps the NUL in the string; built from the literal alone, it would end at
  // "A".
  EXPECT_TRUE(ParseCoordinateText(parsers, std::string("A\0", 2)).empty());
  EXPECT_TRUE(ParseCoordinateText(parsers, std::string("48 2\0", 5)).empty());
  // The same digits without the NUL do parse, so the refusal above is due to the NUL.
  EXPECT_FALSE(ParseCoordinateText(parsers, "48 2").empty());
}

TEST(CoordInputParserTest, OneTextSeveralNotations) {
  const CoordInputParserList parsers = MakeCoordInputParsers(nullptr);
  // A 100 km square of the British grid and a 15° Georef tile.
  const auto results = ParseCoordinateText(parsers, "NG");
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[0].format, "OSGB");
  EXPECT_EQ(results[1].format, "Georef");
  EXPECT_TRUE(ParseCoordinateText(parsers, "hello world").empty());
}

// Pasted text is checked for coordinates at launch: whatever its size and content, the
// parsers answer in well under a second and do not crash.
TEST(CoordInputParserTest, MegabyteOfPastedText) {
  const CoordInputParserList parsers = MakeCoordInputParsers(nullptr);
  const size_t megabyte = 1u << 20;
  // Appends whole pieces until the size is reached, so the text may run past a megabyte by less
  // than one piece.
  auto repeat = [megabyte](const std::string& piece) {
    std::string text;
    while (text.size() < megabyte) text += piece;
    return text;
  };
  const std::string texts[] = {
      repeat("The quick brown fox jumps over the lazy dog. "),
      repeat("1 "),
      repeat("N 48 51 30 E 2 17 40 "),
      repeat("48° 51′ 30″ "),
      repeat(","),
      repeat(" "),
      repeat("33U VP "),
      repeat("8FW4V75V+8Q"),
      repeat("#u09tvw0"),
      repeat("https://www.google.com/maps/@"),
      repeat("alpha.bravo "),
      repeat("\xE2\x80\xB2\xC2\xB0\xF0\x9F\x97\xBA"),
      std::string(megabyte, '\0'),
      std::string(megabyte, '9'),
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text.substr(0, 24));
    EXPECT_TRUE(ParseCoordinateText(parsers, text).empty());
  }
  // A link at the end of more than a megabyte of prose is still found, and it is the sole reading.
  const auto link = ParseCoordinateText(parsers, texts[0] + " https://www.google.com/maps/@48.8584,2.2945,15z");
  ASSERT_EQ(link.size(), 1u);
  EXPECT_EQ(link[0].format, "Google Maps (TM) URL");
}

std::vector<std::string> FixtureInputs() {
  std::vector<std::string> inputs;
  for (const testsupport::CoordsFixtureRow& row : testsupport::ReadCoordsFixture()) inputs.push_back(row.input);
  // These notations are added by hand; the three-word address must stay last, because
  // ThreadsParseAtOnce checks expected.back() for it.
  inputs.push_back("https://www.google.com/maps/@48.8584,2.2945,15z");
  inputs.push_back("8FW4V75V+8Q");
  inputs.push_back("#u09tvw0");
  inputs.push_back("///alpha.alpha.charlie");
  return inputs;
}

// Comparing text rather than doubles lets a NaN zoom match itself, which it would not under ==. No
// readings give an empty string.
std::string Render(const std::vector<CoordInputParser::Result>& results) {
  std::string text;
  for (const auto& r : results)
    text += base::FormatString("%s %.15g %.15g %.15g;", r.format.c_str(), r.position.y, r.position.x, r.zoom);
  return text;
}

// CSV import parses on a background queue while the search parses on the main thread.
TEST(CoordInputParserTest, ThreadsParseAtOnce) {
  testsupport::TempDir dir;
  testsupport::WriteFile(dir.file("m"), "orvanta-w3w 1\nsouth -90\nnorth 90\nwest -180\neast 180\n");
  testsupport::WriteFile(dir.file("y"), "2\n4\n4\n2\n");
  testsupport::WriteFile(dir.file("w"), "alpha\nbravo\ncharlie\n");
  w3w::ConverterFactory factory(dir.file("m"), dir.file("y"), dir.file("w"));
  factory.addLanguage("en");
  const CoordInputParserList parsers = MakeCoordInputParsers(factory.build());

  const std::vector<std::string> inputs = FixtureInputs();
  std::vector<std::string> expected;
  for (const std::string& input : inputs) expected.push_back(Render(ParseCoordinateText(parsers, input)));
  // Proves that the converter built from the files above really reads the address; otherwise the
  // threads would merely compare empty strings for it.
  ASSERT_NE(expected.back(), "");

  std::atomic<int> mismatches = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 3; ++round) {
        for (size_t i = 0; i < inputs.size(); ++i) {
          // Each thread starts 101 inputs further on and steps by 7, so the threads work on
          // different texts at a time: thread 1 takes 101, 108, 115. A round visits every input
          // once provided the count is not a multiple of 7.
          const size_t k = (i * 7 + t * 101) % inputs.size();
          if (Render(ParseCoordinateText(parsers, inputs[k])) != expected[k]) ++mismatches;
        }
      }
    });
  }
  // The threads hold references to locals of this test, so they must finish before the count is
  // read and those locals go away.
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(mismatches, 0);
}

// A decimal comma in the C++ global locale must not change how links read their numbers.
TEST(CoordInputParserTest, LinkNumbersIgnoreTheLocale) {
  struct CommaDecimal : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
  };
  // The locale takes ownership of the facet, so nothing here deletes it.
  const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new CommaDecimal));
  const CoordInputParserList parsers = MakeCoordInputParsers(nullptr);
  const auto link = ParseCoordinateText(parsers, "https://www.google.com/maps/@48.8584,2.2945,15.5z");
  const auto code = ParseCoordinateText(parsers, "8FW4V75V+8Q");
  // Restored before the assertions, since a failing ASSERT_EQ returns from the test and would
  // leave the decimal comma in place for later tests.
  std::locale::global(previous);
  ASSERT_EQ(link.size(), 1u);
  EXPECT_DOUBLE_EQ(link[0].position.y, 48.8584);
  EXPECT_DOUBLE_EQ(link[0].zoom, 15.5);
  ASSERT_EQ(code.size(), 1u);
  // The code reads as the centre of its cell: the south edge 48.85825 plus half of the 0.000125°
  // height gives 48.8583125.
  EXPECT_NEAR(code[0].position.y, 48.8583125, 1e-9);
}

}  // namespace
