#include "mapview/LabelText.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

struct CaseRow {
  const char* text;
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
      {"ab\xff" "cd", 1, "ab\xff" "cd"},
      {"ab\xc3", 3, "ab\xc3"},
  };
  for (const CaseRow& row : rows)
    EXPECT_EQ(ApplyTextCase(row.text, row.textCase), row.expected) << row.text << " case " << row.textCase;
}

struct TransliterationRow {
  const char* text;
  const char* latin;
  const char* cyrillic;
};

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
  EXPECT_EQ(TransliterateToLatin(std::string_view()), "");
  EXPECT_EQ(TransliterateLatinToCyrillic(std::string_view()), "");
  // Text with a NUL inside is still one text.
  EXPECT_EQ(TransliterateToLatin(std::string_view("Д\0Д", 5)), std::string("D\0D", 3));
}

TEST(LabelTextTest, TransliterationsRunOnSeveralThreadsAtOnce) {
  constexpr int kThreads = 4;
  constexpr int kRounds = 200;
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
