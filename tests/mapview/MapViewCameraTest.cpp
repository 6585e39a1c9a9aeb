// Camera moves and animated setters of the map view, stepped by its display link on the
// virtual clock.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "mapview/MapView.h"
#include "tests/mapview/RecordingRenderer.h"
#include "tests/support/MainQueuePump.h"
#include "tests/support/VirtualClock.h"

namespace {

using mapviewtest::RecordingDelegate;
using mapviewtest::RecordingRenderer;

constexpr double kCameraFrameStep = 1.0 / 60;

// A view of 256 by 512 points at level 10, centred on (1e9, 1e9). The clock is declared first, so
// it is in place before the view is made and outlives it.
struct MapViewCameraTest : ::testing::Test {
  testsupport::VirtualClock clock{50};
  std::shared_ptr<MapView> view = MapView::create({{0, 0}, {256, 512}});
  std::shared_ptr<RecordingRenderer> renderer = RecordingRenderer::create(view.get());
  std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();

  void SetUp() override {
    view->installRenderer(renderer);
    view->setZoomLevel(10);
    view->setMapCenter({1e9, 1e9});
    mapviewtest::MakeDrawable(*view);
    view->setUpdateEnabled(true);
    // Set last, so that the changes made during set-up do not appear in the log.
    view->setDelegate(delegate);
  }
  // The extra quarter step puts the last tick inside the run rather than on its edge. The quarters
  // add up over calls: four calls with 1 span five steps.
  void ticks(int n) { testsupport::runFor(n * kCameraFrameStep + kCameraFrameStep / 4); }
  // Ticks until nothing animates; the number of ticks it took.
  int settle() {
    int n = 0;
    // The cap keeps an animation that never ends from hanging the test.
    while (!view->animations().empty() && n < 1000) {
      ticks(1);
      ++n;
    }
    return n;
  }
};

TEST_F(MapViewCameraTest, AnimatedZoomSwitchesLevelsAtOneAndAHalfPowersOfTwo) {
  view->zoomMapToAnimated(12, true);
  std::vector<uint32_t> levels;
  while (!view->animations().empty()) {
    ticks(1);
    const double s = view->scale();
    // The scale halves with each level: 16384 at 10, 8192 at 11, 4096 at 12. The level therefore
    // changes at 12288 and at 6144, one and a half times the scale of the level being entered.
    const uint32_t expected = s > 1.5 * 8192 ? 10 : s > 1.5 * 4096 ? 11 : 12;
    EXPECT_EQ(view->zoomLevel(), expected) << "scale " << s;
    if (levels.empty() || levels.back() != view->zoomLevel()) levels.push_back(view->zoomLevel());
  }
  EXPECT_EQ(levels, (std::vector<uint32_t>{10, 11, 12}));
  EXPECT_EQ(view->scale(), 4096);
  EXPECT_EQ(delegate->log.front(), "beginScale");
  EXPECT_EQ(delegate->log.back(), "endScale");
  EXPECT_EQ(delegate->offThread, 0);
}

// A level past the maximum is not refused but clamped to 19.
TEST_F(MapViewCameraTest, AnimatedZoomTo25EndsAtTheMaximum) {
  view->zoomMapToAnimated(25, true);
  settle();
  EXPECT_EQ(view->zoomLevel(), 19u);
  EXPECT_EQ(view->scale(), 32);
}

// The second zoom starts from 4096, the scale of level 12, and not from the scale reached after
// two ticks: the first zoom is carried to its target and ended before the new one begins.
TEST_F(MapViewCameraTest, InterruptedZoomLandsOnItsLevelBeforeTheNextBegins) {
  view->zoomMapToAnimated(12, true);
  ticks(2);
  delegate->log.clear();
  view->zoomMapToAnimated(14, true);
  EXPECT_EQ(delegate->squeezed(), "zoom scale endScale beginScale");
  EXPECT_EQ(view->zAnimation().from_value, 4096);
  settle();
  EXPECT_EQ(view->zoomLevel(), 14u);
}

// From 10 to 350 the short way is 20 degrees down, so the animation runs to -10 while rotation()
// reports the angle wrapped, as 350.
TEST_F(MapViewCameraTest, ShortWayRotationRunsThroughNorth) {
  view->setRotation(10);
  delegate->log.clear();
  view->rotateMapToAnimation(350, 2);
  EXPECT_EQ(view->rotAnimation().from_value, 10);
  EXPECT_EQ(view->rotAnimation().to_value, -10);
  EXPECT_EQ(view->rotAnimation().duration, 240);
  bool wentBelowNorth = false;
  while (!view->animations().empty()) {
    ticks(1);
    const double r = view->rotation();
    // An angle between 10 and 350 would mean the map had turned the long way round.
    EXPECT_TRUE(r <= 10 || r >= 350) << r;
    wentBelowNorth |= r >= 350;
  }
  EXPECT_TRUE(wentBelowNorth);
  EXPECT_DOUBLE_EQ(view->rotation(), 350);
  EXPECT_EQ(delegate->squeezed(), "beginRotate rotate endRotate");
}

// Kind 7 falls back to the values of kind 1, and kind 0 turns the map at once without an
// animation.
TEST_F(MapViewCameraTest, RotationKindsPickCurveAndDuration) {
  struct Row {
    int32_t kind, curve;
    double duration;
  } rows[] = {{1, kAnimationCurveLinear, 40},
              {2, kAnimationCurveLogistic, 240},
              {3, kAnimationCurveLogistic, 375},
              {7, kAnimationCurveLinear, 40}};
  // Each row needs a new angle, since a turn to the current one does nothing. Settling between
  // rows matters too, because a rotation still running can lengthen the next.
  double angle = 20;
  for (const Row& row : rows) {
    view->rotateMapToAnimation(angle, row.kind);
    EXPECT_EQ(view->rotAnimation().curve, row.curve) << row.kind;
    EXPECT_EQ(view->rotAnimation().duration, row.duration) << row.kind;
    settle();
    angle += 20;
  }
  view->rotateMapToAnimation(5, 0);
  EXPECT_TRUE(view->animations().empty());
  EXPECT_EQ(view->rotation(), 5);
  delegate->log.clear();
  view->rotateMapToAnimation(5, 2);  // already there
  EXPECT_TRUE(delegate->log.empty());
}

// The new duration is the larger of the kind's own and the time left. Kind 3 lasts 375 ms: after
// 100 ms 275 are left, more than the 240 of kind 2; later only about 208 are left, so 240 stands.
TEST_F(MapViewCameraTest, ARotationLastsAsLongAsTheOneItReplacesHasLeft) {
  view->rotateMapToAnimation(100, 3);
  testsupport::runFor(0.1 + kCameraFrameStep / 4);  // 275 ms left
  view->rotateMapToAnimation(200, 2);
  EXPECT_NEAR(view->rotAnimation().duration, 275, 0.01);
  settle();
  view->rotateMapToAnimation(300, 3);
  testsupport::runFor(0.175);  // about 208 ms left
  view->rotateMapToAnimation(10, 2);
  EXPECT_EQ(view->rotAnimation().duration, 240);
}

TEST_F(MapViewCameraTest, CentreLockedMoveGlidesLinearlyAnUnlockedOneIsQuick) {
  const Vec2Cd target{1e9 + 5000, 1e9 - 5000};
  view->setCenterLocked(true);
  EXPECT_TRUE(view->moveMapToAnimated(target, true));
  EXPECT_EQ(view->xyAnimation().curve, kAnimationCurveLinear);
  EXPECT_EQ(view->xyAnimation().duration, 1050);
  // Half of the 1050 ms. A tick moves x by about 79 units, so the tolerance of 100 allows for
  // roughly one tick.
  testsupport::runFor(0.525);
  EXPECT_NEAR(view->mapCenter().x, 1e9 + 2500, 100);  // linear: about half way at half time
  // This brings the total to 1025 ms, just short of the end; the next 50 ms pass it.
  testsupport::runFor(0.5);
  EXPECT_FALSE(view->animations().empty());
  testsupport::runFor(0.05);
  EXPECT_TRUE(view->animations().empty());
  EXPECT_EQ(view->mapCenter(), target);

  view->setCenterLocked(false);
  delegate->log.clear();
  EXPECT_TRUE(view->moveMapToAnimated({1e9, 1e9}, true));
  EXPECT_EQ(view->xyAnimation().curve, kAnimationCurveLogistic);
  EXPECT_EQ(view->xyAnimation().duration, 240);
  testsupport::runFor(0.25);
  EXPECT_TRUE(view->animations().empty());
  EXPECT_EQ(view->mapCenter(), (Vec2Cd{1e9, 1e9}));
  EXPECT_EQ(delegate->squeezed(), "beginPan pan endPan");
  EXPECT_EQ(delegate->offThread, 0);
}

// A locked move normally glides for 1050 ms, but not when it replaces a curved pan. No tick runs
// between the calls, so the log holds no pan note.
TEST_F(MapViewCameraTest, LockedMoveDuringACurvedPanIsQuick) {
  view->moveMapToAnimated({1e9 + 100, 1e9}, true);
  view->setCenterLocked(true);
  view->moveMapToAnimated({1e9 + 200, 1e9}, true);
  EXPECT_EQ(view->xyAnimation().duration, 240);
  EXPECT_EQ(delegate->squeezed(), "beginPan endPan beginPan");
}

TEST_F(MapViewCameraTest, MovesOutsideTheBoundingBoxAreRefused) {
  const Bounds2Cd box{{{0.9e9, 0.9e9}, {1.1e9, 1.1e9}}};
  view->setMapBoundingBox(box);
  // Started so that the refused moves below have something they could wrongly stop.
  view->zoomMapToAnimated(12, true);
  delegate->log.clear();
  EXPECT_FALSE(view->moveMapToAnimated({2e9, 1e9}, false));
  EXPECT_FALSE(view->moveMapToWithAnimationCurveAndDuration({2e9, 1e9}, 0, 100));
  // The refusal covers the zoom as well: level 5 is not applied on its own.
  EXPECT_FALSE(view->moveMapToWithZoomLevelAnimated({2e9, 1e9}, 5, true));
  EXPECT_EQ(delegate->log, (std::vector<std::string>{"outOfBounds", "outOfBounds", "outOfBounds"}));
  EXPECT_TRUE(view->zAnimation().active);
  EXPECT_EQ(view->mapCenter(), (Vec2Cd{1e9, 1e9}));
  // Inside: the move and the zoom run side by side.
  EXPECT_TRUE(view->moveMapToWithZoomLevelAnimated({1.05e9, 1e9}, 8, true));
  // One pan and one zoom: the zoom to 8 has taken the place of the zoom to 12.
  EXPECT_EQ(view->animations().size(), 2u);
  settle();
  EXPECT_EQ(view->zoomLevel(), 8u);
  EXPECT_EQ(view->mapCenter(), (Vec2Cd{1.05e9, 1e9}));
}

// A gesture's glide (a double tap's) past the edge of the box stops at the edge and
// tells the delegate nothing: the refusal is for places asked for.
TEST_F(MapViewCameraTest, AGesturesGlidePastTheBoxStopsAtItsEdgeQuietly) {
  view->setMapBoundingBox({{{0.9e9, 0.9e9}, {1.1e9, 1.1e9}}});
  delegate->log.clear();
  // Only x is outside the box, so x stops at 1.1e9 and y keeps its value.
  view->moveMapToInternalAnimated({1.2e9, 1e9}, true);
  settle();
  EXPECT_EQ(view->mapCenter(), (Vec2Cd{1.1e9, 1e9}));
  for (const std::string& note : delegate->log) EXPECT_NE(note, "outOfBounds");
}

// The result says that the place is allowed, not that the map moved.
TEST_F(MapViewCameraTest, MoveToTheCurrentCentreDoesNothing) {
  delegate->log.clear();
  EXPECT_TRUE(view->moveMapToAnimated({1e9, 1e9}, false));
  EXPECT_TRUE(view->moveMapToAnimated({1e9, 1e9}, true));
  EXPECT_TRUE(delegate->log.empty());
  EXPECT_TRUE(view->animations().empty());
}

TEST_F(MapViewCameraTest, UnanimatedMoveCancelsARunningPanAndFling) {
  // The view's list holds a pointer to this local record, so it has to be out of the list before
  // the test returns.
  animation_t fling;
  AnimationInit(fling, kAnimationCurveExponentialEaseOut, nullptr, nullptr, 0, 1, 480, 6);
  view->addAnimationOfKind(&fling, kAnimationKindFling);
  view->moveMapToAnimated({1e9 + 1000, 1e9}, true);
  delegate->log.clear();
  view->moveMapToAnimated({1e9 + 3000, 1e9}, false);
  EXPECT_TRUE(view->animations().empty());
  // The running pan is ended first; the jump itself then gives a pan note without a begin or an
  // end.
  EXPECT_EQ(delegate->squeezed(), "endPan pan");
  EXPECT_EQ(view->mapCenter().x, 1e9 + 3000);
}

TEST_F(MapViewCameraTest, ZoomLevelFittingBounds) {
  const double side = 1 << 20;
  EXPECT_EQ(view->zoomLevelFittingBounds({{{0, 0}, {side, side}}}), 11);
  // Insets leave 128 points across: twice the units per point.
  view->setMapInsets({0, 64, 0, 64});
  // The side insets lower the level because the width is the tighter dimension for a square box;
  // the height of 512 points has room to spare.
  EXPECT_EQ(view->zoomLevelFittingBounds({{{0, 0}, {side, side}}}), 10);
  // The whole world in a small view gives no negative level.
  EXPECT_EQ(view->zoomLevelFittingBounds({{{0, 0}, {4294967295.0, 4294967295.0}}}), 0);
}

TEST_F(MapViewCameraTest, FittingANothingBoxOrANoRoomViewKeepsTheLevel) {
  // log2 of 0 and a division by a width of 0 would have no answer.
  EXPECT_EQ(view->zoomLevelFittingBounds({{{5, 5}, {5, 5}}}), 10);
  EXPECT_EQ(view->zoomLevelFittingBounds(Bounds2Cd::Empty()), 10);
  // 128 on each side uses up the whole width of 256; the insets further down add up to 300 and
  // would leave a negative width.
  view->setMapInsets({0, 128, 0, 128});
  EXPECT_EQ(view->zoomLevelFittingBounds({{{0, 0}, {1 << 20, 1 << 20}}}), 10);
  view->setMapInsets({0, 200, 0, 100});
  EXPECT_EQ(view->zoomLevelFittingBounds({{{0, 0}, {1 << 20, 1 << 20}}}), 10);
  EXPECT_TRUE(view->moveMapToBoundsAnimated({{{1e9, 1e9}, {1e9, 1e9}}}, false));
  EXPECT_EQ(view->zoomLevel(), 10u);
}

TEST_F(MapViewCameraTest, SlidingSettersReachTheirTargets) {
  view->setContentOffsetAnimated({0, -40}, true);
  view->setMapInsetsAnimated({20, 0, 100, 0}, true);
  view->setCurrentLocationAnimated({500, 700}, true);
  view->setCurrentLocationRadiusAnimated(25, true);
  EXPECT_EQ(view->offsetAnimation().duration, 240);
  EXPECT_EQ(view->gpsAnimation().duration, 1050);
  EXPECT_EQ(view->locationRadiusAnimation().duration, 600);
  // About 50 ms of the 600, so the radius must be strictly between its start and its target.
  ticks(3);
  EXPECT_GT(view->currentLocationRadius(), 0);
  EXPECT_LT(view->currentLocationRadius(), 25);
  settle();
  EXPECT_EQ(view->contentOffset(), (ui::Point{0, -40}));
  EXPECT_EQ(view->mapInsets(), (ui::EdgeInsets{20, 0, 100, 0}));
  EXPECT_EQ(view->currentLocation(), (Vec2Cd{500, 700}));
  EXPECT_EQ(view->currentLocationRadius(), 25);
  // Half the height is 256. The offset takes 40 away, and the insets shift the middle by (20 -
  // 100) / 2 = -40, which gives 176.
  EXPECT_EQ(view->centerViewPoint(), (ui::Point{128, 256 - 40 - 40}));
  // Unanimated forms apply at once; an inset slide in progress is stopped even for the
  // insets it started from.
  view->setMapInsetsAnimated({0, 0, 0, 0}, true);
  // The slide has now left the insets it started from, so the next call has a real change to make
  // although it names those same values.
  ticks(2);
  view->setMapInsetsAnimated({20, 0, 100, 0}, false);
  EXPECT_TRUE(view->animations().empty());
  EXPECT_EQ(view->mapInsets(), (ui::EdgeInsets{20, 0, 100, 0}));
}

}  // namespace
