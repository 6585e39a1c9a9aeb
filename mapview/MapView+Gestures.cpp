// The map view's gestures: one recogniser pans, zooms and rotates together, a rotation
// recogniser only unlocks rotation, taps zoom, and long presses hand the delegate a point
// to drop or drag an object, with the map scrolling under a finger near the edge.
#include <cmath>
#include <numbers>

#include "mapview/MapView.h"
#include "mapview/TrackGestureRecognizer.h"
#include "platform/ns/Timer.h"
#include "platform/ui/Device.h"

namespace {

constexpr double kRadiansToDegrees = 180 / std::numbers::pi;
constexpr double kFlingMilliseconds = 480;
// Together with the duration this fixes how far a fling carries, since flingStep covers duration /
// steepness of motion in total: 480 / 6 = 80 ms at the release velocity.
constexpr double kFlingSteepness = 6;
constexpr double kDragTimerInterval = 0.02;
// Share of the finger's distance past the edge that the map scrolls on each timer tick. With 50
// ticks a second, a finger 10 points outside moves the map 4 points a tick, about 200 points a
// second.
constexpr double kEdgeScrollFactor = 0.4;

bool IsOneOf(ui::GestureRecognizerState state, ui::GestureRecognizerState a, ui::GestureRecognizerState b) {
  return state == a || state == b;
}

}  // namespace

// Needs a view already owned by a shared_ptr, because shared_from_this is used throughout; it
// cannot run from the constructor.
void MapView::initGestures() {
  inDrag_ = false;
  centerLocked_ = false;
  // How far, in view points, a finger must travel along one axis before a locked centre gives way;
  // larger on tablets.
  unlockThreshold_ = ui::Device::currentDevice()->userInterfaceIdiom() == ui::UserInterfaceIdiom::Tablet ? 140.0 : 80.0;
  // The view holds its recognisers, so callbacks that held the view strongly would form a cycle
  // and keep it alive.
  std::weak_ptr<MapView> weak = std::static_pointer_cast<MapView>(shared_from_this());
  std::weak_ptr<ui::GestureRecognizerDelegate> asDelegate = std::static_pointer_cast<MapView>(shared_from_this());
  // Wraps a member function as a recogniser callback that does nothing once the view is gone.
  auto action = [weak](void (MapView::*handler)(ui::GestureRecognizer&)) {
    return [weak, handler](ui::GestureRecognizer& recognizer) {
      if (auto view = weak.lock()) ((*view).*handler)(recognizer);
    };
  };

  trackGestureRecognizer_ = TrackGestureRecognizer::create(this, [weak](ui::GestureRecognizer& recognizer) {
    if (auto view = weak.lock()) view->handleTrack(static_cast<TrackGestureRecognizer&>(recognizer));
  });
  trackGestureRecognizer_->setDelegate(asDelegate);
  addGestureRecognizer(trackGestureRecognizer_);

  auto rotation = ui::RotationGestureRecognizer::create(this, action(&MapView::handleRotationUnlock));
  rotation->setDelegate(asDelegate);
  addGestureRecognizer(rotation);

  auto singleTap = ui::TapGestureRecognizer::create(this, action(&MapView::handleSingleSingleTap));
  addGestureRecognizer(singleTap);

  auto doubleTap = ui::TapGestureRecognizer::create(this, action(&MapView::handleSingleDoubleTap));
  doubleTap->setNumberOfTapsRequired(2);
  addGestureRecognizer(doubleTap);

  auto twoFingerTap = ui::TapGestureRecognizer::create(this, action(&MapView::handleDoubleSingleTap));
  twoFingerTap->setNumberOfTouchesRequired(2);
  addGestureRecognizer(twoFingerTap);

  auto longPress = ui::LongPressGestureRecognizer::create(this, action(&MapView::handleSingleLongPress));
  addGestureRecognizer(longPress);

  auto twoFingerLongPress = ui::LongPressGestureRecognizer::create(this, action(&MapView::handleDoubleLongPress));
  twoFingerLongPress->setNumberOfTouchesRequired(2);
  addGestureRecognizer(twoFingerLongPress);

  // Panning waits until the long press has failed, so a press that turns into an object drag does
  // not move the map as well.
  trackGestureRecognizer_->requireGestureRecognizerToFail(longPress);
  // Without this a double tap would also be reported as a single tap; the price is that a single
  // tap is reported only once a second tap is ruled out.
  singleTap->requireGestureRecognizerToFail(doubleTap);
}

