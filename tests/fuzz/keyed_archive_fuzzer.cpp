// The keyed archive reader on a hostile property list (XML or binary): it ends, within
// its bounds, and what it decodes writes out as a property list again.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/ns/KeyedArchive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::optional<ns::Value> root =
      ns::unarchiveKeyedArchive(std::string_view(reinterpret_cast<const char*>(data), size));
  if (root) (void)root->description();
  return 0;
}
