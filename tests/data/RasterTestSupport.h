// Elevation rasters made in memory for the raster, contour and cache tests.
#pragma once

#include <cstring>
#include <vector>

#include "data/RasterMapData.h"

namespace rastertest {

// A raster over the tile with the samples given rows from the north.
inline RefPtr<RasterMapData> MakeRaster(const tile_descriptor_t& tile, int32_t width, int32_t height,
                                        const std::vector<int16_t>& northFirst) {
  auto buffer = base::MemoryBuffer::CreateUninitialized(northFirst.size() * 2, "raster");
  std::memcpy(buffer->mutableStart(), northFirst.data(), northFirst.size() * 2);
  RefPtr<RasterMapData> raster(new RasterMapData(std::move(buffer), width, height));
  raster->tile = tile;
  return raster;
}

}  // namespace rastertest
