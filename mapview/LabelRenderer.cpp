/*
 * Turns map elements and their symbolizers into drawn labels. A render call reads the element's
 * text, measures it into a label_text_t, lays it out in tile pixels through a PlacementFinder,
 * then draws the placements or hands them to edges_. beginTile has to come first, since it sets
 * the transform and empties the detector. Between beginEdgeLabels and endEdgeLabels the same
 * render calls only gather candidates; edges_ then decides among them, and later calls with the
 * same element and symbolizer draw the taken ones. The detector, edges_ and the glyph cache carry
 * state from one call to the next.
 */
#include "mapview/LabelRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/Sprite.h"
#include "base/UTFConversion.h"
#include "data/MapObjects.h"
#include "render/Context.h"
#include "render/Fonts.h"
#include "render/Primitives.h"
#include "style/Symbolizers.h"

namespace {

// Lies far above 0x10FFFF, the last Unicode code point, so it cannot be mistaken for a decoded
// character.
constexpr uint32_t kInvalidCodePoint = 0xFFFFFFFF;

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Decodes the code point at *i and moves *i past it: the common one-, two- and three-byte
// forms inline, everything else through the strict decoder.
uint32_t NextCodePoint(std::string_view text, size_t* i) {
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  const unsigned char b0 = s[*i];
  if (b0 < 0x80) {
    ++*i;
    return b0;
  }
  // Lead bytes C0 and C1 could only begin overlong forms, so they fall through to the strict
  // decoder. Example: C3 A9 gives 3 << 6 | 0x29 = 0xE9.
  if (b0 >= 0xC2 && b0 <= 0xDF && *i + 1 < n && IsContinuation(s[*i + 1])) {
    const uint32_t cp = (uint32_t{b0} & 0x1F) << 6 | (s[*i + 1] & 0x3F);
    *i += 2;
    return cp;
  }
  // E0 may begin an overlong form and ED a surrogate. Both need a range check on the second byte
  // that this branch does not make, so they are left to the strict decoder, as are EE and EF.
  if (b0 >= 0xE1 && b0 <= 0xEC && *i + 2 < n && IsContinuation(s[*i + 1]) && IsContinuation(s[*i + 2])) {
    const uint32_t cp = (uint32_t{b0} & 0x0F) << 12 | (uint32_t{s[*i + 1]} & 0x3F) << 6 | (s[*i + 2] & 0x3F);
    *i += 3;
    return cp;
  }
  // The decoder leaves index on the last byte it consumed, hence the + 1 below. The position
  // therefore moves on after malformed bytes too, which the measuring loop needs in order to end.
  uint32_t cp = 0;
  size_t index = *i;
  const bool valid = base::ReadUtf8CodePoint(text.data(), n, &index, &cp);
  *i = index + 1;
  return valid ? cp : kInvalidCodePoint;
}

bool IsIntegerConversion(char c) { return c == 'd' || c == 'i'; }

}  // namespace

bool r_measure_label_text(label_text_t* label, r_context_t* ctx, r_font* font, std::string_view text,
                          GlyphMetricsCache* cache, const RightToLeftTest& isRightToLeft) {
  r_font_metrics metrics{};
  R_FontMetrics(ctx, font, &metrics);
  label->pixelSize = metrics.pixelSize;
  label->ascender = metrics.ascender;
  label->descender = metrics.descender;
  label->glyphs.clear();
  label->text.assign(text);
  label->width = 0;
  bool missing = false;
  for (size_t i = 0; i < text.size();) {
    label_text_t::glyph_t glyph;
    glyph.codePoint = NextCodePoint(text, &i);
    if (glyph.codePoint != '\n') {
      // Index 0 stands for a glyph the font lacks. A malformed sequence is sent there as well, so
      // it still gets an entry with that glyph's metrics and makes the function return true.
      const uint32_t index = glyph.codePoint == kInvalidCodePoint ? 0 : R_CharIndex(ctx, font, glyph.codePoint);
      if (index == 0) missing = true;
      // The key is the glyph index alone, without the font or its size. The cache must be emptied
      // before another font is measured, or old advances would be used for the new glyphs.
      auto found = cache->find(index);
      if (found == cache->end()) {
        // When the font gives no metrics the zeroed entry is cached all the same, so the glyph
        // takes no room and the lookup is not repeated.
        r_glyph_metrics m{};
        r_GlyphMetrics_t entry;
        if (R_GlyphMetrics(ctx, font, index, &m)) entry = {m.advanceX, m.advanceY, m.minX, m.minY, m.maxX, m.maxY};
        found = cache->emplace(index, entry).first;
      }
      const r_GlyphMetrics_t& m = found->second;
      glyph.advanceX = static_cast<float>(m.advanceX);
      glyph.advanceY = static_cast<float>(m.advanceY);
      glyph.minX = m.minX, glyph.minY = m.minY, glyph.maxX = m.maxX, glyph.maxY = m.maxY;
    }
    // Advances are added up across line breaks: for a text of two lines this is the sum of both,
    // not the wider one.
    label->width += glyph.advanceX;
    label->glyphs.push_back(glyph);
  }
  // The descender is negative below the baseline, so subtracting it adds its depth: 11.2 and -3.1
  // give 14.3, rounded up to 15.
  label->lineHeight = std::ceil(label->ascender - label->descender);
  label->rightToLeft = isRightToLeft && isRightToLeft(label->text.c_str());
  if (label->rightToLeft) std::reverse(label->glyphs.begin(), label->glyphs.end());
  return missing;
}

