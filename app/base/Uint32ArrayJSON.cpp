#include "app/base/Uint32ArrayJSON.h"

#include <rapidjson/document.h>

#include <charconv>
#include <sstream>

void WriteUint32ArrayJSON(std::ostream& stream, const uint32_t* values, size_t count) {
  stream << '[';
  for (size_t i = 0; i < count; ++i) {
    if (i > 0) stream << ',';
    // Digits only, whatever locale the stream carries.
    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof digits, values[i]).ptr;
    stream.write(digits, end - digits);
  }
  stream << ']';
}

std::string Uint32ArrayToJSON(const uint32_t* values, size_t count) {
  std::ostringstream stream;
  WriteUint32ArrayJSON(stream, values, count);
  return stream.str();
}

bool ParseUint32ArrayJSON(std::string_view text, std::vector<uint32_t>* out) {
  rapidjson::MemoryPoolAllocator<> pool(64 * 1024);
  rapidjson::Document document(&pool);
  // Iterative: a run of "[" must not recurse once per bracket.
  document.Parse<rapidjson::kParseIterativeFlag>(text.data(), text.size());
  if (document.HasParseError() || !document.IsArray()) return false;
  std::vector<uint32_t> values;
  values.reserve(document.Size());
  for (const rapidjson::Value& element : document.GetArray()) {
    // RapidJSON keeps a number with a fraction or an exponent as a double, and a
    // negative one or one above 2^32 - 1 outside the unsigned 32-bit kind.
    if (!element.IsUint()) return false;
    values.push_back(element.GetUint());
  }
  *out = std::move(values);
  return true;
}
