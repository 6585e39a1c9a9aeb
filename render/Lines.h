// Stroked polylines: the line style setters, the stroker that turns polylines in pixel
// coordinates into one triangle strip per line batch (symboliser type 2), with caps,
// joints and dash patterns, and the batch that draws the strip.
#pragma once

#include "render/Context.h"

enum : int { R_LINE_CAP_BUTT = 0, R_LINE_CAP_ROUND = 1, R_LINE_CAP_SQUARE = 2 };

// The line batch (type 2).
extern const r_symb_handler_t r_line_handler;

// Ignored unless width > 0.
void R_SetLineWidth(r_context_t* ctx, float width);
void R_SetLineCap(r_context_t* ctx, int cap);
void R_SetLineJoin(r_context_t* ctx, int join);
void R_SetDashEnabled(r_context_t* ctx, bool enabled);
// count is rounded down to even. No array, no lengths, or positive lengths summing to
// less than one pixel turn dashing off: a shorter period cannot be drawn and would stall
// the dash walk.
void R_SetDashPattern(r_context_t* ctx, int count, const float* lengths);

// Appends the stroke of one polyline ((x, y) pixel pairs) to the batch's strip; nothing
// for fewer than 2 points.
void R_StrokePolyline(r_context_t* ctx, const float* points, int count);
// One polyline as a batch of its own.
void R_DrawPolyline(r_context_t* ctx, const float* points, int count);

// Appends a point to the strip, first joining it to the previous piece with degenerate
// triangles when a restart is pending.
void r_strip_push(r_context_t* ctx, float x, float y);
// The cap at P with the half-normal (nx, ny): butt, square or round by the line cap.
void r_stroke_cap(r_context_t* ctx, bool end, float x, float y, float nx, float ny);