// Grants simultaneous recognition only when the track recogniser is the one asking. Rotation must
// be able to run beside it, since it unlocks turning in the middle of a pan. A one-finger press is
// allowed too, a two-finger press is not.
bool MapView::shouldRecognizeSimultaneouslyWith(ui::GestureRecognizer& recognizer, ui::GestureRecognizer& other) {
  if (!dynamic_cast<TrackGestureRecognizer*>(&recognizer)) return false;
  if (dynamic_cast<ui::RotationGestureRecognizer*>(&other)) return true;
  auto* press = dynamic_cast<ui::LongPressGestureRecognizer*>(&other);
  return press && press->numberOfTouchesRequired() == 1;
}

// ---- Pan, zoom and rotate.

void MapView::handleTrack(TrackGestureRecognizer& recognizer) {
  using State = ui::GestureRecognizerState;
  const State state = recognizer.state();
  // Until a zoom level is set the transforms are degenerate: nothing to move yet.
  if ((state == State::Began || state == State::Changed) && !(scale_ > 0)) return;
  if (state == State::Began || state == State::Changed) {
    // Every gesture starts with rotation locked; handleRotationUnlock lifts the lock once a
    // deliberate turn is recognised.
    if (state == State::Began) rotationLocked_ = true;
    // A fling still running would move the map against the fingers.
    removeAnimationsOfKind(kAnimationKindFling);

    ui::Point t = recognizer.translationInView(this);
    // While the centre is locked the translation is not reset below, so it keeps adding up over
    // the events until one axis reaches the threshold.
    if (centerLocked_ && unlockThreshold_ > 0 &&
        (std::abs(t.x) >= unlockThreshold_ || std::abs(t.y) >= unlockThreshold_)) {
      setCenterLocked(false);
      // The map moves from where the threshold was crossed, not from where the finger began.
      auto pull = [this](double v) {
        // With a threshold of 80, a pull of 95 counts as 15, -100 as -20, and -30 on the other
        // axis as 0.
        if (std::abs(v) <= unlockThreshold_) return 0.0;
        return v > 0 ? v - unlockThreshold_ : v + unlockThreshold_;
      };
      t = {pull(t.x), pull(t.y)};
    }

    // Taken before rotation and zoom change the transforms; the pan step below needs the state the
    // fingers last saw.
    const AffineTransform2d before = inverseTransform_;

    if (!rotationLocked_) {
      const double r = recognizer.rotation();
      // Resetting after each read makes the next value an increment, which is what is applied to
      // rotation_. The scale and translation are consumed in the same way.
      recognizer.setRotation(0);
      // The flag makes the begin notice go out once per gesture. onEndTrackGesture uses it to send
      // the matching end notice and then clears it.
      if (!recognizer.didRotate()) {
        recognizer.setDidRotate(true);
        tellDelegate([](QVMapViewDelegate& d) { d.mapViewDidBeginRotate(); });
      }
      setRotation(rotation_ - r * kRadiansToDegrees);
    }

    const double pinch = recognizer.scale();
    if (pinch > 0 && std::isfinite(pinch) && scale_ > 0) {
      // The scale is world units per view point, so spreading the fingers to twice the distance
      // halves it.
      double newScale = scale_ / pinch;
      recognizer.setScale(1);
      // The exponent gives the power of two at or below the new scale, and each doubling of the
      // scale is one level less.
      const int a = std::ilogb(static_cast<float>(newScale));
      const int64_t z = static_cast<int64_t>(kDeepestZoomLevel) - a;
      uint32_t zoom;
      // At either limit the scale is pinned to that level's exact power of two, so pinching on
      // does not zoom past it.
      if (z <= static_cast<int64_t>(minZoomLevel_)) {
        zoom = minZoomLevel_;
        newScale = std::ldexp(1.0, static_cast<int>(kDeepestZoomLevel - minZoomLevel_));
      } else if (z <= static_cast<int64_t>(maxZoomLevel_)) {
        // The level changes at 1.5 times the power of two, not at the next one. For an exponent of
        // 10, a scale of 1536 still belongs to level z, while 1600 already takes z - 1.
        zoom = static_cast<uint32_t>(newScale > 1.5 * std::ldexp(1.0, a) ? z - 1 : z);
      } else {
        zoom = maxZoomLevel_;
        newScale = std::ldexp(1.0, static_cast<int>(kDeepestZoomLevel - maxZoomLevel_));
      }
      // Pinching against a limit leaves the scale as it was, so it neither announces a zoom nor
      // asks for a redraw.
      if (newScale != scale_) {
        if (!recognizer.didScale()) {
          recognizer.setDidScale(true);
          tellDelegate([](QVMapViewDelegate& d) { d.mapViewDidBeginScale(); });
        }
        setZoomLevelAndScale(zoom, newScale);
        setNeedsDisplay();
      }
    }

    if (!centerLocked_) {
      // From here t is the movement since the last event. The old transform gives the world point
      // that was under l - t, the new one gives the point now under l, and the centre shifts by
      // the difference. Without turn or zoom, at a scale of 4, moving 10 points right shifts the
      // centre by -40 in x.
      recognizer.setTranslationInView({0, 0}, this);
      const ui::Point l = recognizer.locationInView(this);
      if (!recognizer.didPan()) {
        recognizer.setDidPan(true);
        tellDelegate([](QVMapViewDelegate& d) { d.mapViewDidBeginPan(); });
      }
      // The world point that was under the fingers stays under them.
      const Vec2Cd center = mapCenter_ + before.Apply({l.x - t.x, l.y - t.y}) - inverseTransform_.Apply({l.x, l.y});
      moveMapToInternalAnimated(center, false);
    }
    return;
  }

  if (state != State::Ended && state != State::Cancelled) return;
  // Without a fling the gesture is over at once; otherwise the end notices wait for the animation
  // to complete.
  if (state == State::Cancelled || !kineticPan_) {
    onEndTrackGesture();
    return;
  }
  double degreesPerSecond = 0;
  bool panToo = true;
  // Works out what may go on moving after release. With both rotation and centre locked nothing
  // can; with only the centre locked the map may spin but not pan, and needs some angular velocity
  // for that.
  if (rotationLocked_) {
    if (centerLocked_) {
      onEndTrackGesture();
      return;
    }
  } else {
    degreesPerSecond = recognizer.angularVelocity() * kRadiansToDegrees;
    if (centerLocked_) {
      if (degreesPerSecond == 0) {
        onEndTrackGesture();
        return;
      }
      panToo = false;
    }
  }
  const ui::Point velocity = recognizer.velocityInView(this);
  // The fling carries on from where the fingers left; flingStep advances this point as if they
  // were still moving.
  flingPoint_ = recognizer.locationInView(this);
  std::weak_ptr<MapView> weak = std::static_pointer_cast<MapView>(shared_from_this());
  // The animation is a member registered by its address, so it has to be taken out before it is
  // initialised again.
  removeAnimation(&kineticAnimation_);
  AnimationInit(
      kineticAnimation_, kAnimationCurveExponentialEaseOut,
      [weak, degreesPerSecond, velocity, panToo](animation_t& animation) {
        if (auto view = weak.lock()) view->flingStep(animation, degreesPerSecond, velocity, panToo);
      },
      [weak](animation_t&) {
        if (auto view = weak.lock()) view->onEndTrackGesture();
      },
      0, 1, kFlingMilliseconds, kFlingSteepness);
  addAnimationOfKind(&kineticAnimation_, kAnimationKindFling);
}

