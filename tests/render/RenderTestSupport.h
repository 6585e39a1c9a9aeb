// Shared pieces of the render core's tests: a GL context current on the test's thread,
// render contexts set up as the renderer sets up its tile and frame contexts, a log
// capture and read-back of textures and framebuffers.
#pragma once

#include <gtest/gtest.h>

#include <cstdarg>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/GLContext.h"
#include "render/Context.h"
#include "tests/support/PngImage.h"

namespace rendertest {

// The lines a render context logs, each formatted, newline kept.
struct LogCapture {
  std::vector<std::string> lines;
  std::vector<r_tile*> finishedTargets;

  static void Log(void* userData, r_context_t* ctx, const char* format, va_list args);
  static void TargetFinished(void* userData, r_context_t* ctx, r_tile* target);
  r_init_params_t params(float screenScale = 1) {
    return {this, &LogCapture::Log, &LogCapture::TargetFinished, screenScale};
  }
  bool contains(const std::string& line) const;
};

struct ContextDeleter {
  void operator()(r_context_t* ctx) const { R_DestroyContext(ctx); }
};
using ContextPtr = std::unique_ptr<r_context_t, ContextDeleter>;

// An initialised render context on the current GL context; null when R_Init fails.
ContextPtr InitContext(LogCapture* log, r_context_t* share = nullptr);

// A render context that renders tiles of the given size into its own pool: the frame
// context's pool and the tile context's render target in one. Fails the test when any
// step fails.
ContextPtr InitTileRenderer(LogCapture* log, int tileSize = 256, int samples = 4, int poolSize = 4);

// Starts a tile target over the world region (0, 0)-(worldSize - 1, worldSize - 1).
void BeginTile(r_context_t* ctx, r_tile* tile, uint32_t worldSize);

// The used part of a texture, top row first, read through a framebuffer of the current
// GL context.
testsupport::RgbaImage ReadTexture(const r_texture* texture);
// The bound framebuffer's pixels in the box, top row first.
testsupport::RgbaImage ReadFramebuffer(int x, int y, int width, int height);

// A pixel addressed as GL addresses it: y counted from the bottom row.
const uint8_t* PixelGL(const testsupport::RgbaImage& image, int x, int y);

// An RGBA colour texture and framebuffer of the current GL context to draw frames into.
class Canvas {
 public:
  Canvas(int width, int height);
  ~Canvas();
  void bind() const;
  // Binds the canvas and begins a frame of the render context over all of it, one world
  // unit per pixel, cleared with the colour.
  void beginFrame(r_context_t* ctx, float r, float g, float b, float a) const;
  testsupport::RgbaImage read() const {
    bind();
    return ReadFramebuffer(0, 0, width_, height_);
  }

 private:
  int width_, height_;
  GLuint texture_ = 0, framebuffer_ = 0;
};

// Each test runs with a fresh GL ES 2 context current on its thread.
class GLTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Called before the context is made current.
  virtual void ConfigureContext(ui::GLContext&) {}

  std::shared_ptr<ui::GLContext> gl;
};

// A test with a render context on the test's GL context, made by Init() or
// InitTileRenderer() and destroyed before the GL context is released.
class RenderTest : public GLTest {
 protected:
  void TearDown() override;
  bool Init();
  bool InitTileRenderer(int tileSize = 256, int samples = 4, int poolSize = 4);
  // A pool tile begun over a white background, one world unit per pixel.
  r_tile* BeginWhiteTile(int size);
  // Ends the target, reads the tile back and returns it to the pool.
  testsupport::RgbaImage EndTile(r_tile* tile);

  LogCapture log;
  ContextPtr ctx;
  r_context_t* c = nullptr;
};

// Channel values of a colour given in 0..1.
inline int Byte(double value) { return static_cast<int>(value * 255 + 0.5); }

}  // namespace rendertest

// Compares a pixel with an expected RGB(A) within a tolerance per channel.
#define EXPECT_PIXEL_NEAR(pixel, r, g, b, a, tolerance) \
  do {                                                  \
    const uint8_t* p_ = (pixel);                        \
    EXPECT_NEAR(p_[0], (r), (tolerance)) << "red";      \
    EXPECT_NEAR(p_[1], (g), (tolerance)) << "green";    \
    EXPECT_NEAR(p_[2], (b), (tolerance)) << "blue";     \
    EXPECT_NEAR(p_[3], (a), (tolerance)) << "alpha";    \
  } while (0)
