#include "mapview/LabelLayout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "base/CollisionDetector.h"
#include "style/Symbolizers.h"

namespace {

using pf::Box;

Box B(float x0, float y0, float x1, float y1) { return {{{x0, y0}, {x1, y1}}}; }

TEST(CollisionDetectorTest, ClosedBoxesAndTheWidestBoxBoundTheWalk) {
  base::CollisionDetector<Bounds2<float>> detector;
  detector.Insert(B(0, 0, 100, 10));  // wide: the walk must reach it from far right
  detector.Insert(B(200, 0, 210, 10));
  detector.Insert(B(150, 0, 160, 10));
  ASSERT_EQ(detector.size(), 3u);
  EXPECT_EQ(detector.widest(), 100);
  // Kept sorted by maximum x.
  EXPECT_EQ(detector.elements()[0].max().x, 100);
  EXPECT_EQ(detector.elements()[1].max().x, 160);
  EXPECT_EQ(detector.elements()[2].max().x, 210);
  struct Row {
    Box query;
    bool collides;
  } rows[] = {
      {B(100, 10, 120, 20), true},    // touches a corner
      {B(101, 0, 149, 10), false},    // between
      {B(50, -5, 60, -0.5f), false},  // below the wide box
      {B(-20, 5, -1, 6), false},     {B(-20, 5, 0, 6), true}, {B(205, 5, 300, 6), true}, {B(211, 0, 300, 10), false},
  };
  for (const Row& row : rows)
    EXPECT_EQ(detector.Test(row.query), row.collides)
        << row.query.min().x << "," << row.query.min().y << " " << row.query.max().x << "," << row.query.max().y;
  detector.clear();
  EXPECT_TRUE(detector.empty());
  EXPECT_EQ(detector.widest(), 0);
  EXPECT_FALSE(detector.Test(B(0, 0, 300, 300)));
}

TEST(CollisionDetectorTest, UnsignedLimitSaturatesAtTheTopOfTheRange) {
  base::CollisionDetector<Bounds2<unsigned int>> detector;
  detector.Insert({{{UINT_MAX - 10, 0}, {UINT_MAX, 10}}});
  detector.Insert({{{0, 0}, {20, 10}}});
  // q.max.x + widest would wrap around to a small limit and miss the box.
  EXPECT_TRUE(detector.Test({{{UINT_MAX - 5, 5}, {UINT_MAX - 1, 6}}}));
  EXPECT_FALSE(detector.Test({{{30, 0}, {UINT_MAX - 11, 10}}}));
}

// Synthetic metrics: letters advance 10 with the box (0, -2)-(8, 8), the blank advances 4;
// ascender 10 and descender -3 give lines 13 pixels high.
label_text_t Text(const std::string& text) {
  label_text_t t;
  t.ascender = 10;
  t.descender = -3;
  t.text = text;
  for (char ch : text) {
    label_text_t::glyph_t g;
    g.codePoint = static_cast<unsigned char>(ch);
    if (ch == ' ') {
      g.advanceX = 4;
    } else {
      g.advanceX = 10, g.minX = 0, g.minY = -2, g.maxX = 8, g.maxY = 8;
    }
    t.width += g.advanceX;
    t.glyphs.push_back(g);
  }
  t.lineHeight = 13;
  return t;
}

struct Finder {
  pf::LabelCollisionDetector detector;
  Box bounds = B(-1000, -1000, 1000, 1000);
  pf::PlacementFinder finder{&detector, &bounds};
};

std::vector<float> LineStarts(const pf::LabelPlacement& placement, std::vector<float>* baselines) {
  std::vector<float> starts;
  float lastY = 1e9f;
  for (const auto& g : placement.glyphs)
    if (g.position.y != lastY) {
      starts.push_back(g.position.x);
      baselines->push_back(g.position.y);
      lastY = g.position.y;
    }
  return starts;
}

TEST(LabelLayoutTest, WrappingByWidthRatioAndWrapBefore) {
  struct Row {
    const char* name;
    uint32_t wrapWidth, wrapRatio;
    bool wrapBefore;
    std::vector<float> lineWidths;  // left edges of centred lines are -width / 2
    float blockWidth;
  } rows[] = {
      {"no wrap width", 0, 0, false, {128}, 128},
      {"fits", 200, 0, false, {128}, 128},
      // The word that crosses the width stays on its line.
      {"after", 50, 0, false, {84, 40}, 84},
      {"before", 50, 0, true, {40, 40, 40}, 40},
      // Ratio 2: two lines of 64 are still 2.46 times as wide as high, three are not.
      {"ratio", 50, 2, false, {40, 40, 40}, 40},
      // A low label within the ratio stays on one line however wide.
      {"within ratio", 50, 20, false, {128}, 128},
  };
  {
    // A newline always breaks, wrap width or not.
    Finder f;
    label_text_t t = Text("aaaa\nbb");
    text_symbolizer_t s{};
    pf::LabelLayout layout(&t, s, 1);
    ASSERT_TRUE(pf::PlaceAtPoint(f.finder, layout, {0, 0}, 0, 0, 0));
    std::vector<float> baselines;
    EXPECT_EQ(LineStarts(layout.placements[0], &baselines), (std::vector<float>{-20, -10}));
    EXPECT_EQ(layout.placements[0].glyphs.size(), 6u);
  }
  for (const Row& row : rows) {
    Finder f;
    label_text_t t = Text("aaaa bbbb cccc");
    text_symbolizer_t s{};
    s.wrapWidth = row.wrapWidth;
    s.wrapRatio = row.wrapRatio;
    s.wrapBefore = row.wrapBefore;
    s.wrapCharacter = ' ';
    pf::LabelLayout layout(&t, s, 1);
    ASSERT_TRUE(pf::PlaceAtPoint(f.finder, layout, {100, 100}, pf::AlignmentWord(0, 0, 0), 0, 0)) << row.name;
    ASSERT_EQ(layout.placements.size(), 1u);
    std::vector<float> baselines;
    const std::vector<float> starts = LineStarts(layout.placements[0], &baselines);
    ASSERT_EQ(starts.size(), row.lineWidths.size()) << row.name;
    for (size_t i = 0; i < starts.size(); ++i) EXPECT_FLOAT_EQ(starts[i], -row.lineWidths[i] / 2) << row.name;
    EXPECT_FLOAT_EQ(t.width, row.blockWidth) << row.name;
    EXPECT_FLOAT_EQ(t.lineHeight, 13.f * static_cast<float>(starts.size())) << row.name;
    // Break glyphs are not placed.
    const size_t blanks = row.lineWidths.size() - 1;
    EXPECT_EQ(layout.placements[0].glyphs.size(), 14 - blanks) << row.name;
    EXPECT_EQ(layout.pendingBoxes.size(), 14 - blanks) << row.name;
  }
}

TEST(LabelLayoutTest, VerticalAlignmentJustificationAndLineSpacing) {
  struct Row {
    uint32_t vertical, justification;
    float firstBaseline;
    float start0, start1;  // lines of 84 and 40
  } rows[] = {
      // Block of two lines of 13 with 5 between: 31 high.
      {0, 0, -10, -42, -20},
      {3, 2, -10, -42, -20},
      {1, 1, 31 - 10, -42, -42},
      {2, 3, 15.5f - 10, -42, 2},
  };
  for (const Row& row : rows) {
    Finder f;
    label_text_t t = Text("aaaa bbbb cccc");
    text_symbolizer_t s{};
    s.wrapWidth = 50;
    s.wrapCharacter = ' ';
    s.displacement = {0, 0};
    pf::LabelLayout layout(&t, s, 1);
    ASSERT_TRUE(
        pf::PlaceAtPoint(f.finder, layout, {0, 0}, pf::AlignmentWord(row.vertical, 1, row.justification), 5, 0));
    std::vector<float> baselines;
    const std::vector<float> starts = LineStarts(layout.placements[0], &baselines);
    ASSERT_EQ(starts.size(), 2u);
    EXPECT_FLOAT_EQ(baselines[0], row.firstBaseline) << row.vertical;
    EXPECT_FLOAT_EQ(baselines[1], row.firstBaseline - 18) << row.vertical;
    EXPECT_FLOAT_EQ(starts[0], row.start0) << row.justification;
    EXPECT_FLOAT_EQ(starts[1], row.start1) << row.justification;
    EXPECT_FLOAT_EQ(t.lineHeight, 31);
  }
}

TEST(LabelLayoutTest, DisplacementCharacterSpacingAndGlyphBoxes) {
  Finder f;
  label_text_t t = Text("ab");
  text_symbolizer_t s{};
  s.displacement = {2, 3};
  pf::LabelLayout layout(&t, s, 2);  // displacement doubles
  ASSERT_TRUE(pf::PlaceAtPoint(f.finder, layout, {100, 50}, 0, 0, 4));
  const pf::LabelPlacement& p = layout.placements[0];
  EXPECT_FLOAT_EQ(p.origin.x, 100);
  // Width 10 + 4 + 10 = 24, centred, moved by 4.
  EXPECT_FLOAT_EQ(p.glyphs[0].position.x, 4 - 12);
  EXPECT_FLOAT_EQ(p.glyphs[1].position.x, 4 - 12 + 14);
  EXPECT_FLOAT_EQ(p.glyphs[0].position.y, 6 - 10);
  ASSERT_EQ(layout.pendingBoxes.size(), 2u);
  // The box spans the advance and the ascender and descender.
  EXPECT_EQ(layout.pendingBoxes[0], B(92, 50 + 6 - 10 - 3, 102, 50 + 6));
  pf::CommitLabels(f.finder, layout);
  EXPECT_TRUE(layout.pendingBoxes.empty());
  EXPECT_EQ(f.detector.size(), 2u);
}

TEST(LabelLayoutTest, MinimumDistanceAppliesToTheSameTextAndPaddingToAll) {
  struct Row {
    const char* second;
    float gap;
    bool placed;
  } rows[] = {
      {"ab", 30, false},                                         // same text within 50
      {"cd", 30, true},    {"ab", 51, true}, {"cd", 10, false},  // padded boxes touch
      {"cd", 10.5f, true},
  };
  for (const Row& row : rows) {
    Finder f;
    text_symbolizer_t s{};
    s.minimumDistance = 50;
    s.minimumPadding = 10;
    label_text_t first = Text("ab");
    pf::LabelLayout a(&first, s, 1);
    ASSERT_TRUE(pf::PlaceAtPoint(f.finder, a, {0, 0}, 0, 0, 0));
    pf::CommitLabels(f.finder, a);
    label_text_t second = Text(row.second);
    pf::LabelLayout b(&second, s, 1);
    // The first label spans x -10..10; the second is 20 wide.
    EXPECT_EQ(pf::PlaceAtPoint(f.finder, b, {10 + row.gap + 10, 0}, 0, 0, 0), row.placed)
        << row.second << " at " << row.gap;
  }
}

TEST(LabelLayoutTest, AllOrNothingWhenOneGlyphCollides) {
  Finder f;
  f.detector.Insert({B(9, -5, 12, 5), "other"});  // under the last glyph only
  label_text_t t = Text("abc");
  text_symbolizer_t s{};
  pf::LabelLayout layout(&t, s, 1);
  EXPECT_FALSE(pf::PlaceAtPoint(f.finder, layout, {0, 0}, 0, 0, 0));
  EXPECT_TRUE(layout.placements.empty());
  EXPECT_TRUE(layout.pendingBoxes.empty());
  pf::CommitLabels(f.finder, layout);
  EXPECT_EQ(f.detector.size(), 1u);
  // With overlap allowed the same label goes in.
  layout.allowOverlap = true;
  EXPECT_TRUE(pf::PlaceAtPoint(f.finder, layout, {0, 0}, 0, 0, 0));
  // Avoiding edges keeps it inside the bounds.
  f.bounds = B(-14, -100, 100, 100);
  layout.avoidEdges = true;
  EXPECT_FALSE(pf::PlaceAtPoint(f.finder, layout, {0, 0}, 0, 0, 0));
  f.bounds = B(-15, -100, 100, 100);
  EXPECT_TRUE(pf::PlaceAtPoint(f.finder, layout, {0, 0}, 0, 0, 0));
}

TEST(LabelLayoutTest, CopiesAlongALineWithFixedBoxes) {
  struct Row {
    std::vector<Vec2<float>> line;
    uint32_t spacing;
    bool odd;
    std::vector<float> xs;
  } rows[] = {
      {{{0, 0}, {60, 0}, {100, 0}}, 30, false, {100.f / 6, 50, 500.f / 6}},
      {{{0, 0}, {100, 0}}, 25, false, {12.5f, 37.5f, 62.5f, 87.5f}},
      {{{0, 0}, {100, 0}}, 25, true, {100.f / 6, 50, 500.f / 6}},
      {{{0, 0}, {100, 0}}, 0, false, {50}},
      {{{7, 0}, {7, 0}}, 25, false, {7}},  // no length: once at the first point
      {{}, 25, false, {}},
  };
  for (const Row& row : rows) {
    Finder f;
    label_text_t t = Text("7");
    shield_symbolizer_t s{};
    s.spacing = row.spacing;
    s.oddCount = row.odd;
    pf::LabelLayout layout(&t, s, true, 16, 12, 1);
    pf::PlaceAlongLine(f.finder, layout, row.line);
    ASSERT_EQ(layout.placements.size(), row.xs.size()) << row.spacing;
    for (size_t i = 0; i < row.xs.size(); ++i) {
      EXPECT_NEAR(layout.placements[i].origin.x, row.xs[i], 1e-4) << row.spacing;
      // The fixed box is centred on the copy's origin.
      EXPECT_NEAR(layout.pendingBoxes[i].min().x, row.xs[i] - 8, 1e-4);
      EXPECT_NEAR(layout.pendingBoxes[i].max().y, 6, 1e-4);
    }
  }
}

// The code points in placement order.
std::string Codes(const pf::LabelPlacement& p) {
  std::string s;
  for (const auto& g : p.glyphs) s += static_cast<char>(g.codePoint);
  return s;
}

TEST(LabelLayoutTest, PathLabelReadsLeftToRightEitherWay) {
  const Vec2<float> rightward[] = {{0, 50}, {200, 50}};
  const Vec2<float> leftward[] = {{200, 50}, {0, 50}};
  for (const Vec2<float>* path : {rightward, leftward}) {
    Finder f;
    label_text_t t = Text("abc");
    text_symbolizer_t s{};
    pf::LabelLayout layout(&t, s, 1);
    pf::PlaceOnPath(f.finder, layout, path, 2);
    ASSERT_EQ(layout.placements.size(), 1u);
    const pf::LabelPlacement& p = layout.placements[0];
    const bool reversed = path == leftward;
    EXPECT_EQ(Codes(p), reversed ? "cba" : "abc");
    // Drawn upright, 85 pixels from the left, the middle of the text on the line.
    for (const auto& g : p.glyphs) {
      EXPECT_FLOAT_EQ(g.transform[0], 1);
      EXPECT_FLOAT_EQ(g.transform[3], 1);
      const float x = p.origin.x + g.position.x;
      EXPECT_FLOAT_EQ(x, 85.f + 10.f * static_cast<float>(g.codePoint - 'a'));
      EXPECT_FLOAT_EQ(p.origin.y + g.position.y, 50 - 3.5f);
    }
    EXPECT_EQ(p.cursor, 0u);
    // Committed at once.
    EXPECT_TRUE(layout.pendingBoxes.empty());
    EXPECT_EQ(f.detector.size(), 3u);
  }
}

TEST(LabelLayoutTest, PathLabelsFollowBendsWithinTheTurnLimit) {
  // Two legs of 50 at a right angle; a text of 6 letters must cross the corner.
  const Vec2<float> corner[] = {{0, 0}, {50, 0}, {50, 50}};
  for (float limit : {0.f, 0.15224099f}) {
    Finder f;
    label_text_t t = Text("abcdef");
    text_symbolizer_t s{};
    s.maxAngleThreshold = limit;
    pf::LabelLayout layout(&t, s, 1);
    pf::PlaceOnPath(f.finder, layout, corner, 3);
    EXPECT_EQ(layout.placements.size(), limit > 0 ? 0u : 1u) << limit;
    if (!layout.placements.empty()) {
      // The glyph after the corner turns upwards, its pen on the circle around the last.
      const auto& glyphs = layout.placements[0].glyphs;
      EXPECT_GT(glyphs.back().transform[1], 0.99f);
    }
  }
  // Shorter than the text: nothing.
  Finder f;
  label_text_t t = Text("abcdefghijk");
  text_symbolizer_t s{};
  pf::LabelLayout layout(&t, s, 1);
  pf::PlaceOnPath(f.finder, layout, corner, 3);
  EXPECT_TRUE(layout.placements.empty());
}

TEST(LabelLayoutTest, PathLabelsShiftWithinTheToleranceAndRepeatBySpacing) {
  const Vec2<float> path[] = {{0, 0}, {300, 0}};
  {
    Finder f;
    label_text_t t = Text("ab");
    text_symbolizer_t s{};
    s.spacing = 80;  // 300 / (20 + 80): three copies
    pf::LabelLayout layout(&t, s, 1);
    pf::PlaceOnPath(f.finder, layout, path, 2);
    ASSERT_EQ(layout.placements.size(), 3u);
    EXPECT_FLOAT_EQ(layout.placements[0].origin.x, 40);
    EXPECT_FLOAT_EQ(layout.placements[2].origin.x, 240);
    EXPECT_EQ(f.detector.size(), 6u);
  }
  {
    // Something at the middle: the label moves aside by whole steps, as little as it can.
    Finder f;
    f.detector.Insert({B(145, -20, 150, 20), "x"});
    label_text_t t = Text("ab");
    text_symbolizer_t s{};
    pf::LabelLayout layout(&t, s, 1);
    pf::PlaceOnPath(f.finder, layout, path, 2);
    ASSERT_EQ(layout.placements.size(), 1u);
    // Centred it would start at 140; tolerance 150 gives steps of 1.5, and 7 steps forward
    // clear the obstacle before 9 steps back would.
    const float start = layout.placements[0].origin.x;
    EXPECT_TRUE(start + 18 < 145 || start > 150) << start;
    EXPECT_NEAR(start, 150.5f, 1.01f);
  }
  {
    // A path whose end lies outside the bounds: nothing.
    Finder f;
    f.bounds = B(-10, -10, 200, 10);
    label_text_t t = Text("ab");
    text_symbolizer_t s{};
    pf::LabelLayout layout(&t, s, 1);
    pf::PlaceOnPath(f.finder, layout, path, 2);
    EXPECT_TRUE(layout.placements.empty());
  }
}

}  // namespace

