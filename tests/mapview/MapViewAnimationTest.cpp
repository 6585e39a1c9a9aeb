// The display link loop of the map view, on the virtual clock: what a tick steps and when
// it has the renderer draw.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "mapview/MapView.h"
#include "platform/ui/DisplayLink.h"
#include "tests/mapview/RecordingRenderer.h"
#include "tests/support/MainQueuePump.h"
#include "tests/support/VirtualClock.h"

namespace {

using mapviewtest::RecordingRenderer;

constexpr double kTick = 1.0 / 60;

struct LinkedView {
  std::shared_ptr<MapView> view = MapView::create({{0, 0}, {320, 480}});
  std::shared_ptr<RecordingRenderer> renderer = RecordingRenderer::create(view.get());
  LinkedView() {
    view->installRenderer(renderer);
    view->setZoomLevel(10);
    mapviewtest::MakeDrawable(*view);
    view->setUpdateEnabled(true);
    // The zoom change aborts tile renders and asks for a redraw once the tile queue has
    // passed the abort, and enabling updates runs a content pass: let both land before
    // the ticks are counted.
    dispatch::sync(view->frameQueue(), [] {});
    dispatch::sync(view->renderQueue(), [] {});
    testsupport::runUntilIdle();
  }
};

struct MapViewAnimationTest : ::testing::Test {
  testsupport::VirtualClock clock{100};
  LinkedView linked;
  MapView& view = *linked.view;
  RecordingRenderer& renderer = *linked.renderer;

  // Runs the clock to a quarter of a tick past the n-th next tick of the display link.
  // Counted from the start, so that many short runs do not drift across a tick boundary
  // and fire one tick more than asked.
  const double start = clock.now();
  int ticked = 0;
  void ticks(int n) {
    ticked += n;
    testsupport::runFor(start + (ticked + 0.25) * kTick - clock.now());
  }

