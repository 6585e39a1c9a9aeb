/*
 * Turns polygons in world units into triangles in pixels and draws them with a colour or a
 * repeating pattern. PolyDraw::Begin picks the drawing mode, then R_FillPolygons sends a triangle
 * straight to the shared vertex array and other shapes through the GLU tessellator, whose
 * callbacks fill the same array and note its ranges. Flush draws those ranges or passes them to
 * the solid batch. For a pattern that does not repeat both ways, the polygons only mark the
 * stencil buffer and widen the bounds, and End draws the pattern through the marks. Tessellation
 * memory comes from the context's arena, which is reset after each tessellation.
 */
#include "render/Fill.h"

#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "base/Polyline.h"
#include "render/Arena.h"
#include "render/GLState.h"
#include "render/Primitives.h"

namespace {

// A tessellator vertex; GLU works in doubles.
struct TessVertex {
  GLdouble xyz[3];
};

// The memory is uninitialised and is not freed piece by piece: it stays valid until ResetArena.
// The 8-byte alignment suits the doubles.
TessVertex* NewVertices(r_context_t* ctx, size_t count) {
  return static_cast<TessVertex*>(ctx->arena->allocator.Allocate(sizeof(TessVertex) * count, 8));
}

// Everything handed out since the last reset becomes invalid at once, so no tessellator may still
// be alive.
void ResetArena(r_context_t* ctx) { ctx->arena->allocator.Reset(); }

// Begin sets the bounds inside out, at plus and minus FLT_MAX, so the first point sets all four
// sides.
void IncludeInBounds(PolyDraw* draw, float x, float y) {
  draw->bounds[0] = std::min(draw->bounds[0], x);
  draw->bounds[1] = std::min(draw->bounds[1], y);
  draw->bounds[2] = std::max(draw->bounds[2], x);
  draw->bounds[3] = std::max(draw->bounds[3], y);
}

bool AppendVertex(r_context_t* ctx, float x, float y) {
  // The pointer is fetched anew for each vertex, so none is kept while the array may grow. A
  // vertex takes two floats, hence the doubled index below.
  float* v = r_reserve_vertices(ctx, int64_t{ctx->vertexCount} + 1);
  if (!v) return false;
  v[2 * ctx->vertexCount] = x;
  v[2 * ctx->vertexCount + 1] = y;
  ++ctx->vertexCount;
  return true;
}

void GLU_CALLBACK_Begin(GLenum mode, void* data) {
  PolyDraw* draw = static_cast<PolyDraw*>(data);
  // The count is not known yet and starts at 0, which Flush skips. GLU_CALLBACK_End fills it in.
  draw->ranges.push_back({mode, draw->ctx->vertexCount, 0});
}

void GLU_CALLBACK_Vertex(void* vertex, void* data) {
  PolyDraw* draw = static_cast<PolyDraw*>(data);
  const TessVertex* v = static_cast<const TessVertex*>(vertex);
  AppendVertex(draw->ctx, static_cast<float>(v->xyz[0]), static_cast<float>(v->xyz[1]));
}

void GLU_CALLBACK_End(void* data) {
  PolyDraw* draw = static_cast<PolyDraw*>(data);
  if (draw->ranges.empty()) return;
  PolyDraw::Range& range = draw->ranges.back();
  // Derived from the shared vertex count, so it covers just the vertices stored since the range
  // was opened.
  range.count = draw->ctx->vertexCount - range.first;
}

// GLU calls this where edges cross or points merge and keeps the returned pointer until the
// polygon ends, so the vertex must live in the arena and not on the stack. The blend weights are
// ignored because a vertex carries nothing but its position.
void GLU_CALLBACK_Combine(GLdouble coords[3], void* [4], GLfloat[4], void** out, void* data) {
  PolyDraw* draw = static_cast<PolyDraw*>(data);
  TessVertex* v = NewVertices(draw->ctx, 1);
  std::memcpy(v->xyz, coords, sizeof v->xyz);
  *out = v;
}

void GLU_CALLBACK_Error(GLenum error, void* data) {
  PolyDraw* draw = static_cast<PolyDraw*>(data);
  if (const char* name = r_glu_error_name(error))
    r_warn(draw->ctx, "GLU Error: 0x%04X: %s\n", error, name);
  else
    r_warn(draw->ctx, "GLU Error: 0x%04X\n", error);
}

// Draws the ranges of the polygon just tessellated and empties them.
void Flush(PolyDraw* draw) {
  r_context_t* ctx = draw->ctx;
  // In the solid case the triangles join the context's batch and are drawn later with others.
  // Range starts count vertices, so they are doubled to index floats.
  if (ctx->vertexCount > 0 && draw->solid) {
    for (const PolyDraw::Range& range : draw->ranges)
      if (range.count > 0) r_solid_append(ctx, range.mode, ctx->vertices + 2 * range.first, range.count);
  } else if (ctx->vertexCount > 0) {
    r_set_vertex_layout(ctx, R_LAYOUT_POSITION, ctx->vertices);
    // GLU may emit triangles, fans and strips for one polygon, so each range needs its own call
    // with its own mode.
    for (const PolyDraw::Range& range : draw->ranges)
      if (range.count > 0) glDrawArrays(range.mode, range.first, range.count);
  }
  // The next polygon starts again at the front of the shared array.
  draw->ranges.clear();
  ctx->vertexCount = 0;
}

struct Ring {
  // The flag makes Tessellate walk the points backwards, so a ring's direction can be changed
  // without copying it.
  Path<unsigned int> path;
  bool reversed;
};

void Tessellate(PolyDraw* draw, const Ring* rings, size_t ringCount, GLdouble windingRule) {
  r_context_t* ctx = draw->ctx;
  // Nothing has been taken from the arena for vertices yet, so a failure can simply return and
  // draw nothing.
  if (!tessInit(draw)) return;
  gluTessProperty(draw->tess, GLU_TESS_WINDING_RULE, windingRule);
  gluTessBeginPolygon(draw->tess, draw);
  for (size_t r = 0; r < ringCount; ++r) {
    const Path<unsigned int>& path = rings[r].path;
    // Fewer than three points enclose no area.
    if (path.count < 3) continue;
    // GLU holds pointers to these vertices until gluTessEndPolygon, so they must outlast this
    // loop.
    TessVertex* vertices = NewVertices(ctx, path.count);
    gluTessBeginContour(draw->tess);
    for (uint64_t i = 0; i < path.count; ++i) {
      // With 4 points a reversed ring reads indices 3, 2, 1, 0.
      const Vec2Ci& point = path[rings[r].reversed ? path.count - 1 - i : i];
      TessVertex& v = vertices[i];
      // Offset first, then scale: with offset -1000 and scale 0.5, world 1010 becomes pixel 5.
      // Rounding to float here makes GLU work on the same input positions that the vertex array
      // can hold.
      v.xyz[0] = static_cast<float>((ctx->offsetX + point.x) * ctx->scaleX);
      v.xyz[1] = static_cast<float>((ctx->offsetY + point.y) * ctx->scaleY);
      v.xyz[2] = 0;
      if (draw->boundsMode) IncludeInBounds(draw, static_cast<float>(v.xyz[0]), static_cast<float>(v.xyz[1]));
      gluTessVertex(draw->tess, v.xyz, &v);
    }
    gluTessEndContour(draw->tess);
  }
  // Callbacks can run up to and including this call, so the ranges are complete, and may be
  // flushed, only after it.
  gluTessEndPolygon(draw->tess);
  Flush(draw);
  // Deleted before the arena is reset, because the tessellator's own memory comes from there.
  // Clearing the pointer keeps r_polydraw_destroy from deleting it again.
  gluDeleteTess(draw->tess);
  draw->tess = nullptr;
  ResetArena(ctx);
}

void FillRing(PolyDraw* draw, Path<unsigned int> ring) {
  if (!ring.points || ring.count < 3) return;
  r_context_t* ctx = draw->ctx;
  // A triangle cannot cross itself, so it skips the tessellator and its set-up.
  if (ring.count == 3) {
    draw->ranges.push_back({GL_TRIANGLES, ctx->vertexCount, 3});
    for (const Vec2Ci& point : ring) {
      const float x = static_cast<float>((ctx->offsetX + point.x) * ctx->scaleX);
      const float y = static_cast<float>((ctx->offsetY + point.y) * ctx->scaleY);
      if (draw->boundsMode) IncludeInBounds(draw, x, y);
      if (!AppendVertex(ctx, x, y)) {
        // Drops the partial triangle, so the next polygon does not start with its leftover
        // vertices.
        draw->ranges.clear();
        ctx->vertexCount = 0;
        return;
      }
    }
    Flush(draw);
    return;
  }
  const Ring rings[] = {{ring, false}};
  // Nonzero fills the ring whichever way it runs, so its direction need not be worked out.
  Tessellate(draw, rings, 1, GLU_TESS_WINDING_NONZERO);
}

void SetStencil(r_context_t* ctx, GLenum function, int value, GLenum operation) {
  r_set_stencil_test(ctx, true);
  glStencilFunc(function, value, 0xFF);
  // The same operation applies whether the stencil test fails, the depth test fails or both pass.
  // With GL_REPLACE the value is therefore written even for pixels that are not drawn.
  glStencilOp(operation, operation, operation);
}

// The region being drawn in world units and world units per target pixel. A frame has no
// region of its own: it is what its transform shows.
void WorldRegion(const r_context_t* ctx, double region[4], double units[2]) {
  if (ctx->target) {
    for (int i = 0; i < 4; ++i) region[i] = ctx->region[i];
    units[0] = ctx->unitsPerTargetPixel[0];
    units[1] = ctx->unitsPerTargetPixel[1];
    return;
  }
  // Inverts the world-to-pixel transform: a scale of 0.5 means 2 world units per pixel, so 800
  // pixels show 1600 units. A zero scale gives 0 units, which the pattern code rejects as an empty
  // cell.
  units[0] = ctx->scaleX != 0 ? 1 / ctx->scaleX : 0;
  units[1] = ctx->scaleY != 0 ? 1 / ctx->scaleY : 0;
  // Pixel 0 is where offset plus x is zero, so the region starts at minus the offset.
  region[0] = -ctx->offsetX;
  region[1] = -ctx->offsetY;
  region[2] = ctx->targetSize[0] * units[0];
  region[3] = ctx->targetSize[1] * units[1];
}

// The pattern cell in whole pixels.
void PatternCell(const r_context_t* ctx, const r_texture* texture, double* pw, double* ph) {
  *pw = std::trunc(ctx->spriteScale * static_cast<double>(texture->width));
  *ph = std::trunc(ctx->spriteScale * static_cast<double>(texture->height));
}

int BeginRepeatingPattern(PolyDraw* draw, r_texture* texture) {
  r_context_t* ctx = draw->ctx;
  double region[4], units[2], pw, ph;
  WorldRegion(ctx, region, units);
  PatternCell(ctx, texture, &pw, &ph);
  const double cw = pw * units[0], ch = ph * units[1];
  // Written as a negation so that NaN fails too. The cell can be 0 when the scaled texture is
  // under one pixel, because PatternCell truncates.
  if (!(cw > 0) || !(ch > 0)) return R_FAILED;
  // Fixed to the world grid of cell size, so that neighbouring tiles continue it.
  const double gx = std::floor(region[2] / 2) + 1, gy = std::floor(region[3] / 2) + 1;
  R_UseDrawProgram(ctx, &ctx->textureNDCAlignedProgram);
  // Whole cells are removed in double before the cast, since a float loses the fraction at large
  // world coordinates. With region start 1000000, gx 129 and a cell of 64 units, the remainder is
  // 1 and the offset 1/64.
  glUniform4f(ctx->textureNDCAlignedProgram.u_texCoordTransform, static_cast<float>(std::fmod(region[0] + gx, cw) / cw),
              static_cast<float>(std::fmod(region[1] + gy, ch) / ch), static_cast<float>(gx / cw),
              static_cast<float>(gy / ch));
  const bool alpha = texture->flags & R_TEXTURE_HAS_ALPHA;
  // Where a fill overlaps itself, pixels already marked with this value are refused, so a
  // translucent pattern is blended once. An opaque one needs no mark.
  if (alpha) SetStencil(ctx, GL_NOTEQUAL, R_NextStencilValue(ctx), GL_REPLACE);
  r_set_blending(ctx, alpha);
  r_bind_texture_for_draw(ctx, texture, false);
  return R_SUCCESS;
}

// Pattern quads over the box (a, b)-(c, d) into the shared vertex array as (x, y, s, t)
// vertices: one triangle strip; returns its vertex count (0 for none).
int64_t PatternQuads(r_context_t* ctx, const r_texture* texture, float a, float b, float c, float d) {
  double region[4], units[2], pw, ph;
  WorldRegion(ctx, region, units);
  PatternCell(ctx, texture, &pw, &ph);
  const double cw = pw * units[0], ch = ph * units[1];
  if (!(cw > 0) || !(ch > 0)) return 0;
  // The pixel position of the last grid line at or before the region's origin.
  const double mx = (ctx->offsetX + cw * std::floor(region[0] / cw)) * ctx->scaleX;
  const double my = (ctx->offsetY + ch * std::floor(region[1] / ch)) * ctx->scaleY;
  // Steps back to the last grid line at or before the box. With mx 10, a cell of 32 and a = 50
  // this gives 42, and c = 120 then needs ceil(78 / 32) = 3 columns.
  const double t0 = std::floor((a - mx) / pw) * pw + mx;
  const double u0 = std::floor((b - my) / ph) * ph + my;
  const double columnsD = std::ceil((c - t0) / pw), rowsD = std::ceil((d - u0) / ph);
  // Tested while still in double, so neither NaN nor a huge count reaches the integer conversion.
  // Beyond 4194304 cells nothing is drawn.
  if (!(columnsD >= 1) || !(rowsD >= 1) || columnsD * rowsD > 1 << 22) return 0;
  const int64_t columns = static_cast<int64_t>(columnsD), rows = static_cast<int64_t>(rowsD);

  const bool repeatX = texture->flags & R_TEXTURE_REPEAT_X, repeatY = texture->flags & R_TEXTURE_REPEAT_Y;
  // Must match what the loops below write, since it is both the space reserved and the count
  // drawn. Each quad has 4 vertices and each join between runs 2: for 3 columns and 2 rows, 14 * 2
  // - 2 = 26, which is 24 plus one join.
  const int64_t count = repeatX           ? 4 * rows
                        : repeatY         ? 4 * columns
                        : columns >= rows ? (4 * columns + 2) * rows - 2
                                          : (4 * rows + 2) * columns - 2;
  float* v = r_reserve_vertices16(ctx, count);
  if (!v) return 0;
  float* out = v;
  auto put = [&](double x, double y, double s, double t) {
    *out++ = static_cast<float>(x);
    *out++ = static_cast<float>(y);
    *out++ = static_cast<float>(s);
    *out++ = static_cast<float>(t);
  };
  // Quads along a run share an edge; their vertex order makes the triangles between them
  // degenerate, so runs need no extra vertices.
  if (repeatX) {
    // GL repeats the texture along x, so one quad per row spans the whole box. Its s coordinate
    // counts cells and runs past 1: with mx 10 and a cell of 32, a = 50 gives 1.25.
    for (int64_t r = 0; r < rows; ++r) {
      const double y0 = u0 + r * ph, y1 = y0 + ph;
      put(a, y0, (a - mx) / pw, texture->minT);
      put(c, y0, (c - mx) / pw, texture->minT);
      put(a, y1, (a - mx) / pw, texture->maxT);
      put(c, y1, (c - mx) / pw, texture->maxT);
    }
  } else if (repeatY) {
    // The same with the axes exchanged: one quad per column, with t counting cells.
    for (int64_t k = 0; k < columns; ++k) {
      const double x0 = t0 + k * pw, x1 = x0 + pw;
      put(x0, d, texture->minS, (d - my) / ph);
      put(x0, b, texture->minS, (b - my) / ph);
      put(x1, d, texture->maxS, (d - my) / ph);
      put(x1, b, texture->maxS, (b - my) / ph);
    }
  } else {
    // Joins occur between runs, so making the longer side the run keeps their number low.
    const bool rowsInner = columns >= rows;  // the longer run is the inner loop
    const int64_t outer = rowsInner ? rows : columns, inner = rowsInner ? columns : rows;
    for (int64_t o = 0; o < outer; ++o) {
      for (int64_t k = 0; k < inner; ++k) {
        const double x0 = t0 + (rowsInner ? k : o) * pw, y0 = u0 + (rowsInner ? o : k) * ph;
        const double x1 = x0 + pw, y1 = y0 + ph;
        // Each quad starts with the edge that the one before ended on, in the same vertex order.
        // The triangles formed across that pair have no area, though their texture coordinates
        // differ.
        if (rowsInner) {
          put(x0, y1, texture->minS, texture->maxT);
          put(x0, y0, texture->minS, texture->minT);
          put(x1, y1, texture->maxS, texture->maxT);
          put(x1, y0, texture->maxS, texture->minT);
        } else {
          put(x0, y0, texture->minS, texture->minT);
          put(x1, y0, texture->maxS, texture->minT);
          put(x0, y1, texture->minS, texture->maxT);
          put(x1, y1, texture->maxS, texture->maxT);
        }
      }
      if (o + 1 < outer) {
        // Join to the next run: the run's last vertex, then the next run's first.
        float* last = out - 4;
        // Repeating the last vertex and then the first of the next run makes every triangle of the
        // jump flat, so nothing shows between the runs.
        for (int i = 0; i < 4; ++i) out[i] = last[i];
        out += 4;
        const double x0 = t0 + (rowsInner ? 0 : o + 1) * pw, y0 = u0 + (rowsInner ? o + 1 : 0) * ph;
        if (rowsInner)
          put(x0, y0 + ph, texture->minS, texture->maxT);
        else
          put(x0, y0, texture->minS, texture->minT);
      }
    }
  }
  return count;
}

void DrawPatternPass(PolyDraw* draw) {
  r_context_t* ctx = draw->ctx;
  r_texture* texture = ctx->texture;
  if (!texture || !texture->name) return;
  // Clamped to the target so that no cells are made outside it. If nothing was filled, the bounds
  // are still inside out and the test below ends the pass.
  const float a = std::max(draw->bounds[0], 0.0f), b = std::max(draw->bounds[1], 0.0f);
  const float c = std::min(draw->bounds[2], static_cast<float>(ctx->targetSize[0]));
  const float d = std::min(draw->bounds[3], static_cast<float>(ctx->targetSize[1]));
  if (!(a < c) || !(b < d)) return;
  const int64_t count = PatternQuads(ctx, texture, a, b, c, d);
  if (count <= 0) return;
  // Begin took the current stencil count as the mark, so no other stencil value may be taken
  // before this. The marks also trim quads that reach past the polygons, as whole cells do.
  SetStencil(ctx, GL_EQUAL, ctx->stencilCounter, GL_KEEP);
  r_set_blending(ctx, texture->flags & R_TEXTURE_HAS_ALPHA);
  R_UseDrawProgram(ctx, &ctx->textureProgram);
  r_bind_texture_for_draw(ctx, texture, false);
  r_set_vertex_layout(ctx, R_LAYOUT_POSITION_TEXCOORD, ctx->vertices);
  glDrawArrays(GL_TRIANGLE_STRIP, 0, static_cast<GLsizei>(count));
}

int PolygonBegin(r_context_t* ctx) {
  PolyDraw* draw = r_polydraw(ctx);
  return draw ? draw->Begin() : R_OUT_OF_MEMORY;
}

// Without a drawer there was no successful begin, so there is nothing to finish.
int PolygonEnd(r_context_t* ctx, bool cancel) { return ctx->polyDraw ? ctx->polyDraw->End(cancel) : 0; }

}  // namespace

