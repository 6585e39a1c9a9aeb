// The render core: a procedural interface over OpenGL ES 2 that works on one render
// context, r_context_t, per GL context. A render context caches GL state so that
// redundant GL calls are skipped, owns its shaders and drawing programs, the tile pool,
// the drawing state, the per-symboliser handlers, the stroker and the super-sampler.
// Every call takes the context first and returns 0 for success unless it says otherwise.
//
// Thread safety: a render context is used by one thread at a time, with its GL context
// current on that thread. The only shared state of the core is the thread-local slot of
// the current context (R_SetCurrentContext), which the polygon tessellator's memory
// hooks read.
#pragma once

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

#include <cstdarg>
#include <cstdint>
#include <string>
#include <vector>

#include "base/Geometry.h"
#include "render/Programs.h"
#include "render/SolidBatch.h"
#include "render/Stroke.h"
#include "render/SuperSampler.h"
#include "render/Targets.h"
#include "render/Textures.h"

struct r_context_t;
struct r_arena;       // render/Arena.h
class PolyDraw;       // render/Fill.h
struct r_text_state;  // render/Fonts.h

// Results shared by the core's operations.
enum : int {
  R_SUCCESS = 0,
  R_FAILED = 1,
  R_FRAMEBUFFER_UNSUPPORTED = 32,
  R_OUT_OF_MEMORY = 64,
};

enum : int {
  R_PARAM_TILE_POOL_SIZE = 4097,
  R_PARAM_TILE_WIDTH = 4098,
  R_PARAM_TILE_HEIGHT = 4099,
  R_PARAM_TARGET_WIDTH = 4100,
  R_PARAM_TARGET_HEIGHT = 4101,
  R_PARAM_TOLERANCE = 4102,
  R_PARAM_SAMPLES = 0x8000,
};

// Capability bits: which extensions the GL offers.
enum : uint32_t {
  R_CAP_FRAMEBUFFER_OBJECT = 0x400,
  R_CAP_STANDARD_DERIVATIVES = 0x800,
  R_CAP_DISCARD_FRAMEBUFFER = 0x1000,
  R_CAP_VERTEX_ARRAY_OBJECT = 0x2000,
  R_CAP_FRAMEBUFFER_MULTISAMPLE = 0x4000,
  R_CAP_DEBUG_LABEL = 0x8000,
  R_CAP_DEBUG_MARKER = 0x10000,
  R_CAP_SEPARATE_SHADER_OBJECTS = 0x20000,
  R_CAP_FRAMEBUFFER_OBJECT_2 = 0x40000,  // set together with R_CAP_FRAMEBUFFER_OBJECT
};

enum { R_SYMBOLIZER_TYPE_COUNT = 11 };

using r_log_callback = void (*)(void* userData, r_context_t* ctx, const char* format, va_list args);
using r_target_finished_callback = void (*)(void* userData, r_context_t* ctx, r_tile* target);

// `log` hears what the context reports about itself (the GL's strings, what it set up);
// `warn` hears what went wrong. Without a `warn`, both go to `log`.
struct r_init_params_t {
  void* userData;
  r_log_callback log;
  r_target_finished_callback targetFinished;
  float screenScale;
  r_log_callback warn = nullptr;
};

// The drawing of one symboliser type: begin and end of a batch; each returns 0 for success.
struct r_symb_handler_t {
  int (*shutdown)(r_context_t* ctx);  // may be null
  int (*begin)(r_context_t* ctx);
  int (*end)(r_context_t* ctx, bool cancel);
};

struct r_context_t {
  uint8_t initialized = 0;

  // What the GL says about itself.
  std::string vendor, renderer, version, extensions, shadingLanguageVersion;
  uint8_t isES = 0;
  int8_t major = 0, minor = 0, release = 0;
  int32_t colorBits = 0;

  int32_t maxTextureImageUnits = 0;
  int32_t maxTextureSize = 0;
  int32_t hasRenderbuffer = 0;
  int32_t maxRenderbufferSize = 0;
  int32_t maxVaryingVectors = 0;
  uint32_t caps = 0;
  int32_t maxOffscreenSize = 0;

  PFNGLDISCARDFRAMEBUFFEREXTPROC discardFramebuffer = nullptr;
  PFNGLBINDVERTEXARRAYOESPROC bindVertexArray = nullptr;
  PFNGLDELETEVERTEXARRAYSOESPROC deleteVertexArrays = nullptr;
  PFNGLGENVERTEXARRAYSOESPROC genVertexArrays = nullptr;
  PFNGLISVERTEXARRAYOESPROC isVertexArray = nullptr;

  uint8_t stencilTestEnabled = 0;
  uint8_t hasStencilBuffer = 0;

  void* userData = nullptr;
  r_arena* arena = nullptr;  // the polygon tessellator's memory, reset after each polygon

  const r_symb_handler_t* handlers[R_SYMBOLIZER_TYPE_COUNT] = {};

  // The tile pool: entries and the stack of free entry indices, one zeroed block.
  int32_t poolSize = 0;
  int32_t poolUsed = 0;
  r_tile* poolEntries = nullptr;
  int32_t* poolFree = nullptr;
  int32_t requestedPoolSize = 16;
  // Tiles made beyond the pool and not freed yet: the context frees them when it goes, so a
  // tile whose owner went first (a map view closed while its tile rendered) is not lost.
  std::vector<r_tile*> standaloneTiles;

  int32_t programSerial = 0;

  // GL state caches.
  GLuint boundTexture = 0;
  GLuint currentProgram = 0;
  uint8_t blendEnabled = 0;
  uint32_t enabledArrays = 0;