// Cuts the polygon into triangles from points[0] and averages their centres, each weighted by its
// signed area. Triangles outside a concave outline count negatively and cancel, and either winding
// gives the same point. For the square (0,0) (2,0) (2,2) (0,2) both triangles have c = 4, so sum
// is 8, cx and cy are 24, and the result is 24 / (3 * 8) = 1 on each axis.
Vec2<float> r_polygon_centroid(const Vec2<float>* points, size_t count, bool* valid) {
  *valid = false;
  if (!points || count == 0) return {0, 0};
  const Vec2<float> origin = points[0];
  if (count < 3) return origin;
  double sum = 0, cx = 0, cy = 0;
  for (size_t i = 1; i + 1 < count; ++i) {
    // Working relative to the first point keeps the products small, so less precision is lost for
    // polygons far from the tile's origin.
    const double px = points[i].x - origin.x, py = points[i].y - origin.y;
    const double qx = points[i + 1].x - origin.x, qy = points[i + 1].y - origin.y;
    // Twice the triangle's signed area. Since its centre is (p + q) / 3 from the origin, the
    // factor 2 cancels in the final division and only the 3 remains.
    const double c = px * qy - py * qx;
    sum += c;
    cx += (px + qx) * c;
    cy += (py + qy) * c;
  }
  // Collinear points end here, and so does an outline whose positive and negative parts cancel
  // exactly; dividing by this sum would not give a usable point.
  if (sum == 0) return origin;
  *valid = true;
  return {static_cast<float>(origin.x + cx / (3 * sum)), static_cast<float>(origin.y + cy / (3 * sum))};
}

// Formats by hand, so a style's string never reaches printf, where a stray conversion would read
// arguments that do not exist. Example: "shield_%02d" with length 3 reads the flag 0 and width 2,
// pads "3" with one zero and gives "shield_03". A null format gives an empty name.
std::string ShieldSpriteName(const char* format, size_t textLength) {
  std::string name;
  if (!format) return name;
  bool substituted = false;
  for (const char* p = format; *p;) {
    if (*p != '%') {
      name += *p++;
      continue;
    }
    if (p[1] == '%') {
      name += '%';
      p += 2;
      continue;
    }
    // %[flags][width](d|i), the first one only.
    const char* q = p + 1;
    bool leftAlign = false, zeroPad = false, plus = false, space = false;
    // The test for *q comes first because strchr also finds the terminating zero, which would
    // carry the scan past the end of the string. The # flag is accepted and has no effect.
    for (; *q && std::strchr("-+ 0#", *q); ++q) {
      leftAlign |= *q == '-', zeroPad |= *q == '0', plus |= *q == '+', space |= *q == ' ';
    }
    size_t width = 0;
    // The width is capped at 64 on every digit, so a long run of digits can neither overflow nor
    // ask for a huge padding.
    for (; *q >= '0' && *q <= '9'; ++q) width = std::min<size_t>(width * 10 + static_cast<size_t>(*q - '0'), 64);
    // Only the percent sign is copied here; the characters after it are taken as text by the next
    // rounds. A second conversion ends up in the name unchanged this way, as does a percent sign
    // at the end of the format.
    if (substituted || !IsIntegerConversion(*q)) {
      name += *p++;  // a lone percent sign is text
      continue;
    }
    std::string digits = std::to_string(textLength);
    if (plus)
      digits.insert(0, 1, '+');
    else if (space)
      digits.insert(0, 1, ' ');
    if (digits.size() < width) {
      const size_t pad = width - digits.size();
      if (leftAlign)
        digits.append(pad, ' ');
      else if (zeroPad)
        digits.insert(plus || space ? 1 : 0, pad, '0');
      else
        digits.insert(0, pad, ' ');
    }
    name += digits;
    substituted = true;
    p = q + 1;
  }
  return name;
}

