// The vector tile reader on a damaged or hostile tile file.
#include <cstddef>
#include <cstdint>

#include "data/MBTReader.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MetadataSet* schema = fuzzsupport::Schema();
  const std::string path = fuzzsupport::WriteScratchFile("tile.mbt", data, size);
  RefPtr<VectorMapData> tile = LoadMBTTile(path, schema, {14, 8529, 5975});
  if (tile) LoadAuxFeatures(tile.get(), path);
  return 0;
}
