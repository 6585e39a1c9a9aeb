// The per-tile render routine and the OpenGL renderer: a tile written with the MBT writer
// and a style built from messages, rendered into a pool tile texture and compared with a
// golden image; the margins and filters seen through a recording renderer.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "data/Director.h"
#include "data/FilterParser.h"
#include "data/MBTReader.h"
#include "data/MapObjects.h"
#include "mapview/OpenGLRenderer.h"
#include "mapview/TileRender.h"
#include "platform/ui/GLContext.h"
#include "render/Lines.h"
#include "render/Stroke.h"
#include "style/Stylesheet.h"
#include "tests/mapview/TileOnlyRenderer.h"
#include "tests/render/RenderTestSupport.h"
#include "tests/style/StyleTestSupport.h"
#include "tests/support/GoldenImage.h"
#include "tests/support/TempDir.h"
#include "tools/mbt_writer/MBTWriter.h"

namespace {

// These numbers tag the sample's objects, while the style finds them by name ("[highway]",
// "[leisure]", "[name]"). Both sides go through the same schema, so each number must be the key
// that schema gives the name, or the rules match nothing.
constexpr uint16_t kHighwayKey = 1, kLeisureKey = 72, kNameKey = 100;
constexpr tile_descriptor_t kRenderedTile{14, 8514, 5925};
constexpr const char* kTileFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// A world point at a pixel of the 256-pixel tile kRenderedTile, counted from the tile's minimum
// corner; world y grows up the tile image.
Vec2Ci At(double px, double py) {
  const Bounds2Ci box = TileWorldBounds(kRenderedTile);
  // The box's maximum corner is inclusive, hence the + 1. A box running from 0 to 262143 is 262144
  // units wide, which makes 1024 units a pixel and puts px = 30 at 30720 from the corner.
  const double unit = (static_cast<double>(box.b[1].x) - box.b[0].x + 1) / 256;
  // The sum is made in double and cast last, so a negative pixel such as -10 steps left of the
  // tile instead of wrapping. That holds while the result stays inside the world, as it does for
  // this tile.
  return {static_cast<uint32_t>(box.b[0].x + px * unit), static_cast<uint32_t>(box.b[0].y + py * unit)};
}

mbt::Object Way(std::vector<Vec2Ci> points, mbt::TagList tags) {
  mbt::Object way;
  way.outer.push_back(std::move(points));
  way.tags = std::move(tags);
  return way;
}

// A park square, a road across the tile, a labelled point, and a road far outside the
// tile's margins.
std::string WriteSampleTile(const testsupport::TempDir& dir, MetadataSet* schema) {
  mbt::Tile tile;
  tile.version = 0;
  tile.tile = kRenderedTile;
  mbt::Section ways;
  ways.kind = 1;
  ways.name = "way";
  // The ring repeats its first point at the end, which closes it.
  ways.objects.push_back(
      Way({At(30, 30), At(120, 30), At(120, 120), At(30, 120), At(30, 30)}, {mbt::MakeTag(schema, kLeisureKey, "park")}));
  // The road starts and ends 10 pixels outside the tile, so its line crosses both side edges and
  // no line end shows in the image.
  ways.objects.push_back(Way({At(-10, 190), At(266, 190)}, {mbt::MakeTag(schema, kHighwayKey, "primary")}));
  ways.objects.push_back(Way({At(-200, 10), At(-150, 60)}, {mbt::MakeTag(schema, kHighwayKey, "primary")}));
  mbt::Section pois;
  pois.kind = 0;
  pois.name = "poi";
  mbt::Object cafe;
  cafe.point = At(190, 80);
  cafe.tags = {mbt::MakeTag(schema, kNameKey, "Cafe")};
  pois.objects.push_back(cafe);
  tile.sections = {ways, pois};
  const std::string path = dir.file("tile.mbt");
  // A failed write is recorded without stopping here, since gtest's ASSERT macros cannot be used
  // in a function that returns a value. The tests check the loaded data for null instead.
  EXPECT_TRUE(mbt::WriteTileFiles(tile, path, ""));
  return path;
}

std::string WriteSampleStyle(const testsupport::TempDir& dir) {
  mbs::MBS file;
  mbs::StyleGroup* group = file.add_groups();
  group->set_name("tile");
  // The order in which the styles are added matters: the tests expect the polygon, the line and
  // the text to be drawn in this sequence.
  mbs::Style* parks = styletest::AddStyle(group, "parks", "way", 0, 559082265, "[leisure] = 'park'");
  styletest::AddPolygon(styletest::AddRule(parks, 0, 559082265), 0.2f, 0.7f, 0.3f);
  mbs::Style* roads = styletest::AddStyle(group, "roads", "way", 0, 559082265, "[highway]");
  styletest::AddLine(styletest::AddRule(roads, 0, 559082265), 6, 0.9f, 0.2f, 0.1f);
  mbs::Style* labels = styletest::AddStyle(group, "labels", "poi", 0, 559082265, "[name]");
  mbs::Symbolizer* text = styletest::AddText(styletest::AddRule(labels, 0, 559082265), "name", 16);
  // The face must be the name under which the font of kTileFont is found, not its file name. With
  // an unknown face the renderer opens no text batch and the label is missing.
  text->mutable_text()->mutable_font()->set_face("DejaVu Sans Book");
  return styletest::WriteStyle(dir.file("style.mbs"), file);
}

// Holds one loaded tile and one built stylesheet for a test. The schema is shared by the style,
// the written tags, the loader and the parsed filters, so their keys agree. The constructor cannot
// stop a test when a build or load fails, so tests assert on the two pointers where they depend on
// them.
struct TileRenderFixture {
  testsupport::TempDir dir;
  MetadataSet* schema = styletest::OsmSchema();
  stylesheet_t* stylesheet = nullptr;
  RefPtr<VectorMapData> data;