// Sets up the transform that ToPixels applies. The box includes its last unit, hence the + 1, and
// world units are mapped by their centres: with 256 pixels over 0 to 255 the scale is 1, unit 0
// lands at 0.5 and unit 255 at 255.5. The glyph cache is left as it is.
void LabelRenderer::beginTile(r_context_t* ctx, int32_t tileSize, const Bounds2Ci& box, int32_t transMode) {
  ctx_ = ctx;
  transMode_ = transMode;
  detector_.clear();
  edges_.begin(static_cast<float>(tileSize));
  drawn_.clear();
  const double t = tileSize;
  detector_.bounds_ = {{{static_cast<float>(-2.5 * t), static_cast<float>(-2.5 * t)},
                        {static_cast<float>(3.5 * t), static_cast<float>(3.5 * t)}}};
  xformDelta_ = {0.5 - box.min().x, 0.5 - box.min().y};
  // Widened to double before subtracting, since the extent of a large box may not fit in 32 bits.
  xformScale_ = {t / (static_cast<double>(box.max().x) - box.min().x + 1),
                 t / (static_cast<double>(box.max().y) - box.min().y + 1)};
}

void LabelRenderer::clearDetector() {
  detector_.clear();
  // Labels taken at the edges stay valid for the whole tile, so they go back in after each
  // clearing; otherwise labels of the next data tile could be placed over them.
  edges_.InsertTaken(detector_);
}

void LabelRenderer::beginEdgeLabels() { edges_.collect(); }

void LabelRenderer::edgeLabelsFromDataTile(const Bounds2Ci& bounds) {
  const Vec2<float> min = ToPixels(bounds.min());
  // The bounds include their last unit, so the far corner is one unit further on.
  const Vec2<float> max = ToPixels({bounds.max().x + 1, bounds.max().y + 1});
  edges_.setSource({{min, max}});
}

void LabelRenderer::endEdgeLabels() {
  // Without a gathering pass under way this does nothing, so an unmatched call cannot decide the
  // edges a second time.
  if (!gatheringEdgeLabels()) return;
  edges_.decide();
  scratch_.clear();
  edges_.InsertTaken(detector_);
}

// While gathering, each call hands out the scratch detector emptied, so candidates of different
// elements do not block each other; choosing between them is left to edges_.decide(). The bounds
// come from detector_ in both cases, because only those are set for the tile.
pf::PlacementFinder LabelRenderer::TextFinder() {
  if (gatheringEdgeLabels()) {
    scratch_.clear();
    return {&scratch_, &detector_.bounds_, &edges_};
  }
  return {&detector_, &detector_.bounds_, &edges_};
}

// mark must have been taken before the layout, from edges_.mark() while gathering and from the
// size of edges_.placed() otherwise. It separates this text's entries from those of earlier texts.
void LabelRenderer::FinishText(const map_obj_t* element, const text_symbolizer_t& symbolizer, size_t mark,
                               pf::LabelLayout& layout) {
  if (gatheringEdgeLabels()) {
    edges_.Adopt(mark, element, &symbolizer, layout.placements);
    return;
  }
  if (recordDrawn_) {
    const std::vector<pf::SeamRule::Placed>& placed = edges_.placed();
    for (size_t i = mark; i < placed.size(); ++i)
      drawn_.push_back({layout.text->text, placed[i].bounds, false, placed[i].boxes, placed[i].drawn});
  }
  renderPlacement(layout);
}

