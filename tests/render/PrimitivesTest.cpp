// Rectangles, circles, sprites and tiles drawn into pool tiles through the super-sampler
// and into frames, read back and compared with their colours and with a golden image.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "render/Primitives.h"
#include "tests/render/RenderTestSupport.h"
#include "tests/support/GoldenImage.h"

namespace {

using rendertest::Byte;
using rendertest::ContextPtr;
using rendertest::GLTest;
using rendertest::LogCapture;
using rendertest::PixelGL;

class PrimitivesTest : public rendertest::RenderTest {};

// A 32 x 32 badge with straight alpha: an opaque orange square of 16 x 16 in the middle,
// a band of half-transparent blue around it and transparent corners 4 pixels deep.
std::vector<uint8_t> BadgePixels() {
  std::vector<uint8_t> pixels(32 * 32 * 4, 0);
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      uint8_t* p = &pixels[(y * 32 + x) * 4];
      const bool corner = (x < 4 || x >= 28) && (y < 4 || y >= 28);
      const bool centre = x >= 8 && x < 24 && y >= 8 && y < 24;
      if (centre) {
        p[0] = 255, p[1] = 140, p[2] = 0, p[3] = 255;
      } else if (!corner) {
        p[0] = 0, p[1] = 64, p[2] = 255, p[3] = 128;
      }
    }
  }
  // A red marker in the top-left of the square shows which way up the sprite stands.
  for (int y = 8; y < 12; ++y)
    for (int x = 8; x < 12; ++x) {
      uint8_t* p = &pixels[(y * 32 + x) * 4];
      p[0] = 200, p[1] = 0, p[2] = 0, p[3] = 255;
    }
  return pixels;
}

// The same badge as a texture that keeps straight alpha.
r_texture* StraightAlphaTexture(r_context_t* ctx, const std::vector<uint8_t>& topDown) {
  r_texture* t =
      R_CreateTexture(ctx, GL_RGBA, GL_NEAREST, GL_NEAREST, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE, 32, 32, false);
  std::vector<uint8_t> bottomUp(topDown.size());
  for (int y = 0; y < 32; ++y) std::copy_n(&topDown[(31 - y) * 128], 128, &bottomUp[y * 128]);
  R_UploadTexture(ctx, t, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data(), 0, 0, 32, 32);
  return t;
}

// Blends a straight-alpha colour over an opaque background, per channel 0..255.
int Over(int source, int alpha, int background) {
  return static_cast<int>((source * alpha + background * (255 - alpha)) / 255.0 + 0.5);
}

