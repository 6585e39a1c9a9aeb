/*
 * Checks how rule messages turn into linked symbolizer records and how a feature is matched to a
 * rule. The plain tests build a chain or fill one record from a message, cast to the record they
 * expect, compare its fields and destroy the chain themselves. The fixture instead places rule
 * records in zoom levels by hand and runs MatchStyle, which returns a verdict and leaves the
 * winner's chain in the feature's cache. Rule records are shared between levels and counted, so a
 * test that puts one into a level also has to retain it.
 */
#include "style/StyleRules.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "data/Director.h"
#include "data/FilterParser.h"
#include "data/MapObjects.h"
#include "data/MetadataSet.h"
#include "style/StyleLoader.h"
#include "style/Stylesheet.h"
#include "tests/style/StyleTestSupport.h"

using namespace styletest;

namespace {

// Walks the next pointers and joins the type numbers with spaces, so order and omissions show in a
// single comparison; a null head gives an empty string.
std::string ChainTypes(const symbolizer_t* head) {
  std::string types;
  for (const symbolizer_t* s = head; s; s = s->next) types += (types.empty() ? "" : " ") + std::to_string(s->type);
  return types;
}

TEST(StyleRulesTest, LinePatternsAreSkippedAndTheChainKeepsFileOrder) {
  struct Row {
    std::vector<mbs::Symbolizer::SymbolizerType> types;
    const char* chain;
  } rows[] = {
      {{mbs::Symbolizer::POINT, mbs::Symbolizer::LINE_PATTERN, mbs::Symbolizer::TEXT}, "1 8"},
      {{mbs::Symbolizer::LINE_PATTERN, mbs::Symbolizer::POLYGON}, "4"},
      {{mbs::Symbolizer::LINE, mbs::Symbolizer::LINE_PATTERN}, "2"},
      {{mbs::Symbolizer::LINE_PATTERN}, ""},
      {{}, ""},
      {{mbs::Symbolizer::POLYGON_PATTERN, mbs::Symbolizer::SHIELD, mbs::Symbolizer::LINE}, "5 7 2"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.chain);
    mbs::Rule rule;
    // Nothing but the type is set, so the builder also has to cope with symbolizers whose
    // sub-message is absent.
    for (auto type : row.types) rule.add_symbolizers()->set_type(type);
    symbolizer_t* head = BuildSymbolizerChain(rule, OsmSchema());
    EXPECT_EQ(ChainTypes(head), row.chain);
    // Serials are compared relative to the head, since their start depends on what was built
    // earlier. They must run without gaps: in the row "1 8" the text follows the point by one, so
    // a skipped line pattern uses up no serial.
    uint32_t serial = head ? head->serial : 0;
    for (const symbolizer_t* s = head; s; s = s->next) {
      EXPECT_EQ(s->serial, serial++);
      // A fresh chain belongs to nothing yet. The order stays at -1 until SetStyleOrder writes it,
      // and the stylesheet pointer is null because none was involved.
      EXPECT_EQ(s->order, -1);
      EXPECT_EQ(s->stylesheet, nullptr);
    }
    // Two of the rows give a null head, so this also covers destroying an empty chain.
    DestroySymbolizerChain(head);
  }
}

TEST(StyleRulesTest, StrokeCapsJoinsAndDashesMapToTheRecord) {
  struct Row {
    mbs::Stroke::LineCap cap;
    mbs::Stroke::LineJoin join;
    // The record's values are written as plain numbers so that they are pinned independently of
    // the message's enumerators.
    int recordCap, recordJoin;
  } rows[] = {
      {mbs::Stroke::BUTT, mbs::Stroke::JOIN_MITER, 0, 0},
      {mbs::Stroke::SQUARE, mbs::Stroke::JOIN_ROUND, 1, 1},
      {mbs::Stroke::ROUND, mbs::Stroke::JOIN_BEVEL, 2, 2},
      {mbs::Stroke::ROUND, mbs::Stroke::JOIN_OTHER, 2, 3},
  };
  for (const Row& row : rows) {
    mbs::Rule rule;
    mbs::Symbolizer* s = AddLine(&rule, 3.5f, 0.25f, 0.5f, 0.75f);
    s->mutable_line()->mutable_stroke()->set_cap(row.cap);
    s->mutable_line()->mutable_stroke()->set_join(row.join);
    s->mutable_line()->mutable_stroke()->add_dashes(4);
    s->mutable_line()->mutable_stroke()->add_dashes(2.5f);
    // No schema is needed here: a line has no text key to look up.
    symbolizer_t* head = BuildSymbolizerChain(rule, nullptr);
    ASSERT_NE(head, nullptr);
    // This refers to memory inside the chain, so every check on it has to come before the chain is
    // destroyed.
    const stroke_t& stroke = static_cast<line_symbolizer_t*>(head)->stroke;
    EXPECT_EQ(stroke.cap, row.recordCap);
    EXPECT_EQ(stroke.join, row.recordJoin);
    EXPECT_EQ(stroke.width, 3.5f);
    EXPECT_TRUE(stroke.color.valid());
    EXPECT_EQ(stroke.color.b, 0.75f);
    ASSERT_EQ(stroke.dashCount, 2u);
    EXPECT_EQ(stroke.dashes[1], 2.5f);
    DestroySymbolizerChain(head);
  }

  // Absent sub-messages give their defaults: opaque black, no dashes.
  mbs::Rule rule;
  rule.add_symbolizers()->set_type(mbs::Symbolizer::LINE);
  rule.add_symbolizers()->set_type(mbs::Symbolizer::POLYGON);
  symbolizer_t* head = BuildSymbolizerChain(rule, nullptr);
  const stroke_t& stroke = static_cast<line_symbolizer_t*>(head)->stroke;
  EXPECT_EQ(stroke.dashes, nullptr);
  EXPECT_EQ(stroke.dashCount, 0u);
  EXPECT_EQ(stroke.cap, 0);
  EXPECT_EQ(stroke.join, 0);
  EXPECT_EQ(stroke.color.a, 1.0f);
  EXPECT_TRUE(stroke.color.valid());
  const Color& fill = static_cast<polygon_symbolizer_t*>(head->next)->fill;
  EXPECT_EQ(fill.r + fill.g + fill.b, 0.0f);
  EXPECT_EQ(fill.a, 1.0f);
  EXPECT_TRUE(fill.valid());
  DestroySymbolizerChain(head);
}

TEST(StyleRulesTest, TextFieldsComeFromTheMessageOrItsDefaults) {
  mbs::TextSymbolizer text;
  // The record is zeroed first because FillTextSymbolizer is called here without the chain builder
  // that would otherwise make it.
  text_symbolizer_t defaults{};
  FillTextSymbolizer(OsmSchema(), &defaults, text);
  EXPECT_EQ(defaults.textKey, 0);
  EXPECT_EQ(defaults.maxAngleDelta, 22.5f);
  // The expected thresholds fit 2 * (1 - cos(angle)), the squared distance between two unit
  // vectors that far apart. For 22.5 degrees that is 2 * (1 - 0.92388) = 0.15224; below, 90
  // degrees gives 2 and 0 degrees gives 0.
  EXPECT_FLOAT_EQ(defaults.maxAngleThreshold, 0.15224099f);
  EXPECT_EQ(defaults.placement, 0);
  EXPECT_TRUE(defaults.fill.valid());
  EXPECT_EQ(defaults.fill.a, 1.0f);
  EXPECT_TRUE(defaults.haloFill.valid());

  text.set_text_key("Name");
  text.mutable_font()->set_face("DejaVu Sans Bold");
  text.mutable_font()->set_size(12);
  text.set_wrap_ratio(4);
  text.set_wrap_width(80);
  text.set_wrap_character(32);
  text.set_text_case(mbs::TextSymbolizer::CAPITALIZE);
  text.set_line_spacing(2);
  text.set_character_spacing(1);
  text.set_spacing(200);
  text.set_position_tolerance(30);
  text.set_odd_count(true);
  text.set_max_angle_delta(90);
  text.mutable_fill()->set_r(1);
  text.mutable_halo_fill()->set_a(0.5f);
  text.set_halo_radius(2);
  text.set_placement(mbs::TextSymbolizer::LINE);
  // This offset is a different field from the displacement set below. The record's displacement is
  // expected to be {0, -6}, so a 9 in it would mean the two were mixed up.
  text.mutable_offset()->set_x(9);
  text.set_avoid_edges(true);
  text.set_minimum_distance(50);
  text.set_minimum_padding(10);
  text.set_allow_overlap(true);
  text.set_wrap_before(true);
  text.mutable_placement_options()->mutable_displacement()->set_y(-6);
  text.mutable_placement_options()->set_horizontal_alignment(mbs::PlacementOptions::H_RIGHT);
  text.mutable_placement_options()->set_vertical_alignment(mbs::PlacementOptions::V_TOP);
  text.mutable_placement_options()->set_justification(mbs::PlacementOptions::J_LEFT);
  text_symbolizer_t r{};
  FillTextSymbolizer(OsmSchema(), &r, text);
  EXPECT_EQ(r.textKey, 100);
  EXPECT_EQ(r.font, (font_t{"DejaVu Sans Bold", 12}));
  EXPECT_EQ(r.wrapRatio, 4u);
  EXPECT_EQ(r.wrapWidth, 80u);
  EXPECT_EQ(r.wrapCharacter, 32);
  EXPECT_EQ(r.textCase, 3);
  EXPECT_EQ(r.lineSpacing, 2u);
  EXPECT_EQ(r.characterSpacing, 1u);
  EXPECT_EQ(r.spacing, 200u);
  EXPECT_EQ(r.positionTolerance, 30u);
  EXPECT_TRUE(r.oddCount);
  EXPECT_EQ(r.maxAngleDelta, 90.0f);
  EXPECT_FLOAT_EQ(r.maxAngleThreshold, 2.0f);
  EXPECT_EQ(r.fill.r, 1.0f);
  EXPECT_EQ(r.haloFill.a, 0.5f);
  EXPECT_EQ(r.haloRadius, 2u);
  // Record placements count from 0: the default POINT gave 0 above, and LINE gives 1.
  EXPECT_EQ(r.placement, 1);
  EXPECT_TRUE(r.avoidEdges);
  EXPECT_EQ(r.minimumDistance, 50.0f);
  EXPECT_EQ(r.minimumPadding, 10.0f);
  EXPECT_TRUE(r.allowOverlap);
  EXPECT_TRUE(r.wrapBefore);
  EXPECT_EQ(r.displacement, (Vec2<float>{0, -6}));
  EXPECT_EQ(r.horizontalAlignment, 3);
  EXPECT_EQ(r.verticalAlignment, 1);
  EXPECT_EQ(r.justification, 1);

  // A delta set to 0 is a real value and must not fall back to 22.5. The record is filled a second
  // time, so the threshold of 2 also has to be replaced.
  text.set_max_angle_delta(0);
  FillTextSymbolizer(OsmSchema(), &r, text);
  EXPECT_EQ(r.maxAngleThreshold, 0.0f);
  // Placements 3 and 4 are carried as 2 and 3.
  text.set_placement(mbs::TextSymbolizer::PLACEMENT_4);
  FillTextSymbolizer(OsmSchema(), &r, text);
  EXPECT_EQ(r.placement, 3);
}

// Regression: a text key whose id needs more than 8 bits was cut to its low byte, so the
// label showed the text of some other key.
TEST(StyleRulesTest, TextKeyBeyondEightBitsGivesNoLabel) {
  // OsmSchema() makes this call for the other tests; this one builds its own schema and so makes
  // it itself.
  director_init();
  RefPtr<MetadataSet> schema = new MetadataSet("style_rules_wide_keys");
  // The ids are chosen for their low bytes: 300 & 0xff is 44, and 356 & 0xff is 100, which is the
  // id of k100. A cut id would therefore show up as a wrong key in one row and as another key's
  // text in the other.
  for (uint16_t id : {100, 300, 356}) {
    auto key = std::make_unique<MetadataKey>();
    key->names = {"k" + std::to_string(id)};
    key->id = id;
    key->type = kKeyTypeString;
    schema->AddKey(std::move(key));
  }
  struct Row {
    const char* key;
    // An id of 0 stands for no key, which is also what an unknown or empty name gives.
    int id;
  } rows[] = {{"k100", 100}, {"k300", 0}, {"k356", 0}, {"unknown", 0}, {"", 0}};
  for (const Row& row : rows) {
    mbs::TextSymbolizer text;
    text.set_text_key(row.key);
    text_symbolizer_t record{};
    FillTextSymbolizer(schema.get(), &record, text);
    EXPECT_EQ(record.textKey, row.id) << row.key;
  }
}

// Regression: sprite names that do not fit the 256-byte field.
TEST(StyleRulesTest, SpriteNamesOfTwoHundredFiftySixBytesOrMoreAreRefused) {
  // 255 characters and the terminator fill the field exactly; one more leaves no room for the
  // terminator.
  const std::string fits(255, 'a'), tooLong(256, 'b');
  mbs::Rule rule;
  AddPoint(&rule, fits);
  AddPoint(&rule, tooLong);
  rule.add_symbolizers()->set_type(mbs::Symbolizer::POLYGON_PATTERN);
  rule.mutable_symbolizers(2)->mutable_polygon_pattern()->set_sprite(tooLong);
  mbs::Symbolizer* shield = rule.add_symbolizers();
  shield->set_type(mbs::Symbolizer::SHIELD);
  shield->mutable_shield()->set_sprite(tooLong + "%d");
  // The text comes last to show that a refused symbolizer is left out without ending the chain: of
  // five, the first point and this text remain.
  AddText(&rule, "name", 10);
  symbolizer_t* head = BuildSymbolizerChain(rule, OsmSchema());
  EXPECT_EQ(ChainTypes(head), "1 8");
  EXPECT_EQ(static_cast<point_symbolizer_t*>(head)->spriteName, fits);
  DestroySymbolizerChain(head);
}

TEST(StyleRulesTest, ShieldCarriesItsLabelSpriteAndLimits) {
  struct Row {
    uint32_t maxLength, wrapCharacter;
    int recordLength, recordWrap;
  } rows[] = {{0, 0, 0, 0}, {4, 32, 4, 32}, {255, 255, 255, 255}, {300, 0x2028, 255, 0}};
  for (const Row& row : rows) {
    mbs::Rule rule;
    mbs::Symbolizer* s = rule.add_symbolizers();
    s->set_type(mbs::Symbolizer::SHIELD);
    mbs::ShieldSymbolizer* shield = s->mutable_shield();
    shield->set_sprite("shield_%d");
    shield->set_unlock_image(true);
    shield->set_max_text_length(row.maxLength);
    shield->mutable_text()->set_text_key("ref");
    shield->mutable_text()->set_wrap_character(row.wrapCharacter);
    symbolizer_t* head = BuildSymbolizerChain(rule, OsmSchema());
    ASSERT_NE(head, nullptr);
    auto* record = static_cast<shield_symbolizer_t*>(head);
    EXPECT_EQ(record->type, kSymbolizerShield);
    EXPECT_STREQ(record->spriteName, "shield_%d");
    EXPECT_TRUE(record->unlockImage);
    EXPECT_EQ(record->maxTextLength, row.recordLength) << row.maxLength;
    EXPECT_EQ(record->wrapCharacter, row.recordWrap) << row.wrapCharacter;
    // The label's fields sit in the shield record itself, filled from the nested text message; 12
    // is the id of "ref" in this schema.
    EXPECT_EQ(record->textKey, 12);
    DestroySymbolizerChain(head);
  }
}

// A style built by hand: one rule at zoom 10 with a filter, one at zooms 10 and 11
// without, nothing at zoom 12.
class MatchStyleTest : public testing::Test {
 protected:
  void SetUp() override {
    schema_ = OsmSchema();
    mbs::Rule motorway;
    motorway.set_filter("[highway] = 'motorway'");
    AddLine(&motorway, 5);
    mbs::Rule any;
    AddLine(&any, 1);
    first_ = MakeRule(motorway);
    second_ = MakeRule(any);
    // The same second_ record stands in two levels. At zoom 10 it comes after first_, so it can
    // win there just when the filter of first_ fails.
    style_.rulesByZoom[10] = {first_, second_};
    style_.rulesByZoom[11] = {second_};
    // BuildRule returns a record with a count of 0. One retain for every slot, two of them for
    // second_, balances the releases in TearDown.
    for (style_rule_t* rule : {first_, second_, second_}) RetainStyleRule(rule);
  }
  // Releases once per slot, whatever the levels hold by then. A test that adds a rule to a level
  // must therefore retain it, or the count reaches zero too early.
  void TearDown() override {
    for (auto& rules : style_.rulesByZoom) {
      for (style_rule_t* rule : rules) ReleaseStyleRule(rule);
      rules.clear();
    }
    for (map_obj_t* object : objects_) DeleteMapObject(object, false);
  }

