// Gathered draws. Opaque solid-colour geometry (polygon fills and line strokes) of
// consecutive batches goes to the GL in one draw call: each vertex carries its colour, so
// objects of different colours keep their order inside the one call and the picture is
// the same as drawing them batch by batch. The text of consecutive batches is gathered the
// same way (render/Fonts.h). At most one kind waits at a time; anything else that draws,
// or changes what the waiting triangles would be drawn with (clip, matrix, target), draws
// them first. Only inside tile targets, whose end draws what waits: a frame shares its GL
// context with drawing that does not go through the render context. The vertices go to
// the GL through buffer objects the context keeps; the GL objects belong to the context's
// own GL context and thread.
#pragma once

#include <GLES2/gl2.h>

#include <array>
#include <cstdint>
#include <vector>

struct r_context_t;
struct r_attrib_binding;  // render/Programs.h

// A program of the gathered draws, linked on first use.
struct r_lazy_program {
  GLuint program = 0;
  GLint u_matrix = -1;
  int32_t serial = 0;   // its bit in the context's matrix mask
  bool failed = false;  // it cannot be made: draw batch by batch
};

// False when the program cannot be linked (then never tried again).
bool r_lazy_program_make(r_context_t* ctx, r_lazy_program* program, const char* vertexSource,
                         const char* fragmentSource, const r_attrib_binding* bindings, int bindingCount);
// Uses the program with the context's matrix and the vertex-attribute arrays of the mask.
void r_lazy_program_use(r_context_t* ctx, r_lazy_program* program, uint32_t arrays);
void r_lazy_program_delete(r_context_t* ctx, r_lazy_program* program);

// The cached GL state a gathered draw changes, put back when it goes out of scope.
class r_gl_state_saver {
 public:
  explicit r_gl_state_saver(r_context_t* ctx);
  ~r_gl_state_saver();
  r_gl_state_saver(const r_gl_state_saver&) = delete;
  r_gl_state_saver& operator=(const r_gl_state_saver&) = delete;

 private:
  r_context_t* ctx_;
  GLuint program_, texture_;
  uint32_t arrays_;
  bool blend_, stencil_;
  GLint blendFunc_[4] = {};
};

struct r_solid_vertex {
  float x, y;
  std::array<uint8_t, 4> rgba;
};

struct r_solid_batch {
  std::vector<r_solid_vertex> vertices;  // one triangle strip, pieces joined by degenerate triangles
  GLuint buffer = 0;
  GLsizeiptr capacity = 0;  // of the buffer's store, in bytes
  r_lazy_program program;
};

// Whether the current state may be gathered: no texture and an opaque colour (and the
// GL runs the program).
bool r_solid_accepts(r_context_t* ctx);
// Appends triangles in the current colour: count vertices of mode (GL_TRIANGLES,
// GL_TRIANGLE_STRIP or GL_TRIANGLE_FAN) as (x, y) pairs.
void r_solid_append(r_context_t* ctx, GLenum mode, const float* xy, int64_t count);
// Draws the gathered solid triangles, if any, leaving the GL state as it was.
void r_solid_flush(r_context_t* ctx);

// Binds the buffer (made on first use) and copies the vertices to its start. The store
// grows geometrically and is otherwise kept, so a draw does not pay for fresh memory.
void r_upload_vertices(GLuint* buffer, GLsizeiptr* capacity, const void* data, GLsizeiptr size);

// Draws whatever waits (solid or text); drops it instead when a target is cancelled or
// begun anew.
void r_flush_gathered(r_context_t* ctx);
void r_discard_gathered(r_context_t* ctx);
// The GL objects of the solid batch; with the context's GL context current.
void r_solid_destroy(r_context_t* ctx);
