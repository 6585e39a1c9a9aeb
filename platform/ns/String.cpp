/*
 * Works on UTF-8 text mostly by converting it to ICU's UTF-16 strings, acting there and converting
 * back; validation, length and trimming walk the bytes directly. Searching and replacing share one
 * path: the text is folded code point by code point with the origin of each folded unit kept, the
 * target is folded whole, and FindFolded() maps a hit back to positions in the unfolded text.
 * compare() folds both sides too but needs no origins. No state is kept between calls.
 */
#include "platform/ns/String.h"

#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <vector>

namespace ns {
namespace {

icu::UnicodeString FromUTF8(std::string_view text) {
  return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), int32_t(text.size())));
}

std::string ToUTF8(const icu::UnicodeString& text) {
  std::string out;
  text.toUTF8String(out);
  return out;
}

icu::Locale LocaleFor(std::string_view identifier) {
  // A default-constructed icu::Locale would be the process's default locale and make results
  // depend on the machine; the root locale does not.
  if (identifier.empty()) return icu::Locale::getRoot();
  return icu::Locale(std::string(identifier).c_str());
}

const icu::Normalizer2& NFD() {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
  return *nfd;  // Built into ICU's data; never fails once ICU is linked.
}

// The comparison form of one piece of text: canonically decomposed, then case-folded
// and stripped of combining marks as the options say.
icu::UnicodeString Fold(const icu::UnicodeString& text, unsigned options) {
  UErrorCode status = U_ZERO_ERROR;
  icu::UnicodeString folded = text;
  if (options & CaseInsensitiveSearch) folded.foldCase();
  // Decomposing has to come before the stripping below: é becomes e and U+0301, and only then is
  // there a separate mark to drop.
  folded = NFD().normalize(folded, status);
  if (U_FAILURE(status)) folded = text;
  if (options & DiacriticInsensitiveSearch) {
    icu::UnicodeString stripped;
    for (int32_t i = 0; i < folded.length();) {
      UChar32 c = folded.char32At(i);
      if (u_charType(c) != U_NON_SPACING_MARK) stripped.append(c);
      i += U16_LENGTH(c);
    }
    folded = stripped;
  }
  return folded;
}

bool IsCombiningMark(UChar32 c) {
  int8_t type = u_charType(c);
  return type == U_NON_SPACING_MARK || type == U_COMBINING_SPACING_MARK || type == U_ENCLOSING_MARK;
}

bool IsWordSeparator(UChar32 c) { return u_isUWhiteSpace(c); }

// The text folded code point by code point, with every folded unit remembering the
// UTF-16 range of the code point it came from.
struct FoldedText {
  // The three sequences run in step: the same index in each describes one folded unit. originStart
  // never decreases, which the binary search in FindFolded() relies on.
  std::u16string units;
  std::vector<int32_t> originStart;
  std::vector<int32_t> originEnd;
};

FoldedText FoldWithOrigins(const icu::UnicodeString& text, unsigned options) {
  FoldedText folded;
  for (int32_t i = 0; i < text.length();) {
    UChar32 c = text.char32At(i);
    int32_t end = i + U16_LENGTH(c);
    // One code point can give several units or none. With case ignored, ß at index 0 gives s and
    // s, both with origin 0 to 1; with accents ignored, a U+0301 gives nothing.
    icu::UnicodeString piece = Fold(icu::UnicodeString(c), options);
    for (int32_t k = 0; k < piece.length(); ++k) {
      folded.units.push_back(piece.charAt(k));
      folded.originStart.push_back(i);
      folded.originEnd.push_back(end);
    }
    i = end;
  }
  return folded;
}

}  // namespace

bool isValidUTF8(std::string_view bytes) {
  const auto* s = reinterpret_cast<const uint8_t*>(bytes.data());
  const auto length = int32_t(bytes.size());
  for (int32_t i = 0; i < length;) {
    UChar32 c;
    U8_NEXT(s, i, length, c);
    // U8_NEXT advances i itself and gives a negative value for an ill-formed sequence. Empty input
    // counts as valid.
    if (c < 0) return false;
  }
  return true;
}

