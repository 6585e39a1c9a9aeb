// How fast the render core tessellates polygons, strokes lines and draws glyphs on the
// software rasteriser, each beside a reference in the same run: the same triangles handed
// over ready-made (no tessellator), solid beside dashed strokes, and glyphs without halo
// beside glyphs with halos.
#include <GLES2/gl2.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "bench/RenderBench.h"
#include "render/Fill.h"
#include "render/Fonts.h"
#include "render/Lines.h"
#include "render/SolidBatch.h"

namespace {

constexpr uint32_t kWorld = 1u << 16;  // world units across the tile

struct Renderer : renderbench::TileRenderer {
  r_tile* tile = nullptr;

  Renderer() : TileRenderer(1) {
    if (ctx) tile = R_AllocTile(ctx);
  }
  ~Renderer() {
    if (ctx) R_FreeTile(ctx, tile);
  }
  void begin() {
    R_SetClearColor(ctx, 1, 1, 1, 1);
    R_BeginTarget(ctx, tile, 0, 0, kWorld - 1, kWorld - 1);
  }
  void end() {
    R_EndTarget(ctx, false);
    glFinish();
  }
};

// A wavy ring of 10,000 vertices around the tile's middle and 25 square holes inside it.
struct RingWithHoles {
  std::vector<Vec2Ci> outer;
  std::vector<std::vector<Vec2Ci>> holes;
  size_t vertices = 0;

