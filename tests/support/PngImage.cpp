/*
 * Converts between an RgbaImage and a PNG file through libpng's simplified API, always as RGBA.
 */
#include "tests/support/PngImage.h"

#include <png.h>

#include <cstdio>
#include <cstring>

namespace testsupport {

bool WritePng(const std::string& path, const RgbaImage& image) {
  png_image png;
  // libpng wants this struct zeroed apart from the version before first use.
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(image.width);
  png.height = static_cast<png_uint_32>(image.height);
  png.format = PNG_FORMAT_RGBA;
  if (!png_image_write_to_file(&png, path.c_str(), 0, image.pixels.data(), 0, nullptr)) {
    std::fprintf(stderr, "WritePng %s: %s\n", path.c_str(), png.message);
    return false;
  }
  return true;
}

bool ReadPng(const std::string& path, RgbaImage* image) {
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path.c_str())) return false;
  png.format = PNG_FORMAT_RGBA;
  // The header has been read, so the size is known: 3 x 2 pixels get 24 bytes. Decoding into a
  // local leaves the caller's image untouched on failure.
  RgbaImage result(static_cast<int>(png.width), static_cast<int>(png.height));
  if (!png_image_finish_read(&png, nullptr, result.pixels.data(), 0, nullptr)) {
    png_image_free(&png);
    return false;
  }
  *image = std::move(result);
  return true;
}

}  // namespace testsupport
