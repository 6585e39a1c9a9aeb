/*
 * Keeps a navigation stack at the right edge of a parent's view and moves it between three frames.
 * updateDimensions() derives these frames from the parent's bounds, the insets and the top
 * screen's width, so it has to run before code that positions the view by them. retracted_ chooses
 * the resting frame, hasBeenPresented_ holds back frame resets until a first show or retract, and
 * isAnimatingRetraction_ holds them back while one runs. A pan goes through begin, update and then
 * finish or cancel, with two bounce flags recording how far the strip's trip offscreen and back
 * has got. Deferred and animated blocks hold the sidebar weakly and lock it again when they run.
 */
#include "app/shell/SidebarNavigationController.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/dispatch/Queue.h"
#include "platform/ns/Clock.h"
#include "platform/ui/Application.h"
#include "platform/ui/View.h"

namespace {

// The application takes no touches while a show or retract slides; there is no other
// switch that blocks input for the whole screen.
void BeginIgnoringInteraction() {
  // Must be balanced by one EndIgnoringInteraction(): a path that skipped it would leave the whole
  // application deaf to touches.
  if (auto app = ui::Application::sharedApplication()) app->beginIgnoringInteractionEvents();
}

void EndIgnoringInteraction() {
  if (auto app = ui::Application::sharedApplication()) app->endIgnoringInteractionEvents();
}

// Takes the frame by value, so passing a stored position frame leaves that frame unchanged.
ui::Rect ShiftedHorizontally(ui::Rect frame, double dx) {
  frame.origin.x += dx;
  return frame;
}

}  // namespace

std::shared_ptr<SidebarNavigationController> SidebarNavigationController::create(
    std::shared_ptr<ui::ViewController> root) {
  auto sidebar = make<SidebarNavigationController>();
  if (root) sidebar->setViewControllers({std::move(root)}, false);
  return sidebar;
}

void SidebarNavigationController::initialize() {
  ui::NavigationController::initialize();
  // The sidebar owns the recognizer, so a strong capture in its callback would be a cycle and
  // neither would be freed. The recognizer is only created here; updateGestureSupport() attaches
  // it to the view.
  std::weak_ptr<SidebarNavigationController> weak = weakSelf();
  openClose_ = ui::PanGestureRecognizer::create(this, [weak](ui::GestureRecognizer& recognizer) {
    if (auto self = weak.lock()) self->panGestureCallback(static_cast<ui::PanGestureRecognizer&>(recognizer));
  });
  openClose_->setMaximumNumberOfTouches(1);
  openClose_->setDelegate(std::static_pointer_cast<ui::GestureRecognizerDelegate>(weak.lock()));
}

// shared_from_this() needs an object already owned by a shared_ptr, so this can't be called from
// the constructor. That is why the recognizer is set up in initialize().
std::weak_ptr<SidebarNavigationController> SidebarNavigationController::weakSelf() {
  return std::static_pointer_cast<SidebarNavigationController>(shared_from_this());
}

void SidebarNavigationController::embedInParentViewController(ui::ViewController& parent) {
  parent.addChildViewController(shared_from_this());
  auto sidebarView = view();
  // The frames are computed here alone; automatic resizing would stretch or shift the view behind
  // their back when the parent changes size.
  sidebarView->setAutoresizingMask(ui::ViewAutoresizingNone);
  sidebarView->setFrame({});
  parent.view()->addSubview(sidebarView);
  didMoveToParentViewController(&parent);
  // A parent already on screen sends no more appearance calls of its own: without these the
  // menu at the root would never load its rows.
  if (parent.isAppeared()) {
    beginAppearanceTransition(true, false);
    endAppearanceTransition();
  }
}

double SidebarNavigationController::parentWidth() const {
  auto parent = parentViewController();
  // Without a parent the full width is 0, which makes sidebarWidthForViewController() fall through
  // to the default width.
  return parent ? parent->view()->bounds().width() : 0;
}

