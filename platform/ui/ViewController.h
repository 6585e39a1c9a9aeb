// The controller of a view: made by T::create(), it loads its view on first request
// (loadView, then viewDidLoad), hears when the view appears and disappears and when it
// lays out, holds child controllers (containment) and presents other controllers modally.
//
// Appearance, presentation and dismissal are instant: the will-callbacks come inside the
// call, the did-callbacks and completions on the next turn of the main queue. The
// presenter hears its own disappear and appear calls only with the full-screen and
// current-context styles; a custom style (4) runs the transitioning delegate's animator
// with a real context, and an interactive dismissal stays open until its interaction
// controller finishes or cancels it. A presented view fills the window, except a popover
// (by its anchor), a screen over the current context (over its presenter) and a form
// sheet on a tablet: a sheet of kFormSheetSize in the middle of the window, over a
// dimming of the screen behind that takes the touches meant for that screen.
//
// Ownership: the controller holds its view, its children and the controller it
// presents; the view knows its controller, a child its parent and a presented controller
// its presenter by raw pointers that the holder clears when it lets go. Delegates are
// held weakly.
//
// Thread safety: main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/View.h"

namespace ui {

class BarButtonItem;
class NavigationController;
class NavigationItem;
class SplitViewController;
class TabBarController;
class TabBarItem;
class ViewControllerTransitioningDelegate;

enum class ModalPresentationStyle {
  FullScreen = 0,
  PageSheet = 1,
  FormSheet = 2,
  CurrentContext = 3,
  Custom = 4,
  OverFullScreen = 5,
  OverCurrentContext = 6,
  Popover = 7,
  None = -1,
};

class PopoverPresentationController;

// A form sheet on a tablet: a sheet of at most this size, centred over the dimmed screen.
inline constexpr Size kFormSheetSize{540, 620};
// Where a form sheet stands in a container of these bounds: centred at kFormSheetSize on
// a tablet, the whole container on a phone.
Rect FormSheetFrameInBounds(Rect bounds);

enum class ModalTransitionStyle { CoverVertical = 0, FlipHorizontal = 1, CrossDissolve = 2, PartialCurl = 3 };

enum class StatusBarStyle { Default = 0, LightContent = 1, DarkContent = 3 };

enum InterfaceOrientationMask : uint32_t {
  InterfaceOrientationMaskPortrait = 1 << 1,
  InterfaceOrientationMaskPortraitUpsideDown = 1 << 2,
  InterfaceOrientationMaskLandscapeRight = 1 << 3,
  InterfaceOrientationMaskLandscapeLeft = 1 << 4,
  InterfaceOrientationMaskLandscape = (1 << 3) | (1 << 4),
  InterfaceOrientationMaskAll = (1 << 1) | (1 << 2) | (1 << 3) | (1 << 4),
  InterfaceOrientationMaskAllButUpsideDown = (1 << 1) | (1 << 3) | (1 << 4),
};

class ViewController : public Responder, public std::enable_shared_from_this<ViewController> {
 public:
  static std::shared_ptr<ViewController> create();
  ~ViewController() override;
  ViewController(const ViewController&) = delete;
  ViewController& operator=(const ViewController&) = delete;

  std::string className() const override { return "ViewController"; }

  // Loads the view when it is not loaded yet.
  std::shared_ptr<View> view();
  std::shared_ptr<View> viewIfLoaded() const { return view_; }
  bool isViewLoaded() const { return view_ != nullptr; }
  void setView(std::shared_ptr<View> view);

  const std::string& title() const { return title_; }
  // Also the navigation item's title, as the platform keeps them together.
  virtual void setTitle(std::string title);
  const std::string& restorationIdentifier() const { return restorationIdentifier_; }
  void setRestorationIdentifier(std::string identifier) { restorationIdentifier_ = std::move(identifier); }

