/*
 * Finds the elevation nearest to a world point in a grid of samples, and fills such a grid from a
 * GFWX file. The loader decodes twice: the first pass yields the header, which is checked and
 * sizes the buffer, and the second writes the samples.
 */
#include "data/RasterMapData.h"

#include <cmath>
#include <limits>
#include <utility>

#include "data/GFWX.h"

RasterMapData::RasterMapData(std::unique_ptr<base::MemoryBuffer> samples, int32_t width, int32_t height)
    : MapData(kMapDataRaster, {0, 0, 0}, nullptr), samples(std::move(samples)), width(width), height(height) {}

RasterMapData::~RasterMapData() = default;

double RasterMapData::ElevationAt(double x, double y) const {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  if (format != kRasterSigned16 || width <= 0 || height <= 0) return kNaN;
  // Computed as a double because the span at zoom 0 is 2^32, one more than 32 bits hold.
  const double span = std::ldexp(1.0, 32 - static_cast<int>(tile.zoom));
  const double x0 = tile.x * span;
  const double y0 = tile.y * span;
  // A raster one sample wide has all its samples on the west edge: every point is
  // nearest to column 0.
  const double column = width > 1 ? std::floor((x - x0) / ((span - 1) / (width - 1)) + 0.5) : 0.0;
  // At zoom 24 the span is 256, so a height of 52 puts rows 255 / 51 = 5 units apart: an offset of
  // 12 gives floor(2.9) = 2, an offset of 13 gives floor(3.1) = 3.
  const double row = height > 1 ? std::floor((y - y0) / ((span - 1) / (height - 1)) + 0.5) : 0.0;
  // Written so that NaN fails too.
  if (!(column >= 0 && column < width && row >= 0 && row < height)) return kNaN;
  // The row was counted from the south but storage starts in the north: with height 52, row 0
  // reads stored row 51.
  int16_t sample = StoredSample(static_cast<int32_t>(column), height - 1 - static_cast<int32_t>(row));
  return sample == kNoElevation ? kNaN : sample;
}

namespace data {

RefPtr<RasterMapData> RasterDataLoaderGFWX::load() {
  base::MemoryBufferOrError file = base::MemoryBuffer::OpenFile(path);
  if (!file.buffer) return nullptr;
  const auto* bytes = reinterpret_cast<const uint8_t*>(file.buffer->start());
  const size_t size = file.buffer->size();
  GFWXHeader header;
  if (GFWXDecode(nullptr, header, bytes, size, 0, false) != kGFWXOk) return nullptr;
  if (header.layers != 1 || header.channels != 1 || header.bitDepth > 15 || !header.isSigned || header.intent != 0)
    return nullptr;
  // Must come before the allocation, which trusts these sides; it also keeps the casts to int32_t
  // below in range.
  if (header.width > kMaxRasterSide || header.height > kMaxRasterSide) return nullptr;
  const size_t count = size_t{header.width} * header.height;
  std::unique_ptr<base::WritableMemoryBuffer> samples =
      base::MemoryBuffer::CreateUninitialized(count * sizeof(int16_t), path);
  if (!samples) return nullptr;
  auto* out = reinterpret_cast<int16_t*>(samples->mutableStart());
  if (GFWXDecode(out, header, bytes, size, 0, false) != kGFWXOk) return nullptr;
  return RefPtr<RasterMapData>(
      new RasterMapData(std::move(samples), static_cast<int32_t>(header.width), static_cast<int32_t>(header.height)));
}

}  // namespace data
