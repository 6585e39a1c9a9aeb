/*
 * Holds the GLSL texts and turns them into GL programs as drawing asks for them. r_init_programs
 * compiles the shaders or copies their names from a sharing context, and linking waits until
 * r_program_ready first meets a program, calls its Init and gives it a serial. Init goes through
 * LinkProgram to r_create_program, which fixes attribute locations before the link and stores
 * uniform locations in the program's members after it. R_UseDrawProgram is the entry for drawing:
 * it readies and selects the program and uploads the matrix if the context's mask shows it is
 * still due. r_delete_programs resets this state so that the cycle can start again.
 */
#include "render/Programs.h"

#include <array>

#include "render/Context.h"
#include "render/Fonts.h"
#include "render/GLState.h"

namespace {

// ---- Shader texts (GLSL ES 1.0) ----

const char kPositionVertexShader[] =
    "attribute vec4 a_position;\n"
    "uniform mat4 u_modelViewProjectionMatrix;\n"
    "void main()\n"
    "{\n"
    "  gl_Position = u_modelViewProjectionMatrix * a_position;\n"
    "}\n";

// Also serves the circle program, whose texture coordinates are offsets from the centre instead of
// places in a texture.
const char kTexturedVertexShader[] =
    "attribute vec4 a_position;\n"
    "attribute vec2 a_texCoord;\n"
    "uniform mat4 u_modelViewProjectionMatrix;\n"
    "varying vec2 v_texCoord;\n"
    "void main()\n"
    "{\n"
    "  gl_Position = u_modelViewProjectionMatrix * a_position;\n"
    "  v_texCoord = a_texCoord;\n"
    "}\n";

// Takes texture coordinates from the position on the target, so a pattern stays fixed to the
// target and not to the shape. A transform of (0.5, 0.5, 0.5, 0.5) maps -1..1 to 0..1. There is no
// division by w, so the matrix must leave w at 1.
const char kNDCAlignedVertexShader[] =
    "attribute vec4 a_position;\n"
    "uniform mat4 u_modelViewProjectionMatrix;\n"
    "uniform vec4 u_texCoordTransform;\n"
    "varying vec2 v_texCoord;\n"
    "void main()\n"
    "{\n"
    "  gl_Position = u_modelViewProjectionMatrix * a_position;\n"
    "  v_texCoord = u_texCoordTransform.xy + gl_Position.xy * u_texCoordTransform.zw;\n"
    "}\n";

// Low precision is enough, as the shader just passes on a colour with components from 0 to 1.
const char kColorFragmentShader[] =
    "#ifdef GL_ES\n"
    "precision lowp float;\n"
    "#endif\n"
    "uniform vec4 u_color;\n"
    "void main()\n"
    "{\n"
    "  gl_FragColor = u_color;\n"
    "}\n";

// GLSL ES gives fragment shaders no default float precision, so it has to be declared; desktop GL
// skips the block.
const char kTextureFragmentShader[] =
    "#ifdef GL_ES\n"
    "precision mediump float;\n"
    "#endif\n"
    "varying vec2 v_texCoord;\n"
    "uniform sampler2D s_texture;\n"
    "void main()\n"
    "{\n"
    "  gl_FragColor = texture2D(s_texture, v_texCoord);\n"
    "}\n";

// Used where coordinates need many bits: fract() of a large repeat count loses its fraction at
// medium precision, and the circle measures small differences of distance. High precision is
// optional in ES 2.0 fragment shaders, hence the inner test.
#define R_HIGH_PRECISION_IF_AVAILABLE   \
  "#ifdef GL_ES\n"                      \
  "#ifdef GL_FRAGMENT_PRECISION_HIGH\n" \
  "precision highp float;\n"            \
  "#else\n"                             \
  "precision mediump float;\n"          \
  "#endif\n"                            \
  "#endif\n"

// Older desktop GLSL does not know these qualifiers, so they are defined away there. highp is not
// covered: a text that starts with this macro must not use it.
#define R_PRECISION_QUALIFIERS_OUTSIDE_ES \
  "#ifndef GL_ES\n"                       \
  "#define lowp\n"                        \
  "#define mediump\n"                     \
  "#endif\n"

// The coordinate counts repeats, and u_texSize is the part of the texture the image fills. With
// 0.75 filled, 2.25 becomes 0.25 * 0.75 = 0.1875. Repeating in the shader avoids GL_REPEAT, which
// ES 2.0 does not guarantee for sizes that are not powers of two.
const char kNPOTRepeatFragmentShader[] = R_HIGH_PRECISION_IF_AVAILABLE
    "varying vec2 v_texCoord;\n"
    "uniform sampler2D s_texture;\n"
    "uniform vec2 u_texSize;\n"
    "void main()\n"
    "{\n"
    "  gl_FragColor = texture2D(s_texture, fract(v_texCoord) * u_texSize);\n"
    "}\n";

// Repeats a part of a larger texture: xy is its corner and zw its size. With corner 0.25 and size
// 0.5, coordinate 1.5 becomes 0.5 * 0.5 + 0.25 = 0.5.
const char kRectRepeatFragmentShader[] = R_HIGH_PRECISION_IF_AVAILABLE
    "varying vec2 v_texCoord;\n"
    "uniform sampler2D s_texture;\n"
    "uniform vec4 u_texRect;\n"
    "void main()\n"
    "{\n"
    "  gl_FragColor = texture2D(s_texture, fract(v_texCoord) * u_texRect.zw + u_texRect.xy);\n"
    "}\n";

// Glyphs: the texture supplies coverage only.
const char kModulateAlphaFragmentShader[] = R_PRECISION_QUALIFIERS_OUTSIDE_ES
    "uniform lowp vec4 u_color;\n"
    "varying mediump vec2 v_texCoord;\n"
    "uniform sampler2D s_texture;\n"
    "void main()\n"
    "{\n"
    "  gl_FragColor.rgb = u_color.rgb;\n"
    "  gl_FragColor.a = u_color.a * texture2D(s_texture, v_texCoord).a;\n"
    "}\n";

// Multiplies component by component. With u_color = (1, 1, 1, a) only alpha fades, which suits
// colour that is not premultiplied.
const char kModulateRGBAFragmentShader[] = R_PRECISION_QUALIFIERS_OUTSIDE_ES
    "uniform lowp vec4 u_color;\n"
    "varying mediump vec2 v_texCoord;\n"
    "uniform sampler2D s_texture;\n"
    "void main()\n"
    "{\n"
    "  gl_FragColor = u_color * texture2D(s_texture, v_texCoord);\n"
    "}\n";

// Opacity applied to premultiplied colour.
const char kPremultipliedModulateFragmentShader[] = R_PRECISION_QUALIFIERS_OUTSIDE_ES
    "uniform lowp vec4 u_color;\n"
    "varying mediump vec2 v_texCoord;\n"
    "uniform sampler2D s_texture;\n"
    "void main()\n"
    "{\n"
    "  gl_FragColor = u_color.a * texture2D(s_texture, v_texCoord);\n"
    "}\n";

// Scales the colour-difference components: u_color = (c, c, 0, 0) keeps the colour at
// c = 1 and gives grey at c = 0.
const char kChromaFragmentShader[] = R_PRECISION_QUALIFIERS_OUTSIDE_ES
    "#ifdef GL_ES\n"
    "precision mediump float;\n"
    "#endif\n"
    "varying vec2 v_texCoord;\n"
    "uniform sampler2D s_texture;\n"
    "uniform vec4 u_color;\n"
    "void main()\n"
    "{\n"
    "  lowp vec4 texel = texture2D(s_texture, v_texCoord);\n"
    "  float y = 0.2126 * texel.r + 0.7152 * texel.g + 0.0722 * texel.b;\n"
    "  float blue = y + u_color.r * (texel.b - y);\n"
    "  float red = y + u_color.g * (texel.r - y);\n"
    "  float green = (1.0 / 0.7152) * (y - 0.2126 * red - 0.0722 * blue);\n"
    "  gl_FragColor = vec4(red, green, blue, texel.a);\n"
    "}\n";

// v_texCoord is the position in units of the radius, 0 at the centre.
const char kCircleFragmentShader[] = "#extension GL_OES_standard_derivatives : enable\n" R_HIGH_PRECISION_IF_AVAILABLE
                                     "varying vec2 v_texCoord;\n"
                                     "uniform vec4 u_color;\n"
                                     "uniform float u_strokeRadius;\n"
                                     "void main()\n"
                                     "{\n"
                                     "  float dist = length(v_texCoord);\n"
                                     "  float width = fwidth(dist);\n"
                                     "  if (u_strokeRadius <= 0.0) {\n"
                                     "    float alpha = smoothstep(1.0 - width, 1.0 + width, dist);\n"
                                     "    gl_FragColor = vec4(u_color.rgb, u_color.a * (1.0 - alpha));\n"
                                     "  } else {\n"
                                     "    float r = u_strokeRadius;\n"
                                     "    float alpha0 = smoothstep(1.0 - r - width, 1.0 - r + width, dist);\n"
                                     "    float alpha1 = smoothstep(1.0 + r - width, 1.0 + r + width, dist);\n"
                                     "    gl_FragColor = vec4(u_color.rgb, u_color.a * min(alpha0, 1.0 - alpha1));\n"
                                     "  }\n"
                                     "}\n";

struct ShaderText {
  GLenum type;
  const char* source;
};
// Indexed by the same R_VS_ and R_FS_ constants as ctx->shaders, so the order here must follow
// them. The circle's shader has to stay last: r_compile_shaders leaves it out by stopping at
// R_FS_CIRCLE.
const ShaderText kShaders[R_SHADER_COUNT] = {
    {GL_VERTEX_SHADER, kPositionVertexShader},         {GL_VERTEX_SHADER, kTexturedVertexShader},
    {GL_VERTEX_SHADER, kNDCAlignedVertexShader},       {GL_FRAGMENT_SHADER, kColorFragmentShader},
    {GL_FRAGMENT_SHADER, kTextureFragmentShader},      {GL_FRAGMENT_SHADER, kNPOTRepeatFragmentShader},
    {GL_FRAGMENT_SHADER, kRectRepeatFragmentShader},   {GL_FRAGMENT_SHADER, kModulateAlphaFragmentShader},
    {GL_FRAGMENT_SHADER, kModulateRGBAFragmentShader}, {GL_FRAGMENT_SHADER, kPremultipliedModulateFragmentShader},
    {GL_FRAGMENT_SHADER, kChromaFragmentShader},       {GL_FRAGMENT_SHADER, kCircleFragmentShader},
};

// Links a program from one vertex and one fragment shader of the context. Every program
// asks for the matrix uniform first, then its own uniforms in order.
bool LinkProgram(r_context_t* ctx, Program* program, int vertexShader, int fragmentShader,
                 std::initializer_list<r_uniform_request> extraUniforms) {
  // Only this vertex shader declares a_texCoord; the other two get the position binding alone.
  const bool textured = vertexShader == R_VS_TEXTURED;
  // The same locations in each program linked here let one vertex layout serve them all.
  const r_attrib_binding bindings[] = {{"a_position", 0}, {"a_texCoord", 1}};
  // Room for the matrix and three more uniforms. The copy below does not check the count, so a
  // program that passes more needs a larger array.
  r_uniform_request requests[4] = {{"u_modelViewProjectionMatrix", &program->u_modelViewProjectionMatrix}};
  int count = 1;
  for (const r_uniform_request& request : extraUniforms) requests[count++] = request;
  // Stores 0 on failure, the value r_program_ready takes to mean not linked.
  program->program = r_create_program(ctx, 1, &ctx->shaders[vertexShader], 1, &ctx->shaders[fragmentShader], bindings,
                                      textured ? 2 : 1, requests, count);
  return program->program != 0;
}

// Deleting and counting both walk this list, so a new program member of the context has to be
// added here, with the array size raised. The text program is not in it and is deleted separately.
std::array<Program*, 12> AllPrograms(r_context_t* ctx) {
  return {&ctx->colorProgram,
          &ctx->textureProgram,
          &ctx->textureNPOTRepeatProgram,
          &ctx->textureRectRepeatProgram,
          &ctx->textureModulateAlphaProgram,
          &ctx->textureModulateRGBAProgram,
          &ctx->textureRGBAModulateAlphaPremultipliedProgram,
          &ctx->textureModulateChromaProgram,
          &ctx->textureNDCAlignedProgram,
          &ctx->textureNDCAlignedNPOTRepeatProgram,
          &ctx->textureNDCAlignedRectRepeatProgram,
          &ctx->circleProgram};
}

}  // namespace