std::u16string toUTF16(std::string_view utf8) {
  icu::UnicodeString text = FromUTF8(utf8);
  return std::u16string(text.getBuffer(), size_t(text.length()));
}

std::string toUTF8(std::u16string_view utf16) {
  return ToUTF8(icu::UnicodeString(utf16.data(), int32_t(utf16.size())));
}

size_t utf16Length(std::string_view text) {
  size_t units = 0;
  int32_t i = 0;
  const auto* s = reinterpret_cast<const uint8_t*>(text.data());
  const auto length = int32_t(text.size());
  while (i < length) {
    UChar32 c;
    U8_NEXT(s, i, length, c);
    // A bad sequence makes c negative and counts as one unit, the length of the U+FFFD it is read
    // as.
    units += c > 0xFFFF ? 2 : 1;
  }
  return units;
}

char16_t characterAtIndex(std::string_view text, size_t index) {
  // Each call converts the whole text, so a loop over many indexes is cheaper on one toUTF16()
  // result.
  std::u16string units = toUTF16(text);
  return index < units.size() ? units[index] : u'\0';
}

std::string substring(std::string_view text, Range range) {
  std::u16string units = toUTF16(text);
  size_t start = std::min(range.location, units.size());
  // Measured against what is left after start, so location and length are never added and cannot
  // overflow: "hello" from 3 with length NotFound gives "lo".
  size_t length = std::min(range.length, units.size() - start);
  return toUTF8(std::u16string_view(units).substr(start, length));
}

std::string substringFromIndex(std::string_view text, size_t from) {
  return substring(text, Range{from, Range::NotFound});
}

std::string substringToIndex(std::string_view text, size_t to) { return substring(text, Range{0, to}); }

namespace {

// The first match of needle (already folded) in the folded text whose start lies at or
// after the UTF-16 index from.
Range FindFolded(const icu::UnicodeString& haystack, const FoldedText& folded, const icu::UnicodeString& needle,
                 unsigned options, size_t from) {
  // An empty needle would match without moving on, and replaceOccurrences() would never end. A
  // target made only of accents is empty here too when accents are ignored.
  if (needle.isEmpty()) return {};
  std::u16string_view units(folded.units);
  std::u16string_view wanted(needle.getBuffer(), size_t(needle.length()));
  // Turns the UTF-16 index into an index of folded units. If from falls inside a surrogate pair,
  // the search starts at the next character.
  size_t at = size_t(std::lower_bound(folded.originStart.begin(), folded.originStart.end(), int64_t(from)) -
                     folded.originStart.begin());
  for (at = units.find(wanted, at); at != std::u16string_view::npos; at = units.find(wanted, at + 1)) {
    size_t last = at + wanted.size() - 1;
    // Both ends must fall between characters of the text, not inside one's folded form.
    if (at > 0 && folded.originStart[at - 1] == folded.originStart[at]) continue;
    // Looking for e in a precomposed é, the units e and U+0301 both have origin 0, so a hit on the
    // e alone is passed over.
    if (last + 1 < units.size() && folded.originStart[last + 1] == folded.originStart[last]) continue;
    int32_t matchStart = folded.originStart[at];
    int32_t matchEnd = folded.originEnd[last];
    // Marks that follow belong to the last character: with accents ignored they join
    // the match, otherwise they make it a different character.
    bool followedByMark = false;
    // For the text e + U+0301 and the target e, matchEnd starts at 1 with the mark next: with
    // accents ignored the range grows to location 0, length 2, otherwise the hit is skipped.
    while (matchEnd < haystack.length()) {
      UChar32 c = haystack.char32At(matchEnd);
      if (!IsCombiningMark(c)) break;
      if (!(options & DiacriticInsensitiveSearch)) {
        followedByMark = true;
        break;
      }
      matchEnd += U16_LENGTH(c);
    }
    if (followedByMark) continue;
    return Range{size_t(matchStart), size_t(matchEnd - matchStart)};
  }
  return {};
}

}  // namespace

