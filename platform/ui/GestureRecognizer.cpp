/*
 * Turns touches into tap, long press, pan, swipe, pinch and rotation gestures. Each recognizer's
 * touch handlers measure the fingers still down, through activeTouches(), and ask setState() for a
 * new state. That base method is the gate: a gesture starts only from Possible, once no active
 * recognizer it depends on is still undecided and the begin checks agree; then the window is told
 * and the targets run. Finished states hold until resetAll() returns the recognizer to Possible,
 * and its generation count disarms timers left from the earlier touches. Measurements are kept in
 * window coordinates and converted to a view's only when asked for.
 */
#include "platform/ui/GestureRecognizer.h"

#include <algorithm>
#include <limits>
#include <cmath>

#include "platform/dispatch/Queue.h"
#include "platform/ns/Clock.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace ui {

namespace {

double Distance(Point a, Point b) { return std::hypot(a.x - b.x, a.y - b.y); }

// When the touches of an event happened, as their source stamped them. Durations and
// velocities go by these rather than by when the event is handled: a busy main thread
// handles a quick swipe's moves late, but they still happened within the swipe.
double TouchTime(const std::vector<Touch*>& touches) {
  // With no touch to ask, the present time stands in; otherwise the latest stamp in the event
  // wins.
  if (touches.empty()) return ns::Clock::current()->now();
  double latest = touches.front()->timestamp();
  for (const Touch* t : touches) latest = std::max(latest, t->timestamp());
  return latest;
}

Point Centroid(const std::vector<Touch*>& touches) {
  Point sum;
  for (const Touch* t : touches) {
    const Point p = t->locationInView(nullptr);
    sum.x += p.x;
    sum.y += p.y;
  }
  // Returns {0, 0} for no touches, where the division would give NaN.
  if (touches.empty()) return sum;
  return {sum.x / touches.size(), sum.y / touches.size()};
}

// A vector in window coordinates as seen in view's coordinates.
Point VectorInView(Point v, const View* view) {
  if (!view) return v;
  // Converting both the zero point and v and subtracting cancels the view's offset, so only its
  // scaling and turning affect the vector.
  const Point a = view->convertPointFromView({0, 0}, nullptr);
  const Point b = view->convertPointFromView(v, nullptr);
  return {b.x - a.x, b.y - a.y};
}

}  // namespace

// ---- touches

std::shared_ptr<Touch> Touch::create(Point windowLocation, double timestamp, int tapCount) {
  std::shared_ptr<Touch> touch(new Touch());
  // Both locations start equal, so a new touch reports no movement until its first update().
  touch->location_ = touch->previous_ = windowLocation;
  touch->timestamp_ = timestamp;
  touch->tapCount_ = tapCount;
  return touch;
}

void Touch::update(TouchPhase phase, Point windowLocation, double timestamp) {
  // Must come before location_ is overwritten, or every move would measure zero.
  previous_ = location_;
  location_ = windowLocation;
  phase_ = phase;
  timestamp_ = timestamp;
}

Point Touch::locationInView(const View* view) const {
  return view ? view->convertPointFromView(location_, nullptr) : location_;
}

Point Touch::previousLocationInView(const View* view) const {
  return view ? view->convertPointFromView(previous_, nullptr) : previous_;
}

const char* GestureRecognizerStateName(GestureRecognizerState state) {
  switch (state) {
    case GestureRecognizerState::Possible:
      return "Possible";
    case GestureRecognizerState::Began:
      return "Began";
    case GestureRecognizerState::Changed:
      return "Changed";
    case GestureRecognizerState::Ended:
      return "Ended";
    case GestureRecognizerState::Cancelled:
      return "Cancelled";
    case GestureRecognizerState::Failed:
      return "Failed";
  }
  return "?";
}

// ---- the base

GestureRecognizer::~GestureRecognizer() = default;

std::shared_ptr<View> GestureRecognizer::view() const { return view_ ? view_->shared_from_this() : nullptr; }

