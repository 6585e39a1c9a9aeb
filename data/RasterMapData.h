// Elevation tiles in memory: a grid of signed 16-bit samples over one tile, and the
// loaders that make one from a file.
//
// Rows are stored from north to south, samples within a row from west to east; -32768
// means no data. The first and last columns lie on the tile's west and east edges and the
// first and last rows on its south and north edges, so grid column c and grid row r
// (counted from the south) sit at X0 + c (S - 1) / (width - 1), Y0 + r (S - 1) / (height -
// 1) for the tile's south-west corner (X0, Y0) and span S.
//
// A raster is immutable once loaded and may be read from any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "base/MemoryBuffer.h"
#include "base/RefCounted.h"
#include "data/MapData.h"

constexpr int16_t kNoElevation = -32768;

enum : int32_t { kRasterSigned16 = 1 };

// The largest side of an elevation tile a loader accepts. Elevation tiles are a few
// hundred samples a side; 4097 (32 MiB of samples) still takes a whole one-degree grid of
// one-second samples, while a file cannot make us allocate the gigabytes its header may
// claim.
constexpr uint32_t kMaxRasterSide = 4097;

class RasterMapData : public MapData {
 public:
  // Format kRasterSigned16 over `width` x `height` samples, tile (0, 0, 0), no provider
  // and no schema: the provider that loads it sets them.
  RasterMapData(std::unique_ptr<base::MemoryBuffer> samples, int32_t width, int32_t height);

  const int16_t* Samples() const { return reinterpret_cast<const int16_t*>(samples->start()); }
  // A sample by stored row (0 the northernmost).
  int16_t StoredSample(int32_t column, int32_t storedRow) const {
    return Samples()[static_cast<size_t>(storedRow) * width + column];
  }

  // The nearest sample to a world point, in metres; NaN outside the grid (beyond half a
  // sample spacing from the edge), for a missing sample, or for a format other than
  // signed 16-bit.
  double ElevationAt(double x, double y) const;

  int32_t format = kRasterSigned16;
  std::unique_ptr<base::MemoryBuffer> samples;
  int32_t width;
  int32_t height;

 protected:
  ~RasterMapData() override;
};

namespace data {

class RasterDataLoader {
 public:
  virtual ~RasterDataLoader() = default;
  // The raster of the loader's file; null when it cannot be read or is not an elevation
  // raster.
  virtual RefPtr<RasterMapData> load() = 0;
};

// GFWX files of one layer and one channel of signed samples of at most 15 bits, intent 0,
// at most kMaxRasterSide samples a side, decoded completely at full resolution.
class RasterDataLoaderGFWX : public RasterDataLoader {
 public:
  explicit RasterDataLoaderGFWX(std::string path) : path(std::move(path)) {}
  RefPtr<RasterMapData> load() override;

  std::string path;
};

}  // namespace data