float LabelRenderer::TextReach(const text_symbolizer_t& symbolizer) const {
  // The halo as the text renderer takes its radius: whole pixels, none out of range; and
  // a glyph is drawn at the nearest whole pixel, up to half a pixel from its place.
  const int radius = static_cast<int>(scale_ * static_cast<float>(symbolizer.haloRadius));
  const int halo = radius >= 1 && radius <= 255 ? std::min(radius, static_cast<int>(R_MAX_HALO_RADIUS)) : 0;
  return static_cast<float>(halo) + 0.5f;
}

Vec2<float> LabelRenderer::ToPixels(Vec2Ci world) const {
  return {static_cast<float>((world.x + xformDelta_.x) * xformScale_.x),
          static_cast<float>((world.y + xformDelta_.y) * xformScale_.y)};
}

bool LabelRenderer::MeasureLabel(label_text_t* label, std::string_view text) {
  if (!font_ || !ctx_ || text.empty()) return false;
  if (transMode_ == 1) {
    // The missing-glyph result is ignored in this mode: the user's transliteration is kept even if
    // the font cannot show all of it. With no function installed the name stays as given.
    const std::string transliterated = seams_.transliterateName ? seams_.transliterateName(text) : std::string(text);
    r_measure_label_text(label, ctx_, font_, transliterated, &glyphMetricsCache_, seams_.isRightToLeft);
    return true;
  }
  // The label is filled even when glyphs are missing. In mode 2 the second measurement replaces
  // text, glyphs and width entirely; in mode 0 the label keeps the missing glyphs.
  const bool missing = r_measure_label_text(label, ctx_, font_, text, &glyphMetricsCache_, seams_.isRightToLeft);
  // Only the text as given depends on the user's setting; a font without its letters
  // always gets Latin ones.
  if (missing && transMode_ == 2)
    r_measure_label_text(label, ctx_, font_, TransliterateToLatin(text), &glyphMetricsCache_, seams_.isRightToLeft);
  return true;
}

std::vector<Vec2<float>> LabelRenderer::FirstPathPixels(const map_obj_t* element) const {
  std::vector<Vec2<float>> pixels;
  // The cast is unchecked, so callers must already know that the element is a way. Only its first
  // outer path is used.
  const auto* way = static_cast<const way_t*>(element);
  if (WayOuterPathCount(way) == 0) return pixels;
  const path_t& path = WayOuterPaths(way)[0];
  pixels.reserve(path.count);
  for (const Vec2Ci& p : path) pixels.push_back(ToPixels(p));
  return pixels;
}

bool LabelRenderer::Anchor(const map_obj_t* element, Vec2<float>* anchor) const {
  if (MapObjectKind(element) == 0) {
    *anchor = ToPixels(static_cast<const poi_t*>(element)->pt);
    return true;
  }
  const std::vector<Vec2<float>> path = FirstPathPixels(element);
  if (path.empty()) return false;
  bool valid = false;
  *anchor = r_polygon_centroid(path.data(), path.size(), &valid);
  if (!valid) *anchor = path.front();
  return true;
}

namespace {

uint32_t Alignment(const text_symbolizer_t& s) {
  return pf::AlignmentWord(s.verticalAlignment, s.horizontalAlignment, s.justification);
}

// The first ";" separates two values: a line break in a text.
std::string_view TextValues(char* buffer) {
  // Changes the caller's buffer in place, and the returned view points into it. Only the first
  // semicolon counts: "A;B;C" becomes the lines "A" and "B;C".
  if (char* semicolon = std::strchr(buffer, ';')) *semicolon = '\n';
  return buffer;
}

}  // namespace