Window* GestureRecognizer::windowOfView() const { return view_ ? view_->window() : nullptr; }

void GestureRecognizer::setEnabled(bool enabled) {
  enabled_ = enabled;
  // A gesture under way is cancelled so its targets hear the end; one still undecided fails
  // without calling them. With no touches an undecided recognizer stays Possible.
  if (!enabled) {
    if (state_ == GestureRecognizerState::Began || state_ == GestureRecognizerState::Changed) {
      setState(GestureRecognizerState::Cancelled);
    } else if (state_ == GestureRecognizerState::Possible && !touches_.empty()) {
      fail();
    }
  }
}

// The target is only a key compared by address for removal and is never dereferenced here. Adding
// it twice runs both actions, and removing it drops both.
void GestureRecognizer::addTarget(const void* target, Action action) {
  targets_.emplace_back(target, std::move(action));
}

void GestureRecognizer::removeTarget(const void* target) {
  if (!target) {
    targets_.clear();
    return;
  }
  std::erase_if(targets_, [target](const auto& entry) { return entry.first == target; });
}

void GestureRecognizer::requireGestureRecognizerToFail(const std::shared_ptr<GestureRecognizer>& other) {
  // Held weakly: a requirement does not keep the other recognizer alive, and two that name each
  // other form no ownership cycle.
  if (other && other.get() != this) required_.push_back(other);
}

Point GestureRecognizer::locationInView(const View* view) const {
  Point p = lastLocation_;
  // Averages the touches held, lifted ones included, unlike the centroids that the subclasses take
  // from activeTouches(). The last location serves once none are held.
  if (!touches_.empty()) {
    std::vector<Touch*> all;
    for (const auto& t : touches_) all.push_back(t.get());
    p = Centroid(all);
  }
  return view ? view->convertPointFromView(p, nullptr) : p;
}

Point GestureRecognizer::locationOfTouch(size_t index, const View* view) const {
  if (index >= touches_.size()) return {};
  return touches_[index]->locationInView(view);
}

Point GestureRecognizer::startLocationInView(const View* view) const {
  return view ? view->convertPointFromView(startLocation_, nullptr) : startLocation_;
}

// touches_ can still hold lifted or cancelled touches, so finger counts must come from here. The
// pointers stay owned by touches_ and must not outlive it.
std::vector<Touch*> GestureRecognizer::activeTouches() const {
  std::vector<Touch*> out;
  for (const auto& t : touches_) {
    if (t->phase() != TouchPhase::Ended && t->phase() != TouchPhase::Cancelled) out.push_back(t.get());
  }
  return out;
}

// The block may capture a bare this: it runs on the main queue only if the recognizer still
// exists, and self holds it meanwhile. If resetAll() moved generation_ from 3 to 4 after
// scheduling, the block is skipped, so an old timer cannot touch a new gesture.
void GestureRecognizer::runAfter(double seconds, std::function<void()> block) {
  std::weak_ptr<GestureRecognizer> weak = weak_from_this();
  const uint64_t generation = generation_;
  dispatch::after(seconds, dispatch::mainQueue(), [weak, generation, block = std::move(block)] {
    auto self = weak.lock();
    if (!self || self->generation_ != generation) return;
    block();
    // The block may have changed the state outside any touch handling, so the window is asked to
    // settle its recognizers here.
    if (Window* window = self->windowOfView()) window->settleRecognizers();
  });
}

void GestureRecognizer::touchesBegan(const std::vector<Touch*>&) {}
void GestureRecognizer::touchesMoved(const std::vector<Touch*>&) {}
void GestureRecognizer::touchesEnded(const std::vector<Touch*>&) {}
void GestureRecognizer::touchesCancelled(const std::vector<Touch*>&) {}

bool GestureRecognizer::isFinished() const {
  return state_ == GestureRecognizerState::Ended || state_ == GestureRecognizerState::Cancelled ||
         state_ == GestureRecognizerState::Failed;
}

