/*
 * Mirrors part of the GL state in the context to skip redundant calls, and grows the vertex array
 * that draws share. A setter compares against the cached field, calls GL, then records the new
 * value. GL state changed without updating its field can therefore make a later setter skip a call
 * that was needed.
 */
#include "render/GLState.h"

#include <algorithm>
#include <cstdlib>

#include "render/Context.h"

void r_use_program(r_context_t* ctx, GLuint program) {
  if (ctx->currentProgram == program) return;
  glUseProgram(program);
  ctx->currentProgram = program;
}

void r_bind_texture(r_context_t* ctx, GLuint texture, bool force) {
  if (!force && ctx->boundTexture == texture) return;
  glBindTexture(GL_TEXTURE_2D, texture);
  ctx->boundTexture = texture;
}

void r_set_blending(r_context_t* ctx, bool enabled) {
  if (ctx->blendEnabled == enabled) return;
  if (enabled)
    glEnable(GL_BLEND);
  else
    glDisable(GL_BLEND);
  ctx->blendEnabled = enabled;
}

void r_set_stencil_test(r_context_t* ctx, bool enabled) {
  if (ctx->stencilTestEnabled == enabled) return;
  if (enabled)
    glEnable(GL_STENCIL_TEST);
  else
    glDisable(GL_STENCIL_TEST);
  ctx->stencilTestEnabled = enabled;
}

void r_set_enabled_arrays(r_context_t* ctx, uint32_t mask) {
  // XOR leaves only the differing bits: with 01 enabled and mask 11, changed is 10 and just
  // attribute 1 is touched.
  uint32_t changed = ctx->enabledArrays ^ mask;
  for (GLuint i = 0; changed; ++i, changed >>= 1) {
    if (!(changed & 1)) continue;
    if (mask & (1u << i))
      glEnableVertexAttribArray(i);
    else
      glDisableVertexAttribArray(i);
  }
  ctx->enabledArrays = mask;
}

void r_set_vertex_layout(r_context_t* ctx, int layout, const void* array) {
  // Every other draw comes through here: what was gathered goes first.
  r_flush_gathered(ctx);
  // Comparing addresses is enough, because GL reads a client array when drawing, not here.
  if (ctx->vertexLayout == layout && ctx->vertexLayoutArray == array) return;
  const float* floats = static_cast<const float*>(array);
  if (layout == R_LAYOUT_POSITION) {
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 8, floats);
  } else {
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 16, floats);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 16, floats + 2);
  }
  ctx->vertexLayout = layout;
  ctx->vertexLayoutArray = array;
}

void r_forget_vertex_layout(r_context_t* ctx) {
  // 0 matches neither layout constant, so the next r_set_vertex_layout sets the pointers again.
  ctx->vertexLayout = 0;
  ctx->vertexLayoutArray = nullptr;
}

float* r_reserve_vertices(r_context_t* ctx, int64_t count) {
  if (count < 0 || count > INT32_MAX / 2) return nullptr;
  if (count <= ctx->vertexCapacity) return ctx->vertices;
  // Half as much again plus 24, or count if larger: 0 grows to 24, 100 to 174.
  int64_t capacity = std::max<int64_t>((3 * int64_t{ctx->vertexCapacity} + 48) / 2, count);
  capacity = std::min<int64_t>(capacity, INT32_MAX / 2);
  void* grown = std::realloc(ctx->vertices, static_cast<size_t>(capacity) * 8);
  // A failed realloc leaves the old block valid, so the context keeps it.
  if (!grown) return nullptr;
  ctx->vertices = static_cast<float*>(grown);
  ctx->vertexCapacity = static_cast<int32_t>(capacity);
  return ctx->vertices;
}

float* r_reserve_vertices16(r_context_t* ctx, int64_t count) {
  if (count < 0 || count > INT32_MAX / 4) return nullptr;
  // One 16-byte vertex takes two 8-byte slots.
  return r_reserve_vertices(ctx, 2 * count);
}