  // The loader lives just for this call and the rule outlives it, so the record must not depend on
  // the loader afterwards.
  style_rule_t* MakeRule(const mbs::Rule& rule) {
    std::unique_ptr<StyleLoader> loader = StyleLoader::Create("rules.mbs", schema_);
    return BuildRule(loader.get(), rule, nullptr);
  }
  // The tags begin with their number, as in "2|highway|motorway|bridge|yes". The returned features
  // belong to the object, which the fixture keeps and deletes in TearDown.
  feature_set_t* Way(const std::string& tags) {
    map_obj_t* object = ParseMapObjectId(("4|osm|way|way|" + tags).c_str());
    EXPECT_NE(object, nullptr) << tags;
    objects_.push_back(object);
    return object->features;
  }

  MetadataSet* schema_ = nullptr;
  style_t style_{};
  style_rule_t* first_ = nullptr;
  style_rule_t* second_ = nullptr;
  std::vector<map_obj_t*> objects_;
};

TEST_F(MatchStyleTest, FirstPassingRuleOfTheLevelWinsAndFillsTheGroupsSlot) {
  // An address that no chain can have, used as a mark and never read through. A slot still holding
  // it was not written, which a null could not prove.
  const symbolizer_t* marker = reinterpret_cast<const symbolizer_t*>(&style_);
  struct Row {
    const char* tags;
    int zoom;
    bool overlay;
    bool matches;
    int rule;  // 1 the first rule, 2 the second
  } rows[] = {
      {"1|highway|motorway", 10, false, true, 1},
      {"1|highway|primary", 10, false, true, 2},
      {"1|highway|motorway", 11, false, true, 2},
      {"1|highway|motorway", 10, true, true, 1},
      {"1|highway|motorway", 12, false, false, 0},  // an empty level
      {"0", 10, false, true, 2},
      {"1|highway|motorway", 20, false, false, 0},
      {"1|highway|motorway", -1, false, false, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.tags) + " z" + std::to_string(row.zoom));
    style_.overlay = row.overlay;
    feature_set_t* tags = Way(row.tags);
    // The base group's chain goes to slot 0 and the overlay's to slot 1, so one feature can carry
    // both; the other slot must keep its mark.
    int slot = row.overlay ? 1 : 0;
    tags->cache->symbolizers[0] = tags->cache->symbolizers[1] = marker;
    EXPECT_EQ(MatchStyle(&style_, tags, row.zoom), row.matches);
    const style_rule_t* winner = row.rule == 1 ? first_ : second_;
    EXPECT_EQ(tags->cache->symbolizers[slot], row.matches ? winner->symbolizers : marker);
    EXPECT_EQ(tags->cache->symbolizers[1 - slot], marker);
  }
}