TEST_F(PrimitivesTest, TileSceneHasItsColoursAndMatchesTheGoldenImage) {
  ASSERT_TRUE(InitTileRenderer(256, 4, 2));
  const std::vector<uint8_t> badge = BadgePixels();
  r_image image = {badge.data(), 32, 32, 128, true};
  r_texture* premultiplied = R_CreateTextureFromImage(c, &image);
  r_texture* straight = StraightAlphaTexture(c, badge);
  ASSERT_TRUE(premultiplied && straight);

  r_tile* tile = R_AllocTile(c);
  const float bg[3] = {0.9f, 0.92f, 0.95f};
  R_SetClearColor(c, bg[0], bg[1], bg[2], 1);
  // One world unit per tile pixel: world x maps to pixel x + 0.5.
  rendertest::BeginTile(c, tile, 256);

  // Bottom left: an opaque red rectangle and a half-transparent blue one over it.
  R_SetColor(c, 0.85f, 0.1f, 0.1f, 1);
  R_FillRect(c, 16, 16, 96, 64);
  R_SetColor(c, 0.1f, 0.2f, 0.9f, 0.5f);
  R_FillRect(c, 64, 48, 96, 64);
  // Bottom right: a dark outline of the world box 176..239 x 16..79 and a fully
  // transparent fill that draws nothing.
  R_SetColor(c, 0.1f, 0.1f, 0.1f, 1);
  Bounds2Ci box = {{{176, 16}, {239, 79}}};
  R_DrawRectOutline(c, box);
  R_SetColor(c, 1, 0, 0, 0);
  R_FillRect(c, 176, 16, 64, 64);
  // Top: a green disc, a dark ring and a small disc without an interior fill.
  R_SetColor(c, 0.1f, 0.7f, 0.2f, 1);
  R_DrawCircle(c, 64, 208, 40, 0);
  R_SetColor(c, 0.2f, 0.2f, 0.3f, 1);
  R_DrawCircle(c, 176, 208, 36, 6);
  R_SetColor(c, 0.6f, 0.1f, 0.6f, 1);
  R_DrawCircle(c, 236, 236, 0.9f, 0);
  // Middle right: the badge, premultiplied and straight, opaque and at half opacity.
  R_DrawSprite(c, premultiplied, 176, 88, 32, 32, 1);
  R_DrawSprite(c, straight, 216, 88, 32, 32, 1);
  R_DrawSprite(c, premultiplied, 176, 128, 32, 32, 0.5f);
  R_DrawSprite(c, straight, 216, 128, 32, 32, 0.5f);
  ASSERT_EQ(R_EndTarget(c, false), 0);

  testsupport::RgbaImage tileImage = rendertest::ReadTexture(tile->texture);
  testsupport::WriteSnapshot("primitives_tile", tileImage);  // for a person to look at
  const int B[3] = {Byte(bg[0]), Byte(bg[1]), Byte(bg[2])};

  // Rectangles: plain red, blue over red, blue over the background.
  EXPECT_PIXEL_NEAR(PixelGL(tileImage, 30, 30), Byte(0.85), Byte(0.1), Byte(0.1), 255, 1);
  EXPECT_PIXEL_NEAR(PixelGL(tileImage, 90, 60), Over(Byte(0.1), 128, Byte(0.85)), Over(Byte(0.2), 128, Byte(0.1)),
                    Over(Byte(0.9), 128, Byte(0.1)), 255, 2);
  EXPECT_PIXEL_NEAR(PixelGL(tileImage, 140, 100), Over(Byte(0.1), 128, B[0]), Over(Byte(0.2), 128, B[1]),
                    Over(Byte(0.9), 128, B[2]), 255, 2);
  // The outline straddles pixel edges (world points sit on pixel centres), so it shows
  // as two half-covered pixel columns; inside it the background stays.
  EXPECT_PIXEL_NEAR(PixelGL(tileImage, 208, 48), B[0], B[1], B[2], 255, 1);
  EXPECT_NEAR(PixelGL(tileImage, 176, 48)[0], (Byte(0.1) + B[0]) / 2, 2);
  EXPECT_NEAR(PixelGL(tileImage, 177, 48)[0], (Byte(0.1) + B[0]) / 2, 2);

  // Discs: full colour in the middle, the background outside, something between on the
  // edge, anti-aliased.
  EXPECT_PIXEL_NEAR(PixelGL(tileImage, 64, 208), Byte(0.1), Byte(0.7), Byte(0.2), 255, 1);
  EXPECT_PIXEL_NEAR(PixelGL(tileImage, 64, 252), B[0], B[1], B[2], 255, 1);
  int edgeShades = 0;
  for (int k = 0; k < 64; ++k) {
    const double angle = 2 * M_PI * (k + 0.5) / 64;
    const int x = static_cast<int>(std::floor(64 + 40 * std::cos(angle)));
    const int y = static_cast<int>(std::floor(208 + 40 * std::sin(angle)));
    const int green = PixelGL(tileImage, x, y)[1];
    edgeShades += green > Byte(0.7) + 3 && green < B[1] - 3;
  }
  EXPECT_GE(edgeShades, 32) << "the disc's edge is anti-aliased";
  EXPECT_PIXEL_NEAR(PixelGL(tileImage, 176 + 36, 208), Byte(0.2), Byte(0.2), Byte(0.3), 255, 2);
  EXPECT_PIXEL_NEAR(PixelGL(tileImage, 176, 208), B[0], B[1], B[2], 255, 1);
  EXPECT_LT(PixelGL(tileImage, 236, 236)[1], B[1] - 20) << "a disc smaller than a pixel still shows";

  // Sprites: both kinds of alpha end up the same, upright, the marker at the top left.
  for (int dx : {0, 40}) {
    SCOPED_TRACE(dx ? "straight" : "premultiplied");
    EXPECT_PIXEL_NEAR(PixelGL(tileImage, 176 + dx + 16, 88 + 12), 255, 140, 0, 255, 1);
    EXPECT_PIXEL_NEAR(PixelGL(tileImage, 176 + dx + 9, 88 + 21), 200, 0, 0, 255, 1);
    EXPECT_PIXEL_NEAR(PixelGL(tileImage, 176 + dx + 2, 88 + 16), Over(0, 128, B[0]), Over(64, 128, B[1]),
                      Over(255, 128, B[2]), 255, 2);
    EXPECT_PIXEL_NEAR(PixelGL(tileImage, 176 + dx + 1, 88 + 1), B[0], B[1], B[2], 255, 1);
    EXPECT_PIXEL_NEAR(PixelGL(tileImage, 176 + dx + 16, 128 + 12), Over(255, 128, B[0]), Over(140, 128, B[1]),
                      Over(0, 128, B[2]), 255, 2);
    EXPECT_PIXEL_NEAR(PixelGL(tileImage, 176 + dx + 2, 128 + 16), Over(0, 64, B[0]), Over(64, 64, B[1]),
                      Over(255, 64, B[2]), 255, 2);
  }

  // The whole tile as a person saw it when the golden image was made: bottom left the
  // red and the translucent blue rectangle, bottom right a thin dark square outline,
  // top left a green disc and top right a dark ring with a tiny purple dot above it,
  // in the middle right two orange badges with a blue border (premultiplied and
  // straight alpha, alike) and two paler ones at half opacity above them.
  EXPECT_TRUE(testsupport::MatchesGolden(tileImage, ORVANTA_TEST_DATA_DIR "/golden/primitives_tile.png", {2, 16}));

  R_DestroyTexture(c, premultiplied);
  R_DestroyTexture(c, straight);
  R_FreeTile(c, tile);
}

