#include "app/search/SearchWordList.h"

#include <unicode/ucol.h>
#include <unicode/uloc.h>
#include <unicode/unistr.h>
#include <unicode/usearch.h>

#include <cstring>
#include <string_view>

namespace {

// The default locale's collation, except for the POSIX locale a process without locale
// settings gets: its collation tells every ASCII letter and case apart at the primary
// level, which would make every search case-sensitive. The root collation stands in.
const char* SearchLocale() {
  const char* locale = uloc_getDefault();
  return std::strcmp(locale, "en_US_POSIX") == 0 ? "" : locale;
}

}  // namespace

SearchWordMatcher::SearchWordMatcher(std::u16string word, bool shifted) : word_(std::move(word)) {
  if (word_.empty()) return;
  UErrorCode status = U_ZERO_ERROR;
  // The word stands in as the text until the first Find sets a real one.
  UStringSearch* search = usearch_open(word_.data(), int32_t(word_.size()), word_.data(), int32_t(word_.size()),
                                       SearchLocale(), nullptr, &status);
  if (U_FAILURE(status) || !search) {
    if (search) usearch_close(search);
    return;
  }
  UCollator* collator = usearch_getCollator(search);
  if (shifted) ucol_setAttribute(collator, UCOL_ALTERNATE_HANDLING, UCOL_SHIFTED, &status);
  ucol_setStrength(collator, UCOL_PRIMARY);
  usearch_reset(search);
  search_ = search;
}

SearchWordMatcher::~SearchWordMatcher() {
  if (search_) usearch_close(search_);
}

bool SearchWordMatcher::FindExact(const std::u16string& word, const char16_t* text, size_t length, size_t* start,
                                  size_t* matchLength) {
  if (!text) length = 0;
  size_t at = std::u16string_view(text ? text : u"", length).find(word);
  if (at == std::u16string_view::npos) return false;
  if (start) *start = at;
  if (matchLength) *matchLength = word.size();
  return true;
}

bool SearchWordMatcher::Find(const char16_t* text, size_t length, size_t* start, size_t* matchLength) {
  UErrorCode status = U_ZERO_ERROR;
  if (search_ && text && length > 0 && length <= INT32_MAX) {
    usearch_setText(search_, text, int32_t(length), &status);
    if (U_SUCCESS(status)) {
      int32_t at = usearch_first(search_, &status);
      if (U_FAILURE(status) || at == USEARCH_DONE) return false;
      if (start) *start = size_t(at);
      if (matchLength) *matchLength = size_t(usearch_getMatchedLength(search_));
      return true;
    }
  }
  return FindExact(word_, text, length, start, matchLength);
}

SearchWordList::SearchWordList(const char* preparedWords) {
  if (!preparedWords) return;
  for (const char* word = preparedWords; *word; word += std::strlen(word) + 1) {
    icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(word);
    std::u16string units(unicode.getBuffer(), size_t(unicode.length()));
    words_.push_back(std::make_unique<SearchWordMatcher>(std::move(units), true));
  }
}

bool SearchWordList::MatchesAll(const char16_t* text, size_t length) {
  for (auto& matcher : words_) {
    if (!matcher->Find(text, length)) return false;
  }
  return true;
}
