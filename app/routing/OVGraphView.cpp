/*
 * Draws an altitude and a speed plot over a common X axis of distance or time, with ticks, marker
 * lines and a legend. reloadGraph reads the data's extents, picks the formatters and sets the
 * ranges of both plot spaces; drawRect then derives ticks, gutters and plots from those ranges.
 * Samples are first reduced to one entry per pixel column, cached until the generation, sample
 * count, area or ranges change, so values changed in place need a reloadGraph. Gestures alter only
 * the X range, which both spaces share. Taps are tested against the legend rectangles that the
 * latest drawRect stored.
 */
#include "app/routing/OVGraphView.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/base/DAVived.h"
#include "app/base/Localization.h"
#include "platform/dispatch/Queue.h"
#include "platform/ui/Font.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/TextLayout.h"

namespace {

// Height kept free below the plot for the X labels and the legend row.
constexpr double kBottomPadding = 35;
constexpr double kPlotLineWidth = 2;
// Visible samples a column above which a plot draws as a band: a real walk's graph at
// the phone's size has fewer than one, a long recording hundreds.
constexpr double kBandSamplesPerColumn = 4;
// Width of the line sample in a legend entry, and the height of the entry's tappable rectangle.
constexpr double kSwatchSize = 24;
constexpr double kLabelFontSize = 11;
constexpr double kTitleFontSize = 12;
// Between a Y axis and its labels, and between the labels and the view's edge.
constexpr double kLabelGap = 3;
constexpr double kLabelMargin = 2;

const Color kSpeedColor(1.0f, 0.5f, 0.0f);     // the platform's orange
const Color kAltitudeColor(0.0f, 0.0f, 1.0f);  // the platform's blue

// A range that keeps to the limits: one at least as long as them becomes them, a
// shorter one is moved inside them.
GraphRange Constrain(GraphRange range, GraphRange limits) {
  // Limits of 0 to 100 turn 90 to 120 into 70 to 100. As longer ranges have already left here,
  // moving the end inside cannot push the start out again.
  if (range.length >= limits.length) return limits;
  if (range.location < limits.location) range.location = limits.location;
  if (range.end() > limits.end()) range.location = limits.end() - range.length;
  return range;
}

// Scales around the middle: 100 to 150 by 1.1 becomes 97.5 to 152.5. A range of no length stays
// that way, which is why flat plots also go through WithTwoTicks.
GraphRange Expand(GraphRange range, double factor) {
  const double length = range.length * factor;
  return {range.location + range.length / 2 - length / 2, length};
}

// About five steps of 1, 2 or 5 times a power of ten over the range.
double NiceInterval(double length) {
  // Zero stands for no usable interval, and TicksOver answers it with no ticks. The negated test
  // catches NaN too.
  if (!(length > 0) || !std::isfinite(length)) return 0;
  const double raw = length / 5;
  const double power = std::pow(10.0, std::floor(std::log10(raw)));
  const double fraction = raw / power;
  // A length of 730 gives a raw step of 146 and so 100; a length of 800 gives 160 and so 200.
  const double nice = fraction < 1.5 ? 1 : fraction < 3.5 ? 2 : fraction < 7.5 ? 5 : 10;
  return nice * power;
}

// The smallest of 1, 2 or 5 times a power of ten that is at least the value.
double NiceCeiling(double value) {
  const double power = std::pow(10.0, std::floor(std::log10(value)));
  for (const double nice : {1.0, 2.0, 5.0, 10.0}) {
    // The small tolerance keeps a value that is already nice, such as 2, from being pushed up to 5
    // by a rounding error.
    if (nice * power >= value * (1 - 1e-12)) return nice * power;
  }
  return 10 * power;
}

// The multiples of the interval inside the range.
std::vector<double> TicksOver(GraphRange range, double interval) {
  std::vector<double> ticks;
  if (!(interval > 0) || !std::isfinite(range.location) || !std::isfinite(range.length)) return ticks;
  // The slack keeps a multiple lying right on a bound when the division comes out slightly off.
  // From 12 to 42 with an interval of 10, k runs from 2 to 4, giving 20, 30 and 40.
  const double first = std::ceil(range.location / interval - 1e-9);
  const double last = std::floor(range.end() / interval + 1e-9);
  // A range far longer than its interval would be a formatter's fault, not a reason to
  // fill memory.
  if (!(last - first < 1000)) return ticks;
  for (double k = first; k <= last; ++k) {
    // Multiplying afresh for each tick keeps rounding errors from adding up along the axis.
    const double v = k * interval;
    // Rounding a small negative bound up gives a negative zero, which is replaced by a plain one
    // here.
    ticks.push_back(std::abs(v) < interval * 1e-9 ? 0 : v);
  }
  return ticks;
}

// The number with a fixed count of decimals, in the C locale's digits; never "-0".
std::string FixedText(double value, int digits) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*f", digits, value);
  std::string text = buffer;
  // With one decimal, -0.04 is printed as "-0.0"; a text made of nothing but zeros loses its sign.
  if (text.find_first_not_of("-0.") == std::string::npos && text[0] == '-') text.erase(0, 1);
  return text;
}

// The decimals that tell multiples of the interval apart.
int DecimalsFor(double interval) {
  // An interval of 0.02 needs 2 decimals and one of 5 needs none. The cap of 6 also ends the loop
  // for an interval of zero.
  int digits = 0;
  while (digits < 6 && interval * std::pow(10.0, digits) < 1 - 1e-9) ++digits;
  return digits;
}

