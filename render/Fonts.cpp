/*
 * Loads fonts through FreeType and draws text as textured quads cut from one staging bitmap in
 * memory. A character passes from a cached outline to a cached rasterised bitmap, with its halo
 * beside it if it has one, then to a place on a shelf of the staging bitmap, and a quad is queued
 * for it. The end of a batch draws the queues at once or moves them to the gathered strip, which
 * r_text_flush uploads and draws in one call. Queued and gathered quads refer to places in the
 * staging bitmap, so packing may start over only once they are drawn or dropped. All of this state
 * hangs off ctx->text, which r_symb_text_init makes and r_text_destroy releases.
 */
#include "render/Fonts.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include FT_MODULE_H

#include "base/Files.h"
#include "render/GLState.h"

namespace {

// A row of the error table; the closing row has a null message, which r_ft_error_text skips.
struct FtErrorText {
  int code;
  const char* message;
};

#undef FTERRORS_H_
// FreeType's error header is a list of macro calls. With its include guard undefined it can be
// read again, and these three macros turn each entry into a {code, message} row and close the
// array.
#define FT_ERRORDEF(e, v, s) {v, s},
#define FT_ERROR_START_LIST {
#define FT_ERROR_END_LIST \
  { -1, nullptr }         \
  }                       \
  ;
const FtErrorText kErrorTexts[] =
#include FT_ERRORS_H

    const char * ErrorText(int error) {
  // An empty string stands in for an unknown code, so that the result can go straight to a %s.
  const char* text = r_ft_error_text(error);
  return text ? text : "";
}

// FreeType's memory: a process-wide record, so that a library can be released by whichever
// of its holders (the context, sized fonts) lets go last.
void* FtAlloc(FT_Memory, long size) { return std::malloc(static_cast<size_t>(size)); }
void FtFree(FT_Memory, void* block) { std::free(block); }
void* FtRealloc(FT_Memory, long, long size, void* block) { return std::realloc(block, static_cast<size_t>(size)); }
// A library keeps the pointer to this record and frees through it, so the record must outlive
// every library; static storage sees to that.
FT_MemoryRec_ ftMemory = {nullptr, FtAlloc, FtFree, FtRealloc};

// FT_New_Library gives a bare library, without font drivers or rasterisers, so the modules are
// added here. The caller holds the first reference and gives it back with FT_Done_Library.
FT_Error NewLibrary(FT_Library* library) {
  const FT_Error error = FT_New_Library(&ftMemory, library);
  if (error) return error;
  FT_Add_Default_Modules(*library);
  FT_Set_Default_Properties(*library);
  return 0;
}

// Only the outlines go. Rendered bitmaps own copies of their pixels and stay usable.
void ReleaseGlyphs(r_text_state* text) {
  for (auto& [key, glyph] : text->glyphs) FT_Done_Glyph(glyph);
  text->glyphs.clear();
}

// The outline map is ordered by font, then by glyph index, so one font's glyphs lie together from
// {font, 0} on. The rendered bitmaps are searched from end to end instead.
void ReleaseFontGlyphs(r_text_state* text, const r_font* font) {
  auto it = text->glyphs.lower_bound({font, 0});
  while (it != text->glyphs.end() && it->first.first == font) {
    FT_Done_Glyph(it->second);
    it = text->glyphs.erase(it);
  }
  // The font's address may come back for another font.
  for (auto r = text->rendered.begin(); r != text->rendered.end();)
    r = r->first.font == font ? text->rendered.erase(r) : std::next(r);
}

// The bytes in the staging bitmap stay as they are; later glyphs overwrite the places they are
// given.
void ResetPacking(r_text_state* text) { text->shelfHeight = text->shelfX = text->shelfY = 0; }

// Where a glyph of width x rows goes, or false when it fits neither the current shelf nor a
// new one.
bool Place(const r_text_state* text, int width, int rows, bool* newShelf) {
  // With a size of 256 and shelfX at 250, a glyph 10 wide asks for a new shelf, which fits if
  // shelfY + shelfHeight + rows is at most 256. A width above the size is not caught here;
  // glyphcache_add refuses it beforehand.
  const int s = text->size;
  if (text->shelfY + rows > s) return false;
  *newShelf = text->shelfX + width > s;
  return !*newShelf || text->shelfY + text->shelfHeight + rows <= s;
}

// A glyph's halo: the glyph's coverage spread over every offset of up to the radius in x
// and in y, composed as that many copies blended one over another would be (the halo's
// alpha included), beside the glyph in one bitmap for the packer. Drawn in the halo's
// colour at full alpha, one quad gives the halo of (2r + 1)^2 offset copies.
struct HaloAndGlyph {
  // Once made, its bitmap points into pixels below, so it is valid only as long as this object,
  // and a copy of the object would still point at the first one's pixels.
  FT_BitmapGlyphRec glyph = {};
  std::vector<uint8_t> pixels;
  int radius = 0, glyphWidth = 0, glyphRows = 0;

