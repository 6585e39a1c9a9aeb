// The map view's gestures driven by real touches through a window on the virtual clock.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "mapview/MapView.h"
#include "mapview/TrackGestureRecognizer.h"
#include "platform/ns/Timer.h"
#include "platform/ui/Window.h"
#include "tests/mapview/RecordingRenderer.h"
#include "tests/support/MainQueuePump.h"
#include "tests/support/TouchDriver.h"
#include "tests/support/VirtualClock.h"

namespace {

using mapviewtest::RecordingDelegate;

// World units per point at zoom 10, used to turn finger travel into map travel.
constexpr double kScale10 = 16384;  // 2^(24 - 10)

// Answers long presses with a drag, and every drag step with YES.
class DraggingDelegate : public RecordingDelegate {
 public:
  // Returning true is what lets the long press turn into a drag.
  bool mapViewDidLongPressPoint(ui::Point) override {
    note("longPress");
    return true;
  }
  void mapViewBeginDragFromPoint(ui::Point) override { note("beginDrag"); }
  bool mapViewDidDragToPoint(ui::Point) override {
    note("drag");
    return true;
  }
  void mapViewDidEndDrag() override { note("endDrag"); }
  void mapViewDidTapPoint(ui::Point point) override {
    note("tap");
    tapped = point;
  }
  ui::Point tapped;
};

struct MapViewGesturesTest : ::testing::Test {
  // Declared first, so the virtual clock is in place before the window and views are built and
  // goes away after them.
  testsupport::VirtualClock clock{10};
  std::shared_ptr<ui::Window> window = ui::Window::create({{0, 0}, {800, 600}});
  // Fills the left half of the window; the right half is free for a second view.
  std::shared_ptr<MapView> view = MapView::create({{0, 0}, {400, 600}});
  std::shared_ptr<DraggingDelegate> delegate = std::make_shared<DraggingDelegate>();
  testsupport::TouchDriver touch{window};
  // On whole pixels of zoom levels 9 to 11, so that snapping the centre moves nothing.
  const Vec2Cd start{32768.0 * 61035, 32768.0 * 45776};

