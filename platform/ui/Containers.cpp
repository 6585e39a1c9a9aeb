// The tab and split containers.
#include <algorithm>

#include "platform/dispatch/Queue.h"
#include "platform/launcher/DeviceOptions.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/Control.h"
#include "platform/ui/Font.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/SplitViewController.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/Window.h"

namespace ui {

namespace {

constexpr double kTabBarHeight = 49;
// An item's image stands at the top of the bar's height, its title at the bottom.
constexpr double kTabImageTop = 4;
// The image spans 4 to 4 + 28 = 32 and the title starts at 49 - 2 - 14 = 33, so one point stays
// between them. Changing any of these heights moves that gap.
constexpr double kTabImageHeight = 28;
constexpr double kTabTitleHeight = 14;
constexpr double kTabTitleBottom = 2;
constexpr double kTabTitleFontSize = 10;
constexpr double kTabTitleInset = 2;
// The platform's colours when the app's look sets none.
constexpr double kUnselectedGrayWhite = 0.57;

// The flexible width and height let the child follow later size changes of the parent. Index 0
// puts it behind its siblings, which is how a tab's content stays under the tab bar.
void Embed(View& parent, const std::shared_ptr<View>& child, Rect frame, size_t index) {
  child->setFrame(frame);
  child->setAutoresizingMask(ViewAutoresizingFlexibleWidth | ViewAutoresizingFlexibleHeight);
  parent.insertSubviewAtIndex(child, index);
}

}  // namespace

// ---- tabs

std::shared_ptr<TabBar> TabBar::create(Rect frame) {
  auto bar = make<TabBar>();
  bar->setFrame(frame);
  bar->setBackgroundColor(Color::colorWithWhiteAlpha(0.97, 1));
  return bar;
}

namespace {

// One item of the bar: its image above its title; touches anywhere on it are its own.
class TabBarButton : public Control {
 public:
  static std::shared_ptr<TabBarButton> create() {
    auto button = make<TabBarButton>();
    button->imageView_ = ImageView::create();
    button->imageView_->setContentMode(ViewContentMode::Center);
    button->addSubview(button->imageView_);
    button->titleLabel_ = Label::create();
    button->titleLabel_->setTextAlignment(TextAlignment::Center);
    button->addSubview(button->titleLabel_);
    return button;
  }
  std::string className() const override { return "TabBarButton"; }
  std::shared_ptr<View> hitTest(Point point, const Event* event) override {
    // The base test only decides whether the point hits. Any subview it found is replaced by the
    // button, so the image and the label cannot take the touch away from the control.
    return View::hitTest(point, event) ? shared_from_this() : nullptr;
  }

  // Shows the item in the bar's height from the top, in the colour and font given.
  void show(const TabBarItem& item, bool selected, const std::shared_ptr<const Color>& color,
            const std::shared_ptr<const Font>& font) {
    setSelected(selected);
    // A selected item without a selected image of its own keeps showing its normal one.
    std::shared_ptr<Image> image = selected && item.selectedImage() ? item.selectedImage() : item.image();
    const Rect b = bounds();
    imageView_->setImage(image);
    imageView_->setHidden(!image);
    imageView_->setFrame(RectMake(0, kTabImageTop, b.width(), kTabImageHeight));
    titleLabel_->setText(item.title());
    titleLabel_->setFont(font);
    titleLabel_->setTextColor(color);
    // Without an image the title stands in the middle of the bar's height.
    const double titleTop =
        image ? kTabBarHeight - kTabTitleBottom - kTabTitleHeight : (kTabBarHeight - kTabTitleHeight) / 2;
    // With an image the title starts at 33, without one at (49 - 14) / 2 = 17.5. Both count from
    // kTabBarHeight and not from the bar's bounds, because the bar may be taller by the bottom
    // safe area.
    titleLabel_->setFrame(RectMake(kTabTitleInset, titleTop, b.width() - 2 * kTabTitleInset, kTabTitleHeight));
  }

