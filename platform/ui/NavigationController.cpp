#include "platform/ui/NavigationController.h"

#include <algorithm>

#include "platform/dispatch/Queue.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

namespace ui {

namespace {

constexpr double kBarHeight = 44;

}  // namespace

// ---- bars

std::shared_ptr<NavigationBar> NavigationBar::create(Rect frame) {
  auto bar = make<NavigationBar>();
  bar->setFrame(frame);
  return bar;
}

bool NavigationBar::isTranslucent() const {
  if (translucent_) return *translucent_;
  const BarLook& look = Appearance::shared().forView(*this).navigationBar;
  return look.translucent.value_or(!look.opaqueBackground);
}

void NavigationBar::initialize() {
  View::initialize();
  setBackgroundColor(Color::colorWithWhiteAlpha(0.97, 1));
  title_ = Label::create();
  title_->setFont(Font::boldSystemFontOfSize(17));
  title_->setTextAlignment(TextAlignment::Center);
  addSubview(title_);
}

void NavigationBar::setItems(std::vector<std::shared_ptr<NavigationItem>> items, bool) {
  items_ = std::move(items);
  title_->setText(titleText());
  setNeedsLayout();
  setNeedsDisplay();
}

std::shared_ptr<NavigationItem> NavigationBar::backItem() const {
  return items_.size() < 2 ? nullptr : items_[items_.size() - 2];
}

void NavigationBar::setBarTintColor(std::shared_ptr<const Color> color) {
  barTintColor_ = color;
  if (color) setBackgroundColor(std::move(color));
}

std::string NavigationBar::titleText() const { return items_.empty() ? std::string() : items_.back()->title(); }

void NavigationBar::drawRect(GraphicsContext& context, Rect) {
  DrawBarBackgroundImage(Appearance::shared().forView(*this).navigationBar, *this, context);
}

void Toolbar::drawRect(GraphicsContext& context, Rect) {
  DrawBarBackgroundImage(Appearance::shared().forView(*this).toolbar, *this, context);
}

void NavigationBar::layoutSubviews() {
  title_->setText(titleText());
  if (auto color = Appearance::shared().forView(*this).navigationBar.titleColor) title_->setTextColor(color);
  const Rect b = bounds();
  title_->setFrame(RectMake(b.width() / 4, b.height() - kBarHeight, b.width() / 2, kBarHeight));
  // The top item's title view, when it has one, stands in the middle instead of the title.
  std::shared_ptr<View> titleView = items_.empty() ? nullptr : items_.back()->titleView();
  if (shownTitleView_ && shownTitleView_ != titleView) shownTitleView_->removeFromSuperview();
  shownTitleView_ = titleView;
  title_->setHidden(titleView != nullptr);
  if (titleView) {
    if (titleView->superview().get() != this) addSubview(titleView);
    const Size size = titleView->frame().size;
    titleView->setFrame(
        RectMake((b.width() - size.width) / 2, b.height() - (kBarHeight + size.height) / 2, size.width, size.height));
  }
}

std::shared_ptr<Toolbar> Toolbar::create(Rect frame) {
  auto bar = make<Toolbar>();
  bar->setFrame(frame);
  bar->setBackgroundColor(Color::colorWithWhiteAlpha(0.97, 1));
  return bar;
}

// ---- the controller

std::shared_ptr<NavigationController> NavigationController::create(std::shared_ptr<ViewController> root) {
  auto nav = make<NavigationController>();
  if (root) nav->setViewControllers({std::move(root)}, false);
  return nav;
}

void NavigationController::loadView() {
  auto view = View::create(Screen::mainScreen()->bounds());
  view->setBackgroundColor(Color::whiteColor());
  setView(view);
  view->addSubview(navigationBar());
  if (!toolbarHidden_) view->addSubview(toolbar());
  if (auto top = topViewController()) {
    auto topView = top->view();
    topView->setFrame(contentFrame());
    topView->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
    view->insertSubviewAtIndex(topView, 0);
  }
  interactivePopGestureRecognizer();
  updateBars();
}

std::shared_ptr<NavigationBar> NavigationController::navigationBar() {
  if (!bar_) bar_ = NavigationBar::create();
  return bar_;
}

std::shared_ptr<Toolbar> NavigationController::toolbar() {
  if (!toolbar_) toolbar_ = Toolbar::create();
  return toolbar_;
}

std::shared_ptr<PanGestureRecognizer> NavigationController::interactivePopGestureRecognizer() {
  if (!popRecognizer_ && isViewLoaded()) {
    std::weak_ptr<ViewController> weak = weak_from_this();
    popRecognizer_ = PanGestureRecognizer::create(this, [weak](GestureRecognizer&) {
      if (auto self = weak.lock()) static_cast<NavigationController*>(self.get())->backSwipe();
    });
    popRecognizer_->setMaximumNumberOfTouches(1);
    // Only a swipe to the right that starts at the left edge pops.
    popRecognizer_->setShouldBegin([weak](GestureRecognizer& recognizer) {
      auto self = std::static_pointer_cast<NavigationController>(weak.lock());
      return self && self->stack_.size() > 1 && recognizer.startLocationInView(self->viewIfLoaded().get()).x <= 20 &&
             static_cast<PanGestureRecognizer&>(recognizer).translationInView(nullptr).x > 0;
    });
    viewIfLoaded()->addGestureRecognizer(popRecognizer_);
  }
  return popRecognizer_;
}

void NavigationController::backSwipe() {
  if (popRecognizer_->state() != GestureRecognizerState::Ended) return;
  if (popRecognizer_->translationInView(nullptr).x > view()->bounds().width() / 2) popViewController(true);
}

Rect NavigationController::contentFrame() const {
  auto view = viewIfLoaded();
  if (!view) return Screen::mainScreen()->bounds();
  Rect frame = view->bounds();
  if (!barHidden_ && bar_ && !bar_->isTranslucent()) {
    const double top = bar_->frame().maxY();
    frame.origin.y += top;
    frame.size.height -= top;
  }
  return frame;
}

void NavigationController::viewWillLayoutSubviews() { updateBars(); }

void NavigationController::updateBars() {
  auto view = viewIfLoaded();
  if (!view) return;
  const Rect b = view->bounds();
  const double statusBar = view->window() ? view->window()->statusBarHeight() : 0;
  bar_->setHidden(barHidden_);
  bar_->setFrame(RectMake(0, 0, b.width(), statusBar + kBarHeight));
  std::vector<std::shared_ptr<NavigationItem>> items;
  for (const auto& controller : stack_) items.push_back(controller->navigationItem());
  bar_->setItems(std::move(items));
  if (toolbar_) {
    const double bottom = view->window() ? view->window()->windowSafeAreaInsets().bottom : 0;
    toolbar_->setFrame(RectMake(0, b.height() - bottom - kBarHeight, b.width(), kBarHeight + bottom));
    toolbar_->setHidden(toolbarHidden_);
    if (auto top = topViewController()) toolbar_->setItems(top->toolbarItems());
  }
  if (auto top = topViewController(); top && top->isViewLoaded()) {
    if (top->viewIfLoaded()->superview() == view) top->viewIfLoaded()->setFrame(contentFrame());
  }
}

void NavigationController::setNavigationBarHidden(bool hidden, bool) {
  barHidden_ = hidden;
  updateBars();
}

void NavigationController::setToolbarHidden(bool hidden, bool) {
  toolbarHidden_ = hidden;
  if (auto view = viewIfLoaded(); view && !hidden && toolbar()->superview() != view) view->addSubview(toolbar_);
  updateBars();
}

std::shared_ptr<ViewController> NavigationController::visibleViewController() const {
  auto top = topViewController();
  if (top && top->presentedViewController()) return top->topmostPresentedViewController();
  return top;
}

std::vector<std::shared_ptr<ViewController>> NavigationController::childrenForAppearance() const {
  auto top = topViewController();
  if (top && top->isViewLoaded() && isViewLoaded() && top->viewIfLoaded()->isDescendantOfView(viewIfLoaded().get())) {
    return {top};
  }
  return {};
}

void NavigationController::pushViewController(std::shared_ptr<ViewController> controller, bool animated) {
  if (!controller || std::find(stack_.begin(), stack_.end(), controller) != stack_.end()) return;
  auto from = topViewController();
  addChildViewController(controller);
  stack_.push_back(controller);
  show(from, {}, {controller}, animated);
}

std::shared_ptr<ViewController> NavigationController::popViewController(bool animated) {
  if (stack_.size() < 2) return nullptr;
  auto popped = popToViewController(stack_[stack_.size() - 2].get(), animated);
  return popped.empty() ? nullptr : popped.front();
}

std::vector<std::shared_ptr<ViewController>> NavigationController::popToRootViewController(bool animated) {
  if (stack_.empty()) return {};
  return popToViewController(stack_.front().get(), animated);
}

std::vector<std::shared_ptr<ViewController>> NavigationController::popToViewController(const ViewController* controller,
                                                                                       bool animated) {
  auto it = std::find_if(stack_.begin(), stack_.end(), [controller](const auto& c) { return c.get() == controller; });
  if (it == stack_.end() || it + 1 == stack_.end()) return {};
  auto from = topViewController();
  std::vector<std::shared_ptr<ViewController>> removed(it + 1, stack_.end());
  stack_.erase(it + 1, stack_.end());
  for (const auto& gone : removed) gone->willMoveToParentViewController(nullptr);
  show(from, removed, {}, animated);
  return removed;
}

void NavigationController::setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers, bool animated) {
  auto from = topViewController();
  std::vector<std::shared_ptr<ViewController>> removed, added;
  for (const auto& old : stack_) {
    if (std::find(controllers.begin(), controllers.end(), old) == controllers.end()) removed.push_back(old);
  }
  for (const auto& c : controllers) {
    if (std::find(stack_.begin(), stack_.end(), c) == stack_.end()) added.push_back(c);
  }
  for (const auto& gone : removed) gone->willMoveToParentViewController(nullptr);
  for (const auto& c : added) addChildViewController(c);
  stack_ = std::move(controllers);
  show(from, removed, added, animated);
}

