// printf-style formatting with the platform's object placeholder: ns::format("%@ has %i
// pins", name, count). %@ prints any printable value: strings, ns::Value (its
// description), numbers, and objects, pointers to objects and shared pointers to
// objects with a description() member; null pointers print "(null)". The printf
// conversions (d i u o x X c s f F e E g G a A p %, with flags, width, precision, * and
// length modifiers) format numbers and C text as printf does.
//
// Unlike printf, arguments carry their own type: a length modifier is accepted and
// ignored, an integer always prints its whole value, %u or %x of a negative integer
// give the two's complement of the argument's own width, a double under %d is truncated,
// a number under %s or %@ prints its decimal text. A missing argument prints nothing;
// an unknown conversion is copied as it stands. Positional arguments (%1$@) are not
// supported. The format may hold NUL characters: pass it as a string_view
// ("%@\0%@\0"sv).
//
// Thread safety: pure functions.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/ns/Value.h"

namespace ns {

template <class T>
concept Describable = requires(const T& object) {
  { object.description() } -> std::convertible_to<std::string>;
};

// One argument of ns::format, classified when the call is made. Only ever built as a
// temporary inside that call: it may refer to the caller's text.
class FormatArg {
 public:
  enum class Kind { Signed, Unsigned, Double, Char, Text, Pointer, Null };

  template <class T>
  FormatArg(const T& value) {  // NOLINT(google-explicit-constructor)
    using U = std::remove_cv_t<T>;
    if constexpr (std::is_same_v<U, bool>) {
      kind_ = Kind::Signed, signed_ = value ? 1 : 0, bytes_ = 1;
    } else if constexpr (std::is_same_v<U, char>) {
      kind_ = Kind::Char, signed_ = static_cast<unsigned char>(value), bytes_ = 1;
    } else if constexpr (std::is_enum_v<U>) {
      SetInteger(static_cast<std::underlying_type_t<U>>(value));
    } else if constexpr (std::is_integral_v<U>) {
      SetInteger(value);
    } else if constexpr (std::is_floating_point_v<U>) {
      kind_ = Kind::Double, double_ = static_cast<double>(value);
    } else if constexpr (std::is_same_v<U, std::nullptr_t>) {
      kind_ = Kind::Null;
    } else if constexpr (std::is_array_v<U> && std::is_same_v<std::remove_cv_t<std::remove_extent_t<U>>, char>) {
      SetText(std::string_view(value));
    } else if constexpr (std::is_convertible_v<const U&, std::string_view>) {
      SetText(std::string_view(value));
    } else if constexpr (std::is_same_v<U, Value>) {
      SetValue(value);
    } else if constexpr (std::is_pointer_v<U>) {
      using Pointee = std::remove_cv_t<std::remove_pointer_t<U>>;
      if (!value) {
        kind_ = Kind::Null;
      } else if constexpr (std::is_same_v<Pointee, char>) {
        SetText(std::string_view(value));
      } else if constexpr (std::is_same_v<Pointee, Value>) {
        SetValue(*value);
      } else if constexpr (Describable<Pointee>) {
        SetOwnedText(value->description());
      } else {
        kind_ = Kind::Pointer, pointer_ = static_cast<const void*>(value);
      }
    } else if constexpr (requires {
                           value.get();
                           typename U::element_type;
                         }) {
      // Smart pointers.
      using Pointee = std::remove_cv_t<typename U::element_type>;
      if (!value) {
        kind_ = Kind::Null;
      } else if constexpr (std::is_same_v<Pointee, Value>) {
        SetValue(*value);
      } else if constexpr (Describable<Pointee>) {
        SetOwnedText(value->description());
      } else {
        kind_ = Kind::Pointer, pointer_ = static_cast<const void*>(value.get());
      }
    } else if constexpr (Describable<U>) {
      SetOwnedText(value.description());
    } else {
      static_assert(sizeof(U) == 0, "ns::format: this argument has no printable form");
    }
  }
  FormatArg(const FormatArg&) = delete;
  FormatArg& operator=(const FormatArg&) = delete;

  Kind kind() const { return kind_; }
  int64_t signedValue() const { return signed_; }
  uint64_t unsignedValue() const { return unsigned_; }
  double doubleValue() const { return double_; }
  std::string_view text() const { return owned_.empty() ? text_ : std::string_view(owned_); }
  const void* pointer() const { return pointer_; }
  // Size in bytes of an integer argument's own type.
  int bytes() const { return bytes_; }

 private:
  template <class I>
  void SetInteger(I value) {
    bytes_ = sizeof(I);
    if constexpr (std::is_signed_v<I>)
      kind_ = Kind::Signed, signed_ = value;
    else
      kind_ = Kind::Unsigned, unsigned_ = value;
  }
  void SetText(std::string_view text) { kind_ = Kind::Text, text_ = text; }
  void SetOwnedText(std::string text) {
    kind_ = Kind::Text, owned_ = std::move(text);
    if (owned_.empty()) text_ = {};
  }
  void SetValue(const Value& value);

  Kind kind_ = Kind::Null;
  int64_t signed_ = 0;
  uint64_t unsigned_ = 0;
  double double_ = 0;
  int bytes_ = 8;
  std::string_view text_;
  std::string owned_;
  const void* pointer_ = nullptr;
};

std::string formatArgs(std::string_view format, const FormatArg* args, size_t count);

template <class... Args>
std::string format(std::string_view format, const Args&... args) {
  if constexpr (sizeof...(Args) == 0) {
    return formatArgs(format, nullptr, 0);
  } else {
    const FormatArg list[] = {FormatArg(args)...};
    return formatArgs(format, list, sizeof...(Args));
  }
}

}  // namespace ns
