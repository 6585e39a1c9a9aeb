// A navigation stack presented over the map with the pop-in animation that the user
// closes by dragging it down, on its bar or on any pushed screen. A screen that scrolls
// starts closing only once its content has been pulled 120 points past its top, so
// scrolling inside the content never closes it.
//
// The controller is its own transitioning delegate and the delegate of the recognisers it
// adds to pushed screens.
//
// Thread safety: main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/NavigationController.h"
#include "platform/ui/Transition.h"

class DismissibleNavigationController : public ui::NavigationController,
                                        public ui::ViewControllerTransitioningDelegate,
                                        public ui::GestureRecognizerDelegate {
 public:
  static constexpr double kDismissThreshold = 120;

  static std::shared_ptr<DismissibleNavigationController> create(std::shared_ptr<ui::ViewController> root = nullptr);
  std::string className() const override { return "DismissibleNavigationController"; }

  void pushViewController(std::shared_ptr<ui::ViewController> controller, bool animated) override;
  void setViewControllers(std::vector<std::shared_ptr<ui::ViewController>> controllers, bool animated) override;
  // Gives a pushed screen the recognisers that close the stack: one on its scroll view,
  // if it has one, and one on its view unless that view is the scroll view.
  void evaluateViewController(const std::shared_ptr<ui::ViewController>& controller);

  std::shared_ptr<ui::PercentDrivenInteractiveTransition> transition() const { return transition_; }
  // The recogniser on the navigation bar.
  std::shared_ptr<ui::PanGestureRecognizer> barGestureRecognizer() const { return barRecognizer_; }

  void panGestureCallback(ui::GestureRecognizer& recognizer);
  void scrollViewPanGestureCallback(ui::GestureRecognizer& recognizer);
  bool gestureRecognizerShouldBegin(ui::GestureRecognizer& recognizer) override;
  bool shouldRecognizeSimultaneouslyWith(ui::GestureRecognizer& recognizer, ui::GestureRecognizer& other) override;

  std::shared_ptr<ui::ViewControllerAnimatedTransitioning> animationControllerForPresentedController(
      ui::ViewController* presented, ui::ViewController* presenting, ui::ViewController* source) override;
  std::shared_ptr<ui::ViewControllerAnimatedTransitioning> animationControllerForDismissedController(
      ui::ViewController* dismissed) override;
  std::shared_ptr<ui::ViewControllerInteractiveTransitioning> interactionControllerForDismissal(
      ui::ViewControllerAnimatedTransitioning* animator) override;

  ui::StatusBarStyle preferredStatusBarStyle() const override;
  uint32_t supportedInterfaceOrientations() const override;
  bool shouldAutorotate() const override { return true; }

 protected:
  DismissibleNavigationController() = default;
  friend class ui::ViewController;
  void initialize() override;

 private:
  void commonInit();
  // The closing drag's progress and end, once it started.
  void followDrag(ui::GestureRecognizerState state, double d, double v, const ui::View& view);
  // Ends the closing drag: finished when it ended moving down past the threshold.
  void endDrag(bool finish);
  std::shared_ptr<ui::PercentDrivenInteractiveTransition> transition_;
  std::shared_ptr<ui::PanGestureRecognizer> barRecognizer_;
};
