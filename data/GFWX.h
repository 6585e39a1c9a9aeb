// Decoding of GFWX images (the published wavelet image format, version 1) into signed
// 16-bit samples: the raster elevation tiles.
//
// What elevation tiles use is decoded: one layer with one channel of signed samples of
// at most 16 bits, every entropy coder of the format (turbo, fast, contextual, high bit
// rate), the linear, cubic and vertically limited linear filters, lossless and lossy
// quality, full resolution or downsampled by a power of two, and files cut short (the
// coarse levels that are present are decoded and the size to retry with is returned).
// The samples come out identical to the format's reference decoder for the same file,
// downsampling and truncation. Images of several layers or channels and Bayer images are
// refused as unsupported.
//
// The file is untrusted: every bit is read through a bounds-checked reader that never
// looks past `size`, every block must lie inside the data before it is decoded, sizes
// are checked before anything is allocated, and all sample arithmetic wraps instead of
// overflowing, so damaged files give a result code or wrong samples, never a fault.
//
// Layout of the fixed header (28 bytes, little-endian 32-bit words whose bit fields are
// packed from the most significant bit): "GFWX"; version; width; height; layers - 1
// (high 16 bits) and channels - 1 (low 16); bit depth - 1 (8 bits), signed (1), quality
// - 1 (10), chroma scale - 1 (8), block size - 2 (5); filter, quantization, encoder,
// intent (8 bits each, filter in the top byte). Word 7 counts the metadata words that
// follow; then come the channel transform program and the coefficient blocks.
//
// GFWXDecode keeps no state and may run on any thread.
#pragma once

#include <cstddef>
#include <cstdint>

struct GFWXHeader {
  uint32_t version = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  int32_t layers = 0;
  int32_t channels = 0;
  int32_t bitDepth = 0;
  int32_t isSigned = 0;
  int32_t quality = 0;  // 1 .. 1024; 1024 is lossless
  int32_t chromaScale = 0;
  int32_t blockSize = 0;  // log2 of a block's side in coefficients of one level
  int32_t filter = 0;     // 0 linear, 1 cubic, n >= 2 linear with n vertical levels
  int32_t quantization = 0;
  int32_t encoder = 0;  // 0 turbo, 1 fast, 2 contextual, 3 high bit rate
  int32_t intent = 0;   // 0 generic, 1 mono, 2 .. 6 Bayer patterns, ...
};

enum : ptrdiff_t {
  kGFWXOk = 0,
  // The working memory for the image could not be allocated.
  kGFWXErrorNoMemory = -1,
  // Wrong magic, a width or height of 0 or above 2^30, an image too large to address,
  // a channel transform naming a missing channel, or a block that ends before its
  // coefficients do.
  kGFWXErrorMalformed = -2,
  // Samples that are not signed or have more than 16 bits.
  kGFWXErrorTypeMismatch = -3,
  // A version above 1, an unknown filter, several layers or channels, a Bayer intent,
  // or a downsampling outside 0 .. 30 or too deep for the filter.
  kGFWXErrorUnsupported = -4,
};

constexpr size_t kGFWXHeaderSize = 28;

// Width or height of an image decoded with downsampling d (0 .. 30): ceil(size / 2^d).
inline uint32_t GFWXDownsampledSize(uint32_t size, int downsampling) {
  return static_cast<uint32_t>((uint64_t{size} + (uint64_t{1} << downsampling) - 1) >> downsampling);
}

// Decodes `size` bytes of a GFWX file. Fills `header` from the fixed header first (when
// there is one). With a null `output`, only the header is read and checked (magic and
// sizes): 0 when it is sound. Otherwise the image is decoded into `output`, which must
// hold GFWXDownsampledSize(width) x GFWXDownsampledSize(height) samples, rows in file
// order, each clamped to -32768 .. 32767; with `test` set nothing is decoded or written
// and the result only tells whether the data suffices.
//
// Result: 0 when the requested image was decoded completely; a positive byte count when
// the data ends too soon (28 without a whole header, otherwise the size worth retrying
// with; the levels that were present have been decoded); a negative kGFWXError* code.
ptrdiff_t GFWXDecode(int16_t* output, GFWXHeader& header, const uint8_t* data, size_t size, int downsampling,
                     bool test);
