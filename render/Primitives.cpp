/*
 * Draws boxes, anti-aliased circles, sprites and tile quads as triangle strips. A draw function
 * checks its input, reserves vertices, fills them, selects program and blending, and hands the
 * strip to DrawStrip. A vertex is two floats for plain colour and four when texture coordinates
 * follow, so the reservation, the writer and the layout must agree. Point sprites split the work:
 * PointBegin sets program, texture and blending once for the batch, and R_DrawSpriteAtPoint then
 * issues one quad per point with that state.
 */
#include "render/Primitives.h"

#include <cmath>

#include "render/GLState.h"

namespace {

// Has to stay a multiple of 8 for the symmetric path of r_unit_circle, and even for the pairs
// PutDisc builds.
constexpr int kCirclePoints = 32;

// Needs both flags: a texture marked premultiplied but without alpha counts as not premultiplied.
bool IsPremultiplied(const r_texture* texture) {
  constexpr uint8_t both = R_TEXTURE_HAS_ALPHA | R_TEXTURE_PREMULTIPLIED;
  return (texture->flags & both) == both;
}

// Blending for a solid colour: only what is translucent blends.
void UseColorProgram(r_context_t* ctx) {
  if (ctx->color[3] < 1) {
    r_set_blending(ctx, true);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  } else {
    r_set_blending(ctx, false);
  }
  // The program must be current before the colour is set, because glUniform4fv writes to the
  // program in use.
  R_UseDrawProgram(ctx, &ctx->colorProgram);
  glUniform4fv(ctx->colorProgram.u_color, 1, ctx->color);
}

// The count is in vertices, not floats; the layout tells GL how many floats each vertex takes.
void DrawStrip(r_context_t* ctx, int layout, const float* vertices, int64_t count) {
  r_set_vertex_layout(ctx, layout, vertices);
  glDrawArrays(GL_TRIANGLE_STRIP, 0, static_cast<GLsizei>(count));
}

// A strip over the disc of the given radius: the rightmost point, the pairs above and
// below the axis, the leftmost point. With texture coordinates when radiusUnit > 0.
float* PutDisc(float* v, const float* unit, float x, float y, float radius, float radiusUnit) {
  // Writes point k as two floats, or four with texture coordinates, and moves v on.
  auto put = [&](int k) {
    const float dx = radius * unit[2 * k], dy = radius * unit[2 * k + 1];
    *v++ = x + dx;
    *v++ = y + dy;
    if (radiusUnit > 0) {
      *v++ = dx / radiusUnit;
      *v++ = dy / radiusUnit;
    }
  };
  // With 32 points the order is 0, 1, 31, 2, 30, up to 15, 17, 16. That is 1 + 2 * 15 + 1 = 32
  // vertices, so the strip needs exactly kCirclePoints of them.
  put(0);
  for (int k = 1; k < kCirclePoints / 2; ++k) {
    put(k);
    put(kCirclePoints - k);
  }
  put(kCirclePoints / 2);
  return v;
}

// One quad of a sprite strip, joined to the previous one by repeating vertices.
float* PutQuad(float* v, bool first, float x, float y, float w, float h, const r_texture* t) {
  // Lower-left, lower-right, upper-left, upper-right: the order in which a strip covers the quad
  // with two triangles.
  const float quad[16] = {x, y,     t->minS, t->minT, x + w, y,     t->maxS, t->minT,
                          x, y + h, t->minS, t->maxT, x + w, y + h, t->maxS, t->maxT};
  // Repeats the last vertex of the previous quad and the first of this one. The triangles between
  // the quads then have no area and draw nothing. This reads the four floats before v, so quads
  // must be written back to back.
  if (!first) {
    for (int i = 0; i < 4; ++i) v[i] = v[i - 4];
    v += 4;
    for (int i = 0; i < 4; ++i) v[i] = quad[i];
    v += 4;
  }
  for (float value : quad) *v++ = value;
  return v;
}

// Without a usable texture no state is set; R_DrawSpriteAtPoint makes the same test and draws
// nothing.
int PointBegin(r_context_t* ctx) {
  r_texture* texture = ctx->texture;
  if (texture && texture->name) {
    R_UseDrawProgram(ctx, &ctx->textureProgram);
    r_set_blending(ctx, texture->flags & R_TEXTURE_HAS_ALPHA);
    r_bind_texture_for_draw(ctx, texture, false);
  }
  return 0;
}

// Nothing is left to flush, since each sprite has been drawn as it came.
int PointEnd(r_context_t*, bool) { return 0; }

}  // namespace

