#include "app/routing/OVGraphView.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "app/UDB/UserPath.h"
#include "app/UDB/UserPin.h"
#include "app/base/DAVived.h"
#include "app/settings/SettingsManager.h"
#include "base/WorldCoordinates.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/Window.h"
#include "tests/app/routing/TrackFixtures.h"
#include "tests/support/GoldenImage.h"
#include "tests/support/MainQueuePump.h"
#include "tests/support/TemporarySandbox.h"
#include "tests/support/TouchDriver.h"
#include "tests/support/VirtualClock.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A fixed table of values, as a source the view can draw.
struct TableSource : OVGraphViewDataSource {
  void reloadDataForGraph(OVGraphViewLines&) override { ++reloads; }
  void graphReloaded(OVGraphViewLines& graph) override {
    ++rebuilds;
    graph.clearLines();
    graph.addLineAtX(xs.empty() ? 0 : xs.back(), Color(1, 0, 0), -1);
  }
  bool hasTimestamps() const override { return timestamps; }
  bool hasSpeed() const override { return speed; }
  uint64_t numSamples() const override { return xs.size(); }
  double xForIndex(uint64_t i) const override { return xs[i]; }
  double altForIndex(uint64_t i) const override { return alts[i]; }
  double speedForIndex(uint64_t i) const override { return speeds[i]; }
  std::vector<double> xs, alts, speeds;
  bool timestamps = false, speed = false;
  int reloads = 0, rebuilds = 0;
};

class OVGraphViewTest : public testing::Test {
 protected:
  OVGraphViewTest() { SettingsManager::resetSharedManager(); }
  ~OVGraphViewTest() override { SettingsManager::resetSharedManager(); }

  std::shared_ptr<TableSource> Table() {
    auto source = std::make_shared<TableSource>();
    source->xs = {0, 100, 200, 300, 400};
    source->alts = {100, 150, kNaN, 120, 200};
    source->speeds = {kNaN, 5, 10, 15, 20};
    source->speed = true;
    return source;
  }

  // The application's bundle, for unit names and plot titles.
  testsupport::TemporarySandbox sandbox{ORVANTA_BUNDLE_DIR};
};

TEST_F(OVGraphViewTest, AxisFormatters) {
  struct Case {
    double value;
    std::string time, distance;
  };
  // 0.35 min is 21 s exactly in double; as a 32-bit float it falls just short of it.
  for (const Case& c : {Case{90, "1h 30min", "90.0m"}, Case{0.35, "21s", "0.3m"}, Case{5, "5min", "5.0m"},
                        Case{2.5, "2min 30s", "2.5m"}, Case{1500, "25h 0min", "1.5km"}}) {
    EXPECT_EQ(TimeFormatter().stringForNumber(c.value), c.time) << c.value;
    EXPECT_EQ(DistanceFormatter().stringForNumber(c.value), c.distance) << c.value;
  }
  EXPECT_EQ(GraphNumberFormatter(0, "m").stringForNumber(1234.4), "1234m");
  EXPECT_EQ(GraphNumberFormatter(1, "km/h").stringForNumber(12.46), "12.5km/h");
  EXPECT_EQ(GraphNumberFormatter(0, "m").stringForNumber(-0.2), "0m");
}

TEST_F(OVGraphViewTest, RebuildFitsRangesAndAsksForLines) {
  auto view = OVGraphView::create({{0, 0}, {390, 200}});
  auto source = Table();
  view->setDatasource(source);
  EXPECT_FALSE(view->hasGraph());
  view->reloadData();
  ASSERT_TRUE(view->hasGraph());
  EXPECT_EQ(source->reloads, 1);
  EXPECT_EQ(source->rebuilds, 1);
  const GraphRange x{0, 400};
  EXPECT_EQ(view->altitudeSpace().xRange, x);
  EXPECT_EQ(view->altitudeSpace().globalXRange, x);
  EXPECT_EQ(view->speedSpace().xRange, x);
  // The data's extent widened by a tenth about its middle.
  EXPECT_NEAR(view->altitudeSpace().yRange.location, 95, 1e-9);
  EXPECT_NEAR(view->altitudeSpace().yRange.length, 110, 1e-9);
  EXPECT_EQ(view->altitudeSpace().globalYRange, view->altitudeSpace().yRange);
  EXPECT_NEAR(view->speedSpace().yRange.location, 4.25, 1e-9);
  EXPECT_NEAR(view->speedSpace().yRange.length, 16.5, 1e-9);
  EXPECT_EQ(view->legendEntries(), (std::vector<std::string>{"Alt Plot", "Speed Plot"}));
  ASSERT_EQ(view->axes().size(), 3u);
  EXPECT_EQ(view->axes()[0].kind, GraphAxisKind::X);
  EXPECT_EQ(view->axes()[1].kind, GraphAxisKind::Altitude);
  EXPECT_EQ(view->axes()[2].kind, GraphAxisKind::Speed);
  EXPECT_EQ(view->altitudeAxis().majorIntervalLength, 1000);
  EXPECT_EQ(view->speedAxis().majorIntervalLength, 100);
  EXPECT_EQ(view->speedAxis().minorTicksPerInterval, 10);
  ASSERT_EQ(view->lines().size(), 1u);
  EXPECT_EQ(view->lines()[0].x, 400);
  EXPECT_EQ(view->lines()[0].shift, -1);

  // A rebuild alone reads the values as they are.
  source->xs.back() = 500;
  view->reloadGraph();
  EXPECT_EQ(source->reloads, 1);
  EXPECT_EQ(view->altitudeSpace().xRange, (GraphRange{0, 500}));

  // Without speed the speed axis and legend entry go, and come back with it.
  source->speed = false;
  view->reloadGraph();
  EXPECT_EQ(view->legendEntries(), (std::vector<std::string>{"Alt Plot"}));
  EXPECT_EQ(view->axes().size(), 2u);
  source->speed = true;
  view->reloadGraph();
  EXPECT_EQ(view->legendEntries(), (std::vector<std::string>{"Alt Plot", "Speed Plot"}));
}