// Either side can impose the dependency: this one's own list, its delegate, or the other's
// delegate. An expired entry locks to null and so matches nothing.
bool GestureRecognizer::requiresFailureOf(GestureRecognizer& other) {
  for (const auto& weak : required_) {
    if (weak.lock().get() == &other) return true;
  }
  if (auto d = delegate(); d && d->shouldRequireFailureOf(*this, other)) return true;
  if (auto d = other.delegate(); d && d->shouldBeRequiredToFailBy(other, *this)) return true;
  return false;
}

// Only recognizers active in the window and still Possible hold this one back. A single tap that
// requires a double tap to fail waits while the double tap is Possible and is free once it has
// failed. The cast is needed because the delegates take non-const recognizers.
bool GestureRecognizer::requirementsPending() const {
  Window* window = windowOfView();
  if (!window) return false;
  for (const auto& other : window->activeRecognizers_) {
    if (other.get() == this || other->state_ != GestureRecognizerState::Possible) continue;
    if (const_cast<GestureRecognizer*>(this)->requiresFailureOf(*other)) return true;
  }
  return false;
}

bool GestureRecognizer::allowsSimultaneous(GestureRecognizer& other) {
  if (auto d = delegate(); d && d->shouldRecognizeSimultaneouslyWith(*this, other)) return true;
  if (auto d = other.delegate(); d && d->shouldRecognizeSimultaneouslyWith(other, *this)) return true;
  return false;
}

void GestureRecognizer::announce() {
  // An action may drop the last reference to this recognizer or change targets_, so both a
  // reference and a copy of the list are kept. A target removed during the loop still gets this
  // call.
  auto keep = shared_from_this();
  const auto targets = targets_;
  for (const auto& [target, action] : targets) {
    if (action) action(*this);
  }
}

void GestureRecognizer::fail() {
  if (state_ == GestureRecognizerState::Failed) return;
  // Set before the window is told, so that whoever waits on this recognizer no longer finds it
  // Possible. Targets are not called for a failure, and a repeated call returns above without
  // telling the window again.
  state_ = GestureRecognizerState::Failed;
  pending_.reset();
  if (Window* window = windowOfView()) window->recognizerFailed(this);
}

void GestureRecognizer::setState(GestureRecognizerState state) {
  auto keep = shared_from_this();
  if (state == GestureRecognizerState::Failed) {
    // Failure has meaning only before the gesture starts; from Began or Changed the request is
    // ignored, which is why endContinuous() picks a different state there.
    if (state_ == GestureRecognizerState::Possible) fail();
    return;
  }
  // Discrete gestures go straight from Possible to Ended, so Ended counts as a start too and
  // passes the same checks as Began.
  const bool starting = state_ == GestureRecognizerState::Possible &&
                        (state == GestureRecognizerState::Began || state == GestureRecognizerState::Ended);
  if (starting) {
    // The state stays Possible and only the wish is remembered. A caller that needs to know
    // whether the gesture really began must therefore read the state afterwards.
    if (requirementsPending()) {
      pending_ = state;
      return;
    }
    pending_.reset();
    // The recognizer's own check comes first, and the delegate is asked only if it agrees. A
    // refusal is a failure, which also frees recognizers waiting on this one.
    bool begin = !shouldBegin_ || shouldBegin_(*this);
    if (begin) {
      if (auto d = delegate()) begin = d->gestureRecognizerShouldBegin(*this);
    }
    if (!begin) {
      fail();
      return;
    }
    state_ = state;
    if (Window* window = windowOfView()) window->recognizerRecognized(this);
    announce();
    return;
  }
  if (state_ == GestureRecognizerState::Possible) {
    // Changed, Cancelled from Possible mean nothing; a pending recognition is dropped.
    if (state == GestureRecognizerState::Cancelled) fail();
    return;
  }
  // Finished states stick until resetAll(). A pan that ended because one finger lifted may still
  // get moves from the others, and their Changed requests stop here.
  if (isFinished()) return;
  // Changed is announced again on each request, even from Changed, so targets hear every move.
  state_ = state;
  announce();
}