  TileRenderFixture() {
    director_init();
    stylesheet = styletest::Build(WriteSampleStyle(dir), schema, 1);
    data = LoadMBTTile(WriteSampleTile(dir, schema), schema, kRenderedTile);
  }
  ~TileRenderFixture() { styletest::Free(stylesheet); }

  // Returns a new tile on each call because a render empties the tile's data list. The loaded map
  // data itself stays with the fixture and can be used again. The tile has no tileData: a test
  // that draws with OpenGL must allocate it and release it.
  tile_t Tile() {
    tile_t tile;
    tile.descriptor = kRenderedTile;
    tile.bounds = TileWorldBounds(kRenderedTile);
    tile.data.push_back(data);
    return tile;
  }
};

Bounds2Cd WorldBox(const tile_t& tile) {
  return {{{static_cast<double>(tile.bounds.b[0].x), static_cast<double>(tile.bounds.b[0].y)},
           {static_cast<double>(tile.bounds.b[1].x), static_cast<double>(tile.bounds.b[1].y)}}};
}

// Records what the routine asks of a renderer.
class TileCallRecorder final : public mapviewtest::TileOnlyRenderer {
 public:
  bool beginTileOptionsBounds(tile_t*, RenderOptions, const Bounds2Cd&) override { return beginResult; }
  void setClipBox(const Bounds2Ci&) override { ++clipBoxes; }
  void unsetClipBox() override {}
  // Adds an entry for each change of symbolizer, not for each element drawn, so the list shows the
  // order of the styles and not the number of objects.
  void symbolizerChangedWithStyle(const symbolizer_t* symbolizer, const style_t*) override {
    types.push_back(symbolizer->type);
  }
  void renderMapElementWithSymbolizer(const map_obj_t* element, const symbolizer_t*) override {
    elements.push_back(element);
  }
  void endTile(tile_t*) override { ended = true; }
  void cancelTile(tile_t*) override { cancelled = true; }
  void finishTiles() override {}

