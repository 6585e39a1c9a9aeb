/*
 * Turns the rules of a parsed style file into the records used for drawing, and picks the rule
 * that applies to a feature. BuildRule compiles a rule's filter and has BuildSymbolizerChain link
 * one record per drawable symbolizer; SetStyleOrder later stamps the chains with their style's
 * order. MatchStyle then looks up a zoom's rules and puts the chosen chain into the feature's
 * cache, which borrows it from the rule. Rules are reference counted, and the last release
 * destroys the chain.
 */
#include "style/StyleRules.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <string>

#include "base/Logging.h"
#include "data/Features.h"
#include "data/FilterParser.h"
#include "data/MetadataSet.h"
#include "gen/style/mbs.pb.h"
#include "style/StyleLoader.h"
#include "style/Stylesheet.h"

namespace {

// Never reset: serials rank the records of one stylesheet, whichever builds came before.
std::atomic<uint32_t> g_nextSerial{0};

constexpr float kDefaultMaxAngleDelta = 22.5f;

// The squared distance between the tips of two unit vectors that far apart in direction, so a bend
// can be tested without inverse trigonometry. 60 degrees gives 1 and the default 22.5 about 0.152.
float AngleThreshold(float degrees) { return 2.0f * (1.0f - std::cos(degrees * 0.017453292f)); }

Color MakeColor(const mbs::Color& color) { return Color(color.r(), color.g(), color.b(), color.a()); }

// The name copied into the record's field; false, with a warning, when it does not fit.
bool CopySpriteName(char (&field)[kSymbolizerSpriteNameSize], const std::string& name) {
  // The field also holds the terminating zero, so a name as long as the field is already too long.
  if (name.size() >= kSymbolizerSpriteNameSize) {
    LOG(WARNING) << "Style symbolizer refused: its sprite name is " << name.size() << " bytes long (at most "
                 << kSymbolizerSpriteNameSize - 1 << ")";
    return false;
  }
  std::memcpy(field, name.data(), name.size());
  field[name.size()] = '\0';
  return true;
}

template <class Record>
Record* NewRecord(int32_t type) {
  auto* record = new Record{};
  record->type = type;
  record->next = nullptr;
  record->stylesheet = nullptr;
  // No style order yet; SetStyleOrder fills it in.
  record->order = -1;
  return record;
}

// A record with a sprite name, or null when the name does not fit.
template <class Record>
Record* NewNamedRecord(int32_t type, const std::string& spriteName) {
  auto* record = NewRecord<Record>(type);
  if (CopySpriteName(record->spriteName, spriteName)) return record;
  // Nothing else refers to the record yet. The null travels up to BuildSymbolizerChain, which
  // leaves the symbolizer out and keeps the rest of the rule.
  delete record;
  return nullptr;
}

symbolizer_t* MakePoint(const mbs::PointSymbolizer& point) {
  auto* record = NewNamedRecord<point_symbolizer_t>(kSymbolizerPoint, point.sprite());
  if (!record) return nullptr;
  record->flag = point.flag();
  record->sprite = nullptr;
  record->opacity = point.opacity();
  return record;
}

symbolizer_t* MakeLine(const mbs::LineSymbolizer& line) {
  auto* record = NewRecord<line_symbolizer_t>(kSymbolizerLine);
  const mbs::Stroke& stroke = line.stroke();
  record->stroke.color = MakeColor(stroke.color());
  record->stroke.width = stroke.width();
  switch (stroke.cap()) {
    case mbs::Stroke::SQUARE:
      record->stroke.cap = 1;
      break;
    case mbs::Stroke::ROUND:
      record->stroke.cap = 2;
      break;
    // Any cap other than square or round, unknown values included, becomes 0.
    default:
      record->stroke.cap = 0;
      break;
  }
  int join = stroke.join();
  // The file counts joins from 1 and the record from 0: 2 becomes 1, while 0 or 9 falls outside
  // the range and gives 3.
  record->stroke.join = join >= 1 && join <= 4 ? join - 1 : 3;
  record->stroke.dashCount = static_cast<uint64_t>(stroke.dashes_size());
  record->stroke.dashes = nullptr;
  if (record->stroke.dashCount > 0) {
    // The record gets its own copy, so it does not depend on the message's lifetime. The array
    // comes from new[] and needs delete[]; without dashes the pointer stays null.
    record->stroke.dashes = new float[record->stroke.dashCount];
    for (int i = 0; i < stroke.dashes_size(); ++i) record->stroke.dashes[i] = stroke.dashes(i);
  }
  return record;
}

symbolizer_t* MakePolygon(const mbs::PolygonSymbolizer& polygon) {
  auto* record = NewRecord<polygon_symbolizer_t>(kSymbolizerPolygon);
  record->fill = MakeColor(polygon.fill());
  return record;
}

symbolizer_t* MakePolygonPattern(const mbs::PolygonPatternSymbolizer& pattern) {
  return NewNamedRecord<polygon_pattern_symbolizer_t>(kSymbolizerPolygonPattern, pattern.sprite());
}

symbolizer_t* MakeText(const mbs::TextSymbolizer& text, const MetadataSet* metadata) {
  auto* record = NewRecord<text_symbolizer_t>(kSymbolizerText);
  FillTextSymbolizer(metadata, record, text);
  return record;
}

symbolizer_t* MakeShield(const mbs::ShieldSymbolizer& shield, const MetadataSet* metadata) {
  // The name is checked first, so a refused shield returns before its text is filled in.
  auto* record = NewNamedRecord<shield_symbolizer_t>(kSymbolizerShield, shield.sprite());
  if (!record) return nullptr;
  FillTextSymbolizer(metadata, record, shield.text());
  record->unlockImage = shield.unlock_image();
  // A limit beyond the 8-bit field keeps as much of its meaning as the field can hold,
  // rather than wrapping to an unrelated (or no) limit.
  record->maxTextLength = static_cast<uint8_t>(std::min<uint32_t>(shield.max_text_length(), 255));
  return record;
}

symbolizer_t* MakeRecord(const mbs::Symbolizer& symbolizer, const MetadataSet* metadata) {
  switch (symbolizer.type()) {
    case mbs::Symbolizer::POINT:
      return MakePoint(symbolizer.point());
    case mbs::Symbolizer::LINE:
      return MakeLine(symbolizer.line());
    case mbs::Symbolizer::LINE_PATTERN:
      return nullptr;  // not drawn
    case mbs::Symbolizer::POLYGON:
      return MakePolygon(symbolizer.polygon());
    case mbs::Symbolizer::POLYGON_PATTERN:
      return MakePolygonPattern(symbolizer.polygon_pattern());
    case mbs::Symbolizer::TEXT:
      return MakeText(symbolizer.text(), metadata);
    case mbs::Symbolizer::SHIELD:
      return MakeShield(symbolizer.shield(), metadata);
  }
  // Reached for a type value that has no case above; the symbolizer is skipped like a line
  // pattern.
  return nullptr;
}

}  // namespace

