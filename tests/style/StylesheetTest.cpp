/*
 * Checks how a style message becomes a stylesheet: zoom ranges, groups, draw order, sprites,
 * string tables, filters, data sources and failed builds. A typical test assembles an mbs::MBS
 * message, writes it to a temporary folder, builds it through a loader and compares the dump or
 * the fields with the expected result. A successful build gives a stylesheet that the test frees
 * itself, and a failed one gives null. The tests share one tag schema, and several of them reuse
 * the same reference style, so a change to that style changes the expected dumps, record counts
 * and serial spans together.
 */
#include "style/Stylesheet.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "base/FileStream.h"
#include "base/Sprite.h"
#include "data/Director.h"
#include "style/MBSStyleLoader.h"
#include "style/StyleLoader.h"
#include "tests/style/StyleTestSupport.h"
#include "tests/support/TempDir.h"

using namespace styletest;
using testing::HasSubstr;
using testing::MatchesRegex;

namespace {

// Range limits work on denominators with the lower one included and the upper one excluded. D(z) +
// 1 as an upper limit therefore takes in zoom z and the larger zooms after it.
uint32_t D(int zoom) { return StyleScaleDenominator(zoom); }

// Two groups as the map draws them, rules over zoom ranges, sprites at scales 1 and 2
// and two string tables.
mbs::MBS ReferenceStyle() {
  // Changing a group, rule or record here affects the dump, the nine kept records, the list of
  // order numbers and the span of ten serials that the tests below expect.
  mbs::MBS file;
  mbs::StyleGroup* tile = file.add_groups();
  tile->set_name("tile");
  // The dump shows these as bytes: 0.5 * 255 = 127.5 becomes 80, 0.75 * 255 = 191.25 becomes bf,
  // and 1.0 becomes ff.
  tile->mutable_background()->set_r(0.5f);
  tile->mutable_background()->set_g(0.75f);
  tile->mutable_background()->set_b(1.0f);

  // 559082265 is D(0) + 1, so the style covers zoom 0 to 19. The rule's limit of 790661720 lies
  // above D(0) as well and cuts nothing off.
  mbs::Style* water = AddStyle(tile, "water", "way", 0, 559082265, "[natural] = 'water'");
  AddPolygon(AddRule(water, 0, 790661720), 0.6f, 0.8f, 1.0f);

  mbs::Style* roads = AddStyle(tile, "roads", "way", 0, 559082265, "[highway]");
  // Denominators shrink as the zoom grows: [D(9), D(5) + 1) is zoom 5 to 9.
  AddLine(AddRule(roads, 1091957, 17471321, "[highway] = 'motorway'"), 2, 0.9f, 0.4f, 0.2f);
  // Zoom 10 to 19, in two rules: casing and fill, then a fallback.
  mbs::Rule* big = AddRule(roads, 0, D(10) + 1, "[highway] = 'motorway' or [highway] = 'primary'");
  // The three records form one chain under a single rule, and the dump lists them in the order
  // they are added: casing, fill, text.
  AddLine(big, 8);
  AddLine(big, 6, 1, 0.6f, 0.3f);
  AddText(big, "name", 11);
  // D(13) + 1 is 68248, which leaves zoom 13 to 19, seven levels. This range overlaps the rule
  // before it, so both are listed at those levels.
  AddLine(AddRule(roads, 0, D(13) + 1), 1, 1, 1, 1);
  // Covers no zoom level of its style: discarded by the build.
  AddLine(AddRule(roads, 0, 1000), 3);

  mbs::StyleGroup* overlay = file.add_groups();
  overlay->set_name("overlay");
  // The style starts at zoom 14 and so narrows its rules: the cafe rule has a range over all
  // levels but ends up with zoom 14 to 19, six levels.
  mbs::Style* pois = AddStyle(overlay, "pois", "poi", 0, D(14) + 1, "[amenity]");
  mbs::Rule* cafe = AddRule(pois, 0, 790661720, "[amenity] = 'cafe'");
  AddPoint(cafe, "cafe");
  AddText(cafe, "name", 10);
  AddPoint(AddRule(pois, 0, D(16) + 1), "dot");

  // The same name at two scales lets a test see which one a build picks. shield_3 exists at scale
  // 2 alone, so a build at scale 1 must not find it.
  AddSprite(&file, "cafe", 1, 14, 14);
  AddSprite(&file, "cafe", 2, 28, 28);
  AddSprite(&file, "dot", 1, 6, 4);
  AddSprite(&file, "shield_3", 2, 40, 20);

  mbs::StringMap* en = file.add_strings();
  en->set_name("en");
  mbs::StringEntry* entry = en->add_entries();
  entry->set_key("title");
  entry->set_value("Standard");
  entry = en->add_entries();
  entry->set_key("legend.roads");
  entry->set_value("Roads");
  mbs::StringMap* de = file.add_strings();
  de->set_name("de");
  entry = de->add_entries();
  entry->set_key("title");
  entry->set_value("Standard (de)");
  return file;
}

// Gives each test its own folder for style files, while the schema comes from OsmSchema, is shared
// between tests and is not freed here.
class StylesheetTest : public testing::Test {
 protected:
  void SetUp() override { schema_ = OsmSchema(); }
  // A second file in one test needs a name of its own, since the default name would lead to the
  // same path.
  std::string Write(const mbs::MBS& file, const std::string& name = "style.mbs") {
    return WriteStyle(dir_.file(name), file);
  }