  void SetUp() override {
    window->addSubview(view);
    window->makeKeyAndVisible();
    view->setZoomLevel(10);
    view->setMapCenter(start);
    // Set last, so that the zoom and centre changes above leave nothing in the delegate's log.
    view->setDelegate(delegate);
  }
  // A finger down at from, past the hysteresis with one move of 15 points, then on to
  // `to` in even steps of 0.01 s each.
  size_t track(ui::Point from, ui::Point to, int steps) {
    size_t finger = touch.down(from);
    // The first move is sideways only, so a track needs from.x and to.x to differ to pass the
    // hysteresis this way. From (100, 300) to (215, 350) in 10 steps it begins at (115, 300) and
    // then moves by (10, 5) each time.
    ui::Point p{from.x + (to.x > from.x ? 15 : to.x < from.x ? -15 : 0), from.y};
    touch.wait(0.01);
    touch.move(finger, p);
    for (int i = 1; i <= steps; ++i) {
      touch.wait(0.01);
      touch.move(finger, {p.x + (to.x - p.x) * i / steps, p.y + (to.y - p.y) * i / steps});
    }
    // The finger is still down on return; the caller lifts it, which is when a fling or the end of
    // the pan follows.
    return finger;
  }
};

TEST_F(MapViewGesturesTest, ADragMovesTheWorldPointUnderTheFingerWithIt) {
  const size_t finger = track({100, 300}, {215, 350}, 10);
  // From the point the gesture began (115, 300): 100 points east and 50 south.
  EXPECT_NEAR(view->mapCenter().x, start.x - 100 * kScale10, 1e-6);
  // World y grows northward and view y downward, so a finger moving down takes the centre north.
  EXPECT_NEAR(view->mapCenter().y, start.y + 50 * kScale10, 1e-6);
  touch.up(finger);
  // The ten moves show as one "pan", because squeezed() folds repeats together.
  EXPECT_EQ(delegate->squeezed(), "beginPan pan endPan");
}

TEST_F(MapViewGesturesTest, AFlingTravelsEightyHundredthsOfASecondOfItsVelocity) {
  view->setKineticPan(true);
  // 10 points every 0.01 s: 1000 points a second eastward.
  const size_t finger = track({100, 300}, {215, 300}, 10);
  const double released = view->mapCenter().x;
  touch.up(finger);
  EXPECT_EQ(delegate->squeezed(), "beginPan pan");  // the end comes after the fling
  testsupport::runFor(1);
  // 1000 points a second carry the map 80 points, or 0.08 s of that velocity. The centre goes west
  // because the content follows the finger east.
  EXPECT_NEAR(view->mapCenter().x, released - 80 * kScale10, 0.01 * kScale10);
  EXPECT_EQ(delegate->squeezed(), "beginPan pan endPan");
}

TEST_F(MapViewGesturesTest, ANewTouchStopsTheFlingAndTheEndWaitsForTheNewGesture) {
  view->setKineticPan(true);
  track({100, 300}, {215, 300}, 10);
  touch.upAll();
  // Long enough for the fling to be under way, short enough for it not to have finished.
  testsupport::runFor(0.05);
  const size_t finger = track({300, 300}, {200, 300}, 5);
  EXPECT_TRUE(view->animations().empty());
  // The first pan has not been reported as ended, and the second gesture does not report a new
  // beginning: both count as one pan.
  EXPECT_EQ(delegate->squeezed(), "beginPan pan");
  touch.up(finger);
  testsupport::runFor(1);
  // One endPan closes both gestures, once the second one's own fling has run out.
  EXPECT_EQ(delegate->squeezed(), "beginPan pan endPan");
}

TEST_F(MapViewGesturesTest, ADoubleTapZoomsInAboutTheTappedPoint) {
  const ui::Point tapped{300, 100};
  // Taken before the zoom, so that the same world point can be looked up afterwards and compared
  // with where the finger tapped.
  const Vec2Cd world = view->convertViewPointToMapPoint(tapped);
  touch.doubleTap(tapped);
  touch.wait(1);
  EXPECT_EQ(view->zoomLevel(), 11u);
  const ui::Point after = view->convertMapPointToViewPoint(world);
  EXPECT_NEAR(after.x, tapped.x, 0.5);
  EXPECT_NEAR(after.y, tapped.y, 0.5);
  // The two taps of a double tap must not be reported as a single tap.
  EXPECT_EQ(delegate->log.end(), std::find(delegate->log.begin(), delegate->log.end(), "tap"));
}

TEST_F(MapViewGesturesTest, TapZoomsHoldAtTheEndsOfTheZoomRange) {
  touch.twoFingerTap({200, 300});
  touch.wait(1);
  EXPECT_EQ(view->zoomLevel(), 9u);
  view->setMinZoomLevel(9);
  touch.twoFingerTap({200, 300});
  touch.wait(1);
  EXPECT_EQ(view->zoomLevel(), 9u);
  // With both limits at 9 there is no level to move to, so the double tap leaves the zoom as it
  // is.
  view->setMaxZoomLevel(9);
  touch.doubleTap({200, 300});
  touch.wait(1);
  EXPECT_EQ(view->zoomLevel(), 9u);
}

TEST_F(MapViewGesturesTest, ASingleTapWaitsForTheDoubleTapToFailThenTellsThePoint) {
  touch.tap({120, 80});
  EXPECT_EQ(delegate->squeezed(), "");
  // Lets the time in which a second tap could still come run out.
  touch.wait(1);
  EXPECT_EQ(delegate->squeezed(), "tap");
  EXPECT_EQ(delegate->tapped, (ui::Point{120, 80}));
}

TEST_F(MapViewGesturesTest, PinchingOutZoomsInAndHoldsAtTheDeepestLevel) {
  // The gesture starts once each finger has moved 10 points: at 120 points apart.
  touch.pinch({200, 300}, 100, 200, 10, 0.1);
  EXPECT_EQ(view->zoomLevel(), 11u);
  // The fingers go from 120 to 200 points apart after the start, so the scale falls from 16384 to
  // 9830.4, between the base scales of zoom 10 (16384) and zoom 11 (8192).
  EXPECT_NEAR(view->scale(), kScale10 * 120 / 200, 1e-6);
  const std::string log = delegate->squeezed();
  EXPECT_NE(log.find("beginScale"), std::string::npos);
  // "endPan endScale" is 15 characters long, so this checks that the pan ends before the scaling
  // and that nothing follows.
  EXPECT_EQ(log.substr(log.size() - 15), "endPan endScale");

  view->setMaxZoomLevel(11);
  // Spreading the fingers this far would magnify about threefold from 9830.4, well past the 8192
  // that the limit allows.
  touch.pinch({200, 300}, 100, 400, 10, 0.1);
  EXPECT_EQ(view->zoomLevel(), 11u);
  EXPECT_EQ(view->scale(), 8192) << "held at the deepest level's base scale";
}

TEST_F(MapViewGesturesTest, RotationFollowsOnlyOnceTheRotationRecogniserUnlocksIt) {
  // Far apart, so that the first step both starts the gesture and turns 0.1 radians.
  touch.rotate({200, 300}, 380, 0.6, 6, 0.1);
  EXPECT_EQ(view->rotation(), 0) << "rotation gestures are off";

  view->setMapRotationGestureEnabled(true);
  touch.rotate({200, 300}, 380, 0.6, 6, 0.1);
  // Gives any settling animation after the release time to finish before the angle is read.
  testsupport::runFor(1);
  // The two bounds only ask for a turn of more than 5 degrees either way, outside the range that
  // snaps back to north; neither its direction nor its exact size is fixed here.
  EXPECT_GT(view->rotation(), 5);
  EXPECT_LT(view->rotation(), 355);
  EXPECT_NE(delegate->squeezed().find("beginRotate"), std::string::npos);
  EXPECT_NE(delegate->squeezed().find("endRotate"), std::string::npos);
}

TEST_F(MapViewGesturesTest, ASmallTiltAtReleaseSnapsBackToNorth) {
  struct Case {
    double degrees, expected;
  };
  // 3 and 357 are both 3 degrees from north and go to 0. Exactly 5 degrees either way is already
  // too much to snap and stays.
  for (const Case& c : {Case{3, 0}, Case{357, 0}, Case{5, 5}, Case{355, 355}, Case{90, 90}}) {
    view->setRotation(c.degrees);
    // Called directly, so the release is tested without touches that would turn the map
    // themselves.
    view->onEndTrackGesture();
    testsupport::runFor(1);
    EXPECT_NEAR(view->rotation(), c.expected, 1e-9) << c.degrees;
  }
}

TEST_F(MapViewGesturesTest, ALockedCentreMovesOnlyByThePanBeyondTheThreshold) {
  view->setCenterLocked(true);
  const size_t finger = track({100, 300}, {175, 300}, 6);  // 60 points after the start
  EXPECT_EQ(view->mapCenter().x, start.x);
  for (int i = 1; i <= 4; ++i) {
    touch.wait(0.01);
    touch.move(finger, {175.0 + 10 * i, 300});  // on to 100 points
  }
  EXPECT_FALSE(view->centerLocked());
  // The pan is now 100 points from its start at x = 115, yet the map has moved only 20: the first
  // 80 are spent on breaking the lock and are not made up for.
  EXPECT_NEAR(view->mapCenter().x, start.x - 20 * kScale10, 1e-6);
  touch.up(finger);
}

TEST_F(MapViewGesturesTest, ALongPressDragsAndScrollsTheMapAtTheEdge) {
  view->setDragInsets({40, 40, 40, 40});
  const size_t finger = touch.down({200, 300});
  // Held still for long enough to count as a long press.
  touch.wait(0.6);
  EXPECT_TRUE(view->inDrag());
  ASSERT_NE(view->dragTimer(), nullptr);
  EXPECT_EQ(delegate->squeezed(), "longPress beginDrag drag");
  touch.move(finger, {10, 300});  // 30 points into the left edge zone
  // Read after the finger has moved, so that only the timer's scrolling is measured.
  const double before = view->mapCenter().x;
  // 0.1 s holds five ticks of 0.02 s, and the extra millisecond keeps rounding from losing the
  // fifth. Each tick moves 0.4 * 30 = 12 points, 60 in all.
  touch.wait(0.1 + 0.001);
  // Every 0.02 s the map moves 0.4 of the depth into the zone.
  EXPECT_NEAR(view->mapCenter().x, before - 5 * 0.4 * 30 * kScale10, 1e-6);
  touch.up(finger);
  EXPECT_FALSE(view->inDrag());
  EXPECT_EQ(view->dragTimer(), nullptr);
  EXPECT_EQ(delegate->log.back(), "endDrag");
}

// Each view has its own drag timer: the end of a drag in one view leaves the other's
// edge scrolling running.
TEST_F(MapViewGesturesTest, RegressionTwoMapViewsKeepTheirOwnDragTimers) {
  auto other = MapView::create({{400, 0}, {400, 600}});
  auto otherDelegate = std::make_shared<DraggingDelegate>();
  window->addSubview(other);
  other->setZoomLevel(10);
  other->setMapCenter(start);
  other->setDelegate(otherDelegate);
  other->setDragInsets({40, 40, 40, 40});
  view->setDragInsets({40, 40, 40, 40});

  const size_t first = touch.down({200, 300});
  touch.wait(0.6);
  ASSERT_NE(view->dragTimer(), nullptr);
  // Window x = 600 is x = 200 in the second view, which starts at 400, so the press is clear of
  // its edge zones.
  const size_t second = touch.down({600, 300});
  touch.wait(0.6);
  ASSERT_NE(other->dragTimer(), nullptr);
  EXPECT_NE(other->dragTimer(), view->dragTimer());
  touch.up(second);
  EXPECT_EQ(other->dragTimer(), nullptr);
  ASSERT_NE(view->dragTimer(), nullptr);
  EXPECT_TRUE(view->dragTimer()->isValid());

  touch.move(first, {10, 300});
  const double before = view->mapCenter().x;
  // Time for two ticks of the first view's timer, after the second view's drag has ended.
  touch.wait(0.05);
  EXPECT_LT(view->mapCenter().x, before) << "the first view still scrolls at its edge";
  touch.up(first);
}

// ---- The recogniser on its own.

struct TrackRecognizerTest : ::testing::Test {
  testsupport::VirtualClock clock{10};
  std::shared_ptr<ui::Window> window = ui::Window::create({{0, 0}, {400, 600}});
  std::shared_ptr<ui::View> view = ui::View::create({{0, 0}, {400, 600}});
  testsupport::TouchDriver touch{window};
  std::shared_ptr<TrackGestureRecognizer> track;
  std::vector<std::string> states;

