/*
 * Implements a value's readings as number, bool or text, and its conversion to and from JSON and
 * property lists. fromJSON feeds parser events to JSONBuilder, while fromPropertyList first scans
 * the raw bytes for nesting, then lets libplist build a tree that FromPlist copies into values. In
 * the other direction, WriteJSON and ToPlist walk the value recursively. A conversion that fails
 * returns an empty optional and leaves its reason in the caller's error string. Both readers and
 * the property list writer share the depth limit kMaxDepth.
 */
#include "platform/ns/Value.h"

#include <locale.h>
#include <plist/plist.h>
#include <rapidjson/error/en.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/reader.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <memory>

#include "platform/ns/String.h"

namespace ns {
namespace {

// Seconds from the Unix epoch to 2001-01-01 00:00:00 UTC.
constexpr double kReferenceDateUnixTime = 978307200.0;
// Deeper documents are refused: the conversions recurse, and no file of ours nests so.
constexpr int kMaxDepth = 512;

// Callers that do not want the reason pass a null error, and the text is then dropped.
void SetError(std::string* error, std::string text) {
  if (error) *error = std::move(text);
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// The platform's reading of a numeric string: blanks, an optional sign, digits.
int64_t ParseInteger(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && IsBlank(s[i])) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  uint64_t magnitude = 0;
  // The negative range reaches one further than the positive: -9223372036854775808 fits,
  // +9223372036854775808 does not.
  const uint64_t limit =
      negative ? uint64_t(std::numeric_limits<int64_t>::max()) + 1 : uint64_t(std::numeric_limits<int64_t>::max());
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
    magnitude = magnitude * 10 + uint64_t(s[i] - '0');
    if (magnitude > limit) {
      magnitude = limit;
      // Skip the remaining digits: the value is clamped.
      while (i + 1 < s.size() && s[i + 1] >= '0' && s[i + 1] <= '9') ++i;
    }
  }
  // The lowest integer is returned by name because its magnitude, 2 to the 63rd, has no positive
  // int64_t to negate.
  if (negative) return magnitude == limit ? std::numeric_limits<int64_t>::min() : -int64_t(magnitude);
  return int64_t(magnitude);
}

double ParseDouble(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && IsBlank(s[i])) ++i;
  // from_chars takes a leading minus but not a plus, so the plus is stepped over here. Parsing
  // stops at the first character that does not fit: "+1.5abc" reads as 1.5, and "abc" as 0.
  if (i < s.size() && s[i] == '+') ++i;
  double result = 0;
  auto [ptr, ec] = std::from_chars(s.data() + i, s.data() + s.size(), result);
  if (ec == std::errc::result_out_of_range) {
    // from_chars leaves the value alone on overflow; the platform gives +-HUGE_VAL.
    bool negative = i < s.size() && s[i] == '-';
    return negative ? -HUGE_VAL : HUGE_VAL;
  }
  return ec == std::errc() ? result : 0.0;
}

// The first character left after blanks, a sign and leading zeros decides. "007" stops at 7 and is
// true, "-1" and "Yes" are true, while "000", "no" and an empty string are false.
bool ParseBool(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && IsBlank(s[i])) ++i;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  while (i < s.size() && s[i] == '0') ++i;
  if (i >= s.size()) return false;
  char c = s[i];
  return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

// Without a precision, to_chars writes the shortest text that reads back as the same double, so
// 0.1 gives "0.1" and 1.0 gives "1". The longest such text has 24 characters and fits the buffer.
std::string DoubleText(double d) {
  if (std::isnan(d)) return "nan";
  if (std::isinf(d)) return d < 0 ? "-inf" : "inf";
  char buffer[32];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, d);
  return ec == std::errc() ? std::string(buffer, end) : std::string("0");
}

std::string DateText(const Value::Date& date) {
  // Rounding down, not toward zero, keeps times before 1970 in their own second: -0.5 becomes -1,
  // shown as 1969-12-31 23:59:59.
  double unix = std::floor(date.unixTime());
  // Tested before the cast, since converting a NaN or a double beyond time_t's range is undefined.
  // The bound also keeps the year within what tm's int can hold.
  if (!std::isfinite(unix) || std::fabs(unix) > 1e15) return "<invalid date>";
  time_t t = static_cast<time_t>(unix);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buffer[64];
  std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S +0000", &tm);
  return buffer;
}

// Strings inside collections are quoted unless they are plain words, as the
// platform's description does.
std::string QuotedIfNeeded(const std::string& s) {
  // An empty string counts as not plain, so it shows as a pair of quotes and not as nothing.
  bool plain = !s.empty();
  // The bytes are taken as unsigned because isalnum is undefined for negative values, which bytes
  // above 127 would be where char is signed.
  for (unsigned char c : s) {
    if (!(std::isalnum(c) || c == '_' || c == '.' || c == '$' || c == '/' || c == ':' || c == '-')) plain = false;
  }
  if (plain) return s;
  std::string out = "\"";
  for (char c : s) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        out += c;
    }
  }
  return out + "\"";
}

