// Filled polygons in world coordinates: holes, translucent overlaps, the three pattern
// paths and the tessellator's error names, drawn into pool tiles and read back.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "render/Fill.h"
#include "tests/render/RenderTestSupport.h"

namespace {

using rendertest::Byte;
using rendertest::PixelGL;

using Ring = std::vector<Vec2Ci>;

// The non-const reference keeps a temporary ring from being passed: the path is built from a
// pointer to the ring's own points and their count.
Path<unsigned int> PathOf(Ring& ring) { return {ring.data(), ring.size()}; }

// Takes the ring by value and returns the same points in opposite order, which flips the winding
// and leaves the covered area as it was.
Ring Reversed(Ring ring) { return Ring(ring.rbegin(), ring.rend()); }

// A square ring, counter-clockwise.
Ring Square(unsigned x, unsigned y, unsigned size) {
  // Square(48, 48, 32) gives (48,48), (80,48), (80,80), (48,80). The first point is not repeated
  // at the end.
  return {{x, y}, {x + size, y}, {x + size, y + size}, {x, y + size}};
}

class FillTest : public rendertest::RenderTest {
 protected:
  // Runs one whole batch: begin, fill, end. The rings are only pointed at, so they must outlive
  // the call. ASSERT_EQ in a helper returns from the helper alone; if the batch does not begin,
  // the calling test goes on and its pixel checks run on an unfilled tile.
  void Fill(int type, std::vector<Ring>& outer, std::vector<Ring>& inner) {
    std::vector<Path<unsigned int>> outerPaths, innerPaths;
    for (Ring& r : outer) outerPaths.push_back(PathOf(r));
    for (Ring& r : inner) innerPaths.push_back(PathOf(r));
    ASSERT_EQ(R_BeginSymbolizer(c, type), 0);
    R_FillPolygons(c, outerPaths.data(), static_cast<int>(outerPaths.size()), innerPaths.data(),
                   static_cast<int>(innerPaths.size()));
    R_EndSymbolizer(c, false);
  }
};

// The outer square spans 16 to 112 and the hole 48 to 80. The probes lie in the band between them
// at (24,24) and (100,64), in the hole at (64,64), and outside the outer square at (8,64) and
// (120,120).
TEST_F(FillTest, HoleShowsTheBackgroundWhicheverWayTheRingsAreStored) {
  ASSERT_TRUE(InitTileRenderer(128, 1, 1));
  struct Case {
    const char* name;
    bool outerReversed, innerReversed;
  };
  // Two cases give both rings the same winding and one gives them opposite windings, so a fill
  // that told holes apart by orientation alone would fail at least one of them.
  for (const Case& k : {Case{"both counter-clockwise", false, false}, Case{"both clockwise", true, true},
                        Case{"as drawn", false, true}}) {
    SCOPED_TRACE(k.name);
    r_tile* tile = BeginWhiteTile(128);
    R_SetColor(c, 0.8f, 0.1f, 0.1f, 1);
    std::vector<Ring> outer = {Square(16, 16, 96)};
    std::vector<Ring> inner = {Square(48, 48, 32)};
    if (k.outerReversed) outer[0] = Reversed(outer[0]);
    if (k.innerReversed) inner[0] = Reversed(inner[0]);
    Fill(4, outer, inner);
    const testsupport::RgbaImage image = EndTile(tile);
    // Filled pixels may be off by 1 from rounding the colour; the untouched background below must
    // match exactly.
    EXPECT_PIXEL_NEAR(PixelGL(image, 24, 24), Byte(0.8), Byte(0.1), Byte(0.1), 255, 1);
    EXPECT_PIXEL_NEAR(PixelGL(image, 100, 64), Byte(0.8), Byte(0.1), Byte(0.1), 255, 1);
    {
      SCOPED_TRACE("the hole");
      EXPECT_PIXEL_NEAR(PixelGL(image, 64, 64), 255, 255, 255, 255, 0);
    }
    EXPECT_PIXEL_NEAR(PixelGL(image, 8, 64), 255, 255, 255, 255, 0);
    EXPECT_PIXEL_NEAR(PixelGL(image, 120, 120), 255, 255, 255, 255, 0);
  }
}

TEST_F(FillTest, RingsOfThreeAndMorePointsFillTheirArea) {
  ASSERT_TRUE(InitTileRenderer(64, 1, 1));
  r_tile* tile = BeginWhiteTile(64);
  R_SetColor(c, 0, 0, 0, 1);
  // Four rings go into one call, one in each quarter of the tile, so the short ring also has to
  // leave its neighbours intact.
  std::vector<Ring> outer = {
      {{4, 4}, {28, 4}, {4, 28}},                          // a triangle, drawn without the tessellator
      Reversed({{36, 4}, {60, 4}, {60, 28}, {36, 28}}),    // clockwise
      {{4, 36}, {28, 36}},                                 // too short: nothing
      {{36, 36}, {60, 36}, {60, 60}, {48, 48}, {36, 60}},  // concave
  };
  std::vector<Ring> none;
  Fill(4, outer, none);
  const testsupport::RgbaImage image = EndTile(tile);
  // Black on white differs in every channel, so red alone decides. The triangle's slanted edge is
  // x + y = 32: (8,8) sums to 16 and is inside, (24,24) sums to 48 and is outside.
  EXPECT_LT(PixelGL(image, 8, 8)[0], 10);
  EXPECT_GT(PixelGL(image, 24, 24)[0], 250) << "beyond the triangle's slanted edge";
  EXPECT_LT(PixelGL(image, 50, 20)[0], 10);
  EXPECT_GT(PixelGL(image, 16, 48)[0], 250);
  EXPECT_LT(PixelGL(image, 40, 40)[0], 10);
  EXPECT_GT(PixelGL(image, 48, 56)[0], 250) << "the concave notch";
}

TEST_F(FillTest, TranslucentOverlapIsBlendedOnceAndASecondBatchBlendsAgain) {
  ASSERT_TRUE(InitTileRenderer(128, 1, 1));
  r_tile* tile = BeginWhiteTile(128);
  // Half-transparent blue over white leaves blue at 255 and halves red and green, so those two
  // channels count how often a pixel was blended.
  R_SetColor(c, 0, 0, 1, 0.5f);
  // Two parts of one multipolygon that overlap, and a pentagram whose points wind once
  // and whose middle winds twice.
  std::vector<Ring> outer = {Square(8, 8, 48), Square(32, 32, 48)};
  std::vector<Ring> none;
  Fill(4, outer, none);
  Ring star;
  for (int k = 0; k < 5; ++k) {
    // Steps of 4/5 pi, 144 degrees, join every second corner of a pentagon; five of them make two
    // full turns, which is why the middle winds twice. The first point is at 90 degrees, (96,124),
    // so the probe at (96,120) lies just below that tip.
    const double angle = M_PI / 2 + k * 4 * M_PI / 5;
    star.push_back(
        {static_cast<unsigned>(96 + 28 * std::cos(angle)), static_cast<unsigned>(96 + 28 * std::sin(angle))});
  }
  std::vector<Ring> stars = {star};
  Fill(4, stars, none);
  // A second batch over the lower square.
  std::vector<Ring> again = {Square(8, 8, 16)};
  Fill(4, again, none);
  const testsupport::RgbaImage image = EndTile(tile);

  // Each blend halves what is left of the white: 1 to 0.5, then 0.5 to 0.25.
  const int once = Byte(0.5), twice = Byte(0.25);
  EXPECT_PIXEL_NEAR(PixelGL(image, 40, 20), once, once, 255, 255, 2);
  {
    SCOPED_TRACE("overlap of the two parts");
    EXPECT_PIXEL_NEAR(PixelGL(image, 44, 44), once, once, 255, 255, 2);
  }
  {
    SCOPED_TRACE("middle of the pentagram");
    EXPECT_PIXEL_NEAR(PixelGL(image, 96, 96), once, once, 255, 255, 2);
  }
  {
    SCOPED_TRACE("point of the pentagram");
    EXPECT_PIXEL_NEAR(PixelGL(image, 96, 120), once, once, 255, 255, 2);
  }
  {
    SCOPED_TRACE("the second batch");
    EXPECT_PIXEL_NEAR(PixelGL(image, 12, 12), twice, twice, 255, 255, 2);
  }
}

// A pattern of two colours, neither of them white, as a texture of the given size and
// wrapping.
r_texture* CheckerTexture(r_context_t* ctx, int width, int height, GLint wrap) {
  // Nearest filtering returns texels unmixed, which lets the tests compare pattern colours
  // exactly. The caller destroys the texture.
  r_texture* t = R_CreateTexture(ctx, GL_RGBA, GL_NEAREST, GL_NEAREST, wrap, wrap, width, height, false);
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      uint8_t* p = &pixels[(static_cast<size_t>(y) * width + x) * 4];
      // Dark where exactly one of the two halves applies, giving 2 x 2 blocks over the whole
      // texture. At 8 x 8, texel (0,0) is in both lower halves and light, (4,0) is in one and
      // dark, (4,4) is in neither and light.
      const bool dark = (x < width / 2) != (y < height / 2);
      p[0] = dark ? 40 : 200, p[1] = dark ? 90 : 160, p[2] = dark ? 30 : 60, p[3] = 255;
    }
  R_UploadTexture(ctx, t, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data(), 0, 0, width, height);
  return t;
}

