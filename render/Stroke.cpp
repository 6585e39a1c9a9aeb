/*
 * Works out how many chords a round cap needs and keeps a table of their directions, rebuilt only
 * when the radius or the tolerance differs from the one it was built for.
 */
#include "render/Stroke.h"

#include <algorithm>
#include <cmath>

#include "render/Context.h"

int32_t r_round_cap_steps(double radius, double tolerance) {
  if (!(tolerance > 0)) return kMaxRoundCapSteps;
  if (!(radius > tolerance)) return 1;
  if (!std::isfinite(radius)) return kMaxRoundCapSteps;
  auto error = [&](int32_t steps) { return radius * (1 - std::cos(M_PI / (2.0 * steps))); };
  // The closed form, then corrected either way for rounding at the boundary.
  const double estimate = std::ceil(M_PI / (2 * std::acos(1 - tolerance / radius)));
  // Radius 2 with tolerance 0.25 gives pi / (2 acos(0.875)) = 3.11, rounded up to 4. A ratio so
  // small that acos returns 0 makes the estimate infinite, so it is clamped before the cast.
  auto steps = static_cast<int32_t>(std::clamp(estimate, 1.0, static_cast<double>(kMaxRoundCapSteps)));
  while (steps > 1 && error(steps - 1) <= tolerance) --steps;
  while (steps < kMaxRoundCapSteps && error(steps) > tolerance) ++steps;
  return steps;
}

void r_stroke_prepare_caps(r_context_t* ctx) {
  r_stroke_state& stroke = ctx->stroke;
  const float radius = std::max(stroke.widthX, stroke.widthY) / 2;
  if (radius == stroke.roundCapRadius && ctx->tolerance == stroke.roundCapTolerance) return;
  stroke.roundCapRadius = radius;
  stroke.roundCapTolerance = ctx->tolerance;
  stroke.roundCapSteps = r_round_cap_steps(radius, ctx->tolerance);
  // Four steps give one entry, at 45 degrees, with the tip left out; five give two, at 36 and 72.
  stroke.roundCapEntries = (stroke.roundCapSteps - 1) / 2;
  stroke.roundCapTable.resize(2 * static_cast<size_t>(stroke.roundCapEntries));
  for (int k = 1; k <= stroke.roundCapEntries; ++k) {
    const double angle = k * M_PI / stroke.roundCapSteps;
    stroke.roundCapTable[2 * (k - 1)] = static_cast<float>(std::cos(angle));
    stroke.roundCapTable[2 * (k - 1) + 1] = static_cast<float>(std::sin(angle));
  }
}

int r_stroker_init(r_context_t* ctx) {
  r_stroker_shutdown(ctx);
  r_stroke_prepare_caps(ctx);
  return R_SUCCESS;
}

void r_stroker_shutdown(r_context_t* ctx) {
  r_stroke_state& stroke = ctx->stroke;
  std::vector<float>().swap(stroke.roundCapTable);
  // Minus one is half of no real line width, so the next r_stroke_prepare_caps builds the table
  // again.
  stroke.roundCapRadius = stroke.roundCapTolerance = -1;
  stroke.roundCapSteps = 0;
  stroke.roundCapEntries = 0;
  std::vector<Vec2<float>>().swap(stroke.strip);
}