  Mat4<float> matrix = {};
  uint64_t matrixMask = ~uint64_t{0};  // programs whose matrix uniform holds `matrix`

  int32_t stencilCounter = 0;

  int (*targetBegin)(r_context_t* ctx) = nullptr;
  int (*targetEnd)(r_context_t* ctx) = nullptr;
  void (*targetDestroy)(r_context_t* ctx) = nullptr;

  r_log_callback log = nullptr;
  r_log_callback warn = nullptr;
  r_target_finished_callback targetFinished = nullptr;

  // The current target (none while drawing a frame) and its geometry.
  r_tile* target = nullptr;
  int32_t targetSize[2] = {};
  float viewportOrigin[2] = {};
  float viewportSize[2] = {};
  uint32_t region[4] = {};  // x, y, width, height in world units
  double unitsPerRenderPixel[2] = {};
  double unitsPerTargetPixel[2] = {};

  int32_t tileWidth = 0, tileHeight = 0;      // size of pool textures
  int32_t targetWidth = 0, targetHeight = 0;  // size of the render target and its projection

  GLuint shaders[R_SHADER_COUNT] = {};
  bool ownsShaders = false;  // compiled here rather than copied from a share context
  ColorProgram colorProgram;
  TextureProgram textureProgram;
  TextureNPOTRepeatProgram textureNPOTRepeatProgram;
  TextureRectRepeatProgram textureRectRepeatProgram;
  TextureModulateAlphaProgram textureModulateAlphaProgram;
  TextureModulateRGBAProgram textureModulateRGBAProgram;
  TextureRGBAModulateAlphaPremultipliedProgram textureRGBAModulateAlphaPremultipliedProgram;
  TextureModulateChromaProgram textureModulateChromaProgram;
  TextureNDCAlignedProgram textureNDCAlignedProgram;
  TextureNDCAlignedNPOTRepeatProgram textureNDCAlignedNPOTRepeatProgram;
  TextureNDCAlignedRectRepeatProgram textureNDCAlignedRectRepeatProgram;
  CircleProgram circleProgram;

  float tolerance = 0.12f;
  int32_t samples = 4;

  r_super_sampler superSampler;
  GLuint framebuffer = 0;

  uint8_t inTargetOrFrame = 0;
  uint8_t inTileTarget = 0;
  uint8_t inSymbolizer = 0;
  uint8_t stripRestart = 0;

  float screenScale = 1;

  // World point (x, y) -> pixel ((offsetX + x) * scaleX, (offsetY + y) * scaleY).
  double offsetX = 0, offsetY = 0, scaleX = 1, scaleY = 1;

  float color[4] = {0, 0, 0, 1};
  float haloColor[4] = {0, 0, 0, 1};
  int32_t haloRadius = 0;
  r_texture* texture = nullptr;
  float spriteScale = 1;

  int32_t symbolizerType = 0;

  PolyDraw* polyDraw = nullptr;
  r_stroke_state stroke;

  // The shared vertex array; capacity and count in 8-byte vertices.
  float* vertices = nullptr;
  int32_t vertexCount = 0;
  int32_t vertexCapacity = 0;
  int32_t vertexLayout = 0;  // 1 position only, 2 position and texture coordinate
  const void* vertexLayoutArray = nullptr;

  // FreeType, the font registry, the glyph cache and the text and halo quads.
  r_text_state* text = nullptr;

  // Opaque fills and strokes waiting to be drawn in one call.
  r_solid_batch solid;
};

r_context_t* R_CreateContext();
void R_DestroyContext(r_context_t* ctx);
// 0 or 1. share: a render context whose GL context shares objects with this one; its
// compiled shaders are reused.
int R_Init(r_context_t* ctx, int colorBits, r_context_t* share, const r_init_params_t* params);
void R_SetParam(r_context_t* ctx, int name, int value);

void R_SetMatrix(r_context_t* ctx, const float matrix[16]);
void R_SetOrtho(r_context_t* ctx, float left, float right, float bottom, float top, float nearZ, float farZ);
void R_SetViewport(r_context_t* ctx, int x, int y, int width, int height);
void R_SetClearColor(r_context_t* ctx, float r, float g, float b, float a);

// Clipping in world units, inside a tile target.
int R_SetClip(r_context_t* ctx, uint32_t x, uint32_t y, uint32_t width, uint32_t height);
void R_ClearClip(r_context_t* ctx);

void R_SetColor(r_context_t* ctx, float r, float g, float b, float a);
void R_SetHaloColor(r_context_t* ctx, float r, float g, float b, float a);
void R_SetHaloRadius(r_context_t* ctx, int radius);
void R_SetTexture(r_context_t* ctx, r_texture* texture);
void R_SetSpriteScale(r_context_t* ctx, float scale);

int R_BeginSymbolizer(r_context_t* ctx, int type);
int R_EndSymbolizer(r_context_t* ctx, bool cancel);

// 1..191; the stencil buffer is cleared at the first value after a target begins and
// after 191, where the count starts again at 1.
int R_NextStencilValue(r_context_t* ctx);

void R_SetCurrentContext(r_context_t* ctx);
r_context_t* R_GetCurrentContext();

// Logs through the context's callback; nothing without one.
void r_log(r_context_t* ctx, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Reports a failure through the context's warning callback, else through its log callback.
void r_warn(r_context_t* ctx, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Whether name occurs in the extension string as a whole word.
bool r_has_extension(const char* extensions, const char* name);