  testsupport::TempDir dir_;
  MetadataSet* schema_ = nullptr;
};

// Each denominator is half the one before, with the remainder dropped: 69885283 / 2 gives
// 34942641. Levels outside 0 to 19 answer 0 instead of reading past the table.
TEST_F(StylesheetTest, ScaleTableHalvesFromZoomZeroToNineteen) {
  const uint32_t expected[] = {559082264, 279541132, 139770566, 69885283, 34942641, 17471320, 8735660,
                               4367830,   2183915,   1091957,   545978,   272989,   136494,   68247,
                               34123,     17061,     8530,      4265,     2132,     1066};
  for (int z = 0; z < kStyleZoomLevels; ++z) EXPECT_EQ(D(z), expected[z]) << z;
  EXPECT_EQ(D(-1), 0u);
  EXPECT_EQ(D(20), 0u);
}

// Compares the whole result of one build at scale 1, from the groups down to the text of the
// report.
TEST_F(StylesheetTest, ReferenceStyleBuildsRulesAtTheirZoomLevelsWithScaleOneSpritesAndReport) {
  std::string report;
  stylesheet_t* sheet = Build(Write(ReferenceStyle()), schema_, 1, &report);
  ASSERT_NE(sheet, nullptr);

  // The overlay group comes first in the dump although the file lists tile first. The count is the
  // number of zoom levels a rule is entered at, so z5-9 gives 5, and the word filter appears just
  // where a filter was compiled.
  EXPECT_EQ(Dump(sheet),
            "group overlay overlay #000000/1\n"
            "  style pois poi order0 filter\n"
            "    rule 0 z14-19 count6 filter: point(cafe) text(key100 DejaVu Sans 10)\n"
            "    rule 1 z16-19 count4: point(dot)\n"
            "group tile #80bfff/1\n"
            "  style water way order0 filter\n"
            "    rule 0 z0-19 count20: polygon(#99ccff/1)\n"
            "  style roads way order1 filter\n"
            "    rule 0 z5-9 count5 filter: line(2 #e56633/1 cap0 join0)\n"
            "    rule 1 z10-19 count10 filter: line(8 #000000/1 cap0 join0) line(6 #ff994d/1 cap0 join0) "
            "text(key100 DejaVu Sans 11)\n"
            "    rule 2 z13-19 count7: line(1 #ffffff/1 cap0 join0)\n");
  // The two shortcut pointers must be the same objects that a lookup by name finds. Names are
  // compared with their case, so "Tile" finds nothing.
  EXPECT_EQ(sheet->tileGroup, FindStyleGroup(sheet, "tile"));
  EXPECT_EQ(sheet->overlayGroup, FindStyleGroup(sheet, "overlay"));
  EXPECT_EQ(FindStyleGroup(sheet, "Tile"), nullptr);
  // The build drops the parsed message, so a stylesheet that came from BuildStylesheet has nothing
  // left to write back.
  EXPECT_EQ(sheet->message, nullptr);
  EXPECT_EQ(sheet->directory, dir_.path().string());

  // Only the scale-1 sprites, with their sizes.
  ASSERT_EQ(sheet->sprites.size(), 2u);
  sprite_t* cafe = FindStylesheetSprite(sheet, "cafe");
  ASSERT_NE(cafe, nullptr);
  EXPECT_EQ(cafe->state, kSpriteImage);
  EXPECT_EQ(cafe->pixelSize, (Vec2<int32_t>{14, 14}));
  EXPECT_EQ(cafe->scale, 1.0f);
  sprite_t* dot = FindStylesheetSprite(sheet, "dot");
  ASSERT_NE(dot, nullptr);
  EXPECT_EQ(dot->size, (Vec2<float>{6, 4}));
  EXPECT_EQ(FindStylesheetSprite(sheet, "shield_3"), nullptr);

  EXPECT_EQ(sheet->strings.at("en").at("title"), "Standard");
  EXPECT_EQ(sheet->strings.at("en").at("legend.roads"), "Roads");
  EXPECT_EQ(sheet->strings.at("de").at("title"), "Standard (de)");

  // Every kept record once in the set, linked to the stylesheet; the discarded rule's
  // record is not among them.
  EXPECT_EQ(sheet->symbolizers.size(), 9u);
  // Three records come from the overlay (point, text, point) and six from tile (one polygon, four
  // lines, one text), which makes the nine.
  for (symbolizer_t* record : sheet->symbolizers) EXPECT_EQ(record->stylesheet, sheet);

  // The times differ on each run, so the pattern fixes their form and not their value. The tile
  // count is 2 for water and roads, the frame count 1 for pois in the overlay.
  EXPECT_THAT(report, MatchesRegex("Load Stylesheet  \\(.*/style.mbs\\)\n"
                                   "  Parse:                  \\[[0-9]+\\.[0-9]{6} ms\\]\n"
                                   "  Optimize:               \\[[0-9]+\\.[0-9]{6} ms\\]\n"
                                   "  Tile Style Count:        2\n"
                                   "  Frame Style Count:       1\n"));
  Free(sheet);
}

// The same style is built twice from two files, to compare order numbers within one stylesheet and
// serials between the two.
TEST_F(StylesheetTest, OrderAndSerialRankRecordsByStyleThenFileOrder) {
  stylesheet_t* first = Build(Write(ReferenceStyle()), schema_, 1);
  stylesheet_t* second = Build(Write(ReferenceStyle(), "again.mbs"), schema_, 1);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);

