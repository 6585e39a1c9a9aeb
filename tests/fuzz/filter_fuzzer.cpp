// The filter language: any text compiles to a filter or to null with a message.
#include <cstddef>
#include <cstdint>
#include <string>

#include "data/FilterParser.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MetadataSet* schema = fuzzsupport::Schema();
  const std::string text(reinterpret_cast<const char*>(data), size);
  ParseFilter(text.c_str(), schema);
  ParseFeatureFilter(text.c_str(), schema);
  return 0;
}
