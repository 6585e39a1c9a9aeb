// The tile render queue of the map view: visual tiles made once per place (also across
// world copies), rendered one at a time nearest the centre first, cancelled, aborted,
// released and cleared, with the render in flight handed back by its finish notification.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "platform/ns/NotificationCenter.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"
#include "tests/mapview/ContentFixture.h"
#include "tests/support/TouchDriver.h"
#include "tests/support/VirtualClock.h"

namespace {

using namespace mapviewtest;

double Distance(const tile_descriptor_t& tile, Vec2Cd center) {
  const double x = (tile.x + 0.5) * kSide - center.x, y = (tile.y + 0.5) * kSide - center.y;
  return x * x + y * y;
}

// Once the render is held at the gate, opens it from another thread after a while, for
// calls that block the main thread until the held render has stopped.
std::thread OpenLater(Gate& gate) {
  gate.waitUntilReached();
  return std::thread([&gate] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    gate.open();
  });
}

// Queues the view's tiles with the first render held at its first element.
void HoldFirstRender(ContentFixture::Shown& s) {
  s.renderer->elementGate.arm();
  s.view->queueTilesForBoundsAndZoomLevel(s.view->mapBounds(), kZoom);
}

TEST(MapViewRendering, TilesRenderOneAtATimeNearestTheCentreFirstAndOncePerPlace) {
  ContentFixture f;
  ContentFixture::Shown s = f.show(8500, 5900, {{0, 0}, {768, 768}});
  MapView& view = *s.view;
  EXPECT_FALSE(view.queueTilesForBoundsAndZoomLevel(view.mapBounds(), kZoom));
  EXPECT_EQ(view.visualTileCount(), 16u);
  // The same bounds again and their copy one world east make no new tiles.
  Bounds2Cd east = view.mapBounds();
  east.min().x += 4294967296.0;
  east.max().x += 4294967296.0;
  EXPECT_FALSE(view.queueTilesForBoundsAndZoomLevel(view.mapBounds(), kZoom));
  EXPECT_FALSE(view.queueTilesForBoundsAndZoomLevel(east, kZoom));
  EXPECT_EQ(view.visualTileCount(), 16u);
  RunQueuesUntilIdle(view);

  ASSERT_EQ(s.renderer->begun.size(), 16u);
  for (size_t i = 1; i < s.renderer->begun.size(); ++i) {
    EXPECT_LE(Distance(s.renderer->begun[i - 1], view.mapCenter()), Distance(s.renderer->begun[i], view.mapCenter()));
  }
  EXPECT_TRUE(view.queueTilesForBoundsAndZoomLevel(east, kZoom));
  EXPECT_EQ(s.renderer->ended.load(), 16);
}

// While a finger moves the map, the tiles it uncovers are shown as they come: the renderer
// draws no frame during a tile, so tiles rendered one right after another would hold the
// frame for as long as they kept coming. Virtual time stands still here, so no frame comes
// from the tenth of a second a still map waits between frames, only from the fingers. (A
// tile off the screen leaves the frame as it was and needs none after it.)
TEST(MapViewRendering, WhileAFingerPansFramesComeBetweenTheTiles) {
  testsupport::VirtualClock clock(10);
  ContentFixture f;
  ContentFixture::Shown s = f.show(8500, 5900, {{0, 0}, {768, 768}});
  MapView& view = *s.view;
  s.renderer->drawsFrames = true;
  auto window = ui::Window::create({{0, 0}, {768, 768}});
  window->addSubview(s.view);
  window->makeKeyAndVisible();
  view.startAnimationLink();
  testsupport::TouchDriver touch{window};
  const size_t finger = touch.down({300, 300});
  touch.wait(0.01);
  touch.move(finger, {320, 300});  // past the hysteresis: the pan has begun
  RunQueuesUntilIdle(view);
  const size_t before = s.renderer->turns().size();
  view.queueTilesForBoundsAndZoomLevel(view.mapBounds(), kZoom);
  RunQueuesUntilIdle(view);
  const std::string turns = s.renderer->turns().substr(before);
  const size_t first = turns.find('t'), last = turns.rfind('t');
  ASSERT_NE(first, last) << turns;
  // One frame at most otherwise: the first, the still map's last frame being long ago.
  EXPECT_GE(std::count(turns.begin() + first, turns.begin() + last, 'f'), 3) << turns;
  touch.up(finger);
}

// The abort flag is set on the main thread and read by the render on the tile queue.
TEST(MapViewRendering, RegressionAnAbortStopsTheRenderInFlight) {
  ContentFixture f;
  ContentFixture::Shown s = f.show(8500, 5900);
  MapView& view = *s.view;
  HoldFirstRender(s);
  std::thread opener = OpenLater(s.renderer->elementGate);
  // Nothing else starts while one render is in flight.
  view.renderQueuedTiles();
  view.cancelQueuedTileRendersWait(true, true);
  opener.join();
  EXPECT_EQ(s.renderer->begun.size(), 1u);
  EXPECT_EQ(s.renderer->elements.load(), 1);
  EXPECT_EQ(s.renderer->cancelled.load(), 1);
  EXPECT_EQ(s.renderer->ended.load(), 0);
  EXPECT_EQ(view.queuedTileCount(), 0u);
  RunQueuesUntilIdle(view);
  // The cancelled tile went with its finish notification; the next frame starts afresh.
  EXPECT_EQ(view.visualTileCount(), 0u);
  view.queueTilesForBoundsAndZoomLevel(view.mapBounds(), kZoom);
  RunQueuesUntilIdle(view);
  EXPECT_EQ(s.renderer->ended.load(), 4);
  EXPECT_TRUE(view.queueTilesForBoundsAndZoomLevel(view.mapBounds(), kZoom));
}

