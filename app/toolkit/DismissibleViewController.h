// A screen presented over the map with the pop-in animation that the user closes by
// dragging it down: past 80 points of downward drag the dismissal starts and follows the
// finger; letting go while moving down finishes it, anything else springs the screen
// back. Drags that begin in the 50-point strip at the right edge are left alone.
//
// The controller is its own transitioning delegate and its drag recogniser's delegate.
//
// Thread safety: main thread only.
#pragma once

#include <memory>
#include <string>

#include "app/toolkit/OVViewController.h"
#include "platform/ui/Transition.h"

// What the two dismissible containers share: the should-begin rule of their drag
// recognisers and the closing drag itself.
namespace dismissible {
inline constexpr double kRightEdgeStrip = 50;
// Whether a drag may begin on the controller's view: not at the right edge, and
// mostly downward.
bool shouldBegin(ui::GestureRecognizer& recognizer, const ui::View& view);
// The dismissal's progress for a drag of d points (window coordinates), past the
// threshold T, in a window of the given height.
double fraction(double d, double threshold, double windowHeight);
// The pop-in animator for a controller presented in the custom style; none for the
// platform's own animations.
std::shared_ptr<ui::ViewControllerAnimatedTransitioning> popInAnimatorFor(const ui::ViewController* controller);
// The height of the window the view is in, else the view's own height.
double windowHeight(const ui::View& view);
}  // namespace dismissible

class DismissibleViewController : public OVViewController,
                                  public ui::ViewControllerTransitioningDelegate,
                                  public ui::GestureRecognizerDelegate {
 public:
  static constexpr double kDismissThreshold = 80;

  static std::shared_ptr<DismissibleViewController> create();
  std::string className() const override { return "DismissibleViewController"; }

  void viewDidLoad() override;

  // Present while a drag is closing the screen.
  std::shared_ptr<ui::PercentDrivenInteractiveTransition> transition() const { return transition_; }
  std::shared_ptr<ui::PanGestureRecognizer> gestureRecognizer() const { return gestureRecognizer_; }

  void panGestureCallback(ui::GestureRecognizer& recognizer);
  bool gestureRecognizerShouldBegin(ui::GestureRecognizer& recognizer) override;

  std::shared_ptr<ui::ViewControllerAnimatedTransitioning> animationControllerForPresentedController(
      ui::ViewController* presented, ui::ViewController* presenting, ui::ViewController* source) override;
  std::shared_ptr<ui::ViewControllerAnimatedTransitioning> animationControllerForDismissedController(
      ui::ViewController* dismissed) override;
  std::shared_ptr<ui::ViewControllerInteractiveTransitioning> interactionControllerForDismissal(
      ui::ViewControllerAnimatedTransitioning* animator) override;

 protected:
  DismissibleViewController() = default;
  friend class ui::ViewController;
  void initialize() override;

 private:
  void commonInit();
  std::shared_ptr<ui::PercentDrivenInteractiveTransition> transition_;
  std::shared_ptr<ui::PanGestureRecognizer> gestureRecognizer_;
};
