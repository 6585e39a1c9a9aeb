// The label renderer on the render core: measuring, transliteration, shields with their
// sprites, and labels drawn at points, on areas and along ways, some compared with
// golden images kept for a person to look at.
#include "mapview/LabelRenderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/Sprite.h"
#include "render/Fonts.h"
#include "render/Primitives.h"
#include "style/Symbolizers.h"
#include "tests/render/RenderTestSupport.h"
#include "tests/support/GoldenImage.h"
#include "tests/support/TestSchema.h"

namespace {

using rendertest::PixelGL;

TEST(ShieldSpriteNameTest, OneIntegerConversionAtMost) {
  struct Row {
    const char* format;
    const char* name;
  } rows[] = {
      {"shield_%d", "shield_3"},
      {"shield_%i", "shield_3"},
      {"shield", "shield"},
      // Nothing but one integer is ever read: other conversions stay text.
      {"%s_%d", "%s_3"},
      {"%d_%d", "3_%d"},
      {"%n%p%x%d", "%n%p%x3"},
      {"%05d", "00003"},
      {"%-3d|", "3  |"},
      {"%+d", "+3"},
      {"100%", "100%"},
      {"a%%b%i", "a%b3"},
  };
  for (const Row& row : rows) EXPECT_EQ(ShieldSpriteName(row.format, 3), std::string(row.name)) << row.format;
  EXPECT_EQ(ShieldSpriteName(nullptr, 3), "");
  // An absurd width is held at 64.
  EXPECT_EQ(ShieldSpriteName("%99999999999999999999d", 3), std::string(63, ' ') + "3");
}

TEST(PolygonCentroidTest, AreaWeightedCentreOrTheFirstPoint) {
  const Vec2<float> square[] = {{10, 10}, {30, 10}, {30, 30}, {10, 30}};
  const Vec2<float> flat[] = {{5, 5}, {10, 5}, {20, 5}, {5, 5}};
  // An L of two squares: more area on the left.
  const Vec2<float> ell[] = {{0, 0}, {20, 0}, {20, 10}, {10, 10}, {10, 20}, {0, 20}};
  bool valid = false;
  Vec2<float> c = r_polygon_centroid(square, 4, &valid);
  EXPECT_TRUE(valid);
  EXPECT_FLOAT_EQ(c.x, 20);
  EXPECT_FLOAT_EQ(c.y, 20);
  c = r_polygon_centroid(ell, 6, &valid);
  EXPECT_TRUE(valid);
  EXPECT_NEAR(c.x, 25.f / 3, 1e-4);
  EXPECT_NEAR(c.y, 25.f / 3, 1e-4);
  c = r_polygon_centroid(flat, 4, &valid);
  EXPECT_FALSE(valid);
  EXPECT_EQ(c, (Vec2<float>{5, 5}));
  r_polygon_centroid(square, 2, &valid);
  EXPECT_FALSE(valid);
}

enum : uint16_t { kName = 1, kRef = 2 };

MetadataSet* Schema() {
  static MetadataSet* schema =
      testsupport::MakeSchema("label-renderer-test", {{kName, "name", kKeyTypeString}, {kRef, "ref", kKeyTypeString}});
  return schema;
}

using ObjectPtr = testsupport::MapObjectPtr;

ObjectPtr Point(Vec2Ci at, uint16_t key, const char* text) {
  ObjectPtr obj = testsupport::TaggedObject(0, Schema(), {{key, text}});
  static_cast<poi_t*>(obj.get())->pt = at;
  return obj;
}

ObjectPtr Way(std::vector<Vec2Ci> points, uint16_t key, const char* text) {
  ObjectPtr obj = testsupport::TaggedObject(1, Schema(), {{key, text}});
  auto* way = static_cast<way_t*>(obj.get());
  way->path.count = points.size();
  way->path.points = static_cast<Vec2Ci*>(std::malloc(sizeof(Vec2Ci) * points.size()));
  std::memcpy(way->path.points, points.data(), sizeof(Vec2Ci) * points.size());
  return obj;
}

// Arabic letters: enough of a direction test for these texts.
bool HasArabic(const char* utf8) {
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(utf8); *p; ++p)
    if (*p == 0xD8 || *p == 0xD9) return true;
  return false;
}

class LabelRendererTest : public rendertest::RenderTest {
 protected:
  static constexpr int kTile = 128;

