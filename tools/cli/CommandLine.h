// Reading the values of our tools' command-line options.
#pragma once

#include <charconv>
#include <string_view>

namespace cli {

// The whole text as a number of the type; false for anything else.
template <typename T>
bool ParseNumber(std::string_view text, T* out) {
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *out);
  return ec == std::errc() && end == text.data() + text.size();
}

// "west,south,east,north": four numbers.
inline bool ParseBox(std::string_view text, double v[4]) {
  for (int i = 0; i < 4; ++i) {
    size_t comma = i < 3 ? text.find(',') : text.size();
    if (comma == std::string_view::npos || !ParseNumber(text.substr(0, comma), &v[i])) return false;
    text.remove_prefix(i < 3 ? comma + 1 : comma);
  }
  return true;
}

}  // namespace cli
