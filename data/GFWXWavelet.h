// GFWX's integer lifting wavelet and its level-wise quantisation, forward (our encoder,
// tools/gfwx) and inverse (the decoder). Both directions are built from the same two
// lifting steps so they stay exact inverses of each other:
//   predict: the odd samples of a row or column (odd multiples of `step`) lose (or, undoing
//            it, get back) an interpolation of their even neighbours;
//   update:  the even samples (multiples of 2 * step) gain (or lose) a fraction of their
//            odd neighbours.
// The linear filter interpolates from two neighbours, the cubic one from four; past
// the image's edge the last sample is repeated. Levels run from step 1 up to the image
// size; the limited-vertical filters stop vertical steps below 2^levels.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>

#include "data/GFWXCoding.h"

namespace gfwx {

template <bool kInverse>
inline int32_t Apply(int32_t sample, int32_t delta, bool subtract) {
  return (subtract != kInverse) ? Sub(sample, delta) : Add(sample, delta);
}

// Predict on one row: `subtract` in the forward direction, add when undoing.
template <bool kInverse>
void PredictRow(int32_t* row, int64_t width, int64_t step, bool cubic) {
  int64_t x;
  if (cubic) {
    int32_t c0 = row[0], c1 = row[0], c2 = step * 2 < width ? row[step * 2] : row[0];
    for (x = step; x < width - step * 3; x += step * 2) {
      const int32_t c3 = row[x + step * 3];
      row[x] = Apply<kInverse>(row[x], Cubic(c0, c1, c2, c3), true);
      c0 = c1, c1 = c2, c2 = c3;
    }
    for (; x < width; x += step * 2) {
      row[x] = Apply<kInverse>(row[x], Cubic(c0, c1, c2, c2), true);
      c0 = c1, c1 = c2;
    }
  } else {
    for (x = step; x < width - step; x += step * 2)
      row[x] = Apply<kInverse>(row[x], Add(row[x - step], row[x + step]) / 2, true);
    if (x < width) row[x] = Apply<kInverse>(row[x], row[x - step], true);
  }
}

template <bool kInverse>
void UpdateRow(int32_t* row, int64_t width, int64_t step, bool cubic) {
  int64_t x;
  if (cubic) {
    int32_t g0 = row[step], g1 = row[step], g2 = step * 3 < width ? row[step * 3] : row[step];
    for (x = step * 2; x < width - step * 3; x += step * 2) {
      const int32_t g3 = row[x + step * 3];
      row[x] = Apply<kInverse>(row[x], Cubic(g0, g1, g2, g3) / 2, false);
      g0 = g1, g1 = g2, g2 = g3;
    }
    for (; x < width; x += step * 2) {
      row[x] = Apply<kInverse>(row[x], Cubic(g0, g1, g2, g2) / 2, false);
      g0 = g1, g1 = g2;
    }
  } else {
    for (x = step * 2; x < width - step; x += step * 2)
      row[x] = Apply<kInverse>(row[x], Add(row[x - step], row[x + step]) / 4, false);
    if (x < width) row[x] = Apply<kInverse>(row[x], row[x - step] / 2, false);
  }
}

// The vertical steps, on the columns that are multiples of `step`, of one row: n1 and
// n2 are its nearest neighbours above and below, n0 and n3 the next ones. Divisors and
// the unit stride are compile-time so the finest level (half of the work) vectorises.
template <bool kInverse, bool kPredict, int64_t kUnitStride>
void LiftColumnsOfRow(int32_t* row, const int32_t* n0, const int32_t* n1, const int32_t* n2, const int32_t* n3,
                      int64_t width, int64_t step, bool cubic) {
  const int64_t stride = kUnitStride ? kUnitStride : step;
  if (cubic) {
    constexpr int32_t kDivisor = kPredict ? 1 : 2;
    for (int64_t x = 0; x < width; x += stride)
      row[x] = Apply<kInverse>(row[x], Cubic(n0[x], n1[x], n2[x], n3[x]) / kDivisor, kPredict);
  } else {
    constexpr int32_t kDivisor = kPredict ? 2 : 4;
    for (int64_t x = 0; x < width; x += stride)
      row[x] = Apply<kInverse>(row[x], Add(n1[x], n2[x]) / kDivisor, kPredict);
  }
}

// Predict changes the odd rows (odd multiples of step), update the even ones.
template <bool kInverse, bool kPredict>
void LiftColumns(const Plane& image, int64_t step, bool cubic) {
  const int64_t height = image.height;
  for (int64_t y = kPredict ? step : step * 2; y < height; y += step * 2) {
    int32_t* row = image.row(y);
    const int32_t* n1 = image.row(y - step);
    const int32_t* n2 = y + step < height ? image.row(y + step) : n1;
    const int32_t* n0 = y - step * 3 >= 0 ? image.row(y - step * 3) : n1;
    const int32_t* n3 = y + step * 3 < height ? image.row(y + step * 3) : n2;
    if (step == 1) {
      LiftColumnsOfRow<kInverse, kPredict, 1>(row, n0, n1, n2, n3, image.width, step, cubic);
    } else {
      LiftColumnsOfRow<kInverse, kPredict, 0>(row, n0, n1, n2, n3, image.width, step, cubic);
    }
  }
}

inline int64_t VerticalLimit(const Plane& image, int verticalLevels) {
  return verticalLevels < 0 ? 0 : std::min<int64_t>(image.height, int64_t{1} << std::min(verticalLevels, 31));
}

// The forward wavelet, finest level first.
inline void Lift(const Plane& image, int filter, int verticalLevels) {
  const bool cubic = filter == kCubic;
  const int64_t verticalLimit = VerticalLimit(image, verticalLevels);
  for (int64_t step = 1; step < image.width || step < image.height; step *= 2) {
    if (step < image.width) {
      for (int64_t y = 0; y < image.height; y += step) {
        PredictRow<false>(image.row(y), image.width, step, cubic);
        UpdateRow<false>(image.row(y), image.width, step, cubic);
      }
    }
    if (step < verticalLimit) {
      LiftColumns<false, true>(image, step, cubic);
      LiftColumns<false, false>(image, step, cubic);
    }
  }
}

// The inverse wavelet, coarsest level first.
inline void Unlift(const Plane& image, int filter, int verticalLevels) {
  const bool cubic = filter == kCubic;
  const int64_t verticalLimit = VerticalLimit(image, verticalLevels);
  int64_t step = static_cast<int64_t>(std::bit_ceil(static_cast<uint64_t>(std::max(image.width, image.height))));
  for (; step >= 1; step /= 2) {
    if (step < verticalLimit) {
      LiftColumns<true, false>(image, step, cubic);
      LiftColumns<true, true>(image, step, cubic);
    }
    if (step < image.width) {
      for (int64_t y = 0; y < image.height; y += step) {
        UpdateRow<true>(image.row(y), image.width, step, cubic);
        PredictRow<true>(image.row(y), image.width, step, cubic);
      }
    }
  }
}

// Quantisation by level: the finest level's coefficients by quality / maxQ, each coarser
// level's by twice the previous quality, until it reaches maxQ (those levels are kept
// as they are). Only images at least two samples wide and high are quantised.
template <class Op>
void ForEachQuantizedLevel(const Plane& image, int64_t quality, int64_t maxQ, Op op) {
  for (int64_t skip = 1; skip < image.width && skip < image.height; skip *= 2) {
    const int64_t q = std::max<int64_t>(1, quality);
    if (q >= maxQ) break;
    for (int64_t y = 0; y < image.height; y += skip) {
      int32_t* row = image.row(y);
      const int64_t xStep = (y & skip) ? skip : skip * 2;
      for (int64_t x = xStep - skip; x < image.width; x += xStep) row[x] = op(row[x], q);
    }
    quality = std::min(maxQ, quality * 2);
  }
}

inline void Quantize(const Plane& image, int64_t quality, int64_t maxQ) {
  ForEachQuantizedLevel(image, quality, maxQ,
                        [maxQ](int64_t v, int64_t q) { return static_cast<int32_t>(v * q / maxQ); });
}

// Rounds half away from zero on the way back. Most fine coefficients of a lossy image are
// 0 and need no division; the others divide in double precision, which is several
// times faster than a 64-bit integer division and exact here: the dividend is below
// 2^45 and the divisor q below 2^14, so the rounding error stays under 1/q, less than
// the distance from a non-integral quotient to the next integer, and integral
// quotients come out exact.
inline void Dequantize(const Plane& image, int64_t quality, int64_t maxQ) {
  ForEachQuantizedLevel(image, quality, maxQ, [maxQ](int64_t v, int64_t q) {
    if (v == 0) return int32_t{0};
    const int64_t half = v < 0 ? -maxQ / 2 : maxQ / 2;
    const double quotient = static_cast<double>(v * maxQ + half) / static_cast<double>(q);
    return static_cast<int32_t>(static_cast<int64_t>(quotient));
  });
}

}  // namespace gfwx