  bool beginResult = true, ended = false, cancelled = false;
  int clipBoxes = 0;
  std::vector<int32_t> types;
  std::vector<const map_obj_t*> elements;
};

TEST(TileRender, MarginsDropFarObjectsAndStylesDrawInOrder) {
  TileRenderFixture f;
  ASSERT_NE(f.stylesheet, nullptr);
  ASSERT_NE(f.data, nullptr);
  TileCallRecorder renderer;
  TileLabelFilters filters;
  tile_t tile = f.Tile();
  TileRenderSettings settings;
  settings.stylesheet = f.stylesheet;
  RenderTile(renderer, &tile, settings, filters);
  EXPECT_TRUE(renderer.ended);
  EXPECT_TRUE(tile.data.empty());
  EXPECT_EQ(renderer.clipBoxes, 1);
  // The park, the near road and the label: the road 150 pixels out is cut by the margin.
  EXPECT_EQ(renderer.types, (std::vector<int32_t>{kSymbolizerPolygon, kSymbolizerLine, kSymbolizerText}));
  // Three symbolizer types alone would not prove that the far road was dropped, because it shares
  // the near road's line style. The element count does: with the far road there would be four.
  EXPECT_EQ(renderer.elements.size(), 3u);
}

TEST(TileRender, TileFilterAndAbortAndFailedBegin) {
  TileRenderFixture f;
  TileLabelFilters filters;
  TileRenderSettings settings;
  settings.stylesheet = f.stylesheet;
  // Only the roads carry a highway tag, so the park and the label disappear although the
  // stylesheet still has rules for them.
  settings.tileFilter = ParseFilter("[highway]", f.schema);
  {
    TileCallRecorder renderer;
    tile_t tile = f.Tile();
    RenderTile(renderer, &tile, settings, filters);
    EXPECT_EQ(renderer.types, (std::vector<int32_t>{kSymbolizerLine}));
  }
  {
    // The flag is already set when the render starts, so not one element may reach the renderer,
    // and the tile must leave the rendering state as cancelled.
    std::atomic<bool> abort{true};
    settings.abort = &abort;
    TileCallRecorder renderer;
    tile_t tile = f.Tile();
    tile.state = kTileRendering;
    RenderTile(renderer, &tile, settings, filters);
    EXPECT_TRUE(renderer.elements.empty());
    EXPECT_TRUE(renderer.cancelled);
    EXPECT_EQ(tile.state, kTileCancelled);
    // The settings outlive this block but the flag does not. Without the reset the next render
    // would read a dangling pointer.
    settings.abort = nullptr;
  }
  {
    // A tile that cannot begin is handed back as cancelled rather than left rendering.
    TileCallRecorder renderer;
    renderer.beginResult = false;
    tile_t tile = f.Tile();
    tile.state = kTileRendering;
    RenderTile(renderer, &tile, settings, filters);
    EXPECT_TRUE(renderer.cancelled);
    EXPECT_EQ(tile.state, kTileCancelled);
    EXPECT_TRUE(tile.data.empty());
  }
}

TEST(TileRender, BadLabelFilterIsReportedOncePerStylesheet) {
  TileRenderFixture f;
  TileLabelFilters filters;
  TileRenderSettings settings;
  settings.stylesheet = f.stylesheet;
  // The doubled equals sign makes the filter impossible to parse.
  settings.poiTextFilter = "[name] = = 'x'";
  testing::internal::CaptureStderr();
  for (int i = 0; i < 3; ++i) {
    TileCallRecorder renderer;
    tile_t tile = f.Tile();
    // The data is listed twice, so three tiles give six passes over it. The renderer and the tile
    // are new each time while the filters and the stylesheet stay, and the error may still appear
    // only once.
    tile.data.push_back(f.data);
    RenderTile(renderer, &tile, settings, filters);
  }
  const std::string errors = testing::internal::GetCapturedStderr();
  size_t count = 0;
  // The search resumes one character after the last match, so that match is not found again.
  for (size_t at = errors.find("error:"); at != std::string::npos; at = errors.find("error:", at + 1)) ++count;
  EXPECT_EQ(count, 1u) << errors;
}

TEST(OpenGLRendererTest, TileSizeAndSamplesFollowTheScreenScale) {
  struct Case {
    double scale;
    int32_t size, samples;
  };
  // The tile size is 256 times the scale. The sample count is 4 at scale 1 and 2 at the larger
  // scales tried here.
  for (const Case& c : {Case{1, 256, 4}, Case{2, 512, 2}, Case{3, 768, 2}}) {
    EXPECT_EQ(OpenGLRenderer::TileSizeForScale(c.scale), c.size);
    EXPECT_EQ(OpenGLRenderer::SamplesForScale(c.scale), c.samples);
  }
  EXPECT_EQ(OpenGLRenderer::Create(0, {}), nullptr);
}

// Gives each test its own renderer at scale 1 and collects in "finished" the tiles the host is
// told about. Cancelled tiles are reported too, so a test that needs to know how a render ended
// must also look at the tile's state.
class OpenGLTileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    OpenGLRenderer::Host host;
    host.tileFinishedRendering = [this](tile_t* tile) { finished.push_back(tile); };
    host.bgColorTile = Color(0.95f, 0.93f, 0.88f, 1);
    testing::internal::CaptureStdout();
    renderer = OpenGLRenderer::Create(1, host);
    testing::internal::GetCapturedStdout();
    ASSERT_NE(renderer, nullptr);
    renderer->loadFont(kTileFont);
  }
  void TearDown() override {
    // Members are destroyed in reverse order, so "finished" would go before the renderer whose
    // host callback writes to it. Resetting here ends the renderer while the vector still exists.
    renderer.reset();
    ui::GLContext::setCurrentContext(nullptr);
  }

  // Reads the tile's texture back through the view's context, which must be current for the read.
  // Afterwards no context is current on this thread, as before a render.
  testsupport::RgbaImage Read(tile_t& tile) {
    EXPECT_TRUE(ui::GLContext::setCurrentContext(renderer->viewGLContext()));
    testsupport::RgbaImage image = rendertest::ReadTexture(OpenGLRenderer::TileTexture(tile.tileData));
    ui::GLContext::setCurrentContext(nullptr);
    return image;
  }

  std::unique_ptr<OpenGLRenderer> renderer;
  std::vector<tile_t*> finished;
};

