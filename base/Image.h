// The decoded image that style loading produces and the render core turns into a
// texture: both sides use it, so it lives below them.
#pragma once

#include <cstdint>

// A decoded image handed to R_CreateTextureFromImage: 8-bit RGBA with straight
// (not premultiplied) alpha, rows from the top. An image without alpha has its fourth
// byte ignored. The caller keeps the pixels.
struct r_image {
  const uint8_t* pixels;
  int32_t width;
  int32_t height;
  int32_t bytesPerRow;
  bool hasAlpha;
};
