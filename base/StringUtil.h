// Small text helpers for the readers, parsers and importers: splitting, trimming, joining,
// ASCII case, suffixes, printf into strings and text to double. All are reentrant, and
// report by their results: none throws or logs.
#pragma once

#include <cstdarg>
#include <string>
#include <vector>

#include "base/StringPiece.h"

namespace base {

// Decimal text to double, without leading or trailing blanks, hexadecimal, or infinity
// and NaN words. Stores the value (NaN for empty text or junk) and returns true only when
// the text is non-empty and every character was consumed. Independent of the C locale.
bool ParseDouble(StringPiece text, double* out);

// The pieces between any of the separator characters, each trimmed of ASCII whitespace on
// both sides when `trim` is set, empty pieces dropped when `nonEmptyOnly` is set. "a,,b"
// split on "," gives a, "" and b. An empty input gives no pieces. The pieces view `input`.
std::vector<StringPiece> SplitOnSeparators(StringPiece input, StringPiece separators, bool trim, bool nonEmptyOnly);

// A copy with A–Z mapped to a–z; other bytes are unchanged.
std::string AsciiLowercase(StringPiece text);
// Whether `text`, ASCII-lower-cased, equals `lower` byte for byte.
bool EqualsLowercaseAscii(StringPiece text, StringPiece lower);
// Whether both have the same length and equal bytes once A–Z are lower-cased on both sides.
bool EqualsIgnoringAsciiCase(StringPiece a, StringPiece b);

enum CaseSensitivity { kCaseSensitive = 0, kIgnoreAsciiCase = 1 };
// Whether `text` ends with `suffix`; any sensitivity other than the two above gives false.
bool HasSuffix(StringPiece text, StringPiece suffix, int sensitivity);

// Whether no byte has its high bit set.
bool IsAscii(StringPiece text);

// The value of a hexadecimal digit of either case; -1 for any other character.
inline int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

enum TrimSides { kTrimNone = 0, kTrimLeading = 1, kTrimTrailing = 2, kTrimAll = 3 };
// Removes the characters of `set` from the sides asked for and returns the sides actually
// trimmed (kTrimLeading when the first character went, kTrimTrailing when the last did).
// When every character goes, the output is empty and the result is `sides` (0 for an
// empty input).
int TrimCharacters(StringPiece input, StringPiece set, int sides, std::string* out);
int TrimCharacters(StringPiece input, StringPiece set, int sides, StringPiece* out);
// The same with the ASCII whitespace set: tab, line feed, vertical tab, form feed,
// carriage return and space.
int TrimAsciiWhitespace(StringPiece input, int sides, std::string* out);
StringPiece TrimAsciiWhitespacePiece(StringPiece input, int sides = kTrimAll);

// The strings joined with the separator between them; empty for no strings.
std::string JoinStrings(const std::vector<std::string>& strings, StringPiece separator);
std::string JoinStrings(const std::vector<StringPiece>& strings, StringPiece separator);

// printf into a new string.
std::string FormatString(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Appends printf output to *out; outputs beyond 32 MiB, and formats the C library
// rejects, leave *out unchanged. errno is kept unless formatting set it.
void AppendFormatV(std::string* out, const char* format, va_list arguments) __attribute__((format(printf, 2, 0)));

}  // namespace base