style_rule_t* BuildRule(const StyleLoader* loader, const mbs::Rule& rule, stylesheet_t* /*stylesheet*/) {
  const MetadataSet* metadata = loader ? loader->metadataSet() : nullptr;
  // The count starts at 0: whoever keeps the rule must call RetainStyleRule.
  auto* record = new style_rule_t{0, nullptr, nullptr};
  record->filter = ParseFeatureFilter(rule.filter().c_str(), metadata);
  record->symbolizers = BuildSymbolizerChain(rule, metadata);
  return record;
}

// Keeps the file's order, with serials rising along the chain. Skipped symbolizers use up no
// serial, and a rule with nothing to draw gives a null chain.
symbolizer_t* BuildSymbolizerChain(const mbs::Rule& rule, const MetadataSet* metadata) {
  symbolizer_t* head = nullptr;
  symbolizer_t* tail = nullptr;
  for (const mbs::Symbolizer& symbolizer : rule.symbolizers()) {
    symbolizer_t* record = MakeRecord(symbolizer, metadata);
    if (!record) continue;
    // Relaxed order is enough, as the counter only has to give distinct, rising numbers and
    // publishes no other data.
    record->serial = g_nextSerial.fetch_add(1, std::memory_order_relaxed);
    if (tail)
      tail->next = record;
    else
      head = record;
    tail = record;
  }
  return head;
}