 protected:
  TabBarButton() = default;
  friend class View;

 private:
  std::shared_ptr<ImageView> imageView_;
  std::shared_ptr<Label> titleLabel_;
};

}  // namespace

void TabBar::setItems(std::vector<std::shared_ptr<TabBarItem>> items) {
  // The tab controller hands its items over each time it lays out; the same items change
  // nothing.
  if (items == items_) return;
  // Has to run before the move below, while the old and the new list are both still intact.
  ShowingBars::handOver(*this, items_, items);
  items_ = std::move(items);
  setNeedsLayout();
}

void TabBar::setSelectedItem(std::shared_ptr<TabBarItem> item) {
  // The controller sets the item in its own layout pass, so an unchanged item must not ask for
  // another layout.
  if (item == selected_) return;
  selected_ = std::move(item);
  setNeedsLayout();
}

// The buttons are brought in line with the items only in layoutSubviews. Between setItems and the
// next layout a new index still gives null, and an index that was dropped can still give its old
// button.
std::shared_ptr<View> TabBar::itemView(size_t index) const {
  return index < itemViews_.size() ? itemViews_[index] : nullptr;
}

void TabBar::layoutSubviews() {
  View::layoutSubviews();
  // Buttons are matched to items by position and reused. Surplus ones go from the back only, so
  // the index each tap action captured stays true for the buttons that remain.
  while (itemViews_.size() > items_.size()) {
    itemViews_.back()->removeFromSuperview();
    itemViews_.pop_back();
  }
  while (itemViews_.size() < items_.size()) {
    auto button = TabBarButton::create();
    const size_t index = itemViews_.size();
    // The bar owns the button and the button owns this action, so a strong reference to the bar
    // would form a cycle and keep both alive. The tap handler is looked up at the time of the tap,
    // so one set after layout still works.
    std::weak_ptr<View> weakBar = weak_from_this();
    button->addTarget(this, ControlEventTouchUpInside, [weakBar, index](Control&) {
      auto bar = std::static_pointer_cast<TabBar>(weakBar.lock());
      if (bar && bar->tapHandler_) bar->tapHandler_(index);
    });
    addSubview(button);
    itemViews_.push_back(std::move(button));
  }
  const Appearance::Looks& looks = Appearance::shared().forView(*this);
  // The first tint that is set wins: that of the item look, then that of the bar look, then the
  // bar's own tint colour.
  std::shared_ptr<const Color> selectedColor = looks.tabBarItem.tintColor ? looks.tabBarItem.tintColor
                                               : looks.tabBar.tintColor   ? looks.tabBar.tintColor
                                                                          : tintColor();
  // The look's title colour stands for the items not selected when no unselected tint is set.
  std::shared_ptr<const Color> otherColor = looks.tabBar.unselectedItemTintColor;
  if (!otherColor) otherColor = AppearanceTitleAttributes(looks.tabBarItem, ControlStateNormal).color;
  if (!otherColor) otherColor = Color::colorWithWhiteAlpha(kUnselectedGrayWhite, 1);
  std::shared_ptr<const Font> font = AppearanceTitleAttributes(looks.tabBarItem, ControlStateNormal).font;
  if (!font) font = Font::systemFontOfSize(kTabTitleFontSize);
  // The items share the width equally: five in 375 points get 75 each, and the third starts at
  // 150. The check for an empty list avoids a division by zero.
  const double width = items_.empty() ? 0 : bounds().width() / static_cast<double>(items_.size());
  for (size_t i = 0; i < items_.size(); ++i) {
    // The two loops above have made both lists equally long, and they add nothing but TabBarButton
    // objects, which is what makes the index and the cast valid.
    auto& button = static_cast<TabBarButton&>(*itemViews_[i]);
    button.setFrame(RectMake(width * static_cast<double>(i), 0, width, kTabBarHeight));
    const bool selected = items_[i] == selected_;
    button.show(*items_[i], selected, selected ? selectedColor : otherColor, font);
  }
}

void TabBar::drawRect(GraphicsContext& context, Rect) {
  DrawBarBackgroundImage(Appearance::shared().forView(*this).tabBar, *this, context);
}

std::shared_ptr<TabBarController> TabBarController::create() { return make<TabBarController>(); }

// Creates the bar on first use. The handler holds the controller weakly because the controller
// owns the bar, which owns the handler. weak_from_this() needs a controller already held by a
// shared_ptr; called from a constructor it would give an empty pointer and taps would do nothing.
std::shared_ptr<TabBar> TabBarController::tabBar() {
  if (!tabBar_) {
    tabBar_ = TabBar::create();
    std::weak_ptr<ViewController> weak = weak_from_this();
    tabBar_->setTapHandler([weak](size_t index) {
      if (auto tabs = std::static_pointer_cast<TabBarController>(weak.lock())) tabs->tapTab(index);
    });
  }
  return tabBar_;
}

void TabBarController::loadView() {
  auto view = View::create(Screen::mainScreen()->bounds());
  view->setBackgroundColor(Color::whiteColor());
  setView(view);
  // Comes before viewWillLayoutSubviews, which uses tabBar_ without a null check and relies on
  // this call having created it.
  view->addSubview(tabBar());
  if (auto selected = selectedViewController()) Embed(*view, selected->view(), contentFrame(), 0);
  viewWillLayoutSubviews();
}

// The content gets the whole view, not the part above the bar, so it runs on beneath the bar.
Rect TabBarController::contentFrame() const {
  auto view = viewIfLoaded();
  return view ? view->bounds() : Screen::mainScreen()->bounds();
}

// Besides being a layout hook this is the one place that brings the bar in line with the tabs, so
// loadView and showSelected call it directly.
void TabBarController::viewWillLayoutSubviews() {
  auto view = viewIfLoaded();
  if (!view) return;
  const Rect b = view->bounds();
  const double bottom = view->window() ? view->window()->windowSafeAreaInsets().bottom : 0;
  // The bar grows by the bottom safe area while its items stay in the upper 49 points. In a view
  // 812 high with an inset of 34 it starts at 812 - 34 - 49 = 729 and is 83 high.
  tabBar_->setFrame(RectMake(0, b.height() - bottom - kTabBarHeight, b.width(), kTabBarHeight + bottom));
  std::vector<std::shared_ptr<TabBarItem>> items;
  for (const auto& tab : tabs_) items.push_back(tab->tabBarItem());
  tabBar_->setItems(std::move(items));
  if (auto selected = selectedViewController()) tabBar_->setSelectedItem(selected->tabBarItem());
}

// Only the selected tab takes part in appearance changes, and only while its view hangs below this
// controller's view. The loaded checks come first so that the question is put to views that
// already exist.
std::vector<std::shared_ptr<ViewController>> TabBarController::childrenForAppearance() const {
  auto selected = selectedViewController();
  if (selected && selected->isViewLoaded() && isViewLoaded() &&
      selected->viewIfLoaded()->isDescendantOfView(viewIfLoaded().get())) {
    return {selected};
  }
  return {};
}

// An index past the end means no selection; an empty tab list stores SIZE_MAX for this.
std::shared_ptr<ViewController> TabBarController::selectedViewController() const {
  return selected_ < tabs_.size() ? tabs_[selected_] : nullptr;
}

void TabBarController::setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers, bool) {
  // Taken before the list changes: the selection follows the controller, not the index, and the
  // shared pointer keeps a dropped controller alive until showSelected has removed its view.
  auto from = selectedViewController();
  for (const auto& old : tabs_) {
    if (std::find(controllers.begin(), controllers.end(), old) == controllers.end()) {
      old->willMoveToParentViewController(nullptr);
      old->removeFromParentViewController();
    }
  }
  for (const auto& c : controllers) {
    if (c->parentViewController().get() != this) {
      addChildViewController(c);
      c->didMoveToParentViewController(this);
    }
  }
  tabs_ = std::move(controllers);
  auto it = std::find(tabs_.begin(), tabs_.end(), from);
  // With A, B, C and B selected, a new list B, D selects index 0, which is B again. If the old
  // selection is gone, the first tab is taken; an empty list leaves no selection.
  selected_ = it != tabs_.end() ? static_cast<size_t>(it - tabs_.begin()) : (tabs_.empty() ? SIZE_MAX : 0);
  showSelected(from);
}

