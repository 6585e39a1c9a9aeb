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

constexpr double kBottomPadding = 35;
constexpr double kPlotLineWidth = 2;
constexpr double kSwatchSize = 24;
constexpr double kLabelFontSize = 11;
constexpr double kTitleFontSize = 12;

const Color kSpeedColor(1.0f, 0.5f, 0.0f);     // the platform's orange
const Color kAltitudeColor(0.0f, 0.0f, 1.0f);  // the platform's blue

// A range that keeps to the limits: one at least as long as them becomes them, a
// shorter one is moved inside them.
GraphRange Constrain(GraphRange range, GraphRange limits) {
  if (range.length >= limits.length) return limits;
  if (range.location < limits.location) range.location = limits.location;
  if (range.end() > limits.end()) range.location = limits.end() - range.length;
  return range;
}

GraphRange Expand(GraphRange range, double factor) {
  const double length = range.length * factor;
  return {range.location + range.length / 2 - length / 2, length};
}

// About five steps of 1, 2 or 5 times a power of ten over the range.
double NiceInterval(double length) {
  if (!(length > 0) || !std::isfinite(length)) return 0;
  const double raw = length / 5;
  const double power = std::pow(10.0, std::floor(std::log10(raw)));
  const double fraction = raw / power;
  const double nice = fraction < 1.5 ? 1 : fraction < 3.5 ? 2 : fraction < 7.5 ? 5 : 10;
  return nice * power;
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

std::string GraphNumberFormatter::stringForNumber(double value) const {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*f", fractionDigits_, value);
  std::string text = buffer;
  if (text == "-0" || text == "-0.0") text.erase(0, 1);
  return text + suffix_;
}

std::string TimeFormatter::stringForNumber(double minutes) const {
  return DAVived::stringForDuration(minutes * 60).value_or("");
}

std::string DistanceFormatter::stringForNumber(double meters) const { return DAVived::stringForDistance(meters); }

std::shared_ptr<OVGraphView> OVGraphView::create(ui::Rect frame) {
  auto view = make<OVGraphView>();
  view->setFrame(frame);
  view->setBackgroundColor(ui::Color::whiteColor());
  view->setUserInteractionEnabled(false);
  return view;
}

void OVGraphView::load() {
  if (loaded_) return;
  loaded_ = true;
  setUserInteractionEnabled(isInteractive_);
  setMultipleTouchEnabled(isInteractive_);
  xAxis_ = {GraphAxisKind::X, 1, 0, std::make_shared<DistanceFormatter>()};
  yAxisAltitude_ = {GraphAxisKind::Altitude, 1000, 10,
                    std::make_shared<GraphNumberFormatter>(0, DAVived::altitudeUnitSuffix())};
  yAxisSpeed_ = {GraphAxisKind::Speed, 100, 10, std::make_shared<GraphNumberFormatter>(1, DAVived::speedUnitSuffix())};
  legend_ = {kAltitudePlot, kSpeedPlot};
  if (isInteractive_) {
    addGestureRecognizer(ui::TapGestureRecognizer::create(this, [this](ui::GestureRecognizer& r) { onTap(r); }));
    addGestureRecognizer(ui::PinchGestureRecognizer::create(this, [this](ui::GestureRecognizer& r) { onPinch(r); }));
    addGestureRecognizer(ui::PanGestureRecognizer::create(this, [this](ui::GestureRecognizer& r) { onPan(r); }));
  }
}

void OVGraphView::reloadData() {
  if (datasource_) datasource_->reloadDataForGraph(*this);
  reloadGraph();
}

void OVGraphView::fitSpace(GraphPlotSpace& space, bool altitude) const {
  // The data's extent, NaN values left out.
  double low = INFINITY, high = -INFINITY;
  const uint64_t n = datasource_ ? datasource_->numSamples() : 0;
  for (uint64_t i = 0; i < n; ++i) {
    const double y = altitude ? datasource_->altForIndex(i) : datasource_->speedForIndex(i);
    if (!std::isfinite(y)) continue;
    low = std::min(low, y);
    high = std::max(high, y);
  }
  space.yRange = low <= high ? GraphRange{low, high - low} : GraphRange{};
}

void OVGraphView::reloadGraph() {
  load();
  // The rebuild sets the ranges itself, past the Y refusal.
  const uint64_t n = datasource_ ? datasource_->numSamples() : 0;
  if (datasource_ && datasource_->hasTimestamps() && preferTimeForXAxis_) {
    xAxis_.formatter = std::make_shared<TimeFormatter>();
  } else {
    xAxis_.formatter = std::make_shared<DistanceFormatter>();
  }
  const GraphRange xRange{0, n > 0 ? datasource_->xForIndex(n - 1) : 0};
  for (GraphPlotSpace* space : {&spaceAltitude_, &spaceSpeed_}) {
    fitSpace(*space, space == &spaceAltitude_);
    const GraphRange y = Expand(space->yRange, 1.1);
    space->xRange = space->globalXRange = xRange;
    space->yRange = space->globalYRange = y;
  }

  const bool hasSpeed = datasource_ && datasource_->hasSpeed();
  const auto listed = std::find(legend_.begin(), legend_.end(), kSpeedPlot);
  if (hasSpeed && listed == legend_.end()) legend_.push_back(kSpeedPlot);
  if (!hasSpeed && listed != legend_.end()) legend_.erase(listed);

  // Fitted again to every plot of the graph, inside the limits.
  GraphPlotSpace all;
  fitSpace(all, true);
  GraphPlotSpace speed;
  fitSpace(speed, false);
  GraphRange unionY = all.yRange;
  if (speed.yRange.length > 0 || speed.yRange.location != 0) {
    const double low = std::min(unionY.location, speed.yRange.location);
    const double high = std::max(unionY.end(), speed.yRange.end());
    unionY = {low, high - low};
  }
  for (GraphPlotSpace* space : {&spaceAltitude_, &spaceSpeed_}) {
    space->xRange = Constrain(xRange, space->globalXRange);
    space->yRange = Constrain(unionY, space->globalYRange);
  }
  relabel();
  if (datasource_) datasource_->graphReloaded(*this);
}

void OVGraphView::relabel() { setNeedsDisplay(); }

void OVGraphView::clearLines() {
  lines_.clear();
  setNeedsDisplay();
}

void OVGraphView::addLineAtX(double x, const Color& color, double shift) {
  lines_.push_back({x, color, shift});
  setNeedsDisplay();
}

GraphRange OVGraphView::proposeXRange(GraphRange range) {
  for (GraphPlotSpace* space : {&spaceAltitude_, &spaceSpeed_}) space->xRange = Constrain(range, space->globalXRange);
  relabel();
  return spaceAltitude_.xRange;
}

GraphRange OVGraphView::proposeYRange(GraphAxisKind kind, GraphRange range) {
  (void)range;
  relabel();
  return space(kind).yRange;
}

void OVGraphView::zoomXBy(double factor, double at) {
  if (!(factor > 0)) return;
  const GraphRange current = spaceAltitude_.xRange;
  const double length = current.length / factor;
  const double location = at - (at - current.location) / factor;
  proposeXRange({location, length});
}

void OVGraphView::panXBy(double dx) {
  const GraphRange current = spaceAltitude_.xRange;
  proposeXRange({current.location + dx, current.length});
}

void OVGraphView::legendEntrySelected(const std::string& plotIdentifier) {
  if (!isInteractive_ || plotIdentifier != kSpeedPlot) return;
  speedPlotHidden_ = !speedPlotHidden_;
  setNeedsDisplay();
}

std::vector<GraphAxis> OVGraphView::axes() const {
  std::vector<GraphAxis> result{xAxis_, yAxisAltitude_};
  if (std::find(legend_.begin(), legend_.end(), kSpeedPlot) != legend_.end()) result.push_back(yAxisSpeed_);
  return result;
}

std::optional<ui::Rect> OVGraphView::legendEntryRect(const std::string& plotIdentifier) const {
  for (const LegendEntry& entry : legendRects_) {
    if (entry.identifier == plotIdentifier) return entry.rect;
  }
  return std::nullopt;
}

ui::Rect OVGraphView::plotArea() const {
  const ui::Rect b = bounds();
  return {{b.origin.x, b.origin.y}, {b.size.width, std::max(0.0, b.size.height - kBottomPadding)}};
}

const GraphPlotSpace& OVGraphView::space(GraphAxisKind kind) const {
  return kind == GraphAxisKind::Speed ? spaceSpeed_ : spaceAltitude_;
}

std::vector<double> OVGraphView::majorTicks(GraphAxisKind axis) const {
  const GraphRange range = axis == GraphAxisKind::X ? spaceAltitude_.xRange : space(axis).yRange;
  const double interval = NiceInterval(range.length);
  std::vector<double> ticks;
  if (interval <= 0) return ticks;
  for (double v = std::ceil(range.location / interval - 1e-9) * interval; v <= range.end() + interval * 1e-9;
       v += interval) {
    ticks.push_back(std::abs(v) < interval * 1e-9 ? 0 : v);
  }
  return ticks;
}

void OVGraphView::layoutSubviews() {
  View::layoutSubviews();
  // After the layout, not inside it: the rebuild reads the final bounds.
  std::weak_ptr<View> weak = weak_from_this();
  dispatch::async(dispatch::mainQueue(), [weak] {
    if (auto view = std::static_pointer_cast<OVGraphView>(weak.lock())) view->reloadGraph();
  });
}

void OVGraphView::drawRect(ui::GraphicsContext& context, ui::Rect) {
  legendRects_.clear();
  if (!loaded_) return;
  const ui::Rect area = plotArea();
  if (area.size.width <= 0 || area.size.height <= 0) return;
  const double left = area.origin.x, top = area.origin.y;
  const double width = area.size.width, height = area.size.height, bottom = top + height;
  const GraphRange xr = spaceAltitude_.xRange;
  auto px = [&](double x) { return xr.length > 0 ? left + (x - xr.location) / xr.length * width : left; };
  auto py = [&](const GraphPlotSpace& s, double y) {
    return s.yRange.length > 0 ? bottom - (y - s.yRange.location) / s.yRange.length * height : bottom - height / 2;
  };
  const ui::Color& black = *ui::Color::blackColor();

  // The plots, clipped to the plot area; NaN leaves a gap.
  const uint64_t n = datasource_ ? datasource_->numSamples() : 0;
  context.saveGState();
  context.clipToRect(area);
  context.setLineWidth(kPlotLineWidth);
  context.setLineJoin(ui::LineJoin::Round);
  for (const bool altitude : {false, true}) {
    if (!altitude && speedPlotHidden_) continue;
    const GraphPlotSpace& s = altitude ? spaceAltitude_ : spaceSpeed_;
    context.setStrokeColor(*UIColorOf(altitude ? kAltitudeColor : kSpeedColor));
    context.beginPath();
    bool open = false;
    for (uint64_t i = 0; i < n; ++i) {
      const double y = altitude ? datasource_->altForIndex(i) : datasource_->speedForIndex(i);
      const double x = datasource_->xForIndex(i);
      if (!std::isfinite(y) || !std::isfinite(x)) {
        open = false;
        continue;
      }
      const ui::Point p{px(x), py(s, y)};
      if (open) {
        context.addLineToPoint(p);
      } else {
        context.moveToPoint(p);
        open = true;
      }
    }
    context.strokePath();
  }
  // Marker lines run the whole height of the plot.
  for (const GraphMarkerLine& line : lines_) {
    context.setFillColor(*UIColorOf(line.color));
    context.fillRect({{px(line.x) + line.shift - 1, top}, {2, height}});
  }
  context.restoreGState();

  // Axes: X along the bottom, altitude on the left with ticks and labels inward,
  // speed on the right likewise.
  context.setStrokeColor(black);
  context.setLineWidth(1);
  context.beginPath();
  context.moveToPoint({left, bottom});
  context.addLineToPoint({left + width, bottom});
  context.moveToPoint({left + 0.5, top});
  context.addLineToPoint({left + 0.5, bottom});
  const bool showSpeed = std::find(legend_.begin(), legend_.end(), kSpeedPlot) != legend_.end();
  if (showSpeed) {
    context.moveToPoint({left + width - 0.5, top});
    context.addLineToPoint({left + width - 0.5, bottom});
  }
  context.strokePath();

  context.setStrokeColor(black);
  const std::vector<double> xTicks = majorTicks(GraphAxisKind::X);
  double lastLabelEnd = -INFINITY;
  for (double v : xTicks) {
    const double x = px(v);
    context.beginPath();
    context.moveToPoint({x, bottom});
    context.addLineToPoint({x, bottom + 4});
    context.strokePath();
    const ui::TextLayout label = Layout(xAxis_.formatter->stringForNumber(v), kLabelFontSize);
    double lx = std::clamp(x - label.size().width / 2, left, left + width - label.size().width);
    if (lx < lastLabelEnd + 4) continue;
    label.draw(context, {lx, bottom + 2});
    lastLabelEnd = lx + label.size().width;
  }
  for (const GraphAxisKind kind : {GraphAxisKind::Altitude, GraphAxisKind::Speed}) {
    if (kind == GraphAxisKind::Speed && !showSpeed) continue;
    const GraphPlotSpace& s = space(kind);
    const GraphAxis& axis = kind == GraphAxisKind::Speed ? yAxisSpeed_ : yAxisAltitude_;
    const bool onLeft = kind == GraphAxisKind::Altitude;
    const double edge = onLeft ? left : left + width;
    const double inward = onLeft ? 1 : -1;
    const std::vector<double> ticks = majorTicks(kind);
    if (ticks.size() >= 2 && axis.minorTicksPerInterval > 0) {
      const double step = (ticks[1] - ticks[0]) / axis.minorTicksPerInterval;
      for (double v = ticks[0] - (ticks[1] - ticks[0]); v <= s.yRange.end(); v += step) {
        if (v < s.yRange.location) continue;
        context.beginPath();
        context.moveToPoint({edge, py(s, v)});
        context.addLineToPoint({edge + inward * 2, py(s, v)});
        context.strokePath();
      }
    }
    for (double v : ticks) {
      const double y = py(s, v);
      context.beginPath();
      context.moveToPoint({edge, y});
      context.addLineToPoint({edge + inward * 5, y});
      context.strokePath();
      const ui::TextLayout label = Layout(axis.formatter->stringForNumber(v), kLabelFontSize);
      const double lx = onLeft ? edge + 7 : edge - 7 - label.size().width;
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
  rowWidth -= entries.empty() ? 0 : 12;
  const ui::Rect b = bounds();
  const double centreY = b.origin.y + b.size.height - displacement;
  double x = b.origin.x + (b.size.width - rowWidth) / 2;
  for (const auto& [id, title] : entries) {
    const ui::Rect rect{{x, centreY - kSwatchSize / 2}, {kSwatchSize + 4 + title.size().width, kSwatchSize}};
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
  const double step = pinch.scale() / pinchStartScale_;
  pinchStartScale_ = pinch.scale();
  const ui::Rect area = plotArea();
  const GraphRange xr = spaceAltitude_.xRange;
  const double at = area.size.width > 0
                        ? xr.location + (pinch.locationInView(this).x - area.origin.x) / area.size.width * xr.length
                        : xr.location;
  zoomXBy(step, at);
}

void OVGraphView::onPan(ui::GestureRecognizer& recognizer) {
  auto& pan = static_cast<ui::PanGestureRecognizer&>(recognizer);
  const ui::Point t = pan.translationInView(this);
  pan.setTranslation({0, 0}, this);
  const ui::Rect area = plotArea();
  if (area.size.width <= 0) return;
  panXBy(-t.x / area.size.width * spaceAltitude_.xRange.length);
}
