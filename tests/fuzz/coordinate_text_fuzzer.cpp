// Every coordinate notation on typed or pasted text; no reading may lie off the globe.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/base/CoordInputParser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const CoordInputParserList parsers = MakeCoordInputParsers(nullptr);
  const std::string text(reinterpret_cast<const char*>(data), size);
  for (const CoordInputParser::Result& result : ParseCoordinateText(parsers, text)) {
    if (!(std::abs(result.position.y) <= 90) || !std::isfinite(result.position.x)) std::abort();
  }
  return 0;
}
