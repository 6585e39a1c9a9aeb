#include "app/base/URL+GetParams.h"

#include "app/base/String+NSStringExtras.h"
#include "base/StringUtil.h"

namespace {

std::vector<std::string> Split(std::string_view text, char separator) {
  std::vector<std::string> parts;
  for (;;) {
    const size_t end = text.find(separator);
    parts.emplace_back(text.substr(0, end));
    if (end == std::string_view::npos) return parts;
    text.remove_prefix(end + 1);
  }
}

}  // namespace

std::map<std::string, std::string> queryParams(const ns::URL& url) {
  std::map<std::string, std::string> params;
  const std::optional<std::string> query = url.query();
  if (!query) return params;
  for (const std::string& item : Split(*query, '&')) {
    if (item.empty()) continue;
    std::vector<std::string> parts = Split(item, '=');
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
  for (const auto& [key, value] : params) pairs.push_back(encodedPairForKeyValue(key, value));
  return pairs;
}
