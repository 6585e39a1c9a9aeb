// The tag-file loader on a damaged or hostile schema.
#include <cstddef>
#include <cstdint>

#include "data/MetadataLoader.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzsupport::Schema();  // the director, as at start-up
  LoadMetadataSet(fuzzsupport::WriteScratchFile("tags.json", data, size));
  return 0;
}
