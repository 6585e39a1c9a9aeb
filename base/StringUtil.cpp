/*
 * Splits, trims, joins, compares and formats byte text, and parses doubles. Trimming works out an
 * index range over a view, and a copy is made just for the forms that store into a std::string;
 * splitting trims through the same path. Pieces handed back point into the caller's characters and
 * last no longer than those do. Formatting into a new string runs the appending routine on an
 * empty one.
 */
#include "base/StringUtil.h"

#include <double-conversion/string-to-double.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <memory>

namespace base {

namespace {

constexpr char kAsciiWhitespace[] = "\t\n\v\f\r ";

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Finds the kept range [*begin, *end) of input; returns the sides trimmed, or -1 when
// nothing is left.
int TrimRange(StringPiece input, StringPiece set, int sides, size_t* begin, size_t* end) {
  *begin = 0;
  *end = input.length();
  if (input.empty()) return -1;
  if (sides & kTrimLeading) {
    size_t first = input.find_first_not_of(set);
    if (first == StringPiece::npos) return -1;
    *begin = first;
  }
  if (sides & kTrimTrailing) {
    // When leading trimming has already found a character to keep, this search finds one too, so
    // npos arises here just when the leading side was not asked for.
    size_t last = input.find_last_not_of(set);
    if (last == StringPiece::npos) return -1;
    *end = last + 1;
  }
  // Reports what was cut, not what was asked: "  ab" with kTrimAll gives the range [2, 4) and
  // kTrimLeading alone.
  return (*begin > 0 ? kTrimLeading : 0) | (*end < input.length() ? kTrimTrailing : 0);
}

template <typename Piece>
std::string Join(const std::vector<Piece>& strings, StringPiece separator) {
  std::string result;
  for (size_t i = 0; i < strings.size(); ++i) {
    if (i > 0) separator.AppendToString(&result);
    StringPiece(strings[i]).AppendToString(&result);
  }
  return result;
}

}  // namespace

bool ParseDouble(StringPiece text, double* out) {
  // Empty text must be refused here, since zero characters consumed would equal its length and
  // pass the final test. The upper bound keeps the casts to int from changing the length.
  if (text.empty() || text.length() > INT_MAX) {
    *out = NAN;
    return false;
  }
  static const double_conversion::StringToDoubleConverter converter(
      double_conversion::StringToDoubleConverter::NO_FLAGS, NAN, NAN, nullptr, nullptr);
  int processed = 0;
  *out = converter.StringToDouble(text.data(), static_cast<int>(text.length()), &processed);
  return processed == static_cast<int>(text.length());
}

std::vector<StringPiece> SplitOnSeparators(StringPiece input, StringPiece separators, bool trim, bool nonEmptyOnly) {
  std::vector<StringPiece> pieces;
  // Without this return the loop would push one empty piece for an empty input.
  if (input.empty()) return pieces;
  size_t start = 0;
  for (;;) {
    size_t next = input.find_first_of(separators, start);
    StringPiece piece = input.substr(start, next == StringPiece::npos ? StringPiece::npos : next - start);
    if (trim) piece = TrimAsciiWhitespacePiece(piece, kTrimAll);
    // Trimming comes before the emptiness test, so with both flags set a piece of blanks alone is
    // dropped.
    if (!nonEmptyOnly || !piece.empty()) pieces.push_back(piece);
    if (next == StringPiece::npos) break;
    // May equal the input's length: "a," sets it to 2, and the next round yields a final empty
    // piece before stopping.
    start = next + 1;
  }
  return pieces;
}

std::string AsciiLowercase(StringPiece text) {
  std::string result(text.data() ? text.data() : "", text.length());
  for (char& c : result) c = LowerAscii(c);
  return result;
}

// Just `text` is lowered, so a `lower` that contains A–Z never matches.
bool EqualsLowercaseAscii(StringPiece text, StringPiece lower) {
  if (text.length() != lower.length()) return false;
  for (size_t i = 0; i < text.length(); ++i)
    if (LowerAscii(text[i]) != lower[i]) return false;
  return true;
}

bool EqualsIgnoringAsciiCase(StringPiece a, StringPiece b) {
  if (a.length() != b.length()) return false;
  for (size_t i = 0; i < a.length(); ++i)
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  return true;
}

bool HasSuffix(StringPiece text, StringPiece suffix, int sensitivity) {
  // Keeps the unsigned subtraction below from wrapping. An empty suffix passes and matches any
  // text.
  if (suffix.length() > text.length()) return false;
  StringPiece tail = text.substr(text.length() - suffix.length());
  switch (sensitivity) {
    case kCaseSensitive:
      return tail == suffix;
    case kIgnoreAsciiCase:
      return EqualsIgnoringAsciiCase(tail, suffix);
    default:
      return false;
  }
}

bool IsAscii(StringPiece text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) & 0x80) return false;
  return true;
}

