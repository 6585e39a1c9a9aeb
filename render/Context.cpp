/*
 * Makes, sets up and tears down a render context, and holds the setters whose values later drawing
 * reads. A context is created empty, filled by R_Init while its GL context is current, and
 * released by R_DestroyContext, which frees the GL objects along with the record. R_Init fills the
 * table of handlers through which R_BeginSymbolizer and R_EndSymbolizer run a batch. Calls that
 * change the matrix or the clip first flush the gathered geometry, since that was collected under
 * the old state. The current context is kept per thread, apart from the records themselves.
 */
#include "render/Context.h"

#include <pthread.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "platform/ui/GLContext.h"
#include "render/Arena.h"
#include "render/Fill.h"
#include "render/Fonts.h"
#include "render/GLState.h"
#include "render/Lines.h"
#include "render/Primitives.h"

namespace {

// The slot of the thread's current context: one key for the process, made on first use.
pthread_key_t CurrentContextKey() {
  // A function-local static is initialised once even when several threads arrive together, so they
  // all share one key. The key has no destructor, so a thread that ends leaves its context alone.
  static const pthread_key_t key = [] {
    pthread_key_t k;
    pthread_key_create(&k, nullptr);
    return k;
  }();
  return key;
}

// These two let a type without a drawer of its own run as a batch that succeeds and draws nothing,
// so callers need no special case for it.
int NoBegin(r_context_t*) { return 0; }
int NoEnd(r_context_t*, bool) { return 0; }
const r_symb_handler_t kNoHandler = {nullptr, NoBegin, NoEnd};

struct ExtensionBit {
  const char* name;
  uint32_t bits;
};
// One name may set several bits: the framebuffer object extension sets two. The names are matched
// as whole words by r_has_extension.
const ExtensionBit kExtensions[] = {
    {"GL_OES_framebuffer_object", R_CAP_FRAMEBUFFER_OBJECT | R_CAP_FRAMEBUFFER_OBJECT_2},
    {"GL_OES_standard_derivatives", R_CAP_STANDARD_DERIVATIVES},
    {"GL_EXT_discard_framebuffer", R_CAP_DISCARD_FRAMEBUFFER},
    {"GL_OES_vertex_array_object", R_CAP_VERTEX_ARRAY_OBJECT},
    {"GL_APPLE_framebuffer_multisample", R_CAP_FRAMEBUFFER_MULTISAMPLE},
    {"GL_EXT_debug_label", R_CAP_DEBUG_LABEL},
    {"GL_EXT_debug_marker", R_CAP_DEBUG_MARKER},
    {"GL_EXT_separate_shader_objects", R_CAP_SEPARATE_SHADER_OBJECTS},
};

// Every slot gets the empty table first, so after this no slot is null. Slots 4 and 5 share one
// table, which is why shutdown has to look for repeats.
void InstallSymbolizerHandlers(r_context_t* ctx) {
  for (auto& handler : ctx->handlers) handler = &kNoHandler;
  ctx->handlers[1] = &r_point_handler;
  ctx->handlers[2] = &r_line_handler;
  ctx->handlers[4] = &r_polygon_handler;
  ctx->handlers[5] = &r_polygon_handler;
}

// Each table once: several types may share one.
void ShutdownSymbolizerHandlers(r_context_t* ctx) {
  for (int i = 0; i < R_SYMBOLIZER_TYPE_COUNT; ++i) {
    const r_symb_handler_t* handler = ctx->handlers[i];
    // Slots are null until InstallSymbolizerHandlers has run, and R_Init can call this earlier
    // than that, when the stroker fails.
    if (!handler || !handler->shutdown) continue;
    bool seen = false;
    // Looks back over the earlier slots for the same table. At slot 5 the polygon table is found
    // again in slot 4, so it would not be shut down a second time.
    for (int j = 0; j < i; ++j) seen = seen || ctx->handlers[j] == handler;
    if (!seen) handler->shutdown(ctx);
  }
}

// A leading decimal number; the text after it in *text.
int8_t ParseNumber(const char** text) {
  int value = 0;
  while (**text >= '0' && **text <= '9') {
    // Capped at every digit, so a long run of digits cannot overflow the int and the result fits
    // an int8_t. For 300 the value goes 3, 30, 127. Without a leading digit the result is 0 and
    // the text does not move.
    value = std::min(value * 10 + (**text - '0'), 127);
    ++*text;
  }
  return static_cast<int8_t>(value);
}

std::string GLString(GLenum name) {
  // A null answer becomes an empty string, which is what R_Init tests the version for to learn
  // that no GL context is current.
  const char* text = ui::GLContext::string(name);
  return text ? text : "";
}

// Back to the state of a new record, keeping the objects it owns.
void ClearState(r_context_t* ctx) {
  ctx->vendor.clear();
  ctx->renderer.clear();
  ctx->version.clear();
  ctx->extensions.clear();
  ctx->shadingLanguageVersion.clear();
  ctx->isES = 0;
  ctx->major = ctx->minor = ctx->release = 0;
  ctx->maxTextureImageUnits = ctx->maxTextureSize = 0;
  ctx->hasRenderbuffer = ctx->maxRenderbufferSize = ctx->maxVaryingVectors = 0;
  ctx->caps = 0;
  ctx->maxOffscreenSize = 0;
  ctx->discardFramebuffer = nullptr;
  ctx->bindVertexArray = nullptr;
  ctx->deleteVertexArrays = nullptr;
  ctx->genVertexArrays = nullptr;
  ctx->isVertexArray = nullptr;
  ctx->stencilTestEnabled = 0;
  ctx->boundTexture = 0;
  ctx->currentProgram = 0;
  ctx->blendEnabled = 0;
  ctx->enabledArrays = 0;
  // With all bits set no program counts as out of date, so nothing is uploaded until R_SetMatrix
  // supplies a real matrix and clears the mask.
  ctx->matrixMask = ~uint64_t{0};
  ctx->stencilCounter = 0;
  ctx->programSerial = 0;
  ctx->target = nullptr;
  ctx->inTargetOrFrame = ctx->inTileTarget = ctx->inSymbolizer = ctx->stripRestart = 0;
  ctx->texture = nullptr;
  ctx->symbolizerType = 0;
  ctx->vertexCount = 0;
  r_forget_vertex_layout(ctx);
}

}  // namespace

