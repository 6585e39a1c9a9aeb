// The GL state caches of a render context: each setter skips the GL call when the
// cached value already matches. Used on the context's own thread.
#pragma once

#include <GLES2/gl2.h>

#include <cstdint>

struct r_context_t;

void r_use_program(r_context_t* ctx, GLuint program);
// force: bind even when the cache says the texture is bound.
void r_bind_texture(r_context_t* ctx, GLuint texture, bool force = false);
void r_set_blending(r_context_t* ctx, bool enabled);
void r_set_stencil_test(r_context_t* ctx, bool enabled);
// Enables or disables only the vertex-attribute arrays whose bit changed.
void r_set_enabled_arrays(r_context_t* ctx, uint32_t mask);

enum { R_LAYOUT_POSITION = 1, R_LAYOUT_POSITION_TEXCOORD = 2 };
// Points attribute 0 (and for layout 2 attribute 1) at a client array: layout 1 is
// {x, y} with stride 8, layout 2 {x, y, s, t} with stride 16. Draws the gathered solid
// batch first (render/SolidBatch.h), leaving the program and GL state as they were.
void r_set_vertex_layout(r_context_t* ctx, int layout, const void* array);
// After attribute pointers were aimed elsewhere (a buffer object).
void r_forget_vertex_layout(r_context_t* ctx);

// The shared vertex array with room for count 8-byte vertices (2 floats each), grown
// geometrically; null when it cannot grow. Growing keeps the vertices already stored.
float* r_reserve_vertices(r_context_t* ctx, int64_t count);
// The same for 16-byte vertices (x, y, s, t).
float* r_reserve_vertices16(r_context_t* ctx, int64_t count);
