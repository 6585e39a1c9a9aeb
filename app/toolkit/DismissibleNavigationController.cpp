/*
 * Lets a downward drag dismiss a modally presented navigation stack. Pan recognizers sit on the
 * bar, on each controller's view and on the scroll view found in it; their two callbacks share
 * transition_, which exists only while a drag is steering or about to steer a dismissal. A
 * callback creates it, asks the presenter to dismiss, and the transition machinery fetches it
 * through interactionControllerForDismissal. followDrag then feeds it progress, and endDrag
 * finishes or cancels it and clears it for the next drag.
 */
#include "app/toolkit/DismissibleNavigationController.h"

#include "app/toolkit/DismissibleViewController.h"
#include "app/toolkit/UIView+Extras.h"
#include "platform/ui/Action.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Window.h"

std::shared_ptr<DismissibleNavigationController> DismissibleNavigationController::create(
    std::shared_ptr<ui::ViewController> root) {
  auto nav = make<DismissibleNavigationController>();
  if (root) nav->setViewControllers({std::move(root)}, false);
  return nav;
}

void DismissibleNavigationController::initialize() {
  ui::NavigationController::initialize();
  commonInit();
}

void DismissibleNavigationController::commonInit() {
  // This object is its own transitioning delegate. shared_from_this needs an owning shared_ptr, so
  // this cannot move into a constructor.
  setTransitioningDelegate(std::dynamic_pointer_cast<ui::ViewControllerTransitioningDelegate>(shared_from_this()));
  setModalPresentationStyle(ui::ModalPresentationStyle::Custom);
  // A custom presentation does not take over the status bar by default; without this the style
  // chosen in preferredStatusBarStyle would not be asked for.
  setModalPresentationCapturesStatusBarAppearance(true);
  navigationBar()->setTranslucent(false);
  // No delegate: a drag on the bar may begin in any direction.
  barRecognizer_ =
      ui::PanGestureRecognizer::create(this, ui::action(this, &DismissibleNavigationController::panGestureCallback));
  barRecognizer_->setMaximumNumberOfTouches(1);
  navigationBar()->addGestureRecognizer(barRecognizer_);
}

void DismissibleNavigationController::pushViewController(std::shared_ptr<ui::ViewController> controller,
                                                         bool animated) {
  ui::NavigationController::pushViewController(controller, animated);
  if (controller) evaluateViewController(controller);
}

void DismissibleNavigationController::setViewControllers(std::vector<std::shared_ptr<ui::ViewController>> controllers,
                                                         bool animated) {
  ui::NavigationController::setViewControllers(std::move(controllers), animated);
  for (const auto& controller : viewControllers()) evaluateViewController(controller);
}

// A scroll view needs its own callback, since dragging inside it should scroll until the content
// reaches its top. The controller's view gets the plain pan unless it is that scroll view itself,
// which would otherwise carry both. With no scroll view the pointer is null, differs from the
// view, and the plain pan is added.
void DismissibleNavigationController::evaluateViewController(const std::shared_ptr<ui::ViewController>& controller) {
  std::shared_ptr<ui::View> view = controller->view();
  auto delegate = std::dynamic_pointer_cast<ui::GestureRecognizerDelegate>(shared_from_this());
  std::shared_ptr<ui::ScrollView> scrollView = selfOrSubviewOfClass<ui::ScrollView>(*view);
  if (scrollView) {
    auto pan = ui::PanGestureRecognizer::create(
        this, ui::action(this, &DismissibleNavigationController::scrollViewPanGestureCallback));
    pan->setMaximumNumberOfTouches(1);
    pan->setDelegate(delegate);
    scrollView->addGestureRecognizer(pan);
  }
  if (scrollView != view) {
    auto pan =
        ui::PanGestureRecognizer::create(this, ui::action(this, &DismissibleNavigationController::panGestureCallback));
    pan->setMaximumNumberOfTouches(1);
    pan->setDelegate(delegate);
    view->addGestureRecognizer(pan);
  }
}

void DismissibleNavigationController::panGestureCallback(ui::GestureRecognizer& recognizer) {
  auto& pan = static_cast<ui::PanGestureRecognizer&>(recognizer);
  std::shared_ptr<ui::View> panView = pan.view();
  if (!panView) return;
  // Measured in window coordinates, because the dragged view itself moves during the dismissal and
  // would distort a distance taken in its own.
  const double d = pan.translationInView(nullptr).y;
  if (pan.state() == ui::GestureRecognizerState::Changed && d > kDismissThreshold && !transition_) {
    // Has to exist before the dismissal is requested, or interactionControllerForDismissal would
    // return null and the dismissal would run by itself instead of following the finger. The check
    // on transition_ also keeps one drag from dismissing twice.
    transition_ = ui::PercentDrivenInteractiveTransition::create();
    if (auto presenting = presentingViewController()) presenting->dismissViewController(true);
    return;
  }
  followDrag(pan.state(), d, pan.velocityInView(panView.get()).y, *panView);
}

