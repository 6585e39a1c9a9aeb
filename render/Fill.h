// Filled polygons with holes (symboliser types 4, a colour, and 5, a sprite pattern),
// tessellated by the GLU tessellator and drawn in the pixel space of the current target
// or frame. A batch sets the fill up once; each polygon is tessellated and drawn at once;
// a pattern that cannot repeat by itself is drawn over the bounds of the whole batch at
// its end, through the stencil marks the polygons left.
#pragma once

#include <GLES2/gl2.h>

#include <cfloat>
#include <cstdint>
#include <vector>

#include "base/Geometry.h"
#include "render/Context.h"

struct GLUtesselator;

// The polygon batches (types 4 and 5).
extern const r_symb_handler_t r_polygon_handler;

// The polygon drawer of a render context.
class PolyDraw final {
 public:
  explicit PolyDraw(r_context_t* ctx) : ctx(ctx) {}
  virtual int Begin();
  virtual int End(bool cancel);

  struct Range {
    GLenum mode;
    int32_t first;
    int32_t count;
  };

  r_context_t* ctx;
  uint8_t boundsMode = 0;                                    // the pattern is drawn in a second pass over these bounds
  bool solid = false;                                        // the triangles go to the context's solid batch
  float bounds[4] = {FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX};  // pixels: min x, min y, max x, max y
  GLUtesselator* tess = nullptr;
  std::vector<Range> ranges;
};

// Inside a polygon batch: outer rings and holes in world coordinates. Without holes each outer ring is filled by
// itself; with holes all rings are one polygon in which holes cancel, whichever way each
// ring is stored.
void R_FillPolygons(r_context_t* ctx, const Path<unsigned int>* outer, int outerCount, const Path<unsigned int>* inner,
                    int innerCount);

// A new tessellator for the drawer, its callbacks installed; false (and logged) on failure.
bool tessInit(PolyDraw* draw);
// The name of a GLU error number, null for numbers without one.
const char* r_glu_error_name(unsigned int error);

// The context's polygon drawer, made on first use.
PolyDraw* r_polydraw(r_context_t* ctx);
void r_polydraw_destroy(r_context_t* ctx);