// The factor from metres to the unit the distance text writes the distance in.
double DistanceUnitFactor(double meters, std::string* unit) {
  // The factor is the converted number divided by the metres put in: if 5000 m comes back as 5, it
  // is 0.001. Zero or non-finite input is replaced by 1 m so that the division stays defined.
  const double m = std::abs(meters) > 0 && std::isfinite(meters) ? std::abs(meters) : 1;
  return DAVived::unitAdjustedDistanceUnitString(m, unit) / m;
}

// The bound farthest from zero, which decides the unit or the coarseness of a whole axis.
double Farthest(GraphRange range) { return std::max(std::abs(range.location), std::abs(range.end())); }

// A range that shows at least two ticks of the formatter: the axis of a flat or nearly
// flat plot still reads, with the ticks around its line. Data that are never negative
// get no negative tick.
GraphRange WithTwoTicks(GraphRange range, GraphRange data, const GraphLabelFormatter& formatter) {
  if (!std::isfinite(range.location) || !std::isfinite(range.length)) return range;
  const double interval = formatter.tickInterval(range);
  if (TicksOver(range, interval).size() >= 2) return range;
  // A flat range has no interval, so the formatter's smallest distinguishable step is used
  // instead.
  const double step = interval > 0 ? interval : formatter.resolution();
  if (!(step > 0)) return range;
  // Widens the range outwards to multiples of the step; the slack leaves a bound that already is
  // one where it is.
  double low = std::floor(range.location / step + 1e-9) * step;
  double high = std::ceil(range.end() / step - 1e-9) * step;
  // Both bounds fell on the same multiple. Values all at 120 with a step of 1 get the range 119 to
  // 121.
  if (high - low < step / 2) {
    low -= step;
    high += step;
  }
  // Values all at zero would get -1 to 1 with a step of 1; this makes it 0 to 1, still with two
  // ticks.
  if (data.location >= 0 && low < 0) {
    low = 0;
    high = std::max(high, step);
  }
  return {low, high - low};
}

std::shared_ptr<const ui::Color> UIColorOf(const Color& color) {
  return ui::Color::colorWithRedGreenBlueAlpha(color.r, color.g, color.b, color.a);
}

ui::TextLayout Layout(const std::string& text, double size) {
  ui::TextStyle style;
  style.font = ui::Font::systemFontOfSize(size);
  style.color = ui::Color::blackColor();
  return ui::TextLayout(ui::AttributedString(text), style);
}

}  // namespace

double GraphLabelFormatter::tickInterval(GraphRange range) const { return NiceInterval(range.length); }

// Formats each tick on its own and ignores the interval. Formatters whose labels must agree on a
// unit or on decimals override this.
std::vector<std::string> GraphLabelFormatter::labelsForTicks(const std::vector<double>& ticks, double) const {
  std::vector<std::string> labels;
  labels.reserve(ticks.size());
  for (double v : ticks) labels.push_back(stringForNumber(v));
  return labels;
}

std::string GraphNumberFormatter::stringForNumber(double value) const {
  return FixedText(value, fractionDigits_) + suffix_;
}

// One unit of the last decimal shown: 0.1 for one digit, 1 for none. A negative digit count is
// treated as none.
double GraphNumberFormatter::resolution() const { return std::pow(10.0, -std::max(0, fractionDigits_)); }

double GraphNumberFormatter::tickInterval(GraphRange range) const {
  // Every nice step at least one unit of the last decimal is a multiple of it, so the
  // ticks' labels all differ.
  const double nice = NiceInterval(range.length);
  // With no decimals, a range 2 long would get steps of 0.5, and neighbouring ticks could then
  // show the same number; the step is raised to 1.
  return nice > 0 ? std::max(nice, resolution()) : 0;
}

// The time axis counts in minutes, while the duration text takes seconds.
std::string TimeFormatter::stringForNumber(double minutes) const {
  return DAVived::stringForDuration(minutes * 60).value_or("");
}

double TimeFormatter::tickInterval(GraphRange range) const {
  if (!(range.length > 0) || !std::isfinite(range.length)) return 0;
  // Steps in seconds that read well as clock times, from one second to a day. They must ascend, as
  // the first that is large enough is taken.
  static const double kSteps[] = {1,   2,   5,    10,   15,   30,   60,    120,   300,
                                  600, 900, 1800, 3600, 7200, 10800, 21600, 43200, 86400};
  const double raw = range.length * 60 / 5;
  double step = 0;
  for (double each : kSteps) {
    // Takes the first step that is at least a fifth of the range: 40 minutes give 480 s, hence 600
    // s and a tick every 10 minutes.
    if (each >= raw) {
      step = each;
      break;
    }
  }
  // Past the table, steps are 1, 2 or 5 times a power of ten in whole days: a fifth of 3 days
  // becomes 5 days.
  if (step == 0) step = 86400 * NiceCeiling(raw / 86400);
  // Where the range reaches an hour from zero, ticks are at least a minute apart even when zoomed
  // in: 90 to 92 minutes would give 30 s and gets 60 s.
  if (Farthest(range) * 60 >= 3600) step = std::max(step, 60.0);
  return step / 60;
}

std::vector<std::string> TimeFormatter::labelsForTicks(const std::vector<double>& ticks, double) const {
  std::vector<std::string> labels;
  labels.reserve(ticks.size());
  // Whole seconds: a tick of 10 s steps is 0.1666... minutes, which times 60 may fall a
  // hair short of the second the duration text cuts to.
  for (double v : ticks) labels.push_back(DAVived::stringForDuration(std::round(v * 60)).value_or(""));
  return labels;
}

std::string DistanceFormatter::stringForNumber(double meters) const { return DAVived::stringForDistance(meters); }