  void SetUp() override {
    window->addSubview(view);
    window->makeKeyAndVisible();
    // Notes the state's name at each callback, so the list shows the order of states in a gesture.
    track = TrackGestureRecognizer::create(this, [this](ui::GestureRecognizer& r) {
      states.push_back(ui::GestureRecognizerStateName(r.state()));
    });
    view->addGestureRecognizer(track);
  }
};

TEST_F(TrackRecognizerTest, TheGestureBeginsAtTenPointsOnEitherAxis) {
  struct Case {
    ui::Point to;
    bool begins;
  };
  // The axes are tested one by one, not as a distance: 9.9 on both is 14 points diagonally and
  // still does not begin, while exactly 10 on one axis does.
  for (const Case& c : {Case{{109.9, 109.9}, false}, Case{{110, 100}, true}, Case{{100, 90}, true}}) {
    states.clear();
    const size_t finger = touch.down({100, 100});
    touch.move(finger, c.to);
    EXPECT_EQ(!states.empty() && states.front() == "Began", c.begins) << c.to.x << "," << c.to.y;
    if (c.begins) {
      EXPECT_EQ(track->translationInView(view.get()), (ui::Point{0, 0})) << "the hysteresis is not counted";
    }
    touch.up(finger);
  }
}

TEST_F(TrackRecognizerTest, AThirdFingerIsIgnoredAndLiftingOneOfTwoDoesNotJump) {
  const size_t a = touch.down({100, 300});
  const size_t b = touch.down({200, 300});
  // The fingers part by 20 points each, so the gesture begins although their midpoint stays at
  // (150, 300) and the translation at zero.
  touch.moveAll({{a, {80, 300}}, {b, {220, 300}}});
  ASSERT_EQ(track->state(), ui::GestureRecognizerState::Began);
  const double scale = track->scale();
  const size_t c = touch.down({300, 500});
  touch.move(c, {350, 550});
  EXPECT_EQ(track->trackedTouchCount(), 2u);
  EXPECT_EQ(track->scale(), scale);
  EXPECT_EQ(track->translationInView(view.get()), (ui::Point{0, 0}));

  touch.up(a);
  EXPECT_EQ(track->trackedTouchCount(), 1u);
  // The tracked centre goes from the midpoint at x = 150 to the remaining finger at 220. Unless
  // the reference point moved along, the map would leap by those 70 points.
  EXPECT_EQ(track->translationInView(view.get()), (ui::Point{0, 0})) << "no jump to the remaining finger";
  touch.move(b, {230, 310});
  // Counted from where the remaining finger stood when the other was lifted: (220, 300) to (230,
  // 310).
  EXPECT_EQ(track->translationInView(view.get()), (ui::Point{10, 10}));
  touch.upAll();
  EXPECT_EQ(states.back(), "Ended");
}

}  // namespace
