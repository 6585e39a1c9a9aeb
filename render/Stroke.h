// The stroker's state in a render context. The round-cap table is built when the
// context is initialised, for the context's curve tolerance at a radius of 10 pixels.
#pragma once

#include <cstdint>
#include <vector>

#include "base/Geometry.h"

struct r_context_t;

struct r_stroke_state {
  int32_t roundCapSteps = 0;    // s: half the segment count, made odd
  int32_t roundCapEntries = 0;  // table entries: a quarter of the segment count
  float roundCapInline[64] = {};
  float* roundCapTable = nullptr;  // (cos, sin) pairs; roundCapInline unless allocated
  bool roundCapAllocated = false;

  // Line style (render/Lines.h).
  int32_t cap = 0;   // 0 butt, 1 round, 2 square
  int32_t join = 0;  // kept for the caller; every joint is built the same way
  float widthX = 1, widthY = 1;
  uint8_t dashEnabled = 0;
  // A copy of the pattern: callers pass arrays scaled for one draw, which do not outlive it.
  std::vector<float> dashes;
  float dashPeriod = 0;  // sum of the positive lengths; at least one pixel while dashing

  // The triangle strip of the open line batch.
  std::vector<Vec2<float>> strip;
};

// 0 on success, 64 when the table cannot be allocated.
int r_stroker_init(r_context_t* ctx);
void r_stroker_shutdown(r_context_t* ctx);