void TabBarController::setSelectedIndex(size_t index) {
  if (index >= tabs_.size() || index == selected_) return;
  auto from = selectedViewController();
  selected_ = index;
  showSelected(from);
}

void TabBarController::setSelectedViewController(const std::shared_ptr<ViewController>& controller) {
  auto it = std::find(tabs_.begin(), tabs_.end(), controller);
  if (it != tabs_.end()) setSelectedIndex(static_cast<size_t>(it - tabs_.begin()));
}

// The delegate is consulted for taps only; setSelectedIndex called from code bypasses it.
// didSelectViewController also follows a tap on the tab already selected, although
// setSelectedIndex then returns early.
void TabBarController::tapTab(size_t index) {
  if (index >= tabs_.size()) return;
  auto d = delegate();
  if (d && !d->shouldSelectViewController(this, tabs_[index].get())) return;
  setSelectedIndex(index);
  if (d) d->didSelectViewController(this, tabs_[index].get());
}

// Swaps the views of the two tabs. The leaving controller is told before its view is taken out,
// the arriving one after its view is in place. Nothing happens until the container's own view is
// loaded, since loadView embeds the selection itself.
void TabBarController::showSelected(const std::shared_ptr<ViewController>& from) {
  auto to = selectedViewController();
  auto view = viewIfLoaded();
  if (from == to || !view) return;
  const bool onScreen = isAppeared();
  if (onScreen && from && from->isAppeared()) from->beginAppearanceTransition(false, false);
  if (from) {
    // The superview check leaves the view alone if it has meanwhile been placed somewhere else.
    if (auto fromView = from->viewIfLoaded(); fromView && fromView->superview() == view)
      fromView->removeFromSuperview();
  }
  if (to) {
    Embed(*view, to->view(), contentFrame(), 0);
    if (onScreen) to->beginAppearanceTransition(true, false);
  }
  viewWillLayoutSubviews();
  if (!onScreen) return;
  // The transitions end in a later turn of the main queue, after the current work there is done.
  // The captured shared pointers keep both controllers alive until then.
  dispatch::async(dispatch::mainQueue(), [from, to] {
    if (from) from->endAppearanceTransition();
    if (to) to->endAppearanceTransition();
  });
}