// The request carries the address of the member, so a successful link fills in u_color. The Init
// methods below work the same way; r_program_ready calls them on first use.
bool ColorProgram::Init(r_context_t* ctx) {
  return LinkProgram(ctx, this, R_VS_POSITION, R_FS_COLOR, {{"u_color", &u_color}});
}

// Asks for no uniform beyond the matrix. s_texture is never set here and keeps GL's initial value
// 0, the first texture unit.
bool TextureProgram::Init(r_context_t* ctx) { return LinkProgram(ctx, this, R_VS_TEXTURED, R_FS_TEXTURE, {}); }

bool TextureNPOTRepeatProgram::Init(r_context_t* ctx) {
  return LinkProgram(ctx, this, R_VS_TEXTURED, R_FS_NPOT_REPEAT, {{"u_texSize", &u_texSize}});
}

bool TextureRectRepeatProgram::Init(r_context_t* ctx) {
  return LinkProgram(ctx, this, R_VS_TEXTURED, R_FS_RECT_REPEAT, {{"u_texRect", &u_texRect}});
}

bool TextureModulateAlphaProgram::Init(r_context_t* ctx) {
  return LinkProgram(ctx, this, R_VS_TEXTURED, R_FS_MODULATE_ALPHA, {{"u_color", &u_color}});
}

