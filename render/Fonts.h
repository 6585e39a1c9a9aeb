// Fonts, the glyph cache and glyph drawing on FreeType: a registry of font faces by
// "Family Style" name, sized fonts opened from the registry's bytes, metric queries, and
// the text batch (symboliser types 7 and 8) that rasterises transformed glyphs, packs
// them into a staging bitmap and draws them as textured quads in the text colour over a
// halo made of offset copies. Outlines and rendered glyphs are kept from tile to tile.
//
// Fonts are registered and created on the context's thread. A sized font holds its own
// reference to FreeType and to the font file's bytes, so it may outlive the context.
#pragma once

#include <GLES2/gl2.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "render/Context.h"

enum { R_GLYPH_TEXTURE_COUNT = 12 };
// A larger radius would multiply the quads of every glyph without visible gain.
enum { R_MAX_HALO_RADIUS = 8 };

// One face of a registered font file. All faces of a file share one copy of its bytes.
struct r_font_file {
  std::string path;
  int32_t faceIndex = 0;
  std::shared_ptr<const char> bytes;
  size_t size = 0;
};

// One sized font.
struct r_font {
  FT_Face face = nullptr;
  int32_t width = 0, height = 0;  // pixel sizes requested
  float pixelSize = 0;            // y pixels per em
  float ascender = 0, descender = 0;
  FT_Library library = nullptr;       // a reference of its own
  std::shared_ptr<const char> bytes;  // the face reads from them
};

struct r_glyph_entry {
  int32_t width = 0, rows = 0;
  float left = 0, bottom = 0;
  float advanceX = 0, advanceY = 0;
  float minS = 0, minT = 0, maxS = 0, maxT = 0;
};

struct r_font_metrics {
  float pixelSize, ascender, descender;
};

struct r_glyph_metrics {
  double advanceX, advanceY;
  float minX, minY, maxX, maxY;
};

// A glyph as it is packed: rasterised under a transform, with its halo beside it when it
// has one (render/Fonts.cpp), at the origin; a draw moves it by whole pixels.
struct r_rendered_glyph_key {
  const r_font* font;
  uint32_t index;
  FT_Fixed matrix[4];
  int32_t haloRadius;
  uint32_t haloAlpha;  // the float's bits: every value, NaN too, keys apart
  bool operator<(const r_rendered_glyph_key& o) const {
    return std::tie(font, index, matrix[0], matrix[1], matrix[2], matrix[3], haloRadius, haloAlpha) <
           std::tie(o.font, o.index, o.matrix[0], o.matrix[1], o.matrix[2], o.matrix[3], o.haloRadius, o.haloAlpha);
  }
};
struct r_rendered_glyph {
  int32_t left = 0, top = 0;  // of the bitmap, y up
  int32_t width = 0, rows = 0;
  FT_Vector advance = {};                 // 16.16, transformed
  int32_t glyphWidth = 0, glyphRows = 0;  // the glyph beside its halo; 0 without a halo
  std::vector<uint8_t> pixels;            // top row first, width bytes a row
};

// Rendered glyphs kept across batches and tiles: the same labels come back tile after
// tile, and rasterising a glyph and spreading its halo cost more than packing it.
constexpr size_t R_RENDERED_GLYPH_LIMIT = 4096;
constexpr size_t R_GLYPH_OUTLINE_LIMIT = 2048;

struct r_text_state {
  FT_Library library = nullptr;
  std::map<std::string, r_font_file> registry;
  // Glyph outlines by font and glyph index, kept from batch to batch up to
  // R_GLYPH_OUTLINE_LIMIT; a font's go when it is resized or destroyed.
  std::map<std::pair<const r_font*, uint32_t>, FT_Glyph> glyphs;
  // Rendered glyphs; emptied when full, and a font's go with its outlines.
  std::map<r_rendered_glyph_key, r_rendered_glyph> rendered;

  GLuint textures[R_GLYPH_TEXTURE_COUNT] = {};
  int32_t nextTexture = 0;
  int32_t size = 0;  // S: textures and the staging bitmap are S x S
  uint8_t* staging = nullptr;
  int32_t shelfHeight = 0, shelfX = 0, shelfY = 0;

  // Triangle strips of {x, y, s, t} vertices.
  std::vector<float> textQuads, haloQuads;
  // The halo and text quads of finished batches, in drawing order, waiting for one draw:
  // a triangle strip of {x, y, s, t, r, g, b, a} vertices. Their glyphs stay packed in the
  // staging bitmap until it is drawn.
  std::vector<float> gathered;
  r_lazy_program program;
  GLuint buffer = 0;
  GLsizeiptr bufferCapacity = 0;
};

// The text batch (types 7 and 8).
extern const r_symb_handler_t r_text_handler;

// 0, 1 or 64: FreeType, the glyph textures and the staging bitmap; installs the text
// handler.
int r_symb_text_init(r_context_t* ctx);
// Draws the gathered quads of finished text batches, if any, leaving the GL state as it
// was; packing starts again at the top of the staging bitmap.
void r_text_flush(r_context_t* ctx);
// Inside a tile target: draws one invisible glyph quad, so that the text program and its
// drawing are compiled before the first label needs them.
void r_text_warm_up(r_context_t* ctx);
// Releases FreeType, the registry, the glyph textures and the staging bitmap.
void r_text_destroy(r_context_t* ctx);

// Registers every face of a font file under its "Family Style" name; the first file to
// register a name keeps it.
void R_RegisterFontFile(r_context_t* ctx, const char* path);
r_font* R_CreateFontFromName(r_context_t* ctx, const char* name, int width, int height);
r_font* R_CreateFontFromFile(r_context_t* ctx, const r_font_file* file, int width, int height);
// The context's outlines and rendered glyphs of the font go with it: a font the context
// drew with is destroyed with that context (or without one only when the context goes too).
void R_DestroyFont(r_context_t* ctx, r_font* font);
bool RpFontSetSize(r_context_t* ctx, r_font* font, int width, int height);

void R_FontMetrics(r_context_t* ctx, r_font* font, r_font_metrics* metrics);
// 0 when the font lacks the code point.
uint32_t R_CharIndex(r_context_t* ctx, r_font* font, uint32_t codePoint);
bool R_GlyphMetrics(r_context_t* ctx, r_font* font, uint32_t glyphIndex, r_glyph_metrics* metrics);

// Rasterises a glyph transformed by the column-major 2 x 2 matrix at pixel (x, y) and
// queues its quad and halo quads. When the staging bitmap is full, what is queued is drawn
// first and packing starts again in the next texture.
void R_DrawCharTransform(r_context_t* ctx, r_font* font, uint32_t codePoint, const float transform[4], float x,
                         float y);

// Shelf packing into the staging bitmap; false when the bitmap is not 8-bit grey or does
// not fit (logged).
bool glyphcache_add(r_context_t* ctx, FT_BitmapGlyph glyph, r_glyph_entry* entry);
// FreeType's message for an error number; null outside its table.
const char* r_ft_error_text(int error);