  // Within a group: style order first, then file order; orders restart in each group.
  std::vector<const symbolizer_t*> records;
  // A rule is entered at each zoom level it covers, so the walk meets the same record many times.
  // The search keeps the first meeting and leaves the records in the order they were reached.
  for (const style_t* style : first->tileGroup->styles)
    for (int z = 0; z < kStyleZoomLevels; ++z)
      for (const style_rule_t* rule : style->rulesByZoom[z])
        for (const symbolizer_t* s = rule->symbolizers; s; s = s->next)
          if (std::find(records.begin(), records.end(), s) == records.end()) records.push_back(s);
  std::vector<int> orders;
  for (const symbolizer_t* s : records) orders.push_back(s->order);
  // The water polygon has order 0, and the five records of roads share order 1: the motorway line,
  // the casing, the fill, the text and the fallback line.
  EXPECT_EQ(orders, (std::vector<int>{0, 1, 1, 1, 1, 1}));
  // pois is the first style of its own group, so its order is 0 again, the same as water has in
  // the tile group.
  const style_t* pois = first->overlayGroup->styles[0];
  EXPECT_EQ(pois->rulesByZoom[14][0]->symbolizers->order, 0);
  EXPECT_TRUE(pois->overlay);
  EXPECT_FALSE(first->tileGroup->styles[0]->overlay);

