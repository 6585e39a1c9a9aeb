// The map screen's hardware keys and its zoom controls: both repeat every 0.2 s while
// held.
#include <algorithm>
#include <cmath>

#include "app/mapscreen/MapViewController.h"
#include "mapview/MapView.h"
#include "platform/ns/Timer.h"
#include "platform/ui/Control.h"
#include "platform/ui/GestureRecognizer.h"

namespace {

constexpr int32_t kLinearCurve = 0;
// As long as the repeat interval, so with the linear curve one step ends about when the next
// begins and the motion stays even.
constexpr double kStepMilliseconds = 200;

// The keys that zoom: out, in, and the same two on the keys' other level.
constexpr const char* kZoomKeys[] = {"-", "+", "_", "="};

bool IsArrowKey(const std::string& key) {
  return key == "UpArrow" || key == "DownArrow" || key == "LeftArrow" || key == "RightArrow";
}

bool IsZoomKey(const std::string& key) {
  return std::find(std::begin(kZoomKeys), std::end(kZoomKeys), key) != std::end(kZoomKeys);
}

// The direction of an arrow on the screen, counter-clockwise from the right.
double ArrowDegrees(const std::string& key) {
  if (key == "UpArrow") return 90;
  if (key == "LeftArrow") return 180;
  if (key == "DownArrow") return 270;
  return 0;
}

}  // namespace

void MapViewController::repeatAfterInterval(void (MapViewController::*step)()) {
  // The timer fires once, and a held key goes on moving because each step schedules its successor
  // through this method. The chain ends when a step finds its set of keys empty and returns before
  // coming here.
  std::weak_ptr<MapViewController> weak = weakMap();
  // Spent timers are dropped on each call, or the list would grow by one for every step of a held
  // key.
  keyRepeats_.erase(std::remove_if(keyRepeats_.begin(), keyRepeats_.end(),
                                   [](const std::shared_ptr<ns::Timer>& timer) { return !timer->isValid(); }),
                    keyRepeats_.end());
  keyRepeats_.push_back(ns::Timer::scheduledTimer(kRepeatInterval, false, [weak, step](ns::Timer&) {
    if (auto self = weak.lock()) ((*self).*step)();
  }));
}

void MapViewController::pressesBegan(const std::vector<ui::Press>& presses, const ui::Event& event) {
  if (!isFirstResponder()) {
    CoreMapViewController::pressesBegan(presses, event);
    return;
  }
  bool consumed = false;
  // Only a key not held yet starts a repeating step: a second step of the same kind would
  // move twice as fast and outlive the release of the key.
  bool arrowAdded = false, zoomAdded = false;
  for (const ui::Press& press : presses) {
    if (IsArrowKey(press.key)) {
      // The insertion stands before the "or" so that it runs for each key; the other way round, a
      // flag already true would skip it and the second new key of a batch would not be recorded.
      arrowAdded = arrowPresses_.insert(press.key).second || arrowAdded;
      consumed = true;
    } else if (IsZoomKey(press.key)) {
      zoomAdded = zoomPresses_.insert(press.key).second || zoomAdded;
      consumed = true;
    } else if (press.key == " ") {
      locationButtonTap();
      consumed = true;
    }
  }
  // One handled key keeps the whole batch from the base class.
  if (!consumed) {
    CoreMapViewController::pressesBegan(presses, event);
    return;
  }
  if (arrowAdded) {
    // Unlocked before the move: with the centre still locked, the next location update would pull
    // the map back.
    setCenterLocked(false);
    moveMapByKeyboard();
  }
  if (zoomAdded) zoomMapByKeyboard();
}

void MapViewController::pressesEnded(const std::vector<ui::Press>& presses, const ui::Event& event) {
  if (!isFirstResponder()) {
    CoreMapViewController::pressesEnded(presses, event);
    return;
  }
  bool consumed = false;
  for (const ui::Press& press : presses) {
    if (IsArrowKey(press.key)) {
      // No timer is cancelled here. The pending step reads the set when it fires, so it goes on
      // with the arrows still held or stops when none is left.
      arrowPresses_.erase(press.key);
      consumed = true;
    } else if (IsZoomKey(press.key)) {
      zoomPresses_.erase(press.key);
      consumed = true;
    } else if (press.key == " ") {
      // A space acts when pressed; its release is only swallowed, so that the base class does not
      // see half of a key press.
      consumed = true;
    }
  }
  if (!consumed) CoreMapViewController::pressesEnded(presses, event);
}