// Ends a gesture whichever way fits: one that never began fails silently, one that did tells its
// targets.
void GestureRecognizer::endContinuous(bool cancelled) {
  if (state_ == GestureRecognizerState::Possible) {
    setState(GestureRecognizerState::Failed);
  } else {
    setState(cancelled ? GestureRecognizerState::Cancelled : GestureRecognizerState::Ended);
  }
}

void GestureRecognizer::resetAll() {
  // Disarms blocks scheduled by runAfter() for the finished sequence before the state becomes
  // Possible again.
  ++generation_;
  state_ = GestureRecognizerState::Possible;
  pending_.reset();
  touches_.clear();
  reset();
}

// ---- tap

std::shared_ptr<TapGestureRecognizer> TapGestureRecognizer::create(const void* target, Action action) {
  return make<TapGestureRecognizer>(target, std::move(action));
}

void TapGestureRecognizer::touchesBegan(const std::vector<Touch*>&) {
  // An earlier tap left a timer that fails the recognizer; it must not fire while this tap is in
  // progress.
  if (taps_ > 0) cancelDelayed();
  const auto active = activeTouches();
  if (fingersThisTap_ == 0) tapStart_ = Centroid(active);
  // Keeps the most fingers down at once, so a two-finger tap whose fingers lift one after the
  // other still counts as two.
  fingersThisTap_ = std::max(fingersThisTap_, active.size());
  if (static_cast<int>(active.size()) > touchesRequired_) setState(GestureRecognizerState::Failed);
}

void TapGestureRecognizer::touchesMoved(const std::vector<Touch*>& touches) {
  for (Touch* t : touches) {
    // The first test catches a jump within one event, the second a slow drift of the fingers'
    // middle away from where the tap started.
    if (Distance(t->locationInView(nullptr), t->previousLocationInView(nullptr)) > kAllowableMovement ||
        Distance(Centroid(activeTouches()), tapStart_) > kAllowableMovement) {
      setState(GestureRecognizerState::Failed);
      return;
    }
  }
}

void TapGestureRecognizer::touchesEnded(const std::vector<Touch*>&) {
  // The tap is judged only when the last finger lifts.
  if (!activeTouches().empty()) return;
  if (static_cast<int>(fingersThisTap_) != touchesRequired_) {
    setState(GestureRecognizerState::Failed);
    return;
  }
  // Zero makes the next touchesBegan() take a fresh start point and finger count, while taps_
  // carries on.
  fingersThisTap_ = 0;
  // With two taps required, the first lift makes taps_ 1 and starts the timer below; the second
  // makes it 2 and recognizes.
  if (++taps_ >= tapsRequired_) {
    setState(GestureRecognizerState::Ended);
    return;
  }
  // The next tap must come soon.
  runAfter(kMaximumTapInterval, [this] { setState(GestureRecognizerState::Failed); });
}

void TapGestureRecognizer::touchesCancelled(const std::vector<Touch*>&) { setState(GestureRecognizerState::Failed); }

void TapGestureRecognizer::reset() {
  taps_ = 0;
  fingersThisTap_ = 0;
}

// ---- long press

std::shared_ptr<LongPressGestureRecognizer> LongPressGestureRecognizer::create(const void* target, Action action) {
  return make<LongPressGestureRecognizer>(target, std::move(action));
}