  // Each visual tile that finishes on the tile queue asks for a frame, at a moment the
  // virtual clock does not decide; counts of ticks and frames start once they are all in.
  void settle() {
    for (int i = 0; i < 200 && (view.isViewRendering() || view.frameDirty()); ++i) {
      dispatch::sync(view.renderQueue(), [] {});
      ticks(1);
    }
    ASSERT_TRUE(view.frameTilesComplete());
  }
};

// An animation that counts its steps.
struct Counted {
  animation_t record;
  int steps = 0;
  int completions = 0;
  double lastValue = -1;
  void init(double ms, int32_t curve = kAnimationCurveLinear) {
    AnimationInit(
        record, curve,
        [this](animation_t& a) {
          ++steps;
          lastValue = a.value;
        },
        [this](animation_t&) { ++completions; }, 0, 1, ms, 0);
  }
};

TEST_F(MapViewAnimationTest, AQuietTickDrawsNothing) {
  ticks(1);  // enabling updates dirtied the frame once
  EXPECT_GE(renderer.displays, 1);
  settle();
  const int settled = renderer.displays;
  ticks(20);
  EXPECT_EQ(renderer.displays, settled);
  view.setNeedsDisplay();
  ticks(3);
  EXPECT_EQ(renderer.displays, settled + 1);
}

TEST_F(MapViewAnimationTest, RefreshModeOneDrawsEveryTick) {
  view.setRefreshMode(1);
  ticks(10);
  EXPECT_EQ(renderer.displays, 10);
}

TEST_F(MapViewAnimationTest, NothingIsDrawnWhileUpdatesAreOff) {
  view.setUpdateEnabled(false);
  view.setRefreshMode(1);
  ticks(5);
  EXPECT_EQ(renderer.displays, 0);
}

TEST_F(MapViewAnimationTest, RefreshRateHalvesTheLink) {
  view.setRefreshMode(1);
  view.setRefreshRate(1);
  EXPECT_EQ(view.displayLink()->frameInterval(), 2);
  testsupport::runFor(1.0 + kTick / 4);
  EXPECT_NEAR(renderer.displays, 30, 1);
  view.setRefreshRate(0);
  EXPECT_EQ(view.displayLink()->frameInterval(), 1);
}

TEST_F(MapViewAnimationTest, FinishedAnimationEndsInTheTickThatReachesItsEnd) {
  Counted a;
  a.init(50);
  bool listedAtCompletion = true;
  a.record.completion_block = [&](animation_t& r) {
    ++a.completions;
    listedAtCompletion = std::count(view.animations().begin(), view.animations().end(), &r) > 0;
  };
  view.addAnimation(&a.record);
  ticks(2);  // the steps at 16.7 and 33.3 ms
  EXPECT_EQ(a.completions, 0);
  EXPECT_NEAR(a.lastValue, 2.0 / 3, 1e-6);
  ticks(1);  // 50 ms: the end value, removed and completed at once
  EXPECT_EQ(a.lastValue, 1);
  EXPECT_EQ(a.completions, 1);
  EXPECT_FALSE(listedAtCompletion);
  EXPECT_TRUE(view.animations().empty());
  EXPECT_FALSE(a.record.active);
  int steps = a.steps;
  ticks(3);
  EXPECT_EQ(a.steps, steps);
}

TEST_F(MapViewAnimationTest, RemovingWhatDoesNotRunDoesNothing) {
  Counted a;
  a.init(100);
  view.removeAnimation(&a.record);
  EXPECT_EQ(a.completions, 0);
  view.addAnimation(&a.record);
  view.removeAnimation(&a.record);
  view.removeAnimation(&a.record);
  EXPECT_EQ(a.completions, 1);
}

TEST_F(MapViewAnimationTest, RemovingTheFlingKindLeavesOrdinaryAnimations) {
  Counted fling, ordinary, other;
  fling.init(1000, kAnimationCurveExponentialEaseOut);
  ordinary.init(1000);
  other.init(1000);
  view.addAnimationOfKind(&fling.record, kAnimationKindFling);
  view.addAnimation(&ordinary.record);
  view.addAnimation(&other.record);
  view.removeAnimationsOfKind(kAnimationKindFling);
  EXPECT_EQ(fling.completions, 1);
  EXPECT_EQ(view.animations().size(), 2u);
  EXPECT_TRUE(ordinary.record.active);
  EXPECT_TRUE(other.record.active);
}

TEST_F(MapViewAnimationTest, ABlockThatRemovesAnotherDuringTheWalkSkipsIt) {
  Counted victim, remover, added;
  victim.init(1000);
  remover.init(1000);
  added.init(1000);
  remover.record.update_block = [&](animation_t&) {
    ++remover.steps;
    view.removeAnimation(&victim.record);
    if (!added.record.active) view.addAnimation(&added.record);
  };
  view.addAnimation(&victim.record);
  view.addAnimation(&remover.record);  // last in the list: stepped first
  ticks(1);
  EXPECT_EQ(remover.steps, 1);
  EXPECT_EQ(victim.steps, 0);
  EXPECT_EQ(victim.completions, 1);
  EXPECT_EQ(added.steps, 0);  // first stepped at the next tick
  ticks(1);
  EXPECT_EQ(added.steps, 1);
}

TEST_F(MapViewAnimationTest, SmoothScrollingTakesEverySecondTick) {
  settle();
  Counted a;
  a.init(10000);
  view.addAnimation(&a.record);
  ticks(10);
  EXPECT_EQ(a.steps, 10);
  view.viewsDidStartSmoothScrolling();
  ticks(20);
  EXPECT_NEAR(a.steps, 20, 1);
  view.viewsDidEndSmoothScrolling();
  ticks(10);
  EXPECT_NEAR(a.steps, 30, 1);
}

TEST_F(MapViewAnimationTest, TwoViewsBothAdvanceWhileOtherViewsScroll) {
  // With one tick counter for the process, the second view's ticks would always be the
  // odd ones and its animations would never move while scrolling.
  LinkedView second;
  Counted a, b;
  a.init(10000);
  b.init(10000);
  view.addAnimation(&a.record);
  second.view->addAnimation(&b.record);
  view.viewsDidStartSmoothScrolling();
  second.view->viewsDidStartSmoothScrolling();
  ticks(40);
  EXPECT_GE(a.steps, 18);
  EXPECT_GE(b.steps, 18);
}

TEST_F(MapViewAnimationTest, StoppedLinkStartsAgainWithTheFirstAnimation) {
  view.stopAnimationLink();
  EXPECT_EQ(view.displayLink(), nullptr);
  ticks(2);
  Counted a;
  a.init(1000);
  view.addAnimation(&a.record);
  ASSERT_NE(view.displayLink(), nullptr);
  ticks(2);
  EXPECT_EQ(a.steps, 2);
  view.pauseAnimationLink();
  ticks(2);
  EXPECT_EQ(a.steps, 2);
  view.startAnimationLink();
  ticks(1);
  EXPECT_EQ(a.steps, 3);
}

TEST_F(MapViewAnimationTest, AnimationTimeIsWhenTheNextFrameAppears) {
  Counted a;
  a.init(1000);
  view.addAnimation(&a.record);
  const int64_t expected = static_cast<int64_t>((clock.now() + kTick) * 1e9);
  EXPECT_NEAR(static_cast<double>(a.record.start_now), static_cast<double>(expected), 1e3);
  ticks(1);
  EXPECT_NEAR(static_cast<double>(a.record.now), (view.displayLink()->timestamp() + kTick) * 1e9, 1e3);
}

}  // namespace
