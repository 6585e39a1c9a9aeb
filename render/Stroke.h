// The stroker's state in a render context. A round cap is a half circle of as few chords
// as the context's curve tolerance allows at the line's own radius: a thin line's cap is a
// few vertices, a wide one's more. The table is built again when the width or the
// tolerance changes, not at every cap.
#pragma once

#include <cstdint>
#include <vector>

#include "base/Geometry.h"

struct r_context_t;

struct r_stroke_state {
  // The current line's round cap: its half circle in roundCapSteps chords. The table holds
  // (cos, sin) of k pi / steps for k = 1 .. roundCapEntries, each giving the pair of
  // vertices either side of the line's axis; an even step count adds the tip on the axis.
  int32_t roundCapSteps = 0;
  int32_t roundCapEntries = 0;
  std::vector<float> roundCapTable;
  float roundCapRadius = -1, roundCapTolerance = -1;  // what the table was built for

  // Line style (render/Lines.h).
  int32_t cap = 0;   // 0 butt, 1 round, 2 square
  int32_t join = 0;  // kept for the caller: every joint is a mitre within the tolerance, else a bevel
  float widthX = 1, widthY = 1;
  uint8_t dashEnabled = 0;
  // A copy of the pattern: callers pass arrays scaled for one draw, which do not outlive it.
  std::vector<float> dashes;
  float dashPeriod = 0;  // sum of the positive lengths; at least one pixel while dashing

  // The triangle strip of the open line batch.
  std::vector<Vec2<float>> strip;
};

// At most this many chords a half circle, whatever the radius.
constexpr int32_t kMaxRoundCapSteps = 256;

// The fewest chords of a half circle of the radius whose greatest distance from the arc,
// radius (1 - cos(pi / (2 steps))), is within the tolerance: 1 (the flat end) when the
// radius itself is. A tolerance that is not positive, or a radius that is not finite, gets
// the most.
int32_t r_round_cap_steps(double radius, double tolerance);
// Makes the round-cap table fit the current line width and the context's tolerance.
void r_stroke_prepare_caps(r_context_t* ctx);

// 0 on success.
int r_stroker_init(r_context_t* ctx);
void r_stroker_shutdown(r_context_t* ctx);
