// The full-screen graph: its title and toggle, the X axis it switches, and its picture.
#include "app/objects/screens/GraphViewController.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "app/UDB/UserPath.h"
#include "app/settings/SettingsManager.h"
#include "platform/launcher/DeviceOptions.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/Window.h"
#include "tests/app/routing/TrackFixtures.h"
#include "tests/support/GoldenImage.h"
#include "tests/support/MainQueuePump.h"
#include "tests/support/ScreenStage.h"
#include "tests/support/TemporarySandbox.h"

namespace {

// Pushes the full-screen graph onto a navigation stack in its own window and checks it against a
// recorded walk. A test loads the walk with or without times, wraps it in a TrackGraphDataSource
// and hands that to Show, which returns once the queue is idle and the views are laid out. Test
// and screen share the source, so a toggle also changes the x values the test reads from it. Where
// the walk has times, a small row graph reloads the source before the screen appears. The shared
// settings manager is reset before and after a test.
class GraphViewControllerTest : public ::testing::Test {
 protected:
  // The body runs after the members are built, so the settings are reset with the sandbox already
  // in place.
  GraphViewControllerTest() { SettingsManager::resetSharedManager(); }
  ~GraphViewControllerTest() override {
    // The window is null when a test never called Show. The screen is detached first, so that work
    // it left on the main queue runs while window and settings still exist; the settings go last.
    if (window_) window_->setRootViewController(nullptr);
    testsupport::runUntilIdle();
    SettingsManager::resetSharedManager();
  }

  // The screen pushed over a detail screen of that title, as the graph rows do, and settled.
  std::shared_ptr<GraphViewController> Show(std::shared_ptr<OVGraphViewDataSource> source,
                                            const std::string& below = "") {
    window_ = ui::Window::create(testsupport::ScreenFrame());
    window_->makeKeyAndVisible();
    auto screen = GraphViewController::create(std::move(source));
    auto detail = ui::ViewController::create();
    detail->setTitle(below);
    navigation_ = ui::NavigationController::create(detail);
    window_->setRootViewController(navigation_);
    navigation_->pushViewController(screen, false);
    // The first run handles what the push queued, the layout then sets the frames, and the second
    // run handles what the layout queued in turn.
    testsupport::runUntilIdle();
    window_->layoutIfNeeded();
    testsupport::runUntilIdle();
    return screen;
  }

  RefPtr<UserTrack> Walk(bool withTimes) {
    return testsupport::TrackFromGpx(std::string(ORVANTA_SOURCE_DIR) + "/tests/app/routing/data/timed_walk.gpx",
                                     withTimes);
  }

