// One font file's face as text layout uses it: HarfBuzz shapes and answers the cmap
// from the file's own bytes, and a cairo face over FreeType draws it unhinted. Faces
// are opened once per process by path and kept; the fallback order lives here.
//
// Thread safety: every member may be called from any thread.
#pragma once

#include <string>
#include <vector>

typedef struct hb_font_t hb_font_t;
typedef struct _cairo_font_face cairo_font_face_t;

namespace ui {

class FontFace {
 public:
  // The face of the file at path (a collection's face index), or null when there is
  // none. Opened once and kept.
  static const FontFace* load(const std::string& path, int index = 0);
  // DejaVu Sans or DejaVu Sans Bold.
  static const FontFace* primary(bool bold);
  // The faces to try after the primary for a character of the ICU script code, in order;
  // the colour emoji face comes last.
  static const std::vector<const FontFace*>& fallbacks(int script, bool bold);
  // Noto Color Emoji (colour bitmaps that cairo draws in their own colours), or null
  // when it is not installed.
  static const FontFace* emoji();

  const std::string& path() const { return path_; }
  int index() const { return index_; }
  bool hasGlyph(char32_t codepoint) const;
  // In em units (fractions of the point size); descender is negative.
  double ascender() const { return ascender_; }
  double descender() const { return descender_; }
  double lineGap() const { return lineGap_; }
  double capHeight() const { return capHeight_; }
  double xHeight() const { return xHeight_; }
  // A HarfBuzz font whose scale is unitsPerEm(), so positions are in font units.
  hb_font_t* hbFont() const { return hbFont_; }
  unsigned unitsPerEm() const { return unitsPerEm_; }
  // The cairo face, opened through FreeType on first use; null when FreeType refuses.
  cairo_font_face_t* cairoFace() const;

 private:
  FontFace() = default;
  std::string path_;
  int index_ = 0;
  hb_font_t* hbFont_ = nullptr;
  unsigned unitsPerEm_ = 1000;
  double ascender_ = 0.8, descender_ = -0.2, lineGap_ = 0, capHeight_ = 0.7, xHeight_ = 0.5;
  mutable cairo_font_face_t* cairoFace_ = nullptr;
};

}  // namespace ui