// ---- geometry

void SidebarNavigationController::updateDimensions() {
  // Recomputes the cached frames without moving the view. With a parent of 1024 by 768, a top
  // inset of 20, a width of 260 and a retracted width of 52, x is 764 shown, 972 retracted and
  // 1024 offscreen, each with y 20 and height 748. With a retracted width of 0, the retracted and
  // offscreen frames are the same.
  width_ = sidebarWidthForViewController(topViewController().get());
  auto parent = parentViewController();
  const ui::Rect p = parent ? parent->view()->bounds() : ui::Rect{};
  const ui::EdgeInsets& i = contentInsets_;
  const double right = p.width() - (i.left + i.right);
  const double y = p.origin.y + i.top;
  const double h = p.height() - (i.top + i.bottom);
  shownPositionFrame_ = ui::RectMake(right - width_, y, width_, h);
  retractedPositionFrame_ = ui::RectMake(right - retractedWidth_, y, width_, h);
  offscreenPositionFrame_ = ui::RectMake(right, y, width_, h);
}

double SidebarNavigationController::sidebarWidthForViewController(const ui::ViewController* controller) const {
  double p = 0;
  // A null controller, or a screen that doesn't implement SidebarContentDelegate, counts as asking
  // for 0.
  if (auto content = dynamic_cast<const SidebarContentDelegate*>(controller)) p = content->preferredSidebarWidth();
  const double full = parentWidth();
  double width = (p == -1 || p >= full) ? full : p;
  if (width != 0) return width;
  if (controller) {
    const auto stack = viewControllers();
    auto it = std::find_if(stack.begin(), stack.end(), [controller](const auto& c) { return c.get() == controller; });
    // A width of 0 is inherited from the screen below, one step nearer the root each time. If the
    // root asks for 300 and the two screens above it for 0, the top one gets 300. A controller
    // that isn't in the stack takes the default width.
    if (it != stack.end() && it != stack.begin()) return sidebarWidthForViewController((it - 1)->get());
  }
  return defaultWidth_;
}

void SidebarNavigationController::setContentInsets(ui::EdgeInsets insets) {
  if (insets.top == contentInsets_.top && insets.bottom == contentInsets_.bottom) return;
  // Only top and bottom are kept. Left and right are stored as 0, so the shown frame ends at the
  // parent's width.
  contentInsets_ = {insets.top, 0, insets.bottom, 0};
  // Before the first show or retract the insets are just stored; that call reads them through
  // updateDimensions().
  if (!hasBeenPresented_) return;
  auto parent = parentViewController();
  if (!parent) return;
  const ui::Rect p = parent->view()->bounds();
  // Starts from the current frame and changes only the vertical part, so the sidebar keeps its
  // horizontal position, whether shown, retracted or in between.
  ui::Rect frame = view()->frame();
  frame.origin.y = p.origin.y + contentInsets_.top;
  frame.size.height = p.height() - (contentInsets_.top + contentInsets_.bottom);
  view()->setFrame(frame);
  updateDimensions();
}

// ---- show and retract

void SidebarNavigationController::showAnimated(bool animated, std::function<void()> offscreenAction) {
  showAnimated(animated, kShowRetractDuration, std::move(offscreenAction));
}