const r_symb_handler_t r_polygon_handler = {nullptr, PolygonBegin, PolygonEnd};

int PolyDraw::Begin() {
  boundsMode = 0;
  bounds[0] = bounds[1] = FLT_MAX;
  bounds[2] = bounds[3] = -FLT_MAX;
  tess = nullptr;
  ranges.clear();
  // A fill the batch accepts returns before any stencil or program set-up, and Flush then hands
  // over its triangles instead of drawing.
  solid = r_solid_accepts(ctx);
  if (solid) return R_SUCCESS;

  r_texture* texture = ctx->texture;
  if (!texture) {
    // Where the tessellation overlaps itself a translucent colour is blended once.
    if (ctx->color[3] < 1) SetStencil(ctx, GL_NOTEQUAL, R_NextStencilValue(ctx), GL_REPLACE);
    r_use_color_program(ctx);
    return R_SUCCESS;
  }
  constexpr uint8_t repeatBoth = R_TEXTURE_REPEAT_X | R_TEXTURE_REPEAT_Y;
  // GL can repeat such a texture by itself, so the polygons are drawn with it directly and End has
  // no pattern pass to make.
  if ((texture->flags & repeatBoth) == repeatBoth) return BeginRepeatingPattern(this, texture);

  // The polygons only mark the stencil buffer; End draws the pattern through the marks.
  boundsMode = 1;
  // GL_NEVER rejects every pixel, so no colour is written, while GL_REPLACE on failure still
  // stores the mark.
  SetStencil(ctx, GL_NEVER, R_NextStencilValue(ctx), GL_REPLACE);
  r_use_color_program(ctx);
  r_set_blending(ctx, false);
  return R_SUCCESS;
}

