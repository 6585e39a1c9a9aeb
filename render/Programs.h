// The drawing programs of a render context: twelve small GLSL ES 1.0 programs, each a
// class that knows its shaders, its uniforms and the vertex arrays it reads. They are
// built once per render context inside R_Init; a context created with a share context
// links its own programs from the shader objects the other one compiled.
//
// A program object belongs to its render context and is used on that context's thread.
#pragma once

#include <GLES2/gl2.h>

#include <cstddef>
#include <cstdint>

struct r_context_t;

// The context's twelve shader objects, in the order they are compiled.
enum r_shader_index {
  R_VS_POSITION,
  R_VS_TEXTURED,
  R_VS_NDC_ALIGNED,
  R_FS_COLOR,
  R_FS_TEXTURE,
  R_FS_NPOT_REPEAT,
  R_FS_RECT_REPEAT,
  R_FS_MODULATE_ALPHA,
  R_FS_MODULATE_RGBA,
  R_FS_PREMULTIPLIED_MODULATE,
  R_FS_CHROMA,
  R_FS_CIRCLE,
  R_SHADER_COUNT
};

// Vertex-attribute arrays a program reads (bit i is array i).
enum : uint32_t { R_ATTRIB_POSITION = 1, R_ATTRIB_TEXCOORD = 2 };

class Program {
 public:
  Program() = default;
  virtual ~Program() = default;
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  // Links the program from the context's shader objects and looks up its uniforms.
  virtual bool Init(r_context_t* ctx) = 0;
  virtual uint32_t AttributeMask() const = 0;

  // 1: the program takes the context's model-view-projection matrix.
  int32_t matrixMode = 1;
  int32_t serial = 0;  // 1..63 once registered
  GLuint program = 0;
  bool linkFailed = false;  // linking was tried and failed: not tried again
  GLint u_modelViewProjectionMatrix = -1;
};

class DrawProgram : public Program {};

class ColorProgram final : public DrawProgram {
 public:
  bool Init(r_context_t* ctx) override;
  uint32_t AttributeMask() const override { return R_ATTRIB_POSITION; }
  GLint u_color = -1;
};

class TextureProgram final : public DrawProgram {
 public:
  bool Init(r_context_t* ctx) override;
  uint32_t AttributeMask() const override { return R_ATTRIB_POSITION | R_ATTRIB_TEXCOORD; }
};

class TextureNPOTRepeatProgram final : public DrawProgram {
 public:
  bool Init(r_context_t* ctx) override;
  uint32_t AttributeMask() const override { return R_ATTRIB_POSITION | R_ATTRIB_TEXCOORD; }
  GLint u_texSize = -1;
};

class TextureRectRepeatProgram final : public DrawProgram {
 public:
  bool Init(r_context_t* ctx) override;
  uint32_t AttributeMask() const override { return R_ATTRIB_POSITION | R_ATTRIB_TEXCOORD; }
  GLint u_texRect = -1;
};

class TextureModulateAlphaProgram final : public DrawProgram {
 public:
  bool Init(r_context_t* ctx) override;
  uint32_t AttributeMask() const override { return R_ATTRIB_POSITION | R_ATTRIB_TEXCOORD; }
  GLint u_color = -1;
};

class TextureModulateRGBAProgram final : public DrawProgram {
 public:
  bool Init(r_context_t* ctx) override;
  uint32_t AttributeMask() const override { return R_ATTRIB_POSITION | R_ATTRIB_TEXCOORD; }
  GLint u_color = -1;
};

class TextureRGBAModulateAlphaPremultipliedProgram final : public DrawProgram {
 public:
  bool Init(r_context_t* ctx) override;
  uint32_t AttributeMask() const override { return R_ATTRIB_POSITION | R_ATTRIB_TEXCOORD; }
  GLint u_color = -1;
};

class TextureModulateChromaProgram final : public DrawProgram {
 public:
  bool Init(r_context_t* ctx) override;
  uint32_t AttributeMask() const override { return R_ATTRIB_POSITION | R_ATTRIB_TEXCOORD; }
  GLint u_color = -1;
};

// The texture coordinate follows the clip-space position, so a pattern stays fixed to
// the target and not to the geometry.
class TextureNDCAlignedProgram : public DrawProgram {
 public:
  bool Init(r_context_t* ctx) override;
  uint32_t AttributeMask() const override { return R_ATTRIB_POSITION; }
  GLint u_texCoordTransform = -1;
};

class TextureNDCAlignedNPOTRepeatProgram final : public TextureNDCAlignedProgram {
 public:
  bool Init(r_context_t* ctx) override;
  GLint u_texSize = -1;
};

class TextureNDCAlignedRectRepeatProgram final : public TextureNDCAlignedProgram {
 public:
  bool Init(r_context_t* ctx) override;
  GLint u_texRect = -1;
};

class CircleProgram final : public DrawProgram {
 public:
  bool Init(r_context_t* ctx) override;
  uint32_t AttributeMask() const override { return R_ATTRIB_POSITION | R_ATTRIB_TEXCOORD; }
  GLint u_color = -1;
  GLint u_strokeRadius = -1;
};

struct r_attrib_binding {
  const char* name;
  GLuint index;
};

struct r_uniform_request {
  const char* name;
  GLint* location;
};

// Compiles count source strings into a new shader; returns the compile status (non-zero
// on success). The shader object is left in *shader even when compiling fails.
GLint _r_compile_shader(r_context_t* ctx, GLuint* shader, GLenum type, GLsizei count, const char* const* sources);
GLint _r_link_program(r_context_t* ctx, GLuint program);
// A linked program from the given shaders, its attributes bound and its uniforms looked
// up; 0 on failure.
GLuint r_create_program(r_context_t* ctx, int vertexCount, const GLuint* vertexShaders, int fragmentCount,
                        const GLuint* fragmentShaders, const r_attrib_binding* bindings, int bindingCount,
                        const r_uniform_request* requests, int requestCount);
// Compiles both sources, links them and deletes both shader objects whatever the outcome.
GLuint r_create_program_from_sources(r_context_t* ctx, const char* vertexSource, const char* fragmentSource,
                                     const r_attrib_binding* bindings, int bindingCount);

// 0 on success, 1 on failure.
int r_compile_shaders(r_context_t* ctx, r_context_t* share);
// Compiles (or takes from the share context) the shaders; each program is linked when it
// is first drawn with (r_program_ready): a context links the few it draws with, not all,
// and each link costs the GL driver time and about a megabyte on the way to a first frame.
int r_init_programs(r_context_t* ctx, r_context_t* share);
// Links the program on its first use in the current context; whether it can be drawn with.
bool r_program_ready(r_context_t* ctx, Program* program);
void r_register_program(r_context_t* ctx, Program* program);
// Deletes the context's program objects and, when it compiled them, its shaders.
void r_delete_programs(r_context_t* ctx);
// The number of programs the context has linked so far.
int r_program_count(const r_context_t* ctx);

void R_UseDrawProgram(r_context_t* ctx, Program* program);