  // The second stylesheet's serials all follow the first's.
  uint32_t firstMax = 0, secondMin = UINT32_MAX;
  // The set is not relied on for any order, so the extremes are searched for. Comparing the
  // smallest of one with the largest of the other covers every pair.
  for (const symbolizer_t* s : first->symbolizers) firstMax = std::max(firstMax, s->serial);
  for (const symbolizer_t* s : second->symbolizers) secondMin = std::min(secondMin, s->serial);
  EXPECT_GT(secondMin, firstMax);
  Free(first);
  Free(second);
}

// A level counts when its denominator is at least the lower limit and below the upper one, for
// both the style and the rule.
TEST_F(StylesheetTest, ZoomRangesAreHalfOpenUnsignedComparisons) {
  // In the first row 279541133 is D(1) + 1, so zoom 1 falls below the lower limit and zoom 0 alone
  // remains. In the last row 0xffffffff would be -1 in a signed comparison and cover nothing, but
  // unsigned it covers all levels.
  struct Row {
    uint32_t styleMin, styleMax, ruleMin, ruleMax;
    const char* zooms;
  } rows[] = {
      {279541133, 559082265, 0, 790661720, "z0"},
      {0, 1067, 0, 790661720, "z19"},
      {0, 559082265, 0, 1066, ""},  // 1066 is not below 1066
      {0, 559082265, 0, 1067, "z19"},
      {0, 559082265, 1091957, 17471321, "z5-9"},
      {0, 0, 0, 790661720, ""},  // a style without a range covers nothing
      {0, 0xffffffff, 0, 0xffffffff, "z0-19"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.zooms);
    mbs::MBS file;
    mbs::StyleGroup* group = file.add_groups();
    group->set_name("tile");
    AddLine(AddRule(AddStyle(group, "s", "way", row.styleMin, row.styleMax), row.ruleMin, row.ruleMax), 1);
    stylesheet_t* sheet = Build(Write(file), schema_, 1);
    ASSERT_NE(sheet, nullptr);
    // A style that ends up without rules still appears in the dump, with order -1 and no rule
    // lines.
    std::string expected = "group tile #000000/1\n  style s way order-1\n";
    if (*row.zooms) expected = "group tile #000000/1\n  style s way order0\n    rule 0 " + std::string(row.zooms);
    std::string dump = Dump(sheet);
    EXPECT_EQ(dump.substr(0, expected.size()), expected);
    // A rule that covers no level must not leave its record behind in the set.
    EXPECT_EQ(sheet->symbolizers.size(), *row.zooms ? 1u : 0u);
    Free(sheet);
  }
}

TEST_F(StylesheetTest, RuleWithoutRangeCoversEveryLevelOfItsStyle) {
  mbs::MBS file;
  mbs::StyleGroup* group = file.add_groups();
  group->set_name("tile");
  // The lower limit is included and the upper one is not, so D(12) takes in zoom 12 as it stands
  // while D(8) needs the + 1 to take in zoom 8.
  mbs::Style* style = AddStyle(group, "s", "way", D(12), D(8) + 1);
  // The rule is added directly, without AddRule, so that both of its limits stay unset and not
  // merely zero.
  AddLine(style->add_rules(), 1);
  stylesheet_t* sheet = Build(Write(file), schema_, 1);
  ASSERT_NE(sheet, nullptr);
  EXPECT_THAT(Dump(sheet), HasSubstr("rule 0 z8-12 count5:"));
  Free(sheet);
}