void LongPressGestureRecognizer::touchesBegan(const std::vector<Touch*>& touches) {
  // Once the press has begun, further fingers neither fail it nor restart the timing.
  if (state() != GestureRecognizerState::Possible) return;
  if (static_cast<int>(activeTouches().size()) > touchesRequired_) {
    setState(GestureRecognizerState::Failed);
    return;
  }
  if (static_cast<int>(activeTouches().size()) == touchesRequired_) {
    pressedAt_.reset();
    // The hold counts from the last of these fingers to land: stamps 1.00 and 1.02 give 1.02.
    // value_or() lets the first touch stand as its own starting maximum.
    for (const Touch* touch : touches) pressedAt_ = std::max(pressedAt_.value_or(touch->timestamp()), touch->timestamp());
    runAfter(minimumPressDuration_, [this] {
      // The generation check covers only a reset, so the state and finger count are tested again:
      // the press may have failed since the timer was set.
      if (state() == GestureRecognizerState::Possible && static_cast<int>(activeTouches().size()) == touchesRequired_) {
        setState(GestureRecognizerState::Began);
      }
    });
  }
}

void LongPressGestureRecognizer::touchesMoved(const std::vector<Touch*>&) {
  if (state() == GestureRecognizerState::Possible) {
    // Movement matters only before the press begins; afterwards any distance is reported as
    // Changed.
    if (Distance(locationInView(nullptr), startLocationInView(nullptr)) > allowableMovement_) {
      setState(GestureRecognizerState::Failed);
    }
  } else {
    setState(GestureRecognizerState::Changed);
  }
}

void LongPressGestureRecognizer::touchesEnded(const std::vector<Touch*>& touches) {
  if (state() == GestureRecognizerState::Possible) {
    // A main thread held up handles the press and its lift together, too late for the
    // timer: the hold is measured by when the touches happened, as their source stamped them.
    double liftedAt = -std::numeric_limits<double>::infinity();
    for (const Touch* touch : touches) liftedAt = std::max(liftedAt, touch->timestamp());
    // Pressed at 10.0 and lifted at 10.6 with a minimum of 0.5 is a hold, even if the timer has
    // not run. With no touches liftedAt stays at minus infinity and the test fails.
    if (pressedAt_ && liftedAt - *pressedAt_ >= minimumPressDuration_) {
      setRecognisingOnLift(true);
      setState(GestureRecognizerState::Began);
      setRecognisingOnLift(false);
      // Began may have been refused or held back; Ended follows only if it took effect, so targets
      // get the two as a pair.
      if (state() == GestureRecognizerState::Began) setState(GestureRecognizerState::Ended);
      return;
    }
    setState(GestureRecognizerState::Failed);
  } else if (activeTouches().empty()) {
    setState(GestureRecognizerState::Ended);
  }
}

void LongPressGestureRecognizer::touchesCancelled(const std::vector<Touch*>&) { endContinuous(true); }

// ---- pan

std::shared_ptr<PanGestureRecognizer> PanGestureRecognizer::create(const void* target, Action action) {
  return make<PanGestureRecognizer>(target, std::move(action));
}

void PanGestureRecognizer::sample(double now) {
  // Records centroid_ as it stands, so callers update it first. With samples at 0, 0.05, 0.12 and
  // 0.16, the first is dropped, because 0.05 already lies more than 0.1 before the end.
  samples_.emplace_back(now, centroid_);
  // Keep the window of the velocity plus the sample just before it.
  while (samples_.size() > 2 && now - samples_[1].first > 0.1) samples_.erase(samples_.begin());
}

void PanGestureRecognizer::touchesBegan(const std::vector<Touch*>& touches) {
  const auto active = activeTouches();
  const Point c = Centroid(active);
  // Too many fingers fail the pan only before it begins; later ones just join in.
  if (state() == GestureRecognizerState::Possible && active.size() > maxTouches_) {
    setState(GestureRecognizerState::Failed);
    return;
  }
  // With origin 80 and centroid 100, a second finger that moves the centroid to 140 shifts the
  // origin to 120, and the translation stays 20. Two fingers landing together also take the second
  // branch: reset() zeroed both points, so the origin becomes c.
  if (active.size() == 1 && samples_.empty()) {
    origin_ = c;
  } else {
    // Another finger moves the centroid; the translation must not jump.
    origin_ = {origin_.x + (c.x - centroid_.x), origin_.y + (c.y - centroid_.y)};
    samples_.clear();
  }
  centroid_ = c;
  sample(TouchTime(touches));
}