double DistanceFormatter::tickInterval(GraphRange range) const {
  if (!(range.length > 0) || !std::isfinite(range.length)) return 0;
  // The step is chosen in the unit shown and converted back, so that labels rather than metres are
  // round. With a factor of 0.001, 4200 m is 4.2, which gives a step of 1 and so 1000 m.
  const double factor = DistanceUnitFactor(Farthest(range), nullptr);
  // The step is never finer than a hundredth of the unit shown.
  return std::max(NiceInterval(range.length * factor), 0.01) / factor;
}

std::vector<std::string> DistanceFormatter::labelsForTicks(const std::vector<double>& ticks, double interval) const {
  // One unit for the whole axis, taken from the farthest tick, so that small and large ticks do
  // not differ in unit. The decimals follow from the interval: 500 m at a factor of 0.001 is 0.5
  // and needs one, so zero reads "0.0".
  double farthest = 0;
  for (double v : ticks) farthest = std::max(farthest, std::abs(v));
  std::string unit;
  const double factor = DistanceUnitFactor(farthest, &unit);
  const int digits = DecimalsFor(interval * factor);
  std::vector<std::string> labels;
  labels.reserve(ticks.size());
  for (double v : ticks) labels.push_back(FixedText(v * factor, digits) + unit);
  return labels;
}

std::shared_ptr<OVGraphView> OVGraphView::create(ui::Rect frame) {
  auto view = make<OVGraphView>();
  view->setFrame(frame);
  view->setBackgroundColor(ui::Color::whiteColor());
  // Touches stay off until load turns them on for an interactive graph.
  view->setUserInteractionEnabled(false);
  return view;
}

void OVGraphView::load() {
  // Runs once only. isInteractive_ therefore has to be set before the first reloadGraph, or the
  // gestures are not attached.
  if (loaded_) return;
  loaded_ = true;
  setUserInteractionEnabled(isInteractive_);
  setMultipleTouchEnabled(isInteractive_);
  // This X formatter is provisional: reloadGraph replaces it with a time or distance one on each
  // run.
  xAxis_ = {GraphAxisKind::X, 1, 0, std::make_shared<DistanceFormatter>()};
  yAxisAltitude_ = {GraphAxisKind::Altitude, 1000, 10,
                    std::make_shared<GraphNumberFormatter>(0, DAVived::altitudeUnitSuffix())};
  yAxisSpeed_ = {GraphAxisKind::Speed, 100, 10, std::make_shared<GraphNumberFormatter>(1, DAVived::speedUnitSuffix())};
  // The order here is the order of the legend row. The speed entry also decides whether the speed
  // axis is shown, and reloadGraph adds or removes it to suit the data.
  legend_ = {kAltitudePlot, kSpeedPlot};
  if (isInteractive_) {
    addGestureRecognizer(ui::TapGestureRecognizer::create(this, [this](ui::GestureRecognizer& r) { onTap(r); }));
    addGestureRecognizer(ui::PinchGestureRecognizer::create(this, [this](ui::GestureRecognizer& r) { onPinch(r); }));
    addGestureRecognizer(ui::PanGestureRecognizer::create(this, [this](ui::GestureRecognizer& r) { onPan(r); }));
  }
}

void OVGraphView::reloadData() {
  // The datasource renews its values first, as the rebuild reads them straight afterwards.
  if (datasource_) datasource_->reloadDataForGraph(*this);
  reloadGraph();
}

OVGraphView::Extents OVGraphView::readExtents() const {
  // One pass over the values: each plot's extent with NaN values left out, and whether
  // the X values ascend.
  double low[2] = {INFINITY, INFINITY}, high[2] = {-INFINITY, -INFINITY};
  Extents extents;
  const uint64_t n = datasource_ ? datasource_->numSamples() : 0;
  double lastX = -INFINITY;
  for (uint64_t i = 0; i < n; ++i) {
    const double x = datasource_->xForIndex(i);
    // Equal neighbours still count as ascending. A NaN fails the comparison and clears the flag,
    // since bisecting over it could not be relied on.
    if (!(x >= lastX)) extents.xAscending = false;
    lastX = x;
    const double ys[2] = {datasource_->altForIndex(i), datasource_->speedForIndex(i)};
    for (int k = 0; k < 2; ++k) {
      // Infinite values are left out as well, as they would make the axis range useless.
      if (!std::isfinite(ys[k])) continue;
      low[k] = std::min(low[k], ys[k]);
      high[k] = std::max(high[k], ys[k]);
    }
  }
  // Without a single finite value the low stays above the high. The separate flags are needed to
  // tell such a plot from one that is flat at zero.
  extents.altitude = low[0] <= high[0] ? GraphRange{low[0], high[0] - low[0]} : GraphRange{};
  extents.speed = low[1] <= high[1] ? GraphRange{low[1], high[1] - low[1]} : GraphRange{};
  extents.hasAltitude = low[0] <= high[0];
  extents.hasSpeed = low[1] <= high[1];
  return extents;
}