// Works in two stages. The first event with the content pulled below its top creates transition_
// and restarts the distance; only when that new distance passes the threshold is the dismissal
// requested. If the finger had already scrolled 120 points by then, those do not count towards it.
void DismissibleNavigationController::scrollViewPanGestureCallback(ui::GestureRecognizer& recognizer) {
  auto& pan = static_cast<ui::PanGestureRecognizer&>(recognizer);
  auto scrollView = std::dynamic_pointer_cast<ui::ScrollView>(pan.view());
  if (!scrollView) return;
  const double d = pan.translationInView(nullptr).y;
  const ui::GestureRecognizerState state = pan.state();
  const bool pulling = (state == ui::GestureRecognizerState::Began || state == ui::GestureRecognizerState::Changed) &&
                       scrollView->contentOffset().y < 0;

  if (!transition_ && pulling) {
    // From here on the drag counts from where the content passed its top.
    pan.setTranslation({0, 0}, scrollView.get());
    transition_ = ui::PercentDrivenInteractiveTransition::create();
    return;
  }
  // transition_ already exists before the dismissal in this callback, so isBeingDismissed is what
  // prevents a second request; later events go on to followDrag.
  if (transition_ && pulling && d > kDismissThreshold && !isBeingDismissed()) {
    if (auto presenting = presentingViewController()) presenting->dismissViewController(true);
    return;
  }
  followDrag(state, d, pan.velocityInView(nullptr).y, *scrollView);
}

void DismissibleNavigationController::followDrag(ui::GestureRecognizerState state, double d, double v,
                                                 const ui::View& view) {
  switch (state) {
    case ui::GestureRecognizerState::Changed:
      if (transition_) {
        transition_->updateInteractiveTransition(
            dismissible::fraction(d, kDismissThreshold, dismissible::windowHeight(view)));
      }
      break;
    case ui::GestureRecognizerState::Ended:
      // Distance alone is not enough: the finger must still be moving down on release, so a drag
      // past the threshold that ends with an upward flick is cancelled.
      endDrag(v > 0 && d > kDismissThreshold);
      break;
    case ui::GestureRecognizerState::Cancelled:
      endDrag(false);
      break;
    default:
      break;
  }
}

void DismissibleNavigationController::endDrag(bool finish) {
  if (transition_) {
    if (finish) {
      transition_->finishInteractiveTransition();
    } else {
      transition_->cancelInteractiveTransition();
    }
  }
  // Cleared on both outcomes; a leftover object would block the next drag from starting and would
  // be handed to a later dismissal that no finger steers.
  transition_.reset();
}

bool DismissibleNavigationController::gestureRecognizerShouldBegin(ui::GestureRecognizer& recognizer) {
  return dismissible::shouldBegin(recognizer, *view());
}

bool DismissibleNavigationController::shouldRecognizeSimultaneouslyWith(ui::GestureRecognizer& recognizer,
                                                                        ui::GestureRecognizer&) {
  // Allows the added pan to run alongside the scroll view's own. Without that only one would win,
  // and the scroll callback relies on the content really moving to see its offset drop below zero.
  return std::dynamic_pointer_cast<ui::ScrollView>(recognizer.view()) != nullptr;
}

std::shared_ptr<ui::ViewControllerAnimatedTransitioning>
DismissibleNavigationController::animationControllerForPresentedController(ui::ViewController* presented,
                                                                           ui::ViewController*, ui::ViewController*) {
  return dismissible::popInAnimatorFor(presented);
}

std::shared_ptr<ui::ViewControllerAnimatedTransitioning>
DismissibleNavigationController::animationControllerForDismissedController(ui::ViewController* dismissed) {
  return dismissible::popInAnimatorFor(dismissed);
}

std::shared_ptr<ui::ViewControllerInteractiveTransitioning>
DismissibleNavigationController::interactionControllerForDismissal(ui::ViewControllerAnimatedTransitioning*) {
  // Null when no drag is under way, in which case the dismissal plays as an ordinary animation.
  return transition_;
}

ui::StatusBarStyle DismissibleNavigationController::preferredStatusBarStyle() const {
  // The visible controller decides, and the base class answers only while the stack is empty;
  // supportedInterfaceOrientations follows the same rule.
  auto top = topViewController();
  return top ? top->preferredStatusBarStyle() : ui::NavigationController::preferredStatusBarStyle();
}

uint32_t DismissibleNavigationController::supportedInterfaceOrientations() const {
  auto top = topViewController();
  return top ? top->supportedInterfaceOrientations() : ui::NavigationController::supportedInterfaceOrientations();
}