// Appends the text of value to out. The caller has already written the padding of the first line,
// so a container pads just its entries and its closing bracket: at indent 0 entries stand four
// blanks in and the bracket at the margin. nested is false for the outermost value alone, whose
// string then appears without quotes. Kinds other than string, array and dictionary go to
// description(), which does not come back here for them.
void Describe(const Value& value, int indent, bool nested, std::string& out) {
  const std::string pad(size_t(indent) * 4, ' ');
  const std::string inner(size_t(indent + 1) * 4, ' ');
  switch (value.kind()) {
    case Value::Kind::String:
      out += nested ? QuotedIfNeeded(*value.asString()) : *value.asString();
      break;
    case Value::Kind::Array: {
      const auto& array = *value.asArray();
      if (array.empty()) {
        out += "()";
        break;
      }
      out += "(\n";
      for (size_t i = 0; i < array.size(); ++i) {
        out += inner;
        Describe(array[i], indent + 1, true, out);
        out += i + 1 < array.size() ? ",\n" : "\n";
      }
      out += pad + ")";
      break;
    }
    case Value::Kind::Dictionary: {
      const auto& dictionary = *value.asDictionary();
      if (dictionary.empty()) {
        out += "{}";
        break;
      }
      out += "{\n";
      for (const auto& [key, element] : dictionary) {
        out += inner + QuotedIfNeeded(key) + " = ";
        Describe(element, indent + 1, true, out);
        out += ";\n";
      }
      out += pad + "}";
      break;
    }
    default:
      out += value.description();
  }
}

// ---- JSON ----

// Builds a Value from RapidJSON's SAX events with an explicit stack, so that deep
// documents cannot exhaust the call stack.
class JSONBuilder : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, JSONBuilder> {
 public:
  bool Null() { return Add(Value()); }
  bool Bool(bool b) { return Add(Value(b)); }
  bool Int(int i) { return Add(Value(int64_t(i))); }
  bool Uint(unsigned u) { return Add(Value(int64_t(u))); }
  bool Int64(int64_t i) { return Add(Value(i)); }
  bool Uint64(uint64_t u) {
    if (u <= uint64_t(std::numeric_limits<int64_t>::max())) return Add(Value(int64_t(u)));
    return Add(Value(static_cast<double>(u)));
  }
  bool Double(double d) { return Add(Value(d)); }
  // Numbers arrive as their text (RapidJSON's own conversion misreads some exponents,
  // "0e77" or "2e308", and asserts on others). Whole numbers within 64 signed bits are
  // integers; every other number is the nearest double, and one past the range of a
  // double fails the parse rather than reading as infinity.
  bool RawNumber(const char* s, rapidjson::SizeType length, bool) {
    const std::string_view text(s, length);
    if (text.find_first_of(".eE") == std::string_view::npos) {
      int64_t integer = 0;
      // Both tests are needed: the number must fit and the whole text must be used.
      // "9223372036854775808" is one too large, so it falls through and becomes a double.
      auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), integer);
      if (ec == std::errc() && end == text.data() + text.size()) return Add(Value(integer));
    }
    // Plain strtod follows the process locale, where the decimal point may be a comma and "1.5"
    // would stop at 1. The C locale is made once and kept for the life of the process.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(0));
    // strtod_l reads up to a NUL, which a text given with its length need not have; the copy
    // supplies it.
    const std::string copy(text);
    char* end = nullptr;
    const double d = strtod_l(copy.c_str(), &end, cLocale);
    // "1e999" comes back as infinity and is refused; "1e-400" comes back as a finite value near or
    // at zero and is kept. Returning false stops the parser, and the flag lets fromJSON name the
    // cause.
    if (end != copy.c_str() + copy.size() || !std::isfinite(d)) {
      outOfRange_ = true;
      return false;
    }
    return Add(Value(d));
  }
  bool String(const char* s, rapidjson::SizeType length, bool) { return Add(Value(std::string(s, length))); }
  bool Key(const char* s, rapidjson::SizeType length, bool) {
    // The key waits in the slot of the innermost open object until Add stores the value that
    // follows it.
    keys_.back() = std::string(s, length);
    return true;
  }
  bool StartObject() { return Open(Value(Value::Dictionary())); }
  bool EndObject(rapidjson::SizeType) { return Close(); }
  bool StartArray() { return Open(Value(Value::Array())); }
  bool EndArray(rapidjson::SizeType) { return Close(); }

  bool tooDeep() const { return tooDeep_; }
  bool outOfRange() const { return outOfRange_; }
  // Moves the result out, so it is to be called once, after a parse that succeeded.
  Value take() { return std::move(result_); }

 private:
  // Puts a finished value where it belongs: in the innermost open container, or in result_ when
  // none is open. For {"a":[1]} the object and then the array are pushed, 1 is appended to the
  // array, and Close pops the array and hands it back here to be stored under "a".
  bool Add(Value value) {
    if (stack_.empty()) {
      result_ = std::move(value);
    } else if (auto* array = stack_.back().asArray()) {
      array->push_back(std::move(value));
    } else {
      // A later duplicate key replaces the earlier one.
      (*stack_.back().asDictionary())[keys_.back()] = std::move(value);
    }
    return true;
  }
  // The test comes before the push, so 512 open containers are accepted and the 513th is refused.
  // keys_ grows for arrays too, though they do not use their slot, so that the backs of both
  // stacks belong to the same container.
  bool Open(Value container) {
    if (stack_.size() >= kMaxDepth) {
      tooDeep_ = true;
      return false;
    }
    stack_.push_back(std::move(container));
    keys_.emplace_back();
    return true;
  }
  // The order matters: the value is moved out before its slot goes, and both stacks are popped
  // before Add, which must see the parent container and the parent's pending key.
  bool Close() {
    Value done = std::move(stack_.back());
    stack_.pop_back();
    keys_.pop_back();
    return Add(std::move(done));
  }

  std::vector<Value> stack_;
  std::vector<std::string> keys_;
  Value result_;
  bool tooDeep_ = false;
  bool outOfRange_ = false;
};