TEST_F(OpenGLTileTest, SampleTileRendersIntoItsTexture) {
  TileRenderFixture f;
  ASSERT_NE(f.stylesheet, nullptr);
  TileLabelFilters filters;
  TileRenderSettings settings;
  settings.stylesheet = f.stylesheet;
  tile_t tile = f.Tile();
  tile.tileData = renderer->allocTileData();
  ASSERT_NE(tile.tileData, nullptr);
  tile.state = kTileRendering;
  RenderTile(*renderer, &tile, settings, filters);
  ASSERT_EQ(finished, std::vector<tile_t*>{&tile});
  testsupport::RgbaImage image = Read(tile);
  ASSERT_EQ(image.width, 256);
  // The expected values are the style's colours times 255: the background's 0.95, 0.93 and 0.88
  // give 242, 237 and 224. Image rows count from the top and At() counts from the bottom, so the
  // park's centre at height 75 is row 180 and the road at 190 lies around row 65.
  EXPECT_PIXEL_NEAR(image.at(250, 250), 242, 237, 224, 255, 3);  // background in an empty corner
  EXPECT_PIXEL_NEAR(image.at(75, 180), 51, 179, 77, 255, 3);     // the park's centre
  EXPECT_PIXEL_NEAR(image.at(128, 65), 230, 51, 26, 255, 3);     // on the road
  // The label's point (190, 80) falls near row 176, inside this window. The background's red is
  // about 242, so a red below 100 marks a glyph. The park's red is low as well, but the park ends
  // at column 120, left of the window.
  int dark = 0;
  for (int y = 160; y < 195; ++y)
    for (int x = 160; x < 230; ++x) dark += image.at(x, y)[0] < 100;
  EXPECT_GT(dark, 20) << "glyph pixels near the label";
  EXPECT_TRUE(testsupport::MatchesGolden(image, ORVANTA_TEST_DATA_DIR "/golden/tile_render_sample.png", {3, 40}));

  // A cancelled render leaves the texture as it was.
  tile.data.push_back(f.data);
  std::atomic<bool> abort{true};
  settings.abort = &abort;
  // Cleared so that the comparison below sees only what the second render reports.
  finished.clear();
  RenderTile(*renderer, &tile, settings, filters);
  EXPECT_EQ(tile.state, kTileCancelled);
  EXPECT_EQ(finished, std::vector<tile_t*>{&tile});
  testsupport::RgbaImage after = Read(tile);
  EXPECT_TRUE(std::equal(image.pixels.begin(), image.pixels.end(), after.pixels.begin()));
  renderer->releaseTileData(tile.tileData);
}