void MapView::flingStep(animation_t& animation, double degreesPerSecond, ui::Point velocity, bool panToo) {
  // The seconds of motion this step covers: over the whole curve, duration / steepness.
  const double h = animation.duration / kFlingSteepness * (animation.value - animation.yester_value) * 0.001;
  const AffineTransform2d before = inverseTransform_;
  if (degreesPerSecond != 0) setRotation(rotation_ - degreesPerSecond * h);
  if (!panToo) return;
  const ui::Point next{flingPoint_.x + velocity.x * h, flingPoint_.y + velocity.y * h};
  // The same rule as in handleTrack: the world point under the old fling point ends up under the
  // next one, even when the map has turned in between.
  setMapCenter(mapCenter_ + before.Apply({flingPoint_.x, flingPoint_.y}) - inverseTransform_.Apply({next.x, next.y}));
  flingPoint_ = next;
  setNeedsDisplay();
}

// Reached both directly from handleTrack and from the end of a fling.
void MapView::onEndTrackGesture() {
  // A map left within 5 degrees of upright is straightened: 357 turns to 0, while exactly 5 stays.
  if (rotation_ != 0 && (rotation_ < 5 || rotation_ > 355)) {
    removeAnimationsOfKind(kAnimationKindFling);
    rotateMapToAnimation(0, 2);
  }
  TrackGestureRecognizer* track = trackGestureRecognizer_.get();
  if (!track) return;
  using State = ui::GestureRecognizerState;
  const State state = track->state();
  // If the fingers are down again, the flags belong to the running gesture, and its own end will
  // send the notices.
  if (state != State::Possible && state != State::Ended && state != State::Cancelled) return;
  if (track->didPan()) tellDelegate([](QVMapViewDelegate& d) { d.mapViewDidEndPan(); });
  if (track->didScale()) tellDelegate([](QVMapViewDelegate& d) { d.mapViewDidEndScale(); });
  if (track->didRotate()) tellDelegate([](QVMapViewDelegate& d) { d.mapViewDidEndRotate(); });
  track->setDidPan(false);
  track->setDidScale(false);
  track->setDidRotate(false);
}

