// Touches and the gesture recognisers that watch them. The window hit-tests each new
// touch, then offers it to the recognisers of the hit view and of its ancestors; the
// view itself gets the touch too unless a recogniser that cancels touches in its view
// recognises first.
//
// A recogniser starts Possible. A discrete one (tap, swipe) goes to Ended (recognised) or
// Failed; a continuous one (long press, pan, pinch, rotation) goes Began, Changed…, then
// Ended or Cancelled, or fails before beginning. Its targets hear every change except to
// Failed. When one recogniser recognises, the others watching the same touches fail
// unless a delegate lets them recognise simultaneously; a recogniser that requires
// another to fail waits, recognised but unannounced, until the other fails, and fails
// itself if the other recognises. Once the touches are gone, finished recognisers go
// back to Possible (reset).
//
// Times come from ns::Clock, so under a virtual clock every gesture is deterministic.
//
// Ownership: the view holds its recognisers; a recogniser knows its view by a raw
// pointer that the view clears. Delegates, required recognisers and targets are weak
// or identity-only.
//
// Thread safety: main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Geometry.h"

namespace ui {

class View;
class Window;

enum class TouchPhase { Began, Moved, Stationary, Ended, Cancelled };

// One finger on the screen, from touch-down to lift-off. Locations are kept in window
// coordinates.
class Touch {
 public:
  // For event sources (the window's host, the test touch driver).
  static std::shared_ptr<Touch> create(Point windowLocation, double timestamp, int tapCount = 1);
  void update(TouchPhase phase, Point windowLocation, double timestamp);

  Point locationInView(const View* view) const;  // null: the window
  Point previousLocationInView(const View* view) const;
  TouchPhase phase() const { return phase_; }
  double timestamp() const { return timestamp_; }
  int tapCount() const { return tapCount_; }
  // The view hit when the touch began.
  std::shared_ptr<View> view() const { return view_.lock(); }

 private:
  friend class Window;
  Touch() = default;
  Point location_, previous_;
  TouchPhase phase_ = TouchPhase::Began;
  double timestamp_ = 0;
  int tapCount_ = 1;
  std::weak_ptr<View> view_;
};

enum class GestureRecognizerState { Possible, Began, Changed, Ended, Cancelled, Failed, Recognized = Ended };

const char* GestureRecognizerStateName(GestureRecognizerState state);

class GestureRecognizer;

class GestureRecognizerDelegate {
 public:
  virtual ~GestureRecognizerDelegate() = default;
  virtual bool gestureRecognizerShouldBegin(GestureRecognizer&) { return true; }
  virtual bool shouldReceiveTouch(GestureRecognizer&, const Touch&) { return true; }
  virtual bool shouldRecognizeSimultaneouslyWith(GestureRecognizer&, GestureRecognizer& /*other*/) { return false; }
  virtual bool shouldRequireFailureOf(GestureRecognizer&, GestureRecognizer& /*other*/) { return false; }
  virtual bool shouldBeRequiredToFailBy(GestureRecognizer&, GestureRecognizer& /*other*/) { return false; }
};

class GestureRecognizer : public std::enable_shared_from_this<GestureRecognizer> {
 public:
  using Action = std::function<void(GestureRecognizer&)>;
  // A plain recogniser never recognises; subclasses do.
  GestureRecognizer() = default;
  virtual ~GestureRecognizer();
  GestureRecognizer(const GestureRecognizer&) = delete;
  GestureRecognizer& operator=(const GestureRecognizer&) = delete;

  virtual std::string className() const { return "GestureRecognizer"; }

  // The view it is attached to, or null.
  std::shared_ptr<View> view() const;
  bool isEnabled() const { return enabled_; }
  // Disabling a recogniser in progress cancels it.
  void setEnabled(bool enabled);
  GestureRecognizerState state() const { return state_; }

  // Identity-based: one registration per (target, action) pair as added; removeTarget
  // with null removes all.
  void addTarget(const void* target, Action action);
  void removeTarget(const void* target);

  std::shared_ptr<GestureRecognizerDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<GestureRecognizerDelegate> delegate) { delegate_ = std::move(delegate); }
  // A single should-begin answer, for owners that need no full delegate.
  void setShouldBegin(std::function<bool(GestureRecognizer&)> shouldBegin) { shouldBegin_ = std::move(shouldBegin); }

  // This recogniser recognises only once `other` has failed.
  void requireGestureRecognizerToFail(const std::shared_ptr<GestureRecognizer>& other);

  bool cancelsTouchesInView() const { return cancelsTouchesInView_; }
  void setCancelsTouchesInView(bool cancels) { cancelsTouchesInView_ = cancels; }

  // The centroid of the touches it tracks (or tracked last).
  Point locationInView(const View* view) const;
  size_t numberOfTouches() const { return touches_.size(); }
  Point locationOfTouch(size_t index, const View* view) const;
  // Where the first touch of the current sequence came down.
  Point startLocationInView(const View* view) const;

