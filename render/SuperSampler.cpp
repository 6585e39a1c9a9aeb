/*
 * Draws a tile into a larger offscreen texture and averages it down into the tile's own texture.
 * r_ss_setup builds the texture, its stencil buffer, the resolve program and the quad for the
 * context's sample factor, then installs three hooks. The begin hook turns drawing to the
 * offscreen image, the end hook resolves it and reports the target, and the destroy hook frees the
 * objects and removes the hooks. They share ctx->superSampler and need a setup that succeeded.
 */
#include "render/SuperSampler.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "render/Context.h"
#include "render/GLState.h"

namespace {

const char kResolveVertexShader[] =
    "attribute vec4 a_position;\n"
    "attribute vec2 a_texCoord;\n"
    "varying vec2 v_texCoord;\n"
    "void main()\n"
    "{\n"
    "  gl_Position = a_position;\n"
    "  v_texCoord = a_texCoord;\n"
    "}\n";

// One bilinear tap at the centre of each output pixel already averages the 2 x 2 texels
// it covers.
const char kPassThroughFragmentShader[] =
    "#ifdef GL_ES\n"
    "precision mediump float;\n"
    "#endif\n"
    "varying vec2 v_texCoord;\n"
    "uniform sampler2D s_texture;\n"
    "void main()\n"
    "{\n"
    "  gl_FragColor = texture2D(s_texture, v_texCoord);\n"
    "}\n";

const char kTapsPrologue[] =
    "#ifdef GL_ES\n"
    "precision mediump float;\n"
    "precision mediump sampler2D;\n"
    "#endif\n"
    "varying vec2 v_texCoord;\n"
    "uniform sampler2D s_texture;\n"
    "void main()\n"
    "{\n"
    "  vec4 color;\n";

// Also fits a sampler that is only half built, since names that are still 0 are skipped.
void Destroy(r_context_t* ctx, r_super_sampler* ss) {
  if (ss->framebuffer) glDeleteFramebuffers(1, &ss->framebuffer);
  if (ss->vertexArray && ctx->deleteVertexArrays) ctx->deleteVertexArrays(1, &ss->vertexArray);
  if (ss->vertexBuffer) glDeleteBuffers(1, &ss->vertexBuffer);
  if (ss->texture) {
    // The GL unbinds a deleted texture by itself. The cached binding has to follow, or a new
    // texture given the same name would look bound already.
    if (ctx->boundTexture == ss->texture) ctx->boundTexture = 0;
    glDeleteTextures(1, &ss->texture);
  }
  if (ss->stencilBuffer) glDeleteRenderbuffers(1, &ss->stencilBuffer);
  if (ss->program) {
    if (ctx->currentProgram == ss->program) r_use_program(ctx, 0);
    glDeleteProgram(ss->program);
  }
  *ss = r_super_sampler{};
  ctx->hasStencilBuffer = 0;
}

// Points arrays 0 and 1 at the bound resolve quad buffer.
void PointAtQuad() {
  // A vertex is four floats, x y s t: vertices lie 16 bytes apart, and s starts at byte 8.
  glEnableVertexAttribArray(0);
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 16, nullptr);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 16, reinterpret_cast<const void*>(8));
}

int BeginHook(r_context_t* ctx) {
  r_super_sampler& ss = ctx->superSampler;
  // With region[2] at 255 and 512 pixels across, a render pixel spans 256 / 512 = 0.5 units.
  ctx->unitsPerRenderPixel[0] = (static_cast<double>(ctx->region[2]) + 1) / ss.width;
  ctx->unitsPerRenderPixel[1] = (static_cast<double>(ctx->region[3]) + 1) / ss.height;
  glBindFramebuffer(GL_FRAMEBUFFER, ss.framebuffer);
  glViewport(0, 0, ss.width, ss.height);
  return 0;
}