  // Lays the halo, 2r wider and higher than the glyph, at the left and the plain glyph at its
  // right. A 10 x 12 glyph with radius 2 gives a 14 x 16 halo in a bitmap of 24 x 16. An empty
  // glyph leaves the buffer null, by which RenderedGlyph knows to use the source as it is.
  void make(FT_BitmapGlyph source, int r, float alpha) {
    const FT_Bitmap& in = source->bitmap;
    const int w = static_cast<int>(in.width), h = static_cast<int>(in.rows);
    if (w <= 0 || h <= 0) return;
    radius = r;
    glyphWidth = w;
    glyphRows = h;
    const int hw = w + 2 * r, hh = h + 2 * r;
    const float a = std::clamp(alpha, 0.0f, 1.0f);
    // With a negative pitch the buffer starts at the bottom row, so the row number is counted from
    // the other end.
    auto coverage = [&](int x, int y) {  // top-down rows
      const uint8_t* row = in.pitch > 0 ? in.buffer + static_cast<ptrdiff_t>(y) * in.pitch
                                        : in.buffer + static_cast<ptrdiff_t>(h - 1 - y) * -in.pitch;
      return row[x] / 255.0f;
    };
    // What shows through all copies: a product over the square, one axis after the other.
    std::vector<float> along(static_cast<size_t>(hw) * h, 1.0f);
    // First the spread in x. The halo's origin lies r pixels left of the glyph's, so source pixel
    // x touches halo columns x to x + 2r.
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        // Each copy lets 1 - alpha * coverage through, and stacked copies multiply. Two full
        // pixels at alpha 0.5 let 0.25 through together, so the halo there is 0.75, stored as 191.
        const float through = 1 - a * coverage(x, y);
        // A factor of 1 changes no product, so empty pixels are skipped.
        if (through == 1) continue;
        for (int i = 0; i <= 2 * r; ++i) along[static_cast<size_t>(y) * hw + x + i] *= through;
      }
    // The rows of the glyph's half above and below the glyph itself stay 0 from the assign.
    const int width = hw + w;
    pixels.assign(static_cast<size_t>(width) * hh, 0);
    for (int x = 0; x < hw; ++x) {
      for (int y = 0; y < hh; ++y) {
        float through = 1;
        // Then the spread in y: halo row y gathers source rows y - 2r to y, cut to the glyph. With
        // radius 2, row 5 multiplies rows 1 to 5.
        for (int j = std::max(0, y - 2 * r); j <= std::min(h - 1, y); ++j)
          through *= along[static_cast<size_t>(j) * hw + x];
        pixels[static_cast<size_t>(y) * width + x] = static_cast<uint8_t>(std::lround(255 * (1 - through)));
      }
    }
    // The glyph is set r rows down, level with the middle of its halo, so both halves share one
    // vertical position; split relies on this.
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        pixels[static_cast<size_t>(y + r) * width + hw + x] = static_cast<uint8_t>(std::lround(255 * coverage(x, y)));
    // The copy keeps the source's format, grey mode and advance. The position moves out by the
    // radius, because the bitmap now begins at the halo's corner.
    glyph = *source;
    glyph.left = source->left - r;
    glyph.top = source->top + r;
    glyph.bitmap.width = static_cast<unsigned>(width);
    glyph.bitmap.rows = static_cast<unsigned>(hh);
    glyph.bitmap.pitch = width;
    glyph.bitmap.buffer = pixels.data();
  }

  // The packed entry of both into the halo's entry and the glyph's.
  void split(const r_glyph_entry& both, int size, r_glyph_entry* halo, r_glyph_entry* inner) const {
    // The texture coordinates were whole texels divided by the size, so rounding the product gives
    // the exact texel back.
    const float s = static_cast<float>(size);
    const int x0 = static_cast<int>(std::lround(both.minS * s)), y0 = static_cast<int>(std::lround(both.minT * s));
    const int hw = glyphWidth + 2 * radius;
    *halo = both;
    // Only the right edge changes, as the halo is the left part at full height. For a 10 x 12
    // glyph with radius 2 packed at texel 10 of 256, the halo runs from 10 to 24 and the glyph
    // from 24 to 34.
    halo->width = hw;
    halo->maxS = (x0 + hw) / s;
    *inner = both;
    inner->width = glyphWidth;
    inner->rows = glyphRows;
    // This takes back the shift by the radius that make put in, so the glyph lands where it would
    // without a halo.
    inner->left = both.left + static_cast<float>(radius);
    inner->bottom = both.bottom + static_cast<float>(radius);
    inner->minS = (x0 + hw) / s;
    inner->maxS = (x0 + hw + glyphWidth) / s;
    // The margin is the radius both above and below, so this holds although the texture's rows run
    // upward.
    inner->minT = (y0 + radius) / s;
    inner->maxT = (y0 + radius + glyphRows) / s;
  }
};

// The bitmap glyph that packs a rendered glyph at whole pixels (dx, dy) from its origin.
FT_BitmapGlyphRec PackedAt(const r_rendered_glyph& rendered, int dx, int dy) {
  // The result borrows the pixels of the rendered glyph and must not outlive its cache entry. The
  // const_cast is there because FreeType's field is not const; glyphcache_add only reads through
  // it.
  FT_BitmapGlyphRec glyph = {};
  glyph.root.format = FT_GLYPH_FORMAT_BITMAP;
  glyph.root.advance = rendered.advance;
  glyph.left = rendered.left + dx;
  glyph.top = rendered.top + dy;
  glyph.bitmap.width = static_cast<unsigned>(rendered.width);
  glyph.bitmap.rows = static_cast<unsigned>(rendered.rows);
  // RenderedGlyph stores the rows top-down without padding, so the pitch is the width.
  glyph.bitmap.pitch = rendered.width;
  glyph.bitmap.buffer = const_cast<uint8_t*>(rendered.pixels.data());
  glyph.bitmap.pixel_mode = FT_PIXEL_MODE_GRAY;
  glyph.bitmap.num_grays = 256;
  return glyph;
}

