// The map view through the application's life, driven by the application's own steps.
#include <gtest/gtest.h>

#include <memory>

#include "mapview/MapView.h"
#include "platform/ui/Application.h"
#include "tests/mapview/RecordingRenderer.h"
#include "tests/support/MainQueuePump.h"
#include "tests/support/VirtualClock.h"

namespace {

// Runs a map view with a recording renderer through launch, background, foreground and memory
// warnings, and checks its display link, stylesheet and dirty-frame flag after each step. SetUp()
// makes the view drawable before enabling updates, because enabling is refused without a
// stylesheet, and Settle() then lets the queued work run.
struct MapViewLifecycleTest : ::testing::Test {
  // The display link fires only when the test moves time: under the real clock a busy
  // machine lets a frame's interval pass inside Settle(), and the link draws the frame
  // whose request a case looks for.
  testsupport::VirtualClock clock;
  std::shared_ptr<ui::Application> application = std::make_shared<ui::Application>();
  std::shared_ptr<MapView> view = MapView::create({{0, 0}, {320, 480}});
  std::shared_ptr<mapviewtest::RecordingRenderer> renderer = mapviewtest::RecordingRenderer::create(view.get());

  void SetUp() override {
    view->installRenderer(renderer);
    view->setZoomLevel(12);
    mapviewtest::MakeDrawable(*view);
    view->setUpdateEnabled(true);
    application->finishLaunching({});
    Settle();
  }
  void Settle() {
    // An empty block run with sync returns only after the work queued before it, so both queues
    // are drained before the main queue runs what they posted.
    dispatch::sync(view->frameQueue(), [] {});
    dispatch::sync(view->renderQueue(), [] {});
    testsupport::runUntilIdle();
  }
};

TEST_F(MapViewLifecycleTest, UpdatesNeedAStylesheet) {
  auto bare = MapView::create({{0, 0}, {320, 480}});
  bare->setUpdateEnabled(true);
  EXPECT_FALSE(bare->updateEnabled());
  bare->setNeedsDisplay();
  EXPECT_FALSE(bare->frameDirty());
}

TEST_F(MapViewLifecycleTest, TheBackgroundDropsTheStylesheetAndTheForegroundAloneDoesNotDraw) {
  // The checks follow without Settle(), so all of this must have happened by the time the call
  // returns.
  application->enterBackground();
  EXPECT_EQ(view->displayLink(), nullptr) << "resigning active stops the link";
  EXPECT_EQ(view->stylesheet(), nullptr);
  EXPECT_FALSE(view->updateEnabled());
  EXPECT_FALSE(view->frameDirty());

  application->enterForeground();
  // Without this turn the frameDirty() check below could pass merely because a posted request had
  // not run yet.
  Settle();
  EXPECT_NE(view->displayLink(), nullptr);
  EXPECT_FALSE(view->updateEnabled()) << "the owner installs a stylesheet first";
  EXPECT_FALSE(view->frameDirty());

  mapviewtest::MakeDrawable(*view);
  view->setUpdateEnabled(true);
  EXPECT_TRUE(view->frameDirty());
}

TEST_F(MapViewLifecycleTest, BecomingActiveAndAMemoryWarningAskForAFrame) {
  // Clears the request left by SetUp(), so that a dirty frame later can only come from the
  // warning.
  view->drawFrame();
  ASSERT_FALSE(view->frameDirty());
  application->receiveMemoryWarning();
  EXPECT_FALSE(view->frameDirty()) << "the request comes on the next turn";
  Settle();
  EXPECT_TRUE(view->frameDirty());

  view->drawFrame();
  view->applicationWillResignActive();
  EXPECT_EQ(view->displayLink(), nullptr);
  view->applicationDidBecomeActive();
  EXPECT_NE(view->displayLink(), nullptr);
  Settle();
  EXPECT_TRUE(view->frameDirty());
}

TEST_F(MapViewLifecycleTest, AViewThatIsGoneHearsNothing) {
  std::weak_ptr<MapView> weak = view;
  view->installRenderer(nullptr);
  view.reset();
  // Expiry shows that neither the application nor a queued block still owns the view.
  EXPECT_TRUE(weak.expired());
  application->enterBackground();
  application->receiveMemoryWarning();
  // Settle() would dereference the reset view, so only the main queue is drained here.
  testsupport::runUntilIdle();
}

}  // namespace