TEST_F(PrimitivesTest, TranslucentPremultipliedSpriteUsesThePremultipliedProgram) {
  ASSERT_TRUE(Init());
  rendertest::Canvas canvas(64, 64);
  const std::vector<uint8_t> badge = BadgePixels();
  r_image image = {badge.data(), 32, 32, 128, true};
  r_texture* t = R_CreateTextureFromImage(c, &image);
  ASSERT_TRUE(t);
  canvas.beginFrame(c, 0, 0, 0, 1);
  R_DrawSprite(c, t, 16, 16, 32, 32, 0.5f);
  EXPECT_EQ(c->currentProgram, c->textureRGBAModulateAlphaPremultipliedProgram.program);
  GLint source = 0, destination = 0;
  glGetIntegerv(GL_BLEND_SRC_RGB, &source);
  glGetIntegerv(GL_BLEND_DST_RGB, &destination);
  EXPECT_EQ(source, GL_ONE);
  EXPECT_EQ(destination, GL_ONE_MINUS_SRC_ALPHA);
  EXPECT_TRUE(c->blendEnabled);
  EXPECT_EQ(t->magFilter, GL_LINEAR) << "frames draw sprites with linear filtering";
  R_EndFrame(c);
  // Half of the blue border (alpha 128) over black: 0.5 * 0.5 of its colour.
  const testsupport::RgbaImage frame = canvas.read();
  const uint8_t* border = PixelGL(frame, 16 + 2, 16 + 16);
  EXPECT_NEAR(border[1], 64 * 128 / 255 / 2, 2);
  EXPECT_NEAR(border[2], 255 * 128 / 255 / 2, 2);
  R_DestroyTexture(c, t);
}