// Appends a quad of {x, y, s, t} vertices to a triangle strip: four vertices for the first, six
// for each later one with its join. Three quads make 16 vertices.
void QueueQuad(std::vector<float>& quads, const r_glyph_entry& e, float dx, float dy) {
  const float x0 = e.left + dx, y0 = e.bottom + dy;
  const float x1 = x0 + static_cast<float>(e.width), y1 = y0 + static_cast<float>(e.rows);
  const float quad[16] = {x0, y0, e.minS, e.minT, x1, y0, e.maxS, e.minT,
                          x0, y1, e.minS, e.maxT, x1, y1, e.maxS, e.maxT};
  if (!quads.empty()) {
    // Degenerate join: the previous vertex and the new first one again.
    const size_t last = quads.size() - 4;
    // The vector may grow here. The index stays valid where a pointer would not, and push_back
    // copes with an argument from its own vector.
    for (int i = 0; i < 4; ++i) quads.push_back(quads[last + i]);
    quads.insert(quads.end(), quad, quad + 4);
  }
  quads.insert(quads.end(), quad, quad + 16);
}

// The uniform goes to the program in use, so textureModulateAlphaProgram must be current, as
// FlushQuads makes it.
void DrawStrip(r_context_t* ctx, const std::vector<float>& quads, const float color[4]) {
  glUniform4fv(ctx->textureModulateAlphaProgram.u_color, 1, color);
  r_set_vertex_layout(ctx, R_LAYOUT_POSITION_TEXCOORD, quads.data());
  glDrawArrays(GL_TRIANGLE_STRIP, 0, static_cast<GLsizei>(quads.size() / 4));
}

// Uploads the staging bitmap into the next glyph texture and draws the queued halo and
// text quads from it; the queues are emptied.
void FlushQuads(r_context_t* ctx, bool draw) {
  // Each halo quad is queued together with a text quad, so an empty text queue means that there is
  // no halo to draw either.
  r_text_state* text = ctx->text;
  if (draw && !text->textQuads.empty()) {
    r_bind_texture(ctx, text->textures[text->nextTexture]);
    // Rows are exactly size bytes long. The default alignment of 4 would skew the upload whenever
    // the size is not a multiple of 4.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, text->size, text->size, GL_ALPHA, GL_UNSIGNED_BYTE, text->staging);
    // The GPU may still read the previous uploads while the next batch is written.
    text->nextTexture = (text->nextTexture + 1) % R_GLYPH_TEXTURE_COUNT;
    R_UseDrawProgram(ctx, &ctx->textureModulateAlphaProgram);
    r_set_blending(ctx, true);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // The halo's alpha is already worked into its coverage by HaloAndGlyph::make; using it here
    // again would fade the halo twice.
    const float halo[4] = {ctx->haloColor[0], ctx->haloColor[1], ctx->haloColor[2], 1};
    // All halos come before all text, so that no halo covers a neighbouring letter.
    if (!text->haloQuads.empty()) DrawStrip(ctx, text->haloQuads, halo);
    DrawStrip(ctx, text->textQuads, ctx->color);
  }
  // A cancelled batch arrives here with its quads undrawn, and they are dropped. The packing
  // position is left for the caller to reset.
  text->textQuads.clear();
  text->haloQuads.clear();
}

// The text program with the colour taken from each vertex.
const char kGatheredVertexShader[] =
    "attribute vec4 a_position;\n"
    "attribute vec2 a_texCoord;\n"
    "attribute vec4 a_color;\n"
    "uniform mat4 u_modelViewProjectionMatrix;\n"
    "varying vec2 v_texCoord;\n"
    "varying vec4 v_color;\n"
    "void main()\n"
    "{\n"
    "  gl_Position = u_modelViewProjectionMatrix * a_position;\n"
    "  v_texCoord = a_texCoord;\n"
    "  v_color = a_color;\n"
    "}\n";
const char kGatheredFragmentShader[] =
    "#ifdef GL_ES\n"
    "precision mediump float;\n"
    "#endif\n"
    "varying vec2 v_texCoord;\n"
    "varying lowp vec4 v_color;\n"
    "uniform sampler2D s_texture;\n"
    "void main()\n"
    "{\n"
    "  gl_FragColor.rgb = v_color.rgb;\n"
    "  gl_FragColor.a = v_color.a * texture2D(s_texture, v_texCoord).a;\n"
    "}\n";
// Floats per gathered vertex: position 2, texture coordinate 2, colour 4. Gather writes this
// layout and r_text_flush describes it to the GL.
constexpr int kGatheredFloats = 8;

// Makes the program on first need. The attribute places 0, 1 and 2 bound here are the ones
// r_text_flush sets its pointers for. On false, TextEnd draws the batch at once.
bool CanGather(r_context_t* ctx) {
  if (!ctx->inTileTarget) return false;  // as for solid batches (render/SolidBatch.h)
  const r_attrib_binding bindings[] = {{"a_position", 0}, {"a_texCoord", 1}, {"a_color", 2}};
  return r_lazy_program_make(ctx, &ctx->text->program, kGatheredVertexShader, kGatheredFragmentShader, bindings, 3);
}

// Moves a strip of {x, y, s, t} quads into the gathered strip in the colour.
void Gather(std::vector<float>& gathered, const std::vector<float>& quads, const float color[4]) {
  if (quads.empty()) return;
  if (!gathered.empty()) {
    // Degenerate join: the last vertex and the new first one again.
    const size_t last = gathered.size() - kGatheredFloats;
    // The joining vertices differ in colour as well as in place, but the triangles they form have
    // no area, so no blend of the two colours shows.
    for (int i = 0; i < kGatheredFloats; ++i) gathered.push_back(gathered[last + i]);
    gathered.insert(gathered.end(), {quads[0], quads[1], quads[2], quads[3]});
    gathered.insert(gathered.end(), color, color + 4);
  }
  // Each vertex of 4 floats becomes one of 8; joins already inside the strip are carried over as
  // they are.
  for (size_t i = 0; i + 3 < quads.size(); i += 4) {
    gathered.insert(gathered.end(), quads.begin() + static_cast<std::ptrdiff_t>(i),
                    quads.begin() + static_cast<std::ptrdiff_t>(i) + 4);
    gathered.insert(gathered.end(), color, color + 4);
  }
}

