// The stroker's state in a render context. The round-cap table is built when the
// context is initialised, for the context's curve tolerance at a radius of 10 pixels.
#pragma once

#include <cstdint>

struct r_context_t;

struct r_stroke_state {
  int32_t roundCapSteps = 0;    // s: half the segment count, made odd
  int32_t roundCapEntries = 0;  // table entries: a quarter of the segment count
  float roundCapInline[64] = {};
  float* roundCapTable = nullptr;  // (cos, sin) pairs; roundCapInline unless allocated
  bool roundCapAllocated = false;
};

// 0 on success, 64 when the table cannot be allocated.
int r_stroker_init(r_context_t* ctx);
void r_stroker_shutdown(r_context_t* ctx);