  // Makes the view; by default a plain view of the screen's size.
  virtual void loadView();
  virtual void viewDidLoad() {}
  virtual void viewWillAppear(bool animated);
  virtual void viewDidAppear(bool animated);
  virtual void viewWillDisappear(bool animated);
  virtual void viewDidDisappear(bool animated);
  virtual void viewWillLayoutSubviews() {}
  virtual void viewDidLayoutSubviews() {}
  // The window's size changes (rotation); the view is resized after the call.
  virtual void viewWillTransitionToSize(Size size);
  // Sends will-appear (or will-disappear) to this controller and the children whose
  // views are in its view; endAppearanceTransition sends the matching did-callback.
  void beginAppearanceTransition(bool appearing, bool animated);
  void endAppearanceTransition();
  // Whether the view is on screen as far as the appearance calls go.
  bool isAppeared() const { return appearance_ == Appearance::Appeared || appearance_ == Appearance::Appearing; }

  // Editing, status bar and rotation.
  bool isEditing() const { return editing_; }
  virtual void setEditing(bool editing, bool animated);
  // The bar item that toggles editing ("Edit"/"Done"), made on first use.
  std::shared_ptr<BarButtonItem> editButtonItem();
  virtual StatusBarStyle preferredStatusBarStyle() const { return StatusBarStyle::Default; }
  virtual bool prefersStatusBarHidden() const { return false; }
  virtual uint32_t supportedInterfaceOrientations() const { return InterfaceOrientationMaskAllButUpsideDown; }
  virtual bool shouldAutorotate() const { return true; }
  void setNeedsStatusBarAppearanceUpdate() { ++statusBarUpdates_; }
  int statusBarAppearanceUpdates() const { return statusBarUpdates_; }

  // Bars: the item a navigation bar shows for this controller, the toolbar's items.
  std::shared_ptr<NavigationItem> navigationItem();
  const std::vector<std::shared_ptr<BarButtonItem>>& toolbarItems() const { return toolbarItems_; }
  void setToolbarItems(std::vector<std::shared_ptr<BarButtonItem>> items, bool animated = false);
  bool hidesBottomBarWhenPushed() const { return hidesBottomBarWhenPushed_; }
  void setHidesBottomBarWhenPushed(bool hides) { hidesBottomBarWhenPushed_ = hides; }
  std::shared_ptr<TabBarItem> tabBarItem();

  // Containment.
  std::shared_ptr<ViewController> parentViewController() const;
  const std::vector<std::shared_ptr<ViewController>>& childViewControllers() const { return children_; }
  // Calls willMoveToParentViewController(this) on the child; the caller adds the view and
  // calls didMoveToParentViewController.
  void addChildViewController(std::shared_ptr<ViewController> child);
  // Calls didMoveToParentViewController(null); the caller calls willMove… before.
  void removeFromParentViewController();
  virtual void willMoveToParentViewController(ViewController* parent);
  virtual void didMoveToParentViewController(ViewController* parent);
  bool isMovingToParentViewController() const { return movingToParent_; }
  bool isMovingFromParentViewController() const { return movingFromParent_; }
  // The nearest container of each kind among this controller and its ancestors.
  NavigationController* navigationController() const;
  TabBarController* tabBarController() const;
  SplitViewController* splitViewController() const;

