// The frame side of the OpenGL renderer: its GL view's display runs the owner's frame
// drawing, and each drawing operation is checked in the pixels read back from the
// view's drawable.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "base/Image.h"
#include "base/Logging.h"
#include "base/Sprite.h"
#include "mapview/MapView.h"
#include "mapview/OpenGLRenderer.h"
#include "mapview/Tile.h"
#include "platform/ns/NotificationCenter.h"
#include "platform/ui/Application.h"
#include "platform/ui/GLContext.h"
#include "platform/ui/GLView.h"

namespace {

// The frame's side in points and also the snapshot's in pixels, so one point is one pixel.
constexpr int kSide = 64;
constexpr uint32_t kWhite = 0xffffffff;

// 0xRRGGBBAA
uint32_t Rgba(int r, int g, int b) { return (uint32_t(r) << 24) | (uint32_t(g) << 16) | (uint32_t(b) << 8) | 0xff; }

// The colour only: the drawable's alpha is what blending left there.
bool Near(uint32_t a, uint32_t b, int tolerance = 3) {
  // Starting at bit 8 leaves out alpha, the lowest byte. A difference equal to the tolerance
  // passes: 153 matches 150 but not 149.
  for (int shift = 8; shift < 32; shift += 8) {
    if (std::abs(int((a >> shift) & 0xff) - int((b >> shift) & 0xff)) > tolerance) return false;
  }
  return true;
}

// A solid sprite image in one allocation, as the sprite frees it.
r_image* SolidImage(int width, int height, uint8_t r, uint8_t g, uint8_t b) {
  // The cast makes the product size_t instead of int, so it cannot overflow an int: 8 × 8 pixels
  // take 256 bytes.
  const size_t bytes = static_cast<size_t>(width) * height * 4;
  // The pixels follow the header in the same block, so one free releases both. Fields not set
  // below stay zero.
  auto* image = static_cast<r_image*>(std::calloc(1, sizeof(r_image) + bytes));
  auto* pixels = reinterpret_cast<uint8_t*>(image + 1);
  for (size_t i = 0; i < bytes; i += 4) {
    pixels[i] = r;
    pixels[i + 1] = g;
    pixels[i + 2] = b;
    pixels[i + 3] = 255;
  }
  image->pixels = pixels;
  image->width = width;
  image->height = height;
  image->bytesPerRow = width * 4;
  image->hasAlpha = true;
  return image;
}

// Runs a renderer against a host made of lambdas instead of a map view. Displaying it leads to the
// host's drawFrame, which puts the test's own operations between beginFrame and endFrame, and the
// pixels are then read back as an image. Tests steer the frame through draw and frameBackground,
// and read the counters frames and finished.
class OpenGLFrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    OpenGLRenderer::Host host;
    host.bgColorFrame = Color(1, 1, 1, 1);
    host.bgColorTile = Color(0.2f, 0.4f, 0.6f, 1);
    // The lambda reads the member when it runs, so a test can change the background after the
    // renderer exists.
    host.frameBackground = [this] { return frameBackground; };
    // World units map one to one onto the frame's points.
    host.renderBounds = [] { return Bounds2Cd{{{1000, 2000}, {1000 + kSide, 2000 + kSide}}}; };
    host.zoomLevel = [] { return 14u; };
    // The renderer member is still null here; that is fine because it is read only when a frame is
    // drawn, after Create has filled it.
    host.drawFrame = [this] {
      ++frames;
      renderer->beginFrame();
      if (draw) draw();
      renderer->endFrame();
    };
    host.tileFinishedRendering = [this](tile_t*) { ++finished; };
    // What the renderer prints during creation is caught and dropped, which keeps it out of the
    // test's output.
    testing::internal::CaptureStdout();
    renderer = OpenGLRenderer::Create(1, host);
    testing::internal::GetCapturedStdout();
    // A fatal failure in SetUp keeps the test body from running with a null renderer.
    ASSERT_NE(renderer, nullptr);
    renderer->rendererView()->setFrame({{0, 0}, {kSide, kSide}});
  }
  void TearDown() override {
    // The renderer goes first, so its GL objects can be given back before the current context is
    // cleared. The next test then starts without a context.
    renderer.reset();
    ui::GLContext::setCurrentContext(nullptr);
  }

  // Displays one frame drawn by the given operations; the pixels with rows from the top.
  std::shared_ptr<ui::Image> Frame(std::function<void()> operations) {
    draw = std::move(operations);
    renderer->display();
    // The operations may capture the calling test's locals by reference, so they are dropped
    // before those locals go away.
    draw = nullptr;
    return renderer->glView()->snapshot();
  }
  // A pixel in frame points (y up).
  static uint32_t At(const ui::Image& image, int x, int y) { return image.rgbaAt(x, kSide - 1 - y); }
  // Adds the origin of the host's render bounds to frame points: World(8, 8, 24, 24) runs from
  // (1008, 2008) to (1024, 2024).
  static Bounds2Cd World(double x0, double y0, double x1, double y1) {
    return {{{1000 + x0, 2000 + y0}, {1000 + x1, 2000 + y1}}};
  }

  std::unique_ptr<OpenGLRenderer> renderer;
  std::function<void()> draw;
  Color frameBackground{1, 1, 1, 1};
  int frames = 0;
  int finished = 0;  // tiles the renderer said were done
};

