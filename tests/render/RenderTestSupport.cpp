/*
 * Turns GL and render-context set-up into a few calls for the tests, and GL output into images
 * they can check. SetUp makes a GL context current; Init or InitTileRenderer then builds a render
 * context whose log and finished-target callbacks append to a LogCapture. That context is handed
 * the LogCapture's address as user data, so the LogCapture has to outlive it. Tiles are read back
 * through a temporary framebuffer and frames through a Canvas, both ending in ReadFramebuffer,
 * which flips GL's bottom-up rows.
 */
#include "tests/render/RenderTestSupport.h"

#include <algorithm>
#include <cstdio>

namespace rendertest {

void LogCapture::Log(void* userData, r_context_t*, const char* format, va_list args) {
  // vsnprintf cuts a longer line to 16383 characters and still terminates it.
  char buffer[16384];
  std::vsnprintf(buffer, sizeof buffer, format, args);
  static_cast<LogCapture*>(userData)->lines.emplace_back(buffer);
}

void LogCapture::TargetFinished(void* userData, r_context_t*, r_tile* target) {
  static_cast<LogCapture*>(userData)->finishedTargets.push_back(target);
}

// Compares whole lines, so the text searched for must include the trailing newline.
bool LogCapture::contains(const std::string& line) const {
  for (const std::string& l : lines)
    if (l == line) return true;
  return false;
}

ContextPtr InitContext(LogCapture* log, r_context_t* share) {
  ContextPtr ctx(R_CreateContext());
  r_init_params_t params = log->params();
  // On failure the deleter still runs R_DestroyContext on the context as ctx goes out of scope.
  if (R_Init(ctx.get(), 32, share, &params) != 0) return nullptr;
  return ctx;
}

ContextPtr InitTileRenderer(LogCapture* log, int tileSize, int samples, int poolSize) {
  ContextPtr ctx = InitContext(log);
  EXPECT_TRUE(ctx);
  // EXPECT_TRUE only records the failure, so this return keeps the calls below from using a null
  // context.
  if (!ctx) return nullptr;
  R_SetParam(ctx.get(), R_PARAM_TILE_POOL_SIZE, poolSize);
  R_SetParam(ctx.get(), R_PARAM_SAMPLES, samples);
  R_SetParam(ctx.get(), R_PARAM_TILE_WIDTH, tileSize);
  R_SetParam(ctx.get(), R_PARAM_TILE_HEIGHT, tileSize);
  R_SetParam(ctx.get(), R_PARAM_TARGET_WIDTH, tileSize);
  R_SetParam(ctx.get(), R_PARAM_TARGET_HEIGHT, tileSize);
  EXPECT_EQ(R_InitTilePool(ctx.get()), 0);
  EXPECT_EQ(R_InitRenderTarget(ctx.get()), 0);
  return ctx;
}

// The last corner is inclusive: a size of 64 spans 0 to 63. A failed ASSERT leaves only this
// helper, and the caller carries on.
void BeginTile(r_context_t* ctx, r_tile* tile, uint32_t worldSize) {
  ASSERT_EQ(R_BeginTarget(ctx, tile, 0, 0, worldSize - 1, worldSize - 1), 0);
}

testsupport::RgbaImage ReadFramebuffer(int x, int y, int width, int height) {
  testsupport::RgbaImage bottomUp(width, height);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.pixels.data());
  testsupport::RgbaImage image(width, height);
  const size_t row = static_cast<size_t>(width) * 4;
  // Row r goes to height - 1 - r; with four rows, row 0 lands in row 3.
  for (int r = 0; r < height; ++r) std::copy_n(&bottomUp.pixels[r * row], row, &image.pixels[(height - 1 - r) * row]);
  return image;
}

testsupport::RgbaImage ReadTexture(const r_texture* texture) {
  // The caller's framebuffer is remembered and bound again below, so a read-back does not redirect
  // later drawing.
  GLint previous = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
  GLuint framebuffer = 0;
  glGenFramebuffers(1, &framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture->name, 0);
  EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
  testsupport::RgbaImage image = ReadFramebuffer(0, 0, texture->width, texture->height);
  glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
  glDeleteFramebuffers(1, &framebuffer);
  return image;
}

const uint8_t* PixelGL(const testsupport::RgbaImage& image, int x, int y) { return image.at(x, image.height - 1 - y); }

Canvas::Canvas(int width, int height) : width_(width), height_(height) {
  // Leaves the texture binding as it was, so render contexts' caches stay true.
  GLint previous = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
  glGenTextures(1, &texture_);
  glBindTexture(GL_TEXTURE_2D, texture_);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  // The default minification filter expects mipmaps, and this texture has a single level.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
  glGenFramebuffers(1, &framebuffer_);
  // The attachment below applies to the bound framebuffer. The canvas stays bound after
  // construction.
  bind();
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_, 0);
  EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
}

// Needs the GL context still current, and leaves framebuffer 0 bound.
Canvas::~Canvas() {
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteFramebuffers(1, &framebuffer_);
  glDeleteTextures(1, &texture_);
}

void Canvas::bind() const { glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_); }

void Canvas::beginFrame(r_context_t* ctx, float r, float g, float b, float a) const {
  bind();
  R_SetViewport(ctx, 0, 0, width_, height_);
  R_SetClearColor(ctx, r, g, b, a);
  R_BeginFrame(ctx, 0, 0, static_cast<float>(width_), static_cast<float>(height_), 0, 0, width_, height_);
}

void GLTest::SetUp() {
  gl = ui::GLContext::create();
  ASSERT_TRUE(gl) << "no EGL display or context";
  ConfigureContext(*gl);
  ASSERT_TRUE(ui::GLContext::setCurrentContext(gl));
}

void GLTest::TearDown() { ui::GLContext::setCurrentContext(nullptr); }

void RenderTest::TearDown() {
  // The render context goes first, while the GL context it was made on is still current.
  ctx.reset();
  GLTest::TearDown();
}

bool RenderTest::Init() {
  ctx = InitContext(&log);
  c = ctx.get();
  return c != nullptr;
}

bool RenderTest::InitTileRenderer(int tileSize, int samples, int poolSize) {
  ctx = rendertest::InitTileRenderer(&log, tileSize, samples, poolSize);
  c = ctx.get();
  return c != nullptr;
}

r_tile* RenderTest::BeginWhiteTile(int size) {
  r_tile* tile = R_AllocTile(c);
  R_SetClearColor(c, 1, 1, 1, 1);
  BeginTile(c, tile, static_cast<uint32_t>(size));
  return tile;
}

// Ending the target resolves the samples into the tile's texture, so it precedes the read; the
// tile is freed last, once its pixels are copied. EXPECT is used because ASSERT cannot return from
// a function with a result.
testsupport::RgbaImage RenderTest::EndTile(r_tile* tile) {
  EXPECT_EQ(R_EndTarget(c, false), 0);
  testsupport::RgbaImage image = ReadTexture(tile->texture);
  R_FreeTile(c, tile);
  return image;
}

}  // namespace rendertest
