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

// Labels of axis values. An axis asks its formatter for the step between its ticks and
// for the labels of all its ticks at once, so that no two labels of one axis read alike
// and all of them are written the same way (one unit, one number of decimals).
class GraphLabelFormatter {
 public:
  virtual ~GraphLabelFormatter() = default;
  virtual std::string stringForNumber(double value) const = 0;
  // About five steps of 1, 2 or 5 times a power of ten over the range, never finer than
  // the labels can tell apart; 0 for an empty or unknown range.
  virtual double tickInterval(GraphRange range) const;
  // The labels of the ticks of one axis, the ticks being multiples of the interval.
  virtual std::vector<std::string> labelsForTicks(const std::vector<double>& ticks, double interval) const;
  // The smallest step the labels tell apart; 0 when they have no such limit.
  virtual double resolution() const { return 0; }
};

// A fixed number of fraction digits and a unit suffix ("1234m", "12.5km/h").
class GraphNumberFormatter : public GraphLabelFormatter {
 public:
  GraphNumberFormatter(int fractionDigits, std::string suffix)
      : fractionDigits_(fractionDigits), suffix_(std::move(suffix)) {}
  std::string stringForNumber(double value) const override;
  // Never below one unit of the last decimal written.
  double tickInterval(GraphRange range) const override;
  double resolution() const override;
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
  // Whole seconds, minutes or hours a clock reads in (1, 2, 5, 10, 15, 30 s; 1, 2, 5,
  // 10, 15, 30 min; 1, 2, 3, 6, 12 h; whole days), and whole minutes once the axis
  // reaches an hour, where the duration text has no seconds.
  double tickInterval(GraphRange range) const override;
  std::vector<std::string> labelsForTicks(const std::vector<double>& ticks, double interval) const override;
};

// X values are metres: the distance text.
class DistanceFormatter : public GraphLabelFormatter {
 public:
  std::string stringForNumber(double meters) const override;
  // Steps in the unit the axis's farthest value is written in (metres or kilometres;
  // feet, miles or nautical miles), and the labels in that one unit with the decimals
  // the step needs: "0m 200m 400m", "0.0km 0.5km 1.0km 1.5km".
  double tickInterval(GraphRange range) const override;
  std::vector<std::string> labelsForTicks(const std::vector<double>& ticks, double interval) const override;
};

// Receives the polyline of a plot in the view's coordinates: the graphics context when
// drawing, anything that counts or records otherwise.
class GraphPolylineSink {
 public:
  virtual ~GraphPolylineSink() = default;
  virtual void moveTo(ui::Point p) = 0;
  virtual void lineTo(ui::Point p) = 0;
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
  void setDatasource(std::shared_ptr<OVGraphViewDataSource> source) {
    datasource_ = std::move(source);
    ++generation_;
  }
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
  // The plot area in the view's coordinates, where the lines are drawn: all but the
  // bottom padding and, beside each Y axis, the room its labels take, so that no label
  // lies over a line.
  ui::Rect plotArea() const;
  // The major tick values of an axis over its current range, and their labels.
  std::vector<double> majorTicks(GraphAxisKind axis) const;
  std::vector<std::string> tickLabels(GraphAxisKind axis) const;
  // The polyline of a plot ("Alt Plot" or "Speed Plot") over the visible X range, as
  // drawn: the samples of each column of the plot area become at most its first,
  // lowest, highest and last point, so a draw costs segments by the plot's width, not
  // by the samples; NaN values leave gaps.
  void tracePlot(const std::string& plotIdentifier, GraphPolylineSink& sink) const;
  // Whether a plot draws as a filled band over the visible X range: where the visible
  // samples crowd the columns, the line runs up and down every column, and stroking
  // such a line costs the drawing by the height it covers, many times over; the band
  // covers the same pixels with an outline of a few points a column. Sparse plots, and
  // X values that do not ascend, draw as a line.
  bool drawsPlotAsBand(const std::string& plotIdentifier) const;
  // The band's outline: one polygon (a move, then lines, closed back to the move) per
  // unbroken run of columns, half a line's width above each column's highest point and
  // below its lowest (the line into the column from the one before counted in), and as
  // far as the columns beside it reach, which a line of this width covers too.
  void tracePlotBand(const std::string& plotIdentifier, GraphPolylineSink& sink) const;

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
  struct Extents {
    GraphRange altitude, speed;
    bool hasAltitude = false, hasSpeed = false;
    bool xAscending = true;  // no X value below an earlier one, none NaN
  };
  // The samples of one column of the plot area, by index: the first, the lowest, the
  // highest and the last.
  struct PlotColumn {
    int64_t column = 0;
    ui::Point first, low, high, last;
    uint64_t firstAt = 0, lowAt = 0, highAt = 0, lastAt = 0;
    bool joined = false;  // continues the line of the column before it
  };
  // A plot's columns over the visible X range, kept until the plot area, a range, the
  // number of samples or the values (a rebuild) change: a redraw that moves nothing
  // reads no sample.
  struct PlotColumns {
    bool valid = false;
    uint64_t generation = 0, samples = 0;
    ui::Rect area;
    GraphRange xRange, yRange;
    uint64_t visibleSamples = 0;
    std::vector<PlotColumn> columns;
  };
  const PlotColumns& plotColumns(bool altitude) const;
  Extents readExtents() const;
  double gutterWidth(GraphAxisKind axis) const;
  void relabel();
  void onTap(ui::GestureRecognizer& recognizer);
  void onPinch(ui::GestureRecognizer& recognizer);
  void onPan(ui::GestureRecognizer& recognizer);
  const GraphPlotSpace& space(GraphAxisKind kind) const;
  const GraphAxis& axis(GraphAxisKind kind) const;
  bool showsSpeedAxis() const;

  bool loaded_ = false;
  GraphAxis xAxis_, yAxisAltitude_, yAxisSpeed_;
  GraphPlotSpace spaceAltitude_, spaceSpeed_;
  bool preferTimeForXAxis_ = false;
  bool isInteractive_ = false;
  std::shared_ptr<OVGraphViewDataSource> datasource_;
  std::vector<std::string> legend_;
  bool speedPlotHidden_ = false;
  std::vector<GraphMarkerLine> lines_;
  // Whether the X values of the last rebuild ascend, and how many there were: the
  // visible range is then found by bisection.
  bool xAscending_ = false;
  uint64_t ascendingCount_ = 0;
  // Counts rebuilds and sources: the columns of another generation are read again.
  uint64_t generation_ = 0;
  mutable PlotColumns altitudeColumns_, speedColumns_;
  std::vector<LegendEntry> legendRects_;
  double pinchStartScale_ = 1;
  ui::Point panLast_;
};
