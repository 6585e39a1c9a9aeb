#include "app/routing/OVGraphView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/UDB/UserPath.h"
#include "app/UDB/UserPin.h"
#include "app/base/DAVived.h"
#include "app/base/DisplaySettings.h"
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

constexpr double kMissingSample = std::numeric_limits<double>::quiet_NaN();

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
    source->alts = {100, 150, kMissingSample, 120, 200};
    source->speeds = {kMissingSample, 5, 10, 15, 20};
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
    // A drag across the graph moves by what it shows (the plot area's width, between
    // the axes' labels); dragging on to the right stops at the start, to the left at
    // the end.
    touches.drag({380, 300}, {10, 600});
    EXPECT_NEAR(view->altitudeSpace().xRange.location,
                zoomed.location + 370.0 / view->plotArea().size.width * zoomed.length, 1e-6);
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

// ---- Honest axes.

// A source of generated values, counting what the view reads.
struct GeneratedSource : OVGraphViewDataSource {
  void reloadDataForGraph(OVGraphViewLines&) override {}
  void graphReloaded(OVGraphViewLines&) override {}
  bool hasTimestamps() const override { return timestamps; }
  bool hasSpeed() const override { return true; }
  uint64_t numSamples() const override { return n; }
  double xForIndex(uint64_t i) const override { return x(i); }
  double altForIndex(uint64_t i) const override {
    ++reads;
    return alt(i);
  }
  double speedForIndex(uint64_t i) const override {
    ++reads;
    return speed(i);
  }
  uint64_t n = 0;
  std::function<double(uint64_t)> x, alt, speed;
  bool timestamps = false;
  mutable uint64_t reads = 0;
};

std::shared_ptr<GeneratedSource> Linear(double x0, double x1, double a0, double a1, double s0, double s1,
                                        uint64_t n = 50) {
  auto source = std::make_shared<GeneratedSource>();
  source->n = n;
  auto along = [n](double from, double to) {
    return [=](uint64_t i) { return from + (to - from) * double(i) / double(n - 1); };
  };
  source->x = along(x0, x1);
  source->alt = along(a0, a1);
  source->speed = along(s0, s1);
  return source;
}

