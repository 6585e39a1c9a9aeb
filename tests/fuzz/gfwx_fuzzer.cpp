// The GFWX elevation decoder: the header first, then every level it asks for.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "data/GFWX.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  GFWXHeader header{};
  if (GFWXDecode(nullptr, header, data, size, 0, false) != 0) return 0;
  // The decoder is told the output's size by the header: big images are left out so
  // that each run stays quick, not because they are refused.
  for (int downsampling : {0, 1}) {
    const uint64_t width = GFWXDownsampledSize(header.width, downsampling);
    const uint64_t height = GFWXDownsampledSize(header.height, downsampling);
    if (width * height == 0 || width * height > (uint64_t{1} << 22)) continue;
    std::vector<int16_t> output(width * height);
    GFWXHeader again{};
    GFWXDecode(output.data(), again, data, size, downsampling, true);
    GFWXDecode(output.data(), again, data, size, downsampling, false);
  }
  return 0;
}