// Sends value to the writer, recursing into containers, and stops at the first thing JSON cannot
// express. The writer's buffer then holds half a document, which toJSON drops. The writer's type
// is a template parameter so that compact and indented output share this code.
template <class Writer>
bool WriteJSON(const Value& value, Writer& writer, std::string* error) {
  switch (value.kind()) {
    case Value::Kind::Null:
      return writer.Null();
    case Value::Kind::Bool:
      return writer.Bool(value.boolValue());
    case Value::Kind::Integer:
      return writer.Int64(value.integerValue());
    case Value::Kind::Double:
      // JSON has no spelling for infinity or NaN; testing here gives the caller a reason along
      // with the failure.
      if (!std::isfinite(value.doubleValue())) {
        SetError(error, "JSON cannot hold the number " + DoubleText(value.doubleValue()));
        return false;
      }
      return writer.Double(value.doubleValue());
    case Value::Kind::String: {
      const std::string& s = *value.asString();
      if (!isValidUTF8(s)) {
        SetError(error, "JSON cannot hold a string that is not UTF-8");
        return false;
      }
      return writer.String(s.data(), rapidjson::SizeType(s.size()));
    }
    case Value::Kind::Data:
      SetError(error, "JSON cannot hold data");
      return false;
    case Value::Kind::Date:
      SetError(error, "JSON cannot hold a date");
      return false;
    case Value::Kind::Array:
      writer.StartArray();
      for (const Value& element : *value.asArray())
        if (!WriteJSON(element, writer, error)) return false;
      return writer.EndArray();
    case Value::Kind::Dictionary:
      writer.StartObject();
      for (const auto& [key, element] : *value.asDictionary()) {
        if (!isValidUTF8(key)) {
          SetError(error, "JSON cannot hold a key that is not UTF-8");
          return false;
        }
        writer.Key(key.data(), rapidjson::SizeType(key.size()));
        if (!WriteJSON(element, writer, error)) return false;
      }
      return writer.EndObject();
  }
  return false;
}

// ---- property lists ----

