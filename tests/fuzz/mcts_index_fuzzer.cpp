// The dataset index text.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "data/mcts/MCTSIndex.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MCTSIndex index;
  if (index.Parse(std::string_view(reinterpret_cast<const char*>(data), size))) {
    // Looks up each tile the parsed index lists; the results are dropped, as no answer is checked
    // here.
    for (const auto& [tile, next] : index.tiles) index.Find(tile);
  }
  return 0;
}
