// The tablet sidebar: a navigation stack that hugs the right edge of its parent's view and
// is shown, retracted to a narrow strip (or slid away entirely when the strip is 0 wide),
// or moved by a horizontal pan. It knows nothing of its content: it computes three frames
// from the parent's bounds, its width and its insets, animates between them, runs the
// pan with its bounces and reports each step to its sidebar delegate.
//
// Frames, all of the full width: shown (right edge on the parent's right edge), retracted
// (only retractedWidth() points visible) and offscreen (just beyond the right edge). The
// first show or retract starts offscreen, so the first show slides in from the right.
//
// While a show or retract animation runs the whole application ignores touches, and
// frame resets are dropped; the show or retract that ends puts the frame right.
//
// Thread safety: main thread only. The deferred steps (the state update after a push,
// the gesture support, the second stage of a retraction) go to the main queue.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/NavigationController.h"

class SidebarNavigationController;

class SidebarNavigationControllerDelegate {
 public:
  virtual ~SidebarNavigationControllerDelegate() = default;
  virtual void willShowSidebar(SidebarNavigationController&) {}
  virtual void didShowSidebar(SidebarNavigationController&) {}
  virtual void willRetractSidebar(SidebarNavigationController&) {}
  virtual void didRetractSidebar(SidebarNavigationController&) {}
  virtual void beginRetractableTransition() {}
  // 0 at the resting frame the pan started from, 1 at the other one.
  virtual void updateRetractableTransition(double /*fraction*/) {}
  virtual void finishRetractableTransition() {}
  virtual void cancelRetractableTransition() {}
};

// What a screen shown in the sidebar may say about it.
class SidebarContentDelegate {
 public:
  virtual ~SidebarContentDelegate() = default;
  // Points; 0 takes the width of the screen below (the root: the default width), -1 or
  // anything as wide as the parent fills the parent.
  virtual double preferredSidebarWidth() const { return 0; }
  virtual bool allowsOpenCloseGesture() const { return true; }
};

class SidebarNavigationController : public ui::NavigationController, public ui::GestureRecognizerDelegate {
 public:
  static std::shared_ptr<SidebarNavigationController> create(std::shared_ptr<ui::ViewController> root);
  std::string className() const override { return "SidebarNavigationController"; }

  static constexpr double kInitialDefaultWidth = 260;
  static constexpr double kShowRetractDuration = 0.25;
  static constexpr double kStateUpdateDuration = 0.35;
  static constexpr double kBounceDuration = 0.15;
  static constexpr double kPushFadeDuration = 0.4;
  // A pan farther than this completes; a shorter one springs back.
  static constexpr double kPanCompletionDistance = 25;
  // The slowest speed a completing pan's remaining distance is timed with.
  static constexpr double kPanMinimumVelocity = 400;
  // A shown sidebar's pan may not start this close to its right edge.
  static constexpr double kPanRightEdgeBand = 50;

  std::shared_ptr<SidebarNavigationControllerDelegate> sidebarDelegate() const { return sidebarDelegate_.lock(); }
  void setSidebarDelegate(std::weak_ptr<SidebarNavigationControllerDelegate> delegate) {
    sidebarDelegate_ = std::move(delegate);
  }
  const std::shared_ptr<ui::PanGestureRecognizer>& openCloseGestureRecognizer() const { return openClose_; }
  bool retracted() const { return retracted_; }
  ui::EdgeInsets contentInsets() const { return contentInsets_; }
  void setContentInsets(ui::EdgeInsets insets);
  double defaultWidth() const { return defaultWidth_; }
  void setDefaultWidth(double width) { defaultWidth_ = width; }
  double width() const { return width_; }
  double retractedWidth() const { return retractedWidth_; }
  void setRetractedWidth(double width) { retractedWidth_ = width; }

  // The parent takes the sidebar as child; its view joins the parent's view with a zero
  // frame until the first show or retract. Into a parent already on screen the sidebar
  // and its screens appear at once.
  void embedInParentViewController(ui::ViewController& parent);
  void showAnimated(bool animated, std::function<void()> offscreenAction = {});
  void showAnimated(bool animated, double duration, std::function<void()> offscreenAction);
  void retractAnimated(bool animated, std::function<void()> completion = {});
  void retractAnimated(bool animated, double duration, std::function<void()> completion);
  void updateStateAnimated(bool animated);
  void updateDimensions();
  void resetFrameForced();
  void resetFrameAnimated(bool animated, double duration);
  double sidebarWidthForViewController(const ui::ViewController* controller) const;
  void updateGestureSupport();
  void bounceOffscreen(std::function<void(bool finished)> completion);
  void bounceBack();
  void beginRetractableTransition();
  void updateRetractableTransition(double fraction);
  void finishRetractableTransition();
  void cancelRetractableTransition();
  void panGestureCallback(ui::PanGestureRecognizer& recognizer);

  ui::Rect shownPositionFrame() const { return shownPositionFrame_; }
  ui::Rect retractedPositionFrame() const { return retractedPositionFrame_; }
  ui::Rect offscreenPositionFrame() const { return offscreenPositionFrame_; }
  bool hasBeenPresented() const { return hasBeenPresented_; }

  // Navigation.
  void pushViewController(std::shared_ptr<ui::ViewController> controller, bool animated) override;
  std::shared_ptr<ui::ViewController> popViewController(bool animated) override;
  std::vector<std::shared_ptr<ui::ViewController>> popToViewController(const ui::ViewController* controller,
                                                                       bool animated) override;
  std::vector<std::shared_ptr<ui::ViewController>> popToRootViewController(bool animated) override;
  void setViewControllers(std::vector<std::shared_ptr<ui::ViewController>> controllers, bool animated) override;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillTransitionToSize(ui::Size size) override;

  // Gestures.
  bool gestureRecognizerShouldBegin(ui::GestureRecognizer& recognizer) override;
  bool shouldRecognizeSimultaneouslyWith(ui::GestureRecognizer& recognizer, ui::GestureRecognizer& other) override;

 protected:
  SidebarNavigationController() = default;
  friend class ui::ViewController;
  void initialize() override;

 private:
  ui::Rect restingFrame() const { return retracted_ ? retractedPositionFrame_ : shownPositionFrame_; }
  double parentWidth() const;
  void afterPop(bool popped, bool animated);
  std::weak_ptr<SidebarNavigationController> weakSelf();

  std::weak_ptr<SidebarNavigationControllerDelegate> sidebarDelegate_;
  std::shared_ptr<ui::PanGestureRecognizer> openClose_;
  bool retracted_ = false;
  ui::EdgeInsets contentInsets_{};
  double defaultWidth_ = kInitialDefaultWidth;
  double width_ = 0;
  double retractedWidth_ = 0;

  ui::Rect shownPositionFrame_{};
  ui::Rect retractedPositionFrame_{};
  ui::Rect offscreenPositionFrame_{};
  bool isAnimatingRetraction_ = false;
  bool isAnimatingOffscreenBounce_ = false;
  bool isAnimatingOnscreenBounce_ = false;
  double offscreenTimestamp_ = 0;  // monotonic seconds
  bool hasBeenPresented_ = false;
};