void OVGraphView::reloadGraph() {
  // Has to come first: the tick checks below use the Y formatters that load creates.
  load();
  // The rebuild sets the ranges itself, past the Y refusal.
  const uint64_t n = datasource_ ? datasource_->numSamples() : 0;
  // Time needs both timestamps in the data and the preference; otherwise the axis shows distance.
  if (datasource_ && datasource_->hasTimestamps() && preferTimeForXAxis_) {
    xAxis_.formatter = std::make_shared<TimeFormatter>();
  } else {
    xAxis_.formatter = std::make_shared<DistanceFormatter>();
  }
  const Extents extents = readExtents();
  // Makes the cached columns stale even when the sample count and the ranges come out the same.
  ++generation_;
  xAscending_ = extents.xAscending;
  // The ascending flag holds for this many samples. If the datasource's count differs later,
  // plotColumns stops bisecting and reads all samples.
  ascendingCount_ = n;
  // The axis starts at 0 rather than at the first sample, and ends at the last sample's X value.
  const GraphRange xRange{0, n > 0 ? datasource_->xForIndex(n - 1) : 0};
  for (GraphPlotSpace* space : {&spaceAltitude_, &spaceSpeed_}) {
    const bool altitude = space == &spaceAltitude_;
    const GraphRange data = altitude ? extents.altitude : extents.speed;
    // Leaves 5 percent of the extent free above and below the plot.
    GraphRange y = Expand(data, 1.1);
    // A plot with values keeps at least two labelled ticks however flat it is.
    if (altitude ? extents.hasAltitude : extents.hasSpeed)
      y = WithTwoTicks(y, data, *(altitude ? yAxisAltitude_ : yAxisSpeed_).formatter);
    // The global ranges are the limits for later zooming and panning. Setting the visible range as
    // well means that each rebuild shows the whole graph again.
    space->xRange = space->globalXRange = xRange;
    space->yRange = space->globalYRange = y;
  }

  const bool hasSpeed = datasource_ && datasource_->hasSpeed();
  const auto listed = std::find(legend_.begin(), legend_.end(), kSpeedPlot);
  if (hasSpeed && listed == legend_.end()) legend_.push_back(kSpeedPlot);
  if (!hasSpeed && listed != legend_.end()) legend_.erase(listed);

  // Fitted again to every plot of the graph, inside the limits.
  GraphRange unionY = extents.altitude;
  // A speed extent of zero length at zero is left out, so that missing speeds do not pull the
  // joint range down to 0.
  if (extents.speed.length > 0 || extents.speed.location != 0) {
    const double low = std::min(unionY.location, extents.speed.location);
    const double high = std::max(unionY.end(), extents.speed.end());
    unionY = {low, high - low};
  }
  for (GraphPlotSpace* space : {&spaceAltitude_, &spaceSpeed_}) {
    const GraphAxis& axis = space == &spaceAltitude_ ? yAxisAltitude_ : yAxisSpeed_;
    space->xRange = Constrain(xRange, space->globalXRange);
    // Altitudes of 100 to 200 and speeds of 0 to 20 join to 0 to 200. That is longer than either
    // space's limits, so they end up at 95 to 205 and -1 to 21.
    space->yRange = Constrain(unionY, space->globalYRange);
    // The limits have two ticks at least where there are values; a fit inside them that
    // lost them takes the limits.
    if (TicksOver(space->yRange, axis.formatter->tickInterval(space->yRange)).size() < 2 &&
        TicksOver(space->globalYRange, axis.formatter->tickInterval(space->globalYRange)).size() >= 2)
      space->yRange = space->globalYRange;
  }
  relabel();
  // Told last, so the datasource meets the final ranges.
  if (datasource_) datasource_->graphReloaded(*this);
}

// Ticks and labels are worked out from the ranges while drawing, so a redraw is all that is
// needed.
void OVGraphView::relabel() { setNeedsDisplay(); }

void OVGraphView::clearLines() {
  lines_.clear();
  setNeedsDisplay();
}

// The position x is in axis units and moves with zooming, while the shift is added in view units
// after the mapping.
void OVGraphView::addLineAtX(double x, const Color& color, double shift) {
  lines_.push_back({x, color, shift});
  setNeedsDisplay();
}

GraphRange OVGraphView::proposeXRange(GraphRange range) {
  // Both spaces get the same range, each within its own limits. The rest of the view reads X from
  // the altitude space alone, so the two must not drift apart.
  for (GraphPlotSpace* space : {&spaceAltitude_, &spaceSpeed_}) space->xRange = Constrain(range, space->globalXRange);
  relabel();
  return spaceAltitude_.xRange;
}

// The Y range cannot be changed from outside: the proposal is dropped and the present range
// returned.
GraphRange OVGraphView::proposeYRange(GraphAxisKind kind, GraphRange range) {
  (void)range;
  relabel();
  return space(kind).yRange;
}

void OVGraphView::zoomXBy(double factor, double at) {
  // Turns away zero, negative and NaN factors, which would give a meaningless length.
  if (!(factor > 0)) return;
  const GraphRange current = spaceAltitude_.xRange;
  const double length = current.length / factor;
  // Keeps the value at the given position where it is on screen. For 0 to 100, a factor of 2 and a
  // position of 40, the result is 20 to 70, with 40 still two fifths of the way along.
  const double location = at - (at - current.location) / factor;
  proposeXRange({location, length});
}

void OVGraphView::panXBy(double dx) {
  const GraphRange current = spaceAltitude_.xRange;
  // The length is kept, so panning past a limit stops at the edge instead of zooming.
  proposeXRange({current.location + dx, current.length});
}

void OVGraphView::legendEntrySelected(const std::string& plotIdentifier) {
  // Only the speed plot can be switched off. Its legend entry and axis stay, as they depend on
  // legend_, so a second tap brings the plot back.
  if (!isInteractive_ || plotIdentifier != kSpeedPlot) return;
  speedPlotHidden_ = !speedPlotHidden_;
  setNeedsDisplay();
}

std::vector<GraphAxis> OVGraphView::axes() const {
  std::vector<GraphAxis> result{xAxis_, yAxisAltitude_};
  if (std::find(legend_.begin(), legend_.end(), kSpeedPlot) != legend_.end()) result.push_back(yAxisSpeed_);
  return result;
}

// Known only after a drawRect that got as far as the legend; before that the result is empty.
std::optional<ui::Rect> OVGraphView::legendEntryRect(const std::string& plotIdentifier) const {
  for (const LegendEntry& entry : legendRects_) {
    if (entry.identifier == plotIdentifier) return entry.rect;
  }
  return std::nullopt;
}