  // Presentation.
  void presentViewController(std::shared_ptr<ViewController> controller, bool animated,
                             std::function<void()> completion = {});
  // Dismisses the controller this one presents, or this one when it presents nothing.
  void dismissViewController(bool animated, std::function<void()> completion = {});
  std::shared_ptr<ViewController> presentedViewController() const { return presented_; }
  std::shared_ptr<ViewController> presentingViewController() const;
  bool isBeingPresented() const { return beingPresented_; }
  bool isBeingDismissed() const { return beingDismissed_; }
  // Whether a controller this one presented has gone while its dismissal's completion has
  // yet to run (on a later turn of the main queue): what the completion puts up next is
  // still on its way.
  bool isFinishingDismissal() const { return finishingDismissals_ > 0; }
  ModalPresentationStyle modalPresentationStyle() const { return presentationStyle_; }
  void setModalPresentationStyle(ModalPresentationStyle style) { presentationStyle_ = style; }
  // With the popover style: where the popover points and who hears about it; else null.
  std::shared_ptr<PopoverPresentationController> popoverPresentationController();
  Size preferredContentSize() const { return preferredContentSize_; }
  void setPreferredContentSize(Size size) { preferredContentSize_ = size; }
  // Whether a controller presented over others decides the status bar's look.
  bool modalPresentationCapturesStatusBarAppearance() const { return capturesStatusBar_; }
  void setModalPresentationCapturesStatusBarAppearance(bool captures) { capturesStatusBar_ = captures; }
  ModalTransitionStyle modalTransitionStyle() const { return transitionStyle_; }
  void setModalTransitionStyle(ModalTransitionStyle style) { transitionStyle_ = style; }
  std::shared_ptr<ViewControllerTransitioningDelegate> transitioningDelegate() const {
    return transitioningDelegate_.lock();
  }
  void setTransitioningDelegate(std::weak_ptr<ViewControllerTransitioningDelegate> delegate) {
    transitioningDelegate_ = std::move(delegate);
  }
  // The controller at the top of this one's chain of presentations.
  std::shared_ptr<ViewController> topmostPresentedViewController();

  // The view's superview, then the parent or the presenter, as the platform's chain goes.
  Responder* nextResponder() const override;

 protected:
  ViewController() = default;
  virtual void initialize() {}
  // The children that take part in this controller's appearance calls; by default
  // those whose views are in this controller's view.
  virtual std::vector<std::shared_ptr<ViewController>> childrenForAppearance() const;

  template <class T, class... Args>
  static std::shared_ptr<T> make(Args&&... args) {
    std::shared_ptr<T> controller(new T(std::forward<Args>(args)...));
    controller->initialize();
    return controller;
  }

 private:
  // Takes the view (and the dimming behind a sheet) out of the container it was presented in.
  void leaveContainer();
  static void RunAnimator(const std::shared_ptr<class TransitionContext>& context,
                          const std::shared_ptr<class ViewControllerAnimatedTransitioning>& animator,
                          const std::shared_ptr<class ViewControllerInteractiveTransitioning>& interactive);
  enum class Appearance { Disappeared, Appearing, Appeared, Disappearing };

  std::shared_ptr<View> view_;
  std::string title_;
  std::string restorationIdentifier_;
  Appearance appearance_ = Appearance::Disappeared;
  bool editing_ = false;
  int statusBarUpdates_ = 0;
  std::shared_ptr<BarButtonItem> editButtonItem_;
  std::shared_ptr<NavigationItem> navigationItem_;
  std::shared_ptr<TabBarItem> tabBarItem_;
  std::vector<std::shared_ptr<BarButtonItem>> toolbarItems_;
  bool hidesBottomBarWhenPushed_ = false;

  ViewController* parent_ = nullptr;
  std::vector<std::shared_ptr<ViewController>> children_;
  bool movingToParent_ = false;
  bool movingFromParent_ = false;

  std::shared_ptr<ViewController> presented_;
  ViewController* presenting_ = nullptr;
  bool beingPresented_ = false;
  bool beingDismissed_ = false;
  int finishingDismissals_ = 0;
  ModalPresentationStyle presentationStyle_ = ModalPresentationStyle::FullScreen;
  ModalTransitionStyle transitionStyle_ = ModalTransitionStyle::CoverVertical;
  bool capturesStatusBar_ = false;
  std::weak_ptr<ViewControllerTransitioningDelegate> transitioningDelegate_;
  std::shared_ptr<PopoverPresentationController> popover_;
  Size preferredContentSize_;
  // Behind a presented sheet that leaves the screen in sight; null otherwise.
  std::shared_ptr<View> dimmingView_;
};

}  // namespace ui
