/*
 * Turns raw touch events into running totals of movement, pinch and turn. The touch handlers keep
 * up to two touches in two slots and feed updateState, which works out location, translation,
 * rotation and scale from whatever is tracked. touchesMoved also decides when the gesture begins,
 * takes the velocity samples and sets the state last. The setters move the baselines that
 * updateState measures from, so a caller can read a value, reset it and go on from there.
 */
#include "mapview/TrackGestureRecognizer.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/ui/View.h"

namespace {

ui::Point Midpoint(ui::Point a, ui::Point b) { return {(a.x + b.x) / 2, (a.y + b.y) / 2}; }

// A window point seen from the view; a null view is the window itself.
ui::Point FromScreen(ui::Point p, const ui::View* view) { return view ? view->convertPointFromView(p, nullptr) : p; }
ui::Point ToScreen(ui::Point p, const ui::View* view) { return view ? view->convertPointToView(p, nullptr) : p; }

// A window vector seen from the view: only the linear part of the conversion.
ui::Point VectorFromScreen(ui::Point v, const ui::View* view) {
  // Converting the zero point as well and subtracting it cancels the offset. For a view whose
  // origin lies at (100, 50) in the window, the vector (10, 0) becomes (-90, -50) minus (-100,
  // -50), which is (10, 0) again.
  const ui::Point a = FromScreen(v, view), o = FromScreen({0, 0}, view);
  return {a.x - o.x, a.y - o.y};
}

}  // namespace

std::shared_ptr<TrackGestureRecognizer> TrackGestureRecognizer::create(const void* target, Action action) {
  auto recognizer = make<TrackGestureRecognizer>(target, std::move(action));
  recognizer->reset();
  return recognizer;
}

void TrackGestureRecognizer::reset() {
  initialScreenLocations_[0] = initialScreenLocations_[1] = {};
  initialTouchAngle_ = initialTouchDistanceInverse_ = 0;
  currentTouchAngle_ = currentTouchDistance_ = 0;
  lastTouchTime_ = 0;
  angularVelocitySample_ = previousAngularVelocitySample_ = 0;
  velocitySample_ = previousVelocitySample_ = {};
  location_ = translation_ = {};
  rotation_ = 0;
  scale_ = 1;
  touches_[0] = touches_[1] = nullptr;
  hysteresis_ = kHysteresis;
  beginning_ = false;
}

bool TrackGestureRecognizer::active() const {
  return state() == ui::GestureRecognizerState::Began || state() == ui::GestureRecognizerState::Changed;
}

void TrackGestureRecognizer::touchesBegan(const std::vector<ui::Touch*>& touches) {
  const bool possible = state() == ui::GestureRecognizerState::Possible;
  for (ui::Touch* touch : touches) {
    int slot = -1;
    // Slot 0 is filled first and removeTouches moves slot 1 down, so slot 1 is never taken while
    // slot 0 is empty. The other methods rely on this when they test touches_[0] alone to see
    // whether a finger is left.
    if (!touches_[0]) {
      slot = 0;
    } else if (!touches_[1]) {
      slot = 1;
    }
    // Further touches are ignored: at most two are ever tracked.
    if (slot < 0) continue;
    touches_[slot] = touch;
    // The hysteresis is measured from this point, so it is recorded only while the gesture has yet
    // to begin.
    if (possible) initialScreenLocations_[slot] = touch->locationInView(nullptr);
    if (touch->phase() == ui::TouchPhase::Moved) lastTouchTime_ = std::max(lastTouchTime_, touch->timestamp());
  }
  updateState(false);
}