TEST_F(PrimitivesTest, SpriteBatchDrawsEveryPosition) {
  ASSERT_TRUE(Init());
  rendertest::Canvas canvas(64, 16);
  const uint8_t white[4 * 4 * 4] = {255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255,
                                    255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255,
                                    255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255,
                                    255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255};
  r_image image = {white, 4, 4, 16, false};
  r_texture* t = R_CreateTextureFromImage(c, &image);
  canvas.beginFrame(c, 0, 0, 0, 1);
  const float positions[] = {2, 2, 20, 6, 40, 10};
  R_DrawSpriteBatch(c, t, positions, 3, 4, 4, 1);
  EXPECT_FALSE(c->blendEnabled) << "an opaque texture drawn opaque does not blend";
  R_DrawSpriteBatch(c, t, positions, 0, 4, 4, 1);
  R_DrawSpriteBatch(c, nullptr, positions, 3, 4, 4, 1);
  R_EndFrame(c);
  testsupport::RgbaImage frame = canvas.read();
  int lit = 0;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 64; ++x) lit += PixelGL(frame, x, y)[0] == 255;
  EXPECT_EQ(lit, 3 * 16) << "three 4 x 4 sprites and no joining triangles";
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(PixelGL(frame, int(positions[2 * i]), int(positions[2 * i + 1]))[0], 255);
    EXPECT_EQ(PixelGL(frame, int(positions[2 * i]) + 3, int(positions[2 * i + 1]) + 3)[0], 255);
  }
  R_DestroyTexture(c, t);
}

TEST_F(PrimitivesTest, PointSpriteSnapsItsCornerToWholePixels) {
  ASSERT_TRUE(InitTileRenderer(256, 4, 1));
  std::vector<uint8_t> pixels(17 * 17 * 4, 255);
  r_image image = {pixels.data(), 17, 17, 17 * 4, true};
  r_texture* t = R_CreateTextureFromImage(c, &image);
  ASSERT_TRUE(t);
  r_tile* tile = R_AllocTile(c);
  R_SetClearColor(c, 0, 0, 0, 1);
  // 32 world units over 256 pixels: world 12 maps to pixel (12 + 0.5) * 8 = 100.0.
  rendertest::BeginTile(c, tile, 32);
  R_SetTexture(c, t);
  ASSERT_EQ(R_BeginSymbolizer(c, 1), 0);
  R_DrawSpriteAtPoint(c, Vec2Ci{12, 12});
  R_EndSymbolizer(c, false);
  R_SetTexture(c, nullptr);
  R_DrawSpriteAtPoint(c, Vec2Ci{2, 2});  // without a texture nothing
  ASSERT_EQ(R_EndTarget(c, false), 0);

  testsupport::RgbaImage read = rendertest::ReadTexture(tile->texture);
  for (int x = 88; x < 112; ++x) {
    const bool inside = x >= 92 && x < 92 + 17;
    EXPECT_EQ(PixelGL(read, x, 100)[0], inside ? 255 : 0) << "x " << x;
    EXPECT_EQ(PixelGL(read, 100, x)[0], inside ? 255 : 0) << "y " << x;
  }
  EXPECT_EQ(PixelGL(read, 20, 20)[0], 0);
  R_DestroyTexture(c, t);
  R_FreeTile(c, tile);
}

TEST_F(PrimitivesTest, OutlineIncludesTheBoxMaximum) {
  ASSERT_TRUE(InitTileRenderer(256, 4, 1));
  r_tile* tile = R_AllocTile(c);
  R_SetClearColor(c, 0, 0, 0, 1);
  rendertest::BeginTile(c, tile, 32);  // 8 pixels per world unit
  R_SetColor(c, 1, 1, 1, 1);
  // Minimum and maximum x equal: one world unit, 8 pixels wide from pixel 100.
  Bounds2Ci box = {{{12, 12}, {12, 14}}};
  R_DrawRectOutline(c, box);
  ASSERT_EQ(R_EndTarget(c, false), 0);
  testsupport::RgbaImage read = rendertest::ReadTexture(tile->texture);
  const int y = 110;  // half way up the 24-pixel box
  std::string row;
  for (int x = 98; x < 110; ++x) row += PixelGL(read, x, y)[0] == 255 ? '#' : '.';
  EXPECT_EQ(row, "..#......#..");
  R_FreeTile(c, tile);
}

