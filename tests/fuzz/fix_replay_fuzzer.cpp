// The fix replay file reader on hostile text: a file it takes gives its events in
// delivery order; one it refuses says why.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "platform/loc/FixReplay.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string error;
  std::shared_ptr<loc::FixReplay> replay =
      loc::FixReplay::parse(std::string_view(reinterpret_cast<const char*>(data), size), &error);
  if (!replay) {
    if (error.empty()) std::abort();
    return 0;
  }
  double last = 0;
  for (const loc::FixReplay::Event& event : replay->events()) {
    if (!(event.at >= last)) std::abort();
    last = event.at;
  }
  return 0;
}