const GraphPlotSpace& OVGraphView::space(GraphAxisKind kind) const {
  // X also ends up at the altitude space, which holds the X range used throughout.
  return kind == GraphAxisKind::Speed ? spaceSpeed_ : spaceAltitude_;
}

const GraphAxis& OVGraphView::axis(GraphAxisKind kind) const {
  return kind == GraphAxisKind::Speed ? yAxisSpeed_ : kind == GraphAxisKind::Altitude ? yAxisAltitude_ : xAxis_;
}

bool OVGraphView::showsSpeedAxis() const {
  return std::find(legend_.begin(), legend_.end(), kSpeedPlot) != legend_.end();
}

std::vector<double> OVGraphView::majorTicks(GraphAxisKind kind) const {
  const GraphRange range = kind == GraphAxisKind::X ? spaceAltitude_.xRange : space(kind).yRange;
  const GraphAxis& a = axis(kind);
  return TicksOver(range, a.formatter ? a.formatter->tickInterval(range) : NiceInterval(range.length));
}

std::vector<std::string> OVGraphView::tickLabels(GraphAxisKind kind) const {
  const GraphAxis& a = axis(kind);
  if (!a.formatter) return {};
  const GraphRange range = kind == GraphAxisKind::X ? spaceAltitude_.xRange : space(kind).yRange;
  // Labels are made from the same ticks that majorTicks returns, so equal indexes belong together,
  // as drawRect expects.
  return a.formatter->labelsForTicks(majorTicks(kind), a.formatter->tickInterval(range));
}

double OVGraphView::gutterWidth(GraphAxisKind kind) const {
  if (!loaded_ || (kind == GraphAxisKind::Speed && !showsSpeedAxis())) return 0;
  double widest = 0;
  for (const std::string& label : tickLabels(kind)) widest = std::max(widest, Layout(label, kLabelFontSize).size().width);
  // A widest label of 31.2 is rounded up to 32 and gets 3 and 2 around it, 37 in all. An axis
  // without labels takes no room.
  return widest > 0 ? std::ceil(widest) + kLabelGap + kLabelMargin : 0;
}

ui::Rect OVGraphView::plotArea() const {
  const ui::Rect b = bounds();
  // The Y labels set the width left for the plot, so the area can change with the Y ranges but not
  // with zooming along X. A view too small for its gutters gives a size of zero, which callers
  // have to check.
  const double left = gutterWidth(GraphAxisKind::Altitude);
  const double right = gutterWidth(GraphAxisKind::Speed);
  return {{b.origin.x + left, b.origin.y},
          {std::max(0.0, b.size.width - left - right), std::max(0.0, b.size.height - kBottomPadding)}};
}

void OVGraphView::tracePlot(const std::string& plotIdentifier, GraphPolylineSink& sink) const {
  // Each column yields at most four points, its first, lowest, highest and last sample, so peaks
  // survive however many samples share the column.
  for (const PlotColumn& c : plotColumns(plotIdentifier == kAltitudePlot).columns) {
    if (c.joined) {
      sink.lineTo(c.first);
    } else {
      sink.moveTo(c.first);
    }
    // The extremes in the order they were met, then the last point; each once.
    const bool lowFirst = c.lowAt <= c.highAt;
    const uint64_t at[2] = {lowFirst ? c.lowAt : c.highAt, lowFirst ? c.highAt : c.lowAt};
    const ui::Point p[2] = {lowFirst ? c.low : c.high, lowFirst ? c.high : c.low};
    uint64_t previous = c.firstAt;
    for (int k = 0; k < 2; ++k) {
      // Skips an extreme that is also the first or last sample. With first 10, low 12, and high
      // and last both 15, the points are 10, 12 and 15.
      if (at[k] == previous || at[k] == c.lastAt) continue;
      sink.lineTo(p[k]);
      previous = at[k];
    }
    if (c.lastAt != c.firstAt) sink.lineTo(c.last);
  }
}

bool OVGraphView::drawsPlotAsBand(const std::string& plotIdentifier) const {
  const uint64_t n = datasource_ ? datasource_->numSamples() : 0;
  // The band assumes that columns run from left to right, which only ascending X values ensure.
  if (!xAscending_ || ascendingCount_ != n) return false;
  const PlotColumns& plot = plotColumns(plotIdentifier == kAltitudePlot);
  // For a plot 300 wide the band starts above 1200 visible samples.
  return double(plot.visibleSamples) > kBandSamplesPerColumn * std::ceil(plot.area.size.width);
}