void SidebarNavigationController::showAnimated(bool animated, double duration, std::function<void()> offscreenAction) {
  updateDimensions();
  // An already shown sidebar gets fresh dimensions but no animation: the delegate isn't told and
  // offscreenAction isn't run.
  if (hasBeenPresented_ && !retracted_) return;
  if (!hasBeenPresented_) {
    hasBeenPresented_ = true;
    view()->setFrame(offscreenPositionFrame_);
  }
  // Despite its name the flag covers shows too. It makes resetFrameAnimated() return early, so a
  // push or pop during the slide can't pull the frame elsewhere.
  isAnimatingRetraction_ = true;
  BeginIgnoringInteraction();
  std::weak_ptr<SidebarNavigationController> weak = weakSelf();
  auto finish = [weak] {
    auto self = weak.lock();
    // Comes before the check for a live sidebar, so touches return even when the sidebar was
    // destroyed during the slide.
    EndIgnoringInteraction();
    if (!self) return;
    self->updateGestureSupport();
    self->isAnimatingRetraction_ = false;
    if (auto d = self->sidebarDelegate()) d->didShowSidebar(*self);
  };
  if (!animated) {
    if (auto d = sidebarDelegate()) d->willShowSidebar(*this);
    if (offscreenAction) offscreenAction();
    retracted_ = false;
    view()->setFrame(shownPositionFrame_);
    finish();
    return;
  }
  // retracted_ turns false only when this slide starts, so during a preceding bounce retracted()
  // still reports true. If the sidebar is gone by then, finish won't run, and the block on touches
  // has to be lifted here.
  auto slide = [weak, duration, finish] {
    auto self = weak.lock();
    if (!self) {
      EndIgnoringInteraction();
      return;
    }
    self->retracted_ = false;
    ui::View::animate(
        duration, 0, ui::ViewAnimationOptionBeginFromCurrentState,
        [weak] {
          // The frame is read inside the block instead of being captured earlier, so dimensions
          // updated by offscreenAction are the ones used.
          if (auto s = weak.lock()) s->view()->setFrame(s->shownPositionFrame_);
        },
        [finish](bool) { finish(); });
  };
  if (offscreenAction) {
    // With an offscreenAction the sidebar first leaves the screen, then the delegate hears
    // willShowSidebar, the action changes the content unseen, and the slide brings it in. The
    // action runs even if the sidebar is gone.
    bounceOffscreen([weak, offscreenAction, slide](bool) {
      if (auto self = weak.lock()) {
        if (auto d = self->sidebarDelegate()) d->willShowSidebar(*self);
      }
      offscreenAction();
      slide();
    });
  } else {
    if (auto d = sidebarDelegate()) d->willShowSidebar(*this);
    slide();
  }
}

void SidebarNavigationController::retractAnimated(bool animated, std::function<void()> completion) {
  retractAnimated(animated, kShowRetractDuration, std::move(completion));
}

void SidebarNavigationController::retractAnimated(bool animated, double duration, std::function<void()> completion) {
  updateDimensions();
  // Unlike a redundant show, a redundant retract still runs its completion, at once and before
  // this call returns.
  if (hasBeenPresented_ && retracted_) {
    if (completion) completion();
    return;
  }
  if (!hasBeenPresented_) {
    hasBeenPresented_ = true;
    view()->setFrame(offscreenPositionFrame_);
  }
  // Set before the delegate call and the animation, so willRetractSidebar already sees retracted()
  // as true.
  retracted_ = true;
  if (auto d = sidebarDelegate()) d->willRetractSidebar(*this);
  isAnimatingRetraction_ = true;
  BeginIgnoringInteraction();
  std::weak_ptr<SidebarNavigationController> weak = weakSelf();
  // Touches come back and the flag is cleared before the completion runs, so the completion may
  // itself start a show or reset the frame.
  auto finish = [weak, completion] {
    EndIgnoringInteraction();
    if (auto self = weak.lock()) self->isAnimatingRetraction_ = false;
    if (completion) completion();
  };
  if (!animated) {
    view()->setFrame(retractedPositionFrame_);
    if (auto d = sidebarDelegate()) d->didRetractSidebar(*this);
    finish();
    return;
  }
  // Retracts in two stages: the whole sidebar slides out, the delegate's didRetractSidebar can
  // change the content out of sight, then the strip slides in. Touches stay ignored until the
  // second stage ends, so each early exit has to call finish.
  ui::View::animate(
      duration, 0, ui::ViewAnimationOptionBeginFromCurrentState,
      [weak] {
        if (auto s = weak.lock()) s->view()->setFrame(s->offscreenPositionFrame_);
      },
      [weak, duration, finish](bool) {
        auto self = weak.lock();
        if (!self) {
          finish();
          return;
        }
        if (auto d = self->sidebarDelegate()) d->didRetractSidebar(*self);
        // The strip slides back in at the speed the sidebar went out.
        dispatch::async(dispatch::mainQueue(), [weak, duration, finish] {
          auto s = weak.lock();
          if (!s) {
            finish();
            return;
          }
          // For a 0.25 s retraction with a width of 260 and a strip of 52 this gives 0.05 s. The
          // check on width_ avoids dividing by zero.
          const double stage = s->width_ > 0 ? duration * s->retractedWidth_ / s->width_ : 0;
          ui::View::animate(
              stage, 0, ui::ViewAnimationOptionCurveLinear,
              [weak] {
                if (auto x = weak.lock()) x->view()->setFrame(x->retractedPositionFrame_);
              },
              [finish](bool) { finish(); });
        });
      });
}

