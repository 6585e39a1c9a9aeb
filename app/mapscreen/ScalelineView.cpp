/*
 * Turns a world position and a map scale into ground metres per screen point, then picks the
 * longest round distance whose bar still leaves room for its text. A new position or scale is
 * stored and fitted at once, and a layout pass repeats the fit with the stored values. The last
 * label frame is kept between fits: it tells whether anything has to move and whether the bar has
 * been placed before.
 */
#include "app/mapscreen/ScalelineView.h"

#include <array>
#include <cmath>

#include "app/settings/SettingsManager.h"
#include "app/toolkit/UILabel+OVStyle.h"
#include "app/toolkit/UIView+Extras.h"
#include "base/WorldCoordinates.h"
#include "platform/ui/Font.h"

namespace {

constexpr double kLabelFontSize = 12;
constexpr double kBarCornerRadius = 3;
constexpr double kBarBorderWidth = 1;

// Centimetres.
constexpr ScalelineView::Step kMetricSteps[] = {
    {1, "1cm"},
    {2, "2cm"},
    {5, "5cm"},
    {10, "10cm"},
    {20, "20cm"},
    {50, "50cm"},
    {100, "1m"},
    {200, "2m"},
    {500, "5m"},
    {1000, "10m"},
    {2000, "20m"},
    {5000, "50m"},
    {10000, "100m"},
    {20000, "200m"},
    {50000, "500m"},
    {100000, "1km"},
    {200000, "2km"},
    {500000, "5km"},
    {1000000, "10km"},
    {2000000, "20km"},
    {5000000, "50km"},
    {10000000, "100km"},
    {20000000, "200km"},
    {50000000, "500km"},
    {100000000, "1000km"},
    {200000000, "2000km"},
    {500000000, "5000km"},
    {1000000000, "10000km"},
    {2000000000, "20000km"},
};

using Step = ScalelineView::Step;

// Inches: the feet that US and nautical users both see up to 500 ft.
constexpr std::array<Step, 12> kFeetSteps = {{
    {1, "1in"},
    {2, "2in"},
    {6, "6in"},
    {12, "1ft"},
    {24, "2ft"},
    {60, "5ft"},
    {120, "10ft"},
    {240, "20ft"},
    {600, "50ft"},
    {1200, "100ft"},
    {2400, "200ft"},
    {6000, "500ft"},
}};

// Inches: statute miles.
constexpr std::array<Step, 16> kMileSteps = {{
    {15840, "0.25mi"},
    {31680, "0.5mi"},
    {63360, "1mi"},
    {126720, "2mi"},
    {316800, "5mi"},
    {633600, "10mi"},
    {1267200, "20mi"},
    {3168000, "50mi"},
    {6336000, "100mi"},
    {12672000, "200mi"},
    {31680000, "500mi"},
    {63360000, "1000mi"},
    {126720000, "2000mi"},
    {316800000, "5000mi"},
    {633600000, "10000mi"},
    {1267200000, "20000mi"},
}};

// Inches: nautical miles.
constexpr std::array<Step, 16> kNauticalMileSteps = {{
    {18228, "0.25nmi"},
    {36457, "0.5nmi"},
    {72913, "1nmi"},
    {145827, "2nmi"},
    {364567, "5nmi"},
    {729134, "10nmi"},
    {1458270, "20nmi"},
    {3645670, "50nmi"},
    {7291340, "100nmi"},
    {14582700, "200nmi"},
    {36456700, "500nmi"},
    {72913400, "1000nmi"},
    {145827000, "2000nmi"},
    {364567000, "5000nmi"},
    {729134000, "10000nmi"},
    {1458270000, "20000nmi"},
}};

// Order is kept and nothing is sorted, so the first table must end below the start of the second,
// as 6000 inches does before 15840 and 18228. The search in fitToScale depends on ascending steps.
template <size_t A, size_t B>
constexpr std::array<Step, A + B> Join(const std::array<Step, A>& first, const std::array<Step, B>& second) {
  std::array<Step, A + B> joined{};
  for (size_t i = 0; i < A; ++i) joined[i] = first[i];
  for (size_t i = 0; i < B; ++i) joined[A + i] = second[i];
  return joined;
}

constexpr auto kUSSteps = Join(kFeetSteps, kMileSteps);
constexpr auto kNauticalSteps = Join(kFeetSteps, kNauticalMileSteps);

constexpr double kMetersPerCentimetre = 0.01;
constexpr double kMetersPerInch = 0.0254;

}  // namespace