void r_log(r_context_t* ctx, const char* format, ...) {
  if (!ctx || !ctx->log) return;
  va_list args;
  va_start(args, format);
  ctx->log(ctx->userData, ctx, format, args);
  va_end(args);
}

void r_warn(r_context_t* ctx, const char* format, ...) {
  if (!ctx) return;
  // One callback is chosen before va_start because a va_list can be walked only once.
  const r_log_callback callback = ctx->warn ? ctx->warn : ctx->log;
  if (!callback) return;
  va_list args;
  va_start(args, format);
  callback(ctx->userData, ctx, format, args);
  va_end(args);
}

bool r_has_extension(const char* extensions, const char* name) {
  if (!extensions || !name || !*name) return false;
  const size_t length = std::strlen(name);
  // The search moves on by one character after a partial hit, so a longer name that merely
  // contains this one does not hide a later exact match. The character before the hit is read only
  // when the hit is not at the start of the string.
  for (const char* at = std::strstr(extensions, name); at; at = std::strstr(at + 1, name)) {
    bool starts = at == extensions || at[-1] == ' ';
    bool ends = at[length] == '\0' || at[length] == ' ';
    if (starts && ends) return true;
  }
  return false;
}

r_context_t* R_CreateContext() {
  r_context_t* ctx = new r_context_t;
  // Held by pointer because the context's header only declares the arena type.
  ctx->arena = new r_arena;
  return ctx;
}