void SidebarNavigationController::updateStateAnimated(bool animated) {
  // The reset below aims at a cached frame, so the dimensions must be refreshed first.
  updateDimensions();
  resetFrameAnimated(animated, kStateUpdateDuration);
  updateGestureSupport();
}

// Skips the checks in resetFrameAnimated(), so it moves the view even during a show or retract.
// The caller must have updated the dimensions.
void SidebarNavigationController::resetFrameForced() { view()->setFrame(restingFrame()); }

void SidebarNavigationController::resetFrameAnimated(bool animated, double duration) {
  // Until the first show or retract the view stays where the parent put it.
  if (isAnimatingRetraction_ || !hasBeenPresented_) return;
  const ui::Rect target = restingFrame();
  if (view()->frame() == target) return;
  if (!animated) {
    view()->setFrame(target);
    return;
  }
  std::weak_ptr<SidebarNavigationController> weak = weakSelf();
  ui::View::animate(duration, 0, ui::ViewAnimationOptionBeginFromCurrentState, [weak, target] {
    if (auto s = weak.lock()) s->view()->setFrame(target);
  });
}

void SidebarNavigationController::updateGestureSupport() {
  std::weak_ptr<SidebarNavigationController> weak = weakSelf();
  // The top screen is looked up when the block runs, so after several quick pushes or pops the
  // gesture follows the screen that ended up on top. Screens that don't implement
  // SidebarContentDelegate allow the gesture.
  dispatch::async(dispatch::mainQueue(), [weak] {
    auto self = weak.lock();
    if (!self) return;
    auto content = std::dynamic_pointer_cast<SidebarContentDelegate>(self->topViewController());
    auto view = self->view();
    const auto& attached = view->gestureRecognizers();
    // The recognizer may already be attached from an earlier call; this check keeps it from being
    // added twice.
    const bool present = std::find(attached.begin(), attached.end(), self->openClose_) != attached.end();
    if (content && !content->allowsOpenCloseGesture()) {
      if (present) view->removeGestureRecognizer(self->openClose_.get());
    } else if (!present) {
      view->addGestureRecognizer(self->openClose_);
    }
  });
}

// ---- bounces and the interactive transition

void SidebarNavigationController::bounceOffscreen(std::function<void(bool finished)> completion) {
  std::weak_ptr<SidebarNavigationController> weak = weakSelf();
  ui::View::animate(
      kBounceDuration, 0, ui::ViewAnimationOptionCurveLinear,
      [weak] {
        if (auto s = weak.lock()) s->view()->setFrame(s->offscreenPositionFrame_);
      },
      std::move(completion));
}

