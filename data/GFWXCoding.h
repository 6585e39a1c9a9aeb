// The parts of GFWX's coefficient coding that an encoder and a decoder must agree on bit
// for bit: the context model, the choice of code per coefficient, the run-length
// coder's parameter, the cubic predictor and the header's bit fields. Used by the
// decoder (data/GFWX.cpp) and by our encoder (tools/gfwx).
//
// Coefficients are 32-bit; sums and products on them wrap (Add, Sub, Mul) because a
// damaged file can make them arbitrarily large and the decoder must stay defined.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>

#include "data/GFWX.h"

namespace gfwx {

enum Encoder { kTurbo = 0, kFast = 1, kContextual = 2, kHighBitrate = 3 };
enum Filter { kLinear = 0, kCubic = 1, kLinearLimitedVertical = 2 };
constexpr int kQualityMax = 1024;
constexpr int kMaxFilter = kLinearLimitedVertical + 6;
constexpr uint32_t kMagic = 'G' | ('F' << 8) | ('W' << 16) | ('X' << 24);
// Vertical levels of the filters that do not limit them: more than any image has.
constexpr int kAllVerticalLevels = 30;

inline int32_t Add(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
inline int32_t Sub(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
inline int32_t Mul(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}
inline uint32_t Magnitude(int32_t a) { return a < 0 ? 0u - static_cast<uint32_t>(a) : static_cast<uint32_t>(a); }

inline int32_t Median(int32_t a, int32_t b, int32_t c) { return std::max(std::min(a, b), std::min(std::max(a, b), c)); }

// Four-tap interpolation of the midpoint between c1 and c2 (weights -1 9 9 -1 over 16,
// rounded half away from zero), kept between c1 and c2 so edges do not ring.
inline int32_t Cubic(int32_t c0, int32_t c1, int32_t c2, int32_t c3) {
  const int32_t num = Sub(Sub(Mul(9, Add(c1, c2)), c0), c3);
  const int32_t rounded = num < 0 ? Sub(num, 8) / 16 : Add(num, 8) / 16;
  return Median(rounded, c1, c2);
}

// One channel's coefficients, row-major.
struct Plane {
  int32_t* samples;
  int64_t width;
  int64_t height;
  int32_t* row(int64_t y) const { return samples + y * width; }
};

// A coder's estimate of the coming coefficient's size.
struct Context {
  uint32_t mean = 0;    // magnitudes, in 16ths of their weight
  uint32_t square = 0;  // squares of magnitudes capped at 4096, likewise
};

inline void AddToContext(int32_t value, uint32_t weight, uint32_t& sum, uint32_t& sum2, uint32_t& count) {
  const uint32_t m = Magnitude(value);
  const uint32_t capped = std::min(m, 4096u);
  sum += m * weight;
  sum2 += capped * capped * weight;
  count += weight;
}

// n / d for the context weights d (2 to 24: the parent alone weighs 2), by a multiplication in place of the
// division that dominated the contextual decoder: with M = floor((2^64 - 1) / d) + 1,
// the high 64 bits of M * n are n / d exactly for every 32-bit n (Lemire, Kaser and
// Kurz, "Faster remainder by direct computation", 2019).
constexpr uint32_t kMaxContextWeight = 24;
struct WeightReciprocals {
  uint64_t m[kMaxContextWeight + 1] = {};
  constexpr WeightReciprocals() {
    for (uint32_t d = 2; d <= kMaxContextWeight; ++d) m[d] = UINT64_MAX / d + 1;
  }
};
inline constexpr WeightReciprocals kWeightReciprocals;

inline uint32_t DivideByWeight(uint32_t n, uint32_t d) {
  __extension__ using U128 = unsigned __int128;
  return static_cast<uint32_t>((static_cast<U128>(kWeightReciprocals.m[d]) * n) >> 64);
}

// The contextual coder's estimate for the coefficient at (x, y), relative to the corner
// of its block [x0, x1) x [y0, y1), at level `step`: the parent at the next coarser
// level, the siblings of the same parent coded before it, and the nearest coefficients
// of the same level coded before it. Both sides see the same values there.
inline Context NeighbourContext(const Plane& image, int64_t x0, int64_t y0, int64_t x1, int64_t y1, int64_t x,
                                int64_t y, int64_t step) {
  int64_t px = x0 + (x & ~(step * 2)) + (x & step);
  if (px >= x1) px -= step * 2;
  int64_t py = y0 + (y & ~(step * 2)) + (y & step);
  if (py >= y1) py -= step * 2;
  uint32_t sum = 0, sum2 = 0, count = 0;
  auto at = [&](int64_t ry, int64_t rx) { return image.row(y0 + ry)[x0 + rx]; };
  AddToContext(image.row(py)[px], 2, sum, sum2, count);
  const int64_t width = x1 - x0;
  if ((y & step) && (x | step) < width) {
    AddToContext(at(y - step, x | step), 2, sum, sum2, count);
    if (x & step) AddToContext(at(y, x - step), 2, sum, sum2, count);
  }
  if (y >= step * 2 && x >= step * 2) {
    AddToContext(at(y - step * 2, x), 4, sum, sum2, count);
    AddToContext(at(y, x - step * 2), 4, sum, sum2, count);
    AddToContext(at(y - step * 2, x - step * 2), 2, sum, sum2, count);
    if (x + step * 2 < width) AddToContext(at(y - step * 2, x + step * 2), 2, sum, sum2, count);
    if (y >= step * 4 && x >= step * 4) {
      AddToContext(at(y - step * 4, x), 2, sum, sum2, count);
      AddToContext(at(y, x - step * 4), 2, sum, sum2, count);
      AddToContext(at(y - step * 4, x - step * 4), 1, sum, sum2, count);
      if (x + step * 4 < width) AddToContext(at(y - step * 4, x + step * 4), 1, sum, sum2, count);
    }
  }
  return {DivideByWeight(sum * 16u + count / 2u, count), DivideByWeight(sum2 * 16u + count / 2u, count)};
}

// The code of one coefficient under the fast and contextual coders: flat neighbourhoods
// get short interleaved codes (0, 1, -1, 2, ...), busy ones larger Golomb-Rice
// parameters, with magnitude-and-sign codes where the values are spread widely.
struct CoefficientCode {
  bool magnitudeAndSign;
  int pot;
};

inline CoefficientCode SelectCode(const Context& c, bool isChroma) {
  const uint32_t meanSq = c.mean * c.mean;
  const uint32_t sq = c.square;
  if (meanSq < 2u * sq + (isChroma ? 250u : 100u)) return {false, 0};
  if (meanSq < 2u * sq + 950u) return {false, 1};
  if (meanSq < 3u * sq + 3000u) return meanSq < 5u * sq + 400u ? CoefficientCode{true, 1} : CoefficientCode{false, 2};
  if (meanSq < 3u * sq + 12000u) return meanSq < 5u * sq + 3000u ? CoefficientCode{true, 2} : CoefficientCode{false, 3};
  if (meanSq < 4u * sq + 44000u)
    return meanSq < 6u * sq + 12000u ? CoefficientCode{true, 3} : CoefficientCode{false, 4};
  return {true, 4};
}

// The turbo coder codes zero runs with a fixed parameter, and only on levels fine enough
// (relative to the quality) for zeros to be common.
inline int TurboRunCoder(int64_t step, int quality) { return step < 2048 && quality * step < 2048 ? 1 : 0; }

// The high bit rate coder's parameter and its decaying mean of magnitudes.
inline int HighBitratePot(const Context& c) { return std::max(0, static_cast<int>(std::bit_width(c.mean)) - 4); }
inline void UpdateHighBitrate(Context& c, int32_t value) { c.mean = ((c.mean * 15u + 7u) >> 4) + Magnitude(value); }

// After a coefficient (as coded, negatives after a run moved one closer to 0): the fast
// coder's decaying moments, and the run coder's parameter for what comes next. The
// parameter only changes when the value and the current run coding disagree (a zero
// without runs, or a non-zero with them).
inline void UpdateAfterCoefficient(int encoder, int quality, int32_t value, Context& c, int& runCoder) {
  const bool disagree = (value == 0) == (runCoder == 0);
  if (encoder == kFast) {
    const uint32_t m = Magnitude(value);
    const uint32_t capped = std::min(m, 4096u);
    c.mean = ((c.mean * 15u + 7u) >> 4) + m;
    c.square = ((c.square * 15u + 7u) >> 4) + capped * capped;
    if (disagree) runCoder = c.mean < 1 ? 4 : c.mean < 2 ? 3 : c.mean < 4 ? 2 : c.mean < 8 ? 1 : 0;
    return;
  }
  if (!disagree) return;
  const uint32_t meanSq = c.mean * c.mean;
  if (quality == kQualityMax) {
    runCoder = c.mean < 2u ? 1 : 0;
  } else if (c.mean < 4u && c.square < 2u) {
    runCoder = 4;
  } else if (c.mean < 8u && c.square < 4u) {
    runCoder = 3;
  } else if (2u * meanSq < 3u * c.square + 48u) {
    runCoder = 2;
  } else {
    runCoder = 2u * meanSq < 5u * c.square + 32u ? 1 : 0;
  }
}

// Words 4 to 6 of the fixed header.
inline uint32_t PackCounts(const GFWXHeader& h) {
  return (static_cast<uint32_t>(h.layers - 1) << 16) | static_cast<uint32_t>(h.channels - 1);
}
inline uint32_t PackFormat(const GFWXHeader& h) {
  return (static_cast<uint32_t>(h.bitDepth - 1) << 24) | (static_cast<uint32_t>(h.isSigned) << 23) |
         (static_cast<uint32_t>(h.quality - 1) << 13) | (static_cast<uint32_t>(h.chromaScale - 1) << 5) |
         static_cast<uint32_t>(h.blockSize - 2);
}
inline uint32_t PackCoding(const GFWXHeader& h) {
  return (static_cast<uint32_t>(h.filter) << 24) | (static_cast<uint32_t>(h.quantization) << 16) |
         (static_cast<uint32_t>(h.encoder) << 8) | static_cast<uint32_t>(h.intent);
}

// Rows of one tranche: the limited-vertical filters code the image in tranches of
// 2^filter rows, each with its own set of levels; the others in one tranche.
inline int64_t TrancheHeight(int filter, uint32_t height) {
  return filter >= kLinearLimitedVertical ? int64_t{1} << filter : static_cast<int64_t>(std::bit_ceil(height));
}

// The coarsest level: half the image's larger side rounded up to a power of two.
inline int64_t CoarsestStep(uint32_t width, uint32_t height) {
  return std::max<int64_t>(1, static_cast<int64_t>(std::bit_ceil(std::max(width, height))) / 2);
}

}  // namespace gfwx
