#include "render/Lines.h"

#include <algorithm>
#include <cmath>

#include "render/GLState.h"
#include "render/Primitives.h"

namespace {

struct HalfNormal {
  float nx, ny;
};

HalfNormal SegmentNormal(const r_stroke_state& stroke, float dx, float dy, float length) {
  return {stroke.widthX / 2 * dy / length, stroke.widthY / 2 * dx / length};
}

// Left and right edge of the stroke at (x, y).
void PushSides(r_context_t* ctx, float x, float y, HalfNormal n) {
  r_strip_push(ctx, x - n.nx, y + n.ny);
  r_strip_push(ctx, x + n.nx, y - n.ny);
}

// One capped piece from a to b along a segment.
void PushPiece(r_context_t* ctx, float ax, float ay, float bx, float by, HalfNormal n) {
  r_stroke_cap(ctx, false, ax, ay, n.nx, n.ny);
  r_stroke_cap(ctx, true, bx, by, n.nx, n.ny);
  ctx->stripRestart = 1;
}

// Points that make no segment of a usable length with the previous one (equal, too close
// for a float length, too far apart for one) and points that are not finite are dropped;
// returns the count kept.
int DistinctPoints(const float* points, int count, std::vector<Vec2<float>>* out) {
  out->clear();
  for (int i = 0; i < count; ++i) {
    const Vec2<float> p = {points[2 * i], points[2 * i + 1]};
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) continue;
    if (!out->empty()) {
      const float dx = p.x - out->back().x, dy = p.y - out->back().y;
      const float length = std::sqrt(dx * dx + dy * dy);
      if (!(length > 0) || !std::isfinite(length)) continue;
    }
    out->push_back(p);
  }
  return static_cast<int>(out->size());
}

// The joint at a corner as one pair of vertices on the bisector (a mitre) when the mitre's
// point stays within the tolerance of the round joint's arc, r (1 / cos(a / 2) - 1) for a
// turn of a, and its inner point lies on both segments; false otherwise, and the joint takes
// both segments' pairs (a bevel).
bool MitreNormal(const r_context_t* ctx, HalfNormal in, HalfNormal out, float lengthIn, float lengthOut,
                 HalfNormal* mitre) {
  const double r = ctx->stroke.widthX / 2.0;
  const double dot = (static_cast<double>(in.nx) * out.nx + static_cast<double>(in.ny) * out.ny) / (r * r);
  if (!(dot > 0)) return false;
  const double halfCos = std::sqrt((1 + dot) / 2);  // cos(a / 2)
  if (r > halfCos * (r + ctx->tolerance)) return false;
  const double halfTan = std::sqrt((1 - dot) / (1 + dot));
  if (r * halfTan > std::min(lengthIn, lengthOut)) return false;
  const double k = 1 / (1 + dot);
  mitre->nx = static_cast<float>((in.nx + out.nx) * k);
  mitre->ny = static_cast<float>((in.ny + out.ny) * k);
  return true;
}

void StrokeSolid(r_context_t* ctx, const std::vector<Vec2<float>>& p) {
  const r_stroke_state& stroke = ctx->stroke;
  const int n = static_cast<int>(p.size());
  HalfNormal normal{};
  float previousLength = 0;
  for (int i = 0; i + 1 < n; ++i) {
    const float dx = p[i + 1].x - p[i].x, dy = p[i + 1].y - p[i].y;
    const float length = std::sqrt(dx * dx + dy * dy);
    const HalfNormal next = SegmentNormal(stroke, dx, dy, length);
    if (i == 0) {
      r_stroke_cap(ctx, false, p[0].x, p[0].y, next.nx, next.ny);
    } else if (HalfNormal mitre; MitreNormal(ctx, normal, next, previousLength, length, &mitre)) {
      PushSides(ctx, p[i].x, p[i].y, mitre);
    } else {
      PushSides(ctx, p[i].x, p[i].y, normal);
      PushSides(ctx, p[i].x, p[i].y, next);
    }
    normal = next;
    previousLength = length;
  }
  r_stroke_cap(ctx, true, p[n - 1].x, p[n - 1].y, normal.nx, normal.ny);
  ctx->stripRestart = 1;
}

// Where the walk stands in the dash pattern.
struct DashState {
  const std::vector<float>* lengths;
  double period;
  size_t next = 0;     // element fetched next
  bool drawn = false;  // the current element is a dash, not a gap
  double remaining = 0;