  // Touch handling of subclasses.
  virtual void touchesBegan(const std::vector<Touch*>& touches);
  virtual void touchesMoved(const std::vector<Touch*>& touches);
  virtual void touchesEnded(const std::vector<Touch*>& touches);
  virtual void touchesCancelled(const std::vector<Touch*>& touches);
  // Back to the initial values after a gesture.
  virtual void reset() {}

 protected:
  template <class T>
  static std::shared_ptr<T> make(const void* target, Action action) {
    std::shared_ptr<T> recognizer(new T());
    if (action) recognizer->addTarget(target, std::move(action));
    return recognizer;
  }
  void setState(GestureRecognizerState state);
  // The tracked touches that are still down.
  std::vector<Touch*> activeTouches() const;
  // Recognition that happens on the lift of the touches takes the lifted ones from the view.
  void setRecognisingOnLift(bool onLift) { recognisingOnLift_ = onLift; }
  // A block for later that runs only while this recogniser lives and no reset came
  // between.
  void runAfter(double seconds, std::function<void()> block);
  // Whether the recogniser, still possible with no touch down, waits for more (a tap
  // for its next); others fail once their touches are gone.
  virtual bool awaitsMoreTouches() const { return false; }
  // A continuous gesture's touches are gone: Ended (or Cancelled) once begun, else Failed.
  void endContinuous(bool cancelled);
  // Drops the blocks runAfter scheduled.
  void cancelDelayed() { ++generation_; }

 private:
  friend class View;
  friend class Window;
  bool isFinished() const;
  bool requirementsPending() const;
  bool allowsSimultaneous(GestureRecognizer& other);
  bool requiresFailureOf(GestureRecognizer& other);
  void announce();
  void fail();
  void resetAll();
  Window* windowOfView() const;

  View* view_ = nullptr;
  bool enabled_ = true;
  GestureRecognizerState state_ = GestureRecognizerState::Possible;
  std::optional<GestureRecognizerState> pending_;
  std::vector<std::pair<const void*, Action>> targets_;
  std::weak_ptr<GestureRecognizerDelegate> delegate_;
  std::function<bool(GestureRecognizer&)> shouldBegin_;
  std::vector<std::weak_ptr<GestureRecognizer>> required_;
  bool cancelsTouchesInView_ = true;
  // Recognising on the lift of its touches: the lifted ones are taken from the view too.
  bool recognisingOnLift_ = false;
  std::vector<std::shared_ptr<Touch>> touches_;
  Point lastLocation_;  // window coordinates
  Point startLocation_;
  uint64_t generation_ = 0;
};

class TapGestureRecognizer : public GestureRecognizer {
 public:
  static std::shared_ptr<TapGestureRecognizer> create(const void* target = nullptr, Action action = {});
  std::string className() const override { return "TapGestureRecognizer"; }
  int numberOfTapsRequired() const { return tapsRequired_; }
  void setNumberOfTapsRequired(int taps) { tapsRequired_ = taps; }
  int numberOfTouchesRequired() const { return touchesRequired_; }
  void setNumberOfTouchesRequired(int touches) { touchesRequired_ = touches; }
  // The longest wait for the next tap, and how far a finger may wander.
  static constexpr double kMaximumTapInterval = 0.35;
  static constexpr double kAllowableMovement = 10;

  void touchesBegan(const std::vector<Touch*>& touches) override;
  void touchesMoved(const std::vector<Touch*>& touches) override;
  void touchesEnded(const std::vector<Touch*>& touches) override;
  void touchesCancelled(const std::vector<Touch*>& touches) override;
  void reset() override;

 protected:
  bool awaitsMoreTouches() const override { return taps_ > 0; }

 private:
  int tapsRequired_ = 1;
  int touchesRequired_ = 1;
  int taps_ = 0;
  size_t fingersThisTap_ = 0;
  Point tapStart_;
};

class LongPressGestureRecognizer : public GestureRecognizer {
 public:
  static std::shared_ptr<LongPressGestureRecognizer> create(const void* target = nullptr, Action action = {});
  std::string className() const override { return "LongPressGestureRecognizer"; }
  double minimumPressDuration() const { return minimumPressDuration_; }
  void setMinimumPressDuration(double seconds) { minimumPressDuration_ = seconds; }
  double allowableMovement() const { return allowableMovement_; }
  void setAllowableMovement(double points) { allowableMovement_ = points; }
  int numberOfTouchesRequired() const { return touchesRequired_; }
  void setNumberOfTouchesRequired(int touches) { touchesRequired_ = touches; }

  void touchesBegan(const std::vector<Touch*>& touches) override;
  void touchesMoved(const std::vector<Touch*>& touches) override;
  void touchesEnded(const std::vector<Touch*>& touches) override;
  void touchesCancelled(const std::vector<Touch*>& touches) override;
  void reset() override { pressedAt_.reset(); }

 private:
  friend class GestureRecognizer;
  double minimumPressDuration_ = 0.5;
  double allowableMovement_ = 10;
  int touchesRequired_ = 1;
  std::optional<double> pressedAt_;  // the stamp of the touch that completed the press
};

