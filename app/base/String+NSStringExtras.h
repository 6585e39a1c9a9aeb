// Operations on the platform's strings (UTF-8 std::string here) that screens, managers
// and the engine share: dash and space coding for links, URL escaping, trimming, path
// kinds, and localisable texts with reorderable numbered arguments.
//
// URL escaping (urlencode) keeps ASCII letters and digits and the marks - _ . ! ~ * ' ( )
// : ; @ as they are and writes every other byte of the UTF-8 text as %XX (upper-case
// hexadecimal): the space, "%", "#", the characters that may not stand in a URL, every
// non-ASCII byte, and "$ / = , ? & +", so that a value stays one value inside a query
// or a path segment whatever it holds.
//
// Thread safety: pure functions.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/ns/Format.h"

// Every " " replaced by "-", and back.
std::string dashEncodeSpaces(std::string_view text);
std::string dashDecodeSpaces(std::string_view text);

// Escaped as the file comment says: urlencode("a b/c=d") is "a%20b%2Fc%3Dd".
std::string urlencode(std::string_view text);
// Every "+" read as a space, then %XX escapes decoded; empty optional when the result is
// not UTF-8. A "%" without two hexadecimal digits after it stays as it is.
std::optional<std::string> urldecode(std::string_view text);

// Without white space and line breaks at both ends.
std::string trim(std::string_view text);
// Every " " removed.
std::string killSpaces(std::string_view text);
// A malloc'd, NUL-terminated copy of the text; the caller frees it.
char* UTF8StringCopy(std::string_view text);
// Non-overlapping occurrences, searching on after the end of each match, compared as the
// platform compares text (ns::find); 0 for an empty substring.
uint64_t occurancesOfSubstring(std::string_view text, std::string_view substring);
// The lower-cased extension of the path's last component ("" when it has none; a leading
// dot starts no extension); for a path ending in ".gz", ".bz2" or ".xz" (exactly so
// written) the extension before that one: "Map.MBT.gz" gives "mbt", "data.GZ" "gz".
std::string pathTypeExtension(std::string_view path);

// Appends the template to output with "%0" to "%9" replaced by the arguments: the list
// holds each argument's text followed by a NUL. An empty argument is an argument like any
// other. "%d" with no argument d appends nothing, "%" before any other character appends
// that character ("%%" gives "%"), and a "%" at the very end is dropped.
void SubstituteNumberedArguments(std::string& output, std::string_view templ, std::string_view arguments);

// The template with its numbered placeholders filled: the arguments are formatted with
// the format (ns::format, NULs between its placeholders: "%@\0%@"sv) into the list that
// SubstituteNumberedArguments reads.
//   stringWithArgString("%1 of %0", "%@\0%@"sv, "3", "5") == "5 of 3"
template <class... Args>
std::string stringWithArgString(std::string_view templ, std::string_view format, const Args&... args) {
  std::string arguments = ns::format(format, args...);
  arguments.push_back('\0');
  std::string result;
  SubstituteNumberedArguments(result, templ, arguments);
  return result;
}