void R_DestroyContext(r_context_t* ctx) {
  if (!ctx) return;
  // A context whose R_Init failed is not marked initialized, and its handlers are not shut down
  // again here. The GL context must still be current for the deletions that follow.
  if (ctx->initialized) ShutdownSymbolizerHandlers(ctx);
  R_ShutdownRenderTarget(ctx);
  // Keeps this thread from holding a pointer to a deleted record. Slots of other threads are out
  // of reach here, so they must not still name this context.
  if (R_GetCurrentContext() == ctx) R_SetCurrentContext(nullptr);
  // GL objects go with the record, so that a context can come and go with its GL
  // context without leaving textures and programs behind.
  r_destroy_tile_pool(ctx);
  r_destroy_standalone_tiles(ctx);
  r_delete_programs(ctx);
  r_stroker_shutdown(ctx);
  r_polydraw_destroy(ctx);
  r_text_destroy(ctx);
  // Released with free, so whatever grows this array has to use the malloc family. The arena goes
  // after the polygon drawer, whose leftover tessellator may still have memory in it.
  std::free(ctx->vertices);
  delete ctx->arena;
  delete ctx;
}

// Needs the GL context current on the calling thread. Each failing step undoes what earlier steps
// made and leaves initialized at 0, so the call may be repeated. A second call after success
// changes nothing and fails.
int R_Init(r_context_t* ctx, int colorBits, r_context_t* share, const r_init_params_t* params) {
  if (!ctx) return R_FAILED;
  if (ctx->initialized) {
    r_warn(ctx, "%s: already initialized.\n", "R_Init");
    return R_FAILED;
  }

  // 1. A clean record with the defaults and the owner's parameters.
  ClearState(ctx);
  // Tolerance and samples are reset here and the requested pool size further down, so R_SetParam
  // has to set these three after R_Init, not before.
  ctx->tolerance = 0.12f;
  ctx->samples = 4;
  ctx->spriteScale = 1;
  ctx->userData = params ? params->userData : nullptr;
  ctx->log = params ? params->log : nullptr;
  ctx->warn = params ? params->warn : nullptr;
  ctx->targetFinished = params ? params->targetFinished : nullptr;
  ctx->screenScale = params ? params->screenScale : 1;
  ctx->colorBits = colorBits;

  // 2. What the GL is.
  r_log(ctx, "%s: ctx=%p, color_bits=%i\n", "R_Init", static_cast<void*>(ctx), colorBits);
  ctx->vendor = GLString(GL_VENDOR);
  ctx->renderer = GLString(GL_RENDERER);
  ctx->version = GLString(GL_VERSION);
  ctx->extensions = GLString(GL_EXTENSIONS);
  if (ctx->version.empty()) {
    // Without a current GL context nothing below could work.
    r_warn(ctx, "%s: FATAL: no current GL context.\n", "R_Init");
    return R_FAILED;
  }
  // For a version text of "OpenGL ES 2.0" the prefix of ten characters is skipped, giving major 2,
  // minor 0 and release 0, as no second dot follows. A text that starts with neither this prefix
  // nor a digit leaves major at 0, and the steps for version 2 are skipped.
  const char* text = ctx->version.c_str();
  if (std::strncmp(text, "OpenGL ES ", 10) == 0) {
    ctx->isES = 1;
    text += 10;
  }
  ctx->major = ParseNumber(&text);
  if (*text == '.') {
    ++text;
    ctx->minor = ParseNumber(&text);
    if (*text == '.') {
      ++text;
      ctx->release = ParseNumber(&text);
    }
  }
  // GL 1 does not know this query and would record an error for it.
  if (ctx->major > 1) ctx->shadingLanguageVersion = GLString(GL_SHADING_LANGUAGE_VERSION);

  // 3.
  r_log(ctx, "gl_vendor_string: %s\n", ctx->vendor.c_str());
  r_log(ctx, "gl_renderer_string: %s\n", ctx->renderer.c_str());
  r_log(ctx, "gl_version_string: %s\n", ctx->version.c_str());
  r_log(ctx, "gl_extension_string: %s\n", ctx->extensions.c_str());
  r_log(ctx, "gl_shading_language_version_string: %s\n", ctx->shadingLanguageVersion.c_str());
  r_log(ctx, "gl_version: %d.%d.%d %s\n", ctx->major, ctx->minor, ctx->release, ctx->isES ? "(ES)" : "");

  // 4. Extensions, with the entry points of those whose functions are used.
  for (const ExtensionBit& extension : kExtensions)
    if (r_has_extension(ctx->extensions.c_str(), extension.name)) ctx->caps |= extension.bits;
  if (ctx->caps & R_CAP_DISCARD_FRAMEBUFFER) {
    // The pointer stays null when the extension is not listed, so users of it have to check before
    // calling. The same holds for the vertex array functions below.
    ctx->discardFramebuffer =
        reinterpret_cast<PFNGLDISCARDFRAMEBUFFEREXTPROC>(ui::GLContext::procAddress("glDiscardFramebufferEXT"));
  }
  if (ctx->caps & R_CAP_VERTEX_ARRAY_OBJECT) {
    ctx->bindVertexArray =
        reinterpret_cast<PFNGLBINDVERTEXARRAYOESPROC>(ui::GLContext::procAddress("glBindVertexArrayOES"));
    ctx->deleteVertexArrays =
        reinterpret_cast<PFNGLDELETEVERTEXARRAYSOESPROC>(ui::GLContext::procAddress("glDeleteVertexArraysOES"));
    ctx->genVertexArrays =
        reinterpret_cast<PFNGLGENVERTEXARRAYSOESPROC>(ui::GLContext::procAddress("glGenVertexArraysOES"));
    ctx->isVertexArray = reinterpret_cast<PFNGLISVERTEXARRAYOESPROC>(ui::GLContext::procAddress("glIsVertexArrayOES"));
  }

  // 5. Limits and, on GL ES 2, the programs. Framebuffer objects are core there, so the
  // largest offscreen image is the largest texture whether or not the extension is named.
  ctx->maxTextureImageUnits = 1;
  // On an error glGetIntegerv leaves its output untouched, so the 1 set above remains where this
  // limit is unknown.
  glGetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS, &ctx->maxTextureImageUnits);
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &ctx->maxTextureSize);
  ctx->requestedPoolSize = 16;
  // Below version 2 no programs are made, and the renderbuffer and offscreen limits keep the zeros
  // from ClearState.
  if (ctx->major >= 2) {
    ctx->hasRenderbuffer = 1;
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &ctx->maxRenderbufferSize);
    ctx->maxOffscreenSize = ctx->maxTextureSize;
    glGetIntegerv(GL_MAX_VARYING_VECTORS, &ctx->maxVaryingVectors);
    if (r_init_programs(ctx, share) != 0) {
      r_delete_programs(ctx);
      return R_FAILED;
    }
  }

  // 6.
  if (r_stroker_init(ctx) != 0) {
    r_warn(ctx, "%s: FATAL: failed to initialize stroker.\n", "R_Init");
    // On a first call the handlers are not installed yet, so this passes over null slots.
    ShutdownSymbolizerHandlers(ctx);
    R_ShutdownRenderTarget(ctx);
    r_delete_programs(ctx);
    ctx->initialized = 0;
    return R_FAILED;
  }

  // 7.
  ctx->currentProgram = 0;
  // The cached values and the GL state are set together, because later calls skip a GL change when
  // the cache says it is already in place.
  ctx->blendEnabled = 0;
  glDisable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  // The handlers go in before the polygon drawer and the text state are made, so the failure
  // branch below can shut them down with the rest.
  InstallSymbolizerHandlers(ctx);
  if (r_polydraw(ctx) == nullptr || r_symb_text_init(ctx) != R_SUCCESS) {
    ShutdownSymbolizerHandlers(ctx);
    r_text_destroy(ctx);
    R_ShutdownRenderTarget(ctx);
    r_delete_programs(ctx);
    return R_FAILED;
  }
  // Set last, so a context that failed part way is never taken for a ready one.
  ctx->initialized = 1;
  r_log(ctx, "%s: Success.\n", "R_Init");
  return R_SUCCESS;
}