class PanGestureRecognizer : public GestureRecognizer {
 public:
  static std::shared_ptr<PanGestureRecognizer> create(const void* target = nullptr, Action action = {});
  std::string className() const override { return "PanGestureRecognizer"; }
  size_t minimumNumberOfTouches() const { return minTouches_; }
  void setMinimumNumberOfTouches(size_t touches) { minTouches_ = touches; }
  size_t maximumNumberOfTouches() const { return maxTouches_; }
  void setMaximumNumberOfTouches(size_t touches) { maxTouches_ = touches; }
  // The movement of the touches' centroid since the gesture started (or since the last
  // setTranslation), in the view's coordinates (null: the window's).
  Point translationInView(const View* view) const;
  void setTranslation(Point translation, const View* view);
  // Points per second, over the last 0.1 s.
  Point velocityInView(const View* view) const;
  // How far the touches travel before a pan begins.
  static constexpr double kHysteresis = 10;

  void touchesBegan(const std::vector<Touch*>& touches) override;
  void touchesMoved(const std::vector<Touch*>& touches) override;
  void touchesEnded(const std::vector<Touch*>& touches) override;
  void touchesCancelled(const std::vector<Touch*>& touches) override;
  void reset() override;

 private:
  friend class GestureRecognizer;
  void sample(double at);
  size_t minTouches_ = 1;
  size_t maxTouches_ = SIZE_MAX;
  Point origin_;  // window coordinates; translation = centroid - origin
  Point centroid_;
  std::vector<std::pair<double, Point>> samples_;
};

enum SwipeGestureRecognizerDirection : uint32_t {
  SwipeGestureRecognizerDirectionRight = 1 << 0,
  SwipeGestureRecognizerDirectionLeft = 1 << 1,
  SwipeGestureRecognizerDirectionUp = 1 << 2,
  SwipeGestureRecognizerDirectionDown = 1 << 3,
};

class SwipeGestureRecognizer : public GestureRecognizer {
 public:
  static std::shared_ptr<SwipeGestureRecognizer> create(const void* target = nullptr, Action action = {});
  std::string className() const override { return "SwipeGestureRecognizer"; }
  uint32_t direction() const { return direction_; }
  void setDirection(uint32_t direction) { direction_ = direction; }
  int numberOfTouchesRequired() const { return touchesRequired_; }
  void setNumberOfTouchesRequired(int touches) { touchesRequired_ = touches; }
  // The distance and the time a swipe must cover and stay within.
  static constexpr double kMinimumDistance = 50;
  static constexpr double kMaximumDuration = 0.5;

  void touchesBegan(const std::vector<Touch*>& touches) override;
  void touchesMoved(const std::vector<Touch*>& touches) override;
  void touchesEnded(const std::vector<Touch*>& touches) override;
  void touchesCancelled(const std::vector<Touch*>& touches) override;

 private:
  uint32_t direction_ = SwipeGestureRecognizerDirectionRight;
  int touchesRequired_ = 1;
  double startTime_ = 0;
  Point startCentroid_;  // window coordinates
};

// Two touches: scale is the distance between them over the distance when they came down.
class PinchGestureRecognizer : public GestureRecognizer {
 public:
  static std::shared_ptr<PinchGestureRecognizer> create(const void* target = nullptr, Action action = {});
  std::string className() const override { return "PinchGestureRecognizer"; }
  double scale() const { return scale_; }
  void setScale(double scale);
  // Scale per second over the last move.
  double velocity() const { return velocity_; }
  // How much the distance must change before a pinch begins.
  static constexpr double kHysteresis = 8;

  void touchesBegan(const std::vector<Touch*>& touches) override;
  void touchesMoved(const std::vector<Touch*>& touches) override;
  void touchesEnded(const std::vector<Touch*>& touches) override;
  void touchesCancelled(const std::vector<Touch*>& touches) override;
  void reset() override;

 private:
  double distance() const;
  double startDistance_ = 0;
  double scale_ = 1;
  double scaleBase_ = 1;
  double velocity_ = 0;
  double lastTime_ = 0;
};

// Two touches: rotation is the turn of the line between them in radians, clockwise on
// screen.
class RotationGestureRecognizer : public GestureRecognizer {
 public:
  static std::shared_ptr<RotationGestureRecognizer> create(const void* target = nullptr, Action action = {});
  std::string className() const override { return "RotationGestureRecognizer"; }
  double rotation() const { return rotation_; }
  void setRotation(double rotation);
  double velocity() const { return velocity_; }
  static constexpr double kHysteresis = 0.1;  // radians

  void touchesBegan(const std::vector<Touch*>& touches) override;
  void touchesMoved(const std::vector<Touch*>& touches) override;
  void touchesEnded(const std::vector<Touch*>& touches) override;
  void touchesCancelled(const std::vector<Touch*>& touches) override;
  void reset() override;

 private:
  double angle() const;
  double startAngle_ = 0;
  double rotation_ = 0;
  double rotationBase_ = 0;
  double velocity_ = 0;
  double lastTime_ = 0;
};

}  // namespace ui
