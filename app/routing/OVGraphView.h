// The elevation and speed graph of a route, track or segment: one graph with two plot
// spaces (altitude, which also holds the X axis, and speed), three axes, two line plots,
// a legend and coloured vertical marker lines, all drawn here with cairo. Every number
// comes from an OVGraphViewDataSource.
//
// The detail screens show it as a row without interaction; the full-screen graph shows
// it interactive: pinching and panning move the X range inside [0, x(n-1)], vertical
// changes are refused, and tapping the speed entry of the legend hides or shows the
// speed line. The model (ranges, axes, legend, lines) stays readable for tests.
//
// Thread safety: main thread only; a layout pass queues a rebuild on the main queue.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/routing/GraphDataSource.h"
#include "base/Color.h"
#include "platform/ui/View.h"

// A stretch of one coordinate: location and length.
struct GraphRange {
  double location = 0;
  double length = 0;
  double end() const { return location + length; }
  bool operator==(const GraphRange&) const = default;
};

// Labels of axis values.
class GraphLabelFormatter {
 public:
  virtual ~GraphLabelFormatter() = default;
  virtual std::string stringForNumber(double value) const = 0;
};

// A fixed number of fraction digits and a unit suffix ("1234m", "12.5km/h").
class GraphNumberFormatter : public GraphLabelFormatter {
 public:
  GraphNumberFormatter(int fractionDigits, std::string suffix)
      : fractionDigits_(fractionDigits), suffix_(std::move(suffix)) {}
  std::string stringForNumber(double value) const override;
  int fractionDigits() const { return fractionDigits_; }
  const std::string& suffix() const { return suffix_; }

 private:
  int fractionDigits_;
  std::string suffix_;
};

// X values are elapsed minutes: the duration text of value × 60 seconds.
class TimeFormatter : public GraphLabelFormatter {
 public:
  std::string stringForNumber(double minutes) const override;
};

// X values are metres: the distance text.
class DistanceFormatter : public GraphLabelFormatter {
 public:
  std::string stringForNumber(double meters) const override;
};

struct GraphPlotSpace {
  GraphRange xRange, yRange;
  // The limits a change of range is kept inside.
  GraphRange globalXRange, globalYRange;
};

enum class GraphAxisKind { X, Altitude, Speed };

struct GraphAxis {
  GraphAxisKind kind = GraphAxisKind::X;
  double majorIntervalLength = 1;
  int minorTicksPerInterval = 0;
  std::shared_ptr<const GraphLabelFormatter> formatter;
};

struct GraphMarkerLine {
  double x = 0;
  Color color;
  double shift = 0;
};

class OVGraphView : public ui::View, public OVGraphViewLines {
 public:
  static inline const std::string kAltitudePlot = "Alt Plot";
  static inline const std::string kSpeedPlot = "Speed Plot";

  static std::shared_ptr<OVGraphView> create(ui::Rect frame = {});
  std::string className() const override { return "OVGraphView"; }

  std::shared_ptr<OVGraphViewDataSource> datasource() const { return datasource_; }
  void setDatasource(std::shared_ptr<OVGraphViewDataSource> source) { datasource_ = std::move(source); }
  bool preferTimeForXAxis() const override { return preferTimeForXAxis_; }
  void setPreferTimeForXAxis(bool prefer) { preferTimeForXAxis_ = prefer; }
  bool isInteractive() const { return isInteractive_; }
  // Read when the graph is built, on the first rebuild.
  void setIsInteractive(bool interactive) { isInteractive_ = interactive; }

  // The source recomputes its values, then the graph is rebuilt.
  void reloadData();
  // Rebuilds ranges, axes and legend from the source's current values, then lets the
  // source draw its marker lines.
  void reloadGraph();
  // Builds the graph; reloadGraph does it when there is none yet.
  void load();

  void clearLines() override;
  void addLineAtX(double x, const Color& color, double shift) override;

  // The plot spaces' policy: a Y change is refused (the current range comes back), an
  // X change is kept inside the limits and applies to both spaces. Returns the range
  // in force afterwards.
  GraphRange proposeXRange(GraphRange range);
  GraphRange proposeYRange(GraphAxisKind space, GraphRange range);
  // Zoom by factor (>1 magnifies) about the X value at, and pan by dx X units.
  void zoomXBy(double factor, double at);
  void panXBy(double dx);
  // The legend's policy (interactive graphs): the speed entry hides or shows the
  // speed line; other entries do nothing.
  void legendEntrySelected(const std::string& plotIdentifier);

  // The model, for tests and drawing.
  bool hasGraph() const { return loaded_; }
  const GraphPlotSpace& altitudeSpace() const { return spaceAltitude_; }
  const GraphPlotSpace& speedSpace() const { return spaceSpeed_; }
  // In drawing order: X, altitude and, with speed, speed.
  std::vector<GraphAxis> axes() const;
  const GraphAxis& xAxis() const { return xAxis_; }
  const GraphAxis& altitudeAxis() const { return yAxisAltitude_; }
  const GraphAxis& speedAxis() const { return yAxisSpeed_; }
  // Plot identifiers in the legend, in order.
  const std::vector<std::string>& legendEntries() const { return legend_; }
  bool isSpeedPlotHidden() const { return speedPlotHidden_; }
  const std::vector<GraphMarkerLine>& lines() const { return lines_; }
  // The legend entry rectangles of the last drawing, in the view's coordinates.
  std::optional<ui::Rect> legendEntryRect(const std::string& plotIdentifier) const;
  // The plot area in the view's coordinates: all but the bottom padding.
  ui::Rect plotArea() const;
  // The major tick values of an axis over its current range.
  std::vector<double> majorTicks(GraphAxisKind axis) const;

  void layoutSubviews() override;
  void drawRect(ui::GraphicsContext& context, ui::Rect dirty) override;

 protected:
  OVGraphView() = default;

 private:
  friend class ui::View;
  struct LegendEntry {
    std::string identifier;
    ui::Rect rect;
  };
  void fitSpace(GraphPlotSpace& space, bool altitude) const;
  void relabel();
  void onTap(ui::GestureRecognizer& recognizer);
  void onPinch(ui::GestureRecognizer& recognizer);
  void onPan(ui::GestureRecognizer& recognizer);
  const GraphPlotSpace& space(GraphAxisKind kind) const;

  bool loaded_ = false;
  GraphAxis xAxis_, yAxisAltitude_, yAxisSpeed_;
  GraphPlotSpace spaceAltitude_, spaceSpeed_;
  bool preferTimeForXAxis_ = false;
  bool isInteractive_ = false;
  std::shared_ptr<OVGraphViewDataSource> datasource_;
  std::vector<std::string> legend_;
  bool speedPlotHidden_ = false;
  std::vector<GraphMarkerLine> lines_;
  std::vector<LegendEntry> legendRects_;
  double pinchStartScale_ = 1;
  ui::Point panLast_;
};
