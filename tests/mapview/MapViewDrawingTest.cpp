// The frame drawing against a renderer that writes down what it is asked to draw, with
// visual tiles that a test double says are rendered.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/Logging.h"
#include "base/Sprite.h"
#include "data/MapObjects.h"
#include "mapview/MapView.h"
#include "mapview/Tile.h"
#include "style/Symbolizers.h"
#include "tests/mapview/RecordingRenderer.h"
#include "tests/mapview/TileOnlyRenderer.h"
#include "tests/support/MainQueuePump.h"

namespace {

using mapviewtest::TileOnlyRenderer;

// Acts as both the view and the renderer. Each drawing call appends its name to `calls`, which
// keeps the order across kinds, and its geometry to a list of its own kind, so a test can check
// order and positions separately.
class FrameRecorder : public ui::View, public TileOnlyRenderer {
 public:
  static std::shared_ptr<FrameRecorder> create() { return make<FrameRecorder>(); }
  std::vector<std::string> calls;
  std::vector<ui::Rect> tiles;
  std::vector<std::vector<Vec2<float>>> batches;
  std::vector<float> circles;
  bool rotatedTransform = false;

  // The recorder is its own view. shared_from_this() needs an owning shared_ptr, which is why the
  // constructor is private and instances come from create().
  std::shared_ptr<ui::View> rendererView() override { return shared_from_this(); }
  void setClipBox(const Bounds2Ci&) override {}
  void unsetClipBox() override {}
  bool beginTileOptionsBounds(tile_t*, RenderOptions, const Bounds2Cd&) override { return false; }
  void endTile(tile_t*) override {}
  void cancelTile(tile_t*) override {}
  void finishTiles() override {}
  void symbolizerChangedWithStyle(const symbolizer_t*, const style_t*) override {}
  void renderMapElementWithSymbolizer(const map_obj_t*, const symbolizer_t*) override {}
  void beginFrame() override { calls.push_back("begin"); }
  void endFrame() override { calls.push_back("end"); }
  void setFrameTransform(const Mat4<float>& m) override {
    if (m.mat[0].y != 0) rotatedTransform = true;
  }
  void drawTileInRectOpacity(r_tile*, ui::Rect rect, float) override {
    calls.push_back("tile");
    tiles.push_back(rect);
  }
  // One entry is added per call, so batches.size() counts batches and batches[i].size() counts the
  // sprites in one; size and opacity are not kept.
  void drawSpriteBatchAtSizeAlpha(sprite_t*, const std::vector<Vec2<float>>& positions, Vec2<float>,
                                  float) override {
    calls.push_back("sprites");
    batches.push_back(positions);
  }
  void drawCircleRadiusThicknessColor(ui::Point, float radius, float, const Color&) override {
    calls.push_back("circle");
    circles.push_back(radius);
  }

 private:
  friend class ui::View;
  FrameRecorder() = default;
};

// Every visual tile of the listed zoom levels is rendered; the queue is never complete
// unless told so.
class TiledMapView : public MapView {
 public:
  static std::shared_ptr<TiledMapView> create(ui::Rect frame) {
    auto view = make<TiledMapView>();
    view->setFrame(frame);
    return view;
  }
  // Zoom levels whose tiles visualTile() reports as rendered; a level left out looks as if its
  // tiles were missing.
  std::set<uint32_t> renderedZooms;
  bool complete = false;
  // Nothing is queued here: the test's flag alone decides whether the view takes the current level
  // as complete.
  bool queueTilesForBoundsAndZoomLevel(const Bounds2Cd&, uint32_t) override { return complete; }
  // Each descriptor of a listed zoom gets the same tile object. That is enough because the
  // recorder looks only at the rectangle a tile is drawn in, not at the tile.
  tile_t* visualTile(const tile_descriptor_t& descriptor) const override {
    return renderedZooms.count(descriptor.zoom) ? &tile_ : nullptr;
  }

