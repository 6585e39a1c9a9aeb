// Whether a text holds every word of a search, ignoring case, accents and the spacing and
// punctuation that the collator treats as ignorable.
//
// SearchWordMatcher is one word with an ICU string search set to primary strength (case
// and accents ignored) and, when asked, alternate handling "shifted" (spaces and
// punctuation ignorable). When the search cannot be opened, or a text cannot be set on
// it, the word is looked for as its exact UTF-16 units. SearchWordList holds one matcher
// per prepared word (the NUL-terminated UTF-8 words, closed by an empty word, that
// ResultsManager::prepareSearchText makes).
//
// Thread safety: a list and its matchers belong to one filtering run on one thread.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include <llvm/ADT/SmallVector.h>

struct UStringSearch;

class SearchWordMatcher {
 public:
  SearchWordMatcher(std::u16string word, bool shifted);
  ~SearchWordMatcher();
  SearchWordMatcher(const SearchWordMatcher&) = delete;
  SearchWordMatcher& operator=(const SearchWordMatcher&) = delete;

  // Whether the word occurs in the text; where, in UTF-16 units, when asked.
  bool Find(const char16_t* text, size_t length, size_t* start = nullptr, size_t* matchLength = nullptr);
  // The fallback: the word's exact units in the text.
  static bool FindExact(const std::u16string& word, const char16_t* text, size_t length, size_t* start = nullptr,
                        size_t* matchLength = nullptr);

  const std::u16string& word() const { return word_; }
  bool hasSearch() const { return search_ != nullptr; }

 private:
  std::u16string word_;
  UStringSearch* search_ = nullptr;
};

class SearchWordList {
 public:
  // From prepared words; null or an empty first word gives the empty list.
  explicit SearchWordList(const char* preparedWords);

  // True when every word occurs in the text (the empty list: always).
  bool MatchesAll(const char16_t* text, size_t length);
  bool empty() const { return words_.empty(); }
  size_t size() const { return words_.size(); }

 private:
  llvm::SmallVector<std::unique_ptr<SearchWordMatcher>, 4> words_;
};
