// The window: the root of a view tree on the screen. It holds its root view controller,
// whose view fills it, keeps the first responder, sends events to it, and gives the
// device's status bar and safe area (a phone has a notch of 47 points and a home
// indicator of 34; a tablet a bar of 24 and an indicator of 20). One window at a time is
// the key window.
//
// Swapping the root while the window shows is instant: the old root hears
// viewWillDisappear and the new one viewWillAppear inside the call, the did-callbacks
// come on the next turn of the main queue. A window that is shown for the first time
// brings its root on screen the same way.
//
// Thread safety: main thread only.
#pragma once

#include <memory>
#include <vector>

#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"

namespace ui {

class Window : public View {
 public:
  // A window of the screen's size by default.
  static std::shared_ptr<Window> create();
  static std::shared_ptr<Window> create(Rect frame);
  ~Window() override;

  std::string className() const override { return "Window"; }

  std::shared_ptr<ViewController> rootViewController() const { return root_; }
  void setRootViewController(std::shared_ptr<ViewController> controller);

  // Shows the window and makes it the key window.
  void makeKeyAndVisible();
  void setHidden(bool hidden) override;
  void makeKeyWindow();
  bool isKeyWindow() const;
  static Window* keyWindow();
  // The windows alive now, oldest first.
  static std::vector<Window*> allWindows();

  Responder* firstResponder() const { return firstResponder_; }
  // Presses go to the first responder, or to the window without one; while a screen is
  // presented over the first responder, a press goes nowhere (to the alert, when that
  // screen is one) unless the first responder lies inside that screen, but Escape, and any
  // Escape no responder takes, leaves the screen on top (EscapeKey.h). Touches go to the
  // recognisers of the view each touch hit and of its ancestors, and to that view.
  void sendEvent(const Event& event);
  // The recognisers watching the current touches (or waiting, as a tap for its second).
  const std::vector<std::shared_ptr<GestureRecognizer>>& activeGestureRecognizers() const { return activeRecognizers_; }

  // The device's status bar height and the insets of the window's safe area.
  static double statusBarHeight();
  EdgeInsets windowSafeAreaInsets() const;

  Responder* nextResponder() const override { return nullptr; }

 protected:
  Window();
  void initialize() override;

 private:
  friend class Responder;
  friend class View;
  friend class GestureRecognizer;
  void sendTouches(const Event& event);
  void recognizerRecognized(GestureRecognizer* recognizer);
  void recognizerFailed(GestureRecognizer* recognizer);
  // Resets finished recognisers once no touch is down.
  void settleRecognizers();
  // Forgets the first responder when it leaves this window with view's subtree.
  void viewLeaving(View* view);

  Responder* firstResponder_ = nullptr;
  std::shared_ptr<ViewController> root_;
  std::vector<std::shared_ptr<GestureRecognizer>> activeRecognizers_;
  std::vector<std::shared_ptr<Touch>> liveTouches_;
  std::vector<const Touch*> cancelledForViews_;
};

namespace testing {
// Lays out every window, as the run loop's pass before waiting does.
void settle();
}  // namespace testing

}  // namespace ui
