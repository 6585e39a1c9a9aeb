/*
 * Checks how a map label gets its text: case mapping, transliteration between scripts, the choice
 * of text from a feature's tags, and the cut to a fixed buffer. One transliteration table serves
 * both a plain run and a run on several threads. The feature tests tag an object through one
 * shared schema, set a symbolizer's key and case, and read the result from a buffer they own. The
 * map language table outlives a single test, so the test that fills it also empties it.
 */
#include "mapview/LabelText.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "data/MapLanguageKeyTable.h"
#include "style/Symbolizers.h"
#include "tests/support/TestSchema.h"

namespace {

struct CaseRow {
  const char* text;
  // 1 gives upper case, 2 lower case, 3 a capital at the start of each word with the rest lowered;
  // 0, 4 and -1 change nothing. A hyphen starts no new word.
  int textCase;
  const char* expected;
};

TEST(LabelTextTest, ApplyTextCase) {
  const CaseRow rows[] = {
      {"new york CITY", 3, "New York City"},
      {"new york CITY", 1, "NEW YORK CITY"},
      {"new york CITY", 2, "new york city"},
      {"new york CITY", 0, "new york CITY"},
      {"new york CITY", 4, "new york CITY"},
      {"new york CITY", -1, "new york CITY"},
      // The same mapping in every locale: no Turkish dotless i, "ß" to "SS".
      {"istanbul straße", 1, "ISTANBUL STRASSE"},
      {"ΑΘΉΝΑ", 2, "αθήνα"},
      {"sankt-peterburg  am\tmeer", 3, "Sankt-peterburg  Am\tMeer"},
      {"", 1, ""},
      // Not UTF-8: the text as it came.
      {"ab\xff"
       "cd",
       1,
       "ab\xff"
       "cd"},
      {"ab\xc3", 3, "ab\xc3"},
  };
  for (const CaseRow& row : rows)
    EXPECT_EQ(ApplyTextCase(row.text, row.textCase), row.expected) << row.text << " case " << row.textCase;
}

// Both results come from the same input, so this is no round trip.
struct TransliterationRow {
  const char* text;
  const char* latin;
  const char* cyrillic;
};

// Only letters of the source script change: the Greek name stays Greek on the way to Cyrillic.
// Bytes that are not UTF-8 bring the whole text back untouched, even the "ab" before them.
const TransliterationRow kTransliterations[] = {
    {"Москва", "Moskva", "Москва"},
    {"Αθήνα", "Athḗna", "Αθήνα"},
    {"Berlin", "Berlin", "Берлин"},
    {"São Paulo", "São Paulo", "Са̃о Пауло"},
    {"Sankt-Peterburg", "Sankt-Peterburg", "Санкт-Петербург"},
    {"Шчолкава", "Ščolkava", "Шчолкава"},
    {"", "", ""},
    {"ab\xff", "ab\xff", "ab\xff"},
};

TEST(LabelTextTest, TransliterationsByScript) {
  for (const TransliterationRow& row : kTransliterations) {
    EXPECT_EQ(TransliterateToLatin(row.text), row.latin) << row.text;
    EXPECT_EQ(TransliterateLatinToCyrillic(row.text), row.cyrillic) << row.text;
  }
  // A default string_view has a null data pointer, unlike the "" row of the table.
  EXPECT_EQ(TransliterateToLatin(std::string_view()), "");
  EXPECT_EQ(TransliterateLatinToCyrillic(std::string_view()), "");
  // Text with a NUL inside is still one text.
  EXPECT_EQ(TransliterateToLatin(std::string_view("Д\0Д", 5)), std::string("D\0D", 3));
}

TEST(LabelTextTest, TransliterationsRunOnSeveralThreadsAtOnce) {
  constexpr int kThreads = 4;
  constexpr int kRounds = 200;
  // One counter per thread, so no two threads write the same element and no lock is needed; the
  // joins come before the comparison. Each thread makes 200 * 8 * 2 = 3200 calls.
  std::vector<int> failures(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &failures] {
      for (int round = 0; round < kRounds; ++round) {
        for (const TransliterationRow& row : kTransliterations) {
          if (TransliterateToLatin(row.text) != row.latin) ++failures[t];
          if (TransliterateLatinToCyrillic(row.text) != row.cyrillic) ++failures[t];
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures, std::vector<int>(kThreads, 0));
}

}  // namespace

namespace {

enum : uint16_t { kLabelNameKey = 1, kLabelNameDeKey = 2, kLabelPopulationKey = 3, kLabelHighwayKey = 4, kLabelRefKey = 5 };

MetadataSet* LabelSchema() {
  static MetadataSet* schema =
      testsupport::MakeSchema("label-text-test", {{kLabelNameKey, "name", kKeyTypeString},
                                                  {kLabelNameDeKey, "name:de", kKeyTypeString},
                                                  {kLabelPopulationKey, "population", kKeyTypeInteger},
                                                  {kLabelHighwayKey, "highway", kKeyTypeEnum, {"primary"}},
                                                  {kLabelRefKey, "ref", kKeyTypeString}});
  return schema;
}

testsupport::MapObjectPtr Object(const std::vector<std::pair<uint16_t, std::string>>& tags) {
  return testsupport::TaggedObject(0, LabelSchema(), tags);
}

// A string gets the symbolizer's case and an integer its decimal digits. An enum value, an empty
// string, an untagged key and key 0 all count as no text.
TEST(FeatureLabelTextTest, ByKeyTypeAndTextCase) {
  struct Row {
    uint8_t key, textCase;
    std::vector<std::pair<uint16_t, std::string>> tags;
    bool found;
    const char* text;
  } rows[] = {
      {kLabelPopulationKey, 0, {{kLabelPopulationKey, "-5"}}, true, "-5"},
      {kLabelPopulationKey, 3, {{kLabelPopulationKey, "-5"}}, true, "-5"},
      {kLabelNameKey, 3, {{kLabelNameKey, "new york CITY"}}, true, "New York City"},
      {kLabelNameKey, 0, {{kLabelNameKey, "new york CITY"}}, true, "new york CITY"},
      {kLabelNameKey, 0, {{kLabelNameKey, ""}}, false, ""},
      {kLabelHighwayKey, 0, {{kLabelHighwayKey, "primary"}}, false, ""},
      {kLabelRefKey, 0, {{kLabelNameKey, "x"}}, false, ""},
      {0, 0, {{kLabelNameKey, "x"}}, false, ""},
  };
  for (const Row& row : rows) {
    text_symbolizer_t s{};
    s.textKey = row.key;
    s.textCase = row.textCase;
    auto obj = Object(row.tags);
    char buffer[kLabelTextBufferSize];
    // The filler shows whether a terminator was written: the rows without a text still expect an
    // empty string in the buffer.
    std::memset(buffer, 'z', sizeof buffer);
    EXPECT_EQ(FeatureLabelText(s, obj.get(), buffer, sizeof buffer), row.found) << row.text;
    EXPECT_STREQ(buffer, row.text);
  }
}

TEST(FeatureLabelTextTest, UsesTheMapLanguageAlternatives) {
  // The alternatives are tried in order, so name:de wins when present and the plain name is the
  // fallback.
  SetMapLanguageKeyTable({{kLabelNameKey, {kLabelNameDeKey, kLabelNameKey}}});
  text_symbolizer_t s{};
  s.textKey = kLabelNameKey;
  char buffer[kLabelTextBufferSize];
  EXPECT_TRUE(FeatureLabelText(s, Object({{kLabelNameKey, "Praha"}, {kLabelNameDeKey, "Prag"}}).get(), buffer, sizeof buffer));
  EXPECT_STREQ(buffer, "Prag");
  EXPECT_TRUE(FeatureLabelText(s, Object({{kLabelNameKey, "Praha"}}).get(), buffer, sizeof buffer));
  EXPECT_STREQ(buffer, "Praha");
  // Left filled, the table would redirect the name key in the tests that run later.
  SetMapLanguageKeyTable({});
}

TEST(FeatureLabelTextTest, LongTextsAreCutAtACharacterBoundary) {
  text_symbolizer_t s{};
  s.textKey = kLabelNameKey;
  // 1023 bytes fit with the NUL; a two-byte letter straddling the end goes whole.
  const std::string fits(1023, 'a');
  // The letter would take bytes 1023 and 1024 and leave no room for the NUL, so the text ends
  // after 1022.
  const std::string straddles = std::string(1022, 'a') + "Ж" + "tail";
  const std::string huge(5000, 'b');
  struct Row {
    const std::string* text;
    size_t length;
  } rows[] = {{&fits, 1023}, {&straddles, 1022}, {&huge, 1023}};
  for (const Row& row : rows) {
    // Eight guard bytes lie past the size handed to the call, to catch a write beyond it.
    char buffer[kLabelTextBufferSize + 8];
    std::memset(buffer, 'z', sizeof buffer);
    ASSERT_TRUE(FeatureLabelText(s, Object({{kLabelNameKey, *row.text}}).get(), buffer, kLabelTextBufferSize));
    EXPECT_EQ(std::strlen(buffer), row.length);
    EXPECT_EQ(std::string(buffer), row.text->substr(0, row.length));
    for (size_t i = kLabelTextBufferSize; i < sizeof buffer; ++i) EXPECT_EQ(buffer[i], 'z');  // untouched
  }
  // Cutting inside a three-byte character keeps none of it.
  char small[5];
  // The text is exactly 5 bytes, but the NUL needs one of them, so the cut falls inside the last
  // character and 2 bytes remain.
  EXPECT_EQ(CopyUtf8Truncated("ab\xe2\x82\xac", small, sizeof small), 2u);
  EXPECT_STREQ(small, "ab");
  EXPECT_EQ(CopyUtf8Truncated("abc", small, 0), 0u);
}

}  // namespace