TEST_F(PrimitivesTest, CircleEdgeHasIntermediateAlphaInAFrame) {
  ASSERT_TRUE(Init());
  rendertest::Canvas canvas(128, 128);
  canvas.beginFrame(c, 0, 0, 0, 0);
  R_SetColor(c, 1, 1, 1, 1);
  R_DrawCircle(c, 64, 64, 30, 0);
  R_EndFrame(c);
  testsupport::RgbaImage frame = canvas.read();
  EXPECT_EQ(PixelGL(frame, 64, 64)[3], 255);
  EXPECT_EQ(PixelGL(frame, 64, 64 + 28)[3], 255);
  EXPECT_EQ(PixelGL(frame, 64, 64 + 32)[3], 0);
  int partial = 0;
  for (int k = 0; k < 64; ++k) {
    const double angle = 2 * M_PI * k / 64;
    const int x = static_cast<int>(std::floor(64 + 30 * std::cos(angle)));
    const int y = static_cast<int>(std::floor(64 + 30 * std::sin(angle)));
    const int alpha = PixelGL(frame, x, y)[3];
    partial += alpha > 0 && alpha < 255;
  }
  EXPECT_GT(partial, 48) << "most pixels on the rim are partly covered";
}

TEST_F(PrimitivesTest, UnitCircleIsExactlySymmetric) {
  float unit[64];
  r_unit_circle(unit, 32);
  for (int k = 0; k < 32; ++k) {
    EXPECT_NEAR(unit[2 * k], std::cos(2 * M_PI * k / 32), 1e-6);
    EXPECT_NEAR(unit[2 * k + 1], std::sin(2 * M_PI * k / 32), 1e-6);
    EXPECT_EQ(unit[2 * k], unit[2 * ((32 - k) % 32)]);
    EXPECT_EQ(unit[2 * k + 1], -unit[2 * ((32 - k) % 32) + 1]);
    EXPECT_EQ(unit[2 * ((k + 8) % 32)], -unit[2 * k + 1]);
  }
  EXPECT_EQ(unit[16], 0.f);
  EXPECT_EQ(unit[17], 1.f);
  EXPECT_EQ(unit[32], -1.f);
}

TEST_F(PrimitivesTest, TileDrawsInAFrameWithItsOpacity) {
  ASSERT_TRUE(InitTileRenderer(64, 4, 1));
  r_tile* tile = R_AllocTile(c);
  R_SetClearColor(c, 1, 1, 0, 1);
  rendertest::BeginTile(c, tile, 64);
  ASSERT_EQ(R_EndTarget(c, false), 0);

  rendertest::Canvas canvas(128, 64);
  canvas.beginFrame(c, 0, 0, 0, 1);
  R_DrawTile(c, tile, 0, 0, 64, 64, 1);
  EXPECT_FALSE(c->blendEnabled);
  R_DrawTile(c, tile, 64, 0, 64, 64, 0.5f);
  EXPECT_TRUE(c->blendEnabled);
  R_EndFrame(c);
  testsupport::RgbaImage frame = canvas.read();
  EXPECT_PIXEL_NEAR(PixelGL(frame, 32, 32), 255, 255, 0, 255, 0);
  // Blending applies to the canvas's alpha too: 0.5 + 1 x (1 - 0.5).
  EXPECT_PIXEL_NEAR(PixelGL(frame, 96, 32), 128, 128, 0, 191, 1);
  R_FreeTile(c, tile);
}

}  // namespace
