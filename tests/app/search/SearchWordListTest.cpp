/*
 * Follows a search from the typed text to the match. ResultsManager::prepareSearchText folds case
 * and accents and yields words that each end in a NUL, closed by an empty word; SearchWordList
 * reads that form and asks for every word to occur in a text. SearchWordMatcher does the same for
 * one word and also reports where it was found.
 */
#include "app/search/SearchWordList.h"

#include <gtest/gtest.h>

#include <string>

#include "app/search/ResultsManager.h"

namespace {

// The prepared words as "word|word".
std::string Words(const std::string& text) {
  std::string prepared = ResultsManager::prepareSearchText(text);
  std::string out;
  // Each step skips a word and its NUL; the empty word at the end stops the loop.
  for (const char* w = prepared.c_str(); *w; w += std::strlen(w) + 1) out += (out.empty() ? "" : "|") + std::string(w);
  return out;
}

bool Matches(const char* words, const std::u16string& text) {
  // Kept in a variable so that the buffer outlives the list built from its pointer.
  std::string prepared = ResultsManager::prepareSearchText(std::string(words));
  SearchWordList list(prepared.c_str());
  return list.MatchesAll(text.c_str(), text.size());
}

TEST(SearchWordListTest, SearchTextsPrepareIntoWords) {
  // One-letter words are dropped only beside a longer one: "a bc" leaves "bc", while "a b" keeps
  // both. The ligature in the last case unfolds into two letters.
  struct Case {
    const char* text;
    const char* words;
  } cases[] = {
      {" Zürich ", "zurich"},       {"a b", "a|b"},           {"a bc", "bc"},  {"", ""}, {"  ", ""},
      {"Café, CAFÉ!", "cafe|cafe"}, {"New York", "new|york"}, {"ﬁne", "fine"},
  };
  for (const Case& c : cases) EXPECT_EQ(Words(c.text), c.words) << c.text;
  // The list closes with an empty word.
  std::string prepared = ResultsManager::prepareSearchText(std::string("a bc"));
  // The length is given because the literal contains NULs, at which the string would otherwise end
  // after "bc".
  EXPECT_EQ(prepared, std::string("bc\0\0", 4));
  EXPECT_EQ(ResultsManager::prepareSearchText(std::nullopt), "");
}

TEST(SearchWordListTest, WordsMatchIgnoringCaseAccentsAndPunctuation) {
  // Words may come in any order, but each must be found: "New Jersey" has "new" and lacks "york".
  // Punctuation inside a name is skipped, so "saintdenis" runs across the hyphen.
  struct Case {
    const char* words;
    std::u16string text;
    bool match;
  } cases[] = {
      {"cafe", u"Café", true},          {"cafe", u"CAFÉ", true},
      {"zurich", u"Zürich", true},      {" Zürich ", u"ZÜRICH", true},
      {"new york", u"York, New", true}, {"new york", u"New Jersey", false},
      {"zurich", u"", false},           {"saintdenis", u"Saint-Denis", true},
  };
  for (const Case& c : cases) EXPECT_EQ(Matches(c.words, c.text), c.match) << c.words;

  // A list without words filters nothing out, so even an empty text matches.
  SearchWordList empty("");
  EXPECT_TRUE(empty.MatchesAll(u"", 0));
  EXPECT_TRUE(empty.MatchesAll(u"anything", 8));
  EXPECT_TRUE(SearchWordList(nullptr).empty());
}

TEST(SearchWordListTest, MatchesReportWhereTheWordIs) {
  SearchWordMatcher matcher(u"zurich", true);
  ASSERT_TRUE(matcher.hasSearch());
  std::u16string text = u"Bahnhof Zürich HB";
  size_t start = 0, length = 0;
  ASSERT_TRUE(matcher.Find(text.c_str(), text.size(), &start, &length));
  // Positions count UTF-16 units of the original text, not of a folded copy: "Bahnhof " takes 8
  // and the match covers 6, with ü as a single unit.
  EXPECT_EQ(start, 8u);
  EXPECT_EQ(length, 6u);
  // The fallback looks for the exact units only.
  EXPECT_FALSE(SearchWordMatcher::FindExact(u"zurich", text.c_str(), text.size()));
  EXPECT_TRUE(SearchWordMatcher::FindExact(u"Zürich", text.c_str(), text.size(), &start, &length));
  EXPECT_EQ(start, 8u);
}

}  // namespace
