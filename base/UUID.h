// The identity of every user object: 16 bytes, all zero meaning no identifier. Text
// form: 32 upper-case hexadecimal digits grouped 8-4-4-4-12.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

struct UUID {
  std::array<uint8_t, 16> bytes{};

  std::string ToString() const;
  // Accepts the dashed and the undashed form in either case; characters after the 32nd
  // digit are not examined. Throws std::runtime_error("invalid UUID string").
  static UUID Parse(const char* begin, const char* end);
  static UUID Parse(std::string_view text) { return Parse(text.data(), text.data() + text.size()); }
  // A random (version 4) identifier.
  static UUID Generate();

  bool IsNull() const;
  friend bool operator==(const UUID&, const UUID&) = default;
  friend auto operator<=>(const UUID&, const UUID&) = default;
};

template <>
struct std::hash<UUID> {
  size_t operator()(const UUID& uuid) const noexcept;
};