void MapView::handleRotationUnlock(ui::GestureRecognizer& recognizer) {
  if (!mapRotationGestureEnabled_ || recognizer.state() != ui::GestureRecognizerState::Began) return;
  rotationLocked_ = false;
  // Drops the angle gathered before the unlock, which would otherwise turn the map in one jump.
  if (trackGestureRecognizer_) trackGestureRecognizer_->setRotation(0);
}

// ---- Taps.

void MapView::handleSingleSingleTap(ui::GestureRecognizer& recognizer) {
  if (recognizer.state() != ui::GestureRecognizerState::Ended) return;
  const ui::Point point = recognizer.locationInView(this);
  tellDelegate([point](QVMapViewDelegate& d) { d.mapViewDidTapPoint(point); });
}

void MapView::handleSingleDoubleTap(ui::GestureRecognizer& recognizer) {
  if (recognizer.state() != ui::GestureRecognizerState::Ended || zoomLevel_ > kDeepestZoomLevel) return;
  const uint32_t zoom = std::min(zoomLevel_ + 1, maxZoomLevel_);
  if (!centerLocked_) {
    // Moved first, so that the tapped point stays where it is through the zoom.
    const ui::Point tap = recognizer.locationInView(this);
    // Change of scale, negative when zooming in. Going from 1024 to 512 with a tap 100 points
    // right of the centre gives an offset of -51200, so the centre moves 51200 to the right; the
    // tapped point was 102400 from the old centre and is 51200, or 100 points, from the new one.
    // The y term is negated because view y grows downwards.
    const double delta = std::ldexp(1.0, static_cast<int>(kDeepestZoomLevel - zoom)) - scale_;
    const Vec2Cd offset =
        inverseRotationTransform_ * Vec2Cd{delta * (tap.x - centerViewPoint_.x), -delta * (tap.y - centerViewPoint_.y)};
    moveMapToInternalAnimated(mapCenter_ - offset, tapZoom_);
  }
  zoomMapToAnimated(static_cast<int32_t>(zoom), tapZoom_);
}

void MapView::handleDoubleSingleTap(ui::GestureRecognizer& recognizer) {
  if (recognizer.state() != ui::GestureRecognizerState::Ended || zoomLevel_ > kDeepestZoomLevel) return;
  // Stops at the minimum level. The centre is not moved, so the tapped point does not stay in
  // place as it does for a double tap.
  const uint32_t zoom = zoomLevel_ > minZoomLevel_ ? zoomLevel_ - 1 : minZoomLevel_;
  zoomMapToAnimated(static_cast<int32_t>(zoom), tapZoom_);
}

// ---- Long presses and dragging.

void MapView::cancelPress(ui::GestureRecognizer& recognizer) {
  // Switching the recogniser off abandons the press in progress; switching it on again leaves it
  // ready for the next one.
  recognizer.setEnabled(false);
  recognizer.setEnabled(true);
}

void MapView::stopDragTimer() {
  if (dragTimer_) dragTimer_->invalidate();
  // The pointer must be cleared as well: a null dragTimer_ is how handleSingleLongPress knows that
  // it may start one.
  dragTimer_.reset();
}