// The batch's halo quads, then its text quads, join the gathered ones.
void GatherQueued(r_context_t* ctx) {
  // The strip is drawn in order, so a batch's halos lie under its own text and over the text of
  // earlier batches. Each vertex carries its colour, so the context's colours may change before
  // the flush.
  r_text_state* text = ctx->text;
  if (!text->textQuads.empty()) {
    const float halo[4] = {ctx->haloColor[0], ctx->haloColor[1], ctx->haloColor[2], 1};
    Gather(text->gathered, text->haloQuads, halo);
    Gather(text->gathered, text->textQuads, ctx->color);
  }
  text->textQuads.clear();
  text->haloQuads.clear();
}

int TextShutdown(r_context_t* ctx) {
  r_text_destroy(ctx);
  return 0;
}

int TextBegin(r_context_t* ctx) {
  // Without text state the batch is refused, and nothing is packed.
  if (!ctx->text) return R_FAILED;
  // Glyphs of gathered batches keep their place until they are drawn.
  if (ctx->text->gathered.empty()) ResetPacking(ctx->text);
  return 0;
}

// A finished batch waits for the next one, so that the text of consecutive batches is
// drawn in one call; anything else drawn in between draws it first.
int TextEnd(r_context_t* ctx, bool cancel) {
  if (!ctx->text) return 0;
  if (!cancel && !ctx->text->textQuads.empty() && CanGather(ctx)) {
    // Solid triangles still waiting are sent first, so that this text comes after them in drawing
    // order.
    r_solid_flush(ctx);
    GatherQueued(ctx);
  } else {
    // Taken for a cancelled batch, an empty one, or one that cannot be gathered. Batches gathered
    // earlier are not touched by a cancel.
    FlushQuads(ctx, !cancel);
  }
  // Outlines serve the next batches and tiles too, up to a bound.
  if (ctx->text->glyphs.size() > R_GLYPH_OUTLINE_LIMIT) ReleaseGlyphs(ctx->text);
  return 0;
}

// The font's outline at its current size, loaded once and owned by the map: callers must not
// release it. A failed load is not remembered and is tried again at the next call.
FT_Glyph LookupGlyph(r_context_t* ctx, r_font* font, uint32_t index) {
  r_text_state* text = ctx->text;
  auto it = text->glyphs.find({font, index});
  if (it != text->glyphs.end()) return it->second;
  // An outline is preferred, since it can be transformed and rasterised at will; a bitmap from the
  // font is accepted only when that load fails.
  if (FT_Load_Glyph(font->face, index, FT_LOAD_NO_BITMAP | FT_LOAD_IGNORE_TRANSFORM) != 0 &&
      FT_Load_Glyph(font->face, index, FT_LOAD_IGNORE_TRANSFORM) != 0)
    return nullptr;
  FT_Glyph glyph = nullptr;
  if (FT_Get_Glyph(font->face->glyph, &glyph) != 0) return nullptr;
  text->glyphs.emplace(std::make_pair(font, index), glyph);
  return glyph;
}

// The glyph rasterised under the matrix at the origin, with its halo of the radius (none
// for 0) in the context's halo alpha beside it, from the cache or made now; null when it
// cannot be drawn (no outline, a failed rasterisation, not a grey bitmap).
const r_rendered_glyph* RenderedGlyph(r_context_t* ctx, r_font* font, uint32_t index, FT_Matrix matrix, int radius) {
  r_text_state* text = ctx->text;
  // Without a halo the alpha is put at 0, so that a plain glyph has one entry whatever the
  // context's halo alpha is.
  const float haloAlpha = radius > 0 ? ctx->haloColor[3] : 0;
  uint32_t alphaBits = 0;
  // The alpha enters the key as its bit pattern, which compares exactly, as a map key must.
  std::memcpy(&alphaBits, &haloAlpha, sizeof alphaBits);
  const r_rendered_glyph_key key = {font, index, {matrix.xx, matrix.xy, matrix.yx, matrix.yy}, radius, alphaBits};
  auto found = text->rendered.find(key);
  // The pointer is good until the entry is dropped, by the limit below or by ReleaseFontGlyphs.
  if (found != text->rendered.end()) return &found->second;

  FT_Glyph cached = LookupGlyph(ctx, font, index);
  FT_Glyph glyph = nullptr;
  // Transforming changes the glyph in place and rasterising replaces it, so both work on a copy
  // and the cached outline stays as loaded.
  if (!cached || FT_Glyph_Copy(cached, &glyph) != 0) return nullptr;
  FT_Glyph_Transform(glyph, &matrix, nullptr);
  // The final 1 lets FreeType destroy the outline copy once the bitmap exists. On failure the copy
  // is still there and has to be released here.
  if (const FT_Error error = FT_Glyph_To_Bitmap(&glyph, FT_RENDER_MODE_NORMAL, nullptr, 1)) {
    r_warn(ctx, "%s: failed to render glyph: %s\n", "R_DrawCharTransform", ErrorText(error));
    FT_Done_Glyph(glyph);
    return nullptr;
  }
  FT_BitmapGlyph bitmapGlyph = reinterpret_cast<FT_BitmapGlyph>(glyph);
  if (bitmapGlyph->bitmap.pixel_mode != FT_PIXEL_MODE_GRAY) {
    FT_Done_Glyph(glyph);
    return nullptr;
  }
  // With a halo, the glyph is packed beside its halo as one bitmap.
  HaloAndGlyph combined;
  if (radius > 0) combined.make(bitmapGlyph, radius, haloAlpha);
  // A blank such as a space has no pixels to spread, so it is packed as it is even when a halo is
  // asked for.
  const FT_BitmapGlyph packed = combined.glyph.bitmap.buffer ? &combined.glyph : bitmapGlyph;
  r_rendered_glyph made;
  made.left = packed->left;
  made.top = packed->top;
  made.width = static_cast<int32_t>(packed->bitmap.width);
  made.rows = static_cast<int32_t>(packed->bitmap.rows);
  // The advance is the glyph's own; the halo does not widen it.
  made.advance = bitmapGlyph->root.advance;
  // These sizes mark an entry with a halo: R_DrawCharTransform takes a glyphWidth of 0 as a single
  // plain quad.
  if (packed == &combined.glyph) {
    made.glyphWidth = combined.glyphWidth;
    made.glyphRows = combined.glyphRows;
  }
  made.pixels.resize(static_cast<size_t>(made.width) * made.rows);
  const FT_Bitmap& bitmap = packed->bitmap;
  // The rows are stored top-down and tight whatever the source's pitch, as PackedAt expects.
  for (int r = 0; r < made.rows; ++r) {
    const uint8_t* row = bitmap.pitch > 0 ? bitmap.buffer + static_cast<ptrdiff_t>(r) * bitmap.pitch
                                          : bitmap.buffer + static_cast<ptrdiff_t>(made.rows - 1 - r) * -bitmap.pitch;
    if (made.width > 0)
      std::memcpy(made.pixels.data() + static_cast<size_t>(r) * made.width, row, static_cast<size_t>(made.width));
  }
  FT_Done_Glyph(glyph);
  // At the limit the whole cache is emptied, before the new entry goes in, so the returned pointer
  // is to a live entry. Pointers from earlier calls end here.
  if (text->rendered.size() >= R_RENDERED_GLYPH_LIMIT) text->rendered.clear();
  return &text->rendered.emplace(key, std::move(made)).first->second;
}