int PolyDraw::End(bool cancel) {
  // A cancelled batch leaves its marks unused. The next stencil value differs from them or comes
  // with a clear.
  if (!cancel && boundsMode) DrawPatternPass(this);
  r_set_stencil_test(ctx, false);
  return R_SUCCESS;
}

bool tessInit(PolyDraw* draw) {
  r_context_t* ctx = draw->ctx;
  // Must come before gluNewTess: the tessellator's memory hooks find the arena through the
  // thread's current context.
  R_SetCurrentContext(ctx);
  draw->tess = gluNewTess();
  if (!draw->tess) {
    r_warn(ctx, "%s: failed to initialize GLU tesselator.\n", "tessInit");
    return false;
  }
  // All points have z = 0, so giving the normal spares GLU from working out the plane and fixes
  // which direction counts as counter-clockwise.
  gluTessNormal(draw->tess, 0, 0, 1);
  // The _DATA forms pass on the pointer given to gluTessBeginPolygon, here the PolyDraw. No edge
  // flag callback is set, as that would limit GLU to separate triangles.
  gluTessCallback(draw->tess, GLU_TESS_ERROR_DATA, reinterpret_cast<_GLUfuncptr>(GLU_CALLBACK_Error));
  gluTessCallback(draw->tess, GLU_TESS_BEGIN_DATA, reinterpret_cast<_GLUfuncptr>(GLU_CALLBACK_Begin));
  gluTessCallback(draw->tess, GLU_TESS_END_DATA, reinterpret_cast<_GLUfuncptr>(GLU_CALLBACK_End));
  gluTessCallback(draw->tess, GLU_TESS_VERTEX_DATA, reinterpret_cast<_GLUfuncptr>(GLU_CALLBACK_Vertex));
  gluTessCallback(draw->tess, GLU_TESS_COMBINE_DATA, reinterpret_cast<_GLUfuncptr>(GLU_CALLBACK_Combine));
  return true;
}

