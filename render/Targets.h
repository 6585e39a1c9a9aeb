// Where a render context draws: the offscreen render target of the tile context (through
// the super-sampler) and the frame that the frame context draws into the view. Beginning
// a target or a frame fixes the world-to-pixel transform that drawing in world
// coordinates uses.
#pragma once

#include <cstdint>

struct r_context_t;
struct r_tile;

// 0, 1 failure, or 32 when the framebuffer is unsupported; leaves no framebuffer behind
// on failure.
int R_InitRenderTarget(r_context_t* ctx);
void R_ShutdownRenderTarget(r_context_t* ctx);
// Starts rendering the world region (x, y, width, height) into the target. 1 when the
// context has no render target.
int R_BeginTarget(r_context_t* ctx, r_tile* target, uint32_t x, uint32_t y, uint32_t width, uint32_t height);
// Resolves into the target's texture unless cancelled; 1, doing nothing, without an open
// target (none begun, or R_BeginTarget failed).
int R_EndTarget(r_context_t* ctx, bool cancel);
// A frame of the view: origin and size in points and the world box it shows.
int R_BeginFrame(r_context_t* ctx, float x, float y, float width, float height, double minX, double minY, double maxX,
                 double maxY);
int R_EndFrame(r_context_t* ctx);