// ---- split

std::shared_ptr<SplitViewController> SplitViewController::create() { return make<SplitViewController>(); }

// The device idiom decides this, not the width, so resizing the view never collapses or expands
// the container.
bool SplitViewController::isCollapsed() const { return DeviceOptions::current().idiom != UserInterfaceIdiom::Tablet; }

SplitViewControllerDisplayMode SplitViewController::displayMode() const {
  if (isCollapsed()) return SplitViewControllerDisplayMode::PrimaryHidden;
  return preferredMode_ == SplitViewControllerDisplayMode::Automatic ? SplitViewControllerDisplayMode::AllVisible
                                                                     : preferredMode_;
}

void SplitViewController::setPreferredDisplayMode(SplitViewControllerDisplayMode mode) {
  preferredMode_ = mode;
  arrange();
}

void SplitViewController::setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers) {
  for (const auto& old : controllers_) {
    if (std::find(controllers.begin(), controllers.end(), old) == controllers.end()) {
      old->willMoveToParentViewController(nullptr);
      if (auto v = old->viewIfLoaded(); v && v->superview() == viewIfLoaded()) v->removeFromSuperview();
      old->removeFromParentViewController();
    }
  }
  for (const auto& c : controllers) {
    if (c->parentViewController().get() != this) {
      addChildViewController(c);
      c->didMoveToParentViewController(this);
    }
  }
  controllers_ = std::move(controllers);
  secondaryCollapsed_ = false;
  // When collapsed, the delegate is first offered the secondary controller. If it returns true,
  // both stay listed and arrange shows the primary alone. Otherwise a navigation controller as
  // primary gets the secondary pushed onto its stack.
  if (isCollapsed() && controllers_.size() > 1) {
    auto d = delegate();
    secondaryCollapsed_ = true;
    if (!(d && d->collapseSecondaryViewController(this, controllers_[1].get(), controllers_[0].get()))) {
      if (auto* nav = dynamic_cast<NavigationController*>(controllers_[0].get())) {
        // This copy keeps the controller alive once it is erased from the list. It leaves this
        // parent before the navigation controller receives it.
        auto secondary = controllers_[1];
        controllers_.erase(controllers_.begin() + 1);
        secondary->willMoveToParentViewController(nullptr);
        secondary->removeFromParentViewController();
        nav->pushViewController(secondary, false);
      }
    }
  }
  arrange();
}