// Ticks of small and awkward ranges on every axis: at least two, and no two labels of
// one axis read alike; distances in one unit along the whole axis.
TEST_F(OVGraphViewTest, TicksOfSmallRangesGiveDistinctLabels) {
  struct Case {
    const char* what;
    double x0, x1, a0, a1, s0, s1;
    bool time;
    const char* xUnit;  // what every X label ends with; null for durations
  };
  const Case cases[] = {
      {"speeds 0.21-0.29 km/h", 0, 800, 100, 120, 0.21, 0.29, false, "m"},
      {"flat altitude, flat speed", 0, 800, 100, 100, 3, 3, false, "m"},
      {"altitudes within a metre and a half", 0, 800, 100, 101.5, 0.2, 0.21, false, "m"},
      {"altitudes around zero", 0, 800, -0.4, 0.4, 0, 0.05, false, "m"},
      {"a kilometre and a half", 0, 1500, 10, 500, 1, 30, false, "km"},
      {"just past a kilometre", 0, 1001, 10, 500, 1, 30, false, "m"},
      {"a hundred kilometres", 0, 100000, 10, 3000, 1, 130, false, "km"},
      {"three metres", 0, 3, 10, 11, 1, 2, false, "m"},
      {"half a minute", 0, 0.5, 10, 11, 1, 2, true, nullptr},
      {"an hour and a few minutes", 0, 63, 10, 11, 1, 2, true, nullptr},
      {"two days", 0, 2880, 10, 11, 1, 2, true, nullptr},
  };
  for (const Case& c : cases) {
    auto source = Linear(c.x0, c.x1, c.a0, c.a1, c.s0, c.s1);
    source->timestamps = c.time;
    auto view = OVGraphView::create({{0, 0}, {390, 200}});
    view->setPreferTimeForXAxis(c.time);
    view->setDatasource(source);
    view->reloadData();
    for (const GraphAxisKind axis : {GraphAxisKind::X, GraphAxisKind::Altitude, GraphAxisKind::Speed}) {
      const std::vector<std::string> labels = view->tickLabels(axis);
      ASSERT_EQ(labels.size(), view->majorTicks(axis).size()) << c.what;
      EXPECT_GE(labels.size(), 2u) << c.what << ", axis " << int(axis);
      EXPECT_EQ(std::set<std::string>(labels.begin(), labels.end()).size(), labels.size())
          << c.what << ", axis " << int(axis) << ": " << testing::PrintToString(labels);
      // The data lie inside what the Y axes show.
      if (axis != GraphAxisKind::X) {
        const GraphRange y =
            axis == GraphAxisKind::Altitude ? view->altitudeSpace().yRange : view->speedSpace().yRange;
        const double low = axis == GraphAxisKind::Altitude ? c.a0 : c.s0;
        const double high = axis == GraphAxisKind::Altitude ? c.a1 : c.s1;
        EXPECT_LE(y.location, low + 1e-9) << c.what;
        EXPECT_GE(y.end(), high - 1e-9) << c.what;
      }
    }
    if (c.xUnit) {
      for (const std::string& label : view->tickLabels(GraphAxisKind::X)) {
        EXPECT_TRUE(label.ends_with(c.xUnit) && (std::string(c.xUnit) == "km" || !label.ends_with("km")))
            << c.what << ": " << label;
      }
    }
  }
  // The example of the report: a kilometre and a half along, in kilometres throughout.
  auto source = Linear(0, 1500, 10, 20, 1, 2);
  auto view = OVGraphView::create({{0, 0}, {390, 200}});
  view->setDatasource(source);
  view->reloadData();
  EXPECT_EQ(view->tickLabels(GraphAxisKind::X),
            (std::vector<std::string>{"0.0km", "0.2km", "0.4km", "0.6km", "0.8km", "1.0km", "1.2km", "1.4km"}));
  EXPECT_EQ(view->tickLabels(GraphAxisKind::Speed), (std::vector<std::string>{"1.0km/h", "1.2km/h", "1.4km/h",
                                                                               "1.6km/h", "1.8km/h", "2.0km/h"}));
  // Flat altitudes show the ticks around their line.
  view->setDatasource(Linear(0, 100, 37, 37, 1, 1));
  view->reloadData();
  EXPECT_EQ(view->tickLabels(GraphAxisKind::Altitude), (std::vector<std::string>{"36m", "37m", "38m"}));
  EXPECT_EQ(view->tickLabels(GraphAxisKind::Speed),
            (std::vector<std::string>{"0.9km/h", "1.0km/h", "1.1km/h"}));
}

TEST_F(OVGraphViewTest, DistancesInMilesAndFeetKeepOneUnitAlongTheAxis) {
  static int32_t unit = DistanceUnitMiles;
  DAVived::setDistanceUnitReader([] { return unit; });
  for (const auto& [x1, suffix] : {std::pair{3000.0, "mi"}, std::pair{100.0, "ft"}}) {
    auto view = OVGraphView::create({{0, 0}, {390, 200}});
    view->setDatasource(Linear(0, x1, 10, 20, 1, 2));
    view->reloadData();
    const std::vector<std::string> labels = view->tickLabels(GraphAxisKind::X);
    EXPECT_GE(labels.size(), 2u);
    EXPECT_EQ(std::set<std::string>(labels.begin(), labels.end()).size(), labels.size());
    for (const std::string& label : labels) EXPECT_TRUE(label.ends_with(suffix)) << label;
  }
  DAVived::setDistanceUnitReader(nullptr);
}

// Whether the colour is the dark grey or black of the axes' texts.
bool IsInk(const uint8_t* p) { return p[3] > 0 && p[0] < 100 && p[1] < 100 && p[2] < 100; }
// Whether it is the blue or orange of a plot.
bool IsPlot(const uint8_t* p) { return p[3] > 0 && ((p[2] > 150 && p[0] < 100) || (p[0] > 200 && p[2] < 100)); }