const r_symb_handler_t r_point_handler = {nullptr, PointBegin, PointEnd};

void r_use_color_program(r_context_t* ctx) { UseColorProgram(ctx); }

// Point k lies at the angle 2 * pi * k / n, counter-clockwise from (1, 0). Counts not divisible by
// 8 are computed point by point, without the exact symmetry.
void r_unit_circle(float* out, int n) {
  if (n <= 0) return;
  if (n % 8 != 0) {
    for (int k = 0; k < n; ++k) {
      out[2 * k] = static_cast<float>(std::cos(2 * M_PI * k / n));
      out[2 * k + 1] = static_cast<float>(std::sin(2 * M_PI * k / n));
    }
    return;
  }
  // The first eighth by sine and cosine, the rest by swapping and negating, so that the
  // table is exactly symmetric.
  const int eighth = n / 8;
  // Runs up to and including 45 degrees. For n = 32, eighth is 4 and points 0 to 4 are computed
  // here.
  for (int k = 0; k <= eighth; ++k) {
    out[2 * k] = static_cast<float>(std::cos(2 * M_PI * k / n));
    out[2 * k + 1] = static_cast<float>(std::sin(2 * M_PI * k / n));
  }
  // Mirrors at the diagonal by swapping x and y: for n = 32, point 5 comes from point 3, and point
  // 8 from point 0 as exactly (0, 1).
  for (int k = eighth + 1; k <= 2 * eighth; ++k) {
    const int j = 2 * eighth - k;
    out[2 * k] = out[2 * j + 1];
    out[2 * k + 1] = out[2 * j];
  }
  // Mirrors at the y axis by negating x: point 9 comes from point 7, point 16 from point 0.
  for (int k = 2 * eighth + 1; k <= 4 * eighth; ++k) {
    const int j = 4 * eighth - k;
    out[2 * k] = -out[2 * j];
    out[2 * k + 1] = out[2 * j + 1];
  }
  // Mirrors at the x axis by negating y: point 17 comes from point 15. Point 0 is not written
  // again.
  for (int k = 4 * eighth + 1; k < n; ++k) {
    const int j = n - k;
    out[2 * k] = out[2 * j];
    out[2 * k + 1] = -out[2 * j + 1];
  }
}

