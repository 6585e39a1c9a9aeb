// printf-style formatting objects that can be streamed into log entries and any
// std::ostream. A FormatObject is built on the stack at the call site and streamed at
// once, so arguments held by reference stay valid for its whole life.
#pragma once

#include <cstddef>
#include <cstdio>
#include <ostream>
#include <tuple>
#include <type_traits>

namespace base {

class FormatObjectBase {
 public:
  // What snprintf returns: the full length of the text, or a negative value on an
  // encoding error.
  virtual int Print(char* buffer, size_t size) const = 0;
  virtual ~FormatObjectBase() = default;
};

template <typename... Args>
class FormatObject final : public FormatObjectBase {
  // Only what printf can take: a std::string or a class here would be undefined behaviour.
  static_assert(((std::is_arithmetic_v<std::decay_t<Args>> || std::is_pointer_v<std::decay_t<Args>> ||
                  std::is_enum_v<std::decay_t<Args>> || std::is_null_pointer_v<std::decay_t<Args>>)&&...),
                "FormatObject arguments must be numbers, enums or pointers");

 public:
  template <typename... Given>
  explicit FormatObject(const char* format, Given&&... args) : format_(format), args_(std::forward<Given>(args)...) {}

  int Print(char* buffer, size_t size) const override {
    return std::apply(
        [&](const auto&... args) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
          return std::snprintf(buffer, size, format_, static_cast<std::decay_t<decltype(args)>>(args)...);
#pragma GCC diagnostic pop
        },
        args_);
  }

 private:
  const char* format_;
  std::tuple<Args...> args_;
};

// base::Format("%5.1f km", distance): arguments are kept by value; character arrays by
// reference, as they decay to a pointer when printed.
template <typename... Args>
FormatObject<std::conditional_t<std::is_array_v<std::remove_reference_t<Args>>, Args, std::decay_t<Args>>...> Format(
    const char* format, Args&&... args) {
  return FormatObject<std::conditional_t<std::is_array_v<std::remove_reference_t<Args>>, Args, std::decay_t<Args>>...>(
      format, std::forward<Args>(args)...);
}

std::ostream& operator<<(std::ostream& stream, const FormatObjectBase& object);

}  // namespace base