void NavigationController::show(const std::shared_ptr<ViewController>& from,
                                const std::vector<std::shared_ptr<ViewController>>& removed,
                                const std::vector<std::shared_ptr<ViewController>>& added, bool animated) {
  auto to = topViewController();
  auto view = viewIfLoaded();
  const bool onScreen = isAppeared() && view;
  if (to && to != from) {
    if (auto d = delegate()) d->willShowViewController(this, to.get(), animated);
  }
  if (onScreen && from && from != to) from->beginAppearanceTransition(false, animated);
  if (view && to && to != from) {
    auto toView = to->view();
    toView->setFrame(contentFrame());
    toView->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
    view->insertSubviewBelowSubview(toView, bar_.get());
  }
  if (onScreen && to && to != from) to->beginAppearanceTransition(true, animated);
  if (view && from && from != to) {
    if (auto fromView = from->viewIfLoaded(); fromView && fromView->superview() == view)
      fromView->removeFromSuperview();
  }
  updateBars();
  std::weak_ptr<NavigationController> weakSelf = std::static_pointer_cast<NavigationController>(shared_from_this());
  std::shared_ptr<ViewController> keepFrom = (from != to) ? from : nullptr;
  std::shared_ptr<ViewController> keepTo = (from != to) ? to : nullptr;
  // The removed screens stay alive until the did-callbacks have gone out.
  dispatch::async(dispatch::mainQueue(), [weakSelf, keepFrom, keepTo, removed, added, animated, onScreen] {
    auto self = weakSelf.lock();
    if (onScreen && keepFrom) keepFrom->endAppearanceTransition();
    if (onScreen && keepTo) keepTo->endAppearanceTransition();
    for (const auto& c : added) {
      if (self && c->parentViewController().get() == self.get()) c->didMoveToParentViewController(self.get());
    }
    for (const auto& c : removed) {
      if (c->parentViewController().get() == self.get()) c->removeFromParentViewController();
    }
    if (self && keepTo) {
      if (auto d = self->delegate()) d->didShowViewController(self.get(), keepTo.get(), animated);
    }
  });
}

}  // namespace ui
