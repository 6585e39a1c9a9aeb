// Custom presentation transitions: a transitioning delegate hands out an animator (and,
// for dismissals, an interaction controller); the animator moves the views in a real
// context (the container view, the two controllers and their frames) and reports the end
// through completeTransition. An interactive transition stays open until the
// interaction controller finishes or cancels it; PercentDrivenInteractiveTransition is
// the usual one, driven by a gesture's progress.
//
// Thread safety: main thread only.
#pragma once

#include <functional>
#include <memory>

#include "platform/ui/Geometry.h"

namespace ui {

class View;
class ViewController;
class ViewControllerAnimatedTransitioning;

enum class TransitionContextKey { From, To };

class TransitionContext : public std::enable_shared_from_this<TransitionContext> {
 public:
  // The view the transition happens in (the window), or null off screen.
  std::shared_ptr<View> containerView() const { return container_.lock(); }
  std::shared_ptr<ViewController> viewControllerForKey(TransitionContextKey key) const;
  std::shared_ptr<View> viewForKey(TransitionContextKey key) const;
  // Where the controller's view starts and ends; empty when it has no say.
  Rect initialFrameForViewController(const ViewController* controller) const;
  Rect finalFrameForViewController(const ViewController* controller) const;
  bool isAnimated() const { return animated_; }
  bool isInteractive() const { return interactive_; }
  bool transitionWasCancelled() const { return cancelled_; }
  double percentComplete() const { return percent_; }
  std::shared_ptr<ViewControllerAnimatedTransitioning> animator() const { return animator_; }

  // For interaction controllers.
  void updateInteractiveTransition(double percentComplete);
  // Runs the animator to the end; it completes the transition.
  void finishInteractiveTransition();
  // Puts the views back and completes the transition as not done.
  void cancelInteractiveTransition();

  // The animator's report; only the first call counts.
  void completeTransition(bool didComplete);

 private:
  friend class ViewController;
  std::weak_ptr<View> container_;
  std::shared_ptr<ViewController> from_, to_;
  Rect fromInitial_, toFinal_;
  bool animated_ = false;
  bool interactive_ = false;
  bool cancelled_ = false;
  bool completed_ = false;
  double percent_ = 0;
  std::shared_ptr<ViewControllerAnimatedTransitioning> animator_;
  std::function<void(bool)> onComplete_;
};

class ViewControllerAnimatedTransitioning {
 public:
  virtual ~ViewControllerAnimatedTransitioning() = default;
  virtual double transitionDuration(const TransitionContext* context) const = 0;
  // Must end with context->completeTransition(...).
  virtual void animateTransition(std::shared_ptr<TransitionContext> context) = 0;
  virtual void animationEnded(bool /*transitionCompleted*/) {}
};

class ViewControllerInteractiveTransitioning {
 public:
  virtual ~ViewControllerInteractiveTransitioning() = default;
  virtual void startInteractiveTransition(std::shared_ptr<TransitionContext> context) = 0;
};

// Progress reported by a gesture: update(percent), then finish() or cancel().
class PercentDrivenInteractiveTransition : public ViewControllerInteractiveTransitioning {
 public:
  static std::shared_ptr<PercentDrivenInteractiveTransition> create();
  void startInteractiveTransition(std::shared_ptr<TransitionContext> context) override;
  // Clamped to 0...1.
  void updateInteractiveTransition(double percentComplete);
  void finishInteractiveTransition();
  void cancelInteractiveTransition();
  double percentComplete() const { return percent_; }
  // Whether a transition is open.
  bool isInteractive() const { return context_ != nullptr; }

 private:
  std::shared_ptr<TransitionContext> context_;
  double percent_ = 0;
};

class ViewControllerTransitioningDelegate {
 public:
  virtual ~ViewControllerTransitioningDelegate() = default;
  virtual std::shared_ptr<ViewControllerAnimatedTransitioning> animationControllerForPresentedController(
      ViewController* /*presented*/, ViewController* /*presenting*/, ViewController* /*source*/) {
    return nullptr;
  }
  virtual std::shared_ptr<ViewControllerAnimatedTransitioning> animationControllerForDismissedController(
      ViewController* /*dismissed*/) {
    return nullptr;
  }
  virtual std::shared_ptr<ViewControllerInteractiveTransitioning> interactionControllerForPresentation(
      ViewControllerAnimatedTransitioning* /*animator*/) {
    return nullptr;
  }
  virtual std::shared_ptr<ViewControllerInteractiveTransitioning> interactionControllerForDismissal(
      ViewControllerAnimatedTransitioning* /*animator*/) {
    return nullptr;
  }
};

}  // namespace ui
