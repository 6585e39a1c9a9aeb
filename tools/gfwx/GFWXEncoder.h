// Our GFWX encoder, for what elevation datasets, tests and benchmarks need: one channel
// of signed 16-bit samples, every entropy coder (turbo, fast, contextual, high bit
// rate), the linear, cubic and limited-vertical linear filters, any block size and
// quality, metadata words. Its files decode with data/GFWX.h, and for the same
// parameters they are byte for byte the files of the format's reference encoder.
//
// Pure function of its arguments; may run on any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct GFWXEncodeOptions {
  int quality = 1024;              // 1 .. 1024; 1024 is lossless
  int blockSize = 7;               // 2 .. 30: blocks of 2^blockSize coefficients a side per level
  int filter = 0;                  // 0 linear, 1 cubic, 2 .. 8 linear with that many vertical levels
  int encoder = 1;                 // 0 turbo, 1 fast, 2 contextual, 3 high bit rate
  int intent = 0;                  // 0 .. 255 except the Bayer intents 2 .. 6; only written
  int bitDepth = 0;                // 0 writes 15, what signed 16-bit samples need; else 1 .. 16
  int chromaScale = 1;             // 1 .. 256; only written (one channel has no chroma)
  std::vector<uint32_t> metadata;  // words stored after the header
};

// Encodes width x height samples, rows top first, into `file`. False, with a message in
// `error` when given, for a size of 0 or above 2^30 or an option out of range.
bool GFWXEncode(const int16_t* samples, uint32_t width, uint32_t height, const GFWXEncodeOptions& options,
                std::vector<uint8_t>& file, std::string* error = nullptr);