void LabelRenderer::renderMapElementAsTextWithSymbolizer(const map_obj_t* element,
                                                         const text_symbolizer_t& symbolizer) {
  if (!font_ || !FeatureLabelText(symbolizer, element, text_, sizeof text_)) return;
  label_text_t label;
  if (!MeasureLabel(&label, TextValues(text_))) return;
  if (!gatheringEdgeLabels()) {
    // Taken at the edges: drawn as decided, before this tile lays out the rest of it.
    for (pf::SeamRule::Candidate* taken : edges_.Taken(element, &symbolizer)) {
      DrawGlyphs(taken->placement);
      if (recordDrawn_) drawn_.push_back({taken->text, taken->bounds, false, taken->boxes, taken->drawn});
    }
  } else {
    // The order fills the bits above the low 32 and the serial those below, so ranks compare by
    // order first and by serial on a tie. Order 2 with serial 5 gives 8589934597.
    edges_.setRank(uint64_t{static_cast<uint16_t>(symbolizer.order)} << 32 | symbolizer.serial);
  }
  pf::PlacementFinder finder = TextFinder();
  switch (MapObjectKind(element)) {
    case 1:
      renderWayElementAsTextWithSymbolizerWithPFWithSI(static_cast<const way_t*>(element), symbolizer, finder, &label);
      break;
    case 0: {
      pf::LabelLayout layout(&label, symbolizer, scale_);
      layout.reach = TextReach(symbolizer);
      layout.avoidEdges = true;
      layout.allowOverlap = symbolizer.allowOverlap;
      // Has to be read before PlaceAtPoint and CommitLabels, so that FinishText sees only what
      // this text adds.
      const size_t mark = gatheringEdgeLabels() ? edges_.mark() : edges_.placed().size();
      pf::PlaceAtPoint(finder, layout, ToPixels(static_cast<const poi_t*>(element)->pt), Alignment(symbolizer),
                       static_cast<int32_t>(symbolizer.lineSpacing), symbolizer.characterSpacing);
      pf::CommitLabels(finder, layout);
      FinishText(element, symbolizer, mark, layout);
      break;
    }
    default:
      break;
  }
}

void LabelRenderer::renderWayElementAsTextWithSymbolizerWithPFWithSI(const way_t* way,
                                                                     const text_symbolizer_t& symbolizer,
                                                                     pf::PlacementFinder& finder, label_text_t* label) {
  const unsigned outerCount = WayOuterPathCount(way);
  const path_t* outer = WayOuterPaths(way);
  // Each outer path gets a layout and mark of its own, while label and finder are shared, so one
  // way can carry several labels.
  for (unsigned k = 0; k < outerCount; ++k) {
    pf::LabelLayout layout(label, symbolizer, scale_);
    layout.reach = TextReach(symbolizer);
    const size_t mark = !finder.seams ? 0 : gatheringEdgeLabels() ? edges_.mark() : edges_.placed().size();
    std::vector<Vec2<float>> pixels;
    pixels.reserve(outer[k].count);
    for (const Vec2Ci& p : outer[k]) pixels.push_back(ToPixels(p));
    if (symbolizer.placement == 1) {
      layout.avoidEdges = true;
      pf::PlaceOnPath(finder, layout, pixels.data(), pixels.size());
    } else if (symbolizer.placement == 0) {
      if (pixels.empty()) continue;
      bool valid = false;
      Vec2<float> anchor = r_polygon_centroid(pixels.data(), pixels.size(), &valid);
      if (!valid) anchor = pixels.front();
      layout.avoidEdges = true;
      layout.allowOverlap = symbolizer.allowOverlap;
      pf::PlaceAtPoint(finder, layout, anchor, Alignment(symbolizer), static_cast<int32_t>(symbolizer.lineSpacing),
                       symbolizer.characterSpacing);
      pf::CommitLabels(finder, layout);
    }
    // A finder without an edge rule has nothing to adopt or record, so its placements are drawn
    // directly.
    if (finder.seams)
      FinishText(way, symbolizer, mark, layout);
    else
      renderPlacement(layout);
  }
}