TEST_F(OpenGLTileTest, TileWithoutTargetIsCancelledAndAThousandTilesLeaveNothing) {
  TileRenderFixture f;
  TileLabelFilters filters;
  TileRenderSettings settings;
  settings.stylesheet = f.stylesheet;
  // No tile data is allocated here, so the renderer has nothing to draw into and cannot begin the
  // tile. The host must still hear of it.
  tile_t lost = f.Tile();
  lost.state = kTileRendering;
  RenderTile(*renderer, &lost, settings, filters);
  EXPECT_EQ(lost.state, kTileCancelled);
  EXPECT_EQ(finished, std::vector<tile_t*>{&lost});
  for (int i = 0; i < 1000; ++i) {
    tile_t tile = f.Tile();
    tile.tileData = renderer->allocTileData();
    tile.state = kTileRendering;
    RenderTile(*renderer, &tile, settings, filters);
    renderer->releaseTileData(tile.tileData);
  }
  // One lost tile plus the thousand of the loop. The loop's tiles are gone by now, so the stored
  // pointers may be counted but not followed.
  EXPECT_EQ(finished.size(), 1001u);
  // Every tile draws its label with the same face and size, so one cached font serves them all.
  EXPECT_EQ(renderer->cachedFontCount(), 1u);
}

TEST_F(OpenGLTileTest, SymbolizersBecomeDrawingState) {
  tile_t tile;
  tile.descriptor = kRenderedTile;
  tile.bounds = TileWorldBounds(kRenderedTile);
  tile.tileData = renderer->allocTileData();
  // The tile is begun by hand, without RenderTile, so that the context's state can be inspected
  // after each single symbolizer.
  ASSERT_TRUE(renderer->beginTileOptionsBounds(&tile, {}, WorldBox(tile)));
  r_context_t* ctx = renderer->tileContext();

  float dashes[2] = {3, 2};
  line_symbolizer_t dashed{};
  dashed.type = kSymbolizerLine;
  // The last two values are the dash array and its length. The symbolizer points at the local
  // array, which must therefore live as long as it is used.
  dashed.stroke = {Color(1, 0, 0, 1), 2, 2, 3, dashes, 2};
  renderer->symbolizerChangedWithStyle(&dashed, nullptr);
  EXPECT_EQ(ctx->stroke.cap, R_LINE_CAP_ROUND);
  EXPECT_EQ(ctx->stroke.join, 2);
  EXPECT_TRUE(ctx->stroke.dashEnabled);
  EXPECT_EQ(ctx->stroke.dashes, (std::vector<float>{3, 2}));

  // No dashes after a dashed line turns dashing off; a square cap and a bevel join map.
  line_symbolizer_t plain{};
  plain.type = kSymbolizerLine;
  plain.stroke = {Color(0, 0, 1, 1), 1, 1, 1, nullptr, 0};
  renderer->symbolizerChangedWithStyle(&plain, nullptr);
  EXPECT_FALSE(ctx->stroke.dashEnabled);
  EXPECT_EQ(ctx->stroke.cap, R_LINE_CAP_SQUARE);
  EXPECT_EQ(ctx->stroke.join, 0);
  // Checked here so that the false expected after the next symbolizer shows a real change.
  EXPECT_TRUE(ctx->inSymbolizer);

  // A type without a drawing opens no batch.
  symbolizer_t none{};
  none.type = 3;
  renderer->symbolizerChangedWithStyle(&none, nullptr);
  EXPECT_FALSE(ctx->inSymbolizer);

  // A font that cannot be made draws nothing and is not cached, so it is tried again.
  text_symbolizer_t text{};
  text.type = kSymbolizerText;
  text.font = {"No Such Face", 12};
  testing::internal::CaptureStdout();
  renderer->symbolizerChangedWithStyle(&text, nullptr);
  renderer->symbolizerChangedWithStyle(&text, nullptr);
  testing::internal::GetCapturedStdout();
  EXPECT_FALSE(ctx->inSymbolizer);
  EXPECT_EQ(renderer->cachedFontCount(), 0u);
  text.font = {"DejaVu Sans Book", 12};
  renderer->symbolizerChangedWithStyle(&text, nullptr);
  // The plain line in between takes the text font out of use. The second text must then find it in
  // the cache, leaving the count at 1.
  renderer->symbolizerChangedWithStyle(&plain, nullptr);
  renderer->symbolizerChangedWithStyle(&text, nullptr);
  EXPECT_EQ(renderer->cachedFontCount(), 1u);

  // Closes the tile begun above; cancelling reports it to the host just as finishing does.
  renderer->cancelTile(&tile);
  EXPECT_EQ(finished, std::vector<tile_t*>{&tile});
  renderer->releaseTileData(tile.tileData);
}

