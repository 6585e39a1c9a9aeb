/*
 * Opens font files and answers from them: HarfBuzz supplies metrics and glyph lookups, FreeType
 * under cairo the drawing. Faces are made in load() alone; primary(), emoji() and fallbacks() go
 * through it and share its cache, and fallbacks() keeps a second cache of ordered chains. Neither
 * cache is ever freed, so the raw pointers handed out stay valid for the life of the process.
 */
#include "platform/ui/FontFace.h"

#include <cairo-ft.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb-ot.h>
#include <hb.h>
#include <unicode/uscript.h>

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>

namespace ui {

namespace {

constexpr char kDejaVu[] = "/usr/share/fonts/truetype/dejavu/";
constexpr char kNoto[] = "/usr/share/fonts/truetype/noto/";
constexpr char kNotoCJK[] = "/usr/share/fonts/opentype/noto/";

// Guards the face cache, every face's lazily made cairo face and the FreeType library, in which
// two threads must not open faces at once. It is not recursive: code that holds it must not call
// load() or cairoFace().
std::mutex& FacesMutex() {
  static std::mutex mutex;
  return mutex;
}

// Started on first use, under FacesMutex. A failed start is kept as null, and cairoFace() then
// returns null.
FT_Library Library() {
  static FT_Library library = [] {
    FT_Library lib = nullptr;
    if (FT_Init_FreeType(&lib) != 0) return static_cast<FT_Library>(nullptr);
    return lib;
  }();
  return library;
}

bool Exists(const std::string& path) {
  std::error_code ec;
  // The error_code overload gives false for a path that cannot be examined, where the other would
  // throw.
  return std::filesystem::is_regular_file(path, ec);
}

}  // namespace

const FontFace* FontFace::load(const std::string& path, int index) {
  std::lock_guard<std::mutex> lock(FacesMutex());
  // Never destroyed: faces outlive every layout, including those of static destructors.
  static auto& faces = *new std::map<std::pair<std::string, int>, std::unique_ptr<FontFace>>;
  auto key = std::make_pair(path, index);
  if (auto it = faces.find(key); it != faces.end()) return it->second.get();
  std::unique_ptr<FontFace> face;
  if (Exists(path)) {
    hb_blob_t* blob = hb_blob_create_from_file(path.c_str());
    hb_face_t* hbFace = hb_face_create(blob, static_cast<unsigned>(index));
    hb_blob_destroy(blob);
    // HarfBuzz hands back an empty face, not null, for a file it cannot read as a font, so the
    // glyph count is the test.
    if (hb_face_get_glyph_count(hbFace) > 0) {
      face.reset(new FontFace);
      face->path_ = path;
      face->index_ = index;
      face->unitsPerEm_ = hb_face_get_upem(hbFace);
      face->hbFont_ = hb_font_create(hbFace);
      const int upem = static_cast<int>(face->unitsPerEm_);
      // With the scale at units per em, HarfBuzz answers in font units, and dividing by em gives
      // fractions: 1024 of 2048 is 0.5. A metric the file lacks keeps the default from the class.
      hb_font_set_scale(face->hbFont_, upem, upem);
      hb_ot_font_set_funcs(face->hbFont_);
      const double em = face->unitsPerEm_;
      hb_position_t value = 0;
      // The line metrics are the hhea table's, as the platform reads them.
      hb_font_extents_t extents{};
      if (hb_font_get_h_extents(face->hbFont_, &extents)) {
        face->ascender_ = extents.ascender / em;
        face->descender_ = extents.descender / em;
        face->lineGap_ = extents.line_gap / em;
      }
      if (hb_ot_metrics_get_position(face->hbFont_, HB_OT_METRICS_TAG_CAP_HEIGHT, &value))
        face->capHeight_ = value / em;
      if (hb_ot_metrics_get_position(face->hbFont_, HB_OT_METRICS_TAG_X_HEIGHT, &value)) face->xHeight_ = value / em;
    }
    // The HarfBuzz font holds its own reference to the face, so this drops only the local one.
    hb_face_destroy(hbFace);
  }
  const FontFace* result = face.get();
  // A failure is cached as null too: a missing file is looked for once, and one installed later
  // goes unnoticed until the next start.
  faces.emplace(key, std::move(face));
  return result;
}

const FontFace* FontFace::primary(bool bold) {
  return load(std::string(kDejaVu) + (bold ? "DejaVuSans-Bold.ttf" : "DejaVuSans.ttf"));
}

const std::vector<const FontFace*>& FontFace::fallbacks(int script, bool bold) {
  static std::mutex mutex;
  static auto& chains = *new std::map<std::pair<int, bool>, std::vector<const FontFace*>>;
  // Held while load() takes FacesMutex. The order is always this one, then that; load() must never
  // call back here. The returned reference survives later insertions, since a map does not move
  // its elements.
  std::lock_guard<std::mutex> lock(mutex);
  auto key = std::make_pair(script, bold);
  if (auto it = chains.find(key); it != chains.end()) return it->second;
  std::vector<const FontFace*> chain;
  const std::string weight = bold ? "-Bold" : "-Regular";
  const auto add = [&](const std::string& path, int index = 0) {
    if (const FontFace* face = load(path, index)) chain.push_back(face);
  };
  const bool cjk = script == USCRIPT_HAN || script == USCRIPT_HIRAGANA || script == USCRIPT_KATAKANA ||
                   script == USCRIPT_HANGUL || script == USCRIPT_BOPOMOFO;
  // Common, Inherited and the negative invalid code name no script with a font of its own, and the
  // CJK scripts are served by the collection below.
  if (!cjk && script > USCRIPT_INHERITED) {
    if (const char* name = uscript_getName(static_cast<UScriptCode>(script))) {
      std::string file = std::string("NotoSans") + name;
      // ICU's long names use underscores ("Old_Italic"); the files do not.
      std::erase(file, '_');
      // For example, Old_Italic in bold looks for NotoSansOldItalic-Bold.ttf; add() leaves out a
      // file that is not there.
      add(kNoto + file + weight + ".ttf");
    }
  }
  add(std::string(kNoto) + "NotoSans" + weight + ".ttf");
  // Face 0 of the collection is the Japanese one, which covers kana and common Han.
  add(std::string(kNotoCJK) + (bold ? "NotoSansCJK-Bold.ttc" : "NotoSansCJK-Regular.ttc"));
  if (const FontFace* face = emoji()) chain.push_back(face);
  return chains.emplace(key, std::move(chain)).first->second;
}

const FontFace* FontFace::emoji() { return load(std::string(kNoto) + "NotoColorEmoji.ttf"); }

bool FontFace::hasGlyph(char32_t codepoint) const {
  hb_codepoint_t glyph = 0;
  // Glyph 0 is the missing-glyph box, so a character mapped to it counts as not covered.
  return hb_font_get_nominal_glyph(hbFont_, codepoint, &glyph) && glyph != 0;
}

cairo_font_face_t* FontFace::cairoFace() const {
  std::lock_guard<std::mutex> lock(FacesMutex());
  if (cairoFace_) return cairoFace_;
  FT_Library library = Library();
  FT_Face ftFace = nullptr;
  // A refusal is not remembered, so the next call tries again.
  if (!library || FT_New_Face(library, path_.c_str(), index_, &ftFace) != 0) return nullptr;
  cairoFace_ = cairo_ft_font_face_create_for_ft_face(ftFace, FT_LOAD_NO_HINTING);
  // The FreeType face lives as long as the cairo face.
  static const cairo_user_data_key_t key{};
  cairo_font_face_set_user_data(cairoFace_, &key, ftFace, [](void* face) { FT_Done_Face(static_cast<FT_Face>(face)); });
  return cairoFace_;
}

}  // namespace ui
