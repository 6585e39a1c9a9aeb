// The scale bar at the bottom of the map: a white bar whose length is a round distance
// at the map scale of the map centre, with that distance written beside it in the user's
// distance unit (the "DistanceUnit" setting: metric, US or nautical). The bar keeps the
// last position and scale it was given, so every layout pass fits it to the view's width
// again.
//
// Thread safety: main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "base/Geometry.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

class ScalelineView : public ui::View {
 public:
  // A round distance of a table: a whole number of table units and its text.
  struct Step {
    int64_t units;
    const char* text;
  };
  // The round distances of one distance unit, smallest first, and the metres of one
  // table unit.
  struct StepTable {
    double metersPerUnit;
    std::span<const Step> steps;
  };
  // The table of a "DistanceUnit" value (0 metric, 1 US, 2 nautical); metric for any
  // other value.
  static StepTable stepTableForDistanceUnit(int32_t unit);

  static std::shared_ptr<ScalelineView> create();
  std::string className() const override { return "ScalelineView"; }

  void layoutSubviews() override;
  // Fits the bar to the ground distance of one point at world position loc, where the
  // map shows scale world units per point.
  void updateLocationAndScale(Vec2Cd loc, double scale);

  std::shared_ptr<ui::View> meter() const { return meter_; }
  std::shared_ptr<ui::Label> label() const { return label_; }
  Vec2Cd loc() const { return loc_; }
  double scale() const { return scale_; }

  // Room kept beside the bar for its text.
  static constexpr double kLabelRoom = 60;
  static constexpr double kLabelGap = 5;
  static constexpr double kBarHeight = 5;
  static constexpr double kAnimationDuration = 0.25;

 protected:
  ScalelineView() = default;
  friend class ui::View;
  void initialize() override;

 private:
  void fitToScale();

  std::shared_ptr<ui::View> meter_;
  std::shared_ptr<ui::Label> label_;
  Vec2Cd loc_{0, 0};
  double scale_ = 0;
  ui::Rect lastLabelFrame_;
};
