// The text and shield element renderers of the map's OpenGL renderer: label text from an
// element's tags, measured glyph by glyph with the current font, an anchor (a point, the
// centre of an area or a line), placement against the tile's label collision detector,
// and the placed glyphs drawn on the tile context; shields also draw their sprite.
//
// The renderer opens the text or shield batch (R_BeginSymbolizer), sets the current font
// and flushes the batch; these functions only add glyphs and sprites to it.
//
// Thread safety: one label renderer per map renderer, used on its tile queue only; the
// text buffers, the detector and the metrics cache are its own.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/Geometry.h"
#include "mapview/LabelLayout.h"
#include "mapview/LabelText.h"

struct map_obj_t;
struct way_t;
struct r_context_t;
struct r_font;
struct sprite_t;
struct text_symbolizer_t;
struct shield_symbolizer_t;

struct r_GlyphMetrics_t {
  double advanceX = 0, advanceY = 0;
  float minX = 0, minY = 0, maxX = 0, maxY = 0;
};
// By glyph index; holds glyphs of the current font only.
using GlyphMetricsCache = std::map<uint32_t, r_GlyphMetrics_t>;

// Whether a UTF-8 text is written right to left.
using RightToLeftTest = std::function<bool(const char* utf8)>;

// Measures the text with the font into the label text: its metrics, one glyph entry per
// code point (reversed for right-to-left text) and its width. Returns true when the font
// lacks a glyph of the text. A newline measures as an empty glyph.
bool r_measure_label_text(label_text_t* label, r_context_t* ctx, r_font* font, std::string_view text,
                          GlyphMetricsCache* cache, const RightToLeftTest& isRightToLeft);

// The area-weighted centre of the polygon's triangle fan from its first point; *valid is
// false (and the result the first point) when the polygon has no area or fewer than 3
// points.
Vec2<float> r_polygon_centroid(const Vec2<float>* points, size_t count, bool* valid);

// The sprite name of a shield for a text of the given byte length: the style's name with
// its first integer conversion (%d or %i, with flags and a width) replaced by the length;
// "%%" is a percent sign and every other "%" is kept as it is.
std::string ShieldSpriteName(const char* format, size_t textLength);

class LabelRenderer {
 public:
  // What the application installs: the user's transliteration of names (mode 1), the
  // direction of a text and the map view's sprites by name. Without them names stay as
  // they are, texts read left to right and shields have no sprite.
  struct Seams {
    std::function<std::string(std::string_view)> transliterateName;
    RightToLeftTest isRightToLeft;
    std::function<sprite_t*(const char* name)> getSprite;
  };

  explicit LabelRenderer(Seams seams) : seams_(std::move(seams)) {}

  // A tile of tileSize pixels over the world box begins: the tile transform, the detector's
  // bounds (2.5 tiles around it) and an empty detector. transMode: 0 labels as given, 1
  // every label through the user's transliteration, 2 a label in Latin letters only when
  // the font lacks one of its glyphs.
  void beginTile(r_context_t* ctx, int32_t tileSize, const Bounds2Ci& worldBox, int32_t transMode);
  // A new clip box: labels collide only within one data tile, and with the labels
  // decided at the tile's edges.
  void clearDetector();
  // Texts and plates along ways that cross the tile's edges are gathered between these
  // calls, nothing drawn, and decided at the end; those laid out afterwards are drawn if
  // taken, or placed inside the tile around them.
  void beginEdgeLabels();
  void endEdgeLabels();
  // The data tile of the texts laid out next: none of them may reach over its edge, nor
  // may a path text's halo.
  void edgeLabelsFromDataTile(const Bounds2Ci& bounds);
  bool gatheringEdgeLabels() const { return edges_.pass() == pf::SeamRule::Pass::kCollect; }
  // The batch was flushed: the cached metrics may belong to another font now.
  void batchFlushed() { glyphMetricsCache_.clear(); }
  void setFont(r_font* font) { font_ = font; }
  void setScale(float scale) { scale_ = scale; }

  void renderMapElementAsTextWithSymbolizer(const map_obj_t* element, const text_symbolizer_t& symbolizer);
  void renderWayElementAsTextWithSymbolizerWithPFWithSI(const way_t* way, const text_symbolizer_t& symbolizer,
                                                        pf::PlacementFinder& finder, label_text_t* label);
  void renderMapElementAsShieldWithSymbolizer(const map_obj_t* element, const shield_symbolizer_t& symbolizer);
  // Draws every glyph of every placement from its cursor on.
  void renderPlacement(pf::LabelLayout& layout);
  // The texts drawn in this tile, each placement with the box around its glyphs (a
  // plate's: around its sprite); off until a consumer asks for it.
  struct DrawnText {
    std::string text;
    pf::Box box;
    bool shield = false;
    std::vector<pf::Box> boxes;  // each glyph's, as the collision test sees them; a plate's whole box
    pf::Box drawn;               // what the drawing may cover: a text's glyphs with their halo; a plate's box
  };
  void recordDrawnTexts(bool on) {
    recordDrawn_ = on;
    drawn_.clear();
  }
  const std::vector<DrawnText>& drawnTexts() const { return drawn_; }

  pf::LabelCollisionDetector& detector() { return detector_; }
  const GlyphMetricsCache& glyphMetricsCache() const { return glyphMetricsCache_; }
  Vec2<float> ToPixels(Vec2Ci world) const;

 private:
  // Builds, transliterates and measures the label text from the buffer; false when there
  // is nothing to draw.
  bool MeasureLabel(label_text_t* label, std::string_view text);
  std::vector<Vec2<float>> FirstPathPixels(const map_obj_t* element) const;
  void DrawGlyphs(pf::LabelPlacement& placement);
  // The finder of a text: in the edge pass, a detector of no consequence.
  pf::PlacementFinder TextFinder();
  // After a text's layout: its gathered placements are kept, or its placements drawn.
  void FinishText(const map_obj_t* element, const text_symbolizer_t& symbolizer, size_t mark, pf::LabelLayout& layout);
  bool Anchor(const map_obj_t* element, Vec2<float>* anchor) const;
  // How far a text of the symbolizer may be drawn beyond its glyphs' outlines.
  float TextReach(const text_symbolizer_t& symbolizer) const;

  Seams seams_;
  r_context_t* ctx_ = nullptr;
  r_font* font_ = nullptr;
  float scale_ = 1;
  int32_t transMode_ = 0;
  Vec2<double> xformDelta_ = {0, 0}, xformScale_ = {1, 1};
  pf::LabelCollisionDetector detector_;
  pf::LabelCollisionDetector scratch_;
  pf::SeamRule edges_;
  bool recordDrawn_ = false;
  std::vector<DrawnText> drawn_;
  GlyphMetricsCache glyphMetricsCache_;
  // Tag texts of shields and texts.
  char shieldText_[kLabelTextBufferSize] = {};
  char text_[kLabelTextBufferSize] = {};
};