// Enters a face under its family name, followed by a space and the style name if there is one. The
// first face with a name keeps it. The bytes, size and unreadable flag are shared by the calls for
// one file, so the file is read at most once, and only if a new name turns up.
void RegisterFace(r_context_t* ctx, FT_Face face, const char* path, int index, std::shared_ptr<const char>* bytes,
                  size_t* size, bool* unreadable) {
  if (!face->family_name) return;
  std::string name = face->family_name;
  if (face->style_name && *face->style_name) name += std::string(" ") + face->style_name;
  r_text_state* text = ctx->text;
  if (text->registry.count(name)) return;
  if (!*bytes) {
    if (*unreadable) return;
    char* data = nullptr;
    const ssize_t length = base::ReadFileToMalloc(path, &data);
    if (length <= 0) {
      *unreadable = true;
      r_warn(ctx, "%s: %s: failed to read.\n", "R_RegisterFontFile", path);
      return;
    }
    // The block comes from malloc, so the shared pointer needs free in place of its usual delete.
    bytes->reset(data, [](const char* p) { std::free(const_cast<char*>(p)); });
    *size = static_cast<size_t>(length);
  }
  text->registry[name] = {path, index, *bytes, *size};
  r_log(ctx, "Registered Font: \"%s\" %s/%d\n", name.c_str(), path, index);
}

}  // namespace

const r_symb_handler_t r_text_handler = {TextShutdown, TextBegin, TextEnd};

const char* r_ft_error_text(int error) {
  for (const FtErrorText& entry : kErrorTexts)
    if (entry.message && entry.code == error) return entry.message;
  return nullptr;
}

// Running it again first destroys the previous state. A failure after the state is made leaves it
// in ctx->text, where r_text_destroy can release whatever was created.
int r_symb_text_init(r_context_t* ctx) {
  r_text_destroy(ctx);
  r_text_state* text = new (std::nothrow) r_text_state;
  if (!text) {
    r_warn(ctx, "%s: FATAL: failed to initialize glyph cache.\n", "r_symb_text_init");
    return R_OUT_OF_MEMORY;
  }
  ctx->text = text;
  if (const FT_Error error = NewLibrary(&text->library)) {
    // A null library keeps r_text_destroy from releasing one that was never made, and makes the
    // font functions report it.
    text->library = nullptr;
    r_warn(ctx, "%s: Failed to initialize freetype: %s\n", "r_init_freetype", ErrorText(error));
    r_warn(ctx, "%s: FATAL: failed to initialize freetype.\n", "r_symb_text_init");
    return error == FT_Err_Out_Of_Memory ? R_OUT_OF_MEMORY : R_FAILED;
  }

  // A screen scale of 1.5 gives a bitmap of 384 x 384. For a GL major version below 2 the side
  // goes through r_next_power_of_two.
  int size = static_cast<int>(ctx->screenScale * 256);
  if (ctx->major < 2) size = r_next_power_of_two(size);
  text->size = size;
  bool failed = size < 1;
  if (!failed) {
    glGenTextures(R_GLYPH_TEXTURE_COUNT, text->textures);
    for (GLuint texture : text->textures) {
      failed = failed || texture == 0;
      if (texture == 0) continue;
      r_bind_texture(ctx, texture);
      glTexImage2D(GL_TEXTURE_2D, 0, GL_ALPHA, size, size, 0, GL_ALPHA, GL_UNSIGNED_BYTE, nullptr);
      // Glyphs are placed at whole pixels and drawn texel for pixel, so nearest sampling keeps
      // them sharp and takes nothing from a neighbour on the shelf.
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    text->staging = failed ? nullptr : static_cast<uint8_t*>(std::calloc(static_cast<size_t>(size), size));
    failed = failed || !text->staging;
  }
  if (failed) {
    r_warn(ctx, "%s: FATAL: failed to initialize glyph cache.\n", "r_symb_text_init");
    return R_FAILED;
  }
  ResetPacking(text);
  // The handlers go in last, so a failed start does not install them. Both symboliser types share
  // one handler.
  ctx->handlers[8] = &r_text_handler;
  ctx->handlers[7] = &r_text_handler;
  return R_SUCCESS;
}

// Draws the gathered batches in one call and frees the staging bitmap for new glyphs. Quads still
// in the batch's own queues would lose their places by the reset, so R_DrawCharTransform gathers
// them first. If the program is absent, the strip is dropped.
void r_text_flush(r_context_t* ctx) {
  r_text_state* text = ctx->text;
  if (!text || text->gathered.empty()) return;
  if (text->program.program) {
    // Called from inside other draws: the state they set up is put back afterwards.
    r_gl_state_saver saved(ctx);
    r_bind_texture(ctx, text->textures[text->nextTexture]);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, text->size, text->size, GL_ALPHA, GL_UNSIGNED_BYTE, text->staging);
    // The GPU may still read the previous uploads while the next batch is written.
    text->nextTexture = (text->nextTexture + 1) % R_GLYPH_TEXTURE_COUNT;
    r_lazy_program_use(ctx, &text->program, R_ATTRIB_POSITION | R_ATTRIB_TEXCOORD | 4u);
    r_set_blending(ctx, true);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // Stencil marks left by other drawing must not cut the text.
    r_set_stencil_test(ctx, false);
    r_upload_vertices(&text->buffer, &text->bufferCapacity, text->gathered.data(),
                      static_cast<GLsizeiptr>(text->gathered.size() * sizeof(float)));
    // The stride is 32 bytes, with the position at 0, the texture coordinate at 8 and the colour
    // at 16.
    constexpr GLsizei stride = kGatheredFloats * sizeof(float);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, stride, nullptr);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(2 * sizeof(float)));
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(4 * sizeof(float)));
    glDrawArrays(GL_TRIANGLE_STRIP, 0, static_cast<GLsizei>(text->gathered.size() / kGatheredFloats));
    // With a buffer still bound, a later pointer to client memory would be read as an offset into
    // it. The remembered vertex layout is dropped too, because the pointers were set here
    // directly.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    r_forget_vertex_layout(ctx);
  }
  text->gathered.clear();
  ResetPacking(text);
}

