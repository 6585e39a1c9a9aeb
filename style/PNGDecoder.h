// Decoding the PNG images of style files into the render core's image form.
#pragma once

#include <cstddef>
#include <cstdint>

struct r_image;

// Sprites are icons and patterns; a larger image in a style file is refused rather than
// allocated.
constexpr int32_t kMaxDecodedImageSide = 4096;

// The PNG file in [data, data + size) as 8-bit RGBA with straight alpha, rows from the
// top, in one malloc'd block (the r_image header, then the pixels) that free() releases;
// hasAlpha tells whether the file has an alpha channel or a transparent colour. Null for
// data that is not a PNG image, a damaged one, or one wider or taller than
// kMaxDecodedImageSide. Safe on any thread.
r_image* DecodePNGImage(const void* data, size_t size);