TEST_F(FillTest, EveryPatternPathFillsTheSameArea) {
  ASSERT_TRUE(InitTileRenderer(128, 1, 1));
  struct Case {
    const char* name;
    int width, height;
    GLint wrap;
    uint8_t repeatFlags;
  };
  // With GL_REPEAT the expected flag is set for a side of 8 and missing for a side of 6, though
  // the wrap mode is the same for both sides. The clamped textures expect no flag.
  const Case cases[] = {
      {"power of two, repeating", 8, 8, GL_REPEAT, R_TEXTURE_REPEAT_X | R_TEXTURE_REPEAT_Y},
      {"repeating in x only", 8, 6, GL_REPEAT, R_TEXTURE_REPEAT_X},
      {"repeating in y only", 6, 8, GL_REPEAT, R_TEXTURE_REPEAT_Y},
      {"not a power of two", 6, 6, GL_CLAMP_TO_EDGE, 0},
      {"taller than wide", 6, 20, GL_CLAMP_TO_EDGE, 0},
  };
  // The mask of the first case is the reference for the later ones, so a wrong first case shows up
  // as failures in the others.
  std::vector<bool> firstCoverage;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    r_texture* texture = CheckerTexture(c, k.width, k.height, k.wrap);
    ASSERT_TRUE(texture);
    // Masked, so that other bits in the flags do not matter.
    EXPECT_EQ(texture->flags & (R_TEXTURE_REPEAT_X | R_TEXTURE_REPEAT_Y), k.repeatFlags);
    r_tile* tile = BeginWhiteTile(128);
    // The fill colour must not show: only the pattern does.
    R_SetColor(c, 1, 0, 1, 1);
    R_SetTexture(c, texture);
    // A concave outline with a notch at (64,70), and a hole from (80,40) to (96,56) whose centre
    // is probed below.
    std::vector<Ring> outer = {{{10, 12}, {115, 20}, {100, 110}, {64, 70}, {20, 100}}};
    std::vector<Ring> inner = {Reversed(Square(80, 40, 16))};
    Fill(5, outer, inner);
    R_SetTexture(c, nullptr);
    const testsupport::RgbaImage image = EndTile(tile);
    R_DestroyTexture(c, texture);

    std::vector<bool> coverage;
    int patternPixels = 0, stray = 0;
    for (int y = 0; y < 128; ++y)
      for (int x = 0; x < 128; ++x) {
        const uint8_t* p = PixelGL(image, x, y);
        const bool white = p[0] == 255 && p[1] == 255 && p[2] == 255;
        // Red and green are enough to tell both pattern colours from each other and from white.
        // The magenta fill colour or a blended edge pixel matches neither test and counts as
        // stray.
        const bool pattern = (p[0] == 40 && p[1] == 90) || (p[0] == 200 && p[1] == 160);
        coverage.push_back(!white);
        patternPixels += pattern;
        stray += !white && !pattern;
      }
    EXPECT_EQ(stray, 0) << "pixels neither background nor pattern";
    // The outline encloses 6835 square units and the hole takes away 256, leaving about 6579
    // pixels; 4000 is a loose lower bound that rules out a mostly empty tile.
    EXPECT_GT(patternPixels, 4000);
    EXPECT_TRUE(PixelGL(image, 88, 48)[0] == 255) << "the hole";
    if (firstCoverage.empty())
      firstCoverage = coverage;
    else
      EXPECT_TRUE(coverage == firstCoverage) << "the covered area differs from the first pattern's";
  }
}