void OVGraphView::tracePlotBand(const std::string& plotIdentifier, GraphPolylineSink& sink) const {
  const PlotColumns& plot = plotColumns(plotIdentifier == kAltitudePlot);
  const std::vector<PlotColumn>& columns = plot.columns;
  // The outline is filled, not stroked, so half the line width is added above and below to match a
  // stroked plot.
  const double half = kPlotLineWidth / 2;
  const double left = plot.area.origin.x;
  std::vector<ui::Point> top, bottom;
  std::vector<double> highs, lows;
  // Each pass handles one run of joined columns and gives it an outline of its own, so gaps in the
  // data stay open.
  for (size_t begin = 0; begin < columns.size();) {
    size_t end = begin + 1;
    while (end < columns.size() && columns[end].joined) ++end;
    // What the line covers in each column: its samples and the line into it from the
    // column before; then, as a line of this width reaches a column to either side,
    // what the neighbours in the run cover too.
    highs.assign(end - begin, 0);
    lows.assign(end - begin, 0);
    for (size_t k = begin; k < end; ++k) {
      // Y grows downwards on screen: the high has the smaller y, hence min for highs and max for
      // lows.
      double high = columns[k].high.y, low = columns[k].low.y;
      if (k > begin) {
        // Includes the line arriving from the column before, so that a steep jump between two
        // columns leaves no break in the band.
        high = std::min(high, columns[k - 1].last.y);
        low = std::max(low, columns[k - 1].last.y);
      }
      highs[k - begin] = high;
      lows[k - begin] = low;
    }
    // The run's outline: along the tops from its first sample to its last, at each
    // column's middle between, and back along the bottoms.
    const double from = columns[begin].first.x, to = columns[end - 1].last.x;
    top.clear();
    bottom.clear();
    for (size_t k = begin; k < end; ++k) {
      double high = highs[k - begin], low = lows[k - begin];
      // For k of 0, k - 1 wraps to a huge number, which the test against end rejects. Neighbours
      // are read from the unwidened arrays, so an extreme spreads by one column and no further.
      for (const size_t j : {k - 1, k + 1}) {
        if (j < begin || j >= end || std::abs(columns[j].column - columns[k].column) != 1) continue;
        high = std::min(high, highs[j - begin]);
        low = std::max(low, lows[j - begin]);
      }
      // The column's middle, held between the run's first and last sample. This also pulls in the
      // folded columns beyond the edges, and relies on from not exceeding to.
      const double x = std::clamp(left + double(columns[k].column) + 0.5, from, to);
      // Starts the outline at the first sample itself when that lies before the column's middle;
      // the test for the last column does the same at the other end.
      if (k == begin && x > from) {
        top.push_back({from, high - half});
        bottom.push_back({from, low + half});
      }
      top.push_back({x, high - half});
      bottom.push_back({x, low + half});
      if (k + 1 == end && x < to) {
        top.push_back({to, high - half});
        bottom.push_back({to, low + half});
      }
    }
    sink.moveTo(top.front());
    for (size_t k = 1; k < top.size(); ++k) sink.lineTo(top[k]);
    // Going back along the bottoms in reverse order keeps the outline from crossing itself.
    for (auto p = bottom.rbegin(); p != bottom.rend(); ++p) sink.lineTo(*p);
    begin = end;
  }
}

const OVGraphView::PlotColumns& OVGraphView::plotColumns(bool altitude) const {
  // The result refers to the cached entry, which a later call may overwrite once the view or the
  // data have changed.
  PlotColumns& plot = altitude ? altitudeColumns_ : speedColumns_;
  const ui::Rect area = plotArea();
  const GraphPlotSpace& s = altitude ? spaceAltitude_ : spaceSpeed_;
  const GraphRange xr = spaceAltitude_.xRange;
  const uint64_t n = datasource_ ? datasource_->numSamples() : 0;
  if (plot.valid && plot.generation == generation_ && plot.samples == n && plot.area == area && plot.xRange == xr &&
      plot.yRange == s.yRange)
    return plot;
  // The key is stored before the early exit, so an empty result is cached too.
  plot = {true, generation_, n, area, xr, s.yRange, 0, {}};
  if (n == 0 || area.size.width <= 0 || area.size.height <= 0) return plot;
  const double left = area.origin.x, width = area.size.width, bottom = area.origin.y + area.size.height;
  const double height = area.size.height;
  auto px = [&](double x) { return xr.length > 0 ? left + (x - xr.location) / xr.length * width : left; };
  auto py = [&](double y) {
    // A Y range without length draws the plot across the middle of the area.
    return s.yRange.length > 0 ? bottom - (y - s.yRange.location) / s.yRange.length * height : bottom - height / 2;
  };

  // Only the visible X range, and one sample beyond it on each side so the line runs
  // to the edges: ascending X values are bisected, others read whole.
  uint64_t begin = 0, end = n;
  if (xAscending_ && ascendingCount_ == n) {
    // Finds the first index whose X is at least x or, when strict, greater than x; n if there is
    // none.
    auto firstAtLeast = [&](double x, bool strictly) {
      uint64_t lo = 0, hi = n;
      while (lo < hi) {
        const uint64_t mid = lo + (hi - lo) / 2;
        const double v = datasource_->xForIndex(mid);
        if (strictly ? v <= x : v < x) {
          lo = mid + 1;
        } else {
          hi = mid;
        }
      }
      return lo;
    };
    const uint64_t from = firstAtLeast(xr.location, false);
    const uint64_t to = firstAtLeast(xr.end(), true);
    // For X values 0, 10, 20, 30, 40 and a visible range of 12 to 28, from is 2 and to is 3.
    // Indexes 1 to 3 are read, which are the values 10, 20 and 30.
    begin = from > 0 ? from - 1 : 0;
    end = std::min(n, to + 1);
  }
  plot.visibleSamples = end - begin;

  // Columns of the plot area's width, those beyond either edge folded into one each.
  const auto columns = static_cast<int64_t>(std::ceil(width));
  PlotColumn current;
  bool have = false;    // current holds samples
  bool joined = false;  // the next sample continues the line
  for (uint64_t i = begin; i < end; ++i) {
    const double x = datasource_->xForIndex(i);
    const double y = altitude ? datasource_->altForIndex(i) : datasource_->speedForIndex(i);
    if (!std::isfinite(x) || !std::isfinite(y)) {
      // The next valid sample that opens a new column then starts with a move instead of a line.
      joined = false;
      continue;
    }
    const ui::Point p{px(x), py(y)};
    const int64_t column = std::clamp<int64_t>(static_cast<int64_t>(std::floor(p.x - left)), -1, columns);
    if (have && column == current.column) {
      // A gap inside one column is narrower than a pixel: the column stays one run.
      current.last = p;
      current.lastAt = i;
      // Low means low on screen, so the larger y. The strict comparisons keep the earliest sample
      // among equals, and its index lets tracePlot restore the order.
      if (p.y > current.low.y) current.low = p, current.lowAt = i;
      if (p.y < current.high.y) current.high = p, current.highAt = i;
      joined = true;
      continue;
    }
    // A column is stored only once a sample falls into another one, so the last is still pending
    // after the loop.
    if (have) plot.columns.push_back(current);
    // The first sample of a column serves as its first, low, high and last until others replace
    // it.
    current = {column, p, p, p, p, i, i, i, i, joined && have};
    have = true;
    joined = true;
  }
  if (have) plot.columns.push_back(current);
  return plot;
}