TEST_F(OpenGLFrameTest, DisplayDrawsTheOwnersFrameInTheViewsDrawable) {
  EXPECT_EQ(renderer->rendererView(), renderer->glView());
  std::shared_ptr<ui::Image> image = Frame(nullptr);
  EXPECT_EQ(frames, 1);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->pixelWidth(), kSide);
  EXPECT_TRUE(Near(At(*image, 5, 5), kWhite));

  // A changed stylesheet takes the map view's frame colour, opaque.
  frameBackground = Color(0, 0, 1, 0.5f);
  renderer->stylesheetChanged();
  image = Frame(nullptr);
  EXPECT_TRUE(Near(At(*image, 5, 5), Rgba(0, 0, 255)));
}

TEST_F(OpenGLFrameTest, RectanglesFillAndOutlineWorldBoxes) {
  std::shared_ptr<ui::Image> image = Frame([&] {
    renderer->fillRectWithColor(World(8, 8, 24, 24), Color(1, 0, 0, 1));
    renderer->fillRectWithColor(World(40, 40, 30, 50), Color(0, 1, 0, 1));  // reversed: nothing
    renderer->drawRectWithColor(World(32, 32, 56, 56), Color(0, 0, 1, 1));
  });
  ASSERT_NE(image, nullptr);
  EXPECT_TRUE(Near(At(*image, 16, 16), Rgba(255, 0, 0)));
  EXPECT_TRUE(Near(At(*image, 4, 4), kWhite));
  // This pixel would be green if the box's x values were swapped into order, and it is clear of
  // the blue outline.
  EXPECT_TRUE(Near(At(*image, 35, 45), kWhite)) << "a reversed box draws nothing";
  EXPECT_TRUE(Near(At(*image, 44, 32), Rgba(0, 0, 255))) << "the outline's bottom edge";
  EXPECT_TRUE(Near(At(*image, 32, 44), Rgba(0, 0, 255))) << "the outline's left edge";
  EXPECT_TRUE(Near(At(*image, 44, 44), kWhite)) << "the outline's inside";
}