// The resolve: averages the offscreen image down into the target tile's texture.
int EndHook(r_context_t* ctx) {
  r_super_sampler& ss = ctx->superSampler;
  // The resolve reads only the colour. Dropping the stencil while the offscreen framebuffer is
  // still bound can spare a tile-based GPU from writing it out to memory.
  if (ctx->discardFramebuffer) {
    const GLenum stencil = GL_STENCIL_ATTACHMENT;
    ctx->discardFramebuffer(GL_FRAMEBUFFER, 1, &stencil);
  }
  r_set_blending(ctx, false);
  r_set_stencil_test(ctx, false);

  r_tile* target = ctx->target;
  // Without a target texture nothing is resolved, but the unbinding and the callback below still
  // happen.
  r_texture* texture = target ? target->texture : nullptr;
  if (texture) {
    glBindFramebuffer(GL_FRAMEBUFFER, ctx->framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture->name, 0);
    glViewport(0, 0, texture->width, texture->height);
    // The resolve quad covers the used part opaquely; only a texture larger than its tile
    // has texels beside it that bilinear sampling at the edge may reach.
    if (texture->allocWidth != texture->width || texture->allocHeight != texture->height) glClear(GL_COLOR_BUFFER_BIT);

    r_bind_texture(ctx, ss.texture);
    r_use_program(ctx, ss.program);
    // The vertex array object holds the quad's array state, so the context's record of the default
    // arrays stays true. Without one, arrays 0 and 1 are enabled directly in the GL, and the
    // record has to be brought up to date after the draw.
    if (ss.vertexArray) {
      ctx->bindVertexArray(ss.vertexArray);
      glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
      ctx->bindVertexArray(0);
    } else {
      glBindBuffer(GL_ARRAY_BUFFER, ss.vertexBuffer);
      PointAtQuad();
      glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
      glBindBuffer(GL_ARRAY_BUFFER, 0);
      ctx->enabledArrays |= R_ATTRIB_POSITION | R_ATTRIB_TEXCOORD;
      r_forget_vertex_layout(ctx);
    }
  }

  r_bind_texture(ctx, 0);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  // The resolve is submitted before the callback hears that the target is finished.
  glFlush();
  if (ctx->targetFinished) ctx->targetFinished(ctx->userData, ctx, target);
  r_use_program(ctx, 0);
  return 0;
}

void DestroyHook(r_context_t* ctx) {
  Destroy(ctx, &ctx->superSampler);
  ctx->targetBegin = nullptr;
  ctx->targetEnd = nullptr;
  ctx->targetDestroy = nullptr;
}

}  // namespace

// Returns the length with its terminator, or 0 when a line does not fit. A null or too small
// buffer is left untouched, so a first call can measure and a second one fill.
size_t r_ss_fragment_source(const r_super_sampler* ss, char* buffer, size_t size) {
  if (ss->factor <= 2) {
    const size_t length = sizeof kPassThroughFragmentShader;
    if (buffer && size >= length) std::snprintf(buffer, size, "%s", kPassThroughFragmentShader);
    return length;
  }
  // A bilinear tap averages 2 x 2 texels. Factor 4 therefore takes 2 x 2 taps, at -1 and +1 texels
  // from the pixel's centre on each axis, to cover all 16.
  const int k = (ss->factor + 1) / 2;
  std::string text = kTapsPrologue;
  char line[160];
  for (int i = 0; i < k; ++i) {
    for (int j = 0; j < k; ++j) {
      const bool first = i == 0 && j == 0;
      // The dots make float literals, since GLSL ES 1.0 does not convert integers: an offset reads
      // -1./1024. The divisor is the allocated size because texture coordinates span the whole
      // store.
      int n =
          std::snprintf(line, sizeof line, "  color %c= texture2D(s_texture, v_texCoord + vec2(%+i./%i., %+i./%i.));\n",
                        first ? ' ' : '+', 1 - k + 2 * i, ss->allocWidth, 1 - k + 2 * j, ss->allocHeight);
      if (n < 0 || static_cast<size_t>(n) >= sizeof line) return 0;
      text += line;
    }
  }
  int n = std::snprintf(line, sizeof line, "  gl_FragColor = color / %i.;\n}\n", k * k);
  if (n < 0 || static_cast<size_t>(n) >= sizeof line) return 0;
  text += line;
  const size_t length = text.size() + 1;
  if (buffer && size >= length) std::snprintf(buffer, size, "%s", text.c_str());
  return length;
}