TEST_F(StylesheetTest, GroupNamesAreExactAndLaterGroupsTakeTheirPlace) {
  mbs::MBS file;
  // Four groups under three distinct names: "Tile" differs by case and stays a group of its own,
  // while the second "tile" replaces the first.
  for (const char* name : {"Tile", "tile", "overlay", "tile"}) {
    mbs::StyleGroup* group = file.add_groups();
    group->set_name(name);
    AddLine(AddRule(AddStyle(group, std::string(name) + "-style", "way", 0, 559082265), 0, 790661720), 1);
  }
  // Red marks the last "tile" group, so the background tells which of the two the stylesheet kept.
  file.mutable_groups(3)->mutable_background()->set_r(1);
  stylesheet_t* sheet = Build(Write(file), schema_, 1);
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->groups.size(), 3u);
  ASSERT_NE(sheet->tileGroup, nullptr);
  EXPECT_EQ(sheet->tileGroup->background.r, 1.0f);
  EXPECT_NE(FindStyleGroup(sheet, "Tile"), sheet->tileGroup);
  Free(sheet);
}

// Regression: a group displaced by a later group of the same name left its records in the
// symbolizer set, where the map view would bind sprites through them.
TEST_F(StylesheetTest, DisplacedGroupLeavesNoRecordInTheSet) {
  mbs::MBS file;
  for (int i = 0; i < 2; ++i) {
    mbs::StyleGroup* group = file.add_groups();
    group->set_name("overlay");
    mbs::Rule* rule = AddRule(AddStyle(group, "pois", "poi", 0, 559082265), 0, 790661720);
    // The sprite names differ between the two groups, so the surviving record shows which group it
    // came from.
    AddPoint(rule, i == 0 ? "old" : "new");
  }
  stylesheet_t* sheet = Build(Write(file), schema_, 1);
  ASSERT_NE(sheet, nullptr);
  ASSERT_EQ(sheet->symbolizers.size(), 1u);
  // Reading the record would be a use after free under ASan if it had been destroyed.
  auto* point = static_cast<point_symbolizer_t*>(*sheet->symbolizers.begin());
  EXPECT_STREQ(point->spriteName, "new");
  // The set and the rule must lead to the same object, since the set is a second way to reach
  // records that the rules hold.
  EXPECT_EQ(sheet->overlayGroup->styles[0]->rulesByZoom[0][0]->symbolizers, point);
  Free(sheet);
}

// One file is built at scales 2 and 3, which shows both the choice between duplicates and what
// happens when no sprite matches.
TEST_F(StylesheetTest, SpritesOfOtherScalesAreLeftOutAndLaterDuplicatesWin) {
  mbs::MBS file;
  AddSprite(&file, "icon", 1, 10, 10);
  AddSprite(&file, "icon", 2, 20, 20);
  AddSprite(&file, "icon", 2, 24, 24);
  // This sprite has the scale of the first build, so it is left out because its data is no PNG.
  // The build goes on without it.
  mbs::Sprite* broken = file.add_sprites();
  broken->set_name("broken");
  broken->set_scale(2);
  broken->set_png("not a png");
  mbs::StringMap* table = file.add_strings();
  table->set_name("t");
  for (const char* value : {"first", "second"}) {
    mbs::StringEntry* entry = table->add_entries();
    entry->set_key("k");
    entry->set_value(value);
  }
  std::string path = Write(file);

  stylesheet_t* atTwo = Build(path, schema_, 2);
  ASSERT_NE(atTwo, nullptr);
  ASSERT_EQ(atTwo->sprites.size(), 1u);
  // The size is in pixels divided by the scale: 24 / 2 = 12. The earlier sprite of 20 pixels would
  // have given 10.
  EXPECT_EQ(FindStylesheetSprite(atTwo, "icon")->pixelSize, (Vec2<int32_t>{24, 24}));
  EXPECT_EQ(FindStylesheetSprite(atTwo, "icon")->size, (Vec2<float>{12, 12}));
  EXPECT_EQ(atTwo->strings.at("t").at("k"), "second");
  Free(atTwo);

  // No sprite has scale 3, and the build does not fall back on another scale. It succeeds with an
  // empty table.
  stylesheet_t* atThree = Build(path, schema_, 3);
  ASSERT_NE(atThree, nullptr);
  EXPECT_TRUE(atThree->sprites.empty());
  Free(atThree);
}

