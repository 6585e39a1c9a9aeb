// The core's simple primitives: rectangle outlines and fills, anti-aliased circles and
// rings, sprites and sprite batches, the point sprites of the point symboliser and the
// textured quads that put rendered tiles on screen. Coordinates are in the drawing space
// of the current target (tile pixels) or frame (the view's points), y growing upward,
// unless a function takes world coordinates.
#pragma once

#include "render/Context.h"

// The point symboliser's batch (type 1).
extern const r_symb_handler_t r_point_handler;

// A 1-pixel outline inside the world box, which includes its maximum coordinates.
void R_DrawRectOutline(r_context_t* ctx, Bounds2Ci box);
void R_FillRect(r_context_t* ctx, float x, float y, float width, float height);
// A disc (thickness <= 0) or a ring, anti-aliased; drawn only when the GL has standard
// derivatives.
void R_DrawCircle(r_context_t* ctx, float x, float y, float radius, float thickness);
// One sprite with its lower-left corner at (x, y).
void R_DrawSprite(r_context_t* ctx, r_texture* texture, float x, float y, float width, float height, float alpha);
// positions: count (x, y) pairs of lower-left corners.
void R_DrawSpriteBatch(r_context_t* ctx, r_texture* texture, const float* positions, int count, float width,
                       float height, float alpha);
void R_DrawTile(r_context_t* ctx, r_tile* tile, float x, float y, float width, float height, float opacity);
// The current texture centred at a world point, inside a point batch.
void R_DrawSpriteAtPoint(r_context_t* ctx, Vec2Ci point);

// Binds the texture for drawing with linear or nearest filtering and sets the blend
// function for its kind of alpha.
void r_bind_texture_for_draw(r_context_t* ctx, r_texture* texture, bool linear);
// The colour program with the current colour; blending only when it is translucent.
void r_use_color_program(r_context_t* ctx);
// n points of the unit circle, exactly symmetric; out holds 2n floats.
void r_unit_circle(float* out, int n);