int _r_ss_init(r_context_t* ctx, r_super_sampler* ss, int width, int height, int factor) {
  *ss = r_super_sampler{};
  ss->factor = factor;
  if (width > 2048 || height > 2048 || width > ctx->maxOffscreenSize || height > ctx->maxOffscreenSize) {
    r_warn(ctx, "%s: super-sampler too big.\n", "_r_ss_init");
    return R_FAILED;
  }
  if (width < 1 || height < 1) return R_FAILED;

  ss->width = width;
  ss->height = height;
  // Core ES 2.0 allows repeat wrapping only with power-of-two sides. A width of 600 is stored in
  // 1024, and maxS = 600 / 1024, about 0.586, marks where the image ends.
  ss->allocWidth = r_next_power_of_two(width);
  ss->allocHeight = r_next_power_of_two(height);
  ss->maxS = static_cast<float>(width) / ss->allocWidth;
  ss->maxT = static_cast<float>(height) / ss->allocHeight;

  const size_t length = r_ss_fragment_source(ss, nullptr, 0);
  if (length == 0) return R_FAILED;
  std::vector<char> fragmentSource(length);
  if (r_ss_fragment_source(ss, fragmentSource.data(), length) != length) return R_FAILED;
  const r_attrib_binding bindings[] = {{"a_position", 0}, {"a_texCoord", 1}};
  ss->program = r_create_program_from_sources(ctx, kResolveVertexShader, fragmentSource.data(), bindings, 2);
  if (!ss->program) return R_FAILED;

  glGenTextures(1, &ss->texture);
  r_bind_texture(ctx, ss->texture, true);
  // The averaging inside each tap is done by the linear filter; at factor 1 there is nothing to
  // average.
  const GLint filter = factor > 1 ? GL_LINEAR : GL_NEAREST;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, ss->allocWidth, ss->allocHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  r_bind_texture(ctx, 0);

  glGenRenderbuffers(1, &ss->stencilBuffer);
  glBindRenderbuffer(GL_RENDERBUFFER, ss->stencilBuffer);
  // ES 2.0 requires a framebuffer's attachments to be of equal size, so the stencil takes the
  // allocated size and not the used one.
  glRenderbufferStorage(GL_RENDERBUFFER, GL_STENCIL_INDEX8, ss->allocWidth, ss->allocHeight);
  glBindRenderbuffer(GL_RENDERBUFFER, 0);
  ctx->hasStencilBuffer = 1;

  glGenFramebuffers(1, &ss->framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, ss->framebuffer);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, ss->texture, 0);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, ss->stencilBuffer);
  const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  // Destroy also takes back hasStencilBuffer, which was set before this check.
  if (status != GL_FRAMEBUFFER_COMPLETE) {
    Destroy(ctx, ss);
    return status == GL_FRAMEBUFFER_UNSUPPORTED ? R_FRAMEBUFFER_UNSUPPORTED : R_FAILED;
  }

  const float quad[16] = {-1, -1, 0, 0, 1, -1, ss->maxS, 0, -1, 1, 0, ss->maxT, 1, 1, ss->maxS, ss->maxT};
  glGenBuffers(1, &ss->vertexBuffer);
  glBindBuffer(GL_ARRAY_BUFFER, ss->vertexBuffer);
  glBufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STATIC_DRAW);
  if (ctx->genVertexArrays && ctx->bindVertexArray && ctx->deleteVertexArrays) {
    ctx->genVertexArrays(1, &ss->vertexArray);
    ctx->bindVertexArray(ss->vertexArray);
    // The vertex buffer must be bound here: the pointers record it, so unbinding it below does not
    // affect the vertex array object.
    PointAtQuad();
    ctx->bindVertexArray(0);
  }
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  return R_SUCCESS;
}

int r_ss_setup(r_context_t* ctx) {
  const int factor = ctx->samples;
  // Products beyond any texture size are refused as too big, not wrapped around.
  auto size = [factor](int tileSize) {
    return static_cast<int>(std::clamp<int64_t>(int64_t{factor} * tileSize, INT32_MIN, INT32_MAX));
  };
  const int result = _r_ss_init(ctx, &ctx->superSampler, size(ctx->tileWidth), size(ctx->tileHeight), factor);
  // On failure the context's hooks stay as they were.
  if (result != R_SUCCESS) return result;
  ctx->targetBegin = BeginHook;
  ctx->targetEnd = EndHook;
  ctx->targetDestroy = DestroyHook;
  return R_SUCCESS;
}