void SidebarNavigationController::bounceBack() {
  // Limits the finger's travel to the distance between the retracted and shown frames, from -208
  // to 0 for widths of 260 and 52. std::clamp needs its lower bound to be no greater than the
  // upper one, so the retracted width must not exceed the width.
  const double dx = std::clamp(openClose_->translationInView(view().get()).x, retractedWidth_ - width_, 0.0);
  const ui::Rect target = ShiftedHorizontally(retractedPositionFrame_, dx);
  // Each pan event during the bounce calls this again with a new target and less time. At 0.05 s
  // after going offscreen 0.10 s remain, so the sidebar catches up with the finger by a fixed
  // moment instead of starting over each time.
  const double remaining = kBounceDuration - (ns::monotonicNow() - offscreenTimestamp_);
  if (remaining < 0) {
    // Time is up: with the flag cleared, later pan events place the view directly under the
    // finger.
    isAnimatingOnscreenBounce_ = false;
    view()->setFrame(target);
    return;
  }
  std::weak_ptr<SidebarNavigationController> weak = weakSelf();
  ui::View::animate(
      remaining, 0, ui::ViewAnimationOptionCurveLinear | ui::ViewAnimationOptionBeginFromCurrentState,
      [weak, target] {
        if (auto s = weak.lock()) s->view()->setFrame(target);
      },
      [weak](bool) {
        if (auto s = weak.lock()) s->isAnimatingOnscreenBounce_ = false;
      });
}

void SidebarNavigationController::beginRetractableTransition() {
  // A shown sidebar already displays its full content, so the delegate can be told at once. A
  // retracted one must get its strip out of sight first.
  if (!retracted_) {
    if (auto d = sidebarDelegate()) d->beginRetractableTransition();
    return;
  }
  isAnimatingOffscreenBounce_ = true;
  std::weak_ptr<SidebarNavigationController> weak = weakSelf();
  bounceOffscreen([weak](bool finished) {
    auto self = weak.lock();
    if (!self) return;
    // The flag means that the delegate is still owed its begin call. If the pan ended during the
    // bounce, panGestureCallback() has sent that call and cleared the flag, so it isn't sent again
    // here.
    if (finished && self->isAnimatingOffscreenBounce_) {
      // Out of sight: the delegate may swap the strip for the full content now.
      if (auto d = self->sidebarDelegate()) d->beginRetractableTransition();
      self->isAnimatingOnscreenBounce_ = true;
      self->isAnimatingOffscreenBounce_ = false;
      // Starts the clock that bounceBack() measures its remaining time against.
      self->offscreenTimestamp_ = ns::monotonicNow();
      self->bounceBack();
    } else {
      self->isAnimatingOffscreenBounce_ = false;
    }
  });
}

void SidebarNavigationController::updateRetractableTransition(double fraction) {
  if (auto d = sidebarDelegate()) d->updateRetractableTransition(fraction);
}

void SidebarNavigationController::finishRetractableTransition() {
  if (auto d = sidebarDelegate()) d->finishRetractableTransition();
}

void SidebarNavigationController::cancelRetractableTransition() {
  if (auto d = sidebarDelegate()) d->cancelRetractableTransition();
}

