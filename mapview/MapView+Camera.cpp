// Programmatic camera moves: to a place, to a box, to a zoom level, to a heading, and the
// animated forms of the content offset, the insets and the location marker. Each runs in
// one of the view's animation slots, whose update block calls the plain setter.
#include <algorithm>
#include <cmath>

#include "mapview/MapView.h"

namespace {

constexpr double kSteepness = 6;
constexpr double kPanLockedMilliseconds = 1050;  // the location marker's glide
// Shared by the curved pans, the default zooms and the offset and inset moves; it is also the
// shortest time that a rotation of kind 2 may take.
constexpr double kQuickMilliseconds = 240;
constexpr double kRadiusMilliseconds = 600;

// The scale is 1 at the deepest level and doubles with each level above it. The level must not
// exceed kDeepestZoomLevel: the unsigned difference would wrap round to a shift far wider than the
// integer.
double ScaleOfLevel(uint32_t level) { return static_cast<double>(1u << (MapView::kDeepestZoomLevel - level)); }

// The integer level of an animated scale switches where the scale passes 1.5 times a
// power of two, not at the power itself.
uint32_t LevelOfScale(double scale) {
  // Scale 6 has exponent 2 and is not above 1.5 * 4, so it gives 24 - 2 = 22; scale 7 is above it
  // and gives 21, the same level as scale 8.
  const float s = static_cast<float>(scale);
  const int e = std::ilogb(s);
  const int level = s > 1.5f * std::ldexp(1.0f, e) ? 23 - e : 24 - e;
  // Scales below 1 have a negative exponent: 0.5 would give 25 without the clamp.
  return static_cast<uint32_t>(std::clamp(level, 0, static_cast<int>(MapView::kDeepestZoomLevel)));
}

double Lerp(double from, double to, double value) { return from + (to - from) * value; }

}  // namespace

// True means that the move must not happen, and the delegate has then been told already. A box
// whose min lies beyond its max on either axis sets no limit.
bool MapView::boundingBoxRefuses(Vec2Cd target) {
  const Bounds2Cd& box = mapBoundingBox_;
  if (box.min().x > box.max().x || box.min().y > box.max().y || box.Contains(target)) return false;
  tellDelegate([target](QVMapViewDelegate& d) { d.mapViewTriedToMoveOutOfBounds(target); });
  return true;
}

// False only for a target that the bounding box refuses; a target equal to the present centre
// gives true although nothing moves.
bool MapView::moveMapToAnimated(Vec2Cd target, bool animated) {
  if (boundingBoxRefuses(target)) return false;
  moveMapToInternalAnimated(target, animated);
  return true;
}

bool MapView::moveMapToWithAnimationCurveAndDuration(Vec2Cd target, int32_t curve, double milliseconds) {
  if (boundingBoxRefuses(target)) return false;
  moveMapToInternalWithAnimationCurveAndDuration(target, curve, milliseconds);
  return true;
}

// One check covers both halves, so a refused target leaves the zoom level alone too. The pan and
// the zoom use separate slots and run side by side when animated.
bool MapView::moveMapToWithZoomLevelAnimated(Vec2Cd target, uint8_t level, bool animated) {
  if (boundingBoxRefuses(target)) return false;
  moveMapToInternalAnimated(target, animated);
  zoomMapToAnimated(level, animated);
  return true;
}

int32_t MapView::zoomLevelFittingBounds(const Bounds2Cd& box) const {
  const ui::Rect b = bounds();
  const double width = b.size.width - mapInsets_.left - mapInsets_.right;
  const double height = b.size.height - mapInsets_.top - mapInsets_.bottom;
  const int32_t current = static_cast<int32_t>(zoomLevel_);
  // A view without room or a box without area has no fitting level: stay where we are.
  if (!(width > 0) || !(height > 0) || box.IsEmpty()) return current;
  // Map units per point on the tighter axis, so that the other axis fits as well. A box 4000 units
  // wide in 800 free points gives 5.
  const float u =
      static_cast<float>(std::max((box.max().x - box.min().x) / width, (box.max().y - box.min().y) / height));
  if (!(u > 0) || !std::isfinite(u)) return current;
  // ilogb rounds down, so 5 gives 23 - 2 = 21, the level of scale 8, where the whole box fits.
  // Only the lower end is limited here; a tiny box can give a level deeper than the view allows,
  // which the zoom call later brings into its range.
  return std::max(23 - std::ilogb(u), 0);
}

bool MapView::moveMapToBoundsAnimated(const Bounds2Cd& box, bool animated) {
  const uint8_t level = static_cast<uint8_t>(zoomLevelFittingBounds(box));
  const Vec2Cd middle{(box.min().x + box.max().x) / 2, (box.min().y + box.max().y) / 2};
  return moveMapToWithZoomLevelAnimated(middle, level, animated);
}

