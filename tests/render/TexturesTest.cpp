// Textures, textures from decoded images, the tile pool and the world-to-pixel transform
// of targets and frames.
#include <gtest/gtest.h>

#include <vector>

#include "render/Primitives.h"
#include "tests/render/RenderTestSupport.h"

namespace {

using rendertest::ContextPtr;
using rendertest::GLTest;
using rendertest::LogCapture;

class TexturesTest : public rendertest::RenderTest {
 protected:
  void SetUp() override {
    RenderTest::SetUp();
    ASSERT_TRUE(Init());
  }
};

TEST_F(TexturesTest, StorageIsPowerOfTwoAndTheRectangleSelectsTheUsedPart) {
  struct Case {
    GLenum format;
    GLint wrapS, wrapT;
    int width, height;
    bool premultiplied;
    int allocWidth, allocHeight;
    uint8_t flags;
  } cases[] = {
      {GL_RGBA, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE, 1, 1, false, 1, 1, R_TEXTURE_HAS_ALPHA},
      {GL_RGBA, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE, 300, 200, true, 512, 256,
       R_TEXTURE_HAS_ALPHA | R_TEXTURE_PREMULTIPLIED},
      {GL_RGB, GL_REPEAT, GL_REPEAT, 64, 32, true, 64, 32, R_TEXTURE_REPEAT_X | R_TEXTURE_REPEAT_Y},
      {GL_ALPHA, GL_REPEAT, GL_REPEAT, 64, 33, false, 64, 64, R_TEXTURE_HAS_ALPHA | R_TEXTURE_REPEAT_X},
      {GL_LUMINANCE_ALPHA, GL_CLAMP_TO_EDGE, GL_REPEAT, 16, 16, false, 16, 16,
       R_TEXTURE_HAS_ALPHA | R_TEXTURE_REPEAT_Y},
      {GL_LUMINANCE, GL_REPEAT, GL_REPEAT, 100, 128, true, 128, 128, R_TEXTURE_REPEAT_Y},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    r_texture* t = R_CreateTexture(ctx.get(), c.format, GL_LINEAR, GL_NEAREST, c.wrapS, c.wrapT, c.width, c.height,
                                   c.premultiplied);
    ASSERT_TRUE(t);
    EXPECT_TRUE(glIsTexture(t->name));
    EXPECT_EQ(t->allocWidth, c.allocWidth);
    EXPECT_EQ(t->allocHeight, c.allocHeight);
    EXPECT_EQ(t->width, c.width);
    EXPECT_EQ(t->height, c.height);
    EXPECT_EQ(t->minS, 0.f);
    EXPECT_EQ(t->minT, 0.f);
    EXPECT_FLOAT_EQ(t->maxS, static_cast<float>(c.width) / c.allocWidth);
    EXPECT_FLOAT_EQ(t->maxT, static_cast<float>(c.height) / c.allocHeight);
    EXPECT_EQ(t->flags, c.flags);
    EXPECT_EQ(t->magFilter, GL_LINEAR);
    EXPECT_EQ(t->minFilter, GL_NEAREST);
    EXPECT_EQ(ctx->boundTexture, t->name);
    const GLuint name = t->name;
    R_DestroyTexture(ctx.get(), t);
    EXPECT_FALSE(glIsTexture(name));
    EXPECT_EQ(ctx->boundTexture, 0u) << "the bound-texture cache forgets a deleted texture";
  }
}

TEST_F(TexturesTest, RefusesBadFormatsAndSizes) {
  EXPECT_FALSE(R_CreateTexture(c, GL_DEPTH_COMPONENT, GL_LINEAR, GL_LINEAR, GL_REPEAT, GL_REPEAT, 4, 4, false));
  EXPECT_FALSE(R_CreateTexture(c, GL_ALPHA - 1, GL_LINEAR, GL_LINEAR, GL_REPEAT, GL_REPEAT, 4, 4, false));
  EXPECT_FALSE(R_CreateTexture(c, GL_LUMINANCE_ALPHA + 1, GL_LINEAR, GL_LINEAR, GL_REPEAT, GL_REPEAT, 4, 4, false));
  EXPECT_FALSE(R_CreateTexture(c, GL_RGBA, GL_LINEAR, GL_LINEAR, GL_REPEAT, GL_REPEAT, 0, 4, false));
  EXPECT_FALSE(R_CreateTexture(c, GL_RGBA, GL_LINEAR, GL_LINEAR, GL_REPEAT, GL_REPEAT, 4, -1, false));
  EXPECT_FALSE(R_CreateTexture(c, GL_RGBA, GL_LINEAR, GL_LINEAR, GL_REPEAT, GL_REPEAT, c->maxTextureSize + 1, 4, false))
      << "storage beyond the GL's limit would sample black";
  R_DestroyTexture(c, nullptr);
  R_UploadTexture(c, nullptr, GL_RGBA, GL_UNSIGNED_BYTE, nullptr, 0, 0, 1, 1);
}

// A 3 x 2 image: top row opaque red, half-transparent green, transparent blue; bottom row
// opaque white, opaque black, quarter-opaque grey.
const uint8_t kImage[] = {
    255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0, 255, 255, 255, 255, 0, 0, 0, 255, 200, 200, 200, 64,
};

TEST_F(TexturesTest, ImageWithAlphaIsPremultipliedAndUpright) {
  r_image image = {kImage, 3, 2, 12, true};
  r_texture* t = R_CreateTextureFromImage(c, &image);
  ASSERT_TRUE(t);
  EXPECT_EQ(t->format, static_cast<GLenum>(GL_RGBA));
  // Repeat wrapping: the height of 2 is already a power of two, the width of 3 is not.
  EXPECT_EQ(t->flags, R_TEXTURE_HAS_ALPHA | R_TEXTURE_PREMULTIPLIED | R_TEXTURE_REPEAT_Y);
  EXPECT_EQ(t->magFilter, GL_NEAREST);
  EXPECT_EQ(t->allocWidth, 4);
  testsupport::RgbaImage read = rendertest::ReadTexture(t);
  // Read back top row first, as the image was given.
  const std::vector<uint8_t> expected = {
      255, 0, 0, 255, 0, 128, 0, 128, 0, 0, 0, 0, 255, 255, 255, 255, 0, 0, 0, 255, 50, 50, 50, 64,
  };
  EXPECT_EQ(read.pixels, expected);
  R_DestroyTexture(c, t);
}

TEST_F(TexturesTest, ImageWithoutAlphaBecomesRGB) {
  // Rows padded to 16 bytes; the fourth byte of each pixel is ignored.
  std::vector<uint8_t> padded = {
      255, 0, 0, 1, 0, 255, 0, 2, 0, 0, 255, 3, 9, 9, 9, 9, 10, 20, 30, 0, 40, 50, 60, 0, 70, 80, 90, 0, 9, 9, 9, 9,
  };
  r_image image = {padded.data(), 3, 2, 16, false};
  r_texture* t = R_CreateTextureFromImage(c, &image);
  ASSERT_TRUE(t);
  EXPECT_EQ(t->format, static_cast<GLenum>(GL_RGB));
  EXPECT_EQ(t->flags & (R_TEXTURE_HAS_ALPHA | R_TEXTURE_PREMULTIPLIED), 0);
  testsupport::RgbaImage read = rendertest::ReadTexture(t);
  const std::vector<uint8_t> expected = {
      255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 10, 20, 30, 255, 40, 50, 60, 255, 70, 80, 90, 255,
  };
  EXPECT_EQ(read.pixels, expected);
  R_DestroyTexture(c, t);

  r_image bad = {padded.data(), 5, 2, 16, false};  // rows shorter than the width
  EXPECT_FALSE(R_CreateTextureFromImage(c, &bad));
  r_image empty = {padded.data(), 0, 2, 16, false};
  EXPECT_FALSE(R_CreateTextureFromImage(c, &empty));
  EXPECT_FALSE(R_CreateTextureFromImage(c, nullptr));
}

TEST_F(TexturesTest, PoolHandsOutItsTilesThenStandaloneOnesAndTakesThemBack) {
  R_SetParam(c, R_PARAM_TILE_POOL_SIZE, 25);
  R_SetParam(c, R_PARAM_TILE_WIDTH, 256);
  R_SetParam(c, R_PARAM_TILE_HEIGHT, 256);
  ASSERT_EQ(R_InitTilePool(c), 0);
  EXPECT_TRUE(log.contains(":::: allocated tile pool of size 25.\n"));

  std::vector<r_tile*> tiles;
  for (int i = 0; i < 25; ++i) {
    r_tile* tile = R_AllocTile(c);
    ASSERT_TRUE(tile);
    EXPECT_EQ(tile->index, i);
    EXPECT_EQ(tile->pool, c);
    EXPECT_EQ(tile->texture->format, static_cast<GLenum>(GL_RGB));
    EXPECT_EQ(tile->texture->width, 256);
    EXPECT_EQ(tile->texture->magFilter, GL_LINEAR);
    tiles.push_back(tile);
  }
  EXPECT_EQ(c->poolUsed, 25);

  // The 26th is standalone, with a texture of the same kind; freeing it deletes it.
  r_tile* extra = R_AllocTile(c);
  ASSERT_TRUE(extra);
  EXPECT_EQ(extra->index, -1);
  EXPECT_EQ(extra->pool, nullptr);
  EXPECT_EQ(extra->texture->format, static_cast<GLenum>(GL_RGB));
  const GLuint extraName = extra->texture->name;
  EXPECT_TRUE(glIsTexture(extraName));
  R_FreeTile(c, extra);
  EXPECT_FALSE(glIsTexture(extraName));

  // A freed entry is the next one handed out.
  r_tile* seventh = tiles[7];
  const GLuint seventhName = seventh->texture->name;
  R_FreeTile(c, seventh);
  EXPECT_EQ(c->poolUsed, 24);
  EXPECT_EQ(seventh->pool, nullptr);
  R_FreeTile(c, seventh);  // a second free is ignored, not pushed twice
  EXPECT_EQ(c->poolUsed, 24);
  EXPECT_TRUE(glIsTexture(seventhName)) << "pool textures stay with the pool";
  EXPECT_EQ(R_AllocTile(c), seventh);
  EXPECT_EQ(seventh->index, 7);
  r_tile* standalone = R_AllocTile(c);  // and then none is left
  EXPECT_EQ(standalone->index, -1);
  R_FreeTile(c, standalone);

  for (r_tile* tile : tiles) R_FreeTile(c, tile);
  EXPECT_EQ(c->poolUsed, 0);
  R_FreeTile(c, nullptr);
}

// A tile freed through the other context once went by address into that context's
// bookkeeping: a pool entry was taken for a standalone tile and handed to free().
TEST_F(TexturesTest, ATileGoesBackToItsOwnPoolWhicheverContextFreesIt) {
  R_SetParam(c, R_PARAM_TILE_POOL_SIZE, 2);
  R_SetParam(c, R_PARAM_TILE_WIDTH, 64);
  R_SetParam(c, R_PARAM_TILE_HEIGHT, 64);
  ASSERT_EQ(R_InitTilePool(c), 0);
  rendertest::LogCapture otherLog;
  rendertest::ContextPtr other = rendertest::InitContext(&otherLog, c);
  ASSERT_TRUE(other);
  r_tile* tile = R_AllocTile(c);
  ASSERT_EQ(tile->pool, c);
  const GLuint name = tile->texture->name;
  R_FreeTile(other.get(), tile);
  EXPECT_EQ(c->poolUsed, 0);
  EXPECT_TRUE(glIsTexture(name));
  R_FreeTile(other.get(), tile);  // twice: ignored
  R_FreeTile(c, tile);
  EXPECT_EQ(c->poolUsed, 0);
  EXPECT_EQ(R_AllocTile(c), tile);
  R_FreeTile(c, tile);
}

TEST_F(TexturesTest, PoolTextureFailureDestroysThePool) {
  R_SetParam(c, R_PARAM_TILE_POOL_SIZE, 3);
  R_SetParam(c, R_PARAM_TILE_WIDTH, 0);  // no tile size set
  R_SetParam(c, R_PARAM_TILE_HEIGHT, 0);
  EXPECT_EQ(R_InitTilePool(c), 1);
  EXPECT_EQ(c->poolSize, 0);
  EXPECT_EQ(c->poolEntries, nullptr);
}

class TargetsTest : public rendertest::RenderTest {};

TEST_F(TargetsTest, RegionOriginMapsToTheFirstPixelCentre) {
  ASSERT_TRUE(InitTileRenderer(512, 4, 1));
  r_tile* tile = R_AllocTile(c);
  ASSERT_EQ(R_BeginTarget(c, tile, 4096, 8192, 511, 511), 0);
  EXPECT_DOUBLE_EQ(c->scaleX, 1);
  EXPECT_DOUBLE_EQ(c->scaleY, 1);
  EXPECT_DOUBLE_EQ((c->offsetX + 4096) * c->scaleX, 0.5);
  EXPECT_DOUBLE_EQ((c->offsetY + 8192) * c->scaleY, 0.5);
  EXPECT_DOUBLE_EQ(c->unitsPerTargetPixel[0], 1);
  EXPECT_DOUBLE_EQ(c->unitsPerRenderPixel[0], 0.25);
  EXPECT_EQ(c->targetSize[0], 512);
  EXPECT_EQ(c->stencilCounter, 0);
  EXPECT_EQ(c->target, tile);
  ASSERT_EQ(R_EndTarget(c, true), 0);
  R_FreeTile(c, tile);

  EXPECT_EQ(R_BeginTarget(c, nullptr, 0, 0, 1, 1), 1);
  R_ShutdownRenderTarget(c);
  r_tile* again = R_AllocTile(c);
  EXPECT_EQ(R_BeginTarget(c, again, 0, 0, 1, 1), 1) << "no render target after shutdown";
  R_FreeTile(c, again);
}

// Ending after a failed begin once resolved the new drawing into the previous tile.
TEST_F(TargetsTest, EndWithoutAnOpenTargetDoesNothing) {
  ASSERT_TRUE(InitTileRenderer(64, 4, 2));
  EXPECT_EQ(R_EndTarget(c, false), 1) << "none begun";
  r_tile* tile = R_AllocTile(c);
  ASSERT_EQ(R_BeginTarget(c, tile, 0, 0, 63, 63), 0);
  ASSERT_EQ(R_EndTarget(c, false), 0);
  ASSERT_EQ(log.finishedTargets.size(), 1u);
  EXPECT_EQ(R_BeginTarget(c, nullptr, 0, 0, 63, 63), 1);
  EXPECT_EQ(R_EndTarget(c, false), 1);
  EXPECT_EQ(log.finishedTargets.size(), 1u);
  R_FreeTile(c, tile);
}

TEST_F(TargetsTest, FrameMapsItsWorldBoundsOntoItsSize) {
  ASSERT_TRUE(Init());
  rendertest::Canvas canvas(64, 32);
  R_SetViewport(c, 0, 0, 64, 32);
  R_SetClearColor(c, 0, 1, 0, 1);
  ASSERT_EQ(R_BeginFrame(c, 0, 0, 64.7f, 32, 1000, 2000, 1128, 2064), 0);
  EXPECT_TRUE(c->inTargetOrFrame);
  EXPECT_FALSE(c->inTileTarget);
  EXPECT_EQ(c->target, nullptr);
  EXPECT_EQ(c->targetSize[0], 64);
  EXPECT_NEAR((c->offsetX + 1128) * c->scaleX, 64.7, 1e-5);
  EXPECT_DOUBLE_EQ((c->offsetY + 2000) * c->scaleY, 0);
  R_EndFrame(c);
  EXPECT_FALSE(c->inTargetOrFrame);
  const testsupport::RgbaImage image = canvas.read();
  EXPECT_PIXEL_NEAR(image.at(10, 10), 0, 255, 0, 255, 0);
}

// A standalone tile still handed out when its context goes (its map view closed while the
// tile rendered) goes with the context; one freed before, through any context, is not
// freed again then.
TEST_F(TexturesTest, StandaloneTilesStillOutGoWithTheContextThatMadeThem) {
  rendertest::LogCapture makerLog;
  rendertest::ContextPtr maker = rendertest::InitContext(&makerLog, c);
  ASSERT_TRUE(maker);
  R_SetParam(maker.get(), R_PARAM_TILE_WIDTH, 64);
  R_SetParam(maker.get(), R_PARAM_TILE_HEIGHT, 64);
  // Without a pool every tile is standalone.
  r_tile* kept = R_AllocTile(maker.get());
  r_tile* freed = R_AllocTile(maker.get());
  ASSERT_TRUE(kept && freed);
  ASSERT_EQ(kept->index, kStandaloneTile);
  const GLuint keptName = kept->texture->name;
  R_FreeTile(c, freed);  // through another context: off its maker's list all the same
  EXPECT_EQ(maker->standaloneTiles, std::vector<r_tile*>{kept});
  EXPECT_TRUE(glIsTexture(keptName));
  maker.reset();  // the leak checker sees the tile record if it stays behind
  EXPECT_FALSE(glIsTexture(keptName));
}

}  // namespace
