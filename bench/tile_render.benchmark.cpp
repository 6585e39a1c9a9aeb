// How fast the render core turns out map tiles on the software rasteriser: tiles of
// 256 pixels at 4 samples with a fixed mix of rectangles, circles and sprites, and the
// frame that composites 20 rendered tiles into the view.
#include <GLES2/gl2.h>
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/RenderBench.h"
#include "render/Primitives.h"

namespace {

using renderbench::kTileSize;

struct Renderer : renderbench::TileRenderer {
  r_texture* sprite = nullptr;

  explicit Renderer(int poolSize) : TileRenderer(poolSize) {
    if (!ctx) return;
    // A 24 x 24 icon: an opaque disc with a soft rim.
    std::vector<uint8_t> pixels(24 * 24 * 4);
    for (int y = 0; y < 24; ++y)
      for (int x = 0; x < 24; ++x) {
        const float dx = x - 11.5f, dy = y - 11.5f, d2 = dx * dx + dy * dy;
        uint8_t* p = &pixels[(y * 24 + x) * 4];
        p[0] = 230, p[1] = 80, p[2] = 40;
        p[3] = d2 < 81 ? 255 : d2 < 144 ? 128 : 0;
      }
    r_image image = {pixels.data(), 24, 24, 24 * 4, true};
    sprite = R_CreateTextureFromImage(ctx, &image);
  }
  ~Renderer() {
    if (ctx) R_DestroyTexture(ctx, sprite);
  }

  // One tile's worth of drawing: 40 rectangles (a quarter translucent), 12 discs,
  // 12 rings and 30 sprites (a third at half opacity).
  void renderTile(r_tile* tile, int seed) {
    r_context_t* c = ctx;
    R_SetClearColor(c, 0.93f, 0.92f, 0.88f, 1);
    R_BeginTarget(c, tile, 0, 0, kTileSize - 1, kTileSize - 1);
    for (int i = 0; i < 40; ++i) {
      const float x = static_cast<float>((i * 53 + seed * 7) % 224), y = static_cast<float>((i * 97 + seed) % 224);
      R_SetColor(c, (i % 5) / 5.f, (i % 7) / 7.f, (i % 3) / 3.f, i % 4 == 0 ? 0.5f : 1);
      R_FillRect(c, x, y, 12 + i % 40, 8 + (i * 3) % 30);
    }
    for (int i = 0; i < 24; ++i) {
      R_SetColor(c, 0.2f, 0.4f + (i % 3) / 6.f, 0.3f, 1);
      R_DrawCircle(c, static_cast<float>((i * 41 + seed) % 256), static_cast<float>((i * 67) % 256), 4 + i % 12,
                   i % 2 ? 2.5f : 0);
    }
    for (int i = 0; i < 30; ++i)
      R_DrawSprite(c, sprite, static_cast<float>((i * 29 + seed * 3) % 232), static_cast<float>((i * 71) % 232), 24, 24,
                   i % 3 == 0 ? 0.5f : 1);
    R_EndTarget(c, false);
  }
};

void BM_RenderTile(benchmark::State& state) {
  Renderer renderer(1);
  if (!renderer.ctx) {
    state.SkipWithError("no GL ES 2 render context");
    return;
  }
  r_tile* tile = R_AllocTile(renderer.ctx);
  int seed = 0;
  for (auto _ : state) {
    renderer.renderTile(tile, seed++);
    glFinish();  // the rasteriser works behind the calls; count a tile when it is done
  }
  state.counters["tiles/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  R_FreeTile(renderer.ctx, tile);
}
BENCHMARK(BM_RenderTile)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CompositeFrameOf20Tiles(benchmark::State& state) {
  constexpr int kColumns = 5, kRows = 4;
  Renderer renderer(kColumns * kRows);
  if (!renderer.ctx) {
    state.SkipWithError("no GL ES 2 render context");
    return;
  }
  r_context_t* c = renderer.ctx;
  std::vector<r_tile*> tiles;
  for (int i = 0; i < kColumns * kRows; ++i) {
    tiles.push_back(R_AllocTile(c));
    renderer.renderTile(tiles.back(), i);
  }
  // The view: 5 x 4 tiles in an RGBA framebuffer, each drawn slightly off the pixel grid
  // as a panning map does.
  const int width = kColumns * kTileSize, height = kRows * kTileSize;
  GLuint texture = 0, framebuffer = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2048, 1024, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glBindTexture(GL_TEXTURE_2D, 0);
  c->boundTexture = 0;
  glGenFramebuffers(1, &framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
  R_SetViewport(c, 0, 0, width, height);
  R_SetClearColor(c, 0, 0, 0, 1);
  float offset = 0;
  for (auto _ : state) {
    R_BeginFrame(c, 0, 0, static_cast<float>(width), static_cast<float>(height), 0, 0, width, height);
    for (int i = 0; i < kColumns * kRows; ++i)
      R_DrawTile(c, tiles[i], (i % kColumns) * kTileSize - offset, (i / kColumns) * kTileSize - offset, kTileSize,
                 kTileSize, 1);
    R_EndFrame(c);
    glFinish();
    offset = offset > 16 ? 0 : offset + 0.37f;
  }
  state.counters["frames/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteFramebuffers(1, &framebuffer);
  glDeleteTextures(1, &texture);
  for (r_tile* tile : tiles) R_FreeTile(c, tile);
}
BENCHMARK(BM_CompositeFrameOf20Tiles)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
