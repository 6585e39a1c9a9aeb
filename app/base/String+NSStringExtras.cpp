/*
 * Small text helpers: space and URL encoding, trimming, counting, file extensions and filling
 * numbered placeholders. They keep no state and mostly work byte by byte, which is sound in UTF-8
 * because an ASCII byte never occurs inside a longer character.
 */
#include "app/base/String+NSStringExtras.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/ns/String.h"
#include "platform/ns/URL.h"

namespace {

std::string ReplaceByte(std::string_view text, char from, char to) {
  std::string out(text);
  for (char& c : out) {
    if (c == from) c = to;
  }
  return out;
}

}  // namespace

// Not reversible for text that already has dashes: "a-b c" becomes "a-b-c", which decodes to "a b
// c".
std::string dashEncodeSpaces(std::string_view text) { return ReplaceByte(text, ' ', '-'); }
std::string dashDecodeSpaces(std::string_view text) { return ReplaceByte(text, '-', ' '); }

std::string urlencode(std::string_view text) { return ns::percentEncode(text, "-_.!~*'():;@"); }

std::optional<std::string> urldecode(std::string_view text) {
  // "+" must turn into a space before the percent escapes are decoded, so that an escaped plus
  // survives: "a%2Bb+c" gives "a+b c".
  std::string decoded = ns::percentDecode(ReplaceByte(text, '+', ' '));
  if (!ns::isValidUTF8(decoded)) return std::nullopt;
  return decoded;
}

std::string trim(std::string_view text) { return ns::trim(text); }

std::string killSpaces(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c != ' ') out += c;
  }
  return out;
}

// The caller owns the copy and releases it with std::free; it is null when memory runs out.
char* UTF8StringCopy(std::string_view text) {
  auto* copy = static_cast<char*>(std::malloc(text.size() + 1));
  if (!copy) return nullptr;
  std::memcpy(copy, text.data(), text.size());
  copy[text.size()] = '\0';
  return copy;
}

uint64_t occurancesOfSubstring(std::string_view text, std::string_view substring) {
  uint64_t count = 0;
  // The search resumes after each match, so overlapping ones are not counted: "aa" occurs twice in
  // "aaaa".
  for (ns::Range match = ns::find(text, substring); match.found();
       match = ns::find(text, substring, 0, match.location + match.length)) {
    ++count;
  }
  return count;
}

std::string pathTypeExtension(std::string_view path) {
  // At most one compression suffix is dropped, matched in lower case only, so "track.GPX.gz" gives
  // "gpx".
  for (std::string_view suffix : {".gz", ".bz2", ".xz"}) {
    if (path.size() >= suffix.size() && path.substr(path.size() - suffix.size()) == suffix) {
      path.remove_suffix(suffix.size());
      break;
    }
  }
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  const size_t slash = path.rfind('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const size_t dot = name.rfind('.');
  // A leading dot marks a hidden file rather than an extension: ".profile" gives "".
  if (dot == std::string_view::npos || dot == 0) return "";
  return ns::lowercase(name.substr(dot + 1));
}

void SubstituteNumberedArguments(std::string& output, std::string_view templ, std::string_view arguments) {
  // Every NUL ends one argument, empty ones included: an empty argument is no end of
  // the list, or "%1 of %0" with ("", "5") would lose the 5.
  std::vector<std::string_view> list;
  while (!arguments.empty()) {
    const size_t end = arguments.find('\0');
    list.push_back(arguments.substr(0, end));
    // A last argument without its NUL still counts, while a closing NUL adds no empty one.
    if (end == std::string_view::npos) break;
    arguments.remove_prefix(end + 1);
  }
  for (size_t i = 0; i < templ.size(); ++i) {
    if (templ[i] != '%') {
      output += templ[i];
      continue;
    }
    // A lone "%" at the end is dropped, "%%" gives "%", and a number beyond the list, such as "%5"
    // with two arguments, adds nothing.
    if (++i == templ.size()) break;
    const char next = templ[i];
    if (next >= '0' && next <= '9') {
      const size_t index = static_cast<size_t>(next - '0');
      if (index < list.size()) output += list[index];
    } else {
      output += next;
    }
  }
}