TEST_F(MatchStyleTest, StyleFilterIsTestedBeforeTheRules) {
  style_.filter = ParseFeatureFilter("[bridge]", schema_);
  feature_set_t* plain = Way("1|highway|motorway");
  feature_set_t* bridge = Way("2|highway|motorway|bridge|yes");
  // The first rule would accept this way, so the refusal can come just from the style's own
  // filter.
  EXPECT_FALSE(MatchStyle(&style_, plain, 10));
  EXPECT_EQ(plain->cache->symbolizers[0], nullptr);
  EXPECT_TRUE(MatchStyle(&style_, bridge, 10));
  EXPECT_EQ(bridge->cache->symbolizers[0], first_->symbolizers);
  EXPECT_FALSE(MatchStyle(nullptr, bridge, 10));
  EXPECT_FALSE(MatchStyle(&style_, nullptr, 10));
}

TEST_F(MatchStyleTest, NoRuleThatPassesLeavesTheSlotAlone) {
  // Level 13 holds nothing but the motorway rule, without the catch-all behind it, so a primary
  // road finds no match.
  style_.rulesByZoom[13] = {first_};
  RetainStyleRule(first_);
  feature_set_t* tags = Way("1|highway|primary");
  EXPECT_FALSE(MatchStyle(&style_, tags, 13));
  EXPECT_EQ(tags->cache->symbolizers[0], nullptr);
}

TEST(StyleRulesTest, SetStyleOrderReachesEveryRecordOfEveryLevel) {
  mbs::Rule rule;
  AddLine(&rule, 1);
  AddLine(&rule, 2);
  style_t style{};
  // A null loader will do for this rule, which has no filter to parse and no text key to look up.
  style_rule_t* record = BuildRule(nullptr, rule, nullptr);
  // One record in a low and a high level, retained twice below; the two releases at the end match
  // that, the first leaving a count of 1.
  style.rulesByZoom[3] = {record};
  style.rulesByZoom[19] = {record};
  RetainStyleRule(record);
  RetainStyleRule(record);
  SetStyleOrder(&style, 2);
  EXPECT_EQ(record->symbolizers->order, 2);
  EXPECT_EQ(record->symbolizers->next->order, 2);
  ReleaseStyleRule(record);
  EXPECT_EQ(record->refCount, 1);
  ReleaseStyleRule(record);  // destroys it; ASan reports a leak or a double free otherwise
}

}  // namespace