  // Declared first and so destroyed last, after the navigation controller, the window and the
  // look.
  testsupport::TemporarySandbox sandbox_{ORVANTA_BUNDLE_DIR};
  testsupport::ApplicationLook look_;
  std::shared_ptr<ui::Window> window_;
  std::shared_ptr<ui::NavigationController> navigation_;
};

TEST_F(GraphViewControllerTest, WithoutTimesThereIsNothingToToggle) {
  RefPtr<UserTrack> track = Walk(false);
  auto source = std::make_shared<TrackGraphDataSource>(track.get());
  auto screen = Show(source);
  EXPECT_EQ(screen->title(), "Graph");
  EXPECT_EQ(screen->navigationItem()->rightBarButtonItem(), nullptr);
  EXPECT_FALSE(screen->allowsOpenCloseGesture());
  EXPECT_TRUE(screen->graphView()->isInteractive());
}

TEST_F(GraphViewControllerTest, ToggleSwitchesTheXAxis) {
  RefPtr<UserTrack> track = Walk(true);
  auto source = std::make_shared<TrackGraphDataSource>(track.get());
  // The pushing screen's own graph computed the values on the distance axis.
  auto row = OVGraphView::create({{0, 0}, {390, 200}});
  row->setDatasource(source);
  row->reloadData();
  // Must be read before any toggle: the source answers in the unit of its current axis, and this
  // distance is what the graph has to return to after two toggles.
  const double metres = source->xForIndex(source->numSamples() - 1);

  auto screen = Show(source);
  auto graph = screen->graphView();
  EXPECT_EQ(screen->title(), "X=Distance");
  auto toggle = screen->navigationItem()->rightBarButtonItem();
  ASSERT_NE(toggle, nullptr);
  EXPECT_EQ(toggle->title(), "Toggle X");
  EXPECT_EQ(toggle->style(), ui::BarButtonItemStyle::Plain);
  // Appearing rebuilds from the values as they are.
  EXPECT_DOUBLE_EQ(graph->altitudeSpace().xRange.length, metres);
  const ui::Rect frame = graph->frame();
  EXPECT_EQ(frame.size.width, 390);
  EXPECT_LT(frame.size.height, 844);

  screen->toggleX();
  EXPECT_EQ(screen->title(), "X=Duration");
  EXPECT_NE(dynamic_cast<const TimeFormatter*>(graph->xAxis().formatter.get()), nullptr);
  // The walk lasts 41 minutes 59 seconds, and the duration axis counts in minutes: 41 + 59/60,
  // about 41.983.
  EXPECT_DOUBLE_EQ(graph->altitudeSpace().xRange.length, 41 + 59.0 / 60);
  // The toggle recomputes the source itself, not just the graph's view of it.
  EXPECT_DOUBLE_EQ(source->xForIndex(source->numSamples() - 1), 41 + 59.0 / 60);

  screen->toggleX();
  EXPECT_EQ(screen->title(), "X=Distance");
  EXPECT_NE(dynamic_cast<const DistanceFormatter*>(graph->xAxis().formatter.get()), nullptr);
  EXPECT_DOUBLE_EQ(graph->altitudeSpace().xRange.length, metres);
}

TEST_F(GraphViewControllerTest, PhonePicture) {
  RefPtr<UserTrack> track = Walk(true);
  auto source = std::make_shared<TrackGraphDataSource>(track.get());
  auto row = OVGraphView::create({{0, 0}, {390, 200}});
  row->setDatasource(source);
  row->reloadData();
  auto screen = Show(source, track->name);
  // The picture is taken on the duration axis; the long recording below stays on the distance
  // axis.
  screen->toggleX();
  testsupport::runUntilIdle();
  EXPECT_TRUE(testsupport::ViewMatchesGolden(*window_, 3,
                                             std::string(ORVANTA_TEST_DATA_DIR) + "/golden/graph_screen_phone.png"));
}

// A long recording: the walk's points each followed by 999 more on the way to the
// next, heights and times between theirs, so that each column of the phone's plot holds
// about a hundred samples. The screen shows the plots as the bands their lines cover.
TEST_F(GraphViewControllerTest, PhonePictureOfALongRecording) {
  RefPtr<UserTrack> walk = Walk(true);
  const UserTrackSegment& recorded = *walk->segmentAt(0);
  RefPtr<UserTrack> track(new UserTrack);
  track->name = walk->name;
  RefPtr<UserTrackSegment> segment(new UserTrackSegment);
  constexpr int kSteps = 1000;
  // Written as i + 1 < size, so an empty segment gives no pass instead of wrapping the unsigned
  // size below zero.
  for (size_t i = 0; i + 1 < recorded.points.size(); ++i) {
    const Vec2Ci a = recorded.points[i], b = recorded.points[i + 1];
    const TrackSample &from = recorded.samples[i], &to = recorded.samples[i + 1];
    for (int k = 0; k < kSteps; ++k) {
      const double t = double(k) / kSteps;
      // The difference is taken in double, so two far apart integer coordinates cannot overflow.
      // With x going from 100 to 103, step 500 gives 100 + llround(1.5) = 102.
      segment->points.push_back({static_cast<decltype(a.x)>(a.x + std::llround((double(b.x) - double(a.x)) * t)),
                                 static_cast<decltype(a.y)>(a.y + std::llround((double(b.y) - double(a.y)) * t))});
      TrackSample& sample = segment->AppendSample();
      // Copies the starting sample whole, then replaces height and time; its other fields stay
      // constant until the next recorded point.
      sample = from;
      sample.altitude = static_cast<float>(from.altitude + (to.altitude - from.altitude) * t);
      sample.time = from.time + (to.time - from.time) * t;
    }
  }
  // The steps stop at t = 0.999, so the last recorded point is never reached by the loop and is
  // added here, with its sample to keep both lists equally long.
  segment->points.push_back(recorded.points.back());
  segment->AppendSample() = recorded.samples.back();
  track->AddSegment(segment.get());
  auto source = std::make_shared<TrackGraphDataSource>(track.get());
  auto row = OVGraphView::create({{0, 0}, {390, 200}});
  row->setDatasource(source);
  row->reloadData();
  auto screen = Show(source, track->name);
  auto graph = screen->graphView();
  // The walk's 41 points leave 40 gaps of 1000 samples each, plus the final point.
  EXPECT_EQ(source->numSamples(), 40001u);
  EXPECT_TRUE(graph->drawsPlotAsBand(OVGraphView::kAltitudePlot));
  EXPECT_TRUE(graph->drawsPlotAsBand(OVGraphView::kSpeedPlot));
  EXPECT_TRUE(testsupport::ViewMatchesGolden(
      *window_, 3, std::string(ORVANTA_TEST_DATA_DIR) + "/golden/graph_screen_long_recording_phone.png"));
}

}  // namespace