Range find(std::string_view text, std::string_view target, unsigned options, size_t from) {
  icu::UnicodeString haystack = FromUTF8(text);
  if (from >= size_t(haystack.length())) return {};
  FoldedText folded = FoldWithOrigins(haystack, options);
  return FindFolded(haystack, folded, Fold(FromUTF8(target), options), options, from);
}

std::string replaceOccurrences(std::string_view text, std::string_view target, std::string_view replacement,
                               unsigned options) {
  icu::UnicodeString haystack = FromUTF8(text);
  icu::UnicodeString needle = Fold(FromUTF8(target), options);
  // Folding once is enough because replacements go to out and the haystack never changes. Replaced
  // text is therefore not searched again: a to aa in "aba" gives "aabaa".
  FoldedText folded = FoldWithOrigins(haystack, options);
  icu::UnicodeString with = FromUTF8(replacement);
  icu::UnicodeString out;
  size_t position = 0;
  for (;;) {
    Range range = FindFolded(haystack, folded, needle, options, position);
    if (!range.found()) break;
    out.append(haystack, int32_t(position), int32_t(range.location - position));
    out.append(with);
    position = range.location + range.length;
  }
  out.append(haystack, int32_t(position), haystack.length() - int32_t(position));
  return ToUTF8(out);
}

// Equality is that of the folded forms: with both options set, "É" and "e" compare as 0.
int compare(std::string_view text, std::string_view other, unsigned options) {
  icu::UnicodeString a = Fold(FromUTF8(text), options);
  icu::UnicodeString b = Fold(FromUTF8(other), options);
  int8_t order = a.compare(b);
  return order < 0 ? -1 : order > 0 ? 1 : 0;
}

std::string lowercase(std::string_view text, std::string_view locale) {
  icu::UnicodeString s = FromUTF8(text);
  // The locale matters for letters such as I, which becomes i by default but dotless ı under "tr".
  s.toLower(LocaleFor(locale));
  return ToUTF8(s);
}

std::string uppercase(std::string_view text, std::string_view locale) {
  icu::UnicodeString s = FromUTF8(text);
  s.toUpper(LocaleFor(locale));
  return ToUTF8(s);
}

std::string capitalized(std::string_view text) {
  icu::UnicodeString s = FromUTF8(text);
  icu::UnicodeString out;
  int32_t i = 0;
  while (i < s.length()) {
    UChar32 c = s.char32At(i);
    if (IsWordSeparator(c)) {
      // Separators are copied as they stand, so runs of spaces and line breaks survive.
      out.append(c);
      i += U16_LENGTH(c);
      continue;
    }
    int32_t end = i;
    while (end < s.length() && !IsWordSeparator(s.char32At(end))) end += U16_LENGTH(s.char32At(end));
    icu::UnicodeString word(s, i, end - i);
    // The options make ICU take the word as one piece and title-case its very first character,
    // letter or not: "o'NEIL" becomes "O'neil" and "3D" becomes "3d".
    word.toTitle(nullptr, icu::Locale::getRoot(), U_TITLECASE_WHOLE_STRING | U_TITLECASE_NO_BREAK_ADJUSTMENT);
    out.append(word);
    i = end;
  }
  return ToUTF8(out);
}

std::string trim(std::string_view text) {
  const auto* s = reinterpret_cast<const uint8_t*>(text.data());
  const auto length = int32_t(text.size());
  int32_t start = 0;
  while (start < length) {
    int32_t next = start;
    UChar32 c;
    U8_NEXT(s, next, length, c);
    // A bad sequence is not white space: it ends the trimming and stays in the result.
    if (c < 0 || !u_isUWhiteSpace(c)) break;
    start = next;
  }
  int32_t end = length;
  // Text of white space alone has start at length by now, so this loop is skipped and the result
  // is empty. Otherwise start is the lower limit for stepping back.
  while (end > start) {
    int32_t previous = end;
    UChar32 c;
    U8_PREV(s, start, previous, c);
    if (c < 0 || !u_isUWhiteSpace(c)) break;
    end = previous;
  }
  return std::string(text.substr(size_t(start), size_t(end - start)));
}

}  // namespace ns