TEST_F(FillTest, RepeatingPatternFollowsTheWorldGridAcrossTiles) {
  ASSERT_TRUE(InitTileRenderer(64, 1, 1));
  r_texture* texture = CheckerTexture(c, 8, 8, GL_REPEAT);
  // The same world square seen from two tiles whose regions start 4 units apart: the
  // pattern at a world point is the same in both.
  testsupport::RgbaImage images[2];
  for (int i = 0; i < 2; ++i) {
    r_tile* tile = R_AllocTile(c);
    R_SetClearColor(c, 1, 1, 1, 1);
    // The target is begun by hand because the region's origin has to differ between the two tiles:
    // x starts at 1000, then at 1004.
    ASSERT_EQ(R_BeginTarget(c, tile, 1000 + 4 * i, 1000, 63, 63), 0);
    R_SetTexture(c, texture);
    // Spans 900 to 1200, far past both regions, so no edge of the polygon enters the comparison.
    std::vector<Ring> outer = {Square(900, 900, 300)};
    std::vector<Ring> none;
    Fill(5, outer, none);
    R_SetTexture(c, nullptr);
    images[i] = EndTile(tile);
  }
  R_DestroyTexture(c, texture);
  int compared = 0, equal = 0;
  for (int y = 0; y < 64; ++y)
    for (int x = 8; x < 56; ++x) {
      ++compared;
      // Pixel x + 4 of the first tile and pixel x of the second are both world x 1004 + x. The
      // shift is half the texture's width of 8, so a pattern anchored to the tile's corner would
      // compare opposite colours here.
      equal += std::memcmp(PixelGL(images[0], x + 4, y), PixelGL(images[1], x, y), 4) == 0;
    }
  // 64 rows of 48 columns make 3072 comparisons, of which at least 2918 must agree; the slack
  // allows for rounding where blocks meet.
  EXPECT_GE(equal, compared * 95 / 100);
}