  void fetch() {
    drawn = next % 2 == 0;
    remaining = std::fmax((*lengths)[next], 0.0f);
    next = next + 1 == lengths->size() ? 0 : next + 1;
  }
  // Moves the phase on by a distance without drawing; a whole period comes back to the
  // same element.
  void skip(double distance) {
    if (!(distance > 0)) return;
    double r = std::fmod(distance, period);
    while (r >= remaining) {
      r -= remaining;
      fetch();
    }
    remaining -= r;
  }
};

// The part [t0, t1] of a segment (a + t u, t in [0, length]) inside the target grown by
// half the line width; false when it misses.
bool ClipToTarget(const r_context_t* ctx, Vec2<float> a, double ux, double uy, double length, double* t0, double* t1) {
  const double grow = ctx->stroke.widthX / 2.0;
  const double lo[2] = {-grow, -grow};
  const double hi[2] = {ctx->targetSize[0] + grow, ctx->targetSize[1] + grow};
  const double origin[2] = {a.x, a.y}, direction[2] = {ux, uy};
  *t0 = 0;
  *t1 = length;
  for (int axis = 0; axis < 2; ++axis) {
    if (direction[axis] == 0) {
      if (origin[axis] < lo[axis] || origin[axis] > hi[axis]) return false;
      continue;
    }
    double enter = (lo[axis] - origin[axis]) / direction[axis];
    double leave = (hi[axis] - origin[axis]) / direction[axis];
    if (enter > leave) std::swap(enter, leave);
    *t0 = std::fmax(*t0, enter);
    *t1 = std::fmin(*t1, leave);
  }
  return *t0 <= *t1;
}

void StrokeDashed(r_context_t* ctx, const std::vector<Vec2<float>>& p) {
  const r_stroke_state& stroke = ctx->stroke;
  DashState dash{&stroke.dashes, stroke.dashPeriod};
  for (size_t i = 0; i + 1 < p.size(); ++i) {
    const double dx = p[i + 1].x - p[i].x, dy = p[i + 1].y - p[i].y;
    const double length = std::sqrt(dx * dx + dy * dy);
    const double ux = dx / length, uy = dy / length;
    double begin = 0, end = 0;
    if (!ClipToTarget(ctx, p[i], ux, uy, length, &begin, &end)) {
      dash.skip(length);
      continue;
    }
    // Only the visible stretch is walked element by element: a long segment crossing the
    // target would otherwise take millions of steps.
    dash.skip(begin);
    const HalfNormal normal =
        SegmentNormal(stroke, static_cast<float>(dx), static_cast<float>(dy), static_cast<float>(length));
    auto at = [&](double t, int axis) { return static_cast<float>(axis == 0 ? p[i].x + ux * t : p[i].y + uy * t); };
    double done = begin;
    while (done < end) {
      if (dash.remaining <= 0) dash.fetch();
      const double left = end - done;
      if (left >= dash.remaining) {
        const double from = done;
        done += dash.remaining;
        if (dash.drawn) PushPiece(ctx, at(from, 0), at(from, 1), at(done, 0), at(done, 1), normal);
        dash.remaining = 0;
        continue;
      }
      // The element goes on past the visible stretch.
      if (dash.drawn) PushPiece(ctx, at(done, 0), at(done, 1), at(end, 0), at(end, 1), normal);
      dash.remaining -= left;
      break;
    }
    dash.skip(length - end);
  }
}

int LineBegin(r_context_t* ctx) {
  ctx->stroke.strip.clear();
  ctx->stripRestart = 0;
  return 0;
}

int LineEnd(r_context_t* ctx, bool cancel) {
  std::vector<Vec2<float>>& strip = ctx->stroke.strip;
  if (!cancel && strip.size() >= 3 && r_solid_accepts(ctx)) {
    r_solid_append(ctx, GL_TRIANGLE_STRIP, &strip[0].x, static_cast<int64_t>(strip.size()));
  } else if (!cancel && strip.size() >= 3 && r_program_ready(ctx, &ctx->colorProgram)) {
    r_use_color_program(ctx);
    if (ctx->color[3] < 1 && ctx->hasStencilBuffer) {
      // Where pieces of the batch overlap, the colour is blended once.
      r_set_stencil_test(ctx, true);
      glStencilFunc(GL_NOTEQUAL, R_NextStencilValue(ctx), 0xFF);
      glStencilOp(GL_REPLACE, GL_REPLACE, GL_REPLACE);
    }
    r_set_vertex_layout(ctx, R_LAYOUT_POSITION, strip.data());
    glDrawArrays(GL_TRIANGLE_STRIP, 0, static_cast<GLsizei>(strip.size()));
    r_set_stencil_test(ctx, false);
  }
  strip.clear();
  ctx->stripRestart = 0;
  return 0;
}

}  // namespace

