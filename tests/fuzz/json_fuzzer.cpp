// JSON as property-list values and as arrays of numbers; what is read writes back and
// reads again the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "app/base/Uint32ArrayJSON.h"
#include "platform/ns/Value.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (std::optional<ns::Value> value = ns::Value::fromJSON(text)) {
    if (std::optional<std::string> written = value->toJSON(false)) {
      std::optional<ns::Value> again = ns::Value::fromJSON(*written);
      if (!again || !(*again == *value)) std::abort();
    }
  }
  std::vector<uint32_t> numbers;
  if (ParseUint32ArrayJSON(text, &numbers)) {
    std::vector<uint32_t> again;
    if (!ParseUint32ArrayJSON(Uint32ArrayToJSON(numbers.data(), numbers.size()), &again) || again != numbers)
      std::abort();
  }
  return 0;
}