// Values are stored unchecked for later use, and an unknown name is ignored. Tolerance arrives as
// a whole number, unlike its default of 0.12.
void R_SetParam(r_context_t* ctx, int name, int value) {
  if (!ctx) return;
  switch (name) {
    case R_PARAM_TILE_POOL_SIZE:
      ctx->requestedPoolSize = value;
      break;
    case R_PARAM_TILE_WIDTH:
      ctx->tileWidth = value;
      break;
    case R_PARAM_TILE_HEIGHT:
      ctx->tileHeight = value;
      break;
    case R_PARAM_TARGET_WIDTH:
      ctx->targetWidth = value;
      break;
    case R_PARAM_TARGET_HEIGHT:
      ctx->targetHeight = value;
      break;
    case R_PARAM_TOLERANCE:
      ctx->tolerance = static_cast<float>(value);
      break;
    case R_PARAM_SAMPLES:
      ctx->samples = value;
      break;
    default:
      break;
  }
}

void R_SetMatrix(r_context_t* ctx, const float matrix[16]) {
  // Gathered vertices were meant for the old matrix and would be drawn with the new one if they
  // waited any longer.
  r_flush_gathered(ctx);
  // The input is in column order, as GL expects: elements 0 to 3 are the first column and 12 to 14
  // hold the translation.
  for (int c = 0; c < 4; ++c)
    ctx->matrix.mat[c] = {matrix[4 * c], matrix[4 * c + 1], matrix[4 * c + 2], matrix[4 * c + 3]};
  // No program holds this matrix yet, so each has to upload it when next used.
  ctx->matrixMask = 0;
}