// Returns null for an unlisted code, and the error callback then prints the number alone.
const char* r_glu_error_name(unsigned int error) {
  switch (error) {
    case 0:
      return "GL_NO_ERROR";
    case 100151:
      return "GLU_TESS_MISSING_BEGIN_POLYGON";
    case 100152:
      return "GLU_TESS_MISSING_BEGIN_CONTOUR";
    case 100153:
      return "GLU_TESS_MISSING_END_POLYGON";
    case 100154:
      return "GLU_TESS_MISSING_END_CONTOUR";
    case 100155:
      return "GLU_TESS_COORD_TOO_LARGE";
    case 100156:
      return "GLU_TESS_NEED_COMBINE_CALLBACK";
    case 100157:
      return "GLU_TESS_ERROR7";
    case 100158:
      return "GLU_TESS_ERROR8";
    case 100900:
      return "GLU_INVALID_ENUM";
    case 100901:
      return "GLU_INVALID_VALUE";
    case 100902:
      return "GLU_OUT_OF_MEMORY";
    case 100903:
      return "GLU_INCOMPATIBLE_GL_VERSION";
    case 100904:
      return "GLU_INVALID_OPERATION";
    default:
      return nullptr;
  }
}

void R_FillPolygons(r_context_t* ctx, const Path<unsigned int>* outer, int outerCount, const Path<unsigned int>* inner,
                    int innerCount) {
  if (!ctx || !outer || outerCount <= 0) return;
  // The batch set the fill up; without one (or when its set-up failed) the GL state
  // belongs to something else.
  if (ctx->symbolizerType != 4 && ctx->symbolizerType != 5) return;
  PolyDraw* draw = r_polydraw(ctx);
  if (!draw) return;
  if (!inner || innerCount <= 0) {
    // Without holes each ring is filled by itself, so overlapping rings are drawn over each other,
    // not merged.
    for (int i = 0; i < outerCount; ++i) FillRing(draw, outer[i]);
    return;
  }
  // Outer rings counter-clockwise and holes clockwise, so that holes cancel under the
  // positive winding rule.
  std::vector<Ring> rings;
  rings.reserve(static_cast<size_t>(outerCount) + static_cast<size_t>(innerCount));
  for (int i = 0; i < outerCount; ++i)
    if (outer[i].points) rings.push_back({outer[i], !IsCounterClockwise(outer[i])});
  for (int i = 0; i < innerCount; ++i)
    if (inner[i].points) rings.push_back({inner[i], IsCounterClockwise(inner[i])});
  // Inside a hole the outer ring's +1 and the hole's -1 give 0, which is not filled. A part of a
  // hole outside its outer ring has -1, which the nonzero rule would fill and the positive rule
  // does not.
  Tessellate(draw, rings.data(), rings.size(), GLU_TESS_WINDING_POSITIVE);
}

PolyDraw* r_polydraw(r_context_t* ctx) {
  // Made on first use and kept for the life of the context. Allocation failure gives null instead
  // of an exception, so callers have to test the result.
  if (!ctx->polyDraw) ctx->polyDraw = new (std::nothrow) PolyDraw(ctx);
  return ctx->polyDraw;
}

void r_polydraw_destroy(r_context_t* ctx) {
  // Tessellate clears this pointer when it finishes, so a tessellator is found here only if one
  // was left unfinished. The arena must still exist at this point.
  if (ctx->polyDraw && ctx->polyDraw->tess) gluDeleteTess(ctx->polyDraw->tess);
  delete ctx->polyDraw;
  ctx->polyDraw = nullptr;
}
