#include "render/Stroke.h"

#include <cmath>
#include <cstdlib>

#include "render/Context.h"

int r_stroker_init(r_context_t* ctx) {
  r_stroker_shutdown(ctx);
  r_stroke_state& stroke = ctx->stroke;

  // Segments of a full circle of radius 10 whose chords stay within the tolerance.
  const double t = ctx->tolerance;
  int n = 4;
  if (t < 10) {
    n = static_cast<int>(std::ceil(M_PI / std::acos(1 - t / 10))) + 1;
    n &= ~1;
    if (n < 4) n = 4;
  }
  stroke.roundCapSteps = (n / 2) | 1;
  stroke.roundCapEntries = n / 4 < 1 ? 1 : n / 4;

  if (stroke.roundCapSteps >= 66) {
    stroke.roundCapTable = static_cast<float*>(std::malloc(sizeof(float) * 2 * stroke.roundCapEntries));
    if (!stroke.roundCapTable) return R_OUT_OF_MEMORY;
    stroke.roundCapAllocated = true;
  } else {
    stroke.roundCapTable = stroke.roundCapInline;
  }
  for (int k = 1; k <= stroke.roundCapEntries; ++k) {
    const double angle = k * M_PI / stroke.roundCapSteps;
    stroke.roundCapTable[2 * (k - 1)] = static_cast<float>(std::cos(angle));
    stroke.roundCapTable[2 * (k - 1) + 1] = static_cast<float>(std::sin(angle));
  }
  return R_SUCCESS;
}

void r_stroker_shutdown(r_context_t* ctx) {
  r_stroke_state& stroke = ctx->stroke;
  if (stroke.roundCapAllocated) std::free(stroke.roundCapTable);
  stroke.roundCapTable = nullptr;
  stroke.roundCapAllocated = false;
  stroke.roundCapSteps = 0;
  stroke.roundCapEntries = 0;
  std::vector<Vec2<float>>().swap(stroke.strip);
}