void OVGraphView::layoutSubviews() {
  View::layoutSubviews();
  // After the layout, not inside it: the rebuild reads the final bounds.
  std::weak_ptr<View> weak = weak_from_this();
  // The weak pointer lets the view go away before the queued rebuild runs, which then does
  // nothing.
  dispatch::async(dispatch::mainQueue(), [weak] {
    if (auto view = std::static_pointer_cast<OVGraphView>(weak.lock())) view->reloadGraph();
  });
}

namespace {

// The plots' polylines straight into the context's path.
class ContextSink : public GraphPolylineSink {
 public:
  // Only appends to the context's current path; drawRect begins the path and strokes or fills it.
  // The context is held by reference and must outlive the sink.
  explicit ContextSink(ui::GraphicsContext& context) : context_(context) {}
  void moveTo(ui::Point p) override { context_.moveToPoint(p); }
  void lineTo(ui::Point p) override { context_.addLineToPoint(p); }

 private:
  ui::GraphicsContext& context_;
};

}  // namespace

void OVGraphView::drawRect(ui::GraphicsContext& context, ui::Rect) {
  // Cleared before the early exits, so that a graph that was not drawn leaves no legend entry to
  // tap.
  legendRects_.clear();
  if (!loaded_) return;
  const ui::Rect area = plotArea();
  if (area.size.width <= 0 || area.size.height <= 0) return;
  const double left = area.origin.x, top = area.origin.y;
  const double width = area.size.width, height = area.size.height, bottom = top + height;
  const GraphRange xr = spaceAltitude_.xRange;
  // The same mapping as in plotColumns; the two must stay alike, or ticks and markers no longer
  // line up with the plots.
  auto px = [&](double x) { return xr.length > 0 ? left + (x - xr.location) / xr.length * width : left; };
  auto py = [&](const GraphPlotSpace& s, double y) {
    return s.yRange.length > 0 ? bottom - (y - s.yRange.location) / s.yRange.length * height : bottom - height / 2;
  };
  const ui::Color& black = *ui::Color::blackColor();

  // The plots, clipped to the plot area; NaN leaves a gap.
  context.saveGState();
  // The clip lasts until the state is restored after the markers, since ticks and labels lie
  // partly outside the area.
  context.clipToRect(area);
  context.setLineWidth(kPlotLineWidth);
  context.setLineJoin(ui::LineJoin::Round);
  ContextSink sink(context);
  // Speed goes first, so altitude lies on top where they cross.
  for (const bool altitude : {false, true}) {
    if (!altitude && speedPlotHidden_) continue;
    const std::string& plot = altitude ? kAltitudePlot : kSpeedPlot;
    const std::shared_ptr<const ui::Color> color = UIColorOf(altitude ? kAltitudeColor : kSpeedColor);
    context.beginPath();
    if (drawsPlotAsBand(plot)) {
      context.setFillColor(*color);
      tracePlotBand(plot, sink);
      context.fillPath();
    } else {
      context.setStrokeColor(*color);
      tracePlot(plot, sink);
      context.strokePath();
    }
  }
  // Marker lines run the whole height of the plot.
  for (const GraphMarkerLine& line : lines_) {
    context.setFillColor(*UIColorOf(line.color));
    // The line is 2 wide, so 1 is taken off to centre it on its position.
    context.fillRect({{px(line.x) + line.shift - 1, top}, {2, height}});
  }
  context.restoreGState();

  // Axes: X along the bottom, altitude on the left and speed on the right, each with
  // its ticks towards the plot and its labels outside it.
  context.setStrokeColor(black);
  context.setLineWidth(1);
  context.beginPath();
  context.moveToPoint({left, bottom});
  context.addLineToPoint({left + width, bottom});
  // Moved in by half the line width, so the stroke stays inside the plot area.
  context.moveToPoint({left + 0.5, top});
  context.addLineToPoint({left + 0.5, bottom});
  const bool showSpeed = showsSpeedAxis();
  if (showSpeed) {
    context.moveToPoint({left + width - 0.5, top});
    context.addLineToPoint({left + width - 0.5, bottom});
  }
  context.strokePath();

  context.setStrokeColor(black);
  const ui::Rect b = bounds();
  const std::vector<double> xTicks = majorTicks(GraphAxisKind::X);
  const std::vector<std::string> xLabels = tickLabels(GraphAxisKind::X);
  double lastLabelEnd = -INFINITY;
  for (size_t i = 0; i < xTicks.size(); ++i) {
    const double x = px(xTicks[i]);
    context.beginPath();
    context.moveToPoint({x, bottom});
    context.addLineToPoint({x, bottom + 4});
    context.strokePath();
    if (i >= xLabels.size()) continue;
    const ui::TextLayout label = Layout(xLabels[i], kLabelFontSize);
    // Labels near the ends are shifted to stay within the view. The inner max keeps the upper
    // bound from falling below the lower one when a label is wider than the view.
    const double lx = std::clamp(x - label.size().width / 2, b.origin.x,
                                 std::max(b.origin.x, b.origin.x + b.size.width - label.size().width));
    // A label closer than 4 to the one before is left out, though its tick stays.
    if (lx < lastLabelEnd + 4) continue;
    label.draw(context, {lx, bottom + 2});
    lastLabelEnd = lx + label.size().width;
  }
  for (const GraphAxisKind kind : {GraphAxisKind::Altitude, GraphAxisKind::Speed}) {
    if (kind == GraphAxisKind::Speed && !showSpeed) continue;
    const GraphPlotSpace& s = space(kind);
    const GraphAxis& yAxis = axis(kind);
    const bool onLeft = kind == GraphAxisKind::Altitude;
    const double edge = onLeft ? left : left + width;
    const double inward = onLeft ? 1 : -1;
    const std::vector<double> ticks = majorTicks(kind);
    const std::vector<std::string> labels = tickLabels(kind);
    if (ticks.size() >= 2 && yAxis.minorTicksPerInterval > 0) {
      // Major ticks 100 apart with 10 minor steps give a small tick every 10.
      const double step = (ticks[1] - ticks[0]) / yAxis.minorTicksPerInterval;
      // Starts one major interval early to fill the stretch below the first major tick; values
      // under the visible range are skipped.
      for (double v = ticks[0] - (ticks[1] - ticks[0]); v <= s.yRange.end(); v += step) {
        if (v < s.yRange.location) continue;
        context.beginPath();
        context.moveToPoint({edge, py(s, v)});
        context.addLineToPoint({edge + inward * 2, py(s, v)});
        context.strokePath();
      }
    }
    for (size_t i = 0; i < ticks.size(); ++i) {
      const double y = py(s, ticks[i]);
      context.beginPath();
      context.moveToPoint({edge, y});
      context.addLineToPoint({edge + inward * 5, y});
      context.strokePath();
      if (i >= labels.size()) continue;
      const ui::TextLayout label = Layout(labels[i], kLabelFontSize);
      const double lx = onLeft ? edge - kLabelGap - label.size().width : edge + kLabelGap;
      // Keeps the labels of the topmost and lowest ticks from reaching past the plot area.
      const double ly = std::clamp(y - label.size().height / 2, top, bottom - label.size().height);
      label.draw(context, {lx, ly});
    }
  }

  // The legend: one row centred at the bottom, a swatch and a title per plot.
  const double fontSize = isInteractive_ ? kTitleFontSize + 6 : kTitleFontSize;
  const double displacement = isInteractive_ ? 12 : 8;
  std::vector<std::pair<std::string, ui::TextLayout>> entries;
  double rowWidth = 0;
  for (const std::string& id : legend_) {
    entries.emplace_back(id, Layout(LocalizedString(id == kSpeedPlot ? "Speed" : "Altitude"), fontSize));
    rowWidth += kSwatchSize + 4 + entries.back().second.size().width + 12;
  }
  // Each entry added a gap of 12 after itself, and the last one needs none. Two titles 50 wide
  // make 180, less 12, so 168, which is then centred.
  rowWidth -= entries.empty() ? 0 : 12;
  const double centreY = b.origin.y + b.size.height - displacement;
  double x = b.origin.x + (b.size.width - rowWidth) / 2;
  for (const auto& [id, title] : entries) {
    const ui::Rect rect{{x, centreY - kSwatchSize / 2}, {kSwatchSize + 4 + title.size().width, kSwatchSize}};
    // Covers swatch and title together, in the view's coordinates, ready for onTap.
    legendRects_.push_back({id, rect});
    context.setStrokeColor(*UIColorOf(id == kSpeedPlot ? kSpeedColor : kAltitudeColor));
    context.setLineWidth(kPlotLineWidth);
    context.beginPath();
    context.moveToPoint({x + 2, centreY});
    context.addLineToPoint({x + kSwatchSize - 2, centreY});
    context.strokePath();
    title.draw(context, {x + kSwatchSize + 4, centreY - title.size().height / 2});
    x += rect.size.width + 12;
  }
}