struct PlistDeleter {
  // plist_free releases a node with all its children, so an owner may hold a root or a node not
  // yet put into a container, but not a child of another tree.
  void operator()(void* node) const { plist_free(static_cast<plist_t>(node)); }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

// Copies a libplist tree into a Value; the nodes stay the caller's. The root is at depth 0 and a
// node at depth 512 is still accepted. A failure anywhere below gives up the whole read, so no
// partly filled container is returned.
std::optional<Value> FromPlist(plist_t node, int depth, std::string* error) {
  if (!node) {
    SetError(error, "property list has an entry without a value");
    return std::nullopt;
  }
  if (depth > kMaxDepth) {
    SetError(error, "property list nests too deeply");
    return std::nullopt;
  }
  switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
      uint8_t b = 0;
      plist_get_bool_val(node, &b);
      return Value(b != 0);
    }
    case PLIST_UINT: {
      // libplist keeps every integer as 64 unsigned bits; negative numbers come back
      // in two's complement.
      uint64_t u = 0;
      plist_get_uint_val(node, &u);
      return Value(static_cast<int64_t>(u));
    }
    case PLIST_REAL: {
      double d = 0;
      plist_get_real_val(node, &d);
      return Value(d);
    }
    case PLIST_STRING:
    case PLIST_KEY: {
      uint64_t length = 0;
      const char* text = plist_get_string_ptr(node, &length);
      // The explicit length avoids a search for the end, and a null pointer gives an empty string
      // whatever the length says.
      return Value(std::string(text ? text : "", text ? length : 0));
    }
    case PLIST_DATA: {
      uint64_t length = 0;
      const char* bytes = plist_get_data_ptr(node, &length);
      auto* begin = reinterpret_cast<const uint8_t*>(bytes);
      // With no bytes the range runs from null to null, which makes empty data.
      return Value(Value::Data(begin, begin + (bytes ? length : 0)));
    }
    case PLIST_DATE: {
      int32_t sec = 0, usec = 0;
      plist_get_date_val(node, &sec, &usec);
      // The binary reader splits the stored double by truncation and hands back the
      // fraction's magnitude, so before 2001 it subtracts.
      double seconds = sec < 0 ? double(sec) - usec / 1e6 : double(sec) + usec / 1e6;
      // For example, sec -1 with usec 500000 gives -1.5, and sec 1 with usec 500000 gives 1.5.
      return Value(Value::Date{seconds});
    }
    case PLIST_ARRAY: {
      // Walked with an iterator: libplist finds an item by index by walking the list
      // from its head, which makes reading a long array by index quadratic.
      Value::Array array;
      array.reserve(plist_array_get_size(node));
      plist_array_iter it = nullptr;
      plist_array_new_iter(node, &it);
      bool ok = it != nullptr;
      if (!ok) SetError(error, "out of memory reading a property list");
      for (plist_t item = nullptr; ok;) {
        plist_array_next_item(node, it, &item);
        if (!item) break;
        auto element = FromPlist(item, depth + 1, error);
        if (element)
          array.push_back(std::move(*element));
        else
          ok = false;
      }
      // The iterator is the caller's to free, and both outcomes pass this line before returning.
      free(it);
      if (!ok) return std::nullopt;
      return Value(std::move(array));
    }
    case PLIST_DICT: {
      Value::Dictionary dictionary;
      plist_dict_iter it = nullptr;
      plist_dict_new_iter(node, &it);
      bool ok = true;
      while (ok) {
        char* key = nullptr;
        plist_t item = nullptr;
        // The key comes back as a copy to be freed here, while the item still belongs to the tree.
        // A null key marks the end.
        plist_dict_next_item(node, it, &key, &item);
        if (!key) break;
        std::string name = key;
        // Released before the recursion, so that a failure below has no key left to clean up.
        free(key);
        auto element = FromPlist(item, depth + 1, error);
        if (!element)
          ok = false;
        else
          dictionary[name] = std::move(*element);
      }
      free(it);
      if (!ok) return std::nullopt;
      return Value(std::move(dictionary));
    }
    case PLIST_UID: {
      // Keyed archives link their objects by these; kept as XML property lists spell them.
      uint64_t uid = 0;
      plist_get_uid_val(node, &uid);
      // Reading is one way: ToPlist has no case for these links and writes the result as an
      // ordinary dictionary with one integer.
      return Value(Value::Dictionary{{"CF$UID", Value(static_cast<int64_t>(uid))}});
    }
    default:
      SetError(error, "property list holds a kind of value that is not supported");
      return std::nullopt;
  }
}

// libplist reads and frees nested containers recursively, so a crafted file nested a
// hundred thousand levels deep would overflow the stack inside it. These scans refuse
// such files before libplist sees them.
bool XMLNestingWithinLimit(std::string_view xml) {
  // Tags are counted by their text alone, without parsing the document; depth is the number of
  // containers open at this point.
  int depth = 0;
  for (size_t i = xml.find('<'); i != std::string_view::npos; i = xml.find('<', i + 1)) {
    std::string_view tag = xml.substr(i + 1);
    bool closing = !tag.empty() && tag[0] == '/';
    if (closing) tag.remove_prefix(1);
    size_t nameLength = tag.substr(0, 5) == "array" ? 5 : tag.substr(0, 4) == "dict" ? 4 : 0;
    if (nameLength == 0 || tag.size() <= nameLength) continue;
    char after = tag[nameLength];
    // The name must end here, so "<dictionary>" does not count as a dict, while "<dict>" and
    // "<array >" do.
    if (after != '>' && after != '/' && !IsBlank(after)) continue;
    if (closing) {
      --depth;
      continue;
    }
    size_t end = tag.find('>');
    if (end != std::string_view::npos && end > 0 && tag[end - 1] == '/') continue;  // <array/>
    // 512 open containers pass and the 513th is refused.
    if (++depth > kMaxDepth) return false;
  }
  return true;
}

