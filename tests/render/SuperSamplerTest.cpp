// The super-sampler: its sizes, its generated resolve shader, the framebuffer it builds
// and the resolve into a tile's texture (or none for a cancelled tile).
#include <gtest/gtest.h>

#include <string>

#include "render/Primitives.h"
#include "tests/render/RenderTestSupport.h"

namespace {

using rendertest::ContextPtr;
using rendertest::GLTest;
using rendertest::LogCapture;

class SuperSamplerTest : public rendertest::RenderTest {};

// Restarts one character past each hit, so overlapping occurrences count too.
int CountOf(const std::string& text, const std::string& word) {
  int count = 0;
  for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++count;
  return count;
}

// Calls the generator twice: with no buffer to learn the length, then with a buffer of exactly
// that length. The length includes the terminator, which is checked and then removed so that
// callers compare plain text. The '?' filling makes sure the final zero was written by the
// generator.
std::string FragmentSource(int factor, int allocWidth, int allocHeight) {
  r_super_sampler ss;
  ss.factor = factor;
  ss.allocWidth = allocWidth;
  ss.allocHeight = allocHeight;
  const size_t length = r_ss_fragment_source(&ss, nullptr, 0);
  std::string text(length, '?');
  EXPECT_EQ(r_ss_fragment_source(&ss, text.data(), length), length);
  EXPECT_EQ(text.back(), '\0');
  text.pop_back();
  EXPECT_EQ(text.size() + 1, length);
  return text;
}

// With bilinear filtering, a tap on the corner between samples averages 2 x 2 of them. Factor 4
// therefore needs k = 2 taps per axis, one texel either side of the centre, and its four taps
// cover all 16 samples. The unequal sizes 1024 and 512 show that each axis is divided by its own
// dimension.
TEST(SuperSamplerSource, TapsAverageTheBlockOfEachOutputPixel) {
  const std::string four = FragmentSource(4, 1024, 512);
  EXPECT_EQ(CountOf(four, "texture2D"), 4);
  EXPECT_NE(four.find("  color  = texture2D(s_texture, v_texCoord + vec2(-1./1024., -1./512.));\n"), std::string::npos)
      << four;
  EXPECT_NE(four.find("  color += texture2D(s_texture, v_texCoord + vec2(-1./1024., +1./512.));\n"), std::string::npos);
  EXPECT_NE(four.find("  color += texture2D(s_texture, v_texCoord + vec2(+1./1024., -1./512.));\n"), std::string::npos);
  EXPECT_NE(four.find("  gl_FragColor = color / 4.;\n}\n"), std::string::npos);
  // rfind from position 0 can match only at the start, so this is a prefix check.
  EXPECT_EQ(four.rfind("#ifdef GL_ES\nprecision mediump float;\nprecision mediump sampler2D;\n#endif\n", 0), 0u);

  // Factor 3 also gives k = 2.
  const std::string three = FragmentSource(3, 1024, 1024);
  EXPECT_EQ(CountOf(three, "texture2D"), 4);
  EXPECT_NE(three.find("color / 4.;"), std::string::npos);

  // Factor 6 takes three taps per axis at -2, 0 and +2 texels; nine taps of 2 x 2 samples make up
  // the 36 of the block.
  const std::string six = FragmentSource(6, 2048, 2048);
  EXPECT_EQ(CountOf(six, "texture2D"), 9);
  EXPECT_NE(six.find("vec2(-2./2048., +2./2048.)"), std::string::npos);
  EXPECT_NE(six.find("vec2(+0./2048., +0./2048.)"), std::string::npos);
  EXPECT_NE(six.find("color / 9.;"), std::string::npos);

  // Up to factor 2 a single bilinear tap does it.
  for (int factor : {1, 2}) {
    EXPECT_EQ(FragmentSource(factor, 512, 512),
              "#ifdef GL_ES\nprecision mediump float;\n#endif\nvarying vec2 v_texCoord;\nuniform sampler2D "
              "s_texture;\nvoid main()\n{\n  gl_FragColor = texture2D(s_texture, v_texCoord);\n}\n");
  }

  // A buffer too small is not written.
  r_super_sampler ss;
  ss.factor = 4;
  ss.allocWidth = ss.allocHeight = 1024;
  char small[8] = "unused";
  // The return value is the length needed, even when nothing could be written.
  EXPECT_GT(r_ss_fragment_source(&ss, small, sizeof small), sizeof small);
  EXPECT_STREQ(small, "unused");
}

// The used size is tile size times factor, and the allocation is the next power of two: 768 x 2 =
// 1536 is held in 2048. A size that is refused must leave all sizes at 0 and no target state
// behind.
TEST_F(SuperSamplerTest, SizesFollowTileSizeAndFactor) {
  struct Case {
    int tileSize, samples, result, width, allocWidth;
  } cases[] = {
      {256, 4, 0, 1024, 1024}, {768, 2, 0, 1536, 2048}, {512, 2, 0, 1024, 1024}, {768, 4, 1, 0, 0},  // 3072 is too big
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.tileSize) + " x " + std::to_string(c.samples));
    // Each case has its own log and context, hiding the fixture's, so no settings carry over. The
    // log is declared first and so outlives the context that reports to it.
    LogCapture log;
    ContextPtr ctx = rendertest::InitContext(&log);
    ASSERT_TRUE(ctx);
    R_SetParam(ctx.get(), R_PARAM_SAMPLES, c.samples);
    for (int name : {R_PARAM_TILE_WIDTH, R_PARAM_TILE_HEIGHT, R_PARAM_TARGET_WIDTH, R_PARAM_TARGET_HEIGHT})
      R_SetParam(ctx.get(), name, c.tileSize);
    EXPECT_EQ(R_InitRenderTarget(ctx.get()), c.result);
    const r_super_sampler& ss = ctx->superSampler;
    EXPECT_EQ(ss.width, c.width);
    EXPECT_EQ(ss.height, c.width);
    EXPECT_EQ(ss.allocWidth, c.allocWidth);
    if (c.result != 0) {
      EXPECT_TRUE(log.contains("_r_ss_init: super-sampler too big.\n"));
      EXPECT_EQ(ctx->framebuffer, 0u) << "no framebuffer is left behind";
      EXPECT_FALSE(ctx->targetBegin || ctx->targetEnd || ctx->targetDestroy);
      EXPECT_FALSE(ctx->hasStencilBuffer);
      continue;
    }
    // The fraction of the allocated width in use, for example 1536 / 2048 = 0.75.
    EXPECT_FLOAT_EQ(ss.maxS, static_cast<float>(c.width) / c.allocWidth);
    EXPECT_NE(ctx->framebuffer, 0u);
    EXPECT_TRUE(ctx->hasStencilBuffer);
    EXPECT_NE(ss.vertexArray, 0u) << "Mesa offers vertex-array objects";
    glBindFramebuffer(GL_FRAMEBUFFER, ss.framebuffer);
    EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    glBindFramebuffer(GL_FRAMEBUFFER, 0);

