// A small map scene drawn the way the renderer draws a tile: filled and patterned
// polygons, dashed and capped lines and labels with halos at two sizes, compared with a
// golden image kept for a person to look at; and the same scene after the context's
// warm-up.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "render/Fill.h"
#include "render/Fonts.h"
#include "render/Lines.h"
#include "render/WarmUp.h"
#include "tests/render/RenderTestSupport.h"
#include "tests/support/GoldenImage.h"

namespace {

using rendertest::PixelGL;

// Diagonal hatching of 6 x 6 pixels (not a power of two: drawn through the stencil) and
// a 4 x 4 dot grid (repeating by itself), both straight alpha.
r_texture* Pattern(r_context_t* ctx, int size, bool hatch) {
  std::vector<uint8_t> pixels(static_cast<size_t>(size) * size * 4);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      uint8_t* p = &pixels[(static_cast<size_t>(y) * size + x) * 4];
      const bool ink = hatch ? (x + y) % size == 0 : x == 1 && y == 1;
      if (hatch) {
        p[0] = ink ? 60 : 170, p[1] = ink ? 110 : 205, p[2] = ink ? 60 : 150, p[3] = 255;
      } else {
        p[0] = 40, p[1] = 40, p[2] = 120, p[3] = ink ? 255 : 0;
      }
    }
  r_texture* t = R_CreateTexture(ctx, GL_RGBA, GL_NEAREST, GL_NEAREST, hatch ? GL_CLAMP_TO_EDGE : GL_REPEAT,
                                 hatch ? GL_CLAMP_TO_EDGE : GL_REPEAT, size, size, false);
  R_UploadTexture(ctx, t, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data(), 0, 0, size, size);
  return t;
}

void FillRings(r_context_t* c, int type, std::vector<std::vector<Vec2Ci>> outer,
               std::vector<std::vector<Vec2Ci>> inner) {
  std::vector<Path<unsigned int>> o, i;
  for (auto& r : outer) o.push_back({r.data(), r.size()});
  for (auto& r : inner) i.push_back({r.data(), r.size()});
  R_BeginSymbolizer(c, type);
  R_FillPolygons(c, o.data(), static_cast<int>(o.size()), i.data(), static_cast<int>(i.size()));
  R_EndSymbolizer(c, false);
}

void Label(r_context_t* c, r_font* font, const char* text, float x, float y) {
  const float identity[4] = {1, 0, 0, 1};
  R_BeginSymbolizer(c, 8);
  for (const char* ch = text; *ch; ++ch) {
    const uint32_t index = R_CharIndex(c, font, static_cast<unsigned char>(*ch));
    r_glyph_metrics metrics;
    if (!R_GlyphMetrics(c, font, index, &metrics)) continue;
    R_DrawCharTransform(c, font, static_cast<unsigned char>(*ch), identity, x, y);
    x += static_cast<float>(metrics.advanceX);
  }
  R_EndSymbolizer(c, false);
}

// The scene's fonts and patterns, made in the test's context.
struct Ingredients {
  r_font* small = nullptr;
  r_font* large = nullptr;
  r_texture* hatch = nullptr;
  r_texture* dots = nullptr;
};