void R_SetOrtho(r_context_t* ctx, float left, float right, float bottom, float top, float nearZ, float farZ) {
  // Maps the box onto -1..1 on each axis. With left 0 and right 200 the x scale is 0.01 and the
  // shift -1, so x = 0 lands on -1 and x = 200 on 1. Opposite sides must differ, or the divisions
  // have a zero divisor.
  const float m[16] = {2 / (right - left),
                       0,
                       0,
                       0,
                       0,
                       2 / (top - bottom),
                       0,
                       0,
                       0,
                       0,
                       -2 / (farZ - nearZ),
                       0,
                       -(right + left) / (right - left),
                       -(top + bottom) / (top - bottom),
                       -(farZ + nearZ) / (farZ - nearZ),
                       1};
  R_SetMatrix(ctx, m);
}

// Also replaces the matrix with one where a unit is a pixel and y grows upwards from the bottom
// edge, so a caller's own matrix must be set after this call.
void R_SetViewport(r_context_t* ctx, int x, int y, int width, int height) {
  glViewport(x, y, width, height);
  ctx->viewportOrigin[0] = static_cast<float>(x);
  ctx->viewportOrigin[1] = static_cast<float>(y);
  ctx->viewportSize[0] = static_cast<float>(width);
  ctx->viewportSize[1] = static_cast<float>(height);
  R_SetOrtho(ctx, 0, static_cast<float>(width), 0, static_cast<float>(height), -1, 1);
}

void R_SetClearColor(r_context_t*, float r, float g, float b, float a) { glClearColor(r, g, b, a); }

namespace {
GLint ScissorEdge(double world, uint32_t origin, double unitsPerPixel) {
  // Rounds to the nearest pixel edge: world 1010 with origin 1000 and 4 units per pixel gives 2.5,
  // then 3. The clamp comes before the cast because converting a double outside the int range is
  // undefined.
  double edge = std::floor((world - origin) / unitsPerPixel + 0.5);
  edge = std::fmax(std::fmin(edge, std::numeric_limits<GLint>::max()), std::numeric_limits<GLint>::min());
  return static_cast<GLint>(edge);
}
}  // namespace

