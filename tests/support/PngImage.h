// An 8-bit RGBA image held in memory, top row first, and its PNG form (libpng).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

struct RgbaImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;  // width * height * 4 bytes, rows from the top

  RgbaImage() = default;
  RgbaImage(int w, int h) : width(w), height(h), pixels(static_cast<size_t>(w) * h * 4) {}
  uint8_t* at(int x, int y) { return &pixels[(static_cast<size_t>(y) * width + x) * 4]; }
  const uint8_t* at(int x, int y) const { return &pixels[(static_cast<size_t>(y) * width + x) * 4]; }
};

// False (and a message on the standard error stream) when the file cannot be written.
bool WritePng(const std::string& path, const RgbaImage& image);
// False when the file cannot be read or is not a PNG.
bool ReadPng(const std::string& path, RgbaImage* image);

}  // namespace testsupport