void TrackGestureRecognizer::touchesMoved(const std::vector<ui::Touch*>& touches) {
  // Starting from the last time keeps t from running backwards when a touch carries an older
  // timestamp.
  double t = lastTouchTime_;
  for (ui::Touch* touch : touches) {
    if ((touch == touches_[0] || touch == touches_[1]) && touch->phase() == ui::TouchPhase::Moved) {
      t = std::max(t, touch->timestamp());
    }
  }

  bool began = false;
  if (state() == ui::GestureRecognizerState::Possible && touches_[0]) {
    auto moved = [this](int i) {
      const ui::Point p = touches_[i]->locationInView(nullptr);
      // Each axis is tested by itself: a move of (6, 8) does not begin the gesture although it is
      // 10 points long, while (10, 0) does.
      return std::abs(p.x - initialScreenLocations_[i].x) >= hysteresis_ ||
             std::abs(p.y - initialScreenLocations_[i].y) >= hysteresis_;
    };
    began = moved(0) || (touches_[1] && moved(1));
  }

  previousAngularVelocitySample_ = angularVelocitySample_;
  previousVelocitySample_ = velocitySample_;
  const double rotationBefore = rotation_;

  // The movement inside the hysteresis is not counted: the gesture starts from here.
  beginning_ = began;
  // Lent to updateState for this one call. With the pointer null, as in updates after a finger
  // came down or was lifted, each previous position equals the current one and no translation is
  // added.
  movedNow_ = &touches;
  updateState(began);
  movedNow_ = nullptr;
  beginning_ = false;

  const double dt = t - lastTouchTime_;
  // Either no time has passed or no tracked touch moved; a division by zero is avoided and the
  // sample counts as standing still.
  if (dt <= 0) {
    angularVelocitySample_ = 0;
    velocitySample_ = {};
  } else {
    constexpr double kTurn = 2 * std::numbers::pi;
    double delta = rotation_ - rotationBefore;
    // Brings the turn into the range from -pi up to but not including pi, because rotation_ jumps
    // by a full turn where atan2 wraps. A step from 3.1 to -3.1 gives -6.2 here, which becomes
    // about 0.08, the small turn the fingers made.
    delta -= std::floor(delta / kTurn) * kTurn;
    if (delta >= std::numbers::pi) delta -= kTurn;
    angularVelocitySample_ = delta / dt;
    velocitySample_ = {translation_.x / dt, translation_.y / dt};
    lastTouchTime_ = t;
  }

  // The state changes last, when location, scale, rotation and both velocity samples already
  // describe this event.
  if (began) {
    setState(ui::GestureRecognizerState::Began);
  } else if (active()) {
    setState(ui::GestureRecognizerState::Changed);
  }
}

void TrackGestureRecognizer::touchesEnded(const std::vector<ui::Touch*>& touches) {
  removeTouches(touches);
  // A finger that is still down carries the gesture on; it ends only when both slots are empty.
  if (!touches_[0]) endContinuous(false);
}

void TrackGestureRecognizer::touchesCancelled(const std::vector<ui::Touch*>& touches) {
  removeTouches(touches);
  if (!touches_[0]) endContinuous(true);
}

void TrackGestureRecognizer::removeTouches(const std::vector<ui::Touch*>& touches) {
  bool removed = false;
  for (ui::Touch* touch : touches) {
    if (touch == touches_[0]) {
      // The remaining touch takes its start location along, so a gesture that has not begun still
      // measures the hysteresis from where that finger came down.
      touches_[0] = touches_[1];
      touches_[1] = nullptr;
      initialScreenLocations_[0] = initialScreenLocations_[1];
      removed = true;
    } else if (touch && touch == touches_[1]) {
      touches_[1] = nullptr;
      removed = true;
    }
  }
  if (removed) updateState(false);
}