void LabelRenderer::renderMapElementAsShieldWithSymbolizer(const map_obj_t* element,
                                                           const shield_symbolizer_t& symbolizer) {
  if (!font_ || !FeatureLabelText(symbolizer, element, shieldText_, sizeof shieldText_)) return;
  // A shield shows only the first value, unlike a text, which breaks the line at the semicolon.
  // The cut comes before the length is taken, because the length limit and the sprite name depend
  // on it.
  if (char* semicolon = std::strchr(shieldText_, ';')) *semicolon = 0;
  const size_t length = std::strlen(shieldText_);
  // The length is in bytes, and a limit of 0 means none. With a limit of 3, "E 45" has 4 bytes and
  // gets no shield.
  if (symbolizer.maxTextLength != 0 && symbolizer.maxTextLength < length) return;
  label_text_t label;
  if (!MeasureLabel(&label, std::string_view(shieldText_, length))) return;

  const bool gathering = gatheringEdgeLabels();
  sprite_t* sprite = nullptr;
  if (seams_.getSprite) sprite = seams_.getSprite(ShieldSpriteName(symbolizer.spriteName, length).c_str());
  // A sprite in any other state is treated like none: the sizes stay 0 and the text is drawn
  // without a plate.
  r_texture* texture = sprite && sprite->state == kSpriteTexture ? sprite->texture : nullptr;
  int32_t sw = 0, sh = 0;
  if (texture) {
    if (!gathering) {
      R_SetTexture(ctx_, texture);
      R_SetSpriteScale(ctx_, sprite->scale > 0 ? scale_ / sprite->scale : scale_);
    }
    // The size is cut to whole pixels: a sprite 17 wide at scale 1.5 is 25 pixels wide, not 25.5.
    sw = static_cast<int32_t>(sprite->size.x * scale_);
    sh = static_cast<int32_t>(sprite->size.y * scale_);
  } else if (!gathering) {
    R_SetTexture(ctx_, nullptr);
  }

  pf::LabelLayout layout(&label, symbolizer, false, sw, sh, scale_);
  if (scale_ != 1) layout.displacement.y -= 1;
  const float halfW = static_cast<float>(sw) / 2, halfH = static_cast<float>(sh) / 2;
  // A plate's sprite and text are drawn from its placement's origin, snapped to the
  // sprite's pixel grid; the collision box is the sprite's size around the origin.
  auto drawPlate = [&](pf::LabelPlacement& placement) {
    const float left = placement.origin.x - static_cast<float>(sw / 2);
    const float bottom = placement.origin.y - static_cast<float>(sh / 2);
    if (texture) R_DrawSprite(ctx_, texture, left, bottom, static_cast<float>(sw), static_cast<float>(sh), 1);
    DrawGlyphs(placement);
    if (recordDrawn_) {
      const pf::Box plate = {{{left, bottom}, {left + static_cast<float>(sw), bottom + static_cast<float>(sh)}}};
      drawn_.push_back({layout.text->text, plate, true, {plate}, plate});
    }
  };

  const int kind = MapObjectKind(element);
  Vec2<float> anchor;
  if (kind == 1 && symbolizer.placement == 1) {
    // Plates along a way: those reaching over the tile's edges are decided with the
    // edges' texts, so that both neighbours draw them whole; the rest inside the tile.
    if (gathering) {
      edges_.setRank(uint64_t{static_cast<uint16_t>(symbolizer.order)} << 32 | symbolizer.serial);
      edges_.setReach(1);
    } else {
      // The reach is state of edges_ that text layout uses too. It is set back to 0 after the
      // commit, ahead of both returns of this branch, so it does not leak into the next label.
      edges_.setReach(1);
      for (pf::SeamRule::Candidate* taken : edges_.Taken(element, &symbolizer)) drawPlate(taken->placement);
    }
    pf::PlacementFinder finder = TextFinder();
    const size_t mark = gathering ? edges_.mark() : 0;
    layout.fixedBox = true;
    const std::vector<Vec2<float>> pixels = FirstPathPixels(element);
    if (pixels.size() >= 2) pf::PlaceAlongLine(finder, layout, pixels);
    // Snapping comes before Adopt, so a plate gathered now is later drawn at the same pixels.
    // Example with sw 25 and origin.x 100.3: left is floor(100.3 - 12.5 + 0.5) = 88 and the origin
    // becomes 88 + 12 = 100. drawPlate subtracts the same integer half and is back at 88.
    for (pf::LabelPlacement& placement : layout.placements) {
      const float left = std::floor(placement.origin.x - halfW + 0.5f);
      const float bottom = std::floor(placement.origin.y - halfH + 0.5f);
      placement.origin = {left + static_cast<float>(sw / 2), bottom + static_cast<float>(sh / 2)};
    }
    pf::CommitLabels(finder, layout);
    edges_.setReach(0);
    if (gathering) {
      edges_.Adopt(mark, element, &symbolizer, layout.placements);
      return;
    }
    for (pf::LabelPlacement& placement : layout.placements) drawPlate(placement);
    return;
  }
  if (gathering) return;  // plates at a point are placed with the rest
  if (kind == 0) {
    anchor = ToPixels(static_cast<const poi_t*>(element)->pt);
  } else if (kind == 1 && symbolizer.placement == 0) {
    if (!Anchor(element, &anchor)) return;
  } else {
    return;
  }

  // This finder gets no edge rule, so the check against the tile's edges is made by hand further
  // down.
  pf::PlacementFinder finder{&detector_, &detector_.bounds_};
  layout.avoidEdges = true;
  layout.allowOverlap = symbolizer.allowOverlap;
  pf::PlaceAtPoint(finder, layout, anchor, Alignment(symbolizer), static_cast<int32_t>(symbolizer.lineSpacing),
                   symbolizer.characterSpacing);
  // If the text found no place the sprite is left out too; the code below also relies on
  // placements[0].
  if (layout.placements.empty()) return;
  pf::Box box;
  Vec2<float> at;
  // The sprite stays at the anchor while the text may be displaced. The box is rounded outwards
  // but the drawing position to the nearest pixel: anchor.x 50.7 with sw 20 gives a box from 40 to
  // 61 and a sprite from 41 to 61.
  if (symbolizer.unlockImage) {
    box = {{{std::floor(anchor.x - halfW), std::floor(anchor.y - halfH)},
            {std::ceil(anchor.x + halfW), std::ceil(anchor.y + halfH)}}};
    at = {std::floor(anchor.x - halfW + 0.5f), std::floor(anchor.y - halfH + 0.5f)};
  } else {
    // Centred where the text went: the anchor moved by the displacement.
    const Vec2<float> centre = {layout.placements[0].origin.x + layout.displacement.x,
                                layout.placements[0].origin.y + layout.displacement.y};
    box = {{{std::floor(centre.x - halfW), std::floor(centre.y - halfH)},
            {std::ceil(centre.x + halfW), std::ceil(centre.y + halfH)}}};
    at = box.min();
  }
  // A plate at a point that reaches over the tile's edge would be cut by the neighbour,
  // which lays its own labels out: it is left out, as a whole.
  if (edges_.pass() != pf::SeamRule::Pass::kOff) {
    pf::Box drawn = {{at, {at.x + static_cast<float>(sw), at.y + static_cast<float>(sh)}}};
    // The text may be wider than its sprite, so the glyph boxes count towards crossing the edge as
    // well.
    for (const pf::Box& glyphBox : layout.pendingBoxes) drawn.Extend(glyphBox);
    if (edges_.CrossesEdge(drawn)) return;
  }
  // Tested before the shield's own box is inserted, or it would collide with itself. A rejected
  // shield returns with no sprite drawn and no box inserted. With allowOverlap the test is
  // skipped, yet the box still goes in and blocks later labels.
  if (!layout.allowOverlap && detector_.Test(box)) return;
  // The sprite is added before the glyphs so that the text lies on top of it.
  if (texture) R_DrawSprite(ctx_, texture, at.x, at.y, static_cast<float>(sw), static_cast<float>(sh), 1);
  detector_.Insert({box, std::string()});
  pf::CommitLabels(finder, layout);
  renderPlacement(layout);
  if (recordDrawn_) drawn_.push_back({layout.text->text, box, true, {box}, box});
}

void LabelRenderer::renderPlacement(pf::LabelLayout& layout) {
  for (pf::LabelPlacement& placement : layout.placements) DrawGlyphs(placement);
}

void LabelRenderer::DrawGlyphs(pf::LabelPlacement& placement) {
  if (!font_ || !ctx_) return;
  // The cursor is kept in the placement, so drawing the same placement again adds nothing; glyphs
  // appended after a first call would be the only ones drawn by a second.
  for (; placement.cursor < placement.glyphs.size(); ++placement.cursor) {
    const pf::LabelPlacement::glyph_t& g = placement.glyphs[placement.cursor];
    if (g.codePoint == '\n') continue;
    R_DrawCharTransform(ctx_, font_, g.codePoint, g.transform, placement.origin.x + g.position.x,
                        placement.origin.y + g.position.y);
  }
}
