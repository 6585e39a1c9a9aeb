// The tile map's record search on damaged or hostile inflated data: every record found
// lies whole inside the data, and so does every tile it lists.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "app/datasets/MapDataset.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An exact-size copy, so that the sanitizer sees any read past the end.
  std::unique_ptr<uint8_t[]> copy(new uint8_t[size ? size : 1]);
  if (size) std::memcpy(copy.get(), data, size);
  const uint8_t* begin = copy.get();
  const uint8_t* end = begin + size;
  if (!IsTileMap(begin, size)) {
    if (FindTileMapRecord(begin, size, 0)) std::abort();
    return 0;
  }
  // The keys in the data, read as the layout says, and a few that are in none.
  uint32_t keys[64] = {0, 0xFFFFFFFFu};
  size_t count = 2;
  for (size_t offset = 8; offset + 6 <= size && count < 64;) {
    uint32_t key;
    uint16_t tiles;
    std::memcpy(&key, begin + offset, 4);
    std::memcpy(&tiles, begin + offset + 4, 2);
    keys[count++] = key;
    offset += 10 + 9 * size_t(tiles);
  }
  for (size_t k = 0; k < count; ++k) {
    std::optional<TileMapRecord> record = FindTileMapRecord(begin, size, keys[k]);
    if (!record) continue;
    if (record->key != keys[k] || record->tiles < begin + 8 || record->tiles + 9 * size_t(record->count) + 4 > end)
      std::abort();
    uint64_t sum = 0;
    for (size_t i = 0; i < record->count; ++i) {
      tile_descriptor_t tile = record->tile(i);
      sum += uint64_t(tile.zoom) + uint64_t(uint32_t(tile.x)) + uint64_t(uint32_t(tile.y));
    }
    (void)sum;
  }
  return 0;
}
