#include "render/WarmUp.h"

#include "render/Context.h"
#include "render/Fill.h"
#include "render/Fonts.h"
#include "render/Lines.h"
#include "render/Primitives.h"
#include "render/Textures.h"

namespace {

// The core's symboliser types, as the tile renderer begins them.
constexpr int kPointType = 1, kLineType = 2, kPolygonType = 4, kPolygonPatternType = 5;

// A corner of the world: the drawing lands inside the target whatever its size.
constexpr uint32_t kSpan = 1u << 16;

// Opaque and translucent: a translucent stroke or fill takes the stencil path, and blending
// is part of what the GL compiles its drawing code for.
constexpr float kAlphas[] = {1.0f, 0.5f};

// Plain fills with and without a hole, then the same square as a pattern when there is a
// texture for it.
void Polygons(r_context_t* ctx, r_texture* pattern) {
  Vec2Ci square[] = {{kSpan / 8, kSpan / 8}, {kSpan / 2, kSpan / 8}, {kSpan / 2, kSpan / 2}, {kSpan / 8, kSpan / 2}};
  Vec2Ci hole[] = {{kSpan / 4, kSpan / 4}, {kSpan / 3, kSpan / 4}, {kSpan / 3, kSpan / 3}};
  const Path<unsigned int> outer{square, 4}, inner{hole, 3};
  for (const float alpha : kAlphas) {
    R_SetColor(ctx, 0.5f, 0.5f, 0.5f, alpha);
    if (R_BeginSymbolizer(ctx, kPolygonType) != R_SUCCESS) continue;
    R_FillPolygons(ctx, &outer, 1, nullptr, 0);
    R_FillPolygons(ctx, &outer, 1, &inner, 1);
    R_EndSymbolizer(ctx, false);
  }
  if (!pattern) return;
  R_SetTexture(ctx, pattern);
  if (R_BeginSymbolizer(ctx, kPolygonPatternType) == R_SUCCESS) {
    R_FillPolygons(ctx, &outer, 1, nullptr, 0);
    R_EndSymbolizer(ctx, false);
  }
  R_SetTexture(ctx, nullptr);
}

void Lines(r_context_t* ctx) {
  const float line[] = {4, 4, 40, 12, 20, 40};
  const float dashes[] = {4, 2};
  R_SetLineWidth(ctx, 3);
  R_SetLineCap(ctx, R_LINE_CAP_ROUND);
  for (const float alpha : kAlphas) {
    R_SetColor(ctx, 0.5f, 0.5f, 0.5f, alpha);
    for (const bool dashed : {false, true}) {
      R_SetDashEnabled(ctx, dashed);
      if (dashed) R_SetDashPattern(ctx, 2, dashes);
      if (R_BeginSymbolizer(ctx, kLineType) != R_SUCCESS) continue;
      R_StrokePolyline(ctx, line, 3);
      R_EndSymbolizer(ctx, false);
    }
  }
  R_SetDashEnabled(ctx, false);
}

// Made the way every image the renderer shows becomes a texture, so that the code compiled
// for it is the code the first sprite and pattern need.
r_texture* Sprite(r_context_t* ctx) {
  const uint8_t pixels[16] = {255, 255, 255, 255, 0, 0, 0, 0, 0, 0, 0, 0, 255, 255, 255, 255};
  const r_image image{pixels, 2, 2, 8, true};
  return R_CreateTextureFromImage(ctx, &image);
}

void Sprites(r_context_t* ctx, r_texture* sprite) {
  if (!sprite) return;
  R_SetTexture(ctx, sprite);
  R_SetSpriteScale(ctx, 1);
  if (R_BeginSymbolizer(ctx, kPointType) == R_SUCCESS) {
    R_DrawSpriteAtPoint(ctx, {kSpan / 4, kSpan / 4});
    R_EndSymbolizer(ctx, false);
  }
}

}  // namespace

int R_WarmUp(r_context_t* ctx, r_tile* target) {
  r_texture* sprite = Sprite(ctx);
  int result = R_BeginTarget(ctx, target, 0, 0, kSpan - 1, kSpan - 1);
  if (result == R_SUCCESS) {
    R_SetTexture(ctx, nullptr);
    Polygons(ctx, sprite);
    Lines(ctx);
    Sprites(ctx, sprite);
    r_text_warm_up(ctx);
    // Ended like a tile, so that the gathered drawing and the resolve go through the GL
    // too, but nobody hears of it: the target is no tile anyone asked for.
    const r_target_finished_callback finished = ctx->targetFinished;
    ctx->targetFinished = nullptr;
    result = R_EndTarget(ctx, false);
    ctx->targetFinished = finished;
    R_SetTexture(ctx, nullptr);
  }
  if (sprite) R_DestroyTexture(ctx, sprite);
  return result;
}
