// The render context on Mesa's software rasteriser as a real OpenGL ES 2.0 context:
// initialisation and its log, extension probing, programs and their matrix uploads,
// parameters, symboliser batches, the stencil counter and the thread-local slot.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <thread>

#include "render/GLState.h"
#include "render/Primitives.h"
#include "tests/render/RenderTestSupport.h"

namespace {

using rendertest::ContextPtr;
using rendertest::GLTest;
using rendertest::LogCapture;

class ContextTest : public rendertest::RenderTest {};

std::string GL(GLenum name) { return reinterpret_cast<const char*>(glGetString(name)); }

TEST_F(ContextTest, InitOnGLES2LinksTwelveProgramsOnFirstUseAndLogsItsLines) {
  // The test environment asks Mesa for ES 2.0: ES 3 calls cannot slip through.
  ASSERT_EQ(GL(GL_VERSION).rfind("OpenGL ES 2.0", 0), 0u) << GL(GL_VERSION);

  c = R_CreateContext();
  ctx.reset(c);
  r_init_params_t params = log.params(1);
  ASSERT_EQ(R_Init(c, 32, nullptr, &params), 0);

  char first[128];
  std::snprintf(first, sizeof first, "R_Init: ctx=%p, color_bits=%i\n", static_cast<void*>(c), 32);
  const std::vector<std::string> lines = {
      first,
      "gl_vendor_string: " + GL(GL_VENDOR) + "\n",
      "gl_renderer_string: " + GL(GL_RENDERER) + "\n",
      "gl_version_string: " + GL(GL_VERSION) + "\n",
      "gl_extension_string: " + GL(GL_EXTENSIONS) + "\n",
      "gl_shading_language_version_string: " + GL(GL_SHADING_LANGUAGE_VERSION) + "\n",
      "gl_version: 2.0.0 (ES)\n",
      "R_Init: Success.\n",
  };
  EXPECT_EQ(log.lines, lines);

  EXPECT_TRUE(c->initialized);
  EXPECT_TRUE(c->isES);
  EXPECT_EQ(c->major, 2);
  EXPECT_EQ(c->minor, 0);
  EXPECT_EQ(c->colorBits, 32);
  // Nothing is linked before it is drawn with; each program links on its first use, and
  // serials follow the order of first use.
  EXPECT_EQ(r_program_count(c), 0);
  Program* order[] = {&c->colorProgram,
                      &c->textureProgram,
                      &c->textureNPOTRepeatProgram,
                      &c->textureRectRepeatProgram,
                      &c->textureModulateAlphaProgram,
                      &c->textureModulateRGBAProgram,
                      &c->textureRGBAModulateAlphaPremultipliedProgram,
                      &c->textureModulateChromaProgram,
                      &c->textureNDCAlignedProgram,
                      &c->textureNDCAlignedNPOTRepeatProgram,
                      &c->textureNDCAlignedRectRepeatProgram,
                      &c->circleProgram};
  for (int i = 0; i < 12; ++i) {
    ASSERT_TRUE(r_program_ready(c, order[i])) << i;
    EXPECT_EQ(r_program_count(c), i + 1);
    EXPECT_EQ(order[i]->serial, i + 1);
    EXPECT_NE(order[i]->program, 0u);
    EXPECT_GE(order[i]->u_modelViewProjectionMatrix, 0);
  }
  EXPECT_GE(c->colorProgram.u_color, 0);
  EXPECT_GE(c->circleProgram.u_strokeRadius, 0);
  EXPECT_GE(c->textureNDCAlignedRectRepeatProgram.u_texCoordTransform, 0);
  EXPECT_GE(c->textureNDCAlignedRectRepeatProgram.u_texRect, 0);
  // A program already linked is not linked again.
  const GLuint color = c->colorProgram.program;
  EXPECT_TRUE(r_program_ready(c, &c->colorProgram));
  EXPECT_EQ(c->colorProgram.program, color);
  EXPECT_EQ(r_program_count(c), 12);

  // Mesa names the extensions the core uses except the framebuffer-object one, which is
  // core in ES 2: the offscreen limit is the texture limit all the same.
  EXPECT_TRUE(c->caps & R_CAP_STANDARD_DERIVATIVES);
  EXPECT_TRUE(c->caps & R_CAP_DISCARD_FRAMEBUFFER);
  EXPECT_TRUE(c->caps & R_CAP_VERTEX_ARRAY_OBJECT);
  EXPECT_FALSE(c->caps & R_CAP_FRAMEBUFFER_OBJECT);
  EXPECT_TRUE(c->discardFramebuffer);
  EXPECT_TRUE(c->genVertexArrays && c->bindVertexArray && c->deleteVertexArrays && c->isVertexArray);
  EXPECT_GT(c->maxTextureSize, 0);
  EXPECT_EQ(c->maxOffscreenSize, c->maxTextureSize);
  EXPECT_TRUE(c->hasRenderbuffer);
  EXPECT_EQ(c->requestedPoolSize, 16);
  EXPECT_FLOAT_EQ(c->tolerance, 0.12f);
  EXPECT_EQ(c->samples, 4);

  // The round cap is made for the default one-pixel line at the default tolerance: a half
  // circle of radius 0.5 in three chords, one pair of vertices either side of the axis.
  EXPECT_EQ(c->stroke.roundCapSteps, 3);
  EXPECT_EQ(c->stroke.roundCapEntries, 1);
  EXPECT_FLOAT_EQ(c->stroke.roundCapTable[0], static_cast<float>(std::cos(M_PI / 3)));
  EXPECT_FLOAT_EQ(c->stroke.roundCapTable[1], static_cast<float>(std::sin(M_PI / 3)));

  EXPECT_EQ(R_Init(c, 32, nullptr, &params), 1) << "a second R_Init is refused";
}

TEST_F(ContextTest, InitFailsWithoutCurrentGLContext) {
  ASSERT_TRUE(ui::GLContext::setCurrentContext(nullptr));
  c = R_CreateContext();
  ctx.reset(c);
  r_init_params_t params = log.params();
  EXPECT_EQ(R_Init(c, 32, nullptr, &params), 1);
  EXPECT_FALSE(c->initialized);
  EXPECT_TRUE(log.contains("R_Init: FATAL: no current GL context.\n"));
  EXPECT_EQ(R_Init(nullptr, 32, nullptr, &params), 1);
}

// With a warning callback, what went wrong goes there and only there; the context's
// account of itself stays with the log callback.
std::vector<std::string> g_warnings;

void CaptureWarning(void*, r_context_t*, const char* format, va_list args) {
  char buffer[1024];
  std::vsnprintf(buffer, sizeof buffer, format, args);
  g_warnings.emplace_back(buffer);
}

TEST_F(ContextTest, FailuresGoToTheWarningCallbackWhenThereIsOne) {
  g_warnings.clear();
  r_init_params_t params = log.params();
  params.warn = &CaptureWarning;
  c = R_CreateContext();
  ctx.reset(c);
  ASSERT_EQ(R_Init(c, 32, nullptr, &params), 0);
  EXPECT_TRUE(log.contains("R_Init: Success.\n"));
  EXPECT_TRUE(g_warnings.empty());

  log.lines.clear();
  EXPECT_EQ(R_Init(c, 32, nullptr, &params), 1);
  EXPECT_EQ(g_warnings, std::vector<std::string>{"R_Init: already initialized.\n"});
  EXPECT_TRUE(log.lines.empty());

  g_warnings.clear();
  ASSERT_TRUE(ui::GLContext::setCurrentContext(nullptr));
  ContextPtr other(R_CreateContext());
  EXPECT_EQ(R_Init(other.get(), 32, nullptr, &params), 1);
  ASSERT_TRUE(ui::GLContext::setCurrentContext(gl));
  EXPECT_EQ(g_warnings, std::vector<std::string>{"R_Init: FATAL: no current GL context.\n"});
  EXPECT_EQ(log.lines.size(), 1u);  // the context and its colour bits
}

TEST(ExtensionProbe, MatchesWholeWordsOnly) {
  struct Case {
    const char* extensions;
    const char* name;
    bool present;
  } cases[] = {
      {"GL_OES_foo GL_OES_bar", "GL_OES_foo", true},
      {"GL_OES_foo GL_OES_bar", "GL_OES_bar", true},
      {"GL_OES_foo GL_OES_bar ", "GL_OES_bar", true},
      {"GL_OES_foobar", "GL_OES_foo", false},  // only the start of a longer name
      {"GL_OES_foobar GL_OES_foo", "GL_OES_foo", true},
      {"XGL_OES_foo", "GL_OES_foo", false},  // only the end of a longer name
      {"GL_OES_foo_extra GL_OES_bar", "GL_OES_foo", false},
      {"", "GL_OES_foo", false},
      {"GL_OES_foo", "", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(r_has_extension(c.extensions, c.name), c.present) << '"' << c.extensions << "\" / " << c.name;
}

class WithoutDerivativesTest : public rendertest::RenderTest {
  void ConfigureContext(ui::GLContext& context) override {
    context.setHiddenExtensions({"GL_OES_standard_derivatives"});
  }
};

TEST_F(WithoutDerivativesTest, InitHasNoCircleProgramAndDrawsNoCircle) {
  ASSERT_FALSE(r_has_extension(ui::GLContext::string(GL_EXTENSIONS), "GL_OES_standard_derivatives"));
  ASSERT_TRUE(InitTileRenderer(64, 4, 1));
  EXPECT_FALSE(c->caps & R_CAP_STANDARD_DERIVATIVES);
  EXPECT_EQ(c->shaders[R_FS_CIRCLE], 0u);
  EXPECT_TRUE(r_program_ready(c, &c->colorProgram));
  EXPECT_FALSE(r_program_ready(c, &c->circleProgram));
  EXPECT_EQ(c->circleProgram.program, 0u);

  r_tile* tile = R_AllocTile(c);
  R_SetClearColor(c, 1, 1, 1, 1);
  rendertest::BeginTile(c, tile, 64);
  R_SetColor(c, 0, 0, 0, 1);
  R_DrawCircle(c, 32, 32, 20, 0);
  R_DrawCircle(c, 32, 32, 20, 4);
  ASSERT_EQ(R_EndTarget(c, false), 0);
  testsupport::RgbaImage image = rendertest::ReadTexture(tile->texture);
  for (size_t i = 0; i < image.pixels.size(); ++i) ASSERT_EQ(image.pixels[i], 255) << "byte " << i;
  R_FreeTile(c, tile);
}

TEST_F(ContextTest, ShareContextReusesCompiledShaders) {
  ASSERT_TRUE(Init());
  r_context_t* frame = c;
  ASSERT_TRUE(r_program_ready(frame, &frame->colorProgram));

  auto tileGL = ui::GLContext::create(gl->sharegroup());
  ASSERT_TRUE(tileGL);
  ASSERT_TRUE(ui::GLContext::setCurrentContext(tileGL));
  {
    LogCapture tileLog;
    ContextPtr tile = rendertest::InitContext(&tileLog, frame);
    ASSERT_TRUE(tile);
    EXPECT_FALSE(tile->ownsShaders);
    for (int i = 0; i < R_SHADER_COUNT; ++i) EXPECT_EQ(tile->shaders[i], frame->shaders[i]) << i;
    ASSERT_TRUE(r_program_ready(tile.get(), &tile->colorProgram));
    EXPECT_TRUE(glIsProgram(tile->colorProgram.program));
    EXPECT_NE(tile->colorProgram.program, frame->colorProgram.program) << "each context links its own";
  }
  // The tile context went away without deleting the shared shaders.
  ASSERT_TRUE(ui::GLContext::setCurrentContext(gl));
  for (GLuint shader : frame->shaders) EXPECT_TRUE(glIsShader(shader));

  // A share context with a shader missing cannot be shared from.
  ASSERT_TRUE(ui::GLContext::setCurrentContext(tileGL));
  const GLuint chroma = frame->shaders[R_FS_CHROMA];
  frame->shaders[R_FS_CHROMA] = 0;
  LogCapture failLog;
  EXPECT_FALSE(rendertest::InitContext(&failLog, frame));
  frame->shaders[R_FS_CHROMA] = chroma;
  ASSERT_TRUE(ui::GLContext::setCurrentContext(gl));
}

TEST_F(ContextTest, CompileFailureLogsOnce) {
  ASSERT_TRUE(Init());
  log.lines.clear();
  const char* source = "void main() { gl_FragColor = undefined_thing; }\n";
  GLuint shader = 0;
  EXPECT_EQ(_r_compile_shader(c, &shader, GL_FRAGMENT_SHADER, 1, &source), 0);
  EXPECT_NE(shader, 0u) << "the failed shader object is handed back";
  EXPECT_EQ(log.lines, std::vector<std::string>{"_r_compile_shader: Failed to compile shader.\n"});
  glDeleteShader(shader);

  log.lines.clear();
  const r_attrib_binding bindings[] = {{"a_position", 0}};
  EXPECT_EQ(r_create_program_from_sources(c, "void main() { gl_Position = vec4(0.0); }\n", source, bindings, 1), 0u);
  EXPECT_EQ(log.lines, std::vector<std::string>{"_r_compile_shader: Failed to compile shader.\n"});
}

TEST_F(ContextTest, ProgramUseSkipsRedundantCallsAndUploadsTheMatrixOncePerChange) {
  ASSERT_TRUE(Init());
  ColorProgram& color = c->colorProgram;
  auto uploaded = [&](const Program& program) {
    GLfloat m[16];
    glGetUniformfv(program.program, program.u_modelViewProjectionMatrix, m);
    return std::vector<float>(m, m + 16);
  };

  // Nothing is uploaded before a matrix is first set.
  R_UseDrawProgram(c, &color);
  EXPECT_EQ(uploaded(color), std::vector<float>(16, 0.f));

  R_SetViewport(c, 0, 0, 200, 100);
  EXPECT_EQ(c->matrixMask, 0u);
  R_UseDrawProgram(c, &color);
  const std::vector<float> ortho = {0.01f, 0, 0, 0, 0, 0.02f, 0, 0, 0, 0, -1, 0, -1, -1, 0, 1};
  EXPECT_EQ(uploaded(color), ortho);
  EXPECT_EQ(c->matrixMask, uint64_t{1} << color.serial);
  EXPECT_EQ(c->enabledArrays, R_ATTRIB_POSITION);

  // Using it again changes nothing: a sentinel written behind the cache's back survives,
  // and no glUseProgram is issued.
  const float sentinel[16] = {7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7};
  glUniformMatrix4fv(color.u_modelViewProjectionMatrix, 1, GL_FALSE, sentinel);
  glUseProgram(0);
  R_UseDrawProgram(c, &color);
  GLint current = -1;
  glGetIntegerv(GL_CURRENT_PROGRAM, &current);
  EXPECT_EQ(current, 0);
  EXPECT_EQ(uploaded(color), std::vector<float>(16, 7.f));
  glUseProgram(color.program);

  // Another program uploads its own copy once; a new viewport re-uploads both.
  R_UseDrawProgram(c, &c->textureProgram);
  EXPECT_EQ(uploaded(c->textureProgram), ortho);
  EXPECT_EQ(c->enabledArrays, R_ATTRIB_POSITION | R_ATTRIB_TEXCOORD);
  R_SetViewport(c, 0, 0, 200, 100);
  R_UseDrawProgram(c, &color);
  EXPECT_EQ(uploaded(color), ortho);
  EXPECT_EQ(c->matrixMask, uint64_t{1} << color.serial);
}

TEST_F(ContextTest, SetParamTakesKnownNamesOnly) {
  ASSERT_TRUE(Init());
  R_SetParam(c, R_PARAM_TILE_POOL_SIZE, 25);
  R_SetParam(c, R_PARAM_TILE_WIDTH, 512);
  R_SetParam(c, R_PARAM_TILE_HEIGHT, 256);
  R_SetParam(c, R_PARAM_TARGET_WIDTH, 768);
  R_SetParam(c, R_PARAM_TARGET_HEIGHT, 384);
  R_SetParam(c, R_PARAM_TOLERANCE, 3);
  R_SetParam(c, R_PARAM_SAMPLES, 2);
  auto snapshot = [this] {
    return std::vector<double>{
        double(c->requestedPoolSize), double(c->tileWidth), double(c->tileHeight), double(c->targetWidth),
        double(c->targetHeight),      c->tolerance,         double(c->samples)};
  };
  EXPECT_EQ(snapshot(), (std::vector<double>{25, 512, 256, 768, 384, 3, 2}));
  for (int name : {0, 4096, 4103, 0x7fff, 0x8001, -1}) R_SetParam(c, name, 99);
  EXPECT_EQ(snapshot(), (std::vector<double>{25, 512, 256, 768, 384, 3, 2}));
}

int g_failingBegins = 0;
int g_ends = 0;
int FailingBegin(r_context_t*) {
  ++g_failingBegins;
  return 1;
}
int CountingEnd(r_context_t*, bool) {
  ++g_ends;
  return 0;
}

TEST_F(ContextTest, SymbolizerBatchKeepsItsTypeOnlyWhenBeginSucceeds) {
  ASSERT_TRUE(Init());
  EXPECT_EQ(c->handlers[1], &r_point_handler);

  EXPECT_EQ(R_BeginSymbolizer(c, 1), 0);
  EXPECT_EQ(c->symbolizerType, 1);
  EXPECT_TRUE(c->inSymbolizer);
  EXPECT_EQ(R_EndSymbolizer(c, false), 0);
  EXPECT_EQ(c->symbolizerType, 0);
  EXPECT_FALSE(c->inSymbolizer);

  // Kept past the test: the context's teardown still looks at its handlers.
  static const r_symb_handler_t failing = {nullptr, FailingBegin, CountingEnd};
  c->handlers[3] = &failing;
  EXPECT_EQ(R_BeginSymbolizer(c, 3), 1);
  EXPECT_EQ(g_failingBegins, 1);
  EXPECT_EQ(c->symbolizerType, 0);
  EXPECT_TRUE(c->inSymbolizer);
  R_EndSymbolizer(c, true);
  EXPECT_EQ(g_ends, 0) << "the end of a batch whose begin failed is not run";

  EXPECT_EQ(R_BeginSymbolizer(c, 11), 1);
  EXPECT_EQ(R_BeginSymbolizer(c, -1), 1);
  EXPECT_EQ(c->symbolizerType, 0);
  R_EndSymbolizer(c, false);
}

// A 64 x 64 square in the colour through the stencil test (function against value, op on
// every outcome); the test is off afterwards.
void FillSquareThroughStencil(r_context_t* c, GLenum function, int value, GLenum op, const float rgb[3]) {
  r_set_stencil_test(c, true);
  glStencilFunc(function, value, 0xff);
  glStencilOp(op, op, op);
  R_SetColor(c, rgb[0], rgb[1], rgb[2], 1);
  R_FillRect(c, 0, 0, 64, 64);
  r_set_stencil_test(c, false);
}

// Ends the target; every pixel of the tile must be full blue.
void ExpectTileAllBlue(r_context_t* c, r_tile* tile) {
  ASSERT_EQ(R_EndTarget(c, false), 0);
  testsupport::RgbaImage image = rendertest::ReadTexture(tile->texture);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) ASSERT_EQ(image.at(x, y)[2], 255) << x << "," << y;
}

constexpr float kRed[3] = {1, 0, 0}, kGreen[3] = {0, 1, 0}, kBlue[3] = {0, 0, 1};

TEST_F(ContextTest, StencilCounterWrapsFrom191To1AndClearsTheWholeBuffer) {
  ASSERT_TRUE(InitTileRenderer(64, 4, 1));
  r_tile* tile = R_AllocTile(c);
  R_SetClearColor(c, 0, 0, 0, 1);
  rendertest::BeginTile(c, tile, 64);
  EXPECT_TRUE(c->hasStencilBuffer);

  // Stencil value 1 everywhere; the test stays on.
  FillSquareThroughStencil(c, GL_ALWAYS, 1, GL_REPLACE, kRed);
  r_set_stencil_test(c, true);

  // The wrap happens while a clip covers only the left half.
  ASSERT_EQ(R_SetClip(c, 0, 0, 31, 63), 0);
  for (int expected = 1; expected <= 191; ++expected) ASSERT_EQ(R_NextStencilValue(c), expected);
  EXPECT_EQ(R_NextStencilValue(c), 1);
  EXPECT_EQ(R_NextStencilValue(c), 2);
  R_ClearClip(c);

  // Drawing where the stencil is not 1 now reaches every pixel.
  FillSquareThroughStencil(c, GL_NOTEQUAL, 1, GL_KEEP, kBlue);
  ExpectTileAllBlue(c, tile);
  R_FreeTile(c, tile);
}

// A tile leaves stencil values behind; the next tile's first value must not meet them,
// whether it starts the tile or follows drawing that used no stencil.
TEST_F(ContextTest, FirstStencilValueOfATileStartsFromACleanBuffer) {
  ASSERT_TRUE(InitTileRenderer(64, 4, 1));
  r_tile* first = R_AllocTile(c);
  r_tile* second = R_AllocTile(c);
  R_SetClearColor(c, 0, 0, 0, 1);
  for (bool drawFirst : {false, true}) {
    SCOPED_TRACE(drawFirst ? "after opaque drawing" : "at the start");
    rendertest::BeginTile(c, first, 64);
    FillSquareThroughStencil(c, GL_ALWAYS, 1, GL_REPLACE, kRed);
    ASSERT_EQ(R_EndTarget(c, false), 0);

    rendertest::BeginTile(c, second, 64);
    if (drawFirst) {
      R_SetColor(c, kGreen[0], kGreen[1], kGreen[2], 1);
      R_FillRect(c, 0, 0, 64, 64);
    }
    const int value = R_NextStencilValue(c);
    EXPECT_EQ(value, 1);
    FillSquareThroughStencil(c, GL_NOTEQUAL, value, GL_REPLACE, kBlue);
    ExpectTileAllBlue(c, second);
  }
  R_FreeTile(c, second);
  R_FreeTile(c, first);
}

TEST_F(ContextTest, ClipConvertsWorldUnitsThroughTheRenderPixels) {
  ASSERT_TRUE(InitTileRenderer(64, 4, 1));
  EXPECT_EQ(R_SetClip(c, 0, 0, 10, 10), 1) << "no tile target open";
  r_tile* tile = R_AllocTile(c);
  R_SetClearColor(c, 0, 0, 0, 1);
  // 64 world units over 256 render pixels: 4 render pixels per unit.
  ASSERT_EQ(R_BeginTarget(c, tile, 1000, 2000, 63, 63), 0);
  EXPECT_DOUBLE_EQ(c->unitsPerRenderPixel[0], 0.25);
  ASSERT_EQ(R_SetClip(c, 1016, 2008, 16, 8), 0);
  GLint box[4];
  glGetIntegerv(GL_SCISSOR_BOX, box);
  EXPECT_EQ(std::vector<GLint>(box, box + 4), (std::vector<GLint>{64, 32, 64, 32}));
  EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
  R_SetColor(c, 1, 1, 1, 1);
  R_FillRect(c, 0, 0, 64, 64);
  R_ClearClip(c);
  EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
  ASSERT_EQ(R_EndTarget(c, false), 0);

  // Tile pixels 16..31 across and 8..15 up are white, the rest black.
  testsupport::RgbaImage image = rendertest::ReadTexture(tile->texture);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      const bool inside = x >= 16 && x < 32 && y >= 8 && y < 16;
      ASSERT_EQ(rendertest::PixelGL(image, x, y)[0], inside ? 255 : 0) << x << "," << y;
    }
  R_FreeTile(c, tile);
}

TEST(CurrentContext, IsPerThread) {
  r_context_t* a = R_CreateContext();
  r_context_t* b = R_CreateContext();
  R_SetCurrentContext(a);
  EXPECT_EQ(R_GetCurrentContext(), a);
  std::thread([&] {
    EXPECT_EQ(R_GetCurrentContext(), nullptr);
    R_SetCurrentContext(b);
    EXPECT_EQ(R_GetCurrentContext(), b);
  }).join();
  EXPECT_EQ(R_GetCurrentContext(), a);
  R_DestroyContext(b);
  EXPECT_EQ(R_GetCurrentContext(), a) << "destroying another context leaves the slot alone";
  R_DestroyContext(a);
  EXPECT_EQ(R_GetCurrentContext(), nullptr);
}

}  // namespace