int TrimCharacters(StringPiece input, StringPiece set, int sides, StringPiece* out) {
  size_t begin, end;
  int trimmed = TrimRange(input, set, sides, &begin, &end);
  if (trimmed < 0) {
    *out = StringPiece();
    // TrimRange gives -1 both for an empty input and for one trimmed away entirely; the two are
    // told apart here.
    return input.empty() ? 0 : sides;
  }
  *out = input.substr(begin, end - begin);
  return trimmed;
}

int TrimCharacters(StringPiece input, StringPiece set, int sides, std::string* out) {
  StringPiece kept;
  int trimmed = TrimCharacters(input, set, sides, &kept);
  *out = kept.as_string();
  return trimmed;
}

int TrimAsciiWhitespace(StringPiece input, int sides, std::string* out) {
  return TrimCharacters(input, kAsciiWhitespace, sides, out);
}

StringPiece TrimAsciiWhitespacePiece(StringPiece input, int sides) {
  StringPiece kept;
  TrimCharacters(input, kAsciiWhitespace, sides, &kept);
  return kept;
}

std::string JoinStrings(const std::vector<std::string>& strings, StringPiece separator) {
  return Join(strings, separator);
}

std::string JoinStrings(const std::vector<StringPiece>& strings, StringPiece separator) {
  return Join(strings, separator);
}

std::string FormatString(const char* format, ...) {
  std::string result;
  va_list arguments;
  va_start(arguments, format);
  AppendFormatV(&result, format, arguments);
  va_end(arguments);
  return result;
}

// Formats into a stack buffer first and retries on the heap when that is too short. *out is
// touched only by the final append, so the arguments may point into its text.
void AppendFormatV(std::string* out, const char* format, va_list arguments) {
  constexpr int kMaxSize = 32 * 1024 * 1024;
  int savedErrno = errno;
  // Cleared so that a negative result can be read as a short buffer or a real error; the old value
  // returns at the end if nothing was set.
  errno = 0;

  char stackBuffer[1024];
  va_list copy;
  // vsnprintf uses up the list it is given, so each attempt needs its own copy.
  va_copy(copy, arguments);
  int result = std::vsnprintf(stackBuffer, sizeof(stackBuffer), format, copy);
  va_end(copy);

  // A result of 1024 is already too long, because the terminating NUL needs a place: 1023
  // characters fit at most.
  if (result >= 0 && result < static_cast<int>(sizeof(stackBuffer))) {
    out->append(stackBuffer, static_cast<size_t>(result));
  } else {
    int size = static_cast<int>(sizeof(stackBuffer));
    for (;;) {
      if (result < 0) {
        // Old C libraries report a short buffer as -1; a real error sets errno.
        if (errno != 0 && errno != EOVERFLOW) break;
        size *= 2;
      } else {
        // The NUL counts towards the limit, so the longest output appended is 33554431 characters.
        // A result of 3000 asks for 3001 bytes and succeeds on the next attempt.
        if (result >= kMaxSize) break;
        size = result + 1;
      }
      if (size > kMaxSize) break;
      std::unique_ptr<char[]> buffer(new char[size]());
      va_copy(copy, arguments);
      result = std::vsnprintf(buffer.get(), static_cast<size_t>(size), format, copy);
      va_end(copy);
      if (result >= 0 && result < size) {
        out->append(buffer.get(), static_cast<size_t>(result));
        break;
      }
    }
  }
  if (errno == 0) errno = savedErrno;
}

}  // namespace base
