/*
 * Takes URLs apart and builds them by plain text searches, with urlencode and urldecode applied to
 * query values and not to keys. Reading goes through Split, which both the query and the path use.
 * Building goes from a map to encoded pairs and then to one joined query. The last two functions
 * shorten addresses for display: WithoutAddressSecrets finds them inside longer text and passes
 * them on to ShownAddress.
 */
#include "app/base/URL+GetParams.h"

#include "app/base/String+NSStringExtras.h"
#include "base/StringUtil.h"

namespace {

// Empty parts are kept, so "a//b" gives "a", "" and "b", and an empty text gives one empty part.
// The result therefore has at least one element.
std::vector<std::string> Split(std::string_view text, char separator) {
  std::vector<std::string> parts;
  for (;;) {
    const size_t end = text.find(separator);
    parts.emplace_back(text.substr(0, end));
    if (end == std::string_view::npos) return parts;
    text.remove_prefix(end + 1);
  }
}

bool IsSchemeCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-' ||
         c == '.';
}

bool EndsAddress(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '"' || c == '\'' || c == '<' || c == '>';
}

}  // namespace

std::map<std::string, std::string> queryParams(const ns::URL& url) {
  std::map<std::string, std::string> params;
  const std::optional<std::string> query = url.query();
  if (!query) return params;
  for (const std::string& item : Split(*query, '&')) {
    if (item.empty()) continue;
    std::vector<std::string> parts = Split(item, '=');
    // "a=" has two parts and stores an empty value under "a", while "a=b=c" has three and becomes
    // the key "a=b=c".
    if (parts.size() != 2) {
      params.insert_or_assign(item, "");
    } else if (std::optional<std::string> value = urldecode(parts[1])) {
      params.insert_or_assign(parts[0], *value);
    }
  }
  return params;
}

std::vector<std::string> pathComps(const ns::URL& url) {
  std::string_view text = url.absoluteString();
  if (size_t scheme = text.find("://"); scheme != std::string_view::npos) text.remove_prefix(scheme + 3);
  if (size_t slash = text.find('/'); slash != std::string_view::npos) text.remove_prefix(slash + 1);
  text = text.substr(0, text.find('?'));
  if (!text.empty() && text.back() == '/') text.remove_suffix(1);
  return Split(text, '/');
}

std::optional<ns::URL> URLWithStringAndParams(std::string_view base, const std::map<std::string, std::string>& params) {
  if (params.empty()) return ns::URL::URLWithString(base);
  return URLWithStringAndEncodedPairParams(base, encodedPairsForDictionary(params));
}

std::optional<ns::URL> URLWithStringAndEncodedPairParams(std::string_view base, const std::vector<std::string>& pairs) {
  return ns::URL::URLWithString(std::string(base) + "?" + base::JoinStrings(pairs, "&"));
}

std::string encodedPairForKeyValue(std::string_view key, std::string_view value) {
  return std::string(key) + "=" + urlencode(value);
}

std::vector<std::string> encodedPairsForDictionary(const std::map<std::string, std::string>& params) {
  std::vector<std::string> pairs;
  pairs.reserve(params.size());
  // The map iterates in key order, so equal maps give the same query text.
  for (const auto& [key, value] : params) pairs.push_back(encodedPairForKeyValue(key, value));
  return pairs;
}

std::string ShownAddress(std::string_view address) {
  const size_t schemeEnd = address.find("://");
  if (schemeEnd == std::string_view::npos) return std::string(address);
  const size_t authorityStart = schemeEnd + 3;
  size_t authorityEnd = address.find_first_of("/?#", authorityStart);
  if (authorityEnd == std::string_view::npos) authorityEnd = address.size();
  std::string_view authority = address.substr(authorityStart, authorityEnd - authorityStart);
  // The user part ends at the last "@": a password may hold one of its own.
  if (const size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  std::string_view path = address.substr(authorityEnd);
  path = path.substr(0, path.find_first_of("?#"));
  std::string shown(address.substr(0, authorityStart));
  shown += authority;
  shown += path;
  return shown;
}

std::string WithoutAddressSecrets(std::string_view text) {
  std::string result;
  // Everything before this position is already in the result; text between addresses is appended
  // unchanged when the next address is found, or at the end.
  size_t copied = 0;
  for (size_t mark = text.find("://"); mark != std::string_view::npos; mark = text.find("://", mark + 3)) {
    if (mark < copied) continue;
    // The walk back over scheme characters stops at copied, so text already written cannot be
    // taken again.
    size_t start = mark;
    while (start > copied && IsSchemeCharacter(text[start - 1])) --start;
    if (start == mark) continue;
    size_t end = mark + 3;
    while (end < text.size() && !EndsAddress(text[end])) ++end;
    result.append(text.substr(copied, start - copied));
    result += ShownAddress(text.substr(start, end - start));
    copied = end;
    // The loop searches on from mark + 3, so end - 3 makes it resume exactly at the end of this
    // address.
    mark = end > 3 ? end - 3 : end;
  }
  result.append(text.substr(copied));
  return result;
}
