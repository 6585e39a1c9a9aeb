/*
 * Lets the user close a screen by dragging it down, and defines the helpers in the dismissible
 * namespace. The screen makes itself its own transitioning delegate at initialisation and adds its
 * pan recogniser when the view loads. Once a drag passes the threshold, panGestureCallback stores
 * transition_ and then asks the presenting controller to dismiss.
 * interactionControllerForDismissal hands out that same transition_, so the drag controls the
 * dismissal until it ends or is cancelled and the pointer is cleared.
 */
#include "app/toolkit/DismissibleViewController.h"

#include <cmath>

#include "app/toolkit/PopInAnimator.h"
#include "platform/ui/Action.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Window.h"

namespace dismissible {

bool shouldBegin(ui::GestureRecognizer& recognizer, const ui::View& view) {
  const ui::Point location = recognizer.locationInView(&view);
  // In a view 375 points wide, a drag whose location is past x = 325 is refused.
  if (location.x > view.bounds().width() - kRightEdgeStrip) return false;
  auto* pan = dynamic_cast<ui::PanGestureRecognizer*>(&recognizer);
  if (!pan) return false;
  const ui::Point translation = pan->translationInView(&view);
  // A movement of (10, 30) may begin; (30, 10), (20, 20) and any upward movement may not.
  return std::fabs(translation.y) > std::fabs(translation.x) && translation.y > 0;
}

double fraction(double d, double threshold, double windowHeight) {
  // A window no taller than the threshold can only be closed outright.
  if (windowHeight <= threshold) return 1;
  // Progress counts from the threshold, so the screen does not jump when closing starts. With a
  // threshold of 80 and a window height of 880, a drag of 280 gives 200 / 800 = 0.25.
  return (d - threshold) / (windowHeight - threshold);
}

std::shared_ptr<ui::ViewControllerAnimatedTransitioning> popInAnimatorFor(const ui::ViewController* controller) {
  if (controller && controller->modalPresentationStyle() == ui::ModalPresentationStyle::Custom) {
    return PopInAnimator::create();
  }
  return nullptr;
}

double windowHeight(const ui::View& view) {
  if (ui::Window* window = view.window()) return window->bounds().height();
  return view.bounds().height();
}

}  // namespace dismissible

std::shared_ptr<DismissibleViewController> DismissibleViewController::create() {
  return make<DismissibleViewController>();
}

void DismissibleViewController::initialize() {
  OVViewController::initialize();
  commonInit();
}

// Runs from initialize and not from the constructor, because shared_from_this needs an object that
// a shared_ptr already owns.
void DismissibleViewController::commonInit() {
  setTransitioningDelegate(std::dynamic_pointer_cast<ui::ViewControllerTransitioningDelegate>(shared_from_this()));
  // popInAnimatorFor tests for this style; with another one, neither presenting nor dismissing
  // would get the pop-in animator.
  setModalPresentationStyle(ui::ModalPresentationStyle::Custom);
  setModalPresentationCapturesStatusBarAppearance(true);
}

void DismissibleViewController::viewDidLoad() {
  OVViewController::viewDidLoad();
  gestureRecognizer_ =
      ui::PanGestureRecognizer::create(this, ui::action(this, &DismissibleViewController::panGestureCallback));
  gestureRecognizer_->setMaximumNumberOfTouches(1);
  gestureRecognizer_->setDelegate(std::dynamic_pointer_cast<ui::GestureRecognizerDelegate>(shared_from_this()));
  view()->addGestureRecognizer(gestureRecognizer_);
}

void DismissibleViewController::panGestureCallback(ui::GestureRecognizer& recognizer) {
  auto& pan = static_cast<ui::PanGestureRecognizer&>(recognizer);
  std::shared_ptr<ui::View> panView = pan.view();
  if (!panView) return;
  const double d = pan.translationInView(nullptr).y;
  switch (pan.state()) {
    case ui::GestureRecognizerState::Changed:
      if (d > kDismissThreshold && !transition_) {
        // Must be set before the dismissal is requested, since interactionControllerForDismissal
        // returns it. A non-null transition_ also keeps later moves of the same drag from starting
        // a second dismissal.
        transition_ = ui::PercentDrivenInteractiveTransition::create();
        if (auto presenting = presentingViewController()) presenting->dismissViewController(true);
        return;
      }
      if (!transition_) return;
      transition_->updateInteractiveTransition(
          dismissible::fraction(d, kDismissThreshold, dismissible::windowHeight(*panView)));
      break;
    case ui::GestureRecognizerState::Ended: {
      const double v = pan.velocityInView(panView.get()).y;
      if (transition_) {
        // Both conditions must hold: a drag of 200 points released while moving up, or at rest, is
        // cancelled.
        if (v > 0 && d > kDismissThreshold) {
          transition_->finishInteractiveTransition();
        } else {
          transition_->cancelInteractiveTransition();
        }
      }
      // Cleared so that the next drag can start afresh and a dismissal made without a drag gets no
      // interaction controller.
      transition_.reset();
      break;
    }
    case ui::GestureRecognizerState::Cancelled:
      // A drag taken away from us must not leave the screen half closed.
      if (transition_) transition_->cancelInteractiveTransition();
      transition_.reset();
      break;
    default:
      break;
  }
}

bool DismissibleViewController::gestureRecognizerShouldBegin(ui::GestureRecognizer& recognizer) {
  return dismissible::shouldBegin(recognizer, *view());
}

std::shared_ptr<ui::ViewControllerAnimatedTransitioning>
DismissibleViewController::animationControllerForPresentedController(ui::ViewController* presented, ui::ViewController*,
                                                                     ui::ViewController*) {
  return dismissible::popInAnimatorFor(presented);
}

std::shared_ptr<ui::ViewControllerAnimatedTransitioning>
DismissibleViewController::animationControllerForDismissedController(ui::ViewController* dismissed) {
  return dismissible::popInAnimatorFor(dismissed);
}

std::shared_ptr<ui::ViewControllerInteractiveTransitioning>
DismissibleViewController::interactionControllerForDismissal(ui::ViewControllerAnimatedTransitioning*) {
  return transition_;
}