  bool Start(const char* fontFile, const char* fontName, int size) {
    if (!InitTileRenderer(kTile, 4, 1)) return false;
    R_RegisterFontFile(c, fontFile);
    font = R_CreateFontFromName(c, fontName, size, size);
    if (!font) return false;
    renderer.setFont(font);
    return true;
  }
  void TearDown() override {
    if (font) R_DestroyFont(c, font);
    for (auto& sprite : sprites)
      if (sprite->texture) R_DestroyTexture(c, sprite->texture);
    sprites.clear();
    RenderTest::TearDown();
  }
  r_tile* Begin(int transMode = 0) {
    r_tile* tile = BeginWhiteTile(kTile);
    renderer.beginTile(c, kTile, {{{0, 0}, {kTile - 1, kTile - 1}}}, transMode);
    return tile;
  }
  void EndBatch() {
    R_EndSymbolizer(c, false);
    renderer.batchFlushed();
  }
  // One text element drawn on a white tile in the colour with a white halo.
  testsupport::RgbaImage DrawText(const text_symbolizer_t& s, const map_obj_t* element, int transMode = 0,
                                  float grey = 0, int halo = 0) {
    r_tile* tile = Begin(transMode);
    R_BeginSymbolizer(c, kSymbolizerText);
    R_SetColor(c, grey, grey, grey, 1);
    R_SetHaloColor(c, 1, 1, 1, 1);
    R_SetHaloRadius(c, halo);
    renderer.renderMapElementAsTextWithSymbolizer(element, s);
    EndBatch();
    return EndTile(tile);
  }
  sprite_t* AddSprite(const char* name, int w, int h) {
    std::vector<uint8_t> pixels(static_cast<size_t>(w) * h * 4);
    for (size_t i = 0; i < pixels.size(); i += 4)
      pixels[i] = 220, pixels[i + 1] = 30, pixels[i + 2] = 30, pixels[i + 3] = 255;
    auto sprite = std::make_unique<sprite_t>(name, nullptr, w, h, 1.f);
    sprite->texture =
        R_CreateTexture(c, GL_RGBA, GL_NEAREST, GL_NEAREST, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE, w, h, false);
    R_UploadTexture(c, sprite->texture, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data(), 0, 0, w, h);
    sprite->state = kSpriteTexture;
    sprites.push_back(std::move(sprite));
    return sprites.back().get();
  }

  std::vector<std::string> spriteLookups;
  std::vector<std::string> transliterated;
  std::vector<std::unique_ptr<sprite_t>> sprites;
  LabelRenderer renderer{{
      [this](std::string_view name) {
        transliterated.emplace_back(name);
        return std::string(name);  // the user's setting is off
      },
      HasArabic,
      [this](const char* name) -> sprite_t* {
        spriteLookups.emplace_back(name);
        for (auto& sprite : sprites)
          if (sprite->name == name) return sprite.get();
        return nullptr;
      },
  }};
  r_font* font = nullptr;
};

// A plate of the "ref" tag on the sprite "shield_<length>".
shield_symbolizer_t RefPlate() {
  shield_symbolizer_t s{};
  s.textKey = kRef;
  std::strcpy(s.spriteName, "shield_%d");
  return s;
}

bool IsWhite(const uint8_t* p) { return p[0] > 250 && p[1] > 250 && p[2] > 250; }
bool IsRed(const uint8_t* p) { return p[0] > 200 && p[1] < 60 && p[2] < 60; }

