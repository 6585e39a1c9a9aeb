#include "render/Targets.h"

#include "render/Context.h"

int R_InitRenderTarget(r_context_t* ctx) {
  R_ShutdownRenderTarget(ctx);
  glGenFramebuffers(1, &ctx->framebuffer);
  const int result = r_ss_setup(ctx);
  if (result != R_SUCCESS) {
    R_ShutdownRenderTarget(ctx);
    return result;
  }
  R_SetOrtho(ctx, 0, static_cast<float>(ctx->targetWidth), 0, static_cast<float>(ctx->targetHeight), -1, 1);
  return R_SUCCESS;
}

void R_ShutdownRenderTarget(r_context_t* ctx) {
  if (ctx->targetDestroy) ctx->targetDestroy(ctx);
  if (ctx->framebuffer) glDeleteFramebuffers(1, &ctx->framebuffer);
  ctx->framebuffer = 0;
}

int R_BeginTarget(r_context_t* ctx, r_tile* target, uint32_t x, uint32_t y, uint32_t width, uint32_t height) {
  if (!target || !ctx->targetBegin) return R_FAILED;
  r_discard_gathered(ctx);
  ctx->target = target;
  ctx->targetSize[0] = ctx->targetWidth;
  ctx->targetSize[1] = ctx->targetHeight;
  ctx->viewportOrigin[0] = ctx->viewportOrigin[1] = 0;

  ctx->region[0] = x;
  ctx->region[1] = y;
  ctx->region[2] = width;
  ctx->region[3] = height;
  const double spanX = static_cast<double>(width) + 1, spanY = static_cast<double>(height) + 1;
  ctx->unitsPerTargetPixel[0] = spanX / ctx->targetWidth;
  ctx->unitsPerTargetPixel[1] = spanY / ctx->targetHeight;

  // Pixel centres: the region's origin lands on the middle of the first pixel.
  ctx->offsetX = 0.5 - x;
  ctx->offsetY = 0.5 - y;
  ctx->scaleX = ctx->targetWidth / spanX;
  ctx->scaleY = ctx->targetHeight / spanY;

  ctx->targetBegin(ctx);
  // A clip left from earlier drawing must not keep parts of the old image.
  glDisable(GL_SCISSOR_TEST);
  glClear(GL_COLOR_BUFFER_BIT);
  // Most tiles draw nothing translucent: the stencil buffer is cleared when the tile first
  // asks for a stencil value (R_NextStencilValue), not for every tile.
  ctx->stencilCounter = 0;
  ctx->inTargetOrFrame = 1;
  ctx->inTileTarget = 1;
  return R_SUCCESS;
}

int R_EndTarget(r_context_t* ctx, bool cancel) {
  // After a failed R_BeginTarget the context still names the previous tile: resolving
  // into it would overwrite a finished image.
  if (!ctx->inTileTarget) return R_FAILED;
  if (cancel)
    r_discard_gathered(ctx);
  else
    r_flush_gathered(ctx);
  glDisable(GL_SCISSOR_TEST);
  int result = R_SUCCESS;
  if (!cancel && ctx->targetEnd) result = ctx->targetEnd(ctx);
  ctx->inTargetOrFrame = 0;
  ctx->inTileTarget = 0;
  return result;
}

int R_BeginFrame(r_context_t* ctx, float x, float y, float width, float height, double minX, double minY, double maxX,
                 double maxY) {
  r_discard_gathered(ctx);
  ctx->target = nullptr;
  ctx->targetSize[0] = static_cast<int32_t>(width);
  ctx->targetSize[1] = static_cast<int32_t>(height);
  ctx->viewportOrigin[0] = x;
  ctx->viewportOrigin[1] = y;
  for (uint32_t& value : ctx->region) value = 0;
  ctx->unitsPerRenderPixel[0] = ctx->unitsPerRenderPixel[1] = 0;
  ctx->unitsPerTargetPixel[0] = ctx->unitsPerTargetPixel[1] = 0;
  ctx->offsetX = -minX;
  ctx->offsetY = -minY;
  ctx->scaleX = width / (maxX - minX);
  ctx->scaleY = height / (maxY - minY);
  glClear(GL_COLOR_BUFFER_BIT);
  ctx->inTargetOrFrame = 1;
  return R_SUCCESS;
}

int R_EndFrame(r_context_t* ctx) {
  r_flush_gathered(ctx);
  ctx->inTargetOrFrame = 0;
  return R_SUCCESS;
}