void OVGraphView::onTap(ui::GestureRecognizer& recognizer) {
  const ui::Point p = recognizer.locationInView(this);
  for (const LegendEntry& entry : legendRects_) {
    const ui::Rect& r = entry.rect;
    // The edges count as inside, and the first entry hit ends the search.
    if (p.x >= r.origin.x && p.x <= r.origin.x + r.size.width && p.y >= r.origin.y &&
        p.y <= r.origin.y + r.size.height) {
      legendEntrySelected(entry.identifier);
      return;
    }
  }
}

void OVGraphView::onPinch(ui::GestureRecognizer& recognizer) {
  auto& pinch = static_cast<ui::PinchGestureRecognizer&>(recognizer);
  if (pinch.state() == ui::GestureRecognizerState::Began) pinchStartScale_ = 1;
  // The recogniser's scale counts from the start of the gesture, while zoomXBy wants the change
  // since the last call: going from 1.5 to 1.8 is a step of 1.2.
  const double step = pinch.scale() / pinchStartScale_;
  pinchStartScale_ = pinch.scale();
  const ui::Rect area = plotArea();
  const GraphRange xr = spaceAltitude_.xRange;
  // The X value under the pinch, which zoomXBy keeps in place.
  const double at = area.size.width > 0
                        ? xr.location + (pinch.locationInView(this).x - area.origin.x) / area.size.width * xr.length
                        : xr.location;
  zoomXBy(step, at);
}

void OVGraphView::onPan(ui::GestureRecognizer& recognizer) {
  auto& pan = static_cast<ui::PanGestureRecognizer&>(recognizer);
  const ui::Point t = pan.translationInView(this);
  // Set back to zero so that the next call reports only the new movement.
  pan.setTranslation({0, 0}, this);
  const ui::Rect area = plotArea();
  if (area.size.width <= 0) return;
  // The sign is reversed because the content follows the finger: dragging 30 to the right on a
  // plot 300 wide showing 1000 moves the range by -100.
  panXBy(-t.x / area.size.width * spaceAltitude_.xRange.length);
}