    // Shutting down must clear the handles and the target callbacks, not just delete the GL
    // objects.
    R_ShutdownRenderTarget(ctx.get());
    EXPECT_EQ(ctx->framebuffer, 0u);
    EXPECT_EQ(ctx->superSampler.texture, 0u);
    EXPECT_FALSE(ctx->targetBegin);
  }
}

TEST_F(SuperSamplerTest, ResolveFillsTheTileAndCancelLeavesItAlone) {
  ASSERT_TRUE(InitTileRenderer(256, 4, 2));
  r_tile* tile = R_AllocTile(c);
  // Only the address matters: it must come back unchanged from the tile in the finished list.
  int owner = 0;
  R_SetTargetUser(tile, &owner);

  R_SetClearColor(c, 0, 0, 0, 1);
  rendertest::BeginTile(c, tile, 256);
  EXPECT_TRUE(c->inTileTarget && c->inTargetOrFrame);
  R_SetColor(c, 1, 0, 0, 1);
  R_FillRect(c, 0, 0, 256, 256);
  ASSERT_EQ(R_EndTarget(c, false), 0);
  EXPECT_FALSE(c->inTileTarget || c->inTargetOrFrame);
  ASSERT_EQ(log.finishedTargets, std::vector<r_tile*>{tile});
  EXPECT_EQ(R_GetTargetUser(log.finishedTargets[0]), &owner);

  testsupport::RgbaImage red = rendertest::ReadTexture(tile->texture);
  // Every fifth pixel each way is enough for a flat colour. The tolerance is 0 because all samples
  // of a block are equal, so averaging must not change them.
  for (int y = 0; y < 256; y += 5)
    for (int x = 0; x < 256; x += 5) EXPECT_PIXEL_NEAR(red.at(x, y), 255, 0, 0, 255, 0);

  // The same tile is begun again without being freed, so its texture still holds red that a
  // wrongly resolved blue would overwrite.
  rendertest::BeginTile(c, tile, 256);
  R_SetColor(c, 0, 0, 1, 1);
  R_FillRect(c, 0, 0, 256, 256);
  ASSERT_EQ(R_EndTarget(c, true), 0);
  EXPECT_EQ(log.finishedTargets.size(), 1u) << "a cancelled tile reports nothing";
  EXPECT_EQ(rendertest::ReadTexture(tile->texture).pixels, red.pixels);
  R_FreeTile(c, tile);
}

// At factor 4 a sample is 0.25 units wide, so the first bar fills sample column 9 and the second
// columns 20 and 21. The averages are 255 / 4 = 63.75, about 64, and 255 / 2 = 127.5, about 128.
TEST_F(SuperSamplerTest, AveragesEachBlockOfSamples) {
  ASSERT_TRUE(InitTileRenderer(16, 4, 1));
  r_tile* tile = R_AllocTile(c);
  R_SetClearColor(c, 0, 0, 0, 1);
  rendertest::BeginTile(c, tile, 16);
  // A quarter-pixel-wide white bar at x = 2.25..2.5 covers one of four sample columns of
  // tile pixel 2; a bar over 5.0..5.5 covers two.
  R_SetColor(c, 1, 1, 1, 1);
  R_FillRect(c, 2.25f, 0, 0.25f, 16);
  R_FillRect(c, 5.0f, 0, 0.5f, 16);
  ASSERT_EQ(R_EndTarget(c, false), 0);
  testsupport::RgbaImage image = rendertest::ReadTexture(tile->texture);
  EXPECT_NEAR(image.at(2, 8)[0], 64, 1);
  EXPECT_NEAR(image.at(5, 8)[0], 128, 1);
  // The neighbouring pixels must be exactly 0, which shows that no tap reaches into the block of
  // another pixel.
  EXPECT_EQ(image.at(1, 8)[0], 0);
  EXPECT_EQ(image.at(3, 8)[0], 0);
  EXPECT_EQ(image.at(6, 8)[0], 0);
  R_FreeTile(c, tile);
}

}  // namespace