bool TextureModulateRGBAProgram::Init(r_context_t* ctx) {
  return LinkProgram(ctx, this, R_VS_TEXTURED, R_FS_MODULATE_RGBA, {{"u_color", &u_color}});
}

bool TextureRGBAModulateAlphaPremultipliedProgram::Init(r_context_t* ctx) {
  return LinkProgram(ctx, this, R_VS_TEXTURED, R_FS_PREMULTIPLIED_MODULATE, {{"u_color", &u_color}});
}

bool TextureModulateChromaProgram::Init(r_context_t* ctx) {
  return LinkProgram(ctx, this, R_VS_TEXTURED, R_FS_CHROMA, {{"u_color", &u_color}});
}

// Joins the ordinary texture fragment shader to a vertex shader that computes v_texCoord itself,
// so vertices carry positions only.
bool TextureNDCAlignedProgram::Init(r_context_t* ctx) {
  return LinkProgram(ctx, this, R_VS_NDC_ALIGNED, R_FS_TEXTURE, {{"u_texCoordTransform", &u_texCoordTransform}});
}

// The transform yields coordinates counted in repeats, which u_texSize then scales to the filled
// part of the texture.
bool TextureNDCAlignedNPOTRepeatProgram::Init(r_context_t* ctx) {
  return LinkProgram(ctx, this, R_VS_NDC_ALIGNED, R_FS_NPOT_REPEAT,
                     {{"u_texCoordTransform", &u_texCoordTransform}, {"u_texSize", &u_texSize}});
}