namespace edges {

struct Label {
  std::string text;
  Vec2<float> at;  // world pixels
  // The data tile it comes from, in world pixels: tiles outside it do not see it.
  pf::Box source = {{{-1e6f, -1e6f}, {1e6f, 1e6f}}};
};

// What a tile of 100 pixels, offset in a grid of tiles, draws of the texts it sees, as
// the renderer goes: every text gathered, the edges decided, then every text again for
// the tile's inside. Each drawn text as "text@x" with x its world left side.
std::vector<std::string> Drawn(Vec2<float> offset, const std::vector<Label>& all, bool rule) {
  const pf::Box tile = {{offset, {offset.x + 100, offset.y + 100}}};
  std::vector<Label> labels;
  for (const Label& label : all) {
    if (label.source.Contains(tile.min()) && label.source.Contains(tile.max())) labels.push_back(label);
  }
  Finder f;
  pf::SeamRule seams;
  seams.begin(100);
  if (rule) f.finder.seams = &seams;
  text_symbolizer_t s{};
  std::vector<label_text_t> texts;
  for (const Label& label : labels) texts.push_back(Text(label.text));
  std::vector<std::string> drawn;
  if (rule) {
    seams.collect();
    for (size_t i = 0; i < labels.size(); ++i) {
      pf::LabelLayout layout(&texts[i], s, 1);
      const pf::Box& source = labels[i].source;
      seams.setSource({{{source.min().x - offset.x, source.min().y - offset.y},
                        {source.max().x - offset.x, source.max().y - offset.y}}});
      pf::PlaceAtPoint(f.finder, layout, {labels[i].at.x - offset.x, labels[i].at.y - offset.y}, 0, 0, 0);
    }
    seams.decide();
    seams.InsertTaken(f.detector);
    for (const pf::SeamRule::Candidate& c : seams.candidates())
      if (c.taken) drawn.push_back(c.text + "@" + std::to_string(static_cast<int>(c.bounds.min().x + offset.x)));
  }
  for (size_t i = 0; i < labels.size(); ++i) {
    pf::LabelLayout layout(&texts[i], s, 1);
    const Vec2<float> at = {labels[i].at.x - offset.x, labels[i].at.y - offset.y};
    if (!pf::PlaceAtPoint(f.finder, layout, at, 0, 0, 0)) continue;
    pf::CommitLabels(f.finder, layout);
    drawn.push_back(labels[i].text + "@" + std::to_string(static_cast<int>(at.x - 10 + offset.x)));
  }
  std::sort(drawn.begin(), drawn.end());
  return drawn;
}

std::vector<std::string> Drawn(float offset, const std::vector<Label>& labels, bool rule) {
  return Drawn(Vec2<float>{offset, 0}, labels, rule);
}

}  // namespace edges