// Installing a stylesheet freed the old one while the tile queue still drew with it.
TEST(MapViewRendering, RegressionAStylesheetSwapUnderLoadNeverDrawsWithTheFreedSheet) {
  ContentFixture f;
  ContentFixture::Shown s = f.show(8500, 5900);
  MapView& view = *s.view;
  HoldFirstRender(s);
  std::thread opener = OpenLater(s.renderer->elementGate);
  view.setStylesheet(styletest::Build(f.stylePath, f.schema, 1));
  s.renderer->sheetGone = true;
  opener.join();
  RunQueuesUntilIdle(view);
  EXPECT_EQ(s.renderer->callsAfterSheetGone.load(), 0);
  EXPECT_EQ(s.renderer->cancelled.load(), 1);
}

TEST(MapViewRendering, CancellingWithoutAbortLetsTheRenderInFlightFinish) {
  ContentFixture f;
  ContentFixture::Shown s = f.show(8500, 5900);
  MapView& view = *s.view;
  HoldFirstRender(s);
  s.renderer->elementGate.waitUntilReached();
  view.cancelQueuedTileRendersWait(false, false);
  EXPECT_EQ(view.visualTileCount(), 1u);  // only the tile in flight is left
  EXPECT_TRUE(view.isViewRendering());
  s.renderer->elementGate.open();
  RunQueuesUntilIdle(view);
  EXPECT_FALSE(view.isViewRendering());
  ASSERT_EQ(s.renderer->begun.size(), 1u);
  tile_t* tile = view.visualTile(s.renderer->begun[0]);
  ASSERT_NE(tile, nullptr);
  EXPECT_EQ(LoadTileState(tile), kTileRendered);
  EXPECT_EQ(s.renderer->cancelled.load(), 0);
}

// The tile in flight outlives the clearing and is deleted by its own finish
// notification (the leak checker sees one that is not).
TEST(MapViewRendering, ClearingLeavesTheRenderInFlightToItsFinishNotification) {
  ContentFixture f;
  ContentFixture::Shown s = f.show(8500, 5900);
  MapView& view = *s.view;
  HoldFirstRender(s);
  std::thread opener = OpenLater(s.renderer->elementGate);
  view.clearTileCacheAndQueue();
  opener.join();
  EXPECT_EQ(view.visualTileCount(), 0u);
  RunQueuesUntilIdle(view);
  EXPECT_EQ(view.visualTileCount(), 0u);
  EXPECT_EQ(s.renderer->cancelled.load(), 1);
}

// A view still held when the process exits must not be rendering then: the GL library
// goes with the exit. The application's end stops the render in flight before it returns,
// and nothing more is queued.
TEST(MapViewRendering, TheApplicationsEndStopsTheRenderInFlightBeforeItReturns) {
  ContentFixture f;
  ContentFixture::Shown s = f.show(8500, 5900);
  MapView& view = *s.view;
  HoldFirstRender(s);
  std::thread opener = OpenLater(s.renderer->elementGate);
  ns::NotificationCenter::defaultCenter().post(ui::ApplicationWillTerminateNotification);
  EXPECT_EQ(s.renderer->cancelled.load(), 1);
  opener.join();
  EXPECT_EQ(s.renderer->ended.load(), 0);
  EXPECT_EQ(view.queuedTileCount(), 0u);
  EXPECT_FALSE(view.updateEnabled());
  EXPECT_EQ(view.displayLink(), nullptr);
  RunQueuesUntilIdle(view);
  EXPECT_EQ(s.renderer->begun.size(), 1u);
}

TEST(MapViewRendering, ReleasingKeepsTheNeighbourZoomsOnlyWhenNotStrict) {
  ContentFixture f;
  ContentFixture::Shown s = f.show(8500, 5900);
  MapView& view = *s.view;
  view.queueTilesForBoundsAndZoomLevel(view.mapBounds(), kZoom);
  RunQueuesUntilIdle(view);
  ASSERT_EQ(view.visualTileCount(), 4u);
  view.setZoomLevel(kZoom - 1);
  RunQueuesUntilIdle(view);
  // Zoom 14 is the level above 13: it stays while the proximity is kept.
  view.releaseOffscreenTiles(false);
  EXPECT_EQ(view.visualTileCount(), 4u);
  view.releaseOffscreenTiles(true);
  EXPECT_EQ(view.visualTileCount(), 0u);
  EXPECT_EQ(view.enumOnscreenTilesAndProximity(nullptr, false), 4);
}

}  // namespace