// The bind comes first because glTexParameteri acts on the bound texture. The filters are
// remembered in the texture, so GL is called only when one changes.
void r_bind_texture_for_draw(r_context_t* ctx, r_texture* texture, bool linear) {
  r_bind_texture(ctx, texture->name);
  const GLint filter = linear ? GL_LINEAR : GL_NEAREST;
  if (texture->magFilter != filter) {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    texture->magFilter = filter;
  }
  if (texture->minFilter != filter) {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    texture->minFilter = filter;
  }
  // Premultiplied colour already contains its alpha; multiplying by it again would darken
  // translucent texels.
  glBlendFunc(IsPremultiplied(texture) ? GL_ONE : GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

void R_DrawRectOutline(r_context_t* ctx, Bounds2Ci box) {
  if (ctx->color[3] <= 0 || !r_program_ready(ctx, &ctx->colorProgram)) return;
  const float x = static_cast<float>((ctx->offsetX + box.b[0].x) * ctx->scaleX);
  const float y = static_cast<float>((ctx->offsetY + box.b[0].y) * ctx->scaleY);
  // The + 1 counts the maximum coordinate: a box from 3 to 3 is one unit wide. Subtracting in
  // double keeps far apart integer corners from overflowing.
  const float w = static_cast<float>(ctx->scaleX * (static_cast<double>(box.b[1].x) - box.b[0].x + 1));
  const float h = static_cast<float>(ctx->scaleY * (static_cast<double>(box.b[1].y) - box.b[0].y + 1));
  const float e = 1;
  float* v = r_reserve_vertices(ctx, 10);
  if (!v) return;
  // Pairs of inner and outer corners around the box. The first pair is repeated at the end to
  // close the frame, which makes 5 * 2 = 10 vertices.
  const float strip[20] = {x + e, y + e, x,     y,         x + w - e, y + e, x + w, y,     x + w - e, y + h - e,
                           x + w, y + h, x + e, y + h - e, x,         y + h, x + e, y + e, x,         y};
  for (int i = 0; i < 20; ++i) v[i] = strip[i];
  UseColorProgram(ctx);
  DrawStrip(ctx, R_LAYOUT_POSITION, v, 10);
}

void R_FillRect(r_context_t* ctx, float x, float y, float width, float height) {
  if (ctx->color[3] <= 0 || !r_program_ready(ctx, &ctx->colorProgram)) return;
  float* v = r_reserve_vertices(ctx, 4);
  if (!v) return;
  const float strip[8] = {x, y, x + width, y, x, y + height, x + width, y + height};
  for (int i = 0; i < 8; ++i) v[i] = strip[i];
  UseColorProgram(ctx);
  DrawStrip(ctx, R_LAYOUT_POSITION, v, 4);
}

void R_DrawCircle(r_context_t* ctx, float x, float y, float radius, float thickness) {
  // Written as !(radius > 0) so that NaN is refused too; the radius is a divisor below.
  if (!(ctx->caps & R_CAP_STANDARD_DERIVATIVES) || !r_program_ready(ctx, &ctx->circleProgram) || !(radius > 0)) return;
  const float half = thickness / 2;
  // Leaves one unit inside the stroke for the soft edge. Radius 10 and thickness 4 give half = 2,
  // inner = 7 and an outer radius of 13 / cos(pi / 32), about 13.06.
  const float inner = radius - (half + 1);
  // The 32-gon must enclose the anti-aliased edge.
  const float outer = static_cast<float>((radius + half + 1) / std::cos(M_PI / kCirclePoints));
  float unit[2 * kCirclePoints];
  r_unit_circle(unit, kCirclePoints);

  // A disc's middle needs no edge shading and is filled with the plain colour. Its rim uses the
  // same unit points at the same inner radius as the band below, so the two meet without
  // overlapping, which would show in a translucent colour.
  if (half <= 0 && inner > 0) {
    float* v = r_reserve_vertices(ctx, kCirclePoints);
    if (!v) return;
    PutDisc(v, unit, x, y, inner, 0);
    UseColorProgram(ctx);
    DrawStrip(ctx, R_LAYOUT_POSITION, v, kCirclePoints);
  }

  // Blending must be switched on again here, since the fill above turns it off for an opaque
  // colour.
  r_set_blending(ctx, true);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  R_UseDrawProgram(ctx, &ctx->circleProgram);
  glUniform4fv(ctx->circleProgram.u_color, 1, ctx->color);
  glUniform1f(ctx->circleProgram.u_strokeRadius, half / radius);
  // Texture coordinates are offsets from the centre in radii, so the shader measures
  // distance in radii.
  if (inner > 0) {
    // 33 pairs of inner and outer points; the last pair repeats the first to close the band.
    const int count = 2 * kCirclePoints + 2;
    float* v = r_reserve_vertices16(ctx, count);
    if (!v) return;
    float* p = v;
    for (int k = 0; k <= kCirclePoints; ++k) {
      const int i = k % kCirclePoints;
      for (float r : {inner, outer}) {
        const float dx = r * unit[2 * i], dy = r * unit[2 * i + 1];
        *p++ = x + dx;
        *p++ = y + dy;
        *p++ = dx / radius;
        *p++ = dy / radius;
      }
    }
    DrawStrip(ctx, R_LAYOUT_POSITION_TEXCOORD, v, count);
  } else {
    // The soft edge or the stroke reaches the centre, so one disc covers the whole shape. Radius 1
    // with thickness 0 gives inner = 0 and comes here.
    float* v = r_reserve_vertices16(ctx, kCirclePoints);
    if (!v) return;
    PutDisc(v, unit, x, y, outer, radius);
    DrawStrip(ctx, R_LAYOUT_POSITION_TEXCOORD, v, kCirclePoints);
  }
}

void R_DrawSprite(r_context_t* ctx, r_texture* texture, float x, float y, float width, float height, float alpha) {
  const float position[2] = {x, y};
  R_DrawSpriteBatch(ctx, texture, position, 1, width, height, alpha);
}

void R_DrawSpriteBatch(r_context_t* ctx, r_texture* texture, const float* positions, int count, float width,
                       float height, float alpha) {
  if (!texture || !texture->name || !positions || count <= 0) return;
  // Four vertices per sprite and two joining ones between neighbours: 3 sprites take 16. The
  // 64-bit product cannot overflow for an int count.
  const int64_t vertexCount = 6 * int64_t{count} - 2;
  float* v = r_reserve_vertices16(ctx, vertexCount);
  if (!v) return;
  if (alpha >= 1) {
    R_UseDrawProgram(ctx, &ctx->textureProgram);
    r_set_blending(ctx, texture->flags & R_TEXTURE_HAS_ALPHA);
  } else {
    // Fading premultiplied texels must scale colour and alpha alike; otherwise alpha alone is
    // scaled.
    if (IsPremultiplied(texture)) {
      R_UseDrawProgram(ctx, &ctx->textureRGBAModulateAlphaPremultipliedProgram);
      glUniform4f(ctx->textureRGBAModulateAlphaPremultipliedProgram.u_color, 1, 1, 1, alpha);
    } else {
      R_UseDrawProgram(ctx, &ctx->textureModulateRGBAProgram);
      glUniform4f(ctx->textureModulateRGBAProgram.u_color, 1, 1, 1, alpha);
    }
    // A faded sprite has to blend even if its texture is opaque.
    r_set_blending(ctx, true);
  }
  // Sprites stay crisp inside tiles; the frame may place them between pixels.
  r_bind_texture_for_draw(ctx, texture, !ctx->inTileTarget);
  float* p = v;
  for (int i = 0; i < count; ++i)
    p = PutQuad(p, i == 0, positions[2 * i], positions[2 * i + 1], width, height, texture);
  DrawStrip(ctx, R_LAYOUT_POSITION_TEXCOORD, v, vertexCount);
}

void R_DrawTile(r_context_t* ctx, r_tile* tile, float x, float y, float width, float height, float opacity) {
  if (!tile || !tile->texture || !tile->texture->name) return;
  float* v = r_reserve_vertices16(ctx, 4);
  if (!v) return;
  // At full opacity the tile replaces what is beneath it, whatever alpha its texture holds.
  if (opacity >= 1) {
    R_UseDrawProgram(ctx, &ctx->textureProgram);
    r_set_blending(ctx, false);
  } else {
    R_UseDrawProgram(ctx, &ctx->textureModulateRGBAProgram);
    glUniform4f(ctx->textureModulateRGBAProgram.u_color, 1, 1, 1, opacity);
    r_set_blending(ctx, true);
  }
  // The tile context renders into the texture; another context sees the new contents
  // only once it binds the texture again.
  r_bind_texture(ctx, tile->texture->name, true);
  r_bind_texture_for_draw(ctx, tile->texture, true);
  PutQuad(v, true, x, y, width, height, tile->texture);
  DrawStrip(ctx, R_LAYOUT_POSITION_TEXCOORD, v, 4);
}

// Must run between the batch's begin and end: it selects neither program nor texture itself.
void R_DrawSpriteAtPoint(r_context_t* ctx, Vec2Ci point) {
  r_texture* texture = ctx->texture;
  if (!texture || !texture->name) return;
  const double px = (ctx->offsetX + point.x) * ctx->scaleX;
  const double py = (ctx->offsetY + point.y) * ctx->scaleY;
  const double sw = texture->width * static_cast<double>(ctx->spriteScale);
  const double sh = texture->height * static_cast<double>(ctx->spriteScale);
  // Rounds the corner to a whole pixel, halves upwards for negative positions too. With px = 10.3
  // and sw = 5, floor(10.3 - 2.5 + 0.5) gives 8.
  const float left = static_cast<float>(std::floor(px - sw / 2 + 0.5));
  const float bottom = static_cast<float>(std::floor(py - sh / 2 + 0.5));
  float* v = r_reserve_vertices16(ctx, 4);
  if (!v) return;
  PutQuad(v, true, left, bottom, static_cast<float>(sw), static_cast<float>(sh), texture);
  DrawStrip(ctx, R_LAYOUT_POSITION_TEXCOORD, v, 4);
}