TEST_F(FillTest, NothingIsDrawnOutsideABatchOrWhenThePatternCellIsEmpty) {
  ASSERT_TRUE(InitTileRenderer(64, 1, 1));
  r_texture* texture = CheckerTexture(c, 8, 8, GL_REPEAT);
  r_tile* tile = BeginWhiteTile(64);
  R_SetColor(c, 0, 0, 0, 1);
  std::vector<Ring> outer = {Square(4, 4, 56)};
  Path<unsigned int> path = PathOf(outer[0]);
  // Called directly, since the Fill helper would begin a batch first.
  R_FillPolygons(c, &path, 1, nullptr, 0);
  // A sprite scale of 0 leaves no pattern cell: the batch does not begin.
  R_SetTexture(c, texture);
  R_SetSpriteScale(c, 0);
  EXPECT_NE(R_BeginSymbolizer(c, 5), 0);
  // The begin above failed, so this fill and the end after it must both be harmless without an
  // open batch.
  R_FillPolygons(c, &path, 1, nullptr, 0);
  R_EndSymbolizer(c, false);
  R_SetSpriteScale(c, 1);
  R_SetTexture(c, nullptr);
  const testsupport::RgbaImage image = EndTile(tile);
  R_DestroyTexture(c, texture);
  // Both the black fill and the pattern would lower red below 255. ASSERT stops at the first wrong
  // pixel instead of reporting up to 4096 of them.
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) ASSERT_EQ(PixelGL(image, x, y)[0], 255) << x << "," << y;
}

// Needs no renderer, hence no fixture. Codes without a name give null: 100159 is one past the last
// tessellator code tested, and 1280 is GL_INVALID_ENUM, an error of GL and not of GLU.
TEST(GLUErrorNames, TableOfNames) {
  EXPECT_STREQ(r_glu_error_name(0), "GL_NO_ERROR");
  EXPECT_STREQ(r_glu_error_name(100151), "GLU_TESS_MISSING_BEGIN_POLYGON");
  EXPECT_STREQ(r_glu_error_name(100156), "GLU_TESS_NEED_COMBINE_CALLBACK");
  EXPECT_STREQ(r_glu_error_name(100158), "GLU_TESS_ERROR8");
  EXPECT_STREQ(r_glu_error_name(100902), "GLU_OUT_OF_MEMORY");
  EXPECT_STREQ(r_glu_error_name(100904), "GLU_INVALID_OPERATION");
  EXPECT_EQ(r_glu_error_name(100159), nullptr);
  EXPECT_EQ(r_glu_error_name(1280), nullptr);
}

}  // namespace