bool TextureNDCAlignedRectRepeatProgram::Init(r_context_t* ctx) {
  return LinkProgram(ctx, this, R_VS_NDC_ALIGNED, R_FS_RECT_REPEAT,
                     {{"u_texCoordTransform", &u_texCoordTransform}, {"u_texRect", &u_texRect}});
}

// Depends on the circle's shader, which exists only with standard derivatives; r_program_ready
// tests for them before it calls this.
bool CircleProgram::Init(r_context_t* ctx) {
  return LinkProgram(ctx, this, R_VS_TEXTURED, R_FS_CIRCLE,
                     {{"u_color", &u_color}, {"u_strokeRadius", &u_strokeRadius}});
}

// Returns the compile status, 0 for failure. A shader that fails to compile stays in *shader, and
// the caller has to delete it.
GLint _r_compile_shader(r_context_t* ctx, GLuint* shader, GLenum type, GLsizei count, const char* const* sources) {
  *shader = glCreateShader(type);
  if (*shader == 0) return 0;
  // Null lengths mean that each source string ends with a zero byte.
  glShaderSource(*shader, count, sources, nullptr);
  glCompileShader(*shader);
  // Starts at 0 so that a query which writes nothing counts as failure.
  GLint status = 0;
  glGetShaderiv(*shader, GL_COMPILE_STATUS, &status);
  if (!status) r_warn(ctx, "%s: Failed to compile shader.\n", "_r_compile_shader");
  return status;
}

