// Property lists in both forms, as preferences files are read at start-up; what is read
// writes back in both forms.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/ns/Value.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::optional<ns::Value> value =
      ns::Value::fromPropertyList(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!value) return 0;
  value->description();
  for (auto format : {ns::Value::PlistFormat::XML, ns::Value::PlistFormat::Binary}) {
    if (std::optional<std::string> written = value->toPropertyList(format)) ns::Value::fromPropertyList(*written);
  }
  return 0;
}