void PanGestureRecognizer::touchesMoved(const std::vector<Touch*>& touches) {
  const auto active = activeTouches();
  centroid_ = Centroid(active);
  sample(TouchTime(touches));
  if (state() == GestureRecognizerState::Possible) {
    // A wrong finger count only waits, since more fingers may land or lift.
    if (active.size() < minTouches_ || active.size() > maxTouches_) return;
    // The origin is not moved when the pan begins, so the first translation already includes the
    // distance needed to start.
    if (Distance(centroid_, origin_) >= kHysteresis) setState(GestureRecognizerState::Began);
  } else {
    setState(GestureRecognizerState::Changed);
  }
}

void PanGestureRecognizer::touchesEnded(const std::vector<Touch*>& touches) {
  const auto active = activeTouches();
  if (active.empty()) {
    endContinuous(false);
    return;
  }
  const Point c = Centroid(active);
  // Shifts the origin with the centroid as in touchesBegan(), using the old centroid_ before it is
  // replaced. The samples are cleared so that the jump does not count as velocity.
  origin_ = {origin_.x + (c.x - centroid_.x), origin_.y + (c.y - centroid_.y)};
  centroid_ = c;
  samples_.clear();
  sample(TouchTime(touches));
  // Falling below the minimum ends a running pan even while other fingers stay down.
  if (state() != GestureRecognizerState::Possible && active.size() < minTouches_) {
    setState(GestureRecognizerState::Ended);
  }
}

void PanGestureRecognizer::touchesCancelled(const std::vector<Touch*>&) { endContinuous(true); }

void PanGestureRecognizer::reset() {
  samples_.clear();
  origin_ = centroid_ = {};
}

Point PanGestureRecognizer::translationInView(const View* view) const {
  return VectorInView({centroid_.x - origin_.x, centroid_.y - origin_.y}, view);
}

void PanGestureRecognizer::setTranslation(Point translation, const View* view) {
  Point t = translation;
  if (view) {
    // Back from the view's coordinates to the window's.
    const Point a = view->convertPointToView({0, 0}, nullptr);
    const Point b = view->convertPointToView(translation, nullptr);
    t = {b.x - a.x, b.y - a.y};
  }
  // The origin moves and the fingers' position stays: a translation of zero puts the origin on the
  // centroid, so later readings count from here.
  origin_ = {centroid_.x - t.x, centroid_.y - t.y};
  // The velocity starts again from here, on the clock the touches keep.
  const double at = samples_.empty() ? ns::Clock::current()->now() : samples_.back().first;
  samples_.clear();
  // A single sample makes velocityInView() return zero until the next move.
  sample(at);
}

Point PanGestureRecognizer::velocityInView(const View* view) const {
  if (samples_.size() < 2) return {};
  const auto& last = samples_.back();
  // The oldest sample no more than 0.1 s before the last, or the one just before that
  // window when nothing lies inside it.
  size_t first = samples_.size() - 2;
  // With samples at 0.05, 0.12 and 0.16, the first is 0.11 before the last and is passed over, so
  // the speed is taken over 0.04. The 1e-9 absorbs rounding: 0.4 - 0.3 comes out slightly above
  // 0.1.
  for (size_t i = 0; i + 1 < samples_.size(); ++i) {
    if (last.first - samples_[i].first <= 0.1 + 1e-9) {
      first = i;
      break;
    }
  }
  const double dt = last.first - samples_[first].first;
  // Samples with equal stamps give no speed rather than a division by zero.
  if (dt <= 0) return {};
  return VectorInView(
      {(last.second.x - samples_[first].second.x) / dt, (last.second.y - samples_[first].second.y) / dt}, view);
}

