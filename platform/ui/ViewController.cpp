/*
 * Drives a screen controller's life: its view is loaded on first use, children are contained, and
 * other controllers are presented and dismissed with paired appearance callbacks. Presenting or
 * dismissing fills a TransitionContext and either hands it to an animator or completes it at once;
 * both ways end in completeTransition, whose stored closure settles the links between the
 * controllers and posts the "did" callbacks and the completion to the main queue. Owners hold
 * shared pointers downwards (children_, presented_), while parent_ and presenting_ are raw
 * pointers back, cleared when the link ends. The small classes at the end cover drag-driven
 * transitions and bar items.
 */
#include "platform/ui/ViewController.h"

#include <algorithm>

#include "platform/dispatch/Queue.h"
#include "platform/ns/Log.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/Color.h"
#include "platform/ui/Device.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PopoverPresentationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/SplitViewController.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/Transition.h"
#include "platform/ui/Window.h"

namespace ui {

namespace {

// Styles under which the presenter's view leaves the screen.
bool HidesPresenter(ModalPresentationStyle style) {
  // Under the other styles the presenter stays in sight, so it gets no disappear or appear
  // callbacks when something is presented over it.
  return style == ModalPresentationStyle::FullScreen || style == ModalPresentationStyle::CurrentContext;
}

// A field still being edited in a view that leaves the screen ends its editing first, so
// its delegate hears of the text as when the user pressed Return.
void EndEditingInside(const std::shared_ptr<View>& view) {
  // The first responder belongs to the window, so a view outside any window has no editing to end;
  // the cast also skips a responder that is not a view.
  Window* window = view ? view->window() : nullptr;
  auto* responder = window ? dynamic_cast<View*>(window->firstResponder()) : nullptr;
  if (responder && responder->isDescendantOfView(view.get())) responder->resignFirstResponder();
}

// How much a form sheet dims the screen behind it.
constexpr double kFormSheetDimAlpha = 0.4;

}  // namespace

// Off a tablet the whole bounds come back, which also means no dimming view is made, since that
// needs a frame different from the container's. On a tablet each side is cut to the space
// available, and the centred frame is made integral so that an odd remainder does not leave the
// sheet at half a point.
Rect FormSheetFrameInBounds(Rect bounds) {
  if (DeviceOptions::current().idiom != UserInterfaceIdiom::Tablet) return bounds;
  const Size size{std::min(kFormSheetSize.width, bounds.width()), std::min(kFormSheetSize.height, bounds.height())};
  return RectIntegral(RectMake(bounds.midX() - size.width / 2, bounds.midY() - size.height / 2, size.width,
                               size.height));
}

// An interactive transition waits for its interaction controller; the others run now.
void ViewController::RunAnimator(const std::shared_ptr<TransitionContext>& context,
                                 const std::shared_ptr<ViewControllerAnimatedTransitioning>& animator,
                                 const std::shared_ptr<ViewControllerInteractiveTransitioning>& interactive) {
  // Stored before anything runs: finishInteractiveTransition starts the animator from here, and
  // the completion closures call its animationEnded.
  context->animator_ = animator;
  if (interactive) {
    context->interactive_ = true;
    interactive->startInteractiveTransition(context);
  } else {
    animator->animateTransition(context);
  }
}

std::shared_ptr<ViewController> ViewController::create() { return make<ViewController>(); }

// Children, the view and a presented controller can outlive this one through other owners, so
// their raw pointers back are cleared. The checks matter because the view or the presented
// controller may have been given to another owner since.
ViewController::~ViewController() {
  if (view_ && view_->controller_ == this) view_->controller_ = nullptr;
  for (const auto& child : children_) child->parent_ = nullptr;
  if (presented_ && presented_->presenting_ == this) presented_->presenting_ = nullptr;
}

// An override of loadView may leave view_ empty, hence the plain fallback. It must not call view()
// before setView, because view_ is still null then and loading would start again. By viewDidLoad
// view_ is set, so calling view() there just returns it.
std::shared_ptr<View> ViewController::view() {
  if (!view_) {
    loadView();
    if (!view_) setView(View::create(Screen::mainScreen()->bounds()));
    viewDidLoad();
  }
  return view_;
}

// The view's raw pointer back puts this controller into the responder chain. The old view is
// released from it only if it still points here, as another controller may have taken it over.
void ViewController::setView(std::shared_ptr<View> view) {
  if (view_ && view_->controller_ == this) view_->controller_ = nullptr;
  view_ = std::move(view);
  if (view_) view_->controller_ = this;
}

// title_ is assigned first because either item, if made by these calls, copies it at creation.
// Both items then get the title even when they existed already and had one of their own.
void ViewController::setTitle(std::string title) {
  title_ = std::move(title);
  navigationItem()->setTitle(title_);
  tabBarItem()->setTitle(title_);
}

void ViewController::loadView() { setView(View::create(Screen::mainScreen()->bounds())); }

void ViewController::viewWillAppear(bool) {}
void ViewController::viewDidAppear(bool) {}
void ViewController::viewWillDisappear(bool) {}
void ViewController::viewDidDisappear(bool) {}

void ViewController::viewWillTransitionToSize(Size size) {
  for (const auto& child : childrenForAppearance()) child->viewWillTransitionToSize(size);
}

// Picks the children whose loaded view lies within this view; a child that is contained but not
// shown gets no appearance calls, and asking does not load its view. The result is a copy, so a
// callback may add or remove children while the caller loops over it.
std::vector<std::shared_ptr<ViewController>> ViewController::childrenForAppearance() const {
  std::vector<std::shared_ptr<ViewController>> out;
  if (!view_) return out;
  for (const auto& child : children_) {
    if (auto childView = child->viewIfLoaded(); childView && childView->isDescendantOfView(view_.get())) {
      out.push_back(child);
    }
  }
  return out;
}

// Starts a move between Appeared and Disappeared; endAppearanceTransition must follow. A repeat in
// the same direction is ignored, so viewWillAppear is not sent twice, but a reversal is taken
// midway: Disappearing can go straight to Appearing without a viewDidDisappear. The parent hears
// first, then its shown children.
void ViewController::beginAppearanceTransition(bool appearing, bool animated) {
  if (appearing) {
    if (appearance_ == Appearance::Appeared || appearance_ == Appearance::Appearing) return;
    appearance_ = Appearance::Appearing;
    // Loads the view, so viewWillAppear finds it ready and childrenForAppearance has a view to
    // test against.
    view();
    viewWillAppear(animated);
  } else {
    if (appearance_ == Appearance::Disappeared || appearance_ == Appearance::Disappearing) return;
    appearance_ = Appearance::Disappearing;
    EndEditingInside(view_);
    viewWillDisappear(animated);
  }
  for (const auto& child : childrenForAppearance()) child->beginAppearanceTransition(appearing, animated);
}

// Settles whichever move is under way and does nothing for a controller already at rest. It goes
// through all children rather than those now shown, so a child whose view was taken out since the
// start still gets its closing callback.
void ViewController::endAppearanceTransition() {
  if (appearance_ == Appearance::Appearing) {
    appearance_ = Appearance::Appeared;
    viewDidAppear(false);
  } else if (appearance_ == Appearance::Disappearing) {
    appearance_ = Appearance::Disappeared;
    viewDidDisappear(false);
  }
  for (const auto& child : children_) {
    if (child->appearance_ == Appearance::Appearing || child->appearance_ == Appearance::Disappearing) {
      child->endAppearanceTransition();
    }
  }
}

// The button is retitled only if someone has asked for it; one made later takes its title from
// editing_.
void ViewController::setEditing(bool editing, bool) {
  editing_ = editing;
  if (editButtonItem_) {
    editButtonItem_->setTitle(editing ? "Done" : "Edit");
    editButtonItem_->setStyle(editing ? BarButtonItemStyle::Done : BarButtonItemStyle::Plain);
  }
}

std::shared_ptr<BarButtonItem> ViewController::editButtonItem() {
  if (!editButtonItem_) {
    // The controller owns the button and the button owns this action, so a strong capture would
    // keep both alive for good.
    std::weak_ptr<ViewController> weak = weak_from_this();
    editButtonItem_ = BarButtonItem::createWithTitle(editing_ ? "Done" : "Edit",
                                                     editing_ ? BarButtonItemStyle::Done : BarButtonItemStyle::Plain,
                                                     [weak](BarButtonItem&) {
                                                       if (auto self = weak.lock())
                                                         self->setEditing(!self->isEditing(), true);
                                                     });
  }
  return editButtonItem_;
}

std::shared_ptr<NavigationItem> ViewController::navigationItem() {
  if (!navigationItem_) {
    navigationItem_ = std::make_shared<NavigationItem>();
    navigationItem_->setTitle(title_);
  }
  return navigationItem_;
}

std::shared_ptr<TabBarItem> ViewController::tabBarItem() {
  if (!tabBarItem_) {
    tabBarItem_ = std::make_shared<TabBarItem>();
    tabBarItem_->setTitle(title_);
  }
  return tabBarItem_;
}

void ViewController::setToolbarItems(std::vector<std::shared_ptr<BarButtonItem>> items, bool) {
  toolbarItems_ = std::move(items);
  // The stack hands the top screen's items to its toolbar when it lays out.
  if (NavigationController* navigation = navigationController())
    if (auto view = navigation->viewIfLoaded()) view->setNeedsLayout();
}

// ---- containment

std::shared_ptr<ViewController> ViewController::parentViewController() const {
  return parent_ ? parent_->shared_from_this() : nullptr;
}

// Takes shared ownership but leaves the views alone. Null, itself and a child already here are
// ignored, and a child of another parent leaves that one first. movingToParent_ stays true after
// the return: it is cleared by didMoveToParentViewController, which the caller invokes once the
// move is over.
void ViewController::addChildViewController(std::shared_ptr<ViewController> child) {
  if (!child || child.get() == this) return;
  if (child->parent_ == this) return;
  if (child->parent_) child->removeFromParentViewController();
  child->movingToParent_ = true;
  child->willMoveToParentViewController(this);
  children_.push_back(child);
  child->parent_ = this;
}

void ViewController::removeFromParentViewController() {
  if (!parent_) return;
  // The parent's list may hold the last reference, and erasing it would destroy this object in the
  // middle of the method.
  auto keep = shared_from_this();
  auto& siblings = parent_->children_;
  siblings.erase(std::remove(siblings.begin(), siblings.end(), keep), siblings.end());
  parent_ = nullptr;
  movingFromParent_ = true;
  didMoveToParentViewController(nullptr);
  movingFromParent_ = false;
}

void ViewController::willMoveToParentViewController(ViewController*) {}

// Overrides need to call this base version, or movingToParent_ stays true.
void ViewController::didMoveToParentViewController(ViewController*) { movingToParent_ = false; }

// The search starts at the parent, so a navigation controller does not find itself, and the
// nearest one wins when they are nested. The two lookups below work the same way.
NavigationController* ViewController::navigationController() const {
  for (const ViewController* c = parent_; c; c = c->parent_) {
    if (auto* nav = dynamic_cast<NavigationController*>(const_cast<ViewController*>(c))) return nav;
  }
  return nullptr;
}

TabBarController* ViewController::tabBarController() const {
  for (const ViewController* c = parent_; c; c = c->parent_) {
    if (auto* tab = dynamic_cast<TabBarController*>(const_cast<ViewController*>(c))) return tab;
  }
  return nullptr;
}

SplitViewController* ViewController::splitViewController() const {
  for (const ViewController* c = parent_; c; c = c->parent_) {
    if (auto* split = dynamic_cast<SplitViewController*>(const_cast<ViewController*>(c))) return split;
  }
  return nullptr;
}

// For a contained child the superview leads up through the container's views to the container.
// With no superview to follow, the parent comes next, then the presenter.
Responder* ViewController::nextResponder() const {
  if (view_) {
    if (auto superview = view_->superview()) {
      // A presented view sits in the window: its chain goes on with the presenter.
      if (presenting_ && superview.get() == view_->window()) return presenting_;
      return superview.get();
    }
  }
  if (parent_) return parent_;
  return presenting_;
}

// ---- presentation

std::shared_ptr<ViewController> ViewController::presentingViewController() const {
  // A child inside a presented container reports the container's presenter, found by walking up
  // the parents.
  if (presenting_) return presenting_->shared_from_this();
  for (const ViewController* c = parent_; c; c = c->parent_) {
    if (c->presenting_) return c->presenting_->shared_from_this();
  }
  return nullptr;
}

std::shared_ptr<ViewController> ViewController::topmostPresentedViewController() {
  std::shared_ptr<ViewController> top = shared_from_this();
  while (top->presented_) top = top->presented_;
  return top;
}

// Links the two controllers at once, then places the view or starts an animator; the "did"
// callbacks and the completion come later on the main queue, even when nothing is animated. A
// refused or cancelled presentation does not call the completion.
void ViewController::presentViewController(std::shared_ptr<ViewController> controller, bool animated,
                                           std::function<void()> completion) {
  if (!controller) return;
  // A child presents through its outermost container, unless it presents in its own
  // context.
  ViewController* presenter = this;
  const ModalPresentationStyle style = controller->presentationStyle_;
  if (style != ModalPresentationStyle::CurrentContext && style != ModalPresentationStyle::OverCurrentContext) {
    while (presenter->parent_) presenter = presenter->parent_;
  }
  // Each controller presents one other at a time, and a controller that is already presented or
  // has a parent cannot be presented.
  if (presenter->presented_ || controller->presenting_ || controller->parent_) {
    ns::log("Attempt to present %s on %s which is already presenting or is not free", controller->className(),
            presenter->className());
    return;
  }
  auto presenterRef = presenter->shared_from_this();
  std::shared_ptr<View> presenterView = presenter->view();
  std::shared_ptr<View> container;
  // The container is the window itself. Without one the presentation is still recorded, but no
  // view is placed and no appearance callbacks are sent.
  if (Window* window = presenterView->window()) container = window->shared_from_this();
  Rect finalFrame = container ? container->bounds() : presenterView->bounds();
  if (style == ModalPresentationStyle::CurrentContext || style == ModalPresentationStyle::OverCurrentContext) {
    // These styles cover just the presenter's area, expressed in window coordinates. An
    // untransformed 704 by 768 pane whose corner is at (320, 0) in the window gives the frame
    // (320, 0, 704, 768) instead of the whole window.
    if (container) finalFrame = presenterView->convertRectToView(presenterView->bounds(), nullptr);
  }
  if (style == ModalPresentationStyle::FormSheet && container) finalFrame = FormSheetFrameInBounds(finalFrame);

  // The links are set before controller->view(), so a viewDidLoad that runs there can already find
  // its presenter.
  presenter->presented_ = controller;
  controller->presenting_ = presenter;
  controller->beingPresented_ = true;
  std::shared_ptr<View> toView = controller->view();
  const bool onScreen = container != nullptr;
  if (onScreen && HidesPresenter(style)) presenter->beginAppearanceTransition(false, animated);
  if (onScreen) controller->beginAppearanceTransition(true, animated);

  auto context = std::make_shared<TransitionContext>();
  context->container_ = container;
  context->from_ = presenterRef;
  context->to_ = controller;
  context->toFinal_ = finalFrame;
  context->fromInitial_ = presenterView->frame();
  context->animated_ = animated;
  std::weak_ptr<ViewController> weakTo = controller;
  // The closure holds its own context, a cycle that keeps the context alive until
  // completeTransition moves the closure out. An animator therefore has to call completeTransition
  // in the end.
  context->onComplete_ = [presenterRef, weakTo, onScreen, style, completion, context](bool done) {
    auto to = weakTo.lock();
    if (!to) return;
    // A cancelled presentation is unlinked here and not in the queued block, so the presenter can
    // present again right away.
    if (!done) {
      to->leaveContainer();
      if (presenterRef->presented_ == to) presenterRef->presented_ = nullptr;
      to->presenting_ = nullptr;
    }
    dispatch::async(dispatch::mainQueue(), [presenterRef, to, onScreen, style, completion, done, context] {
      to->beingPresented_ = false;
      if (onScreen) {
        if (done) {
          to->endAppearanceTransition();
          if (HidesPresenter(style)) presenterRef->endAppearanceTransition();
        } else {
          // The controller is still Appearing, so this turns it round: it gets viewWillDisappear
          // and viewDidDisappear without ever a viewDidAppear. A hidden presenter is likewise
          // turned from Disappearing back to Appeared.
          to->beginAppearanceTransition(false, false);
          to->endAppearanceTransition();
          if (HidesPresenter(style)) {
            presenterRef->beginAppearanceTransition(true, false);
            presenterRef->endAppearanceTransition();
          }
        }
      }
      if (context->animator_) context->animator_->animationEnded(done);
      if (done && completion) completion();
    });
  };

  std::shared_ptr<ViewControllerAnimatedTransitioning> animator;
  auto delegate = controller->transitioningDelegate();
  // The delegate is consulted for the Custom style only; it receives both the controller that
  // really presents and this one, where the request was made.
  if (style == ModalPresentationStyle::Custom && delegate) {
    animator = delegate->animationControllerForPresentedController(controller.get(), presenter, this);
  }
  if (animator && container) {
    // On this path toView is neither framed nor added to the container here; that is left to the
    // animator, which reads the frames from the context.
    RunAnimator(context, animator, delegate->interactionControllerForPresentation(animator.get()));
  } else {
    if (container) {
      if (style == ModalPresentationStyle::Popover) {
        // When the popover gives no frame, finalFrame remains the container's full bounds.
        if (auto frame =
                controller->popoverPresentationController()->frameInContainer(container->bounds(), container.get())) {
          finalFrame = *frame;
        }
      }
      toView->setFrame(finalFrame);
      // A sheet that leaves part of the screen in sight dims it, and the dimming takes the
      // touches meant for it: what lies behind waits until the sheet goes.
      if (style == ModalPresentationStyle::FormSheet && finalFrame != container->bounds()) {
        // Added before toView so that it lies beneath the sheet, and kept by the controller so
        // that leaveContainer can remove both together.
        controller->dimmingView_ = View::create(container->bounds());
        controller->dimmingView_->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
        controller->dimmingView_->setBackgroundColor(Color::colorWithWhiteAlpha(0, kFormSheetDimAlpha));
        container->addSubview(controller->dimmingView_);
      }
      container->addSubview(toView);
    }
    context->completeTransition(true);
  }
}

// If A presents B and B presents C, then A's call dismisses B, with C removed first, while B's
// call and C's call both dismiss C. When there is nothing to dismiss, or the dismissal is already
// under way, the call returns without running its completion.
void ViewController::dismissViewController(bool animated, std::function<void()> completion) {
  // The presenter dismisses what it presents; a presented controller (or a child of
  // one) asks its presenter.
  ViewController* presenter = nullptr;
  if (presented_) {
    presenter = this;
  } else {
    for (ViewController* c = this; c; c = c->parent_) {
      if (c->presenting_) {
        presenter = c->presenting_;
        break;
      }
    }
  }
  if (!presenter || !presenter->presented_) return;
  auto presenterRef = presenter->shared_from_this();
  std::shared_ptr<ViewController> victim = presenter->presented_;
  if (victim->beingDismissed_) return;

  // Whatever the victim presents goes with it, at once.
  for (auto above = victim->topmostPresentedViewController(); above != victim;
       above = victim->topmostPresentedViewController()) {
    ViewController* below = above->presenting_;
    if (above->isAppeared()) {
      above->beginAppearanceTransition(false, false);
      above->endAppearanceTransition();
    }
    above->leaveContainer();
    above->presenting_ = nullptr;
    below->presented_ = nullptr;
  }

  const ModalPresentationStyle style = victim->presentationStyle_;
  std::shared_ptr<View> victimView = victim->view();
  std::shared_ptr<View> container = victimView->superview();
  const bool onScreen = victim->isAppeared();
  victim->beingDismissed_ = true;
  if (onScreen) victim->beginAppearanceTransition(false, animated);
  if (onScreen && HidesPresenter(style)) presenter->beginAppearanceTransition(true, animated);

  auto context = std::make_shared<TransitionContext>();
  context->container_ = container;
  context->from_ = victim;
  context->to_ = presenterRef;
  context->fromInitial_ = victimView->frame();
  context->toFinal_ = presenter->view()->frame();
  context->animated_ = animated;
  // Weak, as the context owns the closure and a strong capture would be a cycle. The lock succeeds
  // during the call because completeTransition holds a reference to the context.
  std::weak_ptr<TransitionContext> weakContext = context;
  context->onComplete_ = [presenterRef, victim, onScreen, style, completion, weakContext](bool done) {
    auto context = weakContext.lock();
    if (done) {
      victim->leaveContainer();
      if (presenterRef->presented_ == victim) presenterRef->presented_ = nullptr;
      victim->presenting_ = nullptr;
      // Counts dismissals whose views and links are gone but whose closing callbacks still wait on
      // the main queue; the queued block takes the count down again.
      ++presenterRef->finishingDismissals_;
    } else if (auto v = victim->viewIfLoaded()) {
      // A cancelled drag may have left the view elsewhere, so it goes back to the frame it had
      // when the dismissal began.
      v->setFrame(context ? context->fromInitial_ : v->frame());
    }
    dispatch::async(dispatch::mainQueue(), [presenterRef, victim, onScreen, style, completion, done, context] {
      victim->beingDismissed_ = false;
      if (done) --presenterRef->finishingDismissals_;
      if (onScreen) {
        if (done) {
          victim->endAppearanceTransition();
          if (HidesPresenter(style)) presenterRef->endAppearanceTransition();
        } else {
          // A cancelled dismissal brings the presented screen back.
          victim->endAppearanceTransition();
          victim->beginAppearanceTransition(true, false);
          victim->endAppearanceTransition();
          if (HidesPresenter(style)) {
            // The presenter had begun to appear, so it first completes that and then disappears
            // again: it hears viewDidAppear, viewWillDisappear and viewDidDisappear, and ends
            // where it started.
            presenterRef->endAppearanceTransition();
            presenterRef->beginAppearanceTransition(false, false);
            presenterRef->endAppearanceTransition();
          }
        }
      }
      if (context && context->animator_) context->animator_->animationEnded(done);
      // Drops the context's hold on the animator, which would form a cycle if the animator kept
      // the context.
      if (context) context->animator_.reset();
      if (done && completion) completion();
    });
  };

  std::shared_ptr<ViewControllerAnimatedTransitioning> animator;
  auto delegate = victim->transitioningDelegate();
  if (style == ModalPresentationStyle::Custom && delegate) {
    animator = delegate->animationControllerForDismissedController(victim.get());
  }
  if (animator && container) {
    RunAnimator(context, animator, delegate->interactionControllerForDismissal(animator.get()));
  } else {
    // With no animator the closure runs inside this call, so the view has left the screen when
    // dismissViewController returns; only the callbacks and the completion wait.
    context->completeTransition(true);
  }
}

// Uses view_ directly so that leaving does not load a view. dimmingView_ is emptied as it is read,
// so a second call does nothing.
void ViewController::leaveContainer() {
  if (view_) view_->removeFromSuperview();
  if (auto dimming = std::exchange(dimmingView_, nullptr)) dimming->removeFromSuperview();
}

// ---- transition context

std::shared_ptr<ViewController> TransitionContext::viewControllerForKey(TransitionContextKey key) const {
  return key == TransitionContextKey::From ? from_ : to_;
}

// Goes through view(), so asking for a view that is not loaded loads it.
std::shared_ptr<View> TransitionContext::viewForKey(TransitionContextKey key) const {
  auto controller = viewControllerForKey(key);
  return controller ? controller->view() : nullptr;
}

// Known for the departing controller alone; the arriving one gets a default Rect, and its animator
// chooses where it starts. finalFrameForViewController mirrors this for the arriving one.
Rect TransitionContext::initialFrameForViewController(const ViewController* controller) const {
  if (from_ && controller == from_.get()) return fromInitial_;
  return {};
}

Rect TransitionContext::finalFrameForViewController(const ViewController* controller) const {
  if (to_ && controller == to_.get()) return toFinal_;
  return {};
}

void TransitionContext::updateInteractiveTransition(double percentComplete) {
  // Only records the progress, cut to the range 0 to 1 (1.3 becomes 1, -0.2 becomes 0); no view
  // moves.
  percent_ = std::clamp(percentComplete, 0.0, 1.0);
}

// The animator held back by RunAnimator runs now, and the transition stays open until it calls
// completeTransition.
void TransitionContext::finishInteractiveTransition() {
  if (completed_) return;
  cancelled_ = false;
  if (animator_) {
    animator_->animateTransition(shared_from_this());
  } else {
    completeTransition(true);
  }
}

// Completes as not done without running the animator, so the closure restores the earlier state.
void TransitionContext::cancelInteractiveTransition() {
  if (completed_) return;
  cancelled_ = true;
  completeTransition(false);
}

void TransitionContext::completeTransition(bool didComplete) {
  if (completed_) return;
  // Set before the closure runs, so a second or nested call to complete, finish or cancel is
  // ignored.
  completed_ = true;
  // The closure may hold the last reference to this context, and it is destroyed when this block
  // ends.
  auto keep = shared_from_this();
  if (onComplete_) {
    auto done = std::move(onComplete_);
    onComplete_ = nullptr;
    done(didComplete && !cancelled_);
  }
}

std::shared_ptr<PercentDrivenInteractiveTransition> PercentDrivenInteractiveTransition::create() {
  return std::make_shared<PercentDrivenInteractiveTransition>();
}

// Holds the context until finish or cancel, which in a drag may be what keeps the transition
// alive.
void PercentDrivenInteractiveTransition::startInteractiveTransition(std::shared_ptr<TransitionContext> context) {
  context_ = std::move(context);
  percent_ = 0;
}

void PercentDrivenInteractiveTransition::updateInteractiveTransition(double percentComplete) {
  percent_ = std::clamp(percentComplete, 0.0, 1.0);
  if (context_) context_->updateInteractiveTransition(percent_);
}

void PercentDrivenInteractiveTransition::finishInteractiveTransition() {
  // Moving the context out empties context_ first, so a repeated finish, a later cancel or a call
  // before the start does nothing.
  if (auto context = std::move(context_)) context->finishInteractiveTransition();
}

void PercentDrivenInteractiveTransition::cancelInteractiveTransition() {
  if (auto context = std::move(context_)) context->cancelInteractiveTransition();
}

// ---- bar items

std::shared_ptr<BarButtonItem> BarButtonItem::createWithTitle(std::string title, BarButtonItemStyle style,
                                                              Action action) {
  std::shared_ptr<BarButtonItem> item(new BarButtonItem());
  item->title_ = std::move(title);
  item->style_ = style;
  item->action_ = std::move(action);
  return item;
}

std::shared_ptr<BarButtonItem> BarButtonItem::createWithImage(std::shared_ptr<Image> image, BarButtonItemStyle style,
                                                              Action action) {
  std::shared_ptr<BarButtonItem> item(new BarButtonItem());
  item->image_ = std::move(image);
  item->style_ = style;
  item->action_ = std::move(action);
  return item;
}

std::shared_ptr<BarButtonItem> BarButtonItem::createWithSystemItem(BarButtonSystemItem systemItem, Action action) {
  std::shared_ptr<BarButtonItem> item(new BarButtonItem());
  item->hasSystemItem_ = true;
  item->systemItem_ = systemItem;
  item->action_ = std::move(action);
  return item;
}

std::shared_ptr<BarButtonItem> BarButtonItem::createWithCustomView(std::shared_ptr<View> view) {
  std::shared_ptr<BarButtonItem> item(new BarButtonItem());
  item->customView_ = std::move(view);
  return item;
}

// The handler may drop this item from its bar or replace its action, so both the item and a copy
// of the action are kept alive while it runs.
void BarButtonItem::press() {
  if (!enabled_ || !action_) return;
  auto keep = shared_from_this();
  auto action = action_;
  action(*this);
}

// Replaces the whole left side with at most one item; null leaves it empty. changed() comes last
// so that whatever it triggers sees the new list.
void NavigationItem::setLeftBarButtonItem(std::shared_ptr<BarButtonItem> item, bool) {
  left_.clear();
  if (item) left_.push_back(std::move(item));
  changed();
}

void NavigationItem::setRightBarButtonItem(std::shared_ptr<BarButtonItem> item, bool) {
  right_.clear();
  if (item) right_.push_back(std::move(item));
  changed();
}

}  // namespace ui