TEST(LabelLayoutTest, TextsOverATileEdgeAreDecidedAlikeByBothTiles) {
  using edges::Label;
  // Only the left tile sees "in" (x 78..98), which it meets first and which overlaps
  // "ed" (x 95..115, over the edge at 100); only the right one sees "fa".
  const std::vector<Label> left = {{"in", {88, 50}}, {"ed", {105, 50}}, {"co", {100, 106}}};
  const std::vector<Label> right = {{"ed", {105, 50}}, {"fa", {150, 50}}};
  // Alone, each tile decides for itself: the left one refuses what the right one draws.
  EXPECT_EQ(edges::Drawn(0, left, false), (std::vector<std::string>{"co@90", "in@78"}));
  EXPECT_EQ(edges::Drawn(100, right, false), (std::vector<std::string>{"ed@95", "fa@140"}));
  // Decided at the edge first, both draw it whole and the inside makes way; the text
  // over a corner (x 90..110, y 93..106) would need four tiles to agree and is left out.
  EXPECT_EQ(edges::Drawn(0, left, true), (std::vector<std::string>{"ed@95"}));
  EXPECT_EQ(edges::Drawn(100, right, true), (std::vector<std::string>{"ed@95", "fa@140"}));
}

TEST(LabelLayoutTest, TextsOverTwoEdgesNearACornerAreDecidedAlikeAndNeverOverlap) {
  using edges::Label;
  // Around the corner at 100,100 of four tiles: "ab" (y 84..97) reaches over the edge
  // between the two upper tiles, "cd" (y 91..104) over the edge between the two right
  // ones, each decided only with its own edge's texts.
  struct Case {
    const char* name;
    std::vector<Label> labels;
    std::vector<std::string> drawn;  // by each of the four tiles
  };
  const std::vector<Case> cases = {
      // They meet inside the upper right tile (x 100..110): the later one, lower down,
      // gives way, whichever comes first in the tile's data.
      {"meeting", {{"cd", {110, 104}}, {"ab", {100, 97}}}, {"ab@90"}},
      {"meeting, the other way round", {{"ab", {100, 97}}, {"cd", {110, 104}}}, {"ab@90"}},
      // Apart, both are drawn whole.
      {"apart", {{"cd", {125, 104}}, {"ab", {100, 97}}}, {"ab@90", "cd@115"}},
      // The earlier one comes from a data tile of the upper row only, which the lower right
      // tile lacks, so it cannot tell the later one to give way there: the earlier one
      // gives way instead, everywhere, as the later one is known to every tile.
      {"the earlier one from a tile the later one's far tile lacks",
       {{"cd", {110, 104}}, {"ab", {100, 97}, {{{0, 0}, {200, 100}}}}},
       {"cd@100"}},
  };
  for (const Case& c : cases) {
    for (const Vec2<float> tile : {Vec2<float>{0, 0}, Vec2<float>{100, 0}, Vec2<float>{0, 100}, Vec2<float>{100, 100}})
      EXPECT_EQ(edges::Drawn(tile, c.labels, true), c.drawn) << c.name << ", tile at " << tile.x << "," << tile.y;
  }
}

TEST(LabelLayoutTest, TextsNearACornerFromDataTilesTheOtherOnesFarTileLacksAreNeverCut) {
  using edges::Label;
  // As above, "ab" and "cd" meet inside the upper right tile, but each comes from a data
  // tile that the other one's far tile lacks: "ab" from the upper row, "cd" from the right
  // column. The upper left tile cannot know "cd", the lower right one "ab", so neither can
  // give way in both of its tiles: both are drawn whole by every tile that sees them,
  // over one another in the tile where they meet, rather than cut at an edge.
  const std::vector<Label> labels = {{"cd", {110, 104}, {{{100, 0}, {200, 200}}}},
                                     {"ab", {100, 97}, {{{0, 0}, {200, 100}}}}};
  EXPECT_EQ(edges::Drawn(Vec2<float>{0, 0}, labels, true), (std::vector<std::string>{"ab@90"}));
  EXPECT_EQ(edges::Drawn(Vec2<float>{100, 0}, labels, true), (std::vector<std::string>{"ab@90", "cd@100"}));
  EXPECT_EQ(edges::Drawn(Vec2<float>{100, 100}, labels, true), (std::vector<std::string>{"cd@100"}));
}
