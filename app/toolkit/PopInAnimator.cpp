/*
 * Drives a presentation and a dismissal through the same entry point, telling them apart by
 * whether the incoming controller is being presented. Either path ends by completing the
 * transition on the context, which stays alive because the completion closure holds it.
 */
#include "app/toolkit/PopInAnimator.h"

#include "platform/ui/Screen.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"

double PopInAnimator::transitionDuration(const ui::TransitionContext*) const { return kDuration; }

void PopInAnimator::animateTransition(std::shared_ptr<ui::TransitionContext> context) {
  auto to = context->viewControllerForKey(ui::TransitionContextKey::To);
  auto from = context->viewControllerForKey(ui::TransitionContextKey::From);
  const double duration = transitionDuration(context.get());
  const uint32_t options = ui::ViewAnimationOptionCurveLinear;
  // Success is taken from the context's cancelled state, not from the animation's own finished
  // flag, which is ignored.
  auto complete = [context](bool) { context->completeTransition(!context->transitionWasCancelled()); };

  if (to && to->isBeingPresented()) {
    std::shared_ptr<ui::View> view = to->view();
    ui::Rect frame = context->finalFrameForViewController(to.get());
    // A final frame with no width or no height would leave nothing to see, so the whole screen is
    // used instead.
    if (frame.size.width == 0 || frame.size.height == 0) frame = ui::Screen::mainScreen()->bounds();
    view->setFrame(frame);
    view->setAlpha(kStartAlpha);
    view->setTransform(ui::AffineTransformMakeScale(kScale, kScale));
    if (auto container = context->containerView()) container->addSubview(view);
    ui::View::animateWithSpring(
        duration, 0, kDamping, 0, options,
        [view] {
          view->setAlpha(1);
          view->setTransform(ui::AffineTransformIdentity);
        },
        complete);
    return;
  }

  std::shared_ptr<ui::View> view = from ? from->view() : nullptr;
  // With nothing to animate the transition must still be completed, or it would stay open.
  if (!view) {
    context->completeTransition(!context->transitionWasCancelled());
    return;
  }
  ui::View::animateWithSpring(
      duration, 0, kDamping, 0, options,
      [view] {
        view->setTransform(ui::AffineTransformMakeScale(kScale, kScale));
        view->setAlpha(0);
      },
      [view, complete](bool finished) {
        // The shrunken, transparent state belongs to the animation alone, so the view gets its
        // normal size and opacity back before the transition is reported complete.
        view->setTransform(ui::AffineTransformIdentity);
        view->setAlpha(1);
        complete(finished);
      });
}
