#include "platform/ui/Window.h"

#include <algorithm>

#include "platform/dispatch/Queue.h"
#include "platform/launcher/DeviceOptions.h"
#include "platform/ns/RunLoop.h"
#include "platform/ui/Screen.h"

namespace ui {

namespace {

Window* g_keyWindow = nullptr;

std::vector<Window*>& Windows() {
  static std::vector<Window*> windows;
  return windows;
}

}  // namespace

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
    if (auto controller = weakGone.lock()) controller->viewDidDisappear(false);
    if (auto controller = weakShown.lock()) controller->viewDidAppear(false);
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
  if (onScreen && old) old->viewWillDisappear(false);
  if (onScreen && controller) controller->viewWillAppear(false);
  if (old) {
    if (auto oldView = old->viewIfLoaded(); oldView && oldView->superview().get() == this) oldView->removeFromSuperview();
  }
  root_ = std::move(controller);
  if (view) insertSubviewAtIndex(view, 0);
  if (onScreen) AfterAppearance(old, root_);
}

void Window::setHidden(bool hidden) {
  const bool appearing = isHidden() && !hidden;
  View::setHidden(hidden);
  if (appearing && root_) {
    root_->viewWillAppear(false);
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

void Window::sendEvent(const Event& event) {
  Responder* target = firstResponder_ ? firstResponder_ : this;
  if (event.type != Event::Type::Presses) return;
  if (event.phase == Event::Phase::Began) {
    target->pressesBegan(event.presses, event);
  } else {
    target->pressesEnded(event.presses, event);
  }
}

double Window::statusBarHeight() const {
  return DeviceOptions::current().idiom == UserInterfaceIdiom::Tablet ? 24 : 47;
}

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