void MapView::handleSingleLongPress(ui::GestureRecognizer& recognizer) {
  using State = ui::GestureRecognizerState;
  const State state = recognizer.state();
  const ui::Point point = recognizer.locationInView(this);
  auto delegate = delegate_.load().lock();
  if (state == State::Began) {
    // The delegate decides whether the press starts a drag. Without a delegate inDrag_ stays
    // false, which is why the calls inside the next branch need no null check.
    inDrag_ = delegate && delegate->mapViewDidLongPressPoint(point);
    if (inDrag_) {
      delegate->mapViewBeginDragFromPoint(point);
      delegate->mapViewDidDragToPoint(point);
    } else {
      cancelPress(recognizer);
    }
  } else if (state == State::Changed) {
    if (inDrag_ && delegate && !delegate->mapViewDidDragToPoint(point)) cancelPress(recognizer);
    setNeedsDisplay();
  } else if (IsOneOf(state, State::Ended, State::Cancelled)) {
    stopDragTimer();
    if (inDrag_) {
      // Lowered before the delegate is told, so a drag gets a single end notice, and none is sent
      // for a press that never became one.
      inDrag_ = false;
      if (delegate) delegate->mapViewDidEndDrag();
    }
  }

  // One timer serves the whole drag, and it may start on any event of the press, not just the
  // first.
  if (!inDrag_ || dragTimer_) return;
  // A drag that starts inside the edge zone scrolls only once the finger has been inside.
  const ui::Rect b = bounds();
  const ui::Rect inner{
      {b.origin.x + dragInsets_.left, b.origin.y + dragInsets_.top},
      {b.size.width - dragInsets_.left - dragInsets_.right, b.size.height - dragInsets_.top - dragInsets_.bottom}};
  const ui::Point now = recognizer.locationInView(this);
  if (now.x < inner.origin.x || now.y < inner.origin.y || now.x > inner.origin.x + inner.size.width ||
      now.y > inner.origin.y + inner.size.height)
    return;
  std::weak_ptr<MapView> weak = std::static_pointer_cast<MapView>(shared_from_this());
  // The repeating timer holds neither the view nor the recogniser and stops itself once either is
  // gone.
  std::weak_ptr<ui::GestureRecognizer> press = recognizer.weak_from_this();
  dragTimer_ = ns::Timer::scheduledTimer(kDragTimerInterval, true, [weak, press](ns::Timer& timer) {
    auto view = weak.lock();
    auto recognizer = press.lock();
    if (!view || !recognizer) {
      timer.invalidate();
      return;
    }
    view->dragTimerFired(*recognizer);
  });
}

void MapView::dragTimerFired(ui::GestureRecognizer& recognizer) {
  if (!inDrag_) return;
  const ui::Point l = recognizer.locationInView(this);
  const ui::Rect b = bounds();
  const double left = b.origin.x + dragInsets_.left, right = b.origin.x + b.size.width - dragInsets_.right;
  const double top = b.origin.y + dragInsets_.top, bottom = b.origin.y + b.size.height - dragInsets_.bottom;
  // Distance past the edge, signed towards the inside: with the left limit at 40 and the finger at
  // 30 it is 10, beyond the right limit it is negative, and between the limits it is 0.
  const double dx = l.x < left ? left - l.x : l.x > right ? right - l.x : 0;
  const double dy = l.y < top ? top - l.y : l.y > bottom ? bottom - l.y : 0;
  if (dx == 0 && dy == 0) {
    setNeedsDisplay();
    return;
  }
  // Edge scrolling moves the centre, so a locked centre has to be released first.
  setCenterLocked(false);
  auto delegate = delegate_.load().lock();
  // The finger may be still while the map slides beneath it, so no gesture event would report the
  // drag; the timer does so on each scrolling tick. Without a delegate the scrolling simply goes
  // on.
  if (delegate && !delegate->mapViewDidDragToPoint(l)) {
    // The press is over: a drag the delegate refused does not scroll the map any more.
    cancelPress(recognizer);
    return;
  }
  // Converts the view distance to world units and undoes the map's rotation. A dx of 10 at a scale
  // of 4 gives 10 * 0.4 * 4 = 16, and subtracting it moves an unrotated map's centre 16 units
  // left, towards the finger.
  const Vec2Cd step =
      inverseRotationTransform_ * Vec2Cd{dx * kEdgeScrollFactor * scale_, -dy * kEdgeScrollFactor * scale_};
  moveMapToInternalAnimated(mapCenter_ - step, false);
}

void MapView::handleDoubleLongPress(ui::GestureRecognizer& recognizer) {
  using State = ui::GestureRecognizerState;
  const State state = recognizer.state();
  if (IsOneOf(state, State::Began, State::Changed)) {
    // The two touches are read only while the press is active; the end notice carries no points,
    // so it does not depend on fingers that may have lifted.
    const ui::Point first = recognizer.locationOfTouch(0, this), second = recognizer.locationOfTouch(1, this);
    tellDelegate([first, second](QVMapViewDelegate& d) { d.mapViewDidDoubleLongPressPointAndPoint(first, second); });
  } else if (IsOneOf(state, State::Ended, State::Cancelled)) {
    tellDelegate([](QVMapViewDelegate& d) { d.mapViewDidEndDoubleLongPress(); });
  }
  setNeedsDisplay();
}
