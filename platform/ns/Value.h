// A property-list value: null, bool, 64-bit integer, double, UTF-8 string, bytes, date,
// array or dictionary (string keys, kept sorted). It is what user defaults, manifests,
// JSON answers and the platform's property-list files hold, with value semantics: a copy
// is a deep copy, == compares kind and content (an integer never equals a double).
//
// JSON goes through RapidJSON (full-precision doubles; integers that fit 64 bits stay
// exact, larger ones become doubles). Property lists go through libplist, XML or binary.
// Nothing here throws: readers answer an empty optional and an error text.
//
// Thread safety: a Value is a plain value; const operations on one Value may run on
// several threads at once, changes need the caller's own synchronisation.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace ns {

class Value {
 public:
  using Array = std::vector<Value>;
  using Dictionary = std::map<std::string, Value>;
  using Data = std::vector<uint8_t>;
  // A point in time as the platform counts it: seconds since 2001-01-01 00:00:00 UTC.
  struct Date {
    double sinceReferenceDate = 0;
    static Date fromUnixTime(double seconds);
    double unixTime() const;
    bool operator==(const Date&) const = default;
  };
  enum class Kind { Null, Bool, Integer, Double, String, Data, Date, Array, Dictionary };

  Value() = default;
  Value(std::nullptr_t) {}
  Value(bool value) : v_(value) {}
  template <class T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>, int> = 0>
  Value(T value) : v_(static_cast<int64_t>(value)) {}
  Value(double value) : v_(value) {}
  Value(float value) : v_(static_cast<double>(value)) {}
  Value(const char* text) : v_(std::string(text ? text : "")) {}
  Value(std::string_view text) : v_(std::string(text)) {}
  Value(std::string text) : v_(std::move(text)) {}
  Value(Data bytes) : v_(std::move(bytes)) {}
  Value(Date date) : v_(date) {}
  Value(Array array) : v_(std::move(array)) {}
  Value(Dictionary dictionary) : v_(std::move(dictionary)) {}

  Kind kind() const { return static_cast<Kind>(v_.index()); }
  bool isNull() const { return kind() == Kind::Null; }
  bool isBool() const { return kind() == Kind::Bool; }
  bool isInteger() const { return kind() == Kind::Integer; }
  bool isDouble() const { return kind() == Kind::Double; }
  // Bool, integer or double: what the platform keeps in a number object.
  bool isNumber() const { return isBool() || isInteger() || isDouble(); }
  bool isString() const { return kind() == Kind::String; }
  bool isData() const { return kind() == Kind::Data; }
  bool isDate() const { return kind() == Kind::Date; }
  bool isArray() const { return kind() == Kind::Array; }
  bool isDictionary() const { return kind() == Kind::Dictionary; }

  // Numbers convert between each other (a double is truncated toward zero and clamped
  // to the integer range, NaN gives 0); a string is read as the platform reads a numeric
  // string: leading blanks, an optional sign, digits, the rest ignored ("12abc" is 12).
  // Anything else gives 0 / false.
  int64_t integerValue() const;
  double doubleValue() const;
  // Non-zero numbers; strings starting (after blanks, sign and zeros) with Y, y, T, t
  // or a digit 1 to 9.
  bool boolValue() const;

  // The content when the value has that kind, else null.
  const std::string* asString() const { return std::get_if<std::string>(&v_); }
  const Data* asData() const { return std::get_if<Data>(&v_); }
  const Date* asDate() const { return std::get_if<Date>(&v_); }
  const Array* asArray() const { return std::get_if<Array>(&v_); }
  Array* asArray() { return std::get_if<Array>(&v_); }
  const Dictionary* asDictionary() const { return std::get_if<Dictionary>(&v_); }
  Dictionary* asDictionary() { return std::get_if<Dictionary>(&v_); }

  // Dictionary lookup: the value under key, or null when this is no dictionary or the
  // key is absent.
  const Value* find(const std::string& key) const;
  // The value under key, or a null value.
  const Value& operator[](const std::string& key) const;
  // Array element, or a null value when out of range or not an array.
  const Value& operator[](size_t index) const;
  // Elements of an array, entries of a dictionary, else 0.
  size_t size() const;

  // Text for %@ and logs. A string gives itself; numbers their decimal text (doubles in
  // the shortest form that reads back exactly, bools 1 and 0); the rest the platform's
  // old-style property-list description: ( a, b ) and { key = value; }, data as <0a0b>,
  // dates as "2001-01-01 00:00:00 +0000", null as <null>.
  std::string description() const;

  // True when the value can be written as a property list (no null anywhere).
  bool isPropertyList() const;

  // JSON text; empty optional for malformed text (error says where). Any top-level value
  // is accepted. Invalid UTF-8 in strings is refused.
  static std::optional<Value> fromJSON(std::string_view text, std::string* error = nullptr);
  // Compact JSON, or indented by two spaces. Data, dates, non-finite doubles and
  // strings that are not UTF-8 cannot be written: empty optional and an error.
  std::optional<std::string> toJSON(bool pretty = false, std::string* error = nullptr) const;

  // An XML or binary property list (chosen by its content). Empty optional when the
  // bytes are not one. A UID (what keyed archives link by) reads as {"CF$UID": n}.
  static std::optional<Value> fromPropertyList(std::string_view bytes, std::string* error = nullptr);
  enum class PlistFormat { XML, Binary };
  // Fails when isPropertyList() is false. XML keeps dates to the whole second (as the
  // format does); binary keeps microseconds.
  std::optional<std::string> toPropertyList(PlistFormat format, std::string* error = nullptr) const;

  bool operator==(const Value& other) const;

 private:
  std::variant<std::monostate, bool, int64_t, double, std::string, Data, Date, Array, Dictionary> v_;
};

}  // namespace ns