bool MapViewController::resignFirstResponder() {
  if (!CoreMapViewController::resignFirstResponder()) return false;
  // Releases may go to another responder from now on, and a key left in the set would keep the map
  // moving with nothing to stop it.
  arrowPresses_.clear();
  zoomPresses_.clear();
  return true;
}

void MapViewController::moveMapByKeyboard() {
  if (arrowPresses_.empty()) return;
  Vec2Cd target = mapView_->mapCenter();
  // The scale turns points into world units, so a step covers the same distance on the screen at
  // each zoom.
  const double step = kKeyboardStepPoints * mapView_->scale();
  for (const std::string& key : arrowPresses_) {
    // Subtracting the map's rotation makes the arrows follow the screen. For "UpArrow", an upright
    // map gives 90 degrees and the target moves along y; a rotation of 90 gives 0 and it moves
    // along x. Opposite arrows cancel out, and two at right angles add up to a diagonal about 1.41
    // steps long.
    const double theta = (ArrowDegrees(key) - mapView_->rotation()) * M_PI / 180;
    target.x += std::cos(theta) * step;
    target.y += std::sin(theta) * step;
  }
  // A held arrow pans as a finger does: at the edge of the maps it stops there, without
  // the message a place asked for outside them gets.
  mapView_->moveMapToInternalWithAnimationCurveAndDuration(target, kLinearCurve, kStepMilliseconds);
  repeatAfterInterval(&MapViewController::moveMapByKeyboard);
}

void MapViewController::zoomMapByKeyboard() {
  if (zoomPresses_.empty()) return;
  int32_t level = static_cast<int32_t>(mapView_->zoomLevel());
  // Each held key counts: from level 10, "+" gives 11, "+" with "=" gives 12, and "+" with "-"
  // stays at 10.
  for (const std::string& key : zoomPresses_) level += key == "-" || key == "_" ? -1 : 1;
  mapView_->zoomMapToAnimatedAnimationCurveAnimationTime(level, true, kLinearCurve, kStepMilliseconds);
  repeatAfterInterval(&MapViewController::zoomMapByKeyboard);
}

// ---- The zoom controls.

void MapViewController::zoomButtonDown(ui::GestureRecognizer& recognizer) {
  const std::shared_ptr<ui::Control> held = std::dynamic_pointer_cast<ui::Control>(recognizer.view());
  if (!held) return;
  ui::Control* control = held.get();
  const ui::GestureRecognizerState state = recognizer.state();
  if (state == ui::GestureRecognizerState::Began) {
    control->setHighlighted(true);
    zoomButton(*control);
    return;
  }
  // Sliding off the control ends the repeat as lifting the finger does. Sliding back on does not
  // restart it, since only the Began state starts one.
  const bool outside = !ui::RectContainsPoint(control->bounds(), recognizer.locationInView(control));
  if (state == ui::GestureRecognizerState::Ended || state == ui::GestureRecognizerState::Cancelled || outside) {
    control->setHighlighted(false);
    if (auto pending = zoomRepeats_.find(control); pending != zoomRepeats_.end()) {
      // zoomButton arms a new timer at each step, so cancelling the pending one is what ends the
      // zooming.
      pending->second->invalidate();
      zoomRepeats_.erase(pending);
    }
  }
}

void MapViewController::zoomButton(ui::Control& control) {
  // Whichever control is not the zoom-in button zooms out.
  const int32_t delta = &control == zoomInButton_.get() ? 1 : -1;
  mapView_->zoomMapToAnimatedAnimationCurveAnimationTime(static_cast<int32_t>(mapView_->zoomLevel()) + delta, true,
                                                         kLinearCurve, kStepMilliseconds);
  std::weak_ptr<MapViewController> weak = weakMap();
  std::weak_ptr<ui::View> weakControl = control.shared_from_this();
  // The old timer is cancelled before its entry is overwritten, which leaves one pending step per
  // control.
  if (auto pending = zoomRepeats_.find(&control); pending != zoomRepeats_.end()) pending->second->invalidate();
  zoomRepeats_[&control] = ns::Timer::scheduledTimer(kRepeatInterval, false, [weak, weakControl](ns::Timer&) {
    auto self = weak.lock();
    auto view = weakControl.lock();
    if (self && view) self->zoomButton(static_cast<ui::Control&>(*view));
  });
}

void MapViewController::zoomButtonTap(ui::GestureRecognizer& recognizer) {
  if (recognizer.state() != ui::GestureRecognizerState::Ended) return;
  const int32_t delta = recognizer.view() == zoomInButton_ ? 1 : -1;
  // A tap makes a single step and arms no timer.
  mapView_->zoomMapToAnimationCurve(static_cast<int32_t>(mapView_->zoomLevel()) + delta, kLinearCurve);
}