 private:
  friend class ui::View;
  TiledMapView() { tile_.state = kTileRendered; }
  // Mutable because visualTile() is const but hands out a non-const pointer to it.
  mutable tile_t tile_;
};

class FrameDelegate : public mapviewtest::RecordingDelegate {
 public:
  // Returning true announces the optional callback, so that the view calls it.
  bool implementsMapViewWillFinishFrameForBounds() const override { return true; }
  void mapViewWillFinishFrameForBounds(const Bounds2Cd& bounds) override {
    note("finishFrame");
    finishBounds = bounds;
  }
  Bounds2Cd finishBounds{};
};

struct MapViewDrawingTest : ::testing::Test {
  // The middle of this view is (200, 300), the point that the expected positions below are worked
  // out from.
  std::shared_ptr<TiledMapView> view = TiledMapView::create({{0, 0}, {400, 600}});
  std::shared_ptr<FrameRecorder> renderer = FrameRecorder::create();
  // A 20 x 20 point sprite; its collision box is set per test.
  sprite_t sprite{"dot", nullptr, 20, 20, 1};
  point_symbolizer_t symbolizer{};
  // Owns the objects that the staged records point to, so it must not change while those records
  // may still be drawn.
  std::vector<poi_t> objects;

  void SetUp() override {
    view->installRenderer(renderer);
    mapviewtest::MakeDrawable(*view);
    symbolizer.type = kSymbolizerPoint;
    symbolizer.sprite = &sprite;
    symbolizer.opacity = 1;
  }
  void Show(uint32_t zoom, Vec2Cd center) {
    view->setZoomLevel(zoom);
    view->setMapCenter(center);
    view->setUpdateEnabled(true);
    // Let the content passes of the changes run before the frame objects are staged.
    dispatch::sync(view->frameQueue(), [] {});
    // The main queue is drained second, so that anything the frame queue's passes have posted to
    // it is run here too.
    testsupport::runUntilIdle();
  }
  void Stage(std::vector<Vec2Ci> points) {
    // The records go before the objects they point to, so none is left pointing at a destroyed
    // element.
    view->frameObjectManager().clear();
    objects.clear();
    objects.reserve(points.size());
    for (Vec2Ci p : points) objects.push_back(poi_t{{nullptr}, p});
    // The lock is held from the first add to the commit, so the points become visible as one set.
    std::lock_guard<std::mutex> guard(view->frameObjectManager().stagingLock());
    // Addresses are taken only once the vector is full, since a push_back that reallocates would
    // leave earlier records dangling.
    for (poi_t& object : objects) view->frameObjectManager().add({&object, &symbolizer, {}});
    view->frameObjectManager().commit();
  }
  void Draw() {
    // Emptying the lists first makes them describe exactly the one frame drawn below.
    renderer->calls.clear();
    renderer->tiles.clear();
    renderer->batches.clear();
    renderer->circles.clear();
    view->setNeedsDisplay();
    view->drawFrame();
  }
};

TEST_F(MapViewDrawingTest, WithoutProvidersTheFrameIsEmptyAndStaysRequested) {
  Show(10, {2e9, 2e9});
  view->setProviders({});
  // Called directly and not through Draw(), so `calls` still holds everything since the renderer
  // was installed: a single empty frame.
  view->drawFrame();
  EXPECT_EQ(renderer->calls, (std::vector<std::string>{"begin", "end"}));
  EXPECT_TRUE(view->frameDirty());
}

TEST_F(MapViewDrawingTest, AcrossLongitude180BothWorldCopiesAreDrawn) {
  view->renderedZooms = {2};
  view->complete = true;
  // x = 0 is the seam itself and 2147483648, half of 2^32, is the equator. At zoom 2 a point is
  // 2^22 world units, so the 400-point view shows 200 points of each copy.
  Show(2, {0, 2147483648.0});
  Stage({{1000, 2147483648u}});
  Draw();
  ASSERT_EQ(view->worldTransforms().size(), 2u);
  // Zoom 2 tiles are 256 points wide; the seam is at the view's middle.
  std::set<double> lefts;
  for (const ui::Rect& r : renderer->tiles) lefts.insert(r.origin.x);
  EXPECT_TRUE(lefts.count(200 - 256)) << "a tile west of the seam";
  EXPECT_TRUE(lefts.count(200)) << "a tile east of the seam";
  ASSERT_EQ(renderer->batches.size(), 1u);
  ASSERT_EQ(renderer->batches[0].size(), 2u) << "one position per world copy";
  // The world is 4 tiles of 256 points across at zoom 2, hence 1024.
  EXPECT_EQ(renderer->batches[0][1].x - renderer->batches[0][0].x, 1024) << "one world apart";
}

TEST_F(MapViewDrawingTest, IncompleteTilesAreUnderlaidCoarsestFirst) {
  view->renderedZooms = {8, 9, 10};
  Show(10, {2e9, 2e9});
  Draw();
  std::vector<double> widths;
  for (const ui::Rect& r : renderer->tiles) {
    // Runs of equal width collapse into one entry. A coarse tile drawn after a finer one would add
    // a further entry, so the comparison checks the order as well as the sizes.
    if (widths.empty() || widths.back() != r.size.width) widths.push_back(r.size.width);
  }
  // A tile doubles in width for each level it is shallower than the view: zoom 8 seen at zoom 10
  // is 256 * 4 = 1024 points.
  EXPECT_EQ(widths, (std::vector<double>{1024, 512, 256}));

  view->complete = true;
  Draw();
  for (const ui::Rect& r : renderer->tiles) EXPECT_EQ(r.size.width, 256);

  // At the shallowest level only the current tiles are drawn.
  view->complete = false;
  view->setMinZoomLevel(10);
  Draw();
  for (const ui::Rect& r : renderer->tiles) EXPECT_EQ(r.size.width, 256);
}

TEST_F(MapViewDrawingTest, FinerTilesCoverAMissingTile) {
  view->renderedZooms = {11};
  view->complete = true;
  Show(10, {2e9, 2e9});
  Draw();
  ASSERT_FALSE(renderer->tiles.empty());
  // Each missing zoom 10 tile is replaced by its four zoom 11 children, each half as wide, so the
  // count is a multiple of four.
  EXPECT_EQ(renderer->tiles.size() % 4, 0u);
  for (const ui::Rect& r : renderer->tiles) EXPECT_EQ(r.size.width, 128);
}

TEST_F(MapViewDrawingTest, RegressionANullTileIsLoggedAsAWarning) {
  // Static because the handler is a lambda without captures and can reach only static storage; it
  // is cleared for the case of a repeated run.
  static std::vector<std::pair<int, std::string>> entries;
  entries.clear();
  logging::SetLogHandler([](const logging::LogEntry& entry) { entries.emplace_back(entry.level(), entry.text()); });
  const tile_descriptor_t descriptor{10, 1, 2};
  view->drawTileDescriptor(nullptr, &descriptor);
  // The handler is replaced before the assertions, because a failed ASSERT leaves the function at
  // once and would keep this one installed for later tests.
  logging::SetLogHandler(nullptr);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].first, logging::LOG_WARNING);
  EXPECT_NE(entries[0].second.find("-[MapView drawTile:descriptor:]: WARNING: tile is nullptr."), std::string::npos);
}