TEST_F(OpenGLFrameTest, PathsStrokeWorldPointsAndOnePointDrawsNothing) {
  // The middle point lies on the straight line between the others, so dropping it in
  // simplification must not change the picture.
  std::vector<Vec2Ci> line{{1000 + 4, 2000 + 20}, {1000 + 30, 2000 + 20}, {1000 + 60, 2000 + 20}};
  std::vector<Vec2Ci> single{{1000 + 32, 2000 + 48}};
  for (bool optimize : {false, true}) {
    std::shared_ptr<ui::Image> image = Frame([&] {
      renderer->drawPathWithColorAndWidthOptimize({line.data(), line.size()}, Color(1, 0, 0, 1), 6, optimize);
      // At a width of 20, even a dot drawn for the single point would cover the pixel tested at
      // (32, 48).
      renderer->drawPathWithColorAndWidthOptimize({single.data(), single.size()}, Color(0, 1, 0, 1), 20, optimize);
    });
    ASSERT_NE(image, nullptr);
    // x = 10 lies on the first segment, 32 and 50 on the second, so a lost segment would show.
    for (int x : {10, 32, 50}) EXPECT_TRUE(Near(At(*image, x, 20), Rgba(255, 0, 0), 8)) << x << " " << optimize;
    EXPECT_TRUE(Near(At(*image, 32, 30), kWhite));
    EXPECT_TRUE(Near(At(*image, 32, 48), kWhite)) << "one point draws nothing";
  }
  // The path given is not changed by the simplification.
  EXPECT_EQ(line[1], (Vec2Ci{1000 + 30, 2000 + 20}));
}

TEST_F(OpenGLFrameTest, CirclesAreDiscsOrRingsAroundTheirCentre) {
  std::shared_ptr<ui::Image> image = Frame([&] {
    // Circles take their centre in frame points, unlike the world units of boxes and paths. A
    // thickness of 0 gives a filled disc.
    renderer->drawCircleRadiusThicknessColor({16, 16}, 10, 0, Color(1, 0, 0, 1));
    renderer->drawCircleRadiusThicknessColor({44, 44}, 12, 3, Color(0, 0, 1, 1));
  });
  ASSERT_NE(image, nullptr);
  EXPECT_TRUE(Near(At(*image, 16, 16), Rgba(255, 0, 0)));
  EXPECT_TRUE(Near(At(*image, 16, 30), kWhite));
  EXPECT_TRUE(Near(At(*image, 44, 44), kWhite)) << "a ring's centre stays empty";
  int ring = 0;
  // The row through the centre crosses the ring near x = 32 and x = 56. Edge pixels may be mixed
  // with white, hence the wide tolerance and a count instead of fixed pixels.
  for (int x = 28; x < 60; ++x) ring += Near(At(*image, x, 44), Rgba(0, 0, 255), 40);
  EXPECT_GE(ring, 2);
}

TEST_F(OpenGLFrameTest, SpritesAndSpriteBatchesDrawTheirTexture) {
  sprite_t sprite("dot", SolidImage(8, 8, 0, 200, 0), 8, 8, 1);
  sprite_t unloaded("none", SolidImage(8, 8, 255, 0, 0), 8, 8, 1);
  renderer->loadSprite(&sprite);
  ASSERT_EQ(sprite.state, kSpriteTexture);
  std::shared_ptr<ui::Image> image = Frame([&] {
    // The position is the lower left corner: (4, 4) with a size of 8 × 8 puts the middle at (8,
    // 8), the first pixel tested.
    renderer->drawSpriteAtSizeAlpha(&sprite, {4, 4}, {8, 8}, 1);
    renderer->drawSpriteBatchAtSizeAlpha(&sprite, {{30, 30}, {50, 10}}, {8, 8}, 1);
    renderer->drawSpriteAtSizeAlpha(&unloaded, {40, 50}, {8, 8}, 1);  // no texture: nothing
    renderer->drawSpriteBatchAtSizeAlpha(&sprite, {}, {8, 8}, 1);
  });
  ASSERT_NE(image, nullptr);
  for (auto [x, y] : {std::pair{8, 8}, std::pair{34, 34}, std::pair{54, 14}})
    EXPECT_TRUE(Near(At(*image, x, y), Rgba(0, 200, 0))) << x << "," << y;
  EXPECT_TRUE(Near(At(*image, 20, 20), kWhite));
  EXPECT_TRUE(Near(At(*image, 44, 54), kWhite));
  // The sprite is a local and goes away before the fixture's renderer, so its texture is given
  // back here.
  renderer->unloadSprite(&sprite);
  EXPECT_EQ(sprite.texture, nullptr);
}