TEST_F(OVGraphViewTest, NoDataGivesAnEmptyGraph) {
  auto view = OVGraphView::create({{0, 0}, {390, 200}});
  auto source = std::make_shared<TableSource>();
  view->setDatasource(source);
  view->reloadData();
  EXPECT_EQ(view->altitudeSpace().xRange, (GraphRange{0, 0}));
  EXPECT_EQ(view->legendEntries(), (std::vector<std::string>{"Alt Plot"}));
  auto image = ui::renderView(*view, 1);
  EXPECT_TRUE(image);
}

TEST_F(OVGraphViewTest, VerticalChangesAreRefusedHorizontalOnesKeptInside) {
  auto view = OVGraphView::create({{0, 0}, {390, 200}});
  view->setIsInteractive(true);
  view->setDatasource(Table());
  view->reloadData();
  const GraphRange y = view->altitudeSpace().yRange;
  EXPECT_EQ(view->proposeYRange(GraphAxisKind::Altitude, {0, 10}), y);
  EXPECT_EQ(view->altitudeSpace().yRange, y);

  view->zoomXBy(4, 200);
  EXPECT_EQ(view->altitudeSpace().xRange, (GraphRange{150, 100}));
  EXPECT_EQ(view->speedSpace().xRange, (GraphRange{150, 100}));
  view->panXBy(1000);
  EXPECT_EQ(view->altitudeSpace().xRange, (GraphRange{300, 100}));
  view->panXBy(-1000);
  EXPECT_EQ(view->altitudeSpace().xRange, (GraphRange{0, 100}));
  view->zoomXBy(0.01, 50);
  EXPECT_EQ(view->altitudeSpace().xRange, (GraphRange{0, 400}));
  EXPECT_EQ(view->altitudeSpace().yRange, y);
}

TEST_F(OVGraphViewTest, TappingTheSpeedLegendEntry) {
  testsupport::VirtualClock clock;
  for (const bool interactive : {false, true}) {
    auto window = ui::Window::create({{0, 0}, {390, 844}});
    window->makeKeyAndVisible();
    auto view = OVGraphView::create({{0, 0}, {390, 844}});
    view->setIsInteractive(interactive);
    view->setDatasource(Table());
    window->addSubview(view);
    view->reloadData();
    ui::renderView(*view, 1);
    const auto speed = view->legendEntryRect(OVGraphView::kSpeedPlot);
    const auto altitude = view->legendEntryRect(OVGraphView::kAltitudePlot);
    ASSERT_TRUE(speed && altitude);
    const ui::Point speedCentre{speed->origin.x + speed->size.width / 2, speed->origin.y + speed->size.height / 2};
    const ui::Point altCentre{altitude->origin.x + altitude->size.width / 2,
                              altitude->origin.y + altitude->size.height / 2};
    testsupport::TouchDriver touches(window);
    touches.tap(altCentre);
    EXPECT_FALSE(view->isSpeedPlotHidden()) << interactive;
    touches.tap(speedCentre);
    EXPECT_EQ(view->isSpeedPlotHidden(), interactive);
    touches.tap(speedCentre);
    EXPECT_FALSE(view->isSpeedPlotHidden()) << interactive;
  }
}