// An empty message is valid and must be told apart from a file that could not be read, which gives
// null.
TEST_F(StylesheetTest, EmptyFileIsAStylesheetWithoutGroups) {
  std::string report;
  stylesheet_t* sheet = Build(Write(mbs::MBS()), schema_, 1, &report);
  ASSERT_NE(sheet, nullptr);
  EXPECT_TRUE(sheet->groups.empty());
  EXPECT_EQ(sheet->tileGroup, nullptr);
  EXPECT_EQ(sheet->overlayGroup, nullptr);
  // The three lines are the heading, the parse time and the optimise time. The style counts are
  // left out because neither group exists.
  EXPECT_EQ(std::count(report.begin(), report.end(), '\n'), 3);
  EXPECT_THAT(report, testing::Not(HasSubstr("Count")));
  Free(sheet);
}

// Regression: a missing or unreadable file read as zero bytes and built an empty
// stylesheet, reporting success.
TEST_F(StylesheetTest, MissingOrUnreadableFileFailsTheBuild) {
  // The four paths fail in different ways: two name nothing, one is a folder, and one is a gzip
  // file that breaks off.
  std::string corruptGzip = dir_.file("corrupt.mbs.gz");
  {
    std::string bytes = testsupport::ReadFile(Write(ReferenceStyle(), "whole.mbs"));
    // The stream compresses because of the .gz extension. Cutting the finished file in half keeps
    // a valid beginning, so the error shows up while reading and not on opening.
    base::FileStream* stream = base::OpenFileStream(corruptGzip.c_str(), "wb");
    ASSERT_NE(stream, nullptr);
    stream->write(stream, bytes.data(), bytes.size());
    stream->close(stream);
    std::string gz = testsupport::ReadFile(corruptGzip);
    testsupport::WriteFile(corruptGzip, gz.substr(0, gz.size() / 2));
  }
  std::filesystem::create_directories(dir_.file("folder.mbs"));
  for (std::string path :
       {dir_.file("missing.mbs"), dir_.file("missing.mbs.gz"), dir_.file("folder.mbs"), corruptGzip}) {
    SCOPED_TRACE(path);
    std::string report;
    EXPECT_EQ(Build(path, schema_, 1, &report), nullptr);
    // The comparison is exact, so the failure line must be the whole report, without a heading or
    // times before it.
    EXPECT_EQ(report, "Failed to load stylesheet: " + path + "\n");
  }
}

// The file exists and can be read, so here the failure comes from parsing. The caller gets the
// same null and the same message as for a missing file.
TEST_F(StylesheetTest, FileThatDoesNotParseFailsTheBuild) {
  std::string path = dir_.file("junk.mbs");
  testsupport::WriteFile(path, "\x0a\xff\xff\xff\xff\x0f");
  std::string report;
  EXPECT_EQ(Build(path, schema_, 1, &report), nullptr);
  EXPECT_EQ(report, "Failed to load stylesheet: " + path + "\n");
  EXPECT_EQ(BuildStylesheet(nullptr, 1), nullptr);
}

// The compression is recognised from the last extension, and the second name shows that the type
// before it may be in capitals.
TEST_F(StylesheetTest, GzipAndXzFilesAreReadByTheirExtension) {
  std::string plain = testsupport::ReadFile(Write(ReferenceStyle()));
  for (const char* name : {"style.mbs.gz", "style.MBS.xz"}) {
    SCOPED_TRACE(name);
    std::string path = dir_.file(name);
    base::FileStream* stream = base::OpenFileStream(path.c_str(), "wb");
    ASSERT_NE(stream, nullptr);
    stream->write(stream, plain.data(), plain.size());
    // Compressed data is completed when the stream closes, so the file must not be read before
    // this and the result of closing counts as part of writing.
    ASSERT_EQ(stream->close(stream), 0);
    stylesheet_t* sheet = Build(path, schema_, 1);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->groups.size(), 2u);
    Free(sheet);
  }
}