// The labels of the Y axes lie beside the plot area, never over a line: the plot area
// shows no text, the labels' strips no line.
TEST_F(OVGraphViewTest, LabelsStayClearOfThePlottedLine) {
  // Lines that run the whole height at both ends, where the labels used to stand.
  auto source = std::make_shared<GeneratedSource>();
  source->n = 400;
  source->x = [](uint64_t i) { return double(i); };
  source->alt = [](uint64_t i) { return (i / 5) % 2 ? 300.0 : 100.0; };
  source->speed = [](uint64_t i) { return (i / 7) % 2 ? 12.0 : 2.0; };
  auto view = OVGraphView::create({{0, 0}, {390, 200}});
  view->setDatasource(source);
  view->reloadData();
  const ui::Rect area = view->plotArea();
  ASSERT_GT(area.origin.x, 20);
  ASSERT_LT(area.origin.x + area.size.width, 370);
  auto image = ui::renderView(*view, 1);
  ASSERT_TRUE(image);
  const std::vector<uint8_t> rgba = image->rgbaPixels();
  const int w = int(image->pixelWidth());
  size_t inkInPlot = 0, plotInStrips = 0, inkInStrips = 0;
  for (int y = 0; y < int(area.size.height) - 1; ++y) {
    for (int x = 0; x < w; ++x) {
      const uint8_t* p = &rgba[(size_t(y) * w + x) * 4];
      // Past the axis lines and their ticks.
      const bool inPlot = x >= area.origin.x + 6 && x < area.origin.x + area.size.width - 6;
      const bool inStrip = x < area.origin.x - 1 || x > area.origin.x + area.size.width;
      if (inPlot) inkInPlot += IsInk(p);
      if (inStrip) {
        plotInStrips += IsPlot(p);
        inkInStrips += IsInk(p);
      }
    }
  }
  EXPECT_EQ(inkInPlot, 0u);
  EXPECT_EQ(plotInStrips, 0u);
  EXPECT_GT(inkInStrips, 50u) << "the labels are drawn in their strips";
}

// ---- Long tracks.

// Counts what a plot's polyline asks of the drawing, and keeps the points.
struct CountingSink : GraphPolylineSink {
  void moveTo(ui::Point p) override {
    ++moves;
    points.push_back(p);
  }
  void lineTo(ui::Point p) override {
    ++segments;
    points.push_back(p);
  }
  size_t moves = 0, segments = 0;
  std::vector<ui::Point> points;
};

// A million samples draw with segments by the plot's width, whole or zoomed, with gaps
// or without; zoomed, only the visible samples are read. Each column keeps the highest
// and lowest point of its samples, so the picture is the one all samples would draw.
TEST_F(OVGraphViewTest, ALongTrackDrawsAFewSegmentsPerColumn) {
  auto source = std::make_shared<GeneratedSource>();
  source->n = 1000000;
  source->x = [](uint64_t i) { return double(i) * 0.5; };
  source->alt = [](uint64_t i) { return 100 + 50 * std::sin(double(i) / 997) + double(i * 7919 % 13); };
  source->speed = [](uint64_t i) { return i % 100000 < 500 ? kMissingSample : 5 + double(i * 104729 % 17) / 4; };
  auto view = OVGraphView::create({{0, 0}, {390, 200}});
  view->setIsInteractive(true);
  view->setDatasource(source);
  view->reloadData();
  const ui::Rect area = view->plotArea();
  const double width = area.size.width;
  for (const bool zoomed : {false, true}) {
    if (zoomed) view->zoomXBy(1000, 250000);
    const GraphRange xr = view->altitudeSpace().xRange;
    for (const std::string& plot : {OVGraphView::kAltitudePlot, OVGraphView::kSpeedPlot}) {
      CountingSink sink;
      source->reads = 0;
      view->tracePlot(plot, sink);
      EXPECT_LE(sink.segments + sink.moves, 5 * (width + 2)) << plot << (zoomed ? ", zoomed" : "");
      EXPECT_GT(sink.segments, width / 2) << plot;
      const double visible = xr.length / 0.5;
      if (zoomed) {
        EXPECT_LE(source->reads, visible + 4) << plot;
      }
      // The highest and lowest point of each column, as the samples have them.
      const bool altitude = plot == OVGraphView::kAltitudePlot;
      const GraphPlotSpace& s = altitude ? view->altitudeSpace() : view->speedSpace();
      std::vector<double> top(size_t(width) + 2, INFINITY), bottom(size_t(width) + 2, -INFINITY);
      for (uint64_t i = uint64_t(xr.location / 0.5); i <= uint64_t(xr.end() / 0.5) && i < source->n; ++i) {
        const double y = altitude ? source->alt(i) : source->speed(i);
        if (!std::isfinite(y)) continue;
        const double px = area.origin.x + (source->x(i) - xr.location) / xr.length * width;
        const size_t column = size_t(std::clamp(std::floor(px - area.origin.x), 0.0, width));
        const double py = area.origin.y + area.size.height - (y - s.yRange.location) / s.yRange.length * area.size.height;
        top[column] = std::min(top[column], py);
        bottom[column] = std::max(bottom[column], py);
      }
      std::vector<double> drawnTop(top.size(), INFINITY), drawnBottom(top.size(), -INFINITY);
      for (const ui::Point& p : sink.points) {
        const double column = std::floor(p.x - area.origin.x);
        if (column < 0 || column > width) continue;
        drawnTop[size_t(column)] = std::min(drawnTop[size_t(column)], p.y);
        drawnBottom[size_t(column)] = std::max(drawnBottom[size_t(column)], p.y);
      }
      // The last column also holds the sample past the range, which runs the line out.
      for (size_t c = 0; c < size_t(width); ++c) {
        EXPECT_DOUBLE_EQ(drawnTop[c], top[c]) << plot << ", column " << c;
        EXPECT_DOUBLE_EQ(drawnBottom[c], bottom[c]) << plot << ", column " << c;
      }
    }
  }
}