TEST_F(OVGraphViewTest, PinchAndDragMoveOnlyTheXRange) {
  testsupport::VirtualClock clock;
  for (const bool interactive : {false, true}) {
    auto window = ui::Window::create({{0, 0}, {390, 844}});
    window->makeKeyAndVisible();
    auto view = OVGraphView::create({{0, 0}, {390, 844}});
    view->setIsInteractive(interactive);
    view->setDatasource(Table());
    window->addSubview(view);
    view->reloadData();
    const GraphPlotSpace before = view->altitudeSpace();
    testsupport::TouchDriver touches(window);
    touches.pinch({195, 400}, 50, 200);
    const GraphRange zoomed = view->altitudeSpace().xRange;
    if (!interactive) {
      EXPECT_EQ(zoomed, before.xRange);
      continue;
    }
    EXPECT_LT(zoomed.length, before.xRange.length / 2);
    EXPECT_GT(zoomed.location, 0);
    EXPECT_EQ(view->altitudeSpace().yRange, before.yRange);
    EXPECT_EQ(view->speedSpace().xRange, zoomed);
    // A drag across the graph moves by what it shows; dragging on to the right stops
    // at the start, to the left at the end.
    touches.drag({380, 300}, {10, 600});
    EXPECT_NEAR(view->altitudeSpace().xRange.location, zoomed.location + 370.0 / 390 * zoomed.length, 1e-6);
    for (int i = 0; i < 4; ++i) touches.drag({10, 300}, {380, 300});
    EXPECT_EQ(view->altitudeSpace().xRange.location, 0);
    EXPECT_EQ(view->altitudeSpace().yRange, before.yRange);
    for (int i = 0; i < 4; ++i) touches.drag({380, 300}, {10, 300});
    EXPECT_DOUBLE_EQ(view->altitudeSpace().xRange.end(), 400);
    EXPECT_NEAR(view->altitudeSpace().xRange.length, zoomed.length, 1e-9);
  }
}

TEST_F(OVGraphViewTest, LayoutQueuesARebuild) {
  auto view = OVGraphView::create({{0, 0}, {390, 200}});
  auto source = Table();
  view->setDatasource(source);
  view->setFrame({{0, 0}, {300, 200}});
  view->layoutIfNeeded();
  view->layoutSubviews();
  EXPECT_EQ(source->rebuilds, 0);
  testsupport::runUntilIdle();
  EXPECT_GE(source->rebuilds, 1);
  EXPECT_EQ(source->reloads, 0);
}

TEST_F(OVGraphViewTest, ATrackOnBothAxes) {
  RefPtr<UserTrack> track = testsupport::TwoRecordings();
  auto source = std::make_shared<TrackGraphDataSource>(track.get());
  auto view = OVGraphView::create({{0, 0}, {390, 200}});
  view->setDatasource(source);
  view->setPreferTimeForXAxis(true);
  view->reloadData();
  EXPECT_NE(dynamic_cast<const TimeFormatter*>(view->xAxis().formatter.get()), nullptr);
  EXPECT_EQ(view->altitudeSpace().xRange, (GraphRange{0, 4}));
  EXPECT_EQ(view->xAxis().formatter->stringForNumber(4), "4min");
  const double xs[] = {0, 2, 2, 4};
  ASSERT_EQ(view->lines().size(), 4u);
  for (size_t i = 0; i < 4; ++i) EXPECT_DOUBLE_EQ(view->lines()[i].x, xs[i]) << i;
  EXPECT_NEAR(view->altitudeSpace().yRange.length, 50 * 1.1, 1e-9);
  EXPECT_EQ(view->legendEntries().size(), 2u);

  // The switch shows only after the values are recomputed.
  view->setPreferTimeForXAxis(false);
  view->reloadGraph();
  EXPECT_EQ(view->altitudeSpace().xRange, (GraphRange{0, 4}));
  view->reloadData();
  EXPECT_NE(dynamic_cast<const DistanceFormatter*>(view->xAxis().formatter.get()), nullptr);
  EXPECT_DOUBLE_EQ(view->altitudeSpace().xRange.length, source->xForIndex(5));
  EXPECT_GT(view->altitudeSpace().xRange.length, 400);
}

// ---- Pictures of real walks.

TEST_F(OVGraphViewTest, GraphsOfRealWalks) {
  struct Case {
    const char* file;
    bool time;
    size_t points;
    const char* golden;
  };
  for (const Case& c : {Case{"mountain_walk.gpx", false, 184, "graph_distance_phone"},
                        Case{"timed_walk.gpx", true, 41, "graph_time_phone"}}) {
    RefPtr<UserTrack> track = testsupport::TrackFromGpx(std::string(ORVANTA_TEST_DATA_DIR) + "/data/" + c.file, c.time);
    ASSERT_EQ(track->segmentAt(0)->points.size(), c.points) << c.file;
    auto view = OVGraphView::create({{0, 0}, {390, 200}});
    view->setDatasource(std::make_shared<TrackGraphDataSource>(track.get()));
    view->setPreferTimeForXAxis(c.time);
    view->reloadData();
    // Elevation alone has no speed to show; with times the speed is derived.
    EXPECT_EQ(view->legendEntries().size(), c.time ? 2u : 1u) << c.file;
    auto image = ui::renderView(*view, 3);
    testsupport::RgbaImage rgba(image->pixelWidth(), image->pixelHeight());
    rgba.pixels = image->rgbaPixels();
    EXPECT_TRUE(testsupport::MatchesGolden(rgba, std::string(ORVANTA_TEST_DATA_DIR) + "/golden/" + c.golden + ".png"))
        << c.file;
  }
}

}  // namespace