TEST_F(OpenGLFrameTest, TheFrameTransformMovesWhatIsDrawn) {
  Mat4<float> shift = Mat4<float>::Identity();
  // Column 3 holds the translation, so the box moves from x = 0 .. 10 to 20 .. 30.
  shift.mat[3].x = 20;  // 20 points to the right
  renderer->setFrameTransform(shift);
  std::shared_ptr<ui::Image> image =
      Frame([&] { renderer->fillRectWithColor(World(0, 0, 10, 10), Color(1, 0, 0, 1)); });
  ASSERT_NE(image, nullptr);
  EXPECT_TRUE(Near(At(*image, 25, 5), Rgba(255, 0, 0)));
  EXPECT_TRUE(Near(At(*image, 5, 5), kWhite));

  // A transform stays set from frame to frame until another replaces it.
  renderer->setFrameTransform(Mat4<float>::Identity());
  image = Frame([&] { renderer->fillRectWithColor(World(0, 0, 10, 10), Color(1, 0, 0, 1)); });
  EXPECT_TRUE(Near(At(*image, 5, 5), Rgba(255, 0, 0)));
}

TEST_F(OpenGLFrameTest, RenderedTilesAreDrawnIntoTheirRectangle) {
  // An empty tile renders as the tile background.
  tile_t tile;
  tile.descriptor = {14, 8000, 5000};
  tile.bounds = TileWorldBounds(tile.descriptor);
  tile.tileData = renderer->allocTileData();
  ASSERT_NE(tile.tileData, nullptr);
  const Bounds2Cd box{{{double(tile.bounds.b[0].x), double(tile.bounds.b[0].y)},
                       {double(tile.bounds.b[1].x), double(tile.bounds.b[1].y)}}};
  // Rendering a tile needs a begin that succeeded; a refusal ends the test here, before endTile.
  ASSERT_TRUE(renderer->beginTileOptionsBounds(&tile, {}, box));
  renderer->endTile(&tile);

  std::shared_ptr<ui::Image> image = Frame([&] {
    // The rectangle is an origin and a size, so it covers 8 .. 32. The background's 0.2, 0.4 and
    // 0.6 times 255 are the expected 51, 102 and 153.
    renderer->drawTileInRect(tile.tileData, {{8, 8}, {24, 24}});
    renderer->drawTileInRectOpacity(tile.tileData, {{40, 40}, {16, 16}}, 0.5f);
    renderer->drawTileInRect(nullptr, {{40, 8}, {16, 16}});
  });
  ASSERT_NE(image, nullptr);
  EXPECT_TRUE(Near(At(*image, 20, 20), Rgba(51, 102, 153)));
  // Halfway between the tile and white: (51 + 255) / 2 = 153, and likewise 178.5 and 204.
  EXPECT_TRUE(Near(At(*image, 48, 48), Rgba(153, 178, 204), 6)) << "half over white";
  EXPECT_TRUE(Near(At(*image, 48, 16), kWhite));
  EXPECT_TRUE(Near(At(*image, 4, 4), kWhite));
  // Tile data taken from the renderer by hand must also be given back by hand, while the renderer
  // still exists.
  renderer->releaseTileData(tile.tileData);
}

TEST_F(OpenGLFrameTest, ATileBoxOffTheWorldGridCannotBegin) {
  tile_t tile;
  tile.tileData = renderer->allocTileData();
  // Each box breaks a different rule: a negative start, an end beyond 2^32 (about 4.29e9), and a
  // width of zero.
  for (const Bounds2Cd& box :
       {Bounds2Cd{{{-5, 0}, {10, 10}}}, Bounds2Cd{{{0, 0}, {5e9, 10}}}, Bounds2Cd{{{10, 10}, {10, 20}}}}) {
    EXPECT_FALSE(renderer->beginTileOptionsBounds(&tile, {}, box));
  }
  renderer->releaseTileData(tile.tileData);
}

