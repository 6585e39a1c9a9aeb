// A stack of screens with a navigation bar on top and an optional toolbar below. Push,
// pop, pop to a screen or the root and setting the stack are instant: the delegate's
// willShow, then the leaving screen's viewWillDisappear and the arriving one's
// viewWillAppear come inside the call; the did-callbacks, didMoveToParent of a pushed
// screen, the release of popped screens and the delegate's didShow on the next turn.
//
// Thread safety: main thread only.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "platform/ui/BarItems.h"
#include "platform/ui/ViewController.h"

namespace ui {

class Label;
class PanGestureRecognizer;

// The bar at the top: the items of the stack, the top one's title in the middle.
class NavigationBar : public View {
 public:
  static std::shared_ptr<NavigationBar> create(Rect frame = {});
  std::string className() const override { return "NavigationBar"; }
  const std::vector<std::shared_ptr<NavigationItem>>& items() const { return items_; }
  void setItems(std::vector<std::shared_ptr<NavigationItem>> items, bool animated = false);
  std::shared_ptr<NavigationItem> topItem() const { return items_.empty() ? nullptr : items_.back(); }
  std::shared_ptr<NavigationItem> backItem() const;
  // Unless set, a bar whose look is opaque is not translucent: the screens below it are
  // laid out under it rather than behind it.
  bool isTranslucent() const;
  void setTranslucent(bool translucent) { translucent_ = translucent; }
  std::shared_ptr<const Color> barTintColor() const { return barTintColor_; }
  void setBarTintColor(std::shared_ptr<const Color> color);
  // The title shown (the top item's).
  std::string titleText() const;
  void layoutSubviews() override;
  void drawRect(GraphicsContext& context, Rect dirty) override;

 protected:
  NavigationBar() = default;
  friend class View;
  void initialize() override;

 private:
  std::vector<std::shared_ptr<NavigationItem>> items_;
  std::optional<bool> translucent_;
  std::shared_ptr<const Color> barTintColor_;
  std::shared_ptr<Label> title_;
  std::shared_ptr<View> shownTitleView_;
};

class Toolbar : public View {
 public:
  static std::shared_ptr<Toolbar> create(Rect frame = {});
  std::string className() const override { return "Toolbar"; }
  const std::vector<std::shared_ptr<BarButtonItem>>& items() const { return items_; }
  void setItems(std::vector<std::shared_ptr<BarButtonItem>> items, bool = false) { items_ = std::move(items); }
  void drawRect(GraphicsContext& context, Rect dirty) override;

 protected:
  Toolbar() = default;
  friend class View;

 private:
  std::vector<std::shared_ptr<BarButtonItem>> items_;
};

class NavigationController;

class NavigationControllerDelegate {
 public:
  virtual ~NavigationControllerDelegate() = default;
  virtual void willShowViewController(NavigationController*, ViewController*, bool /*animated*/) {}
  virtual void didShowViewController(NavigationController*, ViewController*, bool /*animated*/) {}
};

class NavigationController : public ViewController {
 public:
  static std::shared_ptr<NavigationController> create(std::shared_ptr<ViewController> root = nullptr);
  std::string className() const override { return "NavigationController"; }

  std::vector<std::shared_ptr<ViewController>> viewControllers() const { return stack_; }
  virtual void setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers, bool animated);
  std::shared_ptr<ViewController> topViewController() const { return stack_.empty() ? nullptr : stack_.back(); }
  // The top screen, or what it presents.
  std::shared_ptr<ViewController> visibleViewController() const;

  virtual void pushViewController(std::shared_ptr<ViewController> controller, bool animated);
  // Null (and nothing happens) at the root.
  virtual std::shared_ptr<ViewController> popViewController(bool animated);
  virtual std::vector<std::shared_ptr<ViewController>> popToRootViewController(bool animated);
  // Empty when controller is not in the stack.
  virtual std::vector<std::shared_ptr<ViewController>> popToViewController(const ViewController* controller,
                                                                           bool animated);

  std::shared_ptr<NavigationControllerDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<NavigationControllerDelegate> delegate) { delegate_ = std::move(delegate); }

  std::shared_ptr<NavigationBar> navigationBar();
  bool isNavigationBarHidden() const { return barHidden_; }
  void setNavigationBarHidden(bool hidden, bool animated = false);
  std::shared_ptr<Toolbar> toolbar();
  bool isToolbarHidden() const { return toolbarHidden_; }
  void setToolbarHidden(bool hidden, bool animated = false);
  // The edge swipe that pops; a pan on the navigation view. Set once the view loads.
  std::shared_ptr<PanGestureRecognizer> interactivePopGestureRecognizer();

  void loadView() override;
  void viewWillLayoutSubviews() override;

 protected:
  NavigationController() = default;
  friend class ViewController;
  std::vector<std::shared_ptr<ViewController>> childrenForAppearance() const override;

 private:
  // Shows `to` in place of `from`; `removed` leave the stack, `added` joined it.
  void show(const std::shared_ptr<ViewController>& from, const std::vector<std::shared_ptr<ViewController>>& removed,
            const std::vector<std::shared_ptr<ViewController>>& added, bool animated);
  void updateBars();
  void updateCoveredInsets();
  Rect contentFrame() const;
  void backSwipe();

  std::vector<std::shared_ptr<ViewController>> stack_;
  std::weak_ptr<NavigationControllerDelegate> delegate_;
  std::shared_ptr<NavigationBar> bar_;
  std::shared_ptr<Toolbar> toolbar_;
  std::shared_ptr<PanGestureRecognizer> popRecognizer_;
  bool barHidden_ = false;
  bool toolbarHidden_ = true;
};

}  // namespace ui