void r_text_warm_up(r_context_t* ctx) {
  if (!ctx->text || !CanGather(ctx)) return;
  // One transparent quad in the corner: the program, the glyph upload and the blended
  // draw go through the GL once, and no pixel changes.
  const float quad[] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0,
                        0, 1, 0, 1, 0, 0, 0, 0, 1, 1, 1, 1, 0, 0, 0, 0};
  ctx->text->gathered.insert(ctx->text->gathered.end(), std::begin(quad), std::end(quad));
  r_text_flush(ctx);
}

// Does nothing when there is no state, so it may be called twice. Glyphs must go before the
// library, whose memory functions they are freed with.
void r_text_destroy(r_context_t* ctx) {
  r_text_state* text = ctx->text;
  if (!text) return;
  if (text->buffer) glDeleteBuffers(1, &text->buffer);
  r_lazy_program_delete(ctx, &text->program);
  ReleaseGlyphs(text);
  bool anyTexture = false;
  for (GLuint texture : text->textures) {
    anyTexture = anyTexture || texture != 0;
    // The context's record of the bound texture is cleared, since the GL may hand out the same
    // name again for a new texture.
    if (texture == ctx->boundTexture) r_bind_texture(ctx, 0);
  }
  // Names that are 0 are ignored by the GL, so a partly made set can be passed whole.
  if (anyTexture) glDeleteTextures(R_GLYPH_TEXTURE_COUNT, text->textures);
  std::free(text->staging);
  // Fonts still alive keep their own reference; FreeType goes with the last of them.
  if (text->library) FT_Done_Library(text->library);
  delete text;
  ctx->text = nullptr;
}

// Opens each face only to learn its name and closes it again. Face 0 comes first because it tells
// how many the file has; if it fails, nothing is registered, while a later failure skips just that
// face.
void R_RegisterFontFile(r_context_t* ctx, const char* path) {
  if (!ctx || !path) return;
  if (!ctx->text || !ctx->text->library) {
    r_warn(ctx, "%s: FreeType not initialized.\n", "R_RegisterFontFile");
    return;
  }
  FT_Library library = ctx->text->library;
  std::shared_ptr<const char> bytes;  // read once for all faces
  size_t size = 0;
  bool unreadable = false;
  FT_Face face = nullptr;
  if (const FT_Error error = FT_New_Face(library, path, 0, &face)) {
    r_warn(ctx, "%s: %s/%d: failed to load: %s\n", "R_RegisterFontFile", path, 0, ErrorText(error));
    return;
  }
  const FT_Long faces = face->num_faces;
  RegisterFace(ctx, face, path, 0, &bytes, &size, &unreadable);
  FT_Done_Face(face);
  for (FT_Long index = 1; index < faces; ++index) {
    if (const FT_Error error = FT_New_Face(library, path, index, &face)) {
      r_warn(ctx, "%s: %s/%d: failed to load: %s\n", "R_RegisterFontFile", path, static_cast<int>(index),
             ErrorText(error));
      continue;
    }
    RegisterFace(ctx, face, path, static_cast<int>(index), &bytes, &size, &unreadable);
    FT_Done_Face(face);
  }
}

// The name must match the registered one exactly, style included; an unknown name gives null
// without a message.
r_font* R_CreateFontFromName(r_context_t* ctx, const char* name, int width, int height) {
  if (!ctx || !ctx->text || !name) return nullptr;
  auto it = ctx->text->registry.find(name);
  if (it == ctx->text->registry.end()) return nullptr;
  return R_CreateFontFromFile(ctx, &it->second, width, height);
}