void SidebarNavigationController::panGestureCallback(ui::PanGestureRecognizer& recognizer) {
  const ui::View* own = view().get();
  const double v = std::fabs(recognizer.velocityInView(own).x);
  const double t = recognizer.translationInView(own).x;
  // The distance between the two resting frames. The offset below is held within it and to the one
  // direction that leads to the other frame, so dragging the wrong way counts as 0.
  const double span = width_ - retractedWidth_;
  // Opens leftward, closes rightward.
  const double o = retracted_ ? std::clamp(t, -span, 0.0) : std::clamp(t, 0.0, span);
  const auto state = recognizer.state();

  // With a span of 208, an offset of -104 reports 0.5. Equal widths give a span of 0 and report 0
  // instead of dividing by it.
  auto report = [&] { updateRetractableTransition(span > 0 ? std::fabs(o) / span : 0); };
  auto rebound = [&] {
    bounceBack();
    report();
  };
  auto follow = [&] {
    // While the sidebar is still bouncing back in, setting the frame directly would make it jump,
    // so the bounce is aimed at the new finger position instead.
    if (isAnimatingOnscreenBounce_) {
      rebound();
      return;
    }
    view()->setFrame(ShiftedHorizontally(restingFrame(), o));
    report();
  };

  if (state == ui::GestureRecognizerState::Began) {
    beginRetractableTransition();
    // The strip is on its way out and that animation owns the frame; following the finger now
    // would fight it.
    if (isAnimatingOffscreenBounce_) return;
    follow();
    return;
  }
  if (state == ui::GestureRecognizerState::Changed) {
    if (isAnimatingOffscreenBounce_) {
      if (isAnimatingOnscreenBounce_)
        rebound();
      else
        report();
      return;
    }
    follow();
    return;
  }

  // States other than Began and Changed end the pan here. An offset of exactly 25 springs back,
  // and a cancelled or failed pan does so however far it went.
  const bool completes = std::fabs(o) > kPanCompletionDistance && state != ui::GestureRecognizerState::Cancelled &&
                         state != ui::GestureRecognizerState::Failed;
  if (completes) {
    // With 100 points left, a speed of 200 is raised to 400 and gives 0.25 s; a speed of 2000
    // would give 0.05 s and is held at 0.15 s.
    const double duration = std::max((span - std::fabs(o)) / std::max(v, kPanMinimumVelocity), kBounceDuration);
    if (retracted_)
      showAnimated(true, duration, {});
    else
      retractAnimated(true, duration, {});
    // The pan ended before the strip was out of sight, so the delegate hasn't had its begin call.
    // It is sent now, so that finish doesn't arrive without one.
    if (isAnimatingOffscreenBounce_) {
      if (auto d = sidebarDelegate()) d->beginRetractableTransition();
    }
    finishRetractableTransition();
  } else {
    // retracted_ hasn't changed during the pan, so the resting frame is still the one the pan
    // started from.
    resetFrameAnimated(true, kBounceDuration);
    if (isAnimatingOffscreenBounce_) {
      if (auto d = sidebarDelegate()) d->beginRetractableTransition();
    }
    cancelRetractableTransition();
  }
  // Tells the completion of a bounce still running that the pan is over, so it neither repeats the
  // begin call nor starts a bounce back.
  isAnimatingOffscreenBounce_ = false;
}

// ---- gestures

bool SidebarNavigationController::gestureRecognizerShouldBegin(ui::GestureRecognizer& recognizer) {
  if (&recognizer == interactivePopGestureRecognizer().get()) {
    // The edge swipe goes straight back to the first screen instead of one step.
    popToRootViewController(true);
    // The pop has been made above, so the recognizer must not begin a transition of its own.
    return false;
  }
  if (&recognizer == openClose_.get()) {
    const ui::View* own = view().get();
    // For a shown sidebar 260 wide, a touch beyond x = 210 is refused. A retracted sidebar has no
    // such band.
    if (!retracted_ && recognizer.locationInView(own).x > own->bounds().width() - kPanRightEdgeBand) return false;
    const ui::Point t = openClose_->translationInView(own);
    // The movement must be more horizontal than vertical; a tie is refused, which leaves vertical
    // drags to the content.
    if (std::fabs(t.x) <= std::fabs(t.y)) return false;
    // Accepts only the direction that changes the state: leftward to open, rightward to close.
    return retracted_ ? t.x < 0 : t.x > 0;
  }
  return true;
}

bool SidebarNavigationController::shouldRecognizeSimultaneouslyWith(ui::GestureRecognizer& recognizer,
                                                                    ui::GestureRecognizer& other) {
  if (&recognizer != openClose_.get()) return false;
  auto otherView = other.view();
  if (!otherView) return false;
  const std::string name = otherView->className();
  // Lets a table in the sidebar keep its own gestures alongside the pan. The match is on the exact
  // class name, so a table subclass reporting another name isn't included.
  return name == "UITableViewWrapperView" || name == "UITableView" || name == "TableView";
}