class MapSceneTest : public rendertest::RenderTest {
 protected:
  bool Prepare() {
    if (!InitTileRenderer(256, 4, 1)) return false;
    R_RegisterFontFile(c, "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    R_RegisterFontFile(c, "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf");
    with.small = R_CreateFontFromName(c, "DejaVu Sans Book", 13, 13);
    with.large = R_CreateFontFromName(c, "DejaVu Sans Bold", 22, 22);
    with.hatch = Pattern(c, 6, true);
    with.dots = Pattern(c, 4, false);
    return with.small && with.large && with.hatch && with.dots;
  }
  void TearDown() override {
    if (c) {
      R_DestroyTexture(c, with.hatch);
      R_DestroyTexture(c, with.dots);
      R_DestroyFont(c, with.small);
      R_DestroyFont(c, with.large);
    }
    rendertest::RenderTest::TearDown();
  }

  // Draws the scene into the tile and reads it back.
  testsupport::RgbaImage Draw(r_tile* tile) {
    R_SetClearColor(c, 0.95f, 0.94f, 0.91f, 1);
    rendertest::BeginTile(c, tile, 256);

    // A lake with an island, a park drawn with hatching, a dotted wetland between them and
    // a translucent built-up area whose two parts overlap.
    R_SetColor(c, 0.62f, 0.78f, 0.92f, 1);
    FillRings(c, 4, {{{12, 120}, {120, 110}, {130, 200}, {70, 244}, {16, 210}}},
              {{{50, 160}, {80, 150}, {85, 190}, {55, 195}}});
    R_SetTexture(c, with.hatch);
    FillRings(c, 5, {{{140, 140}, {244, 150}, {236, 240}, {150, 230}}}, {});
    R_SetTexture(c, with.dots);
    FillRings(c, 5, {{{100, 170}, {170, 165}, {175, 215}, {105, 220}}}, {});
    R_SetTexture(c, nullptr);
    R_SetColor(c, 0.85f, 0.45f, 0.35f, 0.5f);
    FillRings(c, 4, {{{20, 20}, {90, 20}, {90, 80}, {20, 80}}, {{60, 50}, {120, 50}, {120, 100}, {60, 100}}}, {});

    // A road with round caps over a casing, a dashed path with square caps and a
    // translucent track with butt caps whose bends overlap.
    const float road[] = {130, 12, 150, 60, 210, 80, 250, 130};
    R_SetLineCap(c, R_LINE_CAP_ROUND);
    R_SetColor(c, 0.55f, 0.45f, 0.2f, 1);
    R_SetLineWidth(c, 11);
    R_DrawPolyline(c, road, 4);
    R_SetColor(c, 0.98f, 0.85f, 0.45f, 1);
    R_SetLineWidth(c, 8);
    R_DrawPolyline(c, road, 4);
    const float path[] = {10, 100, 60, 112, 120, 95, 180, 120};
    const float dashes[] = {9, 5};
    R_SetLineCap(c, R_LINE_CAP_SQUARE);
    R_SetLineWidth(c, 2.5f);
    R_SetColor(c, 0.5f, 0.2f, 0.2f, 1);
    R_SetDashEnabled(c, true);
    R_SetDashPattern(c, 2, dashes);
    R_DrawPolyline(c, path, 4);
    R_SetDashEnabled(c, false);
    const float track[] = {200, 20, 240, 40, 200, 60, 240, 50};
    R_SetLineCap(c, R_LINE_CAP_BUTT);
    R_SetLineWidth(c, 6);
    R_SetColor(c, 0.2f, 0.5f, 0.2f, 0.6f);
    R_DrawPolyline(c, track, 4);

    // Labels: a small one with a white halo of 1, a large one with a halo of 2.
    R_SetColor(c, 0.1f, 0.1f, 0.3f, 1);
    R_SetHaloColor(c, 1, 1, 1, 1);
    R_SetHaloRadius(c, 1);
    Label(c, with.small, "Lake Abab", 28, 130);
    R_SetColor(c, 0.35f, 0.1f, 0.1f, 1);
    R_SetHaloColor(c, 1, 0.95f, 0.8f, 1);
    R_SetHaloRadius(c, 2);
    Label(c, with.large, "Old Town", 130, 100);
    EXPECT_EQ(R_EndTarget(c, false), 0);
    return rendertest::ReadTexture(tile->texture);
  }

  Ingredients with;
};

TEST_F(MapSceneTest, SceneMatchesTheGoldenImage) {
  ASSERT_TRUE(Prepare());
  r_tile* tile = R_AllocTile(c);
  const testsupport::RgbaImage image = Draw(tile);
  testsupport::WriteSnapshot("map_scene", image);
  // The hole of the lake shows the background; the overlap of the built-up area is no
  // darker than either part alone.
  EXPECT_EQ(std::memcmp(PixelGL(image, 66, 172), PixelGL(image, 5, 5), 3), 0);
  EXPECT_EQ(std::memcmp(PixelGL(image, 75, 65), PixelGL(image, 30, 30), 3), 0);
  // As a person saw it (north up): top left a pale blue lake with an island and a small
  // dark label "Lake Abab" on a white halo, top right a green hatched park, between them
  // a blue dot grid; "Old Town" in bold with a cream halo right of the middle and a
  // dashed dark red path with square ends across the middle left; bottom left two
  // overlapping salmon squares of one even tone; a yellow road with a brown casing and
  // round ends from the bottom middle up to the right edge; a green translucent zigzag at
  // the bottom right whose overlaps are no darker.
  EXPECT_TRUE(testsupport::MatchesGolden(image, ORVANTA_TEST_DATA_DIR "/golden/map_scene.png", {2, 24}));
  R_FreeTile(c, tile);
}

// A context warmed up before its first tile draws that tile as a cold one does, pixel for
// pixel, into the same pool entry the warm-up drew into; the warm-up itself tells nobody
// of a finished target.
TEST_F(MapSceneTest, AWarmedUpContextDrawsTheSameTile) {
  ASSERT_TRUE(Prepare());
  r_tile* tile = R_AllocTile(c);
  const testsupport::RgbaImage cold = Draw(tile);
  log.finishedTargets.clear();

  R_SetClearColor(c, 0.2f, 0.4f, 0.6f, 1);
  ASSERT_EQ(R_WarmUp(c, tile), 0);
  EXPECT_TRUE(log.finishedTargets.empty());
  const testsupport::RgbaImage warm = Draw(tile);
  EXPECT_EQ(warm.pixels, cold.pixels);
  R_FreeTile(c, tile);
}

TEST_F(MapSceneTest, WarmUpLinksWhatATileDrawsWithAndFailsWithoutATarget) {
  ASSERT_TRUE(InitTileRenderer(256, 4, 1));
  EXPECT_EQ(r_program_count(c), 0);
  EXPECT_NE(R_WarmUp(c, nullptr), 0);
  r_tile* tile = R_AllocTile(c);
  ASSERT_EQ(R_WarmUp(c, tile), 0);
  EXPECT_TRUE(log.finishedTargets.empty());
  EXPECT_NE(c->colorProgram.program, 0u);
  EXPECT_NE(c->textureProgram.program, 0u);
  EXPECT_NE(c->solid.program.program, 0u);
  EXPECT_NE(c->text->program.program, 0u);
  R_FreeTile(c, tile);
}

}  // namespace