// ---- swipe

std::shared_ptr<SwipeGestureRecognizer> SwipeGestureRecognizer::create(const void* target, Action action) {
  return make<SwipeGestureRecognizer>(target, std::move(action));
}

void SwipeGestureRecognizer::touchesBegan(const std::vector<Touch*>& touches) {
  if (static_cast<int>(activeTouches().size()) > touchesRequired_) {
    setState(GestureRecognizerState::Failed);
    return;
  }
  // Runs for every finger that lands, so a further finger restarts both the time and the distance.
  startTime_ = TouchTime(touches);
  // The fingers move together: the swipe is the way their middle goes, whatever their
  // spread.
  startCentroid_ = Centroid(activeTouches());
}

void SwipeGestureRecognizer::touchesMoved(const std::vector<Touch*>& touches) {
  if (state() != GestureRecognizerState::Possible) return;
  if (TouchTime(touches) - startTime_ > kMaximumDuration) {
    setState(GestureRecognizerState::Failed);
    return;
  }
  const Point now = Centroid(activeTouches());
  const double dx = now.x - startCentroid_.x, dy = now.y - startCentroid_.y;
  const double along = std::max(std::fabs(dx), std::fabs(dy));
  if (along < kMinimumDistance) return;
  uint32_t moved = 0;
  // The larger axis decides, with a tie going to horizontal; y grows downward, so a positive dy is
  // Down.
  if (std::fabs(dx) >= std::fabs(dy)) {
    moved = dx > 0 ? SwipeGestureRecognizerDirectionRight : SwipeGestureRecognizerDirectionLeft;
  } else {
    moved = dy > 0 ? SwipeGestureRecognizerDirectionDown : SwipeGestureRecognizerDirectionUp;
  }
  const double across = std::min(std::fabs(dx), std::fabs(dy));
  // Decided once, at the first move past the minimum distance. There dx 60 and dy 20 pass as
  // Right, since 20 is under half of 60, while dy 35 fails. direction_ is a bit mask and may
  // accept several ways.
  if ((moved & direction_) && across < along / 2 && static_cast<int>(activeTouches().size()) == touchesRequired_) {
    setState(GestureRecognizerState::Ended);
  } else {
    setState(GestureRecognizerState::Failed);
  }
}

void SwipeGestureRecognizer::touchesEnded(const std::vector<Touch*>&) {
  if (state() == GestureRecognizerState::Possible) setState(GestureRecognizerState::Failed);
}

void SwipeGestureRecognizer::touchesCancelled(const std::vector<Touch*>&) { setState(GestureRecognizerState::Failed); }

// ---- pinch

std::shared_ptr<PinchGestureRecognizer> PinchGestureRecognizer::create(const void* target, Action action) {
  return make<PinchGestureRecognizer>(target, std::move(action));
}

double PinchGestureRecognizer::distance() const {
  const auto active = activeTouches();
  // Zero means no usable spread, and touchesMoved() ignores moves while startDistance_ is zero,
  // which keeps it from dividing by zero.
  if (active.size() < 2) return 0;
  return Distance(active[0]->locationInView(nullptr), active[1]->locationInView(nullptr));
}

void PinchGestureRecognizer::setScale(double scale) {
  // Makes the present spread the new reference: set to 1 with fingers 200 apart, a spread of 300
  // then reads 1.5.
  scaleBase_ = scale;
  startDistance_ = distance();
  scale_ = scale;
}

void PinchGestureRecognizer::touchesBegan(const std::vector<Touch*>& touches) {
  if (activeTouches().size() == 2) {
    startDistance_ = distance();
    scaleBase_ = scale_;
    lastTime_ = TouchTime(touches);
  }
}