// Crowded columns draw as a band: its outline is a few points a column, half a line's
// width beyond each column's lowest and highest sample (and the line into it from the
// column before), as far as the columns beside it where the line's width reaches them,
// and gaps break it. Zoomed until the columns hold few samples, and for
// short tracks, the plots stay lines. A redraw that moves nothing reads no sample.
TEST_F(OVGraphViewTest, ACrowdedPlotDrawsAsTheBandItsLineWouldCover) {
  auto source = std::make_shared<GeneratedSource>();
  source->n = 1000000;
  source->x = [](uint64_t i) { return double(i) * 0.5; };
  source->alt = [](uint64_t i) { return 100 + 50 * std::sin(double(i) / 997) + double(i * 7919 % 13); };
  source->speed = [](uint64_t i) { return i % 250000 < 5000 || i % 7777 == 0 ? kMissingSample : 5 + double(i * 104729 % 17) / 4; };
  auto view = OVGraphView::create({{0, 0}, {390, 200}});
  view->setIsInteractive(true);
  view->setDatasource(source);
  view->reloadData();
  const ui::Rect area = view->plotArea();
  const double width = area.size.width, half = 1;
  const GraphRange xr = view->altitudeSpace().xRange;
  auto columnOf = [&](uint64_t i) {
    return int64_t(std::floor(area.origin.x + (source->x(i) - xr.location) / xr.length * width - area.origin.x));
  };
  for (const std::string& plot : {OVGraphView::kAltitudePlot, OVGraphView::kSpeedPlot}) {
    ASSERT_TRUE(view->drawsPlotAsBand(plot)) << plot;
    CountingSink sink;
    view->tracePlotBand(plot, sink);
    EXPECT_LE(sink.segments + sink.moves, 5 * (width + 2)) << plot;
    EXPECT_GT(sink.moves, 0u) << plot;
    const bool altitude = plot == OVGraphView::kAltitudePlot;
    if (!altitude) {
      EXPECT_EQ(sink.moves, 4u) << "each gap wider than a column breaks the band";
    }
    const GraphPlotSpace& s = altitude ? view->altitudeSpace() : view->speedSpace();
    auto yOf = [&](uint64_t i) {
      const double y = altitude ? source->alt(i) : source->speed(i);
      return std::isfinite(y) ? area.origin.y + area.size.height - (y - s.yRange.location) / s.yRange.length * area.size.height
                              : y;
    };
    // What each column's band must cover: its samples, and the last of the column
    // before where the line runs on from it.
    std::vector<double> top(size_t(width), INFINITY), bottom(size_t(width), -INFINITY);
    for (uint64_t i = 0; i < source->n; ++i) {
      const double y = yOf(i);
      const int64_t column = columnOf(i);
      if (!std::isfinite(y) || column < 0 || column >= int64_t(width)) continue;
      double high = y, low = y;
      if (i > 0 && std::isfinite(yOf(i - 1)) && columnOf(i - 1) != column) {
        high = std::min(high, yOf(i - 1));
        low = std::max(low, yOf(i - 1));
      }
      top[size_t(column)] = std::min(top[size_t(column)], high);
      bottom[size_t(column)] = std::max(bottom[size_t(column)], low);
    }
    std::vector<double> drawnTop(top.size(), INFINITY), drawnBottom(top.size(), -INFINITY);
    for (const ui::Point& p : sink.points) {
      const double column = std::floor(p.x - area.origin.x);
      if (column < 0 || column >= width) continue;
      drawnTop[size_t(column)] = std::min(drawnTop[size_t(column)], p.y);
      drawnBottom[size_t(column)] = std::max(drawnBottom[size_t(column)], p.y);
    }
    // A line as wide as this reaches into the columns beside it, and the band no
    // farther than they do.
    for (size_t c = 0; c < top.size(); ++c) {
      if (!std::isfinite(top[c])) continue;
      EXPECT_LE(drawnTop[c], top[c] - half + 1e-9) << plot << ", column " << c;
      EXPECT_GE(drawnBottom[c], bottom[c] + half - 1e-9) << plot << ", column " << c;
      const size_t before = c > 0 ? c - 1 : c, after = std::min(c + 1, top.size() - 1);
      EXPECT_GE(drawnTop[c], std::min({top[before], top[c], top[after]}) - half - 1e-9) << plot << ", column " << c;
      EXPECT_LE(drawnBottom[c], std::max({bottom[before], bottom[c], bottom[after]}) + half + 1e-9)
          << plot << ", column " << c;
    }
  }

  source->reads = 0;
  CountingSink again;
  view->tracePlotBand(OVGraphView::kAltitudePlot, again);
  view->tracePlot(OVGraphView::kSpeedPlot, again);
  EXPECT_EQ(source->reads, 0u);

  view->zoomXBy(1000, 250000);
  EXPECT_FALSE(view->drawsPlotAsBand(OVGraphView::kAltitudePlot));
  EXPECT_FALSE(view->drawsPlotAsBand(OVGraphView::kSpeedPlot));
  EXPECT_GT(source->reads, 0u) << "a new range reads its samples";

  auto shortTrack = OVGraphView::create({{0, 0}, {390, 200}});
  shortTrack->setDatasource(Table());
  shortTrack->reloadData();
  EXPECT_FALSE(shortTrack->drawsPlotAsBand(OVGraphView::kAltitudePlot));
}

// Few samples keep every point: the polyline is the one through all of them, with a
// gap at each NaN.
TEST_F(OVGraphViewTest, AShortTrackKeepsEveryPointAndItsGaps) {
  auto view = OVGraphView::create({{0, 0}, {390, 200}});
  auto source = Table();
  view->setDatasource(source);
  view->reloadData();
  CountingSink altitude;
  view->tracePlot(OVGraphView::kAltitudePlot, altitude);
  // 100, 150 | NaN | 120, 200: two runs.
  EXPECT_EQ(altitude.moves, 2u);
  EXPECT_EQ(altitude.segments, 2u);
  CountingSink speed;
  view->tracePlot(OVGraphView::kSpeedPlot, speed);
  EXPECT_EQ(speed.moves, 1u);
  EXPECT_EQ(speed.segments, 3u);
  ASSERT_EQ(speed.points.size(), 4u);
  const ui::Rect area = view->plotArea();
  EXPECT_DOUBLE_EQ(speed.points[0].x, area.origin.x + area.size.width / 4);
  EXPECT_DOUBLE_EQ(speed.points[3].x, area.origin.x + area.size.width);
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
