// Opaque fills and strokes of consecutive batches gathered into one draw: the order of the
// objects, and everything that must see them drawn first (translucent batches, a clip, a
// cancelled target), read back from pool tiles.
#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "render/Fill.h"
#include "render/Fonts.h"
#include "render/Lines.h"
#include "tests/render/RenderTestSupport.h"

namespace {

using rendertest::Byte;
using rendertest::PixelGL;

// An opaque colour expected at a pixel (y counted from the bottom row).
struct ColorAt {
  // Goes into the failure trace, so a wrong pixel is reported by what it should show.
  const char* name;
  int x, y, r, g, b;
};

// Alpha must be 255 within the same tolerance of 1, so a case also fails if its pixel is not
// opaque.
void ExpectColors(const testsupport::RgbaImage& image, std::initializer_list<ColorAt> cases) {
  for (const ColorAt& k : cases) {
    SCOPED_TRACE(k.name);
    EXPECT_PIXEL_NEAR(PixelGL(image, k.x, k.y), k.r, k.g, k.b, 255, 1);
  }
}

class SolidBatchTest : public rendertest::RenderTest {
 protected:
  // A square of world units, counter-clockwise, as one polygon batch.
  void FillSquare(unsigned x, unsigned y, unsigned size) {
    // The corners lie at x and x + size, so FillSquare(8, 8, 40) covers 8 to 48 on both axes.
    std::vector<Vec2Ci> ring = {{x, y}, {x + size, y}, {x + size, y + size}, {x, y + size}};
    const Path<unsigned int> path{ring.data(), ring.size()};
    ASSERT_EQ(R_BeginSymbolizer(c, 4), 0);
    R_FillPolygons(c, &path, 1, nullptr, 0);
    R_EndSymbolizer(c, false);
  }
  // The stroke runs from x = 4 to 60 and is centred on y: width 6 at y = 30 covers 27 to 33. It
  // takes the current colour, so callers set that first.
  void StrokeRow(float y, float width) {
    R_SetLineWidth(c, width);
    const float points[] = {4, y, 60, y};
    ASSERT_EQ(R_BeginSymbolizer(c, 2), 0);
    R_StrokePolyline(c, points, 2);
    R_EndSymbolizer(c, false);
  }
};

// The shapes overlap in pairs, so a wrong order shows as a wrong colour: the line crosses the
// first square, and the second square, 40 to 60 by 20 to 40, covers part of the line.
TEST_F(SolidBatchTest, OpaqueBatchesOfDifferentColoursAreGatheredAndKeepTheirOrder) {
  ASSERT_TRUE(InitTileRenderer(64, 1, 1));
  r_tile* tile = BeginWhiteTile(64);
  R_SetColor(c, 1, 0, 0, 1);
  FillSquare(8, 8, 40);
  R_SetColor(c, 0, 0, 1, 1);
  StrokeRow(30, 6);
  R_SetColor(c, 0, 1, 0, 1);
  FillSquare(40, 20, 20);
  // Three batches and not a draw yet: all of them wait in one list of triangles.
  EXPECT_GE(c->solid.vertices.size(), 3u * 3);
  const testsupport::RgbaImage image = EndTile(tile);
  // Ending the target must have drawn the waiting triangles and emptied the list.
  EXPECT_TRUE(c->solid.vertices.empty());

  ExpectColors(image, {
                          {"the first fill", 20, 15, 255, 0, 0},
                          {"the line over the first fill", 20, 30, 0, 0, 255},
                          {"the second fill over the line", 50, 30, 0, 255, 0},
                          {"the line past the fills", 5, 30, 0, 0, 255},
                          {"nothing", 4, 58, 255, 255, 255},
                      });
}

// The gathered red has to reach the target before the blue blends. Half blue over red gives (128,
// 0, 128); had the blue blended over the white background instead, green would be about 128 too.
TEST_F(SolidBatchTest, TranslucentBatchBlendsOverTheGatheredFill) {
  ASSERT_TRUE(InitTileRenderer(64, 1, 1));
  r_tile* tile = BeginWhiteTile(64);
  R_SetColor(c, 1, 0, 0, 1);
  FillSquare(0, 0, 63);
  R_SetColor(c, 0, 0, 1, 0.5f);
  StrokeRow(30, 6);
  const testsupport::RgbaImage image = EndTile(tile);
  EXPECT_PIXEL_NEAR(PixelGL(image, 20, 10), 255, 0, 0, 255, 1);
  // Byte(0.5) is 127.5 + 0.5 = 128; the tolerance of 2 leaves room for rounding in the blend.
  EXPECT_PIXEL_NEAR(PixelGL(image, 20, 30), Byte(0.5), 0, Byte(0.5), 255, 2);
}

TEST_F(SolidBatchTest, ClipSetAfterGatheringLeavesEarlierFillsWhole) {
  ASSERT_TRUE(InitTileRenderer(64, 1, 1));
  r_tile* tile = BeginWhiteTile(64);
  R_SetColor(c, 1, 0, 0, 1);
  FillSquare(0, 0, 63);
  // The box covers 16 to 32 on both axes. The red square is still waiting at this point, so it
  // must be drawn before the clip takes effect, or pixels (4, 4) and (40, 40) would stay white.
  ASSERT_EQ(R_SetClip(c, 16, 16, 16, 16), 0);
  R_SetColor(c, 0, 0, 1, 1);
  FillSquare(0, 0, 63);
  R_ClearClip(c);
  R_SetColor(c, 0, 1, 0, 1);
  // Covers y = 54 to 58, wholly outside the former clip box, so it shows only if clearing the clip
  // worked.
  StrokeRow(56, 4);
  const testsupport::RgbaImage image = EndTile(tile);
  EXPECT_PIXEL_NEAR(PixelGL(image, 4, 4), 255, 0, 0, 255, 1);
  EXPECT_PIXEL_NEAR(PixelGL(image, 24, 24), 0, 0, 255, 255, 1);
  EXPECT_PIXEL_NEAR(PixelGL(image, 40, 40), 255, 0, 0, 255, 1);
  {
    SCOPED_TRACE("a stroke after the clip is cleared is not clipped");
    EXPECT_PIXEL_NEAR(PixelGL(image, 8, 56), 0, 255, 0, 255, 1);
  }
}

TEST_F(SolidBatchTest, CancelledTileLeavesNothingForTheNext) {
  ASSERT_TRUE(InitTileRenderer(64, 1, 2));
  r_tile* cancelled = BeginWhiteTile(64);
  R_SetColor(c, 1, 0, 0, 1);
  FillSquare(0, 0, 63);
  // Cancelling must drop the gathered red square, not keep it for later. Anything left in the list
  // would be drawn into the next tile and turn its white pixel at (10, 10) red.
  EXPECT_EQ(R_EndTarget(c, true), 0);
  EXPECT_TRUE(c->solid.vertices.empty());
  R_FreeTile(c, cancelled);

  r_tile* tile = BeginWhiteTile(64);
  R_SetColor(c, 0, 0, 1, 1);
  StrokeRow(30, 4);
  const testsupport::RgbaImage image = EndTile(tile);
  EXPECT_PIXEL_NEAR(PixelGL(image, 10, 10), 255, 255, 255, 255, 1);
  EXPECT_PIXEL_NEAR(PixelGL(image, 10, 30), 0, 0, 255, 255, 1);
}

// Two text batches wait together; a fill after them covers them, a line before them lies
// beneath them.
TEST_F(SolidBatchTest, GatheredTextKeepsItsPlaceBetweenSolidDraws) {
  ASSERT_TRUE(InitTileRenderer(64, 1, 1));
  R_RegisterFontFile(c, "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  r_font* font = R_CreateFontFromName(c, "DejaVu Sans Book", 40, 40);
  // Stops the test here if the font was not found, before a null font is used for drawing.
  ASSERT_TRUE(font);
  const float identity[4] = {1, 0, 0, 1};
  r_tile* tile = BeginWhiteTile(64);
  R_SetColor(c, 0, 1, 0, 1);
  // Covers y = 14 to 26, so the text pixels checked at y = 20 lie on the line and would be green
  // if the text were drawn first.
  StrokeRow(20, 12);
  R_SetHaloRadius(c, 0);
  for (float x : {2.0f, 32.0f}) {
    R_SetColor(c, 0, 0, 0, 1);
    ASSERT_EQ(R_BeginSymbolizer(c, 8), 0);
    R_DrawCharTransform(c, font, 0x2588, identity, x, 4);  // a full block
    R_EndSymbolizer(c, false);
  }
  EXPECT_FALSE(c->text->gathered.empty()) << "the text of both batches waits";
  R_SetColor(c, 1, 0, 0, 1);
  // Spans x = 40 to 63 and y = 0 to 23. It hides the second block at (50, 10) but leaves it
  // visible at (36, 20), so one glyph proves both its neighbours in the order.
  FillSquare(40, 0, 23);
  const testsupport::RgbaImage image = EndTile(tile);
  // Destroyed only after the tile has ended, when the gathered text that uses the font has been
  // drawn.
  R_DestroyFont(c, font);
  ExpectColors(image, {
                          {"the first batch's text over the line", 10, 20, 0, 0, 0},
                          {"the second batch's text over the line", 36, 20, 0, 0, 0},
                          {"the fill over the second batch's text", 50, 10, 255, 0, 0},
                      });
}

}  // namespace