// The binary form: objects in a table, containers holding references to other objects.
// Walks the reference graph once, remembering every object's height, and refuses deep
// nesting, reference cycles, references that lead outside the file and dictionary keys
// that are not strings or hold a NUL.
bool BinaryNestingWithinLimit(std::string_view data) {
  // Reads a big-endian integer of 1 to 8 bytes: 01 02 gives 258. The bounds are compared by
  // subtraction, after at is known to lie within the data, because at + size could wrap around for
  // a huge offset.
  auto readBE = [&](size_t at, size_t size, uint64_t& out) {
    if (size == 0 || size > 8 || at > data.size() || data.size() - at < size) return false;
    out = 0;
    for (size_t k = 0; k < size; ++k) out = (out << 8) | static_cast<uint8_t>(data[at + k]);
    return true;
  };
  // The least a binary list needs is its 8-byte header and 32-byte trailer; this also keeps the
  // subtraction below from wrapping.
  if (data.size() < 8 + 32) return false;
  const size_t trailer = data.size() - 32;
  // Byte 6 of the trailer gives the width of an entry in the offset table and byte 7 the width of
  // an object reference. Three 8-byte numbers follow: the object count, the top object and where
  // the table starts.
  const size_t offsetSize = static_cast<uint8_t>(data[trailer + 6]);
  const size_t refSize = static_cast<uint8_t>(data[trailer + 7]);
  uint64_t count = 0, top = 0, table = 0;
  if (!readBE(trailer + 8, 8, count) || !readBE(trailer + 16, 8, top) || !readBE(trailer + 24, 8, table)) return false;
  // The table's room is divided by the entry width, since multiplying a hostile count could
  // overflow: 40 bytes of 2-byte offsets hold 20 objects. Bounding count by the file's size also
  // bounds the height vector allocated below.
  if (offsetSize == 0 || offsetSize > 8 || refSize == 0 || refSize > 8 || count == 0 || count > data.size() ||
      top >= count || table > trailer || (trailer - table) / offsetSize < count)
    return false;

  // An object's marker type and size (the low nibble, or for strings and containers the
  // integer after it when the nibble is 15), and where its contents start; false when
  // that lies outside the objects.
  auto readObject = [&](uint64_t object, uint8_t& type, uint64_t& size, size_t& at) {
    uint64_t offset = 0;
    if (!readBE(size_t(table + object * offsetSize), offsetSize, offset) || offset >= trailer) return false;
    uint8_t marker = static_cast<uint8_t>(data[offset]);
    type = marker >> 4;
    // Marker A3 is an array of 3 with its references right behind it. For AF the size follows as
    // an integer object: 10 14 means one byte holding 20, and the contents then start three bytes
    // after the marker.
    size = marker & 0x0F;
    at = size_t(offset) + 1;
    if (size == 0x0F && (type == 0x5 || type == 0x6 || type == 0xA || type == 0xC || type == 0xD)) {
      if (at >= trailer) return false;
      uint8_t intMarker = static_cast<uint8_t>(data[at]);
      // The nibble is an exponent of two, so it can ask for up to 32768 bytes; readBE refuses
      // widths above 8.
      size_t intSize = size_t(1) << (intMarker & 0x0F);
      if ((intMarker >> 4) != 0x1 || !readBE(at + 1, intSize, size)) return false;
      at += 1 + intSize;
    }
    return true;
  };

  // Whether an object is a string fit to be a dictionary key: libplist asserts, ending
  // the process, on a key with a NUL character inside.
  auto isKey = [&](uint64_t object) {
    uint8_t type = 0;
    uint64_t length = 0;
    size_t at = 0;
    if (!readObject(object, type, length, at) || (type != 0x5 && type != 0x6)) return false;
    // Type 6 strings are UTF-16 and their length counts two-byte units, not bytes.
    const size_t unit = type == 0x6 ? 2 : 1;
    if (at > trailer || length > (trailer - at) / unit) return false;
    for (size_t k = 0; k < size_t(length); ++k) {
      // In UTF-16 a zero byte is normal, as in 00 41 for "A"; a unit is NUL when both its bytes
      // are zero.
      bool nul = data[at + k * unit] == '\0' && (unit == 1 || data[at + k * unit + 1] == '\0');
      if (nul) return false;
    }
    return true;
  };

  // The references held by an object; false when the object is malformed.
  auto children = [&](uint64_t object, std::vector<uint64_t>& refs) {
    refs.clear();
    uint8_t type = 0;
    uint64_t entries = 0;
    size_t at = 0;
    if (!readObject(object, type, entries, at)) return false;
    // Other kinds hold no references, so they succeed with an empty list and become leaves of the
    // walk.
    if (type != 0xA && type != 0xC && type != 0xD) return true;
    // A dictionary lists its key references first, then as many value references: with 2 entries,
    // references 0 and 1 must pass isKey, while 2 and 3 may be of any kind.
    const uint64_t keys = type == 0xD ? entries : 0;
    if (type == 0xD) entries *= 2;
    if (entries > (trailer - std::min<size_t>(at, trailer)) / refSize) return false;
    for (uint64_t k = 0; k < entries; ++k) {
      uint64_t ref = 0;
      if (!readBE(at + size_t(k) * refSize, refSize, ref) || ref >= count) return false;
      if (k < keys && !isKey(ref)) return false;
      refs.push_back(ref);
    }
    return true;
  };

  constexpr int kUnvisited = -2, kOnPath = -1;
  // One slot for each object: not yet seen, on the current path, or, from 0 up, finished with that
  // height. Meeting an object that is on the path means it contains itself.
  std::vector<int> height(size_t(count), kUnvisited);
  // One step of a depth-first walk kept on an explicit stack, so that the scan itself does not
  // recurse. next is the reference to follow next, and height the greatest height among the
  // children finished so far.
  struct Frame {
    uint64_t object;
    std::vector<uint64_t> refs;
    size_t next = 0;
    int height = 0;
  };
  std::vector<Frame> path;
  auto enter = [&](uint64_t object) {
    Frame frame{object, {}, 0, 0};
    if (!children(object, frame.refs)) return false;
    height[object] = kOnPath;
    path.push_back(std::move(frame));
    // 513 frames are allowed: the top object at depth 0 and 512 levels below it, which matches the
    // test in FromPlist.
    return path.size() <= size_t(kMaxDepth) + 1;
  };
  if (!enter(top)) return false;
  while (!path.empty()) {
    Frame& frame = path.back();
    if (frame.next == frame.refs.size()) {
      // An object without references has height 0, and a container stands one above its tallest
      // child: an array holding a number gets 1. The result is passed up to the parent, now at the
      // back of the path.
      int finished = frame.refs.empty() ? 0 : frame.height + 1;
      height[frame.object] = finished;
      path.pop_back();
      if (!path.empty()) path.back().height = std::max(path.back().height, finished);
      continue;
    }
    uint64_t child = frame.refs[frame.next++];
    int known = height[child];
    if (known == kOnPath) return false;  // a cycle
    // An object shared by several containers is walked once, and later meetings add its remembered
    // height to the current path. Thirty arrays that each hold the next one twice would otherwise
    // cost this scan about a billion visits.
    if (known >= 0) {
      if (path.size() + size_t(known) > size_t(kMaxDepth) + 1) return false;
      frame.height = std::max(frame.height, known);
      continue;
    }
    // enter() may reallocate path and leave frame dangling, so frame is not used after this call
    // and is fetched anew on the next round.
    if (!enter(child)) return false;
  }
  return true;
}