r_font* R_CreateFontFromFile(r_context_t* ctx, const r_font_file* file, int width, int height) {
  if (!ctx || !file) return nullptr;
  if (!ctx->text || !ctx->text->library) {
    r_warn(ctx, "%s: FreeType not initialized.\n", "R_CreateFontFromFile");
    return nullptr;
  }
  // A size of 0 takes the other's value, so 0 x 16 becomes 16 x 16. When both are 0 they stay 0
  // and are refused below.
  if (width == 0) width = height;
  if (height == 0) height = width;
  if (width < 1 || height < 1) {
    r_warn(ctx, "%s: invalid size parameters.\n", "R_CreateFontFromFile");
    return nullptr;
  }
  if (!file->bytes) return nullptr;
  r_font* font = new (std::nothrow) r_font;
  if (!font) return nullptr;
  // FreeType reads from these bytes for as long as the face lives and does not copy them, so the
  // font takes a share of them below.
  const FT_Error error = FT_New_Memory_Face(ctx->text->library, reinterpret_cast<const FT_Byte*>(file->bytes.get()),
                                            static_cast<FT_Long>(file->size), file->faceIndex, &font->face);
  if (error) {
    r_warn(ctx, "%s: FT_New_Face failed: %s\n", "R_CreateFontFromFile", ErrorText(error));
    delete font;
    return nullptr;
  }
  font->bytes = file->bytes;
  font->library = ctx->text->library;
  // The font's own reference lets it outlive the context's text state; R_DestroyFont gives it
  // back.
  FT_Reference_Library(font->library);
  if (!RpFontSetSize(ctx, font, width, height)) {
    // By now the font holds its face and its library reference, so the full release is needed,
    // where a plain delete was enough above.
    R_DestroyFont(ctx, font);
    return nullptr;
  }
  return font;
}

void R_DestroyFont(r_context_t* ctx, r_font* font) {
  if (!font) return;
  // The cache is keyed by the font's address and must be cleared while the font still exists.
  if (ctx && ctx->text) ReleaseFontGlyphs(ctx->text, font);
  // The order matters: the face needs both the library and the file's bytes, and the bytes are let
  // go by the delete.
  if (font->face) FT_Done_Face(font->face);
  if (font->library) FT_Done_Library(font->library);
  delete font;
}

// On failure the recorded width and height stay as they were. The same size again returns at once
// and keeps the cached glyphs.
bool RpFontSetSize(r_context_t* ctx, r_font* font, int width, int height) {
  if (!font || !font->face) return false;
  if (font->width == width && font->height == height) return true;
  if (const FT_Error error = FT_Set_Pixel_Sizes(font->face, static_cast<FT_UInt>(std::max(width, 0)),
                                                static_cast<FT_UInt>(std::max(height, 0)))) {
    r_warn(ctx, "%s: FT_Set_Pixel_Sizes failed: %s\n", "RpFontSetSize", ErrorText(error));
    return false;
  }
  // Outlines loaded at the old size must not be drawn at the new one.
  if (ctx && ctx->text) ReleaseFontGlyphs(ctx->text, font);
  font->width = width;
  font->height = height;
  font->pixelSize = font->face->size->metrics.y_ppem;
  // Turns font units into pixels. A face without units per em, as a bitmap font may be, gets an
  // ascender and descender of 0.
  const float k = font->face->units_per_EM ? font->pixelSize / font->face->units_per_EM : 0;
  font->ascender = font->face->ascender * k;
  font->descender = font->face->descender * k;
  return true;
}

void R_FontMetrics(r_context_t*, r_font* font, r_font_metrics* metrics) {
  if (!font || !metrics) return;
  *metrics = {font->pixelSize, font->ascender, font->descender};
}

// Returns 0 for a character that the font lacks; R_DrawCharTransform draws nothing for it.
uint32_t R_CharIndex(r_context_t*, r_font* font, uint32_t codePoint) {
  if (!font || !font->face) return 0;
  return FT_Get_Char_Index(font->face, codePoint);
}

// Measures the outline as loaded, without matrix or halo. Being the control box, the bounds may
// reach a little beyond the visible curve.
bool R_GlyphMetrics(r_context_t* ctx, r_font* font, uint32_t glyphIndex, r_glyph_metrics* metrics) {
  if (!ctx || !ctx->text || !font || !metrics) return false;
  FT_Glyph glyph = LookupGlyph(ctx, font, glyphIndex);
  if (!glyph) return false;
  FT_BBox box;
  FT_Glyph_Get_CBox(glyph, FT_GLYPH_BBOX_UNSCALED, &box);
  // Advances are 16.16 and the box is 26.6 fixed point: an advance of 655360 is 10 pixels, and so
  // is an xMax of 640.
  metrics->advanceX = glyph->advance.x / 65536.0;
  metrics->advanceY = glyph->advance.y / 65536.0;
  metrics->minX = box.xMin / 64.0f;
  metrics->minY = box.yMin / 64.0f;
  metrics->maxX = box.xMax / 64.0f;
  metrics->maxY = box.yMax / 64.0f;
  return true;
}

