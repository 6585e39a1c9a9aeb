// Fonts and glyphs: the registry over the faces of font files, sized fonts and their
// metrics, shelf packing into the staging bitmap, and glyphs with halos drawn into pool
// tiles and read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "render/Fonts.h"
#include "tests/render/RenderTestSupport.h"

namespace {

using rendertest::PixelGL;

// Both files must be installed at these paths on the machine that runs the tests; nothing here
// skips a test when they are missing.
const char kSans[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char kSansBold[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
// DejaVu Sans, DejaVu Sans Bold, DejaVu Serif and DejaVu Sans again, cut down to "ABab"
// (written by fonts/make_collection.py).
const char kCollection[] = ORVANTA_TEST_DATA_DIR "/fonts/collection.ttc";

const float kIdentity[4] = {1, 0, 0, 1};

class FontsTest : public rendertest::RenderTest {
 protected:
  // Picks the registration lines out of the captured log, in the order logged and with their
  // trailing newline. Tests clear the log first when they want only the lines of the next call.
  std::vector<std::string> Registered() const {
    std::vector<std::string> lines;
    for (const std::string& line : log.lines)
      if (line.rfind("Registered Font: ", 0) == 0) lines.push_back(line);
    return lines;
  }
  // DejaVu Sans at the given size and a white tile to draw it on.
  // How far the queued halo quad reaches past the text quad: left, bottom, right, top.
  std::array<float, 4> HaloMargins() const {
    // A quad is 16 floats, four to a corner with x and y first. Index 0 starts the left bottom
    // corner and index 12 the right top one, so a positive margin means the halo reaches further
    // out on that side.
    const std::vector<float>& text = c->text->textQuads;
    const std::vector<float>& halo = c->text->haloQuads;
    // Anything but exactly one quad of each kind gives four zeros, which fails a comparison with a
    // real radius.
    if (text.size() != 16 || halo.size() != 16) return {};
    return {text[0] - halo[0], text[1] - halo[1], halo[12] - text[12], halo[13] - text[13]};
  }
  // Sets *tile to null when the font cannot be made, so callers check the font before they touch
  // the tile. The caller destroys the font and ends the tile.
  r_font* SansOnWhiteTile(int fontSize, int tileSize, r_tile** tile) {
    R_RegisterFontFile(c, kSans);
    r_font* font = R_CreateFontFromName(c, "DejaVu Sans Book", fontSize, fontSize);
    *tile = font ? BeginWhiteTile(tileSize) : nullptr;
    return font;
  }
};

TEST_F(FontsTest, RegistryNamesEveryFaceOnceAndTheFirstFileWins) {
  ASSERT_TRUE(Init());
  R_RegisterFontFile(c, kSans);
  R_RegisterFontFile(c, kSansBold);
  R_RegisterFontFile(c, kSans);  // again: nothing changes
  const std::string sans = std::string("Registered Font: \"DejaVu Sans Book\" ") + kSans + "/0\n";
  const std::string bold = std::string("Registered Font: \"DejaVu Sans Bold\" ") + kSansBold + "/0\n";
  // Two lines for three calls: registering the same file again must not log either.
  EXPECT_EQ(Registered(), (std::vector<std::string>{sans, bold}));

  // Four faces, one name repeated (and already taken by the file above).
  log.lines.clear();
  R_RegisterFontFile(c, kCollection);
  EXPECT_EQ(Registered(),
            (std::vector<std::string>{std::string("Registered Font: \"DejaVu Serif Book\" ") + kCollection + "/2\n"}));
  const r_text_state* text = c->text;
  // The collection holds four faces but adds only the serif one. The path check below shows that
  // the later file did not replace the entry of the first.
  ASSERT_EQ(text->registry.size(), 3u);
  EXPECT_EQ(text->registry.at("DejaVu Sans Book").path, kSans);
  EXPECT_EQ(text->registry.at("DejaVu Serif Book").faceIndex, 2);

  // A failing file is logged with its face index and registers nothing.
  log.lines.clear();
  R_RegisterFontFile(c, "/nonexistent/font.ttf");
  // One line means the loading stops at face 0 and does not go on to try further indices.
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_EQ(log.lines[0], "R_RegisterFontFile: /nonexistent/font.ttf/0: failed to load: cannot open resource\n");
}

TEST_F(FontsTest, FacesOfOneFileShareItsBytes) {
  ASSERT_TRUE(Init());
  R_RegisterFontFile(c, kCollection);
  ASSERT_EQ(Registered().size(), 3u);
  const r_text_state* text = c->text;
  const r_font_file& sans = text->registry.at("DejaVu Sans Book");
  const r_font_file& bold = text->registry.at("DejaVu Sans Bold");
  const r_font_file& serif = text->registry.at("DejaVu Serif Book");
  EXPECT_EQ(sans.faceIndex, 0);
  EXPECT_EQ(bold.faceIndex, 1);
  EXPECT_EQ(sans.bytes.get(), bold.bytes.get());
  EXPECT_EQ(sans.bytes.get(), serif.bytes.get());
  // One reference for each of the three registry entries. The fourth face repeats a name and gets
  // no entry, and the loader must have dropped its own reference by now.
  EXPECT_EQ(sans.bytes.use_count(), 3);
  // Each face opens from the shared bytes with its own index.
  r_font* boldFont = R_CreateFontFromName(c, "DejaVu Sans Bold", 0, 20);
  ASSERT_TRUE(boldFont);
  // Face 0 of the same bytes is the regular Sans, so the style name shows that the stored face
  // index was used.
  EXPECT_STREQ(boldFont->face->style_name, "Bold");
  R_DestroyFont(c, boldFont);
}

TEST_F(FontsTest, SizedFontMetricsAndFailures) {
  ASSERT_TRUE(Init());
  R_RegisterFontFile(c, kSans);
  // A width of 0 takes the height, so both come out as 32 below.
  r_font* font = R_CreateFontFromName(c, "DejaVu Sans Book", 0, 32);
  ASSERT_TRUE(font);
  EXPECT_EQ(font->width, 32);
  EXPECT_EQ(font->height, 32);
  r_font_metrics metrics;
  R_FontMetrics(c, font, &metrics);
  EXPECT_FLOAT_EQ(metrics.pixelSize, 32);
  // DejaVu Sans: ascender 1901, descender -483 of 2048 units.
  EXPECT_NEAR(metrics.ascender, 1901 * 32 / 2048.0, 1e-3);
  EXPECT_NEAR(metrics.descender, -483 * 32 / 2048.0, 1e-3);

  const uint32_t a = R_CharIndex(c, font, 'A');
  EXPECT_NE(a, 0u);
  EXPECT_EQ(R_CharIndex(c, font, 0x4E2D), 0u) << "no CJK in DejaVu Sans";
  r_glyph_metrics glyph;
  ASSERT_TRUE(R_GlyphMetrics(c, font, a, &glyph));
  // 1401 units are 21.89 pixels at size 32; the tolerance of 0.6 admits an advance rounded to 22.
  EXPECT_NEAR(glyph.advanceX, 1401 * 32 / 2048.0, 0.6);
  EXPECT_EQ(glyph.advanceY, 0);
  EXPECT_NEAR(glyph.maxY, 1493 * 32 / 2048.0, 1.0);
  EXPECT_LT(glyph.minX, glyph.maxX);

  // The glyph index found above stays valid, as it belongs to the face and not to the size. The
  // advance must drop to about 10.95, so a value kept from size 32 is far outside the tolerance.
  EXPECT_TRUE(RpFontSetSize(c, font, 16, 16));
  R_FontMetrics(c, font, &metrics);
  EXPECT_FLOAT_EQ(metrics.pixelSize, 16);
  ASSERT_TRUE(R_GlyphMetrics(c, font, a, &glyph));
  EXPECT_NEAR(glyph.advanceX, 1401 * 16 / 2048.0, 0.6) << "outlines of the old size are not reused";
  R_DestroyFont(c, font);

  log.lines.clear();
  // Sizes of 0 in both directions leave nothing to derive a size from and log a line. The unknown
  // name also returns null but logs nothing, so exactly one line is expected.
  EXPECT_EQ(R_CreateFontFromName(c, "DejaVu Sans Book", 0, 0), nullptr);
  EXPECT_EQ(R_CreateFontFromName(c, "No Such Font", 12, 12), nullptr);
  EXPECT_EQ(log.lines, (std::vector<std::string>{"R_CreateFontFromFile: invalid size parameters.\n"}));
}

TEST_F(FontsTest, ErrorTexts) {
  EXPECT_STREQ(r_ft_error_text(1), "cannot open resource");
  EXPECT_STREQ(r_ft_error_text(2), "unknown file format");
  EXPECT_STREQ(r_ft_error_text(64), "out of memory");
  EXPECT_STREQ(r_ft_error_text(0), "no error");
  // Codes below and beyond the table return null and must not be used as an index into it.
  EXPECT_EQ(r_ft_error_text(-5), nullptr);
  EXPECT_EQ(r_ft_error_text(4000), nullptr);
}

TEST_F(FontsTest, GlyphTexturesFollowTheScreenScale) {
  for (float scale : {1.0f, 2.0f, 3.0f}) {
    // Declared before the context so that it is destroyed after it: the parameters come from this
    // capture, and the context may still log while it shuts down.
    rendertest::LogCapture capture;
    r_init_params_t params = capture.params(scale);
    rendertest::ContextPtr scaled(R_CreateContext());
    ASSERT_EQ(R_Init(scaled.get(), 32, nullptr, &params), 0);
    // The staging bitmap measures 256, 512 and 768 for the three scales.
    EXPECT_EQ(scaled->text->size, static_cast<int>(256 * scale));
    EXPECT_EQ(scaled->handlers[7], &r_text_handler);
    EXPECT_EQ(scaled->handlers[8], &r_text_handler);
    // glIsTexture is true only once a generated name has been bound, so this checks for real
    // textures and not just reserved names.
    for (GLuint texture : scaled->text->textures) EXPECT_TRUE(glIsTexture(texture));
  }
}

TEST_F(FontsTest, ContextDestructionReleasesGlyphTexturesAndFontsOutliveIt) {
  ASSERT_TRUE(Init());
  R_RegisterFontFile(c, kSans);
  r_font* font = R_CreateFontFromName(c, "DejaVu Sans Book", 12, 12);
  ASSERT_TRUE(font);
  // Copied out first, because the text state holding the names goes away with the context.
  std::vector<GLuint> textures(c->text->textures, c->text->textures + R_GLYPH_TEXTURE_COUNT);
  ctx.reset();
  // Cleared because the context it pointed to is gone; the font is then destroyed with a null
  // context.
  c = nullptr;
  for (GLuint texture : textures) EXPECT_FALSE(glIsTexture(texture));
  // The font keeps FreeType and its bytes.
  EXPECT_NE(FT_Get_Char_Index(font->face, 'A'), 0u);
  R_DestroyFont(nullptr, font);
}

TEST_F(FontsTest, ShelfPackingRefusesTooWideAndFullGlyphs) {
  ASSERT_TRUE(Init());
  r_text_state* text = c->text;
  const int s = text->size;
  // Large enough for the widest glyph asked for below, s + 1. All the fake glyphs share this
  // buffer.
  std::vector<uint8_t> pixels(static_cast<size_t>(s + 1) * (s + 1), 200);
  // Builds a grey bitmap glyph by hand, so that the packer can be tested with exact sizes and
  // without a font. The pitch equals the width, meaning rows without padding. With top at rows +
  // 2, the bottom edge is always 2 above the baseline.
  auto add = [&](int width, int rows, r_glyph_entry* entry) {
    FT_BitmapGlyphRec glyph = {};
    glyph.bitmap.width = static_cast<unsigned>(width);
    glyph.bitmap.rows = static_cast<unsigned>(rows);
    glyph.bitmap.pitch = width;
    glyph.bitmap.buffer = pixels.data();
    glyph.bitmap.pixel_mode = FT_PIXEL_MODE_GRAY;
    glyph.left = 3;
    glyph.top = rows + 2;
    return glyphcache_add(c, &glyph, entry);
  };
  R_BeginSymbolizer(c, 8);
  r_glyph_entry entry;
  ASSERT_TRUE(add(100, 40, &entry));
  EXPECT_FLOAT_EQ(entry.minS, 0);
  EXPECT_FLOAT_EQ(entry.maxS, 100.0f / s);
  EXPECT_FLOAT_EQ(entry.maxT, 40.0f / s);
  EXPECT_FLOAT_EQ(entry.left, 3);
  EXPECT_FLOAT_EQ(entry.bottom, 2);
  ASSERT_TRUE(add(100, 20, &entry));
  EXPECT_FLOAT_EQ(entry.minS, 100.0f / s);
  // A third does not fit the shelf: a new one opens above the tallest glyph.
  ASSERT_TRUE(add(100, 20, &entry));
  EXPECT_FLOAT_EQ(entry.minS, 0);
  // The new shelf starts at 40, the height of the tallest glyph on the first shelf, and not at 20,
  // the height of the last one added.
  EXPECT_FLOAT_EQ(entry.minT, 40.0f / s);

  log.lines.clear();
  EXPECT_FALSE(add(s + 1, 4, &entry));
  // Take s as 256, so the glyph is 200 x 200. The open shelf is used up to 100, and 100 + 200
  // exceeds 256. A new shelf would start at 40 + 20 = 60, and 60 + 200 = 260 exceeds it too.
  EXPECT_FALSE(add(s - 56, s - 56, &entry)) << "fits neither this shelf nor a new one";
  EXPECT_EQ(log.lines,
            (std::vector<std::string>{"glyphcache_add: glyph too big.\n", "glyphcache_add: glyph cache is full.\n"}));
  R_EndSymbolizer(c, true);
}

// Pixels of the text colour (dark blue) and of the halo colour (yellow).
struct Census {
  int text = 0, halo = 0;
  bool textTouchesBackground = false;
};

// Sorts pixels into text, halo, background and blends. Blends are not counted, and a text pixel
// beside a blend does not count as touching the background, so soft glyph edges do not disturb the
// result.
Census Count(const testsupport::RgbaImage& image) {
  Census census;
  auto kind = [&](int x, int y) {
    const uint8_t* p = PixelGL(image, x, y);
    if (p[0] < 40 && p[1] < 40 && p[2] > 100) return 1;    // text
    if (p[0] > 230 && p[1] > 230 && p[2] < 30) return 2;   // halo
    if (p[0] > 250 && p[1] > 250 && p[2] > 250) return 0;  // background
    return 3;                                              // a blend
  };
  // Leaves out the outermost pixels so that all eight neighbours of a text pixel lie inside the
  // image.
  for (int y = 1; y + 1 < image.height; ++y)
    for (int x = 1; x + 1 < image.width; ++x) {
      const int k = kind(x, y);
      census.text += k == 1;
      census.halo += k == 2;
      if (k == 1)
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx)
            census.textTouchesBackground = census.textTouchesBackground || kind(x + dx, y + dy) == 0;
    }
  return census;
}

TEST_F(FontsTest, GlyphWithHaloOfOneIsSurroundedByHaloColour) {
  ASSERT_TRUE(InitTileRenderer(64, 1, 1));
  r_tile* tile = nullptr;
  r_font* font = SansOnWhiteTile(32, 64, &tile);
  ASSERT_TRUE(font);
  R_SetColor(c, 0.05f, 0.05f, 0.6f, 1);
  R_SetHaloColor(c, 1, 1, 0, 1);
  R_SetHaloRadius(c, 1);
  ASSERT_EQ(R_BeginSymbolizer(c, 8), 0);
  R_DrawCharTransform(c, font, 'A', kIdentity, 20, 20);
  // The quads are checked while the batch is open, because ending it empties the text queue, as
  // checked below.
  EXPECT_EQ(c->text->textQuads.size(), 4u * 4);
  EXPECT_EQ(c->text->haloQuads.size(), 4u * 4) << "one halo quad";
  EXPECT_EQ(HaloMargins(), (std::array<float, 4>{1, 1, 1, 1})) << "the halo reaches the radius past the glyph";
  R_EndSymbolizer(c, false);
  EXPECT_TRUE(c->text->textQuads.empty());
  EXPECT_EQ(c->text->glyphs.size(), 1u) << "the outline stays for the next batches";
  const testsupport::RgbaImage image = EndTile(tile);
  const Census census = Count(image);
  EXPECT_GT(census.text, 60);
  EXPECT_GT(census.halo, 60);
  EXPECT_FALSE(census.textTouchesBackground) << "text is surrounded by halo";

  // Radius 0 and above 255 queue no halo; a large radius is capped.
  for (int radius : {0, 256, 1000}) {
    R_SetHaloRadius(c, radius);
    R_BeginSymbolizer(c, 8);
    R_DrawCharTransform(c, font, 'A', kIdentity, 20, 20);
    EXPECT_TRUE(c->text->haloQuads.empty()) << radius;
    R_EndSymbolizer(c, true);
  }
  // 200 is within the accepted range up to 255, so the halo is drawn but with its radius cut to
  // R_MAX_HALO_RADIUS. The batch stays open for the rejected calls that follow.
  R_SetHaloRadius(c, 200);
  R_BeginSymbolizer(c, 8);
  R_DrawCharTransform(c, font, 'A', kIdentity, 20, 20);
  constexpr float capped = R_MAX_HALO_RADIUS;
  EXPECT_EQ(HaloMargins(), (std::array<float, 4>{capped, capped, capped, capped}));
  // A code point the font lacks, or a transform or position FreeType cannot hold, draws
  // nothing and logs nothing.
  log.lines.clear();
  R_DrawCharTransform(c, font, 0x4E2D, kIdentity, 20, 20);
  // FreeType keeps transforms as 16.16 fixed-point numbers, and a million does not fit the 16-bit
  // whole part.
  const float huge[4] = {1e6f, 0, 0, 1};
  const float notANumber[4] = {NAN, 0, 0, 1};
  R_DrawCharTransform(c, font, 'A', huge, 20, 20);
  R_DrawCharTransform(c, font, 'A', notANumber, 20, 20);
  R_DrawCharTransform(c, font, 'A', kIdentity, 1e12f, 20);
  // Still the single quad of the 'A' drawn before, so none of the four calls added one.
  EXPECT_EQ(c->text->textQuads.size(), 4u * 4);
  EXPECT_TRUE(log.lines.empty());
  R_EndSymbolizer(c, true);
  R_DestroyFont(c, font);
}

// A glyph rendered once is packed again from the cache in later batches, moved by whole
// pixels; another transform or halo renders it anew; the font's glyphs go with the font.
TEST_F(FontsTest, RenderedGlyphsServeLaterBatchesUntilTheirFontGoes) {
  ASSERT_TRUE(InitTileRenderer(64, 1, 1));
  r_tile* tile = nullptr;
  r_font* font = SansOnWhiteTile(32, 64, &tile);
  ASSERT_TRUE(font);
  R_SetHaloColor(c, 1, 1, 0, 1);
  R_SetHaloRadius(c, 1);
  // Draws one 'A' in a batch of its own and returns a copy of its quads, taken before the end of
  // the batch clears them.
  auto quadsOf = [&](float x, float y, const float transform[4]) {
    R_BeginSymbolizer(c, 8);
    R_DrawCharTransform(c, font, 'A', transform, x, y);
    const std::vector<float> quads = c->text->textQuads;
    R_EndSymbolizer(c, true);
    return quads;
  };
  const std::vector<float> first = quadsOf(20, 20, kIdentity);
  EXPECT_EQ(c->text->rendered.size(), 1u);
  // 33.4 rounds to 33 and 19.6 to 20, so the quad moves by 13 in x and by 0 in y.
  const std::vector<float> moved = quadsOf(33.4f, 19.6f, kIdentity);
  EXPECT_EQ(c->text->rendered.size(), 1u) << "the same bitmap at another whole pixel";
  ASSERT_EQ(moved.size(), first.size());
  // Steps from corner to corner and compares only x and y; the other two floats are left out.
  for (size_t i = 0; i < first.size(); i += 4) {
    EXPECT_FLOAT_EQ(moved[i] - first[i], 13);
    EXPECT_FLOAT_EQ(moved[i + 1], first[i + 1]);
  }
  const float turned[4] = {0, 1, -1, 0};
  quadsOf(20, 20, turned);
  R_SetHaloRadius(c, 2);
  quadsOf(20, 20, kIdentity);
  // Three entries: no turn with radius 1, the quarter turn with radius 1, and no turn with radius
  // 2. The moved glyph added none, so position is not part of what tells entries apart.
  EXPECT_EQ(c->text->rendered.size(), 3u);
  R_DestroyFont(c, font);
  EXPECT_TRUE(c->text->rendered.empty());
  EXPECT_TRUE(c->text->glyphs.empty());
  EndTile(tile);
}

// A translucent halo looks as its offset copies blended one over another: the same glyph
// drawn at every offset of the radius in the halo's colour, then the text over them.
TEST_F(FontsTest, TranslucentHaloLooksLikeItsOffsetCopies) {
  ASSERT_TRUE(InitTileRenderer(64, 1, 2));
  R_RegisterFontFile(c, kSans);
  r_font* font = R_CreateFontFromName(c, "DejaVu Sans Book", 32, 32);
  ASSERT_TRUE(font);
  // Draws all the offsets in a single batch with one colour. The halo radius in force at the call
  // decides whether the copies get halos of their own.
  auto draw = [&](const float color[4], const std::vector<std::pair<int, int>>& offsets) {
    R_SetColor(c, color[0], color[1], color[2], color[3]);
    ASSERT_EQ(R_BeginSymbolizer(c, 8), 0);
    for (const auto& [i, j] : offsets) R_DrawCharTransform(c, font, 'A', kIdentity, 20.0f + i, 20.0f + j);
    R_EndSymbolizer(c, false);
  };
  const float halo[4] = {0.9f, 0.2f, 0.1f, 0.45f}, text[4] = {0.05f, 0.05f, 0.6f, 1};
  R_SetHaloColor(c, halo[0], halo[1], halo[2], halo[3]);

  r_tile* tile = BeginWhiteTile(64);
  R_SetHaloRadius(c, 2);
  draw(text, {{0, 0}});
  const testsupport::RgbaImage withHalo = EndTile(tile);

  tile = BeginWhiteTile(64);
  // The halo is switched off here, so the copies alone build up the reference image in the halo's
  // colour.
  R_SetHaloRadius(c, 0);
  std::vector<std::pair<int, int>> copies;
  // Radius 2 gives 5 x 5 offsets, 25 copies including the unmoved one.
  for (int j = -2; j <= 2; ++j)
    for (int i = -2; i <= 2; ++i) copies.push_back({i, j});
  draw(halo, copies);
  draw(text, {{0, 0}});
  const testsupport::RgbaImage copied = EndTile(tile);
  R_DestroyFont(c, font);
  ASSERT_EQ(withHalo.pixels.size(), copied.pixels.size());
  int differing = 0, haloPixels = 0;
  for (size_t k = 0; k < copied.pixels.size(); k += 4) {
    // The break counts a pixel once however many channels differ. Up to 2 steps are allowed for
    // rounding, which differs between many blends and few.
    for (size_t ch = 0; ch < 4; ++ch)
      if (std::abs(withHalo.pixels[k + ch] - copied.pixels[k + ch]) > 2) {
        ++differing;
        break;
      }
    // One halo layer over white has red near 243 and green near 163, and further layers lower both
    // towards 230 and 51. White fails the green test and the text the red one. The count keeps two
    // blank images from passing as equal.
    haloPixels += copied.pixels[k] > 200 && copied.pixels[k + 1] < 200;
  }
  EXPECT_GT(haloPixels, 60);
  EXPECT_EQ(differing, 0);
}

TEST_F(FontsTest, FullStagingBitmapMovesOnToTheNextTextureWithoutLosingAGlyph) {
  ASSERT_TRUE(InitTileRenderer(512, 1, 1));
  r_tile* tile = nullptr;
  r_font* font = SansOnWhiteTile(48, 512, &tile);
  ASSERT_TRUE(font);
  R_SetColor(c, 0.05f, 0.05f, 0.6f, 1);
  R_SetHaloRadius(c, 0);
  ASSERT_EQ(R_BeginSymbolizer(c, 8), 0);
  // 'W' at 48 pixels is some 48 x 36: 35 of them fill the 256 x 256 staging bitmap.
  const int columns = 8, rows = 8, cell = 60;
  for (int row = 0; row < rows; ++row)
    for (int column = 0; column < columns; ++column)
      R_DrawCharTransform(c, font, 'W', kIdentity, 8.0f + cell * column, 8.0f + cell * row);
  R_EndSymbolizer(c, false);
  const testsupport::RgbaImage image = EndTile(tile);
  // Five glyphs to a shelf and seven shelves hold 35 of the 64. The remaining 29 fit a second
  // bitmap, hence two textures used.
  EXPECT_EQ(c->text->nextTexture, 2) << "two uploads by the end of the tile: the full bitmap and the rest";
  // Running out of room in the middle of a batch is handled by moving on, so the message about a
  // full cache must not appear.
  EXPECT_TRUE(std::none_of(log.lines.begin(), log.lines.end(),
                           [](const std::string& line) { return line.find("full") != std::string::npos; }));
  // Every glyph shows: each cell of the grid has text pixels.
  for (int row = 0; row < rows; ++row)
    for (int column = 0; column < columns; ++column) {
      int dark = 0;
      // The box is 52 x 40 in a cell of 60, so the dark pixels of a neighbouring glyph cannot make
      // up for a missing one.
      for (int y = 8 + cell * row; y < 8 + cell * row + 40; ++y)
        for (int x = 8 + cell * column; x < 8 + cell * column + 52; ++x) dark += PixelGL(image, x, y)[0] < 100;
      EXPECT_GT(dark, 200) << "glyph " << column << "," << row;
    }
  R_DestroyFont(c, font);
}

}  // namespace