  RingWithHoles() {
    const double c = kWorld / 2.0;
    for (int i = 0; i < 10000; ++i) {
      const double angle = 2 * M_PI * i / 10000;
      const double r = kWorld * (0.4 + 0.03 * std::sin(angle * 40));
      outer.push_back({static_cast<unsigned>(c + r * std::cos(angle)), static_cast<unsigned>(c + r * std::sin(angle))});
    }
    const unsigned step = kWorld / 10, size = kWorld / 40;
    for (unsigned y = 3; y < 8; ++y)
      for (unsigned x = 3; x < 8; ++x) {
        const unsigned x0 = x * step, y0 = y * step;
        holes.push_back({{x0, y0}, {x0, y0 + size}, {x0 + size, y0 + size}, {x0 + size, y0}});
      }
    vertices = outer.size() + 4 * holes.size();
  }
  // A simple polygon of v vertices and h holes splits into v + 2h - 2 triangles.
  size_t triangles() const { return vertices + 2 * holes.size() - 2; }
};

void BM_TessellateRingWithHoles(benchmark::State& state) {
  Renderer renderer;
  if (!renderer.ctx) {
    state.SkipWithError("no GL ES 2 render context");
    return;
  }
  RingWithHoles shape;
  Path<unsigned int> outer = {shape.outer.data(), shape.outer.size()};
  std::vector<Path<unsigned int>> holes;
  for (auto& h : shape.holes) holes.push_back({h.data(), h.size()});
  r_context_t* c = renderer.ctx;
  renderer.begin();
  R_SetColor(c, 0.3f, 0.5f, 0.8f, 1);
  for (auto _ : state) {
    R_BeginSymbolizer(c, 4);
    R_FillPolygons(c, &outer, 1, holes.data(), static_cast<int>(holes.size()));
    R_EndSymbolizer(c, false);
    r_flush_gathered(c);  // drawn now, not at the end of the target
    glFinish();
  }
  renderer.end();
  state.counters["triangles/s"] =
      benchmark::Counter(static_cast<double>(state.iterations() * shape.triangles()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TessellateRingWithHoles)->Unit(benchmark::kMillisecond)->UseRealTime();

// Reference: as many triangles of the same area as 3-point rings, which skip the
// tessellator.
void BM_ReadyMadeTriangles(benchmark::State& state) {
  Renderer renderer;
  if (!renderer.ctx) {
    state.SkipWithError("no GL ES 2 render context");
    return;
  }
  RingWithHoles shape;
  const double c0 = kWorld / 2.0;
  const size_t n = shape.triangles();
  std::vector<std::vector<Vec2Ci>> rings;
  for (size_t i = 0; i < n; ++i) {
    const double a0 = 2 * M_PI * i / n, a1 = 2 * M_PI * (i + 1) / n, r = kWorld * 0.4;
    rings.push_back({{static_cast<unsigned>(c0), static_cast<unsigned>(c0)},
                     {static_cast<unsigned>(c0 + r * std::cos(a0)), static_cast<unsigned>(c0 + r * std::sin(a0))},
                     {static_cast<unsigned>(c0 + r * std::cos(a1)), static_cast<unsigned>(c0 + r * std::sin(a1))}});
  }
  std::vector<Path<unsigned int>> paths;
  for (auto& r : rings) paths.push_back({r.data(), r.size()});
  r_context_t* c = renderer.ctx;
  renderer.begin();
  R_SetColor(c, 0.3f, 0.5f, 0.8f, 1);
  for (auto _ : state) {
    R_BeginSymbolizer(c, 4);
    R_FillPolygons(c, paths.data(), static_cast<int>(paths.size()), nullptr, 0);
    R_EndSymbolizer(c, false);
    r_flush_gathered(c);  // drawn now, not at the end of the target
    glFinish();
  }
  renderer.end();
  state.counters["triangles/s"] =
      benchmark::Counter(static_cast<double>(state.iterations() * n), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReadyMadeTriangles)->Unit(benchmark::kMillisecond)->UseRealTime();

// A zigzag polyline of 10,000 points across the tile, stroked into one batch and drawn;
// argument 1 dashes it.
void BM_StrokePolyline(benchmark::State& state) {
  Renderer renderer;
  if (!renderer.ctx) {
    state.SkipWithError("no GL ES 2 render context");
    return;
  }
  std::vector<float> points;
  for (int i = 0; i < 10000; ++i) {
    points.push_back(static_cast<float>(8 + (i % 100) * 2.4));
    points.push_back(static_cast<float>(8 + (i / 100) * 2.4 + (i % 2) * 1.2));
  }
  r_context_t* c = renderer.ctx;
  const float dashes[] = {6, 3};
  R_SetDashEnabled(c, state.range(0) != 0);
  R_SetDashPattern(c, 2, dashes);
  R_SetLineWidth(c, 1.5f);
  R_SetLineCap(c, R_LINE_CAP_ROUND);
  renderer.begin();
  R_SetColor(c, 0.2f, 0.2f, 0.2f, 1);
  for (auto _ : state) {
    R_BeginSymbolizer(c, 2);
    R_StrokePolyline(c, points.data(), static_cast<int>(points.size() / 2));
    R_EndSymbolizer(c, false);
    r_flush_gathered(c);  // drawn now, not at the end of the target
    glFinish();
  }
  renderer.end();
  state.counters["vertices/s"] =
      benchmark::Counter(static_cast<double>(state.iterations() * (points.size() / 2)), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_StrokePolyline)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// 200 glyphs of 14 pixels in one text batch, rasterised, packed and drawn; the argument is
// the halo radius.
void BM_DrawGlyphs(benchmark::State& state) {
  Renderer renderer;
  if (!renderer.ctx) {
    state.SkipWithError("no GL ES 2 render context");
    return;
  }
  r_context_t* c = renderer.ctx;
  R_RegisterFontFile(c, "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  r_font* font = R_CreateFontFromName(c, "DejaVu Sans Book", 14, 14);
  if (!font) {
    state.SkipWithError("DejaVu Sans is not installed");
    return;
  }
  const char text[] = "Orvanta Main Street";
  const float identity[4] = {1, 0, 0, 1};
  R_SetHaloRadius(c, static_cast<int>(state.range(0)));
  R_SetHaloColor(c, 1, 1, 1, 1);
  renderer.begin();
  R_SetColor(c, 0.1f, 0.1f, 0.1f, 1);
  int glyphs = 0;
  for (auto _ : state) {
    R_BeginSymbolizer(c, 8);
    glyphs = 0;
    for (int line = 0; glyphs < 200; ++line) {
      float x = 4;
      for (const char* ch = text; *ch && glyphs < 200; ++ch, ++glyphs) {
        R_DrawCharTransform(c, font, static_cast<unsigned char>(*ch), identity, x, 240.0f - 18 * line);
        x += 9;
      }
    }
    R_EndSymbolizer(c, false);
    r_flush_gathered(c);  // drawn now, not at the end of the target
    glFinish();
  }
  renderer.end();
  R_DestroyFont(c, font);
  state.counters["glyphs/s"] =
      benchmark::Counter(static_cast<double>(state.iterations() * glyphs), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DrawGlyphs)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