void MapView::moveMapToInternalAnimated(Vec2Cd target, bool animated) {
  if (animated) {
    // With the centre locked, a pan glides in step with the location marker: linear, over the same
    // time. A curved pan already running is instead followed by another quick curved one.
    const bool panWithCurve = xyAnimation_.active && xyAnimation_.curve != kAnimationCurveLinear;
    // The public moves have checked the target already; a gesture's target (a double
    // tap's) is not checked at all: each step of the glide is held inside the box, so a
    // gesture at the edge of the maps stops there and tells the delegate nothing.
    if (centerLocked_ && !panWithCurve) {
      moveMapToInternalWithAnimationCurveAndDuration(target, kAnimationCurveLinear, kPanLockedMilliseconds);
    } else {
      moveMapToInternalWithAnimationCurveAndDuration(target, kAnimationCurveLogistic, kQuickMilliseconds);
    }
    return;
  }
  if (target == mapCenter_) return;
  // A glide or fling left running would overwrite the new centre at its next step.
  cancelPanAnimation();
  setMapCenter(target);
  setNeedsDisplay();
}

void MapView::moveMapToInternalWithAnimationCurveAndDuration(Vec2Cd target, int32_t curve, double milliseconds) {
  if (target == mapCenter_) return;
  // The slot has to be free before it is filled again: addAnimation ignores an animation that is
  // still active, and the new pan would not be started.
  cancelPanAnimation();
  tellDelegate([](QVMapViewDelegate& d) { d.mapViewDidBeginPan(); });
  // Straight between the raw coordinates; setMapCenter wraps and clamps every step.
  const Vec2Cd start = mapCenter_;
  AnimationInit(
      xyAnimation_, curve,
      [this, start, target](animation_t& a) {
        // The value runs from 0 to 1: from x 100 to x 300, a value of 0.25 puts the centre at 150.
        setMapCenter({Lerp(start.x, target.x, a.value), Lerp(start.y, target.y, a.value)});
      },
      [this](animation_t&) { tellDelegate([](QVMapViewDelegate& d) { d.mapViewDidEndPan(); }); }, 0, 1, milliseconds,
      kSteepness);
  addAnimation(&xyAnimation_);
}

// Flings are found by their kind, not by a slot, so they need the second call.
void MapView::cancelPanAnimation() {
  if (xyAnimation_.active) removeAnimation(&xyAnimation_);
  removeAnimationsOfKind(kAnimationKindFling);
}

void MapView::zoomMapToAnimated(int32_t level, bool animated) {
  zoomMapToAnimatedAnimationCurveAnimationTime(level, animated, kAnimationCurveLogistic, kQuickMilliseconds);
}

void MapView::zoomMapToAnimationCurve(int32_t level, int32_t curve) {
  zoomMapToAnimatedAnimationCurveAnimationTime(level, true, curve, kQuickMilliseconds);
}

void MapView::zoomMapToAnimatedAnimationCurveAnimationTime(int32_t level, bool animated, int32_t curve,
                                                           double milliseconds) {
  // The interrupted zoom first lands on its own level.
  if (zAnimation_.active) removeAnimation(&zAnimation_);
  // Compared as signed numbers, so that a negative level becomes the minimum and not a huge
  // unsigned one.
  level = level < static_cast<int32_t>(minZoomLevel_) ? static_cast<int32_t>(minZoomLevel_)
                                                      : std::min(level, static_cast<int32_t>(maxZoomLevel_));
  const uint32_t target = static_cast<uint32_t>(level);
  if (!animated) {
    setZoomLevel(target);
    setNeedsDisplay();
    return;
  }
  tellDelegate([](QVMapViewDelegate& d) { d.mapViewDidBeginScale(); });
  // The scale is what moves, and the level follows from it at every step: going from scale 8 down
  // to 2, the level is 21 until the scale reaches 6, then 22 until it reaches 3, then 23.
  AnimationInit(
      zAnimation_, curve, [this](animation_t& a) { setZoomLevelAndScale(LevelOfScale(a.value), a.value); },
      [this, target](animation_t&) {
        // Settles on the exact level before the delegate hears of the end.
        setZoomLevel(target);
        tellDelegate([](QVMapViewDelegate& d) { d.mapViewDidEndScale(); });
      },
      scale_, ScaleOfLevel(target), milliseconds, kSteepness);
  addAnimation(&zAnimation_);
}