const r_symb_handler_t r_line_handler = {nullptr, LineBegin, LineEnd};

void R_SetLineWidth(r_context_t* ctx, float width) {
  if (!(width > 0)) return;
  ctx->stroke.widthX = ctx->stroke.widthY = width;
}

void R_SetLineCap(r_context_t* ctx, int cap) { ctx->stroke.cap = cap; }
void R_SetLineJoin(r_context_t* ctx, int join) { ctx->stroke.join = join; }
void R_SetDashEnabled(r_context_t* ctx, bool enabled) { ctx->stroke.dashEnabled = enabled; }

void R_SetDashPattern(r_context_t* ctx, int count, const float* lengths) {
  r_stroke_state& stroke = ctx->stroke;
  stroke.dashes.clear();
  stroke.dashPeriod = 0;
  count &= ~1;
  if (!lengths || count <= 0) return;
  float period = 0;
  for (int i = 0; i < count; ++i)
    if (lengths[i] > 0) period += lengths[i];
  if (!(period >= 1) || !std::isfinite(period)) return;
  stroke.dashes.assign(lengths, lengths + count);
  stroke.dashPeriod = period;
}

void r_strip_push(r_context_t* ctx, float x, float y) {
  std::vector<Vec2<float>>& strip = ctx->stroke.strip;
  if (ctx->stripRestart) {
    ctx->stripRestart = 0;
    if (!strip.empty()) {
      const Vec2<float> last = strip.back();
      strip.push_back(last);
      strip.push_back({x, y});
    }
  }
  strip.push_back({x, y});
}

void r_stroke_cap(r_context_t* ctx, bool end, float x, float y, float nx, float ny) {
  const r_stroke_state& stroke = ctx->stroke;
  // Along the line, and the left normal.
  const float directionX = ny, directionY = nx;
  const float normalX = -nx, normalY = ny;
  if (stroke.cap == R_LINE_CAP_SQUARE) {
    const float sign = end ? 1.0f : -1.0f;
    r_strip_push(ctx, x - nx + sign * directionX, y + ny + sign * directionY);
    r_strip_push(ctx, x + nx + sign * directionX, y - ny + sign * directionY);
    return;
  }
  // The half circle's vertices either side of the axis, nearest the sides first, and the
  // tip when the chord count is even; a start cap goes through them in reverse.
  const bool round = stroke.cap == R_LINE_CAP_ROUND && stroke.roundCapSteps >= 2;
  const bool tip = round && stroke.roundCapSteps % 2 == 0;
  const float s = end ? 1.0f : -1.0f;
  auto pushPair = [&](int k) {
    const float c = stroke.roundCapTable[2 * (k - 1)], sn = stroke.roundCapTable[2 * (k - 1) + 1];
    r_strip_push(ctx, x + normalX * c + s * directionX * sn, y + normalY * c + s * directionY * sn);
    r_strip_push(ctx, x - normalX * c + s * directionX * sn, y - normalY * c + s * directionY * sn);
  };
  if (round && !end) {
    if (tip) r_strip_push(ctx, x - directionX, y - directionY);
    for (int k = stroke.roundCapEntries; k >= 1; --k) pushPair(k);
  }
  r_strip_push(ctx, x - nx, y + ny);
  r_strip_push(ctx, x + nx, y - ny);
  if (round && end) {
    for (int k = 1; k <= stroke.roundCapEntries; ++k) pushPair(k);
    if (tip) r_strip_push(ctx, x + directionX, y + directionY);
  }
}

void R_StrokePolyline(r_context_t* ctx, const float* points, int count) {
  if (!ctx || !points || count < 2) return;
  thread_local std::vector<Vec2<float>> distinct;
  if (DistinctPoints(points, count, &distinct) < 2) return;
  r_stroke_prepare_caps(ctx);
  const r_stroke_state& stroke = ctx->stroke;
  if (stroke.dashEnabled && !stroke.dashes.empty())
    StrokeDashed(ctx, distinct);
  else
    StrokeSolid(ctx, distinct);
}

void R_DrawPolyline(r_context_t* ctx, const float* points, int count) {
  if (!ctx) return;
  R_BeginSymbolizer(ctx, 2);
  R_StrokePolyline(ctx, points, count);
  R_EndSymbolizer(ctx, false);
}