void PinchGestureRecognizer::touchesMoved(const std::vector<Touch*>& touches) {
  if (activeTouches().size() != 2 || startDistance_ <= 0) return;
  const double d = distance();
  const double now = TouchTime(touches);
  const double scale = scaleBase_ * d / startDistance_;
  // Must run before scale_ is replaced: from 1.5 to 1.6 in 0.05 s is 2 per second. An equal stamp
  // keeps the previous velocity.
  if (now > lastTime_) velocity_ = (scale - scale_) / (now - lastTime_);
  lastTime_ = now;
  if (state() == GestureRecognizerState::Possible) {
    // The threshold is on finger distance, not on scale, and scale_ stays unchanged until it is
    // passed.
    if (std::fabs(d - startDistance_) < kHysteresis) return;
    scale_ = scale;
    setState(GestureRecognizerState::Began);
  } else {
    scale_ = scale;
    setState(GestureRecognizerState::Changed);
  }
}

void PinchGestureRecognizer::touchesEnded(const std::vector<Touch*>&) {
  if (activeTouches().size() >= 2) return;
  endContinuous(false);
}

void PinchGestureRecognizer::touchesCancelled(const std::vector<Touch*>&) { endContinuous(true); }

void PinchGestureRecognizer::reset() {
  startDistance_ = 0;
  scale_ = scaleBase_ = 1;
  velocity_ = 0;
}

// ---- rotation

std::shared_ptr<RotationGestureRecognizer> RotationGestureRecognizer::create(const void* target, Action action) {
  return make<RotationGestureRecognizer>(target, std::move(action));
}

double RotationGestureRecognizer::angle() const {
  const auto active = activeTouches();
  if (active.size() < 2) return 0;
  const Point a = active[0]->locationInView(nullptr), b = active[1]->locationInView(nullptr);
  // The direction from the first finger to the second. With y downward, a growing angle turns
  // clockwise on the screen.
  return std::atan2(b.y - a.y, b.x - a.x);
}

void RotationGestureRecognizer::setRotation(double rotation) {
  // Later turns are added to this value, measured from the fingers' present angle.
  rotationBase_ = rotation;
  startAngle_ = angle();
  rotation_ = rotation;
}

void RotationGestureRecognizer::touchesBegan(const std::vector<Touch*>& touches) {
  if (activeTouches().size() == 2) {
    startAngle_ = angle();
    rotationBase_ = rotation_;
    lastTime_ = TouchTime(touches);
  }
}

void RotationGestureRecognizer::touchesMoved(const std::vector<Touch*>& touches) {
  if (activeTouches().size() != 2) return;
  // The angle jumps at ±π, so the difference is brought back into that range: from 3.0 to -3.0 is
  // -6.0 raw, but about 0.28 after adding 2π.
  double turn = angle() - startAngle_;
  while (turn > M_PI) turn -= 2 * M_PI;
  while (turn < -M_PI) turn += 2 * M_PI;
  const double rotation = rotationBase_ + turn;
  const double now = TouchTime(touches);
  if (now > lastTime_) velocity_ = (rotation - rotation_) / (now - lastTime_);
  lastTime_ = now;
  if (state() == GestureRecognizerState::Possible) {
    // Tests the turn rather than the rotation, so a value given through setRotation() cannot start
    // the gesture by itself.
    if (std::fabs(turn) < kHysteresis) return;
    rotation_ = rotation;
    setState(GestureRecognizerState::Began);
  } else {
    rotation_ = rotation;
    setState(GestureRecognizerState::Changed);
  }
}

void RotationGestureRecognizer::touchesEnded(const std::vector<Touch*>&) {
  // Two remaining fingers keep the rotation going; with fewer there is no angle to measure, so it
  // ends, or fails if it never began.
  if (activeTouches().size() >= 2) return;
  endContinuous(false);
}

void RotationGestureRecognizer::touchesCancelled(const std::vector<Touch*>&) { endContinuous(true); }

void RotationGestureRecognizer::reset() {
  startAngle_ = 0;
  rotation_ = rotationBase_ = 0;
  velocity_ = 0;
}

}  // namespace ui