void MapView::rotateMapToWithAnimationCurveAndDuration(double degrees, int32_t curve, double milliseconds) {
  removeAnimation(&rotAnimation_);
  tellDelegate([](QVMapViewDelegate& d) { d.mapViewDidBeginRotate(); });
  // Brings the heading into [0, 360): -90 becomes 270 and 725 becomes 5.
  if (degrees < 0 || degrees >= 360) degrees -= std::floor(degrees / 360) * 360;
  // The short way round; setRotation brings every step back into [0, 360).
  const double r = rotation_;
  // From 350 to 10 the target becomes 370, a turn of 20 degrees; from 10 to 350 it becomes -10. A
  // difference of exactly 180 is left as it is.
  if (degrees - r > 180) {
    degrees -= 360;
  } else if (r - degrees > 180) {
    degrees += 360;
  }
  AnimationInit(
      rotAnimation_, curve, [this](animation_t& a) { setRotation(a.value); },
      [this](animation_t&) { tellDelegate([](QVMapViewDelegate& d) { d.mapViewDidEndRotate(); }); }, r, degrees,
      milliseconds, kSteepness);
  addAnimation(&rotAnimation_);
}

void MapView::rotateMapToAnimation(double degrees, int32_t kind) {
  if (degrees == rotation_) return;
  // Read before the running rotation is stopped. Kind 2 and the default take at least this long,
  // so a new heading arriving in mid-turn does not shorten the turn: with 400 ms left, the new one
  // also takes 400.
  const double remaining = rotAnimation_.active ? AnimationRemaining(rotAnimation_) : 0;
  switch (kind) {
    case 0:
      removeAnimation(&rotAnimation_);
      setRotation(degrees);
      setNeedsDisplay();
      return;
    case 2:
      rotateMapToWithAnimationCurveAndDuration(degrees, kAnimationCurveLogistic,
                                               std::max(kQuickMilliseconds, remaining));
      return;
    case 3:
      rotateMapToWithAnimationCurveAndDuration(degrees, kAnimationCurveLogistic, 375);
      return;
    default:
      rotateMapToWithAnimationCurveAndDuration(degrees, kAnimationCurveLinear, std::max(40.0, remaining));
      return;
  }
}

void MapView::setContentOffsetAnimated(ui::Point offset, bool animated) {
  if (offset == contentOffset_) return;
  removeAnimation(&offsetAnimation_);
  if (!animated) {
    setContentOffset(offset);
    return;
  }
  // Read after the old animation is stopped, so the new one sets out from where the offset really
  // is.
  const ui::Point start = contentOffset_;
  AnimationInit(
      offsetAnimation_, kAnimationCurveLinear,
      [this, start, offset](animation_t& a) {
        setContentOffset({Lerp(start.x, offset.x, a.value), Lerp(start.y, offset.y, a.value)});
      },
      nullptr, 0, 1, kQuickMilliseconds, 0);
  addAnimation(&offsetAnimation_);
}

void MapView::setMapInsetsAnimated(ui::EdgeInsets insets, bool animated) {
  // Equal insets may be just a passing value of a running animation, which would carry on past
  // them; so it is stopped first, and the comparison counts only when none runs.
  if (insetAnimation_.active) {
    removeAnimation(&insetAnimation_);
  } else if (insets == mapInsets_) {
    return;
  }
  if (!animated) {
    setMapInsets(insets);
    return;
  }
  const ui::EdgeInsets start = mapInsets_;
  AnimationInit(
      insetAnimation_, kAnimationCurveLinear,
      [this, start, insets](animation_t& a) {
        setMapInsets({Lerp(start.top, insets.top, a.value), Lerp(start.left, insets.left, a.value),
                      Lerp(start.bottom, insets.bottom, a.value), Lerp(start.right, insets.right, a.value)});
      },
      nullptr, 0, 1, kQuickMilliseconds, 0);
  addAnimation(&insetAnimation_);
}

// Linear and as long as the pan of a locked centre, so that marker and map keep together when both
// set out for the same place at once.
void MapView::setCurrentLocationAnimated(Vec2Cd location, bool animated) {
  if (location == currentLocation_) return;
  removeAnimation(&gpsAnimation_);
  if (!animated) {
    setCurrentLocation(location);
    return;
  }
  const Vec2Cd start = currentLocation_;
  AnimationInit(
      gpsAnimation_, kAnimationCurveLinear,
      [this, start, location](animation_t& a) {
        setCurrentLocation({Lerp(start.x, location.x, a.value), Lerp(start.y, location.y, a.value)});
      },
      nullptr, 0, 1, kPanLockedMilliseconds, 0);
  addAnimation(&gpsAnimation_);
}

void MapView::setCurrentLocationRadiusAnimated(double metres, bool animated) {
  if (metres == currentLocationRadius_) return;
  removeAnimation(&locationRadiusAnimation_);
  if (!animated) {
    setCurrentLocationRadius(metres);
    return;
  }
  // The animated value is the radius in metres itself, so no interpolation is needed in the block.
  AnimationInit(
      locationRadiusAnimation_, kAnimationCurveLinear, [this](animation_t& a) { setCurrentLocationRadius(a.value); },
      [](animation_t&) {}, currentLocationRadius_, metres, kRadiusMilliseconds, kSteepness);
  addAnimation(&locationRadiusAnimation_);
}