TEST_F(MapViewDrawingTest, OverlappingSpritesAreThinnedAtZoom17ButNotAt18) {
  for (uint32_t zoom : {17u, 18u}) {
    Show(zoom, {2e9, 2e9});
    // Collision boxes are in world units, and a point is 2^(24 - zoom) of them: 10 points are 1280
    // units at zoom 17 and 640 at 18. Boxes 20 points wide overlap at 5 points apart but not at 35
    // or 40.
    sprite.collisionHalfExtent = {10u << (24 - zoom), 10u << (24 - zoom)};
    const Vec2Ci c{2000000000u, 2000000000u};
    // The second overlaps the first; the third is well clear of both.
    Stage({c, {c.x + (5u << (24 - zoom)), c.y}, {c.x + (40u << (24 - zoom)), c.y}});
    Draw();
    const size_t expected = zoom == 17 ? 2 : 3;
    EXPECT_EQ(view->overlays().size(), expected) << zoom;
    ASSERT_EQ(renderer->batches.size(), 1u) << "one batch for one sprite";
    EXPECT_EQ(renderer->batches[0].size(), expected) << zoom;
  }
  // The objects and the box remain from the zoom 18 pass. The first two are 320 units apart with
  // half extents of 640, so they still overlap, and three overlays mean that none was thinned.
  view->setAllowPOIColisions(true);
  Show(17, {2e9, 2e9});
  Draw();
  EXPECT_EQ(view->overlays().size(), 3u);
}

