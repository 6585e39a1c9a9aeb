// A primary screen beside a secondary one. On a tablet both show (the primary 320 points
// wide on the left); on a phone the split is collapsed: the delegate decides whether the
// secondary is dropped onto the primary (true) or pushed onto it when the primary is a
// navigation controller (false, the default).
//
// Thread safety: main thread only.
#pragma once

#include <memory>
#include <vector>

#include "platform/ui/ViewController.h"

namespace ui {

class SplitViewController;

enum class SplitViewControllerDisplayMode { Automatic = 0, PrimaryHidden = 1, AllVisible = 2, PrimaryOverlay = 3 };

class SplitViewControllerDelegate {
 public:
  virtual ~SplitViewControllerDelegate() = default;
  // True: the secondary is dropped when the split collapses.
  virtual bool collapseSecondaryViewController(SplitViewController*, ViewController* /*secondary*/,
                                               ViewController* /*primary*/) {
    return false;
  }
  // True: the delegate showed the detail itself.
  virtual bool showDetailViewController(SplitViewController*, ViewController*, ViewController* /*sender*/) {
    return false;
  }
};

class SplitViewController : public ViewController {
 public:
  static std::shared_ptr<SplitViewController> create();
  std::string className() const override { return "SplitViewController"; }

  const std::vector<std::shared_ptr<ViewController>>& viewControllers() const { return controllers_; }
  void setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers);
  bool isCollapsed() const;
  SplitViewControllerDisplayMode displayMode() const;
  SplitViewControllerDisplayMode preferredDisplayMode() const { return preferredMode_; }
  void setPreferredDisplayMode(SplitViewControllerDisplayMode mode);
  double primaryColumnWidth() const { return 320; }
  // Replaces the secondary, or pushes it onto the primary's navigation when collapsed.
  void showDetailViewController(std::shared_ptr<ViewController> controller, ViewController* sender);

  std::shared_ptr<SplitViewControllerDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<SplitViewControllerDelegate> delegate) { delegate_ = std::move(delegate); }

  void loadView() override;
  void viewWillLayoutSubviews() override;

 protected:
  SplitViewController() = default;
  friend class ViewController;

 private:
  void arrange();
  std::vector<std::shared_ptr<ViewController>> controllers_;
  SplitViewControllerDisplayMode preferredMode_ = SplitViewControllerDisplayMode::Automatic;
  std::weak_ptr<SplitViewControllerDelegate> delegate_;
  bool secondaryCollapsed_ = false;
};

}  // namespace ui