// ---- navigation

void SidebarNavigationController::pushViewController(std::shared_ptr<ui::ViewController> controller, bool animated) {
  // Taken before the base class pushes, since afterwards the top screen is the new one.
  auto top = topViewController();
  if (animated && top && top->isViewLoaded()) {
    std::weak_ptr<ui::View> fading = top->viewIfLoaded();
    ui::View::animate(kPushFadeDuration, 0, ui::ViewAnimationOptionBeginFromCurrentState, [fading] {
      if (auto v = fading.lock()) v->setAlpha(0);
    });
  }
  ui::NavigationController::pushViewController(std::move(controller), animated);
  // A retracted sidebar needs no update here, as the next show computes the new screen's width
  // itself.
  if (!retracted_ && parentViewController()) {
    std::weak_ptr<SidebarNavigationController> weak = weakSelf();
    dispatch::async(dispatch::mainQueue(), [weak, animated] {
      if (auto self = weak.lock()) self->updateStateAnimated(animated);
    });
  }
}

void SidebarNavigationController::afterPop(bool popped, bool animated) {
  if (!popped) return;
  // Undoes the fade of an animated push, which left this screen with an alpha of 0; without this
  // it would come back invisible.
  if (auto top = topViewController(); top && top->isViewLoaded()) top->viewIfLoaded()->setAlpha(1);
  updateStateAnimated(animated);
}

std::shared_ptr<ui::ViewController> SidebarNavigationController::popViewController(bool animated) {
  // The root screen is never popped; null tells the caller that nothing happened.
  if (viewControllers().size() < 2) return nullptr;
  // The base pops through popToViewController, which restores the top screen.
  return ui::NavigationController::popViewController(animated);
}

std::vector<std::shared_ptr<ui::ViewController>> SidebarNavigationController::popToViewController(
    const ui::ViewController* controller, bool animated) {
  auto popped = ui::NavigationController::popToViewController(controller, animated);
  // The other two pops end up here through the base class, so calling afterPop() in them as well
  // would run it twice.
  afterPop(!popped.empty(), animated);
  return popped;
}

std::vector<std::shared_ptr<ui::ViewController>> SidebarNavigationController::popToRootViewController(bool animated) {
  if (viewControllers().size() < 2) return {};
  // The base pops through popToViewController, which restores the top screen.
  return ui::NavigationController::popToRootViewController(animated);
}

void SidebarNavigationController::setViewControllers(std::vector<std::shared_ptr<ui::ViewController>> controllers,
                                                     bool animated) {
  ui::NavigationController::setViewControllers(std::move(controllers), animated);
  if (isViewLoaded()) updateStateAnimated(animated);
}

// ---- view events

void SidebarNavigationController::viewDidLoad() {
  ui::NavigationController::viewDidLoad();
  view()->setClipsToBounds(true);
  // Routes the edge swipe through gestureRecognizerShouldBegin(), which turns it into a pop to the
  // root.
  interactivePopGestureRecognizer()->setDelegate(std::static_pointer_cast<ui::GestureRecognizerDelegate>(
      std::static_pointer_cast<SidebarNavigationController>(shared_from_this())));
}

void SidebarNavigationController::viewWillAppear(bool animated) {
  ui::NavigationController::viewWillAppear(animated);
  if (hasBeenPresented_) updateStateAnimated(false);
}

void SidebarNavigationController::viewWillTransitionToSize(ui::Size size) {
  ui::NavigationController::viewWillTransitionToSize(size);
  updateDimensions();
  // The forced reset is needed because resetFrameAnimated() would drop the change while a show or
  // retract is running.
  resetFrameForced();
}
