// Reading coordinate text: the registry of parsers, the trimmed texts it reads and the
// three-word-address converter it shares with the display format.
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <mutex>
#include <string_view>

#include "app/base/DAVived.h"
#include "platform/ns/Bundle.h"
#include "platform/w3w/W3wConverter.h"

namespace {

// Brackets around pasted coordinates, white space (Unicode's spaces and separators) and
// line ends, including U+0085.
bool IsTrimmed(UChar32 c) {
  if (c < 0x80 && std::string_view("()[]{}").find(static_cast<char>(c)) != std::string_view::npos) return true;
  if ((c >= 0x09 && c <= 0x0D) || c == 0x85) return true;
  return (U_GET_GC_MASK(c) & U_GC_Z_MASK) != 0;
}

std::string TrimCoordinateText(std::string_view text) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  const int32_t length = static_cast<int32_t>(text.size());
  int32_t start = 0;
  while (start < length) {
    int32_t next = start;
    UChar32 c;
    U8_NEXT(bytes, next, length, c);
    if (c < 0 || !IsTrimmed(c)) break;
    start = next;
  }
  int32_t end = length;
  while (end > start) {
    int32_t previous = end;
    UChar32 c;
    U8_PREV(bytes, start, previous, c);
    if (c < 0 || !IsTrimmed(c)) break;
    end = previous;
  }
  return std::string(text.substr(static_cast<size_t>(start), static_cast<size_t>(end - start)));
}

struct ConverterSlot {
  std::mutex mutex;
  std::shared_ptr<const w3w::Converter> converter;
};

ConverterSlot& SharedConverter() {
  static ConverterSlot slot;
  return slot;
}

}  // namespace

void DAVived::registerCoords() {
  static std::once_flag once;
  std::call_once(once, [] { CoordInputParserRegistry() = MakeCoordInputParsers(w3wSDK()); });
}

std::shared_ptr<const w3w::Converter> DAVived::w3wSDK() {
  ConverterSlot& slot = SharedConverter();
  {
    std::lock_guard lock(slot.mutex);
    if (slot.converter) return slot.converter;
  }
  initW3wSDK();
  std::lock_guard lock(slot.mutex);
  return slot.converter;
}

void DAVived::initW3wSDK() {
  const auto bundle = ns::Bundle::mainBundle();
  // A missing file gives an empty path, which the factory refuses.
  w3w::ConverterFactory factory(bundle->pathForResourceOfType("master", "w3w").value_or(""),
                                bundle->pathForResourceOfType("ybuckets", "dat").value_or(""),
                                bundle->pathForResourceOfType("en", "words").value_or(""));
  factory.addLanguage("en");
  std::shared_ptr<const w3w::Converter> converter = factory.build();
  ConverterSlot& slot = SharedConverter();
  std::lock_guard lock(slot.mutex);
  slot.converter = std::move(converter);
}

std::vector<CoordInputParser::Result> DAVived::parseCoordString(const std::string& text) {
  registerCoords();
  return ParseCoordinateText(CoordInputParserRegistry(), TrimCoordinateText(text));
}

bool DAVived::parseCoordStringVecZoomDesc(const std::string& text, Vec2Cd* position, double* zoom, std::string* label) {
  const std::vector<CoordInputParser::Result> results = parseCoordString(text);
  if (results.empty()) return false;
  const CoordInputParser::Result& first = results.front();
  if (position) *position = first.position;
  if (zoom) *zoom = first.zoom;
  if (label) *label = first.format;
  return true;
}
