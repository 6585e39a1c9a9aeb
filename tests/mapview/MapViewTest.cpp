/*
 * Checks a map view's geometry and state rules without a real renderer: conversions between view
 * points and world units, zoom limits, centre, bounds, tiles and hit testing. View points run down
 * from the top left, while world units grow northwards and repeat after 2^32. The scale is world
 * units per point, and a zoom level has its own scale of 2^24 >> level. The scale starts at 0, so
 * tests that convert points set one first. Results are read back from the view, the delegate's log
 * or the counts of content requests.
 */
#include "mapview/MapView.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "data/MapObjects.h"
#include "platform/ui/DisplayLink.h"
#include "tests/mapview/RecordingRenderer.h"

namespace {

using mapviewtest::CountingMapView;
using mapviewtest::RecordingDelegate;

// One turn of the world is 2^32 units on both axes, a number that a double holds exactly.
constexpr double kWorld = 4294967296.0;

struct MapViewTest : ::testing::Test {
  std::shared_ptr<CountingMapView> view = CountingMapView::create({{0, 0}, {320, 480}});
  std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
  void SetUp() override { view->setDelegate(delegate); }
};

TEST_F(MapViewTest, StartsWithItsDefaults) {
  // No level is set yet: 2^32 - 1 lies above the maximum of 19, so the first real level counts as
  // a change.
  EXPECT_EQ(view->zoomLevel(), 4294967295u);
  EXPECT_EQ(view->scale(), 0);
  EXPECT_EQ(view->minZoomLevel(), 0u);
  EXPECT_EQ(view->maxZoomLevel(), 19u);
  EXPECT_TRUE(view->mapBoundingBox().IsEmpty());
  EXPECT_EQ(view->mapBoundingBox().min().x, 1.7976931348623157e308);
  EXPECT_EQ(view->rotation(), 0);
  EXPECT_EQ(view->layerScale(), 1);
  EXPECT_FALSE(view->updateEnabled());
  EXPECT_EQ(view->centerViewPoint(), (ui::Point{160, 240}));
  Color tile = view->bgColorTile();
  EXPECT_TRUE(tile.valid());
  EXPECT_FLOAT_EQ(tile.g, 0.713f);
  EXPECT_FLOAT_EQ(view->bgColorFrame().r, 0.949f);
  EXPECT_FLOAT_EQ(view->locatorStrokeColor().a, 0.7f);
  EXPECT_EQ(view->lastContentBounds(), (Bounds2Cd{{{0, 0}, {0, 0}}}));
  ASSERT_NE(view->displayLink(), nullptr);
  EXPECT_EQ(view->displayLink()->frameInterval(), 1);
}

TEST_F(MapViewTest, ViewAndWorldRoundTripAtAnyRotationAndScale) {
  // Uneven insets and an offset push the centre point away from the frame's middle, so a
  // conversion that used the middle would fail.
  view->setMapInsets({40, 10, 100, 30});
  view->setContentOffset({7, -3});
  for (double rotation : {0.0, 33.0, 270.0}) {
    for (double scale : {1.0, 32.0, 4096.0, 150000.0}) {
      // Level 10 has a scale of its own, 2^24 >> 10 = 16384, but the conversions must follow the
      // scale given here.
      view->setZoomLevelAndScale(10, scale);
      view->setScale(scale);
      view->setRotation(rotation);
      view->setMapCenter({2147483648.0 + 12345.6, 1073741824.0});
      // The centre lands on the centre point within one device pixel.
      ui::Point centre = view->convertMapPointToViewPoint(view->mapCenter());
      EXPECT_NEAR(centre.x, view->centerViewPoint().x, 1.0);
      EXPECT_NEAR(centre.y, view->centerViewPoint().y, 1.0);
      for (ui::Point p : {ui::Point{0, 0}, ui::Point{319.5, 12.25}, ui::Point{160, 240}, ui::Point{-50, 900}}) {
        Vec2Cd world = view->convertViewPointToMapPoint(p);
        ui::Point back = view->convertMapPointToViewPoint(world);
        EXPECT_NEAR(back.x, p.x, 1e-5) << rotation << " " << scale;
        EXPECT_NEAR(back.y, p.y, 1e-5) << rotation << " " << scale;
        Vec2Cd again = view->convertViewPointToMapPoint(view->convertMapPointToViewPoint(world));
        // An error in points is scale times as large in world units, about 0.04 units at scale
        // 4096, so the tolerance grows with it.
        EXPECT_NEAR(again.x, world.x, scale * 1e-5);
        EXPECT_NEAR(again.y, world.y, scale * 1e-5);
      }
    }
  }
}

TEST_F(MapViewTest, NorthIsUpAndFingerMovesTurnIntoWorldMoves) {
  view->setZoomLevelAndScale(10, 10);
  view->setMapCenter({1e9, 1e9});
  // 100 points above the centre at 10 units a point is 1000 units north: y grows although the
  // view's y shrank.
  Vec2Cd above = view->convertViewPointToMapPoint({160, 140});
  EXPECT_NEAR(above.x, 1e9, 1e-3);
  EXPECT_NEAR(above.y, 1e9 + 1000, 1e-3);
  // The result is how the centre must move for the map to follow the finger: dragging 5 points
  // down brings in land from the north, hence +50.
  Vec2Cd down = view->convertViewTranslationToMapTranslation({0, 5});
  EXPECT_NEAR(down.x, 0, 1e-9);
  EXPECT_NEAR(down.y, 50, 1e-9);
  view->setRotation(90);
  // Without rotation, 3 points to the right would give -30 on x; the quarter turn carries that
  // onto y.
  Vec2Cd right = view->convertViewTranslationToMapTranslation({3, 0});
  EXPECT_NEAR(right.x, 0, 1e-9);
  EXPECT_NEAR(right.y, -30, 1e-9);
}

TEST_F(MapViewTest, NormalizeWrapsAndPixelSnapSnapsFirst) {
  view->setZoomLevel(0);  // the whole world is 256 points wide
  view->setMapCenter({10, 10});
  // 60 points left of the centre at 2^24 units a point gives 10 - 60 × 16777216 = -1006632950. One
  // turn more makes it 3288334346.
  Vec2Cd raw = view->convertViewPointToMapPoint({100, 240});
  EXPECT_LT(raw.x, 0);
  Vec2Cd wrapped = view->convertViewPointToMapPointNormalize({100, 240}, true);
  EXPECT_NEAR(wrapped.x, raw.x + kWorld, 1e-3);
  // The point is rounded to (100, 240) before the conversion. The order matters, since 0.4 points
  // are about 6.7 million units here.
  EXPECT_EQ(view->convertViewPointToMapPointNormalizePixelSnap({100.4, 240.4}, false, true),
            view->convertViewPointToMapPoint({100, 240}));
}

TEST_F(MapViewTest, SetMapCenterWrapsBothAxes) {
  struct Row {
    double in, stored;
  } rows[] = {{-1, 4294967295.0}, {kWorld + 5, 5}, {123, 123}, {-kWorld, 0}};
  // The stored value lies from 0 up to, but not including, 2^32: -1 becomes 2^32 - 1 and a whole
  // turn below zero becomes 0.
  for (const Row& row : rows) {
    view->setMapCenter({row.in, 77});
    EXPECT_EQ(view->mapCenter().x, row.stored);
    view->setMapCenter({77, row.in});
    EXPECT_EQ(view->mapCenter().y, row.stored);
  }
}

TEST_F(MapViewTest, SetMapCenterTellsTheDelegateOnlyOfAChange) {
  view->setMapCenter({5, 5});
  // 5 + 2^32 wraps to 5, and the comparison uses the wrapped value, so this second call is no
  // change.
  view->setMapCenter({5 + kWorld, 5});
  EXPECT_EQ(delegate->squeezed(), "pan");
  EXPECT_EQ(delegate->log.size(), 1u);
  EXPECT_EQ(view->contentRequests, 1);
}

// A centre that is not a number would leave every later transform NaN: the view keeps
// the one it has, as it does with a non-finite rotation or scale.
TEST_F(MapViewTest, NonFiniteCentresAreRefused) {
  view->setMapCenter({1000, 2000});
  const Vec2Cd before = view->mapCenter();
  const Bounds2Cd bounds = view->mapBounds();
  delegate->log.clear();
  const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
  // One bad axis is enough to refuse the whole centre; the good 5 beside it is not stored either.
  for (Vec2Cd bad : {Vec2Cd{nan, 5}, Vec2Cd{5, nan}, Vec2Cd{inf, 5}, Vec2Cd{5, -inf}}) {
    view->setMapCenter(bad);
    EXPECT_EQ(view->mapCenter(), before);
  }
  EXPECT_EQ(view->mapBounds().min(), bounds.min());
  EXPECT_TRUE(delegate->log.empty());
  view->setMapCenter({3000, 4000});
  EXPECT_EQ(view->mapCenter().x, 3000);
}

TEST_F(MapViewTest, RotationIsKeptWithinOneTurn) {
  struct Row {
    double in, stored;
  } rows[] = {{-90, 270}, {720, 0}, {359.5, 359.5}, {-360, 0}, {370, 10}};
  // Angles are stored modulo 360 and never negative: -90 + 360 = 270, and 370 - 360 = 10.
  for (const Row& row : rows) {
    view->setRotation(row.in);
    EXPECT_DOUBLE_EQ(view->rotation(), row.stored) << row.in;
  }
}

TEST_F(MapViewTest, RectNarrowerThanOneWorldUnitIsTheEmptyBox) {
  view->setZoomLevelAndScale(19, 0.25);  // 4 points per world unit
  // 3.9 points are 0.975 units wide. The 4 points of height on the next line are exactly one unit,
  // and that is still empty.
  EXPECT_TRUE(view->convertViewRectToMapBounds({{10, 10}, {3.9, 50}}).IsEmpty());
  EXPECT_TRUE(view->convertViewRectToMapBounds({{10, 10}, {50, 4}}).IsEmpty());
  EXPECT_EQ(view->convertViewRectToMapBounds({{10, 10}, {3.9, 50}}).max().x, -1.7976931348623157e308);
  // 8 points are 2 units. The maximum is the last unit inside the box, so the difference is 2 - 1
  // = 1.
  Bounds2Cd one = view->convertViewRectToMapBounds({{10, 10}, {8, 50}});
  EXPECT_FALSE(one.IsEmpty());
  EXPECT_NEAR(one.max().x - one.min().x, 1, 1e-9);
}

TEST_F(MapViewTest, MapAndDataBoundsCoverARotatedView) {
  view->setZoomLevel(14);  // 1024 world units per point, tiles of 2^18
  view->setMapCenter({2147483648.0, 2147483648.0});
  view->setRotation(90);
  const double k = view->scale();
  const Bounds2Cd map = view->mapBounds();
  // Turned a quarter, the tall view lies across the world's x axis.
  EXPECT_NEAR(map.max().x - map.min().x, 480 * k - 1, 1e-3);
  EXPECT_NEAR(map.max().y - map.min().y, 320 * k - 1, 1e-3);
  // 1 / k points are one world unit, which keeps these corners on the last unit inside the
  // inclusive bounds.
  for (ui::Point corner : {ui::Point{0, 0}, ui::Point{320 - 1 / k, 0}, ui::Point{0, 480 - 1 / k}}) {
    Vec2Cd w = view->convertViewPointToMapPoint(corner);
    EXPECT_TRUE(map.Contains({std::round(w.x), std::round(w.y)}) || map.Contains(w));
  }
  const Bounds2Cd data = view->dataBounds();
  const double S = 262144;
  // Data bounds are made of whole tiles. The inclusive maximum is one unit short of the next
  // tile's start, so 1 is added before testing for a multiple of 2^18.
  for (double v : {data.min().x, data.min().y, data.max().x + 1, data.max().y + 1}) EXPECT_EQ(std::fmod(v, S), 0);
  EXPECT_LE(data.min().x, map.min().x);
  EXPECT_LE(data.min().y, map.min().y);
  EXPECT_GE(data.max().x, map.max().x);
  EXPECT_GE(data.max().y, map.max().y);
  EXPECT_LT(map.min().x - data.min().x, S);
  EXPECT_LT(data.max().y - map.max().y, S);
}

TEST_F(MapViewTest, DataBoundsBeyondTheWorldEdgeGoNegative) {
  view->setZoomLevel(2);
  view->setMapCenter({1000, 1000});
  // A level 2 tile is 2^30 units wide. The left edge, 1000 - 160 × 2^22 or about -671 million,
  // goes down to the tile start at -2^30 and is not wrapped.
  EXPECT_EQ(view->dataBounds().min().x, -1073741824.0);
  EXPECT_EQ(view->dataBounds().min().y, -1073741824.0);
}

TEST_F(MapViewTest, UnrotatedFrameRectsOfAdjacentTilesShareEdges) {
  view->setZoomLevelAndScale(10, 16384 / 3.0);
  view->setMapCenter({1e9 + 0.3, 2e9});
  const double T = 1 << 22;
  Bounds2Cd left{{{1e9, 2e9}, {1e9 + T - 1, 2e9 + T - 1}}};
  Bounds2Cd right{{{1e9 + T, 2e9}, {1e9 + 2 * T - 1, 2e9 + T - 1}}};
  ui::Rect a = view->convertMapBoundsToUnrotatedFrameRectSnapToInts(left, true);
  ui::Rect b = view->convertMapBoundsToUnrotatedFrameRectSnapToInts(right, true);
  // Both tiles must round their common edge to the same number, or a gap or overlap would show
  // between them.
  EXPECT_EQ(a.origin.x + a.size.width, b.origin.x);
  EXPECT_EQ(a.origin.x, std::floor(a.origin.x));
  // Without snapping, the inclusive last unit still counts in the width: 2^22 × 3 / 16384 = 768
  // points.
  ui::Rect exact = view->convertMapBoundsToUnrotatedFrameRectSnapToInts(left, false);
  EXPECT_NEAR(exact.size.width, T * 3 / 16384, 1e-9);
  // The render bounds start where frame point (0, 0) is.
  ui::Rect origin = view->convertMapBoundsToUnrotatedFrameRectSnapToInts(view->renderBounds(), false);
  EXPECT_NEAR(origin.origin.x, 0, 1e-9);
  EXPECT_NEAR(origin.origin.y, 0, 1e-9);
}

TEST_F(MapViewTest, EnumeratesTheTilesOfTheBounds) {
  view->setZoomLevel(3);
  std::vector<tile_descriptor_t> tiles;
  view->enumerateTDsInBoundsAtZoomLevelUsingBlock(view->dataBounds(), 3,
                                                  [&](tile_descriptor_t td) { tiles.push_back(td); });
  // 320 × 480 points at 256 points a tile, centred on the corner of the world.
  ASSERT_EQ(tiles.size(), 4u);
  // The view reaches 160 points sideways and 240 up and down from the corner, less than one
  // 256-point tile, so the indices are -1 and 0 on both axes.
  EXPECT_EQ(tiles.front().x, -1);
  EXPECT_EQ(tiles.front().y, -1);
  EXPECT_EQ(tiles.back().x, 0);
  EXPECT_EQ(tiles.back().y, 0);
  view->enumerateTDsInBoundsAtZoomLevelUsingBlock(Bounds2Cd::Empty(), 3, [&](tile_descriptor_t) { FAIL(); });
}

TEST_F(MapViewTest, ZoomLevelsAboveTheScaleTableAreClamped) {
  // A level above 24 would make the scale 2^24 >> level = 0 and divide by it later.
  view->setMaxZoomLevel(30);
  EXPECT_EQ(view->maxZoomLevel(), 24u);
  view->setZoomLevel(30);
  EXPECT_EQ(view->zoomLevel(), 24u);
  EXPECT_EQ(view->scale(), 1);
  EXPECT_TRUE(std::isfinite(view->convertViewPointToMapPoint({1, 1}).x));
  view->setMinZoomLevel(40);
  EXPECT_EQ(view->minZoomLevel(), 24u);
  view->setScale(0);
  EXPECT_EQ(view->scale(), 1);
}

TEST_F(MapViewTest, ZoomTo25WithTheDefaultRangeGivesLevel19) {
  mapviewtest::MakeDrawable(*view);
  view->installRenderer(mapviewtest::RecordingRenderer::create(view.get()));
  view->setUpdateEnabled(true);
  // This frame clears the dirty mark, so the mark found at the end must come from the zoom.
  view->drawFrame();
  ASSERT_FALSE(view->frameDirty());
  // 25 is cut to the default maximum of 19, whose scale is 2^24 >> 19 = 32.
  view->zoomMapToAnimated(25, false);
  EXPECT_EQ(view->zoomLevel(), 19u);
  EXPECT_EQ(view->scale(), 32);
  EXPECT_EQ(view->zoomScale(), 32);
  EXPECT_TRUE(view->frameDirty());
}

TEST_F(MapViewTest, ZoomChangeAndRescaleTellDifferentThings) {
  view->setZoomLevel(12);
  EXPECT_EQ(delegate->squeezed(), "zoom scale");
  EXPECT_EQ(view->forcedContentRequests, 1);
  delegate->log.clear();
  // The level stays, so zoomScale keeps its 2^24 >> 12 = 4096 while the scale becomes 900.
  view->setZoomLevelAndScale(12, 900);
  EXPECT_EQ(delegate->squeezed(), "scale");
  EXPECT_EQ(view->zoomScale(), 4096);
  delegate->log.clear();
  // A new level at the scale it already has: no scale change to tell.
  view->setZoomLevelAndScale(13, 900);
  EXPECT_EQ(delegate->squeezed(), "zoom");
}

TEST_F(MapViewTest, MaxZoomBelowTheCurrentLevelZoomsOut) {
  view->setZoomLevel(15);
  view->setMaxZoomLevel(12);
  EXPECT_EQ(view->zoomLevel(), 12u);
  // A minimum above the maximum still gives way to the maximum.
  view->setMinZoomLevel(14);
  EXPECT_EQ(view->zoomLevel(), 12u);
  view->setMaxZoomLevel(19);
  view->setMinZoomLevel(16);
  EXPECT_EQ(view->zoomLevel(), 16u);
}

TEST_F(MapViewTest, EqualInsetsRequestNoContent) {
  view->setMapInsets({10, 0, 0, 0});
  const int before = view->contentRequests;
  view->setMapInsets({10, 0, 0, 0});
  EXPECT_EQ(view->contentRequests, before);
  // A top inset of 10 leaves 470 points below it, and their middle is 10 + 235 = 245.
  EXPECT_EQ(view->centerViewPoint(), (ui::Point{160, 245}));
  EXPECT_TRUE(delegate->log.empty());
}

TEST_F(MapViewTest, CentreSitsOnWholeDevicePixels) {
  auto renderer = mapviewtest::RecordingRenderer::create(view.get());
  view->installRenderer(renderer);
  EXPECT_EQ(view->renderCaps().doubleBuffering, 1u);
  EXPECT_EQ(renderer->superview().get(), view.get());
  view->setContentOffset({0.3, 0.8});
  EXPECT_EQ(view->centerViewPoint(), (ui::Point{160, 241}));
  view->setFrame({{0, 0}, {100, 50}});
  EXPECT_EQ(renderer->frame(), (ui::Rect{{0, 0}, {100, 50}}));
}

TEST_F(MapViewTest, CenterUnlockIsToldOnlyOnTheWayOut) {
  // The view starts unlocked, so this call changes nothing and is not told.
  view->setCenterLocked(false);
  view->setCenterLocked(true);
  view->setCenterLocked(true);
  EXPECT_TRUE(delegate->log.empty());
  view->setCenterLocked(false);
  EXPECT_EQ(delegate->squeezed(), "unlock");
  EXPECT_FALSE(view->centerLocked());
}

TEST_F(MapViewTest, BoundingBoxClampsTheCentreAndMovesAMapOutsideIt) {
  view->setZoomLevel(5);
  view->setMapCenter({100, 100});
  const Bounds2Cd box{{{1 << 24, 1 << 24}, {(1 << 24) + (1 << 20), (1 << 24) + (1 << 20)}}};
  view->setMapBoundingBox(box);
  // A centre outside the new box goes to the box's middle, not to its nearest corner.
  EXPECT_EQ(view->mapCenter().x, (1 << 24) + (1 << 19));
  EXPECT_EQ(view->mapCenter().y, (1 << 24) + (1 << 19));
  // 2^20 units in the 320 points across: 3276.8 units a point, 2^11 .. 2^12.
  EXPECT_EQ(view->zoomLevel(), 12u);
  // With the box set, each axis is clamped by itself: x up to the minimum, y down to the maximum.
  view->setMapCenter({0, kWorld - 1});
  EXPECT_EQ(view->mapCenter(), (Vec2Cd{1 << 24, (1 << 24) + (1 << 20)}));
}

TEST_F(MapViewTest, BoundingBoxInvertedOnOneAxisMovesNothing) {
  view->setZoomLevel(5);
  view->setMapCenter({100, 100});
  // Only y is inverted, from 2e9 down to 1e9, yet the box is then ignored on x as well.
  view->setMapBoundingBox({{{1e9, 2e9}, {2e9, 1e9}}});
  EXPECT_EQ(view->mapCenter(), (Vec2Cd{100, 100}));
  EXPECT_EQ(view->zoomLevel(), 5u);
  view->setMapCenter({3e9, 3e9});  // and it clamps nothing
  EXPECT_EQ(view->mapCenter(), (Vec2Cd{3e9, 3e9}));
}

TEST_F(MapViewTest, HitTestFindsStrictlyCloserObjectsNearestFirst) {
  EXPECT_TRUE(view->getClosestObjectsToWithRadius({100, 100}, 50).empty());
  poi_t far{}, near{}, edge{}, outside{};
  far.pt = {130, 100};
  near.pt = {100, 90};
  edge.pt = {100, 150};  // exactly at the radius
  outside.pt = {1000, 1000};
  // The distances are 30, 50, about 1273 and 10. The far object stands before the near one here,
  // so the order of the hits must come from the distance.
  view->overlays() = {&far, &edge, &outside, &near};
  std::vector<poi_t*> hits = view->getClosestObjectsToWithRadius({100, 100}, 50);
  ASSERT_EQ(hits.size(), 2u);
  EXPECT_EQ(hits[0], &near);
  EXPECT_EQ(hits[1], &far);
}

}  // namespace