TEST_F(OpenGLFrameTest, TheApplicationsLifecycleReachesTheRenderer) {
  Frame(nullptr);
  EXPECT_NE(renderer->glView()->drawableFramebuffer(), 0u);
  tile_t tile;
  tile.descriptor = {14, 8000, 5000};
  tile.bounds = TileWorldBounds(tile.descriptor);
  tile.tileData = renderer->allocTileData();
  const Bounds2Cd box{{{double(tile.bounds.b[0].x), double(tile.bounds.b[0].y)},
                       {double(tile.bounds.b[1].x), double(tile.bounds.b[1].y)}}};
  ns::NotificationCenter& center = ns::NotificationCenter::defaultCenter();

  // The timings of the lifecycle steps are debug details of the log.
  static std::string log;
  log.clear();
  // Threshold and handler are shared by the whole process, so both are put back before the checks;
  // otherwise later tests would log at -2.
  const int threshold = logging::LogThreshold();
  logging::SetLogThreshold(-2);
  logging::SetLogHandler([](const logging::LogEntry& entry) { log += entry.text() + "\n"; });
  center.post(ui::ApplicationWillResignActiveNotification);
  center.post(ui::ApplicationDidEnterBackgroundNotification);
  logging::SetLogHandler(nullptr);
  logging::SetLogThreshold(threshold);
  EXPECT_NE(log.find("applicationWillResignActive: "), std::string::npos) << log;
  EXPECT_EQ(renderer->glView()->drawableFramebuffer(), 0u) << "the drawable goes in the background";
  EXPECT_FALSE(renderer->beginTileOptionsBounds(&tile, {}, box)) << "no render target in the background";

  testing::internal::CaptureStdout();
  center.post(ui::ApplicationWillEnterForegroundNotification);
  testing::internal::GetCapturedStdout();
  // The tile data from before the background is used again: begin succeeds once the render target
  // is back.
  ASSERT_TRUE(renderer->beginTileOptionsBounds(&tile, {}, box));
  renderer->endTile(&tile);
  std::shared_ptr<ui::Image> image = Frame([&] { renderer->drawTileInRect(tile.tileData, {{0, 0}, {kSide, kSide}}); });
  ASSERT_NE(image, nullptr);
  EXPECT_TRUE(Near(At(*image, 20, 20), Rgba(51, 102, 153)));
  renderer->releaseTileData(tile.tileData);

  // A renderer that is gone hears nothing more, and a view kept longer draws nothing.
  std::shared_ptr<ui::GLView> view = renderer->glView();
  renderer.reset();
  center.post(ui::ApplicationDidEnterBackgroundNotification);
  // This call and the post above have no expectation: it is enough that they return without using
  // the destroyed renderer.
  view->display();
}

