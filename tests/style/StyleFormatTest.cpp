// The style file's wire format as the generated messages read and write it, and builds of
// damaged files.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "gen/style/mbs.pb.h"
#include "style/StyleLoader.h"
#include "style/Stylesheet.h"
#include "tests/style/StyleTestSupport.h"
#include "tests/support/TempDir.h"

using namespace styletest;

namespace {

// Takes ints so that values above 0x7f can stand in the braces without a narrowing error; each is
// cut to one byte. A zero is kept as a byte, so {0x0f, 0x00} gives a string of length two.
std::string Bytes(std::initializer_list<int> values) {
  std::string bytes;
  for (int value : values) bytes.push_back(static_cast<char>(value));
  return bytes;
}

std::string FloatBytes(float value) {
  char bytes[4];
  std::memcpy(bytes, &value, 4);  // little-endian, as on the wire
  // The length is passed because a float's bytes may be zero: 0.5f is 00 00 00 3f, and a
  // constructor that looks for a terminator would return an empty string.
  return std::string(bytes, 4);
}

TEST(StyleFormatTest, TypeNamesAreThoseOfThePackage) {
  EXPECT_EQ(mbs::MBS().GetTypeName(), "mbs.MBS");
  EXPECT_EQ(mbs::Symbolizer().GetTypeName(), "mbs.Symbolizer");
  EXPECT_EQ(mbs::PlacementOptions().GetTypeName(), "mbs.PlacementOptions");
}

TEST(StyleFormatTest, AbsentFieldsReadAsTheirDefaults) {
  mbs::Rule rule;
  EXPECT_EQ(rule.min_scale(), 0u);
  // The two messages differ when max_scale is absent: a rule reads 790661720, a style reads 0.
  // Code that copies one to the other has to allow for that.
  EXPECT_EQ(rule.max_scale(), 790661720u);
  mbs::Style style;
  EXPECT_EQ(style.max_scale(), 0u);
  EXPECT_EQ(style.opacity(), 1.0f);
  EXPECT_EQ(mbs::Symbolizer().type(), mbs::Symbolizer::POINT);
  EXPECT_EQ(mbs::PointSymbolizer().opacity(), 1.0f);
  EXPECT_EQ(mbs::Sprite().scale(), 1.0f);
  EXPECT_EQ(mbs::Color().a(), 1.0f);
  EXPECT_EQ(mbs::Stroke().cap(), mbs::Stroke::BUTT);
  EXPECT_EQ(mbs::Stroke().join(), mbs::Stroke::JOIN_MITER);
  mbs::TextSymbolizer text;
  EXPECT_EQ(text.placement(), mbs::TextSymbolizer::POINT);
  EXPECT_EQ(text.max_angle_delta(), 22.5f);
  EXPECT_FALSE(text.has_max_angle_delta());
  text.set_max_angle_delta(22.5f);
  EXPECT_TRUE(text.has_max_angle_delta());  // set to its default, and still told apart
}

TEST(StyleFormatTest, EmptyInputIsAnEmptyStyle) {
  mbs::MBS file;
  // This holds as long as the message has no required field; adding one would make empty input
  // fail the parse.
  ASSERT_TRUE(file.ParseFromString(""));
  EXPECT_EQ(file.groups_size() + file.sprites_size() + file.strings_size(), 0);
}

TEST(StyleFormatTest, OutOfRangeEnumIsKeptAsUnknownFieldAndWrittenBack) {
  // Symbolizer {type: 9}
  const std::string wire = Bytes({0x08, 0x09});
  // The tag 0x08 is field 1 (1 << 3) with wire type 0, a varint. The value 9 names no enumerator,
  // so the parser sets the pair aside with the unknown fields, leaves type unset and writes the
  // same two bytes out again.
  mbs::Symbolizer symbolizer;
  ASSERT_TRUE(symbolizer.ParseFromString(wire));
  EXPECT_EQ(symbolizer.type(), mbs::Symbolizer::POINT);
  EXPECT_FALSE(symbolizer.has_type());
  EXPECT_EQ(symbolizer.SerializeAsString(), wire);

  // A later valid value after an invalid one: the valid one is the field's value.
  mbs::Symbolizer both;
  // The bytes hold type 2 first and 99 (0x63) second. The unlisted 99 goes to the unknown fields
  // and does not overwrite the LINE already stored.
  ASSERT_TRUE(both.ParseFromString(Bytes({0x08, 0x02, 0x08, 0x63})));
  EXPECT_EQ(both.type(), mbs::Symbolizer::LINE);
}

TEST(StyleFormatTest, UnknownFieldNumbersSurviveARoundTrip) {
  // Color {r: 0.5, field 9: varint 7, field 10: "xy"}
  const std::string wire = Bytes({0x0d}) + FloatBytes(0.5f) + Bytes({0x48, 0x07, 0x52, 0x02, 'x', 'y'});
  mbs::Color color;
  ASSERT_TRUE(color.ParseFromString(wire));
  EXPECT_EQ(color.r(), 0.5f);
  EXPECT_EQ(color.SerializeAsString(), wire);
}

TEST(StyleFormatTest, PackedDashesReadLikeUnpackedAndAreWrittenUnpacked) {
  // Field 5 has two spellings. Unpacked, the tag 0x2d (5 << 3 | 5) precedes every float; packed,
  // one tag 0x2a (5 << 3 | 2) and the length 8 cover both floats.
  const std::string unpacked = Bytes({0x2d}) + FloatBytes(4) + Bytes({0x2d}) + FloatBytes(2);
  const std::string packed = Bytes({0x2a, 0x08}) + FloatBytes(4) + FloatBytes(2);
  mbs::Stroke a, b;
  ASSERT_TRUE(a.ParseFromString(unpacked));
  ASSERT_TRUE(b.ParseFromString(packed));
  ASSERT_EQ(b.dashes_size(), 2);
  EXPECT_EQ(b.dashes(1), 2.0f);
  EXPECT_EQ(a.SerializeAsString(), b.SerializeAsString());
  EXPECT_EQ(b.SerializeAsString(), unpacked);
}

TEST(StyleFormatTest, MalformedWireDataFailsTheParse) {
  // These break the framing itself, not just the schema. In the first, 0x0a announces 5 bytes and
  // one is left; in the second, both 0xff bytes have the continuation bit set, so the number has
  // no end.
  const std::string cases[] = {
      Bytes({0x0a, 0x05, 0x0a}),        // a length beyond the end
      Bytes({0x08, 0xff, 0xff}),        // a truncated varint
      Bytes({0x0f, 0x00}),              // wire type 7
      Bytes({0x0a, 0x02, 0x0a, 0x7f}),  // a nested length beyond its message
  };
  for (const std::string& wire : cases) {
    mbs::MBS file;
    EXPECT_FALSE(file.ParseFromString(wire));
  }
}

// A style with every kind of message in it, to damage.
mbs::MBS RichStyle() {
  // The damage tests rely on positions and names in here: they reach the first rule of the first
  // style of the first group, replace the group called overlay, and count two sprites.
  mbs::MBS file;
  mbs::StyleGroup* tile = file.add_groups();
  tile->set_name("tile");
  mbs::Style* roads = AddStyle(tile, "roads", "way", 0, 559082265, "[highway]");
  mbs::Rule* rule = AddRule(roads, 0, 545979, "[highway] = 'primary'");
  AddLine(rule, 4, 1, 0.5f, 0)->mutable_line()->mutable_stroke()->add_dashes(3);
  AddText(rule, "name", 10)->mutable_text()->set_placement(mbs::TextSymbolizer::LINE);
  mbs::Symbolizer* shield = rule->add_symbolizers();
  shield->set_type(mbs::Symbolizer::SHIELD);
  shield->mutable_shield()->set_sprite("shield_%d");
  shield->mutable_shield()->mutable_text()->set_text_key("ref");
  AddPolygon(AddRule(roads, 0, 790661720), 0.9f, 0.9f, 0.8f);
  mbs::StyleGroup* overlay = file.add_groups();
  overlay->set_name("overlay");
  AddPoint(AddRule(AddStyle(overlay, "pois", "poi", 0, 136495), 0, 790661720, "[amenity]"), "icon");
  AddSprite(&file, "icon", 1, 8, 8);
  AddSprite(&file, "shield_3", 1, 12, 8);
  mbs::StringEntry* entry = file.add_strings()->add_entries();
  entry->set_key("k");
  entry->set_value("v");
  return file;
}

// Builds the bytes as a style file: null or a stylesheet, never anything worse.
bool BuildsOrFailsCleanly(const testsupport::TempDir& dir, const std::string& bytes) {
  std::string path = dir.file("damaged.mbs");
  testsupport::WriteFile(path, bytes);
  std::string report;
  stylesheet_t* sheet = Build(path, OsmSchema(), 1, &report);
  if (!sheet) {
    // The whole report is compared, so a failed build may log the warning and no debug detail
    // before it.
    EXPECT_EQ(report, "Failed to load stylesheet: " + path + "\n");
    return false;
  }
  EXPECT_THAT(report, testing::StartsWith("Load Stylesheet  ("));
  for (const symbolizer_t* s : sheet->symbolizers) {
    EXPECT_EQ(s->stylesheet, sheet);
    // These are the types that have records. A damaged type number has to be read as one of them
    // or be dropped, and must not reach a record as it is.
    EXPECT_TRUE(s->type == 1 || s->type == 2 || s->type == 4 || s->type == 5 || s->type == 7 || s->type == 8);
  }
  Free(sheet);
  return true;
}

TEST(DamagedStyleTest, TruncatedFilesBuildOrFailCleanly) {
  testsupport::TempDir dir;
  const std::string whole = RichStyle().SerializeAsString();
  int built = 0, failed = 0;
  // The step grows with the length: 0, 1, 2 and so on to 8, then 10, 12, 14, 16, 19. Cuts are
  // dense near the start and sparse later, which saves builds. The full length is not among them.
  for (size_t length = 0; length < whole.size(); length += 1 + length / 8) {
    SCOPED_TRACE(length);
    (BuildsOrFailsCleanly(dir, whole.substr(0, length)) ? built : failed)++;
  }
  EXPECT_GT(built, 0);  // the empty prefix at least
  EXPECT_GT(failed, 0);
}

TEST(DamagedStyleTest, WrongWireTypesOutOfRangeEnumsAndUnknownFieldsStillBuild) {
  testsupport::TempDir dir;
  mbs::MBS file = RichStyle();
  mbs::Rule* rule = file.mutable_groups(0)->mutable_styles(0)->mutable_rules(0);
  // Unknown fields in several messages.
  file.mutable_unknown_fields()->append(Bytes({0xa0, 0x06, 0x01}));        // field 100 = 1
  rule->mutable_unknown_fields()->append(Bytes({0xba, 0x01, 0x01, 'z'}));  // field 23 = "z"
  // Fields may follow in any order and repeated ones accumulate, so bytes appended to a serialized
  // message act as more fields of it.
  std::string wire = file.SerializeAsString();
  // Field 1 of MBS (a group) as a varint, and a sprite's scale as a varint: both parse
  // as unknown fields.
  wire += Bytes({0x08, 0x05, 0x12, 0x02, 0x18, 0x02});
  // An out-of-range symbolizer type and text case in an extra overlay group.
  mbs::StyleGroup extra;
  extra.set_name("overlay");
  mbs::Rule* extraRule = AddRule(AddStyle(&extra, "pois", "poi", 0, 559082265), 0, 790661720);
  mbs::Symbolizer* odd = extraRule->add_symbolizers();
  odd->mutable_point()->set_sprite("icon");
  // The type is never set on this symbolizer, and the appended 9 is no enumerator either, so it
  // reads as the default POINT and uses the point message filled in above.
  odd->mutable_unknown_fields()->append(Bytes({0x08, 0x09}));
  mbs::Symbolizer* text = AddText(extraRule, "name", 9);
  // 0x30 0x07 is field 6 with the value 7. 0x88 0x01 0x00 is field 17 with the value 0; its tag
  // needs two bytes because 17 << 3 is 136, more than seven bits hold.
  text->mutable_text()->mutable_unknown_fields()->append(Bytes({0x30, 0x07, 0x88, 0x01, 0x00}));
  std::string group = extra.SerializeAsString();
  // The length is written as a single byte, which as a varint reaches 127 at most; the assertion
  // below guards that.
  wire += Bytes({0x0a, static_cast<int>(group.size())}) + group;
  ASSERT_LT(group.size(), 128u);

  std::string path = dir.file("odd.mbs");
  testsupport::WriteFile(path, wire);
  stylesheet_t* sheet = Build(path, OsmSchema(), 1);
  ASSERT_NE(sheet, nullptr);
  // The later overlay group took the place of the first one.
  const style_rule_t* built = sheet->overlayGroup->styles[0]->rulesByZoom[0][0];
  ASSERT_NE(built->symbolizers, nullptr);
  EXPECT_EQ(built->symbolizers->type, kSymbolizerPoint);
  auto* label = static_cast<const text_symbolizer_t*>(built->symbolizers->next);
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->textCase, 0);
  EXPECT_EQ(label->placement, 0);
  // The sprite entry appended above has a mistyped scale and no name or image, and must not add to
  // the two from RichStyle.
  EXPECT_EQ(sheet->sprites.size(), 2u);
  Free(sheet);
}

TEST(DamagedStyleTest, RandomByteDamageBuildsOrFailsCleanly) {
  testsupport::TempDir dir;
  const std::string whole = RichStyle().SerializeAsString();
  // The seed is fixed and the engine's sequence is set by the standard, so a failing round can be
  // repeated by its number.
  std::mt19937 random(20261212);
  for (int round = 0; round < 150; ++round) {
    std::string bytes = whole;
    int flips = 1 + static_cast<int>(random() % 4);
    // The right side of an assignment is evaluated first, so the new byte is drawn before its
    // position. A draw may hit the same position twice or the value already there.
    for (int i = 0; i < flips; ++i) bytes[random() % bytes.size()] = static_cast<char>(random());
    SCOPED_TRACE(round);
    // Either outcome is accepted, so the result is dropped; the checks are inside the call.
    BuildsOrFailsCleanly(dir, bytes);
  }
}

}  // namespace