// Adds the step since the previous positions to the translation and measures rotation and scale
// afresh against the pair's baseline. With restart set, previous positions are the current ones,
// so the step is zero and the baseline is taken anew.
void TrackGestureRecognizer::updateState(bool restart) {
  if (state() == ui::GestureRecognizerState::Possible && !beginning_) return;
  if (!touches_[0]) return;
  // Only a touch that moved in this event has a previous location to pair with; the
  // others keep the phase of their last move, so their previous location is stale.
  auto previous = [this, restart](const ui::Touch* touch) {
    const bool movedNow = touch->phase() == ui::TouchPhase::Moved && movedNow_ &&
                          std::find(movedNow_->begin(), movedNow_->end(), touch) != movedNow_->end();
    return movedNow && !restart ? touch->previousLocationInView(nullptr) : touch->locationInView(nullptr);
  };
  const ui::Point l0 = touches_[0]->locationInView(nullptr);
  const ui::Point p0 = previous(touches_[0]);
  ui::Point previousPosition;
  if (touches_[1]) {
    const ui::Point l1 = touches_[1]->locationInView(nullptr);
    const ui::Point p1 = previous(touches_[1]);
    location_ = Midpoint(l0, l1);
    currentTouchAngle_ = std::atan2(l1.y - l0.y, l1.x - l0.x);
    currentTouchDistance_ = std::hypot(l1.x - l0.x, l1.y - l0.y);
    // A pair that never had its start taken (its second finger came down while the
    // gesture waited for another to fail) starts now rather than from a zero distance.
    if (restart || touches_[1]->phase() == ui::TouchPhase::Began || initialTouchDistanceInverse_ == 0) {
      // The inverse is kept so that scaling is one multiplication: a pair starting 100 points
      // apart stores 0.01, and at 110 points the scale is 1.1. A zero distance stores 0, which
      // marks the baseline as not yet taken.
      initialTouchAngle_ = currentTouchAngle_;
      initialTouchDistanceInverse_ = currentTouchDistance_ > 0 ? 1 / currentTouchDistance_ : 0;
    }
    rotation_ = currentTouchAngle_ - initialTouchAngle_;
    // Two fingers on one spot have no distance to scale by: the scale holds.
    if (initialTouchDistanceInverse_ > 0) scale_ = currentTouchDistance_ * initialTouchDistanceInverse_;
    previousPosition = Midpoint(p0, p1);
  } else {
    location_ = l0;
    previousPosition = p0;
  }
  // With two fingers the midpoint is what moves: if one finger goes 10 points to the left and the
  // other rests, the translation changes by -5.
  translation_.x += location_.x - previousPosition.x;
  translation_.y += location_.y - previousPosition.y;
}

ui::Point TrackGestureRecognizer::locationInView(const ui::View* view) const { return FromScreen(location_, view); }

ui::Point TrackGestureRecognizer::translationInView(const ui::View* view) const {
  return VectorFromScreen(translation_, view);
}

void TrackGestureRecognizer::setTranslationInView(ui::Point translation, const ui::View* view) {
  const ui::Point a = ToScreen(translation, view), o = ToScreen({0, 0}, view);
  translation_ = {a.x - o.x, a.y - o.y};
}

ui::Point TrackGestureRecognizer::velocityInView(const ui::View* view) const {
  return VectorFromScreen(
      {(previousVelocitySample_.x + velocitySample_.x) / 2, (previousVelocitySample_.y + velocitySample_.y) / 2}, view);
}

// Shifts the start angle so that the next update continues from the given value. At a current
// angle of 1.2, setting 0 makes 1.2 the start, and a turn to 1.5 then reads 0.3.
void TrackGestureRecognizer::setRotation(double rotation) {
  rotation_ = rotation;
  initialTouchAngle_ = currentTouchAngle_ - rotation;
}

// Works like setRotation: at a distance of 200, setting 1 stores 0.005, and spreading to 300 then
// reads 1.5. Without a measured distance only the value itself changes.
void TrackGestureRecognizer::setScale(double scale) {
  scale_ = scale;
  if (currentTouchDistance_ > 0) initialTouchDistanceInverse_ = scale / currentTouchDistance_;
}

// Reads the touch itself rather than the stored location_. An index above 1 or an empty slot gives
// the zero point.
ui::Point TrackGestureRecognizer::trackedTouchLocationInView(size_t index, const ui::View* view) const {
  if (index > 1 || !touches_[index]) return {};
  return touches_[index]->locationInView(view);
}