// Regression: an unknown data source whose kind is not "poi", "way" or "rel" went to the
// director's registration, which ends the process. Later the refused style vanished,
// shifting the order numbers of the styles after it and missing from name lookups.
TEST_F(StylesheetTest, UnknownSourceOfUnknownKindIsRefusedAndTheRestBuilds) {
  // Three styles cover the cases: an unknown source with an unusable kind, an unknown source with
  // a usable kind, and a source that is already registered.
  mbs::MBS file;
  mbs::StyleGroup* group = file.add_groups();
  group->set_name("tile");
  mbs::Style* bad = AddStyle(group, "bad", "style_test_mystery_source", 0, 559082265);
  bad->set_source_kind("node");
  AddLine(AddRule(bad, 0, 790661720), 1);
  mbs::Style* fresh = AddStyle(group, "fresh", "style_test_new_ways", 0, 559082265);
  // The kind is accepted in capitals, and the new source is then registered with kind 1, as
  // checked below.
  fresh->set_source_kind("WAY");
  AddLine(AddRule(fresh, 0, 790661720), 2);
  mbs::Style* known = AddStyle(group, "known", "poi", 0, 559082265);
  known->set_source_kind("nonsense");  // not looked at for a registered source
  AddPoint(AddRule(known, 0, 790661720), "x");

  stylesheet_t* sheet = Build(Write(file), schema_, 1);
  ASSERT_NE(sheet, nullptr);
  // The refused style stays in the list as disabled with order -1 but still uses up its position,
  // so the next styles have orders 1 and 2.
  EXPECT_EQ(Dump(sheet),
            "group tile #000000/1\n"
            "  style bad - order-1 disabled\n"
            "  style fresh style_test_new_ways order1\n"
            "    rule 0 z0-19 count20: line(2 #000000/1 cap0 join0)\n"
            "  style known poi order2\n"
            "    rule 0 z0-19 count20: point(x)\n");
  // A refused source must leave no entry behind. find_ds takes just a name and no stylesheet, so
  // an entry would be visible outside this build.
  EXPECT_EQ(find_ds("style_test_mystery_source"), nullptr);
  ASSERT_NE(find_ds("style_test_new_ways"), nullptr);
  EXPECT_EQ(find_ds("style_test_new_ways")->kind, 1);
  Free(sheet);
}

TEST_F(StylesheetTest, FiltersThatDoNotCompileLeaveNoFilter) {
  mbs::MBS file;
  mbs::StyleGroup* group = file.add_groups();
  group->set_name("tile");
  // The style's filter ends before its right-hand value, and the first rule names a key the schema
  // lacks. The second rule has a good filter, to show that the errors do not spread.
  mbs::Style* style = AddStyle(group, "s", "way", 0, 559082265, "[highway] = ");
  AddLine(AddRule(style, 0, 790661720, "[no_such_key_here]"), 1);
  AddLine(AddRule(style, 0, 790661720, "[highway]"), 2);
  // The filter errors go to standard error and not to the build report, so the capture must start
  // before the build and be ended after it.
  testing::internal::CaptureStderr();
  stylesheet_t* sheet = Build(Write(file), schema_, 1);
  std::string errors = testing::internal::GetCapturedStderr();
  ASSERT_NE(sheet, nullptr);
  EXPECT_THAT(errors, HasSubstr("error: "));
  // Neither the style nor rule 0 shows the word filter, yet both are kept: a filter that fails to
  // compile does not remove what it belonged to.
  EXPECT_THAT(Dump(sheet), HasSubstr("  style s way order0\n    rule 0 z0-19 count20: line"));
  EXPECT_THAT(Dump(sheet), HasSubstr("    rule 1 z0-19 count20 filter: line"));
  Free(sheet);
}

