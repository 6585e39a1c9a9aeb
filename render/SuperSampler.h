// The super-sampler of a tile context: tiles are drawn at a multiple of their size into
// an offscreen framebuffer (with the stencil buffer that translucent drawing needs) and
// averaged down into the tile's texture when the tile ends. It supplies the context's
// begin, end and destroy target hooks.
#pragma once

#include <GLES2/gl2.h>

#include <cstddef>
#include <cstdint>

struct r_context_t;

struct r_super_sampler {
  int32_t factor = 0;
  int32_t width = 0, height = 0;            // factor x tile size
  int32_t allocWidth = 0, allocHeight = 0;  // next powers of two
  float maxS = 0, maxT = 0;                 // the used part of the colour texture
  GLuint texture = 0;
  GLuint program = 0;
  GLuint framebuffer = 0;
  GLuint vertexArray = 0;
  GLuint vertexBuffer = 0;
  GLuint stencilBuffer = 0;
};

// 0 success, 1 failure, 32 framebuffer unsupported.
int _r_ss_init(r_context_t* ctx, r_super_sampler* ss, int width, int height, int factor);
// Sets the super-sampler up for the context's tile size and sample count and installs
// its target hooks; the result of _r_ss_init.
int r_ss_setup(r_context_t* ctx);
// The resolve shader's text: its length including the terminating zero (written only
// when it fits), or 0 when formatting fails. Call with no buffer to measure.
size_t r_ss_fragment_source(const r_super_sampler* ss, char* buffer, size_t size);
