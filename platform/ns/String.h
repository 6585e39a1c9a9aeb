// Operations on UTF-8 text that count and cut it the way the platform's strings do: in
// UTF-16 code units. Lengths, indexes and ranges below are UTF-16 positions; text in
// and out is UTF-8 (std::string) unless the name says UTF-16 (std::u16string).
//
// Invalid UTF-8 is read as U+FFFD per bad sequence; a range that splits a surrogate pair
// gives U+FFFD for the half. Out-of-range positions are clamped instead of raising as
// the platform does.
//
// Thread safety: pure functions, callable from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace ns {

struct Range {
  static constexpr size_t NotFound = SIZE_MAX;
  size_t location = NotFound;
  size_t length = 0;
  bool found() const { return location != NotFound; }
  bool operator==(const Range&) const = default;
};

// Whether the bytes are well-formed UTF-8 (no overlong forms, surrogates or values
// beyond U+10FFFF).
bool isValidUTF8(std::string_view bytes);

std::u16string toUTF16(std::string_view utf8);
std::string toUTF8(std::u16string_view utf16);

// Length in UTF-16 code units.
size_t utf16Length(std::string_view text);
// The UTF-16 unit at index; 0 beyond the end.
char16_t characterAtIndex(std::string_view text, size_t index);
// The part of the text in the range (clamped to the text).
std::string substring(std::string_view text, Range range);
std::string substringFromIndex(std::string_view text, size_t from);
std::string substringToIndex(std::string_view text, size_t to);

// Search and comparison options. By default text compares as the platform does without
// options: canonically equivalent forms match ("é" precomposed and "e" + U+0301), case
// and accents count.
enum StringOptions : unsigned {
  CaseInsensitiveSearch = 1,
  DiacriticInsensitiveSearch = 2,
};

// The first occurrence of target in text, searched from `from` on; a range whose
// location is NotFound when there is none (an empty target is never found). A match
// never starts or ends inside a character: "e" is not found in "é", while with
// DiacriticInsensitiveSearch the match takes in the accent.
Range find(std::string_view text, std::string_view target, unsigned options = 0, size_t from = 0);
// Every non-overlapping occurrence replaced, searching on after each replacement.
std::string replaceOccurrences(std::string_view text, std::string_view target, std::string_view replacement,
                               unsigned options = 0);
// -1, 0 or 1 as text comes before, equals or comes after other in UTF-16 order, after
// canonical decomposition (and case folding or accent removal as the options say).
int compare(std::string_view text, std::string_view other, unsigned options = 0);

// Full Unicode case mappings ("ß" upper-cases to "SS"). Without a locale identifier the
// mapping is the same everywhere; with one ("tr", "de_DE") it follows that language.
std::string lowercase(std::string_view text, std::string_view locale = {});
std::string uppercase(std::string_view text, std::string_view locale = {});
// First character of every word in title case, the rest lower case; words are separated
// by white space.
std::string capitalized(std::string_view text);

// Without white space and line breaks (Unicode's, including U+0085 and U+00A0) at both ends.
std::string trim(std::string_view text);

}  // namespace ns