// Regression: two builds at once shared the serial counter without a guard, so the
// records of one stylesheet could interleave with another's.
TEST_F(StylesheetTest, ConcurrentBuildsDoNotInterleave) {
  std::string path = Write(ReferenceStyle());
  // Each thread writes its own element, so the results need no lock. Starting from null makes a
  // failed build visible.
  stylesheet_t* sheets[4] = {};
  {
    std::vector<std::thread> threads;
    for (stylesheet_t*& sheet : sheets)
      threads.emplace_back([&sheet, &path, this] {
        // Each thread has its own loader, while the path and the schema are shared by all four.
        // The lambda's reference leads to the array element, so it stays valid after the loop
        // moves on.
        std::unique_ptr<StyleLoader> loader = StyleLoader::Create(path, schema_);
        sheet = BuildStylesheet(loader.get(), 1);
      });
    // Joining comes before the sheets are read and before the path goes out of scope.
    for (std::thread& thread : threads) thread.join();
  }
  for (stylesheet_t* sheet : sheets) {
    ASSERT_NE(sheet, nullptr);
    // Every rule record, including the discarded one, took a serial: 10 consecutive ones.
    uint32_t low = UINT32_MAX, high = 0;
    for (const symbolizer_t* s : sheet->symbolizers) {
      low = std::min(low, s->serial);
      high = std::max(high, s->serial);
    }
    // The nine kept records span ten numbers because the discarded record's serial lies between
    // them. A serial taken by another build in the middle would widen the span.
    EXPECT_EQ(high - low, 9u);
    Free(sheet);
  }
}

// The test creates none of these files, so the choice must rest on the path alone.
TEST_F(StylesheetTest, LoaderIsChosenByTypeExtension) {
  struct Row {
    const char* path;
    bool loader;
  } rows[] = {
      {"a/style.mbs", true}, {"style.mbs.gz", true}, {"STYLE.MBS.GZ", true},   {"x.mbs.xz", true}, {"x.mbs.bz2", true},
      {"style.json", false}, {"style.gz", false},    {"dir.mbs/style", false}, {"mbs", false},     {"", false},
  };
  // A compression extension is taken off first and the one before it decides: "style.mbs.gz" has a
  // loader, "style.gz" has no type left. An extension on a folder, as in "dir.mbs/style", does not
  // count.
  for (const Row& row : rows) {
    std::unique_ptr<StyleLoader> loader = StyleLoader::Create(row.path, schema_);
    EXPECT_EQ(loader != nullptr, row.loader) << row.path;
    if (loader) {
      EXPECT_EQ(loader->path(), row.path);
      EXPECT_EQ(loader->metadataSet(), schema_);
    }
  }
}

TEST_F(StylesheetTest, WriteGivesBackTheFileItLoaded) {
  mbs::MBS file = ReferenceStyle();
  // A field of a number the schema does not know survives.
  file.mutable_groups(0)->mutable_unknown_fields()->append("\xf8\x06\x2a", 3);  // field 111 = 42
  std::string original = file.SerializeAsString();
  std::string source = dir_.file("source.mbs");
  testsupport::WriteFile(source, original);

  // load is called directly, because a full build would drop the message that write needs.
  MBSStyleLoader reader(source, schema_);
  stylesheet_t* loaded = reader.load();
  ASSERT_NE(loaded, nullptr);
  ASSERT_NE(loaded->message, nullptr);
  for (const char* name : {"copy.mbs", "copy.mbs.gz"}) {
    std::string copy = dir_.file(name);
    MBSStyleLoader(copy, schema_).write(loaded);
    char* bytes = nullptr;
    // ReadWholeFile undoes the compression by the extension, so both copies must equal the
    // original bytes. The buffer it hands over is released with free.
    size_t size = base::ReadWholeFile(&bytes, copy.c_str(), "rb");
    EXPECT_EQ(std::string(bytes, size), original) << name;
    free(bytes);
  }
  // testsupport::ReadFile gives the bytes as stored, so a difference here shows that the copy
  // really was compressed.
  EXPECT_NE(testsupport::ReadFile(dir_.file("copy.mbs.gz")), original);  // compressed

  // Nothing to write once the build has dropped the message; a folder cannot be opened.
  MBSStyleLoader(dir_.file("nowhere/x.mbs"), schema_).write(loaded);
  // The missing folder is not created, and the call returns without ending the process.
  EXPECT_FALSE(std::filesystem::exists(dir_.file("nowhere/x.mbs")));
  FreeStylesheet(loaded);
}

}  // namespace