// The returned span refers to constant tables that live as long as the program, so callers may
// keep it.
ScalelineView::StepTable ScalelineView::stepTableForDistanceUnit(int32_t unit) {
  switch (unit) {
    case 1:
      return {kMetersPerInch, kUSSteps};
    case 2:
      return {kMetersPerInch, kNauticalSteps};
    default:
      return {kMetersPerCentimetre, kMetricSteps};
  }
}

std::shared_ptr<ScalelineView> ScalelineView::create() { return make<ScalelineView>(); }

void ScalelineView::initialize() {
  ui::View::initialize();
  meter_ = ui::View::create();
  meter_->setBackgroundColor(ui::Color::whiteColor());
  meter_->layer().setCornerRadius(kBarCornerRadius);
  setBorderColorAndWidth(*meter_, ui::Color::blackColor(), kBarBorderWidth);
  label_ = ui::Label::create();
  label_->setFont(ui::Font::systemFontOfSize(kLabelFontSize));
  label_->setTextColor(ui::Color::whiteColor());
  addSubview(meter_);
  addSubview(label_);
}

void ScalelineView::layoutSubviews() {
  ui::View::layoutSubviews();
  // The scale is 0 until the first update, and before that there is nothing to fit.
  if (scale_ > 0) fitToScale();
}

void ScalelineView::updateLocationAndScale(Vec2Cd loc, double scale) {
  loc_ = loc;
  scale_ = scale;
  fitToScale();
}

void ScalelineView::fitToScale() {
  const double available = frame().width() - kLabelRoom;
  const double mercatorX = std::trunc(loc_.x) * kMercatorWorldWidth / kWorldSize - kMercatorHalfWorld;
  const double mercatorY = std::trunc(loc_.y) * kMercatorWorldWidth / kWorldSize - kMercatorHalfWorld;
  // Mercator stretches distances by one over the cosine of the latitude, so the projected metres
  // per point are multiplied by that cosine. At 60 degrees a point covers half the ground it
  // covers at the equator.
  const double metersPerPoint =
      MercatorMetersCosLatitude(mercatorX, mercatorY) * kMercatorWorldWidth * scale_ / kWorldSize;
  // A position off the map or a scale of nothing has no bar to draw; keep the last one.
  if (!std::isfinite(metersPerPoint) || metersPerPoint <= 0) return;

  const StepTable table = stepTableForDistanceUnit(SettingsManager::sharedManager()->distanceUnit());
  double length = table.steps.front().units * table.metersPerUnit / metersPerPoint;
  // Walks from the longest step down and stops at the first that fits. With a width of 200, 140 is
  // available; at 10 m per point, 2km would need 200 points, so 1km is chosen with a bar of 100.
  for (auto step = table.steps.rbegin(); step != table.steps.rend(); ++step) {
    const double stepLength = step->units * table.metersPerUnit / metersPerPoint;
    if (stepLength <= available) {
      length = stepLength;
      setUnitText(*label_, step->text);
      break;
    }
  }

  const double barLength = std::trunc(length);
  const ui::Rect b = bounds();
  const ui::Rect labelFrame = ui::RectMake(barLength + kLabelGap, 0, b.width() - barLength - kLabelGap, b.height());
  // The label frame follows from the bar length and the bounds, as the bar's frame does, so an
  // equal one means neither moves and no animation is started. The text was set earlier, so a
  // change of unit shows even when this returns.
  if (labelFrame == lastLabelFrame_) return;
  const ui::Rect meterFrame = ui::RectMake(0, std::trunc((b.height() - kBarHeight) / 2), barLength, kBarHeight);
  // Views and frames are captured by value, so the block does not depend on this object or on
  // locals when it runs.
  auto place = [meter = meter_, label = label_, meterFrame, labelFrame] {
    meter->setFrame(meterFrame);
    label->setFrame(labelFrame);
  };
  // An empty rectangle means not placed yet, since a real label frame starts at kLabelGap or
  // beyond. The first placement is immediate, so the bar does not grow out of nothing; later ones
  // are animated.
  if (lastLabelFrame_ == ui::Rect{}) {
    place();
  } else {
    ui::View::animate(kAnimationDuration, 0, ui::ViewAnimationOptionBeginFromCurrentState, place);
  }
  lastLabelFrame_ = labelFrame;
}