void SplitViewController::showDetailViewController(std::shared_ptr<ViewController> controller, ViewController* sender) {
  if (!controller) return;
  if (auto d = delegate(); d && d->showDetailViewController(this, controller.get(), sender)) return;
  if (isCollapsed()) {
    if (!controllers_.empty()) {
      if (auto* nav = dynamic_cast<NavigationController*>(controllers_[0].get())) {
        nav->pushViewController(std::move(controller), true);
        return;
      }
    }
    presentViewController(std::move(controller), true);
    return;
  }
  // Works on a copy because setViewControllers compares the new list with controllers_ to find who
  // leaves and who joins. From A, B the detail C gives A, C, and B is removed as a child.
  auto list = controllers_;
  if (list.size() > 1) {
    list[1] = std::move(controller);
  } else {
    list.push_back(std::move(controller));
  }
  setViewControllers(std::move(list));
}

void SplitViewController::loadView() {
  auto view = View::create(Screen::mainScreen()->bounds());
  view->setBackgroundColor(Color::whiteColor());
  setView(view);
  arrange();
}

void SplitViewController::viewWillLayoutSubviews() { arrange(); }

// Sets frames and visibility of the first two controllers from the current state alone, so it may
// be called at any time and repeatedly. Collapsed shows the primary, AllVisible shows both, and
// the remaining modes give the secondary the full bounds.
void SplitViewController::arrange() {
  auto view = viewIfLoaded();
  if (!view) return;
  const Rect b = view->bounds();
  const bool bothShown = !isCollapsed() && displayMode() == SplitViewControllerDisplayMode::AllVisible;
  for (size_t i = 0; i < controllers_.size() && i < 2; ++i) {
    const auto& c = controllers_[i];
    Rect frame = b;
    bool shown = true;
    if (isCollapsed()) {
      shown = i == 0;
    } else if (bothShown) {
      // With a primary column of 320 in 1024 points the secondary starts at 320.5 and is 703.5
      // wide. The half point between them shows the container's background as a divider.
      frame = i == 0 ? RectMake(0, 0, primaryColumnWidth(), b.height())
                     : RectMake(primaryColumnWidth() + 0.5, 0, b.width() - primaryColumnWidth() - 0.5, b.height());
    } else {
      shown = i == 1;
    }
    auto childView = c->view();
    if (shown) {
      childView->setFrame(frame);
      // Adds the view only if it is not there yet, since this also runs on each layout pass.
      if (childView->superview() != view) view->addSubview(childView);
    } else if (childView->superview() == view) {
      childView->removeFromSuperview();
    }
  }
}

}  // namespace ui