TEST_F(OpenGLFrameTest, AWarmUpTellsOfNoTileAndTheNextTileInItsDataIsAsDrawn) {
  r_tile* data = renderer->allocTileData();
  ASSERT_NE(data, nullptr);
  renderer->warmUp(data);
  // A warm-up draws no tile of the owner's, so the host's tileFinishedRendering must not run.
  EXPECT_EQ(finished, 0);

  // The same pool entry, drawn as an empty tile: the background and nothing of the
  // warm-up's drawing.
  tile_t tile;
  tile.descriptor = {14, 8000, 5000};
  tile.bounds = TileWorldBounds(tile.descriptor);
  tile.tileData = data;
  const Bounds2Cd box{{{double(tile.bounds.b[0].x), double(tile.bounds.b[0].y)},
                       {double(tile.bounds.b[1].x), double(tile.bounds.b[1].y)}}};
  ASSERT_TRUE(renderer->beginTileOptionsBounds(&tile, {}, box));
  renderer->endTile(&tile);
  EXPECT_EQ(finished, 1);
  std::shared_ptr<ui::Image> image = Frame([&] { renderer->drawTileInRect(data, {{0, 0}, {kSide, kSide}}); });
  ASSERT_NE(image, nullptr);
  // Steps of 7 from 0 to 63 sample 10 × 10 pixels and include the outermost rows and columns,
  // where leftovers could otherwise be missed.
  for (int y = 0; y < kSide; y += 7)
    for (int x = 0; x < kSide; x += 7) ASSERT_TRUE(Near(At(*image, x, y), Rgba(51, 102, 153))) << x << "," << y;

  // In the background there is no render target: the warm-up leaves it at that.
  ns::NotificationCenter::defaultCenter().post(ui::ApplicationDidEnterBackgroundNotification);
  // The count stays at the 1 left by endTile above.
  renderer->warmUp(data);
  EXPECT_EQ(finished, 1);
  testing::internal::CaptureStdout();
  ns::NotificationCenter::defaultCenter().post(ui::ApplicationWillEnterForegroundNotification);
  testing::internal::GetCapturedStdout();
  renderer->releaseTileData(data);
}

// A map view whose frame is one red disc at its centre.
class DiscMapView : public MapView {
 public:
  // The constructor is private and reached by make through the friend declaration below. The frame
  // is set once the object exists.
  static std::shared_ptr<DiscMapView> create(ui::Rect frame) {
    auto view = make<DiscMapView>();
    view->setFrame(frame);
    return view;
  }
  void drawFrame() override {
    // The base class goes first and does the view's own work for a frame; the drawing after it
    // needs an installed renderer.
    MapView::drawFrame();
    ++frames;
    renderer()->beginFrame();
    renderer()->drawCircleRadiusThicknessColor({32, 32}, 8, 0, Color(1, 0, 0, 1));
    renderer()->endFrame();
  }
  int frames = 0;

 private:
  friend class ui::View;
  DiscMapView() = default;
};

TEST(OpenGLMapViewTest, TheMapViewDrivesTheRenderersView) {
  auto mapView = DiscMapView::create({{0, 0}, {kSide, kSide}});
  mapView->setBgColorFrame(Color(0, 0, 1, 1));
  testing::internal::CaptureStdout();
  std::shared_ptr<OpenGLRenderer> renderer = OpenGLRenderer::CreateForMapView(*mapView, 1, {});
  testing::internal::GetCapturedStdout();
  ASSERT_NE(renderer, nullptr);
  // Installing puts the renderer's view inside the map view and gives it the same frame, as the
  // next checks show.
  mapView->installRenderer(renderer);
  EXPECT_EQ(renderer->rendererView()->superview(), mapView);
  EXPECT_EQ(renderer->rendererView()->frame(), mapView->frame());

  // Control runs from the renderer's view back to the map view, whose drawFrame draws the disc and
  // leaves the view no longer dirty.
  renderer->display();
  EXPECT_EQ(mapView->frames, 1);
  EXPECT_FALSE(mapView->frameDirty());
  std::shared_ptr<ui::Image> image = renderer->glView()->snapshot();
  ASSERT_NE(image, nullptr);
  // No row flip is needed: the disc's centre falls on row 31 or 32, both well within its radius of
  // 8.
  EXPECT_TRUE(Near(image->rgbaAt(32, 32), Rgba(255, 0, 0)));
  EXPECT_TRUE(Near(image->rgbaAt(4, 4), Rgba(0, 0, 255))) << "the map view's frame colour";

  // A renderer that outlives its map view draws nothing for it.
  mapView->installRenderer(nullptr);
  mapView.reset();
  renderer->display();
  renderer.reset();
  ui::GLContext::setCurrentContext(nullptr);
}

}  // namespace
