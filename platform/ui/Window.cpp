#include "platform/ui/Window.h"

#include <algorithm>
#include <optional>

#include "platform/dispatch/Queue.h"
#include "platform/launcher/DeviceOptions.h"
#include "platform/ns/RunLoop.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/DeviceRotation.h"
#include "platform/ui/EscapeKey.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PopoverPresentationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/SearchController.h"
#include "platform/ui/SplitViewController.h"
#include "platform/ui/TabBarController.h"

namespace ui {

namespace {

Window* g_keyWindow = nullptr;

std::vector<Window*>& Windows() {
  static std::vector<Window*> windows;
  return windows;
}

// The screen presented on top of the root's presentations, unless the responder lies
// inside it (a field of the alert that is being typed into); null when nothing is
// presented over the responder.
ViewController* ScreenAboveResponder(const std::shared_ptr<ViewController>& root, Responder* responder) {
  if (!root) return nullptr;
  std::shared_ptr<ViewController> top = root->topmostPresentedViewController();
  while (top && top != root && top->isBeingDismissed()) top = top->presentingViewController();
  if (!top || top == root || responder == top.get()) return nullptr;
  const std::shared_ptr<View> topView = top->viewIfLoaded();
  const View* view = dynamic_cast<const View*>(responder);
  if (auto* screen = dynamic_cast<const ViewController*>(responder)) view = screen->viewIfLoaded().get();
  if (view && topView && (view == topView.get() || view->isDescendantOfView(topView.get()))) return nullptr;
  return top.get();
}

// What Return presses on an alert: its preferred action; else the one action that is not
// Cancel; else, with no other, the Cancel action.
std::optional<size_t> DefaultActionIndex(const AlertController& alert) {
  const auto& actions = alert.actions();
  if (auto preferred = alert.preferredAction()) {
    for (size_t i = 0; i < actions.size(); ++i)
      if (actions[i] == preferred) return i;
  }
  std::optional<size_t> found, cancel;
  for (size_t i = 0; i < actions.size(); ++i) {
    if (actions[i]->style() == AlertActionStyle::Cancel) {
      cancel = i;
    } else {
      if (found) return std::nullopt;
      found = i;
    }
  }
  return found ? found : cancel;
}

// What Escape presses: the Cancel action, or the only action there is.
std::optional<size_t> CancelActionIndex(const AlertController& alert) {
  const auto& actions = alert.actions();
  for (size_t i = 0; i < actions.size(); ++i)
    if (actions[i]->style() == AlertActionStyle::Cancel) return i;
  if (actions.size() == 1) return 0;
  return std::nullopt;
}

// Return and Escape answer an alert as on a desktop; whether one of them did.
bool AnswerAlert(AlertController& alert, const std::vector<Press>& presses) {
  for (const Press& press : presses) {
    std::optional<size_t> index;
    if (press.key == "Return")
      index = DefaultActionIndex(alert);
    else if (press.key == "Escape")
      index = CancelActionIndex(alert);
    else
      continue;
    if (index) alert.pressActionAtIndex(*index);
    return true;
  }
  return false;
}

// ---- Escape: the way out of the screen on top

// The screen a person sees on top inside `controller`: a stack's top screen, a tab bar's
// chosen one, a split screen's last; the controller itself when it holds none of these.
std::shared_ptr<ViewController> ShownScreen(std::shared_ptr<ViewController> controller) {
  while (controller) {
    std::shared_ptr<ViewController> inner;
    if (auto* navigation = dynamic_cast<NavigationController*>(controller.get()))
      inner = navigation->topViewController();
    else if (auto* tabs = dynamic_cast<TabBarController*>(controller.get()))
      inner = tabs->selectedViewController();
    else if (auto* split = dynamic_cast<SplitViewController*>(controller.get()))
      inner = split->viewControllers().empty() ? nullptr : split->viewControllers().back();
    if (!inner) break;
    controller = std::move(inner);
  }
  return controller;
}

// A search bar inside `view` that shows its Cancel to a person: in the window and not
// hidden, nor under a hidden or transparent view.
SearchBar* CancellingSearchBar(View& view) {
  if (view.isHidden() || view.alpha() < 0.01) return nullptr;
  if (auto* bar = dynamic_cast<SearchBar*>(&view); bar && bar->showsCancelButton() && bar->cancelButton() &&
                                                    !bar->cancelButton()->isHidden())
    return bar;
  for (const auto& subview : view.subviews()) {
    if (SearchBar* bar = CancellingSearchBar(*subview)) return bar;
  }
  return nullptr;
}

// The Cancel item among a screen's bar items, enabled; null without one.
std::shared_ptr<BarButtonItem> CancelItem(NavigationItem& item) {
  for (const auto* items : {&item.leftBarButtonItems(), &item.rightBarButtonItems()}) {
    for (const auto& button : *items) {
      if (button->hasSystemItem() && button->systemItem() == BarButtonSystemItem::Cancel && button->isEnabled())
        return button;
    }
  }
  return nullptr;
}

}  // namespace

bool IsEscape(const std::vector<Press>& presses) {
  return std::any_of(presses.begin(), presses.end(), [](const Press& press) { return press.key == "Escape"; });
}

bool LeaveTopScreen(Window& window) {
  std::shared_ptr<ViewController> root = window.rootViewController();
  if (!root) return false;
  std::shared_ptr<ViewController> top = root->topmostPresentedViewController();
  while (top && top != root && top->isBeingDismissed()) top = top->presentingViewController();
  if (!top) return false;
  const std::shared_ptr<ViewController> screen = ShownScreen(top);
  if (!screen) return false;
  if (std::shared_ptr<View> view = top->viewIfLoaded(); view && view->window() == &window) {
    if (SearchBar* bar = CancellingSearchBar(*view)) {
      bar->cancel();
      return true;
    }
  }
  // The bar shows the items of its stack's top screen, which may hold the screen seen (a
  // split or tabs pushed on the stack).
  NavigationController* navigation = screen->navigationController();
  const std::shared_ptr<ViewController> barred =
      navigation && navigation->topViewController() ? navigation->topViewController() : screen;
  const std::shared_ptr<NavigationItem> item = barred->navigationItem();
  if (std::shared_ptr<BarButtonItem> cancel = CancelItem(*item)) {
    cancel->press();
    return true;
  }
  // Back in the nearest stack that has a screen to go back to.
  for (NavigationController* stack = navigation; stack;) {
    if (stack->viewControllers().size() > 1) {
      stack->popViewController(true);
      return true;
    }
    const std::shared_ptr<ViewController> holder = stack->parentViewController();
    stack = holder ? holder->navigationController() : nullptr;
  }
  if (top == root) return false;
  const auto& left = item->leftBarButtonItems();
  const auto leaves = [](const BarButtonItem& button) {
    if (!button.hasSystemItem()) return true;
    const BarButtonSystemItem kind = button.systemItem();
    return kind == BarButtonSystemItem::Done || kind == BarButtonSystemItem::Stop;
  };
  if (!left.empty() && left.front()->isEnabled() && leaves(*left.front())) {
    left.front()->press();
    return true;
  }
  top->dismissViewController(true);
  return true;
}

Window::Window() = default;

void Window::initialize() {
  View::initialize();
  // Windows lay out in the main run loop's pass before it waits.
  static const bool observing = [] {
    ns::RunLoop::main().addBeforeWaitingObserver(testing::settle);
    return true;
  }();
  (void)observing;
  Windows().push_back(this);
  setHidden(true);
}

Window::~Window() {
  auto& windows = Windows();
  windows.erase(std::remove(windows.begin(), windows.end(), this), windows.end());
  if (g_keyWindow == this) g_keyWindow = nullptr;
}

std::shared_ptr<Window> Window::create() { return create(Screen::mainScreen()->bounds()); }

std::shared_ptr<Window> Window::create(Rect frame) {
  auto window = make<Window>();
  window->setFrame(frame);
  return window;
}

namespace {

// The did-callbacks of an appearance change, on the next turn.
void AfterAppearance(const std::shared_ptr<ViewController>& gone, const std::shared_ptr<ViewController>& shown) {
  std::weak_ptr<ViewController> weakGone = gone, weakShown = shown;
  dispatch::async(dispatch::mainQueue(), [weakGone, weakShown] {
    if (auto controller = weakGone.lock()) controller->endAppearanceTransition();
    if (auto controller = weakShown.lock()) controller->endAppearanceTransition();
  });
}

}  // namespace

void Window::setRootViewController(std::shared_ptr<ViewController> controller) {
  if (controller == root_) return;
  std::shared_ptr<ViewController> old = root_;
  const bool onScreen = !isHidden();
  std::shared_ptr<View> view = controller ? controller->view() : nullptr;
  if (view) {
    view->setFrame(bounds());
    view->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
  }
  if (onScreen && old) old->beginAppearanceTransition(false, false);
  if (onScreen && controller) controller->beginAppearanceTransition(true, false);
  if (old) {
    if (auto oldView = old->viewIfLoaded(); oldView && oldView->superview().get() == this)
      oldView->removeFromSuperview();
  }
  root_ = std::move(controller);
  if (view) insertSubviewAtIndex(view, 0);
  if (onScreen) AfterAppearance(old, root_);
}

void Window::setHidden(bool hidden) {
  const bool appearing = isHidden() && !hidden;
  View::setHidden(hidden);
  if (appearing && root_) {
    root_->beginAppearanceTransition(true, false);
    AfterAppearance(nullptr, root_);
  }
}

void Window::makeKeyAndVisible() {
  setHidden(false);
  makeKeyWindow();
}

void Window::makeKeyWindow() { g_keyWindow = this; }
bool Window::isKeyWindow() const { return g_keyWindow == this; }
Window* Window::keyWindow() { return g_keyWindow; }
std::vector<Window*> Window::allWindows() { return Windows(); }

void transitionWindowToSize(Window& window, Size size) {
  auto keep = window.shared_from_this();
  const std::shared_ptr<ViewController> root = window.rootViewController();
  // The chain of screens shown in this window, the root first.
  std::vector<std::shared_ptr<ViewController>> chain;
  for (auto screen = root; screen; screen = screen->presentedViewController()) chain.push_back(screen);
  for (const auto& screen : chain) screen->viewWillTransitionToSize(size);
  window.setFrame({window.frame().origin, size});
  const Rect bounds = window.bounds();
  for (const auto& screen : chain) {
    if (screen == root) continue;
    std::shared_ptr<View> view = screen->viewIfLoaded();
    if (!view || view->superview().get() != &window) continue;
    std::shared_ptr<ViewController> presenter = screen->presentingViewController();
    std::shared_ptr<View> presenterView = presenter ? presenter->viewIfLoaded() : nullptr;
    Rect placed = bounds;
    switch (screen->modalPresentationStyle()) {
      case ModalPresentationStyle::Popover:
        if (auto frame = screen->popoverPresentationController()->frameInContainer(bounds, &window)) placed = *frame;
        break;
      case ModalPresentationStyle::CurrentContext:
      case ModalPresentationStyle::OverCurrentContext:
        if (presenterView) placed = presenterView->convertRectToView(presenterView->bounds(), nullptr);
        break;
      case ModalPresentationStyle::FormSheet:
        placed = FormSheetFrameInBounds(bounds);
        break;
      default:
        break;
    }
    view->setFrame(placed);
    view->setNeedsLayout();
  }
  window.layoutIfNeeded();
}

Size rotateScreen() {
  DeviceOptions device = DeviceOptions::current();
  std::swap(device.screenWidth, device.screenHeight);
  DeviceOptions::setCurrent(device);
  const Size size{device.screenWidth, device.screenHeight};
  for (Window* window : Window::allWindows()) transitionWindowToSize(*window, size);
  return size;
}

void Window::sendEvent(const Event& event) {
  if (event.type == Event::Type::Touches) {
    auto application = Application::sharedApplication();
    if (application && application->isIgnoringInteractionEvents()) {
      // No new touch is taken; one taken before goes on to its end, or its view and
      // recognisers would hold it down for good (and miss the next tap for it).
      Event taken = event;
      std::erase_if(taken.touches, [this](const std::shared_ptr<Touch>& touch) {
        return std::find(liveTouches_.begin(), liveTouches_.end(), touch) == liveTouches_.end();
      });
      if (!taken.touches.empty()) sendTouches(taken);
      return;
    }
    sendTouches(event);
    return;
  }
  Responder* target = firstResponder_ ? firstResponder_ : this;
  if (event.phase == Event::Phase::Began) {
    // A key pressed while a screen is presented over the first responder is not for the
    // screen hidden behind it: an alert takes it, any other screen lets it go. Releases
    // still go to the first responder, so a key held from before ends.
    if (ViewController* top = ScreenAboveResponder(root_, target)) {
      auto* alert = dynamic_cast<AlertController*>(top);
      if (!alert) {
        // Escape is the screen's own way out, whatever had the keys before it came.
        if (IsEscape(event.presses)) LeaveTopScreen(*this);
        return;
      }
      if (AnswerAlert(*alert, event.presses)) return;
      target = top;
    }
    target->pressesBegan(event.presses, event);
  } else {
    target->pressesEnded(event.presses, event);
  }
}

// ---- touches

void Window::sendTouches(const Event& event) {
  auto keep = shared_from_this();
  // A finger lands on the views as the changes made since the last frame place them: a
  // list reloaded in the same turn has its section index and its rows where the next frame
  // draws them, so a busy window, drawing less often than it takes touches, does not give
  // the touch to a row beneath an index that a layout would have put there.
  if (std::any_of(event.touches.begin(), event.touches.end(),
                  [](const auto& touch) { return touch->phase() == TouchPhase::Began; }))
    layoutIfNeeded();
  // New touches: the view under each, and the recognisers of that view and its ancestors.
  for (const auto& touch : event.touches) {
    if (touch->phase() != TouchPhase::Began) continue;
    if (std::find(liveTouches_.begin(), liveTouches_.end(), touch) != liveTouches_.end()) continue;
    liveTouches_.push_back(touch);
    std::shared_ptr<View> hit = hitTest(convertPointFromView(touch->location_, nullptr), &event);
    touch->view_ = hit;
    for (View* v = hit.get(); v; v = v->superview_) {
      for (const auto& recognizer : v->gestureRecognizers()) {
        if (!recognizer->isEnabled()) continue;
        if (recognizer->isFinished()) continue;
        if (auto d = recognizer->delegate(); d && !d->shouldReceiveTouch(*recognizer, *touch)) continue;
        if (recognizer->touches_.empty() && recognizer->state_ == GestureRecognizerState::Possible) {
          recognizer->startLocation_ = touch->location_;
        }
        recognizer->touches_.push_back(touch);
        if (std::find(activeRecognizers_.begin(), activeRecognizers_.end(), recognizer) == activeRecognizers_.end()) {
          activeRecognizers_.push_back(recognizer);
        }
      }
    }
  }

  // The recognisers first, each with its own touches by phase.
  const auto recognizers = activeRecognizers_;
  for (const auto& recognizer : recognizers) {
    std::vector<Touch*> began, moved, ended, cancelled;
    for (const auto& touch : event.touches) {
      if (std::find(recognizer->touches_.begin(), recognizer->touches_.end(), touch) == recognizer->touches_.end()) {
        continue;
      }
      switch (touch->phase()) {
        case TouchPhase::Began:
          began.push_back(touch.get());
          break;
        case TouchPhase::Moved:
          moved.push_back(touch.get());
          break;
        case TouchPhase::Ended:
          ended.push_back(touch.get());
          break;
        case TouchPhase::Cancelled:
          cancelled.push_back(touch.get());
          break;
        case TouchPhase::Stationary:
          break;
      }
    }
    auto live = [&recognizer] { return !recognizer->isFinished() && !recognizer->pending_; };
    if (!began.empty() && live()) recognizer->touchesBegan(began);
    if (!moved.empty() && live()) recognizer->touchesMoved(moved);
    if (!ended.empty() && live()) recognizer->touchesEnded(ended);
    if (!cancelled.empty() && live()) recognizer->touchesCancelled(cancelled);
    if (!recognizer->touches_.empty()) recognizer->lastLocation_ = recognizer->locationInView(nullptr);
  }

  // Then the views, for the touches no recogniser took away.
  std::vector<std::pair<std::shared_ptr<View>, std::vector<Touch*>>> byView[4];
  for (const auto& touch : event.touches) {
    if (std::find(cancelledForViews_.begin(), cancelledForViews_.end(), touch.get()) != cancelledForViews_.end()) {
      continue;
    }
    auto view = touch->view();
    if (!view) continue;
    int slot = 0;
    switch (touch->phase()) {
      case TouchPhase::Began:
        slot = 0;
        break;
      case TouchPhase::Moved:
        slot = 1;
        break;
      case TouchPhase::Ended:
        slot = 2;
        break;
      case TouchPhase::Cancelled:
        slot = 3;
        break;
      case TouchPhase::Stationary:
        continue;
    }
    auto& groups = byView[slot];
    auto it = std::find_if(groups.begin(), groups.end(), [&view](const auto& g) { return g.first == view; });
    if (it == groups.end()) {
      groups.push_back({view, {touch.get()}});
    } else {
      it->second.push_back(touch.get());
    }
  }
  for (auto& [view, touches] : byView[0]) view->touchesBegan(touches, event);
  for (auto& [view, touches] : byView[1]) view->touchesMoved(touches, event);
  for (auto& [view, touches] : byView[2]) view->touchesEnded(touches, event);
  for (auto& [view, touches] : byView[3]) view->touchesCancelled(touches, event);

  std::erase_if(liveTouches_,
                [](const auto& t) { return t->phase() == TouchPhase::Ended || t->phase() == TouchPhase::Cancelled; });
  settleRecognizers();
}

void Window::recognizerRecognized(GestureRecognizer* recognizer) {
  const auto recognizers = activeRecognizers_;
  for (const auto& other : recognizers) {
    if (other.get() == recognizer || other->state_ != GestureRecognizerState::Possible) continue;
    // Those waiting for this one to fail fail; the rest fail unless they may run along.
    if (other->requiresFailureOf(*recognizer) || !recognizer->allowsSimultaneous(*other)) other->fail();
  }
  if (recognizer->cancelsTouchesInView_) {
    for (const auto& touch : recognizer->touches_) {
      // A press recognised on its lift takes the lifted touch from the view too, or the
      // view would see it end as a tap.
      const bool lifted = touch->phase() == TouchPhase::Ended && !recognizer->recognisingOnLift_;
      if (lifted || touch->phase() == TouchPhase::Cancelled) continue;
      if (std::find(cancelledForViews_.begin(), cancelledForViews_.end(), touch.get()) != cancelledForViews_.end()) {
        continue;
      }
      cancelledForViews_.push_back(touch.get());
      if (auto view = touch->view()) {
        Event event;
        event.type = Event::Type::Touches;
        event.touches = {touch};
        view->touchesCancelled({touch.get()}, event);
      }
    }
  }
}

void Window::recognizerFailed(GestureRecognizer*) {
  // Recognisers that waited for this failure may now announce themselves.
  bool again = true;
  while (again) {
    again = false;
    const auto recognizers = activeRecognizers_;
    for (const auto& other : recognizers) {
      if (!other->pending_ || other->state_ != GestureRecognizerState::Possible) continue;
      if (other->requirementsPending()) continue;
      const GestureRecognizerState state = *other->pending_;
      other->pending_.reset();
      other->setState(state);
      if (state == GestureRecognizerState::Began && other->activeTouches().empty()) {
        other->setState(GestureRecognizerState::Ended);
      }
      again = true;
    }
  }
}

void Window::settleRecognizers() {
  if (!liveTouches_.empty()) return;
  const auto recognizers = activeRecognizers_;
  for (const auto& recognizer : recognizers) {
    if (recognizer->state_ == GestureRecognizerState::Began || recognizer->state_ == GestureRecognizerState::Changed) {
      recognizer->setState(GestureRecognizerState::Cancelled);
    } else if (recognizer->state_ == GestureRecognizerState::Possible && !recognizer->pending_ &&
               !recognizer->awaitsMoreTouches()) {
      recognizer->fail();
    }
  }
  std::erase_if(activeRecognizers_, [](const auto& recognizer) {
    if (!recognizer->isFinished()) return false;
    recognizer->resetAll();
    return true;
  });
  // The touches are gone: forget them, except in those still waiting (a tap for its next).
  for (const auto& recognizer : activeRecognizers_) {
    if (!recognizer->pending_) std::erase_if(recognizer->touches_, [](const auto&) { return true; });
  }
  cancelledForViews_.clear();
}

double Window::statusBarHeight() { return DeviceOptions::current().idiom == UserInterfaceIdiom::Tablet ? 24 : 47; }

EdgeInsets Window::windowSafeAreaInsets() const {
  if (DeviceOptions::current().idiom == UserInterfaceIdiom::Tablet) return {24, 0, 20, 0};
  return {47, 0, 34, 0};
}

void Window::viewLeaving(View* view) {
  auto* responder = dynamic_cast<View*>(firstResponder_);
  if (responder && responder->isDescendantOfView(view)) firstResponder_ = nullptr;
}

namespace testing {

void settle() {
  for (Window* window : Window::allWindows()) window->layoutIfNeeded();
}

}  // namespace testing

}  // namespace ui
