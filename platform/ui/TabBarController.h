// Screens side by side behind a tab bar; one is shown at a time. Selecting is instant:
// the leaving screen's will-disappear and the arriving one's will-appear inside the
// call, the did-callbacks on the next turn.
//
// Thread safety: main thread only.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/ui/BarItems.h"
#include "platform/ui/ViewController.h"

namespace ui {

// Its items stand side by side in equal widths, each its image above its title; the
// selected one in the bar's tint, the others in the unselected tint.
class TabBar : public View {
 public:
  static std::shared_ptr<TabBar> create(Rect frame = {});
  std::string className() const override { return "TabBar"; }
  const std::vector<std::shared_ptr<TabBarItem>>& items() const { return items_; }
  void setItems(std::vector<std::shared_ptr<TabBarItem>> items);
  std::shared_ptr<TabBarItem> selectedItem() const { return selected_; }
  void setSelectedItem(std::shared_ptr<TabBarItem> item);
  // What a tap on the item at the index does; the tab controller selects its tab.
  void setTapHandler(std::function<void(size_t)> handler) { tapHandler_ = std::move(handler); }
  // The view that shows the item at the index (its image and title views inside), null
  // out of range; laid out at the next layout pass.
  std::shared_ptr<View> itemView(size_t index) const;
  void drawRect(GraphicsContext& context, Rect dirty) override;
  void layoutSubviews() override;

 protected:
  TabBar() = default;
  friend class View;

 private:
  std::vector<std::shared_ptr<TabBarItem>> items_;
  std::shared_ptr<TabBarItem> selected_;
  std::function<void(size_t)> tapHandler_;
  // One per item, kept from one layout to the next so that a touched one keeps its touch.
  std::vector<std::shared_ptr<View>> itemViews_;
};

class TabBarController;

class TabBarControllerDelegate {
 public:
  virtual ~TabBarControllerDelegate() = default;
  virtual bool shouldSelectViewController(TabBarController*, ViewController*) { return true; }
  virtual void didSelectViewController(TabBarController*, ViewController*) {}
};

class TabBarController : public ViewController {
 public:
  static std::shared_ptr<TabBarController> create();
  std::string className() const override { return "TabBarController"; }

  const std::vector<std::shared_ptr<ViewController>>& viewControllers() const { return tabs_; }
  // Keeps the selected screen when it stays, else selects the first.
  void setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers, bool animated = false);
  // NotFound (SIZE_MAX) without screens.
  size_t selectedIndex() const { return selected_; }
  // Out of range is ignored. The delegate is not asked: only taps on the bar ask it.
  void setSelectedIndex(size_t index);
  std::shared_ptr<ViewController> selectedViewController() const;
  void setSelectedViewController(const std::shared_ptr<ViewController>& controller);
  // What a tap on a tab does: asks the delegate, selects, tells the delegate.
  void tapTab(size_t index);

  std::shared_ptr<TabBarControllerDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<TabBarControllerDelegate> delegate) { delegate_ = std::move(delegate); }
  std::shared_ptr<TabBar> tabBar();

  void loadView() override;
  void viewWillLayoutSubviews() override;

 protected:
  TabBarController() = default;
  friend class ViewController;
  std::vector<std::shared_ptr<ViewController>> childrenForAppearance() const override;

 private:
  void showSelected(const std::shared_ptr<ViewController>& from);
  Rect contentFrame() const;

  std::vector<std::shared_ptr<ViewController>> tabs_;
  size_t selected_ = SIZE_MAX;
  std::weak_ptr<TabBarControllerDelegate> delegate_;
  std::shared_ptr<TabBar> tabBar_;
};

}  // namespace ui
