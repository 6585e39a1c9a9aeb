/*
 * Collects opaque triangles as coloured vertices in main memory and sends them to the GL as one
 * strip. r_solid_accepts comes first, because it links the batch program; r_solid_append then
 * turns each primitive into pieces of the strip, and r_solid_flush uploads and draws them while
 * r_gl_state_saver keeps the state to put back. If the program is not linked, a flush drops the
 * vertices undrawn.
 */
#include "render/SolidBatch.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "render/Context.h"
#include "render/Fonts.h"
#include "render/GLState.h"
#include "render/Programs.h"

namespace {

const char kVertexShader[] =
    "attribute vec4 a_position;\n"
    "attribute vec4 a_color;\n"
    "uniform mat4 u_modelViewProjectionMatrix;\n"
    "varying vec4 v_color;\n"
    "void main()\n"
    "{\n"
    "  gl_Position = u_modelViewProjectionMatrix * a_position;\n"
    "  v_color = a_color;\n"
    "}\n";

// The colour is the same at the three corners, so interpolation hands it on unchanged.
const char kFragmentShader[] =
    "#ifdef GL_ES\n"
    "precision lowp float;\n"
    "#endif\n"
    "varying vec4 v_color;\n"
    "void main()\n"
    "{\n"
    "  gl_FragColor = v_color;\n"
    "}\n";

// Opaque colours reach an 8-bit target: a byte per channel gives the same pixels.
uint8_t ColorByte(float value) { return static_cast<uint8_t>(std::lround(std::clamp(value, 0.0f, 1.0f) * 255)); }

// Appends a strip of count (x, y) vertices in the current colour, joined to what is there
// by repeating a vertex on each side: the triangles between cover nothing.
void PutStrip(r_context_t* ctx, const float* xy, int64_t count) {
  std::vector<r_solid_vertex>& v = ctx->solid.vertices;
  // The colour is fixed here, so a later change of the context's colour leaves waiting vertices
  // alone. Alpha is 255 because r_solid_accepts lets through only an alpha of 1 or more.
  const std::array<uint8_t, 4> rgba = {ColorByte(ctx->color[0]), ColorByte(ctx->color[1]), ColorByte(ctx->color[2]),
                                       255};
  // Strips A B C and D E F become A B C C D D E F: the four triangles between ABC and DEF each
  // repeat a vertex. An empty batch has nothing to join.
  if (!v.empty()) {
    v.push_back(v.back());
    v.push_back({xy[0], xy[1], rgba});
  }
  for (int64_t i = 0; i < count; ++i) v.push_back({xy[2 * i], xy[2 * i + 1], rgba});
}

void PutTriangle(r_context_t* ctx, const float* a, const float* b, const float* c) {
  const float xy[6] = {a[0], a[1], b[0], b[1], c[0], c[1]};
  PutStrip(ctx, xy, 3);
}

}  // namespace

bool r_lazy_program_make(r_context_t* ctx, r_lazy_program* program, const char* vertexSource,
                         const char* fragmentSource, const r_attrib_binding* bindings, int bindingCount) {
  if (program->program) return true;
  // A failed link is remembered, so later calls do not compile and link again at every draw.
  if (program->failed) return false;
  program->program = r_create_program_from_sources(ctx, vertexSource, fragmentSource, bindings, bindingCount);
  if (!program->program) {
    program->failed = true;
    return false;
  }
  program->u_matrix = glGetUniformLocation(program->program, "u_modelViewProjectionMatrix");
  program->serial = ++ctx->programSerial;
  return true;
}

void r_lazy_program_use(r_context_t* ctx, r_lazy_program* program, uint32_t arrays) {
  r_use_program(ctx, program->program);
  r_set_enabled_arrays(ctx, arrays);
  // Serials 1 to 63 own a bit telling that the program already holds the context's matrix; serial
  // 5 owns 32. Any other serial gets 0, since a shift by 64 or more is undefined, and the matrix
  // is then sent at every use.
  const uint64_t bit = program->serial >= 1 && program->serial <= 63 ? uint64_t{1} << program->serial : 0;
  if (!bit || !(ctx->matrixMask & bit)) {
    glUniformMatrix4fv(program->u_matrix, 1, GL_FALSE, &ctx->matrix.mat[0].x);
    ctx->matrixMask |= bit;
  }
}

void r_lazy_program_delete(r_context_t* ctx, r_lazy_program* program) {
  if (program->program) {
    // The cached current program must let go of the name first: the GL may give the same name to a
    // new program, which would then look as if it were already in use.
    if (ctx->currentProgram == program->program) r_use_program(ctx, 0);
    glDeleteProgram(program->program);
  }
  *program = r_lazy_program{};
}

r_gl_state_saver::r_gl_state_saver(r_context_t* ctx)
    : ctx_(ctx),
      program_(ctx->currentProgram),
      texture_(ctx->boundTexture),
      arrays_(ctx->enabledArrays),
      blend_(ctx->blendEnabled),
      stencil_(ctx->stencilTestEnabled) {
  glGetIntegerv(GL_BLEND_SRC_RGB, &blendFunc_[0]);
  glGetIntegerv(GL_BLEND_DST_RGB, &blendFunc_[1]);
  glGetIntegerv(GL_BLEND_SRC_ALPHA, &blendFunc_[2]);
  glGetIntegerv(GL_BLEND_DST_ALPHA, &blendFunc_[3]);
}