TEST_F(MapViewDrawingTest, TheAccuracyCircleNeedsSixteenPoints) {
  Show(10, {2e9, 2147483648.0});
  view->setShowCurrentLocation(true);
  view->setLocationCircle(true);
  view->setCurrentLocation({2e9, 2147483648.0});
  // At the equator one point of zoom 10 is 16384 world units.
  const double metresPerPoint = 16384 * 40075016.68557849 / 4294967296.0;
  // A point is about 152.87 metres here, so this is some 2431 metres, just under the sixteen-point
  // limit.
  view->setCurrentLocationRadius(15.9 * metresPerPoint);
  Draw();
  EXPECT_TRUE(renderer->circles.empty());
  view->setCurrentLocationRadius(16.5 * metresPerPoint);
  Draw();
  ASSERT_EQ(renderer->circles.size(), 2u);
  // The larger circle, 0.75 points wider in radius, is drawn first and the one of the true radius
  // over it.
  EXPECT_NEAR(renderer->circles[0], 16.5 + 0.75, 1e-3);
  EXPECT_NEAR(renderer->circles[1], 16.5, 1e-3);
}

TEST_F(MapViewDrawingTest, ADelegateThatDrawsItsOwnFrameGetsNoOverlayOrLocator) {
  auto delegate = std::make_shared<FrameDelegate>();
  view->setDelegate(delegate);
  Show(17, {2e9, 2e9});
  Stage({{2000000000u, 2000000000u}});
  view->setShowCurrentLocation(true);
  view->setLocationCircle(true);
  view->setCurrentLocationRadius(1000);
  Draw();
  EXPECT_EQ(delegate->squeezed().find("finishFrame") != std::string::npos, true);
  EXPECT_TRUE(renderer->batches.empty());
  EXPECT_TRUE(renderer->circles.empty());
  const Bounds2Cd b = view->mapBounds();
  // The delegate's bounds reach 32 points beyond the visible map; scale() turns points into world
  // units.
  EXPECT_EQ(delegate->finishBounds.min().x, b.min().x - 32 * view->scale());
}

// Frame points are the bounds' origin plus height minus the view y everywhere, sprites
// included: a view whose bounds do not start at 0 still draws its centre at the middle.
TEST_F(MapViewDrawingTest, RegressionSpritesUseTheFrameRuleWithABoundsOrigin) {
  // The middle lies at y = 100 + 300 = 400 in these bounds, and the rule gives 100 + 600 - 400 =
  // 300 in the frame. The 10 taken off below is half the sprite, whose position is its corner.
  view->setBounds({{0, 100}, {400, 600}});
  Show(10, {2e9, 2e9});
  Draw();
  view->drawSpriteAtOpacity(&sprite, view->mapCenter(), 1);
  ASSERT_EQ(renderer->batches.size(), 1u);
  EXPECT_NEAR(renderer->batches[0][0].x, 200 - 10, 1);
  EXPECT_NEAR(renderer->batches[0][0].y, 300 - 10, 1);
}

}  // namespace