// Leaves a program that fails to link alive; r_create_program deletes it.
GLint _r_link_program(r_context_t* ctx, GLuint program) {
  glLinkProgram(program);
  GLint status = 0;
  glGetProgramiv(program, GL_LINK_STATUS, &status);
  if (!status) r_warn(ctx, "%s: Failed to link program %d.\n", "_r_link_program", program);
  return status;
}

// Returns 0 if the program cannot be created or linked, and then leaves the uniform locations
// untouched. The shaders remain the caller's in either case.
GLuint r_create_program(r_context_t* ctx, int vertexCount, const GLuint* vertexShaders, int fragmentCount,
                        const GLuint* fragmentShaders, const r_attrib_binding* bindings, int bindingCount,
                        const r_uniform_request* requests, int requestCount) {
  GLuint program = glCreateProgram();
  if (program == 0) return 0;
  for (int i = 0; i < vertexCount; ++i) glAttachShader(program, vertexShaders[i]);
  for (int i = 0; i < fragmentCount; ++i) glAttachShader(program, fragmentShaders[i]);
  // Must come before the link, because GL applies attribute bindings only when a program is
  // linked.
  for (int i = 0; i < bindingCount; ++i) glBindAttribLocation(program, bindings[i].index, bindings[i].name);
  if (!_r_link_program(ctx, program)) {
    glDeleteProgram(program);
    return 0;
  }
  // Locations exist only after the link. A uniform the shaders do not use gets -1, which GL
  // ignores when a value is set.
  for (int i = 0; i < requestCount; ++i) *requests[i].location = glGetUniformLocation(program, requests[i].name);
  return program;
}

GLuint r_create_program_from_sources(r_context_t* ctx, const char* vertexSource, const char* fragmentSource,
                                     const r_attrib_binding* bindings, int bindingCount) {
  GLuint vertexShader = 0, fragmentShader = 0, program = 0;
  // The fragment shader is compiled only if the vertex shader succeeded; otherwise its name stays
  // 0 and the clean-up skips it.
  if (_r_compile_shader(ctx, &vertexShader, GL_VERTEX_SHADER, 1, &vertexSource) &&
      _r_compile_shader(ctx, &fragmentShader, GL_FRAGMENT_SHADER, 1, &fragmentSource)) {
    program = r_create_program(ctx, 1, &vertexShader, 1, &fragmentShader, bindings, bindingCount, nullptr, 0);
  }
  // Runs after success and failure alike. GL keeps an attached shader until its program is gone,
  // so a linked program is not harmed.
  if (vertexShader) glDeleteShader(vertexShader);
  if (fragmentShader) glDeleteShader(fragmentShader);
  return program;
}

// Returns 0 on success and 1 on failure.
int r_compile_shaders(r_context_t* ctx, r_context_t* share) {
  const bool derivatives = ctx->caps & R_CAP_STANDARD_DERIVATIVES;
  if (share) {
    // The share group already holds compiled shaders: reuse them, never delete them here.
    ctx->ownsShaders = false;
    // Shader names are valid throughout a share group, so copying the numbers is enough.
    for (int i = 0; i < R_SHADER_COUNT; ++i) ctx->shaders[i] = share->shaders[i];
    for (int i = 0; i < R_FS_CIRCLE; ++i)
      if (ctx->shaders[i] == 0) return 1;
    // This context cannot use the circle's shader even if the other one compiled it. If it could
    // but the other has none, the set is incomplete and the call fails.
    if (!derivatives) {
      ctx->shaders[R_FS_CIRCLE] = 0;
    } else if (ctx->shaders[R_FS_CIRCLE] == 0) {
      return 1;
    }
    return 0;
  }
  ctx->ownsShaders = true;
  // The limit R_FS_CIRCLE skips just the last shader. A failure returns at once; the shaders made
  // so far stay in ctx->shaders, marked as owned, where r_delete_programs finds them.
  const int count = derivatives ? R_SHADER_COUNT : R_FS_CIRCLE;
  for (int i = 0; i < count; ++i)
    if (!_r_compile_shader(ctx, &ctx->shaders[i], kShaders[i].type, 1, &kShaders[i].source)) return 1;
  if (!derivatives) ctx->shaders[R_FS_CIRCLE] = 0;
  return 0;
}

