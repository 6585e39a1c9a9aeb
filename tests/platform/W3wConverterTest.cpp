/*
 * Checks a converter that names grid cells with three words and turns the words back into the
 * cell's centre. Each test writes three small text files, a master with the box, a list of cell
 * counts per row and a word list, and lets the factory build a converter from them. The factory
 * answers null for bad input, so that result is tested before the converter is used.
 */
#include "platform/w3w/W3wConverter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "tests/support/TempDir.h"

namespace {

// A valid set of files that tests alter one at a time. The comment lines and the blank line in it
// must be skipped: there are three rows, with 1, 3 and 2 cells from south to north, and three
// words.
struct Files {
  std::string master = "# a test grid\norvanta-w3w 1\nsouth -60\nnorth 60\nwest -90\neast 90\n";
  std::string buckets = "1\n3\n\n2\n";
  std::string words = "apple\nbanana\n# not a word\ncherry\n";
};

std::shared_ptr<w3w::Converter> Build(const testsupport::TempDir& dir, const Files& files,
                                      const char* language = "en") {
  testsupport::WriteFile(dir.file("m"), files.master);
  testsupport::WriteFile(dir.file("y"), files.buckets);
  testsupport::WriteFile(dir.file("w"), files.words);
  w3w::ConverterFactory factory(dir.file("m"), dir.file("y"), dir.file("w"));
  factory.addLanguage(language);
  return factory.build();
}

TEST(W3wConverterTest, EveryCellRoundTrips) {
  testsupport::TempDir dir;
  const auto converter = Build(dir, Files());
  ASSERT_NE(converter, nullptr);
  // Three rows of 40°: one cell, three cells of 60°, two cells of 90°.
  const struct {
    double latitude, longitude;
    const char* words;
  } cells[] = {
      {-40, 0, "apple.apple.apple"}, {0, -60, "apple.apple.banana"},   {0, 0, "apple.apple.cherry"},
      {0, 60, "apple.banana.apple"}, {40, -45, "apple.banana.banana"}, {40, 45, "apple.banana.cherry"},
  };
  std::set<std::string> seen;
  for (const auto& cell : cells) {
    const auto words = converter->wordsForPosition(cell.latitude, cell.longitude);
    ASSERT_TRUE(words.has_value());
    EXPECT_EQ(*words, cell.words);
    std::vector<std::string> split;
    for (size_t start = 0, dot; start <= words->size(); start = dot + 1) {
      // find() gives npos after the last dot; min() turns that into the length, so the last word
      // is taken and the next start ends the loop.
      dot = std::min(words->find('.', start), words->size());
      split.push_back(words->substr(start, dot - start));
    }
    const auto position = converter->positionForWords(split);
    ASSERT_TRUE(position.has_value());
    EXPECT_DOUBLE_EQ(position->latitude, cell.latitude);
    EXPECT_DOUBLE_EQ(position->longitude, cell.longitude);
    seen.insert(*words);
  }
  EXPECT_EQ(seen.size(), 6u);
  // The box's corners belong to its edge cells.
  EXPECT_EQ(converter->wordsForPosition(60, 90), "apple.banana.cherry");
  EXPECT_EQ(converter->wordsForPosition(-60, -90), "apple.apple.apple");
}

TEST(W3wConverterTest, UnknownWordsAndPlacesGiveNothing) {
  testsupport::TempDir dir;
  const auto converter = Build(dir, Files());
  ASSERT_NE(converter, nullptr);
  EXPECT_FALSE(converter->positionForWords({"apple", "banana"}));
  EXPECT_FALSE(converter->positionForWords({"apple", "banana", "durian"}));
  EXPECT_FALSE(converter->positionForWords({"cherry", "cherry", "cherry"}));  // cell 26 of 6
  EXPECT_FALSE(converter->positionForWords({"Apple", "banana", "apple"}));
  EXPECT_FALSE(converter->wordsForPosition(61, 0));
  EXPECT_FALSE(converter->wordsForPosition(0, -91));
  // Comparisons with NaN are false, so a check that only looks for values beyond the edges would
  // let it through.
  EXPECT_FALSE(converter->wordsForPosition(NAN, 0));
}

TEST(W3wConverterTest, BadFilesBuildNothing) {
  testsupport::TempDir dir;
  EXPECT_EQ(Build(dir, Files(), "fr"), nullptr);
  // Each row replaces one file and leaves the other two valid, so a refusal comes from that file.
  // Three words name 3 * 3 * 3 = 27 cells, which is why 27 builds and 28 does not.
  const struct {
    std::string Files::*file;
    const char* content;
    bool builds;
  } cases[] = {
      {&Files::master, "orvanta-w3w 2\nsouth -60\nnorth 60\nwest -90\neast 90\n", false},
      {&Files::master, "orvanta-w3w 1\nsouth 60\nnorth -60\nwest -90\neast 90\n", false},
      {&Files::master, "orvanta-w3w 1\nsouth -60\nnorth 60\nwest -90\n", false},
      {&Files::master, "orvanta-w3w 1\nsouth -60\nnorth 60\nwest -90\neast x\n", false},
      {&Files::buckets, "1\n0\n", false},
      {&Files::buckets, "1\nthree\n", false},
      {&Files::buckets, "", false},
      {&Files::buckets, "28\n", false},  // more cells than three words can name
      {&Files::buckets, "27\n", true},
      {&Files::words, "apple\napple\ncherry\n", false},
      {&Files::words, "apple\nbanana split\ncherry\n", false},
  };
  for (const auto& c : cases) {
    Files files;
    files.*c.file = c.content;
    EXPECT_EQ(Build(dir, files) != nullptr, c.builds) << c.content;
  }

  w3w::ConverterFactory missing(dir.file("none"), dir.file("y"), dir.file("w"));
  missing.addLanguage("en");
  EXPECT_EQ(missing.build(), nullptr);
}

}  // namespace