TEST_F(LabelRendererTest, ShieldsDrawTheirSpriteByLengthAndKeepApart) {
  ASSERT_TRUE(Start("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "DejaVu Sans Book", 12));
  AddSprite("shield_3", 40, 16);
  shield_symbolizer_t s = RefPlate();
  s.maxTextLength = 4;
  r_tile* tile = Begin();
  R_BeginSymbolizer(c, kSymbolizerShield);
  R_SetColor(c, 0, 0, 0, 1);
  renderer.renderMapElementAsShieldWithSymbolizer(Point({40, 64}, kRef, "A1;B7").get(), s);    // "A1" only
  renderer.renderMapElementAsShieldWithSymbolizer(Point({40, 100}, kRef, "A12345").get(), s);  // too long
  renderer.renderMapElementAsShieldWithSymbolizer(Point({60, 30}, kRef, "M12").get(), s);
  const size_t afterFirst = renderer.detector().size();
  // Its sprite box overlaps the first one's, its letters do not.
  renderer.renderMapElementAsShieldWithSymbolizer(Point({90, 30}, kRef, "M13").get(), s);
  EXPECT_EQ(renderer.detector().size(), afterFirst);
  s.allowOverlap = true;
  renderer.renderMapElementAsShieldWithSymbolizer(Point({90, 80}, kRef, "M14").get(), s);
  R_EndSymbolizer(c, false);
  const testsupport::RgbaImage image = EndTile(tile);

  EXPECT_EQ(spriteLookups, (std::vector<std::string>{"shield_2", "shield_3", "shield_3", "shield_3"}));
  // The 3-byte ref's sprite, centred on its point; the second shield is not drawn.
  EXPECT_TRUE(IsRed(PixelGL(image, 45, 26)));
  EXPECT_TRUE(IsWhite(PixelGL(image, 105, 30)));
  EXPECT_TRUE(IsRed(PixelGL(image, 105, 76)));
  // Text on the sprite.
  int dark = 0;
  for (int x = 50; x < 71; ++x)
    for (int y = 24; y < 37; ++y) dark += PixelGL(image, x, y)[0] < 100;
  EXPECT_GT(dark, 10);
  // No sprite named shield_2: the text alone, no red.
  for (int x = 20; x < 60; ++x) EXPECT_FALSE(IsRed(PixelGL(image, x, 64)));
}

// A neighbouring tile lays out its own labels and would cut such a plate off: with the
// pass over the tile's edges, a plate at a point that reaches over an edge is left out
// whole, one inside is drawn; without the pass the tile draws both as before.
TEST_F(LabelRendererTest, PlatesAtAPointReachingOverTheTilesEdgeAreLeftOutWithTheEdgePass) {
  ASSERT_TRUE(Start("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "DejaVu Sans Book", 12));
  AddSprite("shield_3", 40, 16);
  const shield_symbolizer_t s = RefPlate();
  for (const bool edgePass : {false, true}) {
    r_tile* tile = Begin();
    if (edgePass) {
      renderer.beginEdgeLabels();
      renderer.endEdgeLabels();
    }
    R_BeginSymbolizer(c, kSymbolizerShield);
    R_SetColor(c, 0, 0, 0, 1);
    renderer.renderMapElementAsShieldWithSymbolizer(Point({40, 40}, kRef, "M12").get(), s);   // inside
    renderer.renderMapElementAsShieldWithSymbolizer(Point({115, 90}, kRef, "M13").get(), s);  // 95 to 135
    R_EndSymbolizer(c, false);
    const testsupport::RgbaImage image = EndTile(tile);
    EXPECT_TRUE(IsRed(PixelGL(image, 25, 40))) << edgePass;
    EXPECT_EQ(IsRed(PixelGL(image, 100, 90)), !edgePass);
  }
}

TEST_F(LabelRendererTest, MissingGlyphsAreTransliteratedToLatinInModeTwo) {
  ASSERT_TRUE(Start(ORVANTA_TEST_DATA_DIR "/fonts/latin.ttf", "DejaVu Sans Book", 16));
  label_text_t label;
  GlyphMetricsCache cache;
  EXPECT_TRUE(r_measure_label_text(&label, c, font, "Москва", &cache, nullptr));
  EXPECT_FALSE(r_measure_label_text(&label, c, font, "Moskva", &cache, nullptr));
  EXPECT_EQ(label.glyphs.size(), 6u);

  text_symbolizer_t s{};
  s.textKey = kName;
  std::vector<testsupport::RgbaImage> images;
  for (auto [text, mode] : {std::pair<const char*, int>{"Москва", 2}, {"Moskva", 0}, {"Москва", 0}})
    images.push_back(DrawText(s, Point({64, 64}, kName, text).get(), mode));
  // Drawn as the Latin text would be, not as boxes of missing glyphs.
  EXPECT_EQ(images[0].pixels, images[1].pixels);
  EXPECT_NE(images[2].pixels, images[1].pixels);
  // The user's setting was never asked.
  EXPECT_TRUE(transliterated.empty());

  // Mode 1 goes through the user's transliteration every time.
  DrawText(s, Point({64, 64}, kName, "Moskva").get(), 1);
  EXPECT_EQ(transliterated, (std::vector<std::string>{"Moskva"}));
}

TEST_F(LabelRendererTest, RightToLeftTextIsMeasuredReversedAndLaidOutFromTheRight) {
  ASSERT_TRUE(Start("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "DejaVu Sans Book", 16));
  label_text_t label;
  GlyphMetricsCache cache;
  // Alef, lam, meem.
  const char* arabic = "\xd8\xa7\xd9\x84\xd9\x85";
  EXPECT_FALSE(r_measure_label_text(&label, c, font, arabic, &cache, HasArabic));
  EXPECT_TRUE(label.rightToLeft);
  ASSERT_EQ(label.glyphs.size(), 3u);
  EXPECT_EQ(label.glyphs[0].codePoint, 0x645u);
  EXPECT_EQ(label.glyphs[2].codePoint, 0x627u);
  EXPECT_FLOAT_EQ(label.lineHeight, std::ceil(label.ascender - label.descender));

  pf::LabelCollisionDetector detector;
  detector.bounds_ = {{{-1000, -1000}, {1000, 1000}}};
  pf::PlacementFinder finder{&detector, &detector.bounds_};
  text_symbolizer_t s{};
  pf::LabelLayout layout(&label, s, 1);
  ASSERT_TRUE(pf::PlaceAtPoint(finder, layout, {64, 64}, 0, 0, 0));
  // The first letter of the text stands rightmost.
  const auto& glyphs = layout.placements[0].glyphs;
  EXPECT_EQ(glyphs.back().codePoint, 0x627u);
  EXPECT_GT(glyphs.back().position.x, glyphs.front().position.x);

  // Not right to left: as written.
  EXPECT_FALSE(r_measure_label_text(&label, c, font, "ab", &cache, HasArabic));
  EXPECT_EQ(label.glyphs[0].codePoint, static_cast<uint32_t>('a'));
  // Measured glyphs are cached until the batch is flushed.
  EXPECT_FALSE(cache.empty());
}

// Labels as they look, each on its own tile.
class LabelGoldenTest : public LabelRendererTest {
 protected:
  void Compare(const testsupport::RgbaImage& image, const std::string& name) {
    EXPECT_TRUE(testsupport::MatchesGolden(image, ORVANTA_TEST_DATA_DIR "/golden/" + name + ".png", {2, 24}));
  }
};

TEST_F(LabelGoldenTest, StreetNameAlongACurvedWay) {
  ASSERT_TRUE(Start("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "DejaVu Sans Book", 12));
  text_symbolizer_t s{};
  s.textKey = kName;
  s.placement = 1;
  s.maxAngleThreshold = 0.15224099f;
  // The way runs right to left: the name still reads left to right.
  const testsupport::RgbaImage image = DrawText(
      s, Way({{124, 40}, {100, 52}, {80, 60}, {64, 62}, {48, 60}, {28, 52}, {4, 40}}, kName, "Elm Street").get(), 0,
      0.2f, 1);
  // As a person saw it: "Elm Street" in dark grey bending along an arch, upright, over
  // the upper half of the tile.
  Compare(image, "label_curved_street");
}

TEST_F(LabelGoldenTest, PointLabelWithAHalo) {
  ASSERT_TRUE(Start("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "DejaVu Sans Book", 16));
  text_symbolizer_t s{};
  s.textKey = kName;
  s.verticalAlignment = 2;
  r_tile* tile = BeginWhiteTile(kTile);
  renderer.beginTile(c, kTile, {{{0, 0}, {kTile - 1, kTile - 1}}}, 0);
  R_SetColor(c, 0.3f, 0.5f, 0.7f, 1);
  R_FillRect(c, 0, 40, kTile, 48);
  R_BeginSymbolizer(c, kSymbolizerText);
  R_SetColor(c, 0.1f, 0.1f, 0.3f, 1);
  R_SetHaloColor(c, 1, 1, 0.8f, 1);
  R_SetHaloRadius(c, 2);
  renderer.renderMapElementAsTextWithSymbolizer(Point({64, 64}, kName, "Harbour").get(), s);
  EndBatch();
  const testsupport::RgbaImage image = EndTile(tile);
  // As a person saw it: "Harbour" in dark blue with a pale yellow halo, centred on a
  // blue band across the middle.
  Compare(image, "label_point_halo");
}

TEST_F(LabelGoldenTest, WrappedLabelOfAnArea) {
  ASSERT_TRUE(Start("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "DejaVu Sans Book", 13));
  text_symbolizer_t s{};
  s.textKey = kName;
  s.wrapWidth = 60;
  s.wrapCharacter = ' ';
  s.verticalAlignment = 2;
  s.justification = 2;
  s.lineSpacing = 2;
  // An area whose centre is off its first point.
  const testsupport::RgbaImage image = DrawText(
      s, Way({{10, 20}, {118, 20}, {118, 110}, {10, 110}}, kName, "Grand Central Park Gardens").get(), 0, 0.3f, 1);
  // As a person saw it: "Grand Central" over "Park Gardens" in dark grey, centred in the
  // middle of the tile.
  Compare(image, "label_wrapped_area");
}

TEST_F(LabelRendererTest, SemicolonSeparatedValuesMakeTwoLines) {
  ASSERT_TRUE(Start("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "DejaVu Sans Book", 12));
  text_symbolizer_t s{};
  s.textKey = kName;
  const testsupport::RgbaImage image = DrawText(s, Point({64, 64}, kName, "Nord;Süd").get());
  // Ink above and below the anchor's line height: two rows of text.
  auto inkInRows = [&](int y0, int y1) {
    int ink = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = 30; x < 98; ++x) ink += PixelGL(image, x, y)[0] < 128;
    return ink;
  };
  EXPECT_GT(inkInRows(50, 64), 10);
  EXPECT_GT(inkInRows(36, 50), 10);
  // Four letters and three letters; the newline is not placed.
  EXPECT_EQ(renderer.detector().size(), 7u);
}

}  // namespace