// The map view hands fonts over from the main thread while the tile queue may be in the
// middle of a tile: the font must still reach the tile context, at the latest when the
// next tile begins.
TEST(OpenGLRendererFonts, AFontHandedOverWhileATileHoldsTheContextIsThereForTheNextTile) {
  testing::internal::CaptureStdout();
  std::unique_ptr<OpenGLRenderer> renderer = OpenGLRenderer::Create(1, {});
  testing::internal::GetCapturedStdout();
  ASSERT_NE(renderer, nullptr);
  tile_t busy;
  busy.descriptor = kRenderedTile;
  busy.bounds = TileWorldBounds(kRenderedTile);
  busy.tileData = renderer->allocTileData();
  std::promise<bool> begun;
  std::promise<void> fontHandedOver;
  // The tile begins and ends on this thread, which holds the context while it waits. The two
  // promises fix the order: begin, then the font on the main thread, then the end.
  std::thread tileQueue([&] {
    begun.set_value(renderer->beginTileOptionsBounds(&busy, {}, WorldBox(busy)));
    fontHandedOver.get_future().wait();
    renderer->endTile(&busy);
  });
  const bool holding = begun.get_future().get();
  if (holding) renderer->loadFont(kTileFont);
  // Fulfilled even when the tile could not begin, or the thread would wait forever and the join
  // below would hang.
  fontHandedOver.set_value();
  tileQueue.join();
  // Asserted only after the join: a failed assertion returns from the test, and destroying a
  // thread that is still joinable terminates the program.
  ASSERT_TRUE(holding);

  tile_t next;
  next.descriptor = kRenderedTile;
  next.bounds = TileWorldBounds(kRenderedTile);
  next.tileData = renderer->allocTileData();
  // This tile begins on the main thread, which works only if the other thread let go of the
  // context when it ended its tile.
  ASSERT_TRUE(renderer->beginTileOptionsBounds(&next, {}, WorldBox(next)));
  text_symbolizer_t text{};
  text.type = kSymbolizerText;
  text.font = {"DejaVu Sans Book", 12};
  renderer->symbolizerChangedWithStyle(&text, nullptr);
  // A face that cannot be made is not cached, so a count of 1 shows that the font handed over
  // earlier did arrive.
  EXPECT_EQ(renderer->cachedFontCount(), 1u) << "the font was never registered";
  renderer->endTile(&next);
  renderer->releaseTileData(busy.tileData);
  renderer->releaseTileData(next.tileData);
}

TEST(OpenGLRendererLifetime, RenderersComeAndGoWithTheirFontsAndContexts) {
  // Several map views in one run: each renderer takes its contexts and fonts with it
  // (the leak checker of the test build fails the run otherwise).
  for (int i = 0; i < 3; ++i) {
    testing::internal::CaptureStdout();
    std::unique_ptr<OpenGLRenderer> renderer = OpenGLRenderer::Create(1 + i, {});
    testing::internal::GetCapturedStdout();
    ASSERT_NE(renderer, nullptr);
    EXPECT_EQ(renderer->tileSize(), 256 * (1 + i));
    renderer->loadFont(kTileFont);
    tile_t tile;
    tile.descriptor = kRenderedTile;
    tile.bounds = TileWorldBounds(kRenderedTile);
    tile.tileData = renderer->allocTileData();
    ASSERT_TRUE(renderer->beginTileOptionsBounds(&tile, {}, WorldBox(tile)));
    text_symbolizer_t text{};
    text.type = kSymbolizerText;
    text.font = {"DejaVu Sans Book", 12};
    // Makes the renderer cache a font, so that its destruction has one to free.
    renderer->symbolizerChangedWithStyle(&text, nullptr);
    renderer->endTile(&tile);
    EXPECT_EQ(renderer->cachedFontCount(), 1u);
    renderer->releaseTileData(tile.tileData);
  }
  // The last renderer has been destroyed at this point, and none may leave its context current on
  // the thread.
  EXPECT_EQ(ui::GLContext::currentContext(), nullptr);
}

}  // namespace