int R_SetClip(r_context_t* ctx, uint32_t x, uint32_t y, uint32_t width, uint32_t height) {
  // The box is converted through the render pixels of a tile target; a frame has none.
  if (!ctx->inTileTarget || ctx->unitsPerRenderPixel[0] <= 0 || ctx->unitsPerRenderPixel[1] <= 0) return R_FAILED;
  GLint left = ScissorEdge(x, ctx->region[0], ctx->unitsPerRenderPixel[0]);
  GLint bottom = ScissorEdge(y, ctx->region[1], ctx->unitsPerRenderPixel[1]);
  // Widened to double before adding, so x + width cannot wrap at 32 bits. Each edge is rounded by
  // itself instead of rounding the width, so boxes that share a world edge also share the pixel
  // edge.
  GLint right = ScissorEdge(static_cast<double>(x) + width, ctx->region[0], ctx->unitsPerRenderPixel[0]);
  GLint top = ScissorEdge(static_cast<double>(y) + height, ctx->region[1], ctx->unitsPerRenderPixel[1]);
  // What was gathered so far belongs to the old clip and has to be drawn under it.
  r_flush_gathered(ctx);
  glEnable(GL_SCISSOR_TEST);
  // GL rejects a negative size, so such a box becomes an empty one that clips everything away.
  glScissor(left, bottom, std::max(right - left, 0), std::max(top - bottom, 0));
  return R_SUCCESS;
}

void R_ClearClip(r_context_t* ctx) {
  r_flush_gathered(ctx);
  glDisable(GL_SCISSOR_TEST);
}

// Only stored. The polygon handler's begin chooses its path from the alpha and the texture, so
// both must be set before R_BeginSymbolizer.
void R_SetColor(r_context_t* ctx, float r, float g, float b, float a) {
  ctx->color[0] = r;
  ctx->color[1] = g;
  ctx->color[2] = b;
  ctx->color[3] = a;
}

void R_SetHaloColor(r_context_t* ctx, float r, float g, float b, float a) {
  ctx->haloColor[0] = r;
  ctx->haloColor[1] = g;
  ctx->haloColor[2] = b;
  ctx->haloColor[3] = a;
}

void R_SetHaloRadius(r_context_t* ctx, int radius) { ctx->haloRadius = radius; }
void R_SetTexture(r_context_t* ctx, r_texture* texture) { ctx->texture = texture; }
void R_SetSpriteScale(r_context_t* ctx, float scale) { ctx->spriteScale = scale; }

// The type is recorded only if begin succeeds. After a failure it stays 0, which makes
// R_FillPolygons return at once and sends R_EndSymbolizer to the empty handler.
int R_BeginSymbolizer(r_context_t* ctx, int type) {
  int result = R_FAILED;
  ctx->symbolizerType = 0;
  if (type >= 0 && type < R_SYMBOLIZER_TYPE_COUNT && ctx->handlers[type]) {
    result = ctx->handlers[type]->begin(ctx);
    if (result == 0) ctx->symbolizerType = type;
  }
  // Set after a failed begin too, so R_EndSymbolizer is needed either way to clear it.
  ctx->inSymbolizer = 1;
  return result;
}

int R_EndSymbolizer(r_context_t* ctx, bool cancel) {
  int result = 0;
  const r_symb_handler_t* handler = ctx->handlers[ctx->symbolizerType];
  if (handler) result = handler->end(ctx, cancel);
  ctx->inSymbolizer = 0;
  ctx->symbolizerType = 0;
  return result;
}

// A new value for each use makes older marks in the buffer stop matching without a clear in
// between. From 190 the next value is 191, and the one after that clears the buffer and returns 1.
int R_NextStencilValue(r_context_t* ctx) {
  // A count of 0 means the buffer still holds what earlier targets left: it is cleared
  // at the first value, as after the last one.
  if (ctx->stencilCounter > 0 && ctx->stencilCounter < 191) return ++ctx->stencilCounter;
  // The whole buffer, whatever the clip: values left outside a scissor box would match
  // the restarted count after the clip moves.
  const bool scissor = glIsEnabled(GL_SCISSOR_TEST);
  if (scissor) glDisable(GL_SCISSOR_TEST);
  glClear(GL_STENCIL_BUFFER_BIT);
  if (scissor) glEnable(GL_SCISSOR_TEST);
  ctx->stencilCounter = 1;
  return 1;
}

// Affects the calling thread alone. A thread that has set nothing reads null back.
void R_SetCurrentContext(r_context_t* ctx) { pthread_setspecific(CurrentContextKey(), ctx); }

r_context_t* R_GetCurrentContext() { return static_cast<r_context_t*>(pthread_getspecific(CurrentContextKey())); }