// Packs one grey bitmap into the staging bitmap and fills in the entry. When it returns false,
// neither the packing position nor the entry has been changed.
bool glyphcache_add(r_context_t* ctx, FT_BitmapGlyph glyph, r_glyph_entry* entry) {
  r_text_state* text = ctx->text;
  const FT_Bitmap& bitmap = glyph->bitmap;
  if (!text || bitmap.pixel_mode != FT_PIXEL_MODE_GRAY) return false;
  const int width = static_cast<int>(bitmap.width), rows = static_cast<int>(bitmap.rows);
  if (width > text->size) {
    r_warn(ctx, "%s: glyph too big.\n", "glyphcache_add");
    return false;
  }
  bool newShelf = false;
  if (!Place(text, width, rows, &newShelf)) {
    r_warn(ctx, "%s: glyph cache is full.\n", "glyphcache_add");
    return false;
  }
  if (newShelf) {
    // The next shelf starts above the tallest glyph of the one being left.
    text->shelfY += text->shelfHeight;
    text->shelfX = 0;
    text->shelfHeight = 0;
  }
  text->shelfHeight = std::max(text->shelfHeight, rows);

  // Bottom row first: GL's texture rows run upward.
  const int pitch = bitmap.pitch;
  // Starts at the bottom row and steps upward by subtracting the pitch. A negative pitch already
  // has the bottom row first, and the same subtraction moves forward through it.
  const uint8_t* row = pitch > 0 ? bitmap.buffer + static_cast<ptrdiff_t>(rows - 1) * pitch : bitmap.buffer;
  for (int r = 0; r < rows; ++r, row -= pitch)
    std::memcpy(text->staging + static_cast<size_t>(text->shelfY + r) * text->size + text->shelfX, row,
                static_cast<size_t>(width));

  const float s = static_cast<float>(text->size);
  entry->width = width;
  entry->rows = rows;
  entry->left = static_cast<float>(glyph->left);
  // top is the height of the upper edge over the baseline, so a glyph with top 10 and 12 rows
  // begins at -2.
  entry->bottom = static_cast<float>(glyph->top - rows);
  entry->advanceX = glyph->root.advance.x / 65536.0f;
  entry->advanceY = glyph->root.advance.y / 65536.0f;
  entry->minS = text->shelfX / s;
  entry->minT = text->shelfY / s;
  entry->maxS = (text->shelfX + width) / s;
  entry->maxT = (text->shelfY + rows) / s;
  // No gap is left between neighbours; nearest sampling at whole pixels needs none.
  text->shelfX += width;
  return true;
}

void R_DrawCharTransform(r_context_t* ctx, r_font* font, uint32_t codePoint, const float transform[4], float x,
                         float y) {
  if (!ctx || !ctx->text || !font || !transform) return;
  // FreeType takes 16.16 matrices and 26.6 positions: what they cannot hold is not drawn.
  for (int i = 0; i < 4; ++i)
    if (!(std::fabs(transform[i]) < 32767)) return;
  // Written as a negated less-than, so that NaN is turned away too.
  if (!(std::fabs(x) < 1e9f) || !(std::fabs(y) < 1e9f)) return;
  r_text_state* text = ctx->text;
  const uint32_t index = R_CharIndex(ctx, font, codePoint);
  if (index == 0) return;
  FT_Matrix matrix;
  // The transform is stored by columns: the first two values are where the x axis goes, the last
  // two where the y axis goes. A value of 0.5 becomes 32768.
  matrix.xx = static_cast<FT_Fixed>(transform[0] * 65536);
  matrix.xy = static_cast<FT_Fixed>(transform[2] * 65536);
  matrix.yx = static_cast<FT_Fixed>(transform[1] * 65536);
  matrix.yy = static_cast<FT_Fixed>(transform[3] * 65536);
  // A radius outside 1 to 255 means no halo; within it, larger values are cut to
  // R_MAX_HALO_RADIUS.
  const int radius = ctx->haloRadius >= 1 && ctx->haloRadius <= 255
                         ? std::min(ctx->haloRadius, static_cast<int>(R_MAX_HALO_RADIUS))
                         : 0;
  const r_rendered_glyph* rendered = RenderedGlyph(ctx, font, index, matrix, radius);
  if (!rendered) return;
  // The glyph moves by whole pixels only, so its bitmap is the same wherever it goes.
  FT_BitmapGlyphRec placed =
      PackedAt(*rendered, static_cast<int>(std::floor(x + 0.5f)), static_cast<int>(std::floor(y + 0.5f)));
  FT_BitmapGlyph packed = &placed;

  // A full staging bitmap is drawn now and packing goes on in the next texture, so a long
  // batch loses no glyph.
  const int width = static_cast<int>(packed->bitmap.width), rows = static_cast<int>(packed->bitmap.rows);
  bool newShelf = false;
  // Drawing early helps only if the glyph could fit an empty bitmap and something has been packed.
  // Otherwise glyphcache_add refuses the glyph with a warning.
  if (width <= text->size && rows <= text->size && !Place(text, width, rows, &newShelf) &&
      (text->shelfX > 0 || text->shelfY > 0)) {
    // Waiting batches share this staging bitmap and were drawn earlier in order, so the current
    // quads join them and all go out together.
    if (!text->gathered.empty()) {
      GatherQueued(ctx);
      r_text_flush(ctx);
    } else {
      FlushQuads(ctx, true);
    }
    // FlushQuads does not reset the packing itself; after r_text_flush this repeats what is
    // already done.
    ResetPacking(text);
  }
  r_glyph_entry entry;
  if (!glyphcache_add(ctx, packed, &entry)) return;
  if (rendered->glyphWidth == 0) {
    QueueQuad(text->textQuads, entry, 0, 0);
    return;
  }
  // Used only for split, which needs the three sizes; no pixels are made again.
  HaloAndGlyph combined;
  combined.radius = radius;
  combined.glyphWidth = rendered->glyphWidth;
  combined.glyphRows = rendered->glyphRows;
  r_glyph_entry halo, inner;
  combined.split(entry, text->size, &halo, &inner);
  // The offsets are 0 because PackedAt already put the position into the entry.
  QueueQuad(text->textQuads, inner, 0, 0);
  QueueQuad(text->haloQuads, halo, 0, 0);
}
