/*
 * Decodes a PNG in memory through libpng's simplified API: read the header, check the size, then
 * read the pixels as RGBA into a single block shared with the image record.
 */
#include "style/PNGDecoder.h"

#include <png.h>

#include <cstdlib>
#include <cstring>
#include <new>

#include "base/Image.h"

r_image* DecodePNGImage(const void* data, size_t size) {
  if (!data || size == 0) return nullptr;
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&png, data, size)) return nullptr;
  // The side limit also bounds the arithmetic below: at most 16384 bytes a row and 64 MiB of
  // pixels, so the casts to int32_t fit.
  if (png.width == 0 || png.height == 0 || png.width > kMaxDecodedImageSide || png.height > kMaxDecodedImageSide) {
    png_image_free(&png);
    return nullptr;
  }
  // Must be read before the next line replaces the file's format with the requested one.
  bool hasAlpha = (png.format & PNG_FORMAT_FLAG_ALPHA) != 0;
  png.format = PNG_FORMAT_RGBA;
  size_t rowBytes = size_t{png.width} * 4;
  size_t pixelBytes = rowBytes * png.height;
  // The pixels follow the header at an offset that keeps them aligned for any access.
  size_t headerBytes = (sizeof(r_image) + alignof(std::max_align_t) - 1) & ~(alignof(std::max_align_t) - 1);
  auto* block = static_cast<uint8_t*>(std::malloc(headerBytes + pixelBytes));
  if (!block) {
    png_image_free(&png);
    return nullptr;
  }
  uint8_t* pixels = block + headerBytes;
  if (!png_image_finish_read(&png, nullptr, pixels, static_cast<png_int_32>(rowBytes), nullptr)) {
    png_image_free(&png);
    std::free(block);
    return nullptr;
  }
  // The record sits at the very start of the block, so freeing the returned pointer releases the
  // pixels as well.
  return new (block) r_image{pixels, static_cast<int32_t>(png.width), static_cast<int32_t>(png.height),
                             static_cast<int32_t>(rowBytes), hasAlpha};
}