// Builds a new libplist tree that the caller must free, or returns null with the reason set.
// Containers under construction are held by a PlistPtr, so an early return frees what has been
// gathered so far.
plist_t ToPlist(const Value& value, Value::PlistFormat format, int depth, std::string* error) {
  if (depth > kMaxDepth) {
    SetError(error, "value nests too deeply for a property list");
    return nullptr;
  }
  switch (value.kind()) {
    case Value::Kind::Null:
      SetError(error, "a property list cannot hold null");
      return nullptr;
    case Value::Kind::Bool:
      return plist_new_bool(value.boolValue() ? 1 : 0);
    case Value::Kind::Integer:
      return plist_new_uint(static_cast<uint64_t>(value.integerValue()));
    case Value::Kind::Double:
      return plist_new_real(value.doubleValue());
    case Value::Kind::String: {
      const std::string& s = *value.asString();
      // plist_new_string takes a C string, so text with a NUL inside would be cut there without
      // notice.
      if (s.find('\0') != std::string::npos || !isValidUTF8(s)) {
        SetError(error, "a property list string must be UTF-8 without NUL characters");
        return nullptr;
      }
      return plist_new_string(s.c_str());
    }
    case Value::Kind::Data: {
      const auto& data = *value.asData();
      return plist_new_data(reinterpret_cast<const char*>(data.data()), data.size());
    }
    case Value::Kind::Date: {
      // libplist takes 32-bit seconds around the reference date.
      double t = value.asDate()->sinceReferenceDate;
      double whole = std::floor(t);
      // The check precedes the conversion to int32_t, which is undefined for values outside its
      // range, and turns away NaN and infinity as well.
      if (!std::isfinite(t) || whole < std::numeric_limits<int32_t>::min() ||
          whole > std::numeric_limits<int32_t>::max()) {
        SetError(error, "date out of the range a property list can hold here (1933 to 2069)");
        return nullptr;
      }
      // With whole rounded down the fraction is not negative: -1.25 splits into -2 seconds and
      // 750000 microseconds. XML property lists spell dates to the whole second, so the fraction
      // is dropped for them.
      int32_t usec = format == Value::PlistFormat::XML ? 0 : int32_t(std::llround((t - whole) * 1e6));
      // Rounding can fill the second up: 4.9999999 gives 1000000 microseconds, which is carried to
      // make 5 seconds and 0.
      if (usec >= 1000000) {
        usec -= 1000000;
        whole += 1;
      }
      return plist_new_date(int32_t(whole), usec);
    }
    case Value::Kind::Array: {
      PlistPtr array(plist_new_array());
      for (const Value& element : *value.asArray()) {
        plist_t item = ToPlist(element, format, depth + 1, error);
        if (!item) return nullptr;
        // The array takes over the item here, so item must not be freed separately.
        plist_array_append_item(array.get(), item);
      }
      return array.release();
    }
    case Value::Kind::Dictionary: {
      PlistPtr dictionary(plist_new_dict());
      for (const auto& [key, element] : *value.asDictionary()) {
        if (key.find('\0') != std::string::npos || !isValidUTF8(key)) {
          SetError(error, "a property list key must be UTF-8 without NUL characters");
          return nullptr;
        }
        plist_t item = ToPlist(element, format, depth + 1, error);
        if (!item) return nullptr;
        plist_dict_set_item(dictionary.get(), key.c_str(), item);
      }
      // Gives up ownership so that the deleter does not free the tree being returned.
      return dictionary.release();
    }
  }
  return nullptr;
}

}  // namespace

