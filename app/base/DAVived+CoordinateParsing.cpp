// Reading coordinate text: the registry of parsers, the trimmed texts it reads and the
// three-word-address converter it shares with the display format.
#include <mutex>
#include <string_view>

#include "app/base/DAVived.h"
#include "platform/ns/Bundle.h"
#include "platform/ns/String.h"
#include "platform/w3w/W3wConverter.h"

namespace {

// Without the brackets, white space and line ends that pasted coordinates come wrapped
// in, in any mix: «  [48.8584, 2.2945]\r\n».
std::string TrimCoordinateText(std::string_view text) {
  constexpr std::string_view kBrackets = "()[]{}";
  std::string trimmed = ns::trim(text);
  for (;;) {
    const size_t first = trimmed.find_first_not_of(kBrackets);
    if (first == std::string::npos) return {};
    const size_t last = trimmed.find_last_not_of(kBrackets);
    if (first == 0 && last + 1 == trimmed.size()) return trimmed;
    trimmed = ns::trim(std::string_view(trimmed).substr(first, last + 1 - first));
  }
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