// Only shaders are prepared here; each program is linked when first needed.
int r_init_programs(r_context_t* ctx, r_context_t* share) { return r_compile_shaders(ctx, share); }

bool r_program_ready(r_context_t* ctx, Program* program) {
  if (program->program) return true;
  // Remembers a failed link, so a program that cannot link is not tried and warned about again on
  // each draw.
  if (program->linkFailed) return false;
  // Without derivatives the circle's shader is not compiled: there is no circle program.
  if (program == &ctx->circleProgram && !(ctx->caps & R_CAP_STANDARD_DERIVATIVES)) return false;
  if (!program->Init(ctx)) {
    program->linkFailed = true;
    return false;
  }
  // Only a linked program gets a serial, which R_UseDrawProgram needs to track its matrix.
  r_register_program(ctx, program);
  return true;
}

// Serials start at 1, so 0 means not registered.
void r_register_program(r_context_t* ctx, Program* program) { program->serial = ++ctx->programSerial; }

void r_delete_programs(r_context_t* ctx) {
  r_solid_destroy(ctx);
  if (ctx->text) r_lazy_program_delete(ctx, &ctx->text->program);
  // GL would keep a deleted program alive while it is current, so it is released first.
  if (ctx->currentProgram != 0) r_use_program(ctx, 0);
  for (Program* program : AllPrograms(ctx)) {
    if (program->program) glDeleteProgram(program->program);
    program->program = 0;
    program->serial = 0;
    // Lets a program that failed before be tried again after a new initialisation.
    program->linkFailed = false;
  }
  // Borrowed shaders belong to the sharing context: their names are forgotten below but not
  // deleted.
  if (ctx->ownsShaders)
    for (GLuint shader : ctx->shaders)
      if (shader) glDeleteShader(shader);
  for (GLuint& shader : ctx->shaders) shader = 0;
  ctx->ownsShaders = false;
  ctx->programSerial = 0;
}

int r_program_count(const r_context_t* ctx) {
  int count = 0;
  // The cast only satisfies AllPrograms, which takes a non-const context; nothing is changed. Each
  // comparison adds 0 or 1.
  for (Program* program : AllPrograms(const_cast<r_context_t*>(ctx))) count += program->program != 0;
  return count;
}

// Afterwards the program is current and its attribute arrays are enabled, so callers can set their
// own uniforms directly.
void R_UseDrawProgram(r_context_t* ctx, Program* program) {
  r_program_ready(ctx, program);
  r_use_program(ctx, program->program);
  r_set_enabled_arrays(ctx, program->AttributeMask());
  const int serial = program->serial;
  // Each serial has its own bit in the 64-bit mask: serial 3 uses the value 8. The upper limit
  // keeps the shift within the width of the type, as shifting by 64 or more is undefined.
  if (program->matrixMode == 1 && serial >= 1 && serial <= 63) {
    const uint64_t bit = uint64_t{1} << serial;
    // A set bit means the program already holds the matrix. Code that changes ctx->matrix must
    // therefore clear the mask, or programs keep drawing with the old one.
    if (!(ctx->matrixMask & bit)) {
      // Reads 16 consecutive floats starting at mat[0].x, column by column. GL_FALSE is the only
      // transpose value ES 2.0 accepts.
      glUniformMatrix4fv(program->u_modelViewProjectionMatrix, 1, GL_FALSE, &ctx->matrix.mat[0].x);
      ctx->matrixMask |= bit;
    }
  }
}
