// What the render core's benchmarks share: the GL the tests see (a real ES 2.0 context on
// the software rasteriser) and a render context that renders tiles into its own pool.
#pragma once

#include <cstdlib>
#include <memory>

#include "platform/ui/GLContext.h"
#include "render/Context.h"
#include "render/Textures.h"

namespace renderbench {

constexpr int kTileSize = 256;

// A GL context current on this thread and an initialised render context with a pool of
// 256-pixel tiles rendered at 4 samples; ctx stays null when any step fails.
struct TileRenderer {
  std::shared_ptr<ui::GLContext> gl;
  r_context_t* ctx = nullptr;

  explicit TileRenderer(int poolSize) {
    // Set before the first GL context is made.
    setenv("MESA_GLES_VERSION_OVERRIDE", "2.0", 0);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    gl = ui::GLContext::create();
    if (!gl || !ui::GLContext::setCurrentContext(gl)) return;
    r_context_t* c = R_CreateContext();
    if (R_Init(c, 32, nullptr, nullptr) != 0) {
      R_DestroyContext(c);
      return;
    }
    R_SetParam(c, R_PARAM_TILE_POOL_SIZE, poolSize);
    R_SetParam(c, R_PARAM_SAMPLES, 4);
    for (int name : {R_PARAM_TILE_WIDTH, R_PARAM_TILE_HEIGHT, R_PARAM_TARGET_WIDTH, R_PARAM_TARGET_HEIGHT})
      R_SetParam(c, name, kTileSize);
    if (R_InitTilePool(c) != 0 || R_InitRenderTarget(c) != 0) {
      R_DestroyContext(c);
      return;
    }
    ctx = c;
  }
  ~TileRenderer() {
    if (ctx) R_DestroyContext(ctx);
    ui::GLContext::setCurrentContext(nullptr);
  }
  TileRenderer(const TileRenderer&) = delete;
  TileRenderer& operator=(const TileRenderer&) = delete;
};

}  // namespace renderbench