void FillTextSymbolizer(const MetadataSet* metadata, text_symbolizer_t* record, const mbs::TextSymbolizer& text) {
  // The default angle and its threshold are set first and replaced as a pair further down when the
  // file names an angle; changing one without the other would make them disagree.
  record->maxAngleDelta = kDefaultMaxAngleDelta;
  record->maxAngleThreshold = AngleThreshold(kDefaultMaxAngleDelta);

  uint16_t key = metadata ? metadata->FindKey(text.text_key().c_str()) : 0;
  // The field is 8 bits wide: an id of 300 would be cut to 44, the id of an unrelated tag. Key 0
  // stands for no label, which is also the result without a schema.
  if (key > UINT8_MAX) {
    LOG(WARNING) << "Style text key \"" << text.text_key() << "\" has the id " << key
                 << ", beyond the 255 a label can use: the label is left out";
    key = 0;
  }
  record->textKey = static_cast<uint8_t>(key);
  record->font.name = text.font().face();
  record->font.size = static_cast<int32_t>(text.font().size());
  record->wrapRatio = text.wrap_ratio();
  record->wrapWidth = text.wrap_width();
  // A break character beyond 8 bits cannot be stored; cutting it would break lines at
  // some unrelated character.
  record->wrapCharacter = text.wrap_character() <= UINT8_MAX ? static_cast<uint8_t>(text.wrap_character()) : 0;
  int textCase = text.text_case();
  // Read as an int so that negative and unknown values are both caught; they become 0.
  record->textCase = textCase >= 0 && textCase <= 3 ? static_cast<uint8_t>(textCase) : 0;
  record->lineSpacing = text.line_spacing();
  record->characterSpacing = text.character_spacing();
  record->spacing = text.spacing();
  record->positionTolerance = text.position_tolerance();
  record->oddCount = text.odd_count();
  if (text.has_max_angle_delta()) {
    record->maxAngleDelta = text.max_angle_delta();
    record->maxAngleThreshold = AngleThreshold(record->maxAngleDelta);
  }
  record->fill = MakeColor(text.fill());
  record->haloFill = MakeColor(text.halo_fill());
  record->haloRadius = text.halo_radius();
  int placement = text.placement();
  // Shifted from 1..4 to 0..3 like the line join, but here a value outside the range becomes 0.
  record->placement = placement >= 1 && placement <= 4 ? static_cast<uint8_t>(placement - 1) : 0;
  record->avoidEdges = text.avoid_edges();
  record->minimumDistance = text.minimum_distance();
  record->minimumPadding = text.minimum_padding();
  record->allowOverlap = text.allow_overlap();
  record->wrapBefore = text.wrap_before();
  const mbs::PlacementOptions& options = text.placement_options();
  record->displacement = {options.displacement().x(), options.displacement().y()};
  // The three alignment fields share one rule: 0 to 3 are kept as they are and anything else
  // becomes 0.
  auto alignment = [](int value) { return value >= 0 && value <= 3 ? static_cast<uint8_t>(value) : uint8_t{0}; };
  record->horizontalAlignment = alignment(options.horizontal_alignment());
  record->verticalAlignment = alignment(options.vertical_alignment());
  record->justification = alignment(options.justification());
}

// Visits the rules of each zoom level. A rule listed at several levels is written more than once
// with the same value, which changes nothing.
void SetStyleOrder(style_t* style, int16_t order) {
  if (!style) return;
  for (const std::vector<style_rule_t*>& rules : style->rulesByZoom)
    for (style_rule_t* rule : rules)
      for (symbolizer_t* symbolizer = rule->symbolizers; symbolizer; symbolizer = symbolizer->next)
        symbolizer->order = order;
}

// The first rule whose filter accepts the tags wins, so the order within a zoom level matters and
// later rules are not tried. On false the cache is left as it was, so an earlier result stays in
// it.
bool MatchStyle(const style_t* style, feature_set_t* tags, int zoom) {
  if (!style || !tags || !tags->cache || zoom < 0 || zoom >= kStyleZoomLevels) return false;
  const std::vector<style_rule_t*>& rules = style->rulesByZoom[zoom];
  if (rules.empty()) return false;
  const feature_t* begin = tags->tags;
  // A null tag array becomes an empty range rather than arithmetic on null; the filters still run
  // and may accept it.
  const feature_t* end = begin ? begin + tags->count : begin;
  // The style's own filter comes first and can reject the feature before a single rule is tried. A
  // null filter, here or on a rule, accepts everything.
  if (style->filter && !style->filter->MatchTags(begin, end)) return false;
  for (const style_rule_t* rule : rules) {
    if (rule->filter && !rule->filter->MatchTags(begin, end)) continue;
    // Overlay styles use slot 1 and the others slot 0, so a feature can hold a match of each kind.
    // Only the pointer is stored: the rule must outlive its use through the cache. The chain may
    // be null and still count as a match.
    tags->cache->symbolizers[style->overlay ? 1 : 0] = rule->symbolizers;
    return true;
  }
  return false;
}

// Each call needs one matching ReleaseStyleRule.
void RetainStyleRule(style_rule_t* rule) { ++rule->refCount; }

void ReleaseStyleRule(style_rule_t* rule) {
  // With two holders the first release takes the count from 2 to 1 and returns; the second reaches
  // 0 and destroys the rule, after which no chain pointer taken from it may be used.
  if (--rule->refCount > 0) return;
  DestroySymbolizerChain(rule->symbolizers);
  rule->filter = nullptr;
  delete rule;
}