// The two conversions are inverses: Unix time 978307200 is 0 on the reference scale, and earlier
// moments are negative there.
Value::Date Value::Date::fromUnixTime(double seconds) { return Date{seconds - kReferenceDateUnixTime}; }
double Value::Date::unixTime() const { return sinceReferenceDate + kReferenceDateUnixTime; }

int64_t Value::integerValue() const {
  switch (kind()) {
    case Kind::Bool:
      return std::get<bool>(v_) ? 1 : 0;
    case Kind::Integer:
      return std::get<int64_t>(v_);
    case Kind::Double: {
      double d = std::get<double>(v_);
      if (std::isnan(d)) return 0;
      // As a double this constant rounds up to 2 to the 63rd, the first value that no longer fits,
      // so >= is the right test. Casting such a double would be undefined, hence the clamping on
      // both sides.
      if (d >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
      if (d <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
      // The cast drops the fraction toward zero: 2.7 gives 2 and -2.7 gives -2.
      return static_cast<int64_t>(d);
    }
    case Kind::String:
      return ParseInteger(std::get<std::string>(v_));
    default:
      return 0;
  }
}

double Value::doubleValue() const {
  switch (kind()) {
    case Kind::Bool:
      return std::get<bool>(v_) ? 1.0 : 0.0;
    case Kind::Integer:
      // Integers beyond 2 to the 53rd may lose their last digits: 9007199254740993 becomes
      // 9007199254740992.
      return static_cast<double>(std::get<int64_t>(v_));
    case Kind::Double:
      return std::get<double>(v_);
    case Kind::String:
      return ParseDouble(std::get<std::string>(v_));
    default:
      return 0.0;
  }
}

bool Value::boolValue() const {
  switch (kind()) {
    case Kind::Bool:
      return std::get<bool>(v_);
    case Kind::Integer:
      return std::get<int64_t>(v_) != 0;
    case Kind::Double:
      // NaN differs from zero and so reads as true, although integerValue() gives 0 for it.
      return std::get<double>(v_) != 0.0;
    case Kind::String:
      return ParseBool(std::get<std::string>(v_));
    default:
      return false;
  }
}

// Returns null both for a value that is no dictionary and for an absent key. The pointer leads
// into this value's own dictionary, so it must not be kept beyond a change to that entry or the
// end of the value.
const Value* Value::find(const std::string& key) const {
  const Dictionary* dictionary = asDictionary();
  if (!dictionary) return nullptr;
  auto it = dictionary->find(key);
  return it == dictionary->end() ? nullptr : &it->second;
}

// A failed lookup returns a shared null value, so chains such as value["a"]["b"] need no checks in
// between. An absent key and a stored null look alike here; find() tells them apart.
const Value& Value::operator[](const std::string& key) const {
  static const Value null;
  const Value* found = find(key);
  return found ? *found : null;
}

const Value& Value::operator[](size_t index) const {
  static const Value null;
  const Array* array = asArray();
  return array && index < array->size() ? (*array)[index] : null;
}

// Counts the entries of containers; strings and data give 0, not their length.
size_t Value::size() const {
  if (const Array* array = asArray()) return array->size();
  if (const Dictionary* dictionary = asDictionary()) return dictionary->size();
  return 0;
}

std::string Value::description() const {
  switch (kind()) {
    case Kind::Null:
      return "<null>";
    case Kind::Bool:
      return std::get<bool>(v_) ? "1" : "0";
    case Kind::Integer:
      return std::to_string(std::get<int64_t>(v_));
    case Kind::Double:
      return DoubleText(std::get<double>(v_));
    case Kind::String:
      return std::get<std::string>(v_);
    case Kind::Data: {
      static const char kHex[] = "0123456789abcdef";
      std::string out = "<";
      const Data& data = std::get<Data>(v_);
      for (size_t i = 0; i < data.size(); ++i) {
        // A blank goes before each group of four bytes but the first: 01 02 03 04 05 shows as
        // <01020304 05>.
        if (i > 0 && i % 4 == 0) out += ' ';
        out += kHex[data[i] >> 4];
        out += kHex[data[i] & 15];
      }
      return out + ">";
    }
    case Kind::Date:
      return DateText(std::get<Date>(v_));
    case Kind::Array:
    case Kind::Dictionary: {
      std::string out;
      Describe(*this, 0, false, out);
      return out;
    }
  }
  return {};
}

// A single null at any depth makes the whole value unfit, while empty containers pass. True does
// not promise that toPropertyList() succeeds, as that also refuses strings with a NUL, dates out
// of range and nesting beyond the limit.
bool Value::isPropertyList() const {
  switch (kind()) {
    case Kind::Null:
      return false;
    case Kind::Array:
      for (const Value& element : *asArray())
        if (!element.isPropertyList()) return false;
      return true;
    case Kind::Dictionary:
      for (const auto& entry : *asDictionary())
        if (!entry.second.isPropertyList()) return false;
      return true;
    default:
      return true;
  }
}

std::optional<Value> Value::fromJSON(std::string_view text, std::string* error) {
  // The builder depends on these flags: numbers as strings sends them to RawNumber, and iterative
  // parsing keeps RapidJSON's own recursion out of deep documents. Encoding validation rejects
  // strings that are not UTF-8.
  constexpr unsigned kFlags =
      rapidjson::kParseNumbersAsStringsFlag | rapidjson::kParseValidateEncodingFlag | rapidjson::kParseIterativeFlag;
  // This stream stops at the given size, so the text needs no NUL at its end.
  rapidjson::MemoryStream stream(text.data(), text.size());
  rapidjson::Reader reader;
  JSONBuilder builder;
  rapidjson::ParseResult result = reader.Parse<kFlags>(stream, builder);
  if (result.IsError()) {
    // When a handler returns false RapidJSON reports just that parsing was terminated, so the
    // builder's flags are asked first for the real cause.
    if (builder.tooDeep())
      SetError(error, "JSON nests more than " + std::to_string(kMaxDepth) + " levels deep");
    else if (builder.outOfRange())
      SetError(error, "JSON number out of range (at offset " + std::to_string(result.Offset()) + ")");
    else
      SetError(error, std::string(rapidjson::GetParseError_En(result.Code())) + " (at offset " +
                          std::to_string(result.Offset()) + ")");
    return std::nullopt;
  }
  return builder.take();
}

std::optional<std::string> Value::toJSON(bool pretty, std::string* error) const {
  // Strings are checked for UTF-8 on the way: RapidJSON 1.1's PrettyWriter cannot take
  // the validating write flag.
  rapidjson::StringBuffer buffer;
  bool ok;
  // PrettyWriter's methods are not virtual, so passing it as a plain Writer would lose the
  // indentation; WriteJSON is called with the concrete type in both branches.
  if (pretty) {
    rapidjson::PrettyWriter<rapidjson::StringBuffer> writer(buffer);
    writer.SetIndent(' ', 2);
    ok = WriteJSON(*this, writer, error);
  } else {
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    ok = WriteJSON(*this, writer, error);
  }
  if (!ok) return std::nullopt;
  return std::string(buffer.GetString(), buffer.GetSize());
}

std::optional<Value> Value::fromPropertyList(std::string_view bytes, std::string* error) {
  // plist_from_memory takes a 32-bit length, and a larger size would be cut by the cast below.
  if (bytes.empty() || bytes.size() > std::numeric_limits<uint32_t>::max()) {
    SetError(error, bytes.empty() ? "empty property list" : "property list too large");
    return std::nullopt;
  }
  // The first eight bytes choose the scan; whatever does not start with the binary header is
  // scanned for XML tags.
  bool binary = bytes.substr(0, 8) == "bplist00";
  if (binary ? !BinaryNestingWithinLimit(bytes) : !XMLNestingWithinLimit(bytes)) {
    SetError(error, binary ? "not a property list, or one nested too deeply"
                           : "property list nests more than " + std::to_string(kMaxDepth) + " levels deep");
    return std::nullopt;
  }
  plist_t root = nullptr;
  plist_from_memory(bytes.data(), uint32_t(bytes.size()), &root);
  if (!root) {
    SetError(error, "not a property list");
    return std::nullopt;
  }
  // FromPlist copies what it reads, so the tree can be freed on return whether or not the copy
  // succeeds.
  PlistPtr owner(root);
  return FromPlist(root, 0, error);
}

std::optional<std::string> Value::toPropertyList(PlistFormat format, std::string* error) const {
  PlistPtr root(ToPlist(*this, format, 0, error));
  if (!root) return std::nullopt;
  char* bytes = nullptr;
  uint32_t length = 0;
  if (format == PlistFormat::XML) {
    plist_to_xml(root.get(), &bytes, &length);
  } else {
    plist_to_bin(root.get(), &bytes, &length);
  }
  if (!bytes) {
    SetError(error, "the property list could not be written");
    return std::nullopt;
  }
  // Copied out first, because libplist owns this buffer and it is released just below by the
  // function matching its format.
  std::string out(bytes, length);
  if (format == PlistFormat::XML)
    plist_to_xml_free(bytes);
  else
    plist_to_bin_free(bytes);
  return out;
}

// The kinds must agree before the contents are compared, so integer 1, double 1.0 and true are
// three different values although doubleValue() gives 1 for them all. A NaN is not equal even to
// itself.
bool Value::operator==(const Value& other) const { return v_ == other.v_; }

}  // namespace ns