r_gl_state_saver::~r_gl_state_saver() {
  r_use_program(ctx_, program_);
  r_set_enabled_arrays(ctx_, arrays_);
  r_set_blending(ctx_, blend_);
  r_set_stencil_test(ctx_, stencil_);
  r_bind_texture(ctx_, texture_);
  glBlendFuncSeparate(static_cast<GLenum>(blendFunc_[0]), static_cast<GLenum>(blendFunc_[1]),
                      static_cast<GLenum>(blendFunc_[2]), static_cast<GLenum>(blendFunc_[3]));
}

bool r_solid_accepts(r_context_t* ctx) {
  // Only inside a tile target, whose end draws what waits: a frame shares its GL context
  // with drawing that does not go through the context.
  if (!ctx->inTileTarget || ctx->texture || !(ctx->color[3] >= 1)) return false;
  // Indices 0 and 1 must match the attribute pointers that r_solid_flush sets.
  const r_attrib_binding bindings[] = {{"a_position", 0}, {"a_color", 1}};
  return r_lazy_program_make(ctx, &ctx->solid.program, kVertexShader, kFragmentShader, bindings, 2);
}

void r_solid_append(r_context_t* ctx, GLenum mode, const float* xy, int64_t count) {
  if (!xy || count < 3) return;
  // Text that waits came first.
  r_text_flush(ctx);
  switch (mode) {
    case GL_TRIANGLES:
      // One or two vertices left over make no triangle: 7 vertices give 0 1 2 and 3 4 5.
      for (int64_t i = 0; i + 2 < count; i += 3) PutTriangle(ctx, xy + 2 * i, xy + 2 * i + 2, xy + 2 * i + 4);
      break;
    case GL_TRIANGLE_STRIP:
      PutStrip(ctx, xy, count);
      break;
    case GL_TRIANGLE_FAN:
      // Each triangle shares vertex 0: four vertices give 0 1 2 and 0 2 3.
      for (int64_t i = 1; i + 1 < count; ++i) PutTriangle(ctx, xy, xy + 2 * i, xy + 2 * i + 2);
      break;
    default:
      break;
  }
}

void r_solid_flush(r_context_t* ctx) {
  r_solid_batch& batch = ctx->solid;
  if (batch.vertices.empty()) return;
  if (batch.program.program) {
    // Called from inside other draws: the state they set up is put back afterwards.
    r_gl_state_saver saved(ctx);
    // Array 1, which the mask names for texture coordinates, carries the colour here.
    r_lazy_program_use(ctx, &batch.program, R_ATTRIB_POSITION | R_ATTRIB_TEXCOORD);
    r_set_blending(ctx, false);
    r_set_stencil_test(ctx, false);
    r_upload_vertices(&batch.buffer, &batch.capacity, batch.vertices.data(),
                      static_cast<GLsizeiptr>(batch.vertices.size() * sizeof(r_solid_vertex)));
    constexpr GLsizei stride = sizeof(r_solid_vertex);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, stride, nullptr);
    glVertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                          reinterpret_cast<const void*>(offsetof(r_solid_vertex, rgba)));
    glDrawArrays(GL_TRIANGLE_STRIP, 0, static_cast<GLsizei>(batch.vertices.size()));
    // If this buffer stayed bound, later pointers to client memory would be taken as offsets into
    // it.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    r_forget_vertex_layout(ctx);
  }
  batch.vertices.clear();
}

void r_upload_vertices(GLuint* buffer, GLsizeiptr* capacity, const void* data, GLsizeiptr size) {
  if (!*buffer) {
    glGenBuffers(1, buffer);
    *capacity = 0;
  }
  glBindBuffer(GL_ARRAY_BUFFER, *buffer);
  // A store that is too small at least doubles: 1000 bytes asked for 1200 become 2000, and asked
  // for 5000 become 5000. The buffer stays bound for the caller's attribute pointers.
  if (size > *capacity) {
    *capacity = std::max(size, 2 * *capacity);
    glBufferData(GL_ARRAY_BUFFER, *capacity, nullptr, GL_DYNAMIC_DRAW);
  }
  glBufferSubData(GL_ARRAY_BUFFER, 0, size, data);
}

void r_flush_gathered(r_context_t* ctx) {
  r_solid_flush(ctx);
  r_text_flush(ctx);
}

void r_discard_gathered(r_context_t* ctx) {
  ctx->solid.vertices.clear();
  if (ctx->text) ctx->text->gathered.clear();
}

// Ends with a fresh batch, so vertices still waiting are dropped and a second call finds nothing
// to delete.
void r_solid_destroy(r_context_t* ctx) {
  r_solid_batch& batch = ctx->solid;
  if (batch.buffer) glDeleteBuffers(1, &batch.buffer);
  r_lazy_program_delete(ctx, &batch.program);
  batch = r_solid_batch{};
}
