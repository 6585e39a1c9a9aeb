// Real touches for tests: builds the touch events a finger would make and sends them
// through the window, so hit-testing, recognisers and views all see them. Time moves on
// the current clock (install a VirtualClock first): each step runs the main run loop for
// its share of the time, firing the timers that fall due (a long press's, a tap's wait).
//
// Points are in window coordinates.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Window.h"

namespace testsupport {

class TouchDriver {
 public:
  explicit TouchDriver(std::shared_ptr<ui::Window> window) : window_(std::move(window)) {}

  // A press and release 0.05 s apart, with one finger or with `fingers` side by side.
  void tap(ui::Point point, int fingers = 1);
  // Two taps 0.1 s apart.
  void doubleTap(ui::Point point);
  void twoFingerTap(ui::Point point) { tap(point, 2); }
  void longPress(ui::Point point, double seconds = 0.6);
  // A finger down at from, moved in `steps` even steps over `seconds`, lifted at to.
  void drag(ui::Point from, ui::Point to, int steps = 10, double seconds = 0.3, bool lift = true);
  // Two fingers about center, on a horizontal line, from one distance apart to another.
  void pinch(ui::Point center, double fromDistance, double toDistance, int steps = 10, double seconds = 0.3);
  // Two fingers about center, turned by `radians` at a fixed distance.
  void rotate(ui::Point center, double distance, double radians, int steps = 10, double seconds = 0.3);

  // Raw phases: down returns the touch's index for move and up.
  size_t down(ui::Point point);
  void move(size_t touch, ui::Point point);
  // Moves several touches in one event.
  void moveAll(const std::vector<std::pair<size_t, ui::Point>>& moves);
  void up(size_t touch);
  void upAll();
  void cancelAll();
  // Runs the run loop for `seconds` of clock time.
  void wait(double seconds);

  // A key press and release to the first responder.
  void pressKey(const std::string& key);
  // Types the text one character (code point) at a time, as a keyboard does.
  void typeText(const std::string& text);

 private:
  void send(const std::vector<std::shared_ptr<ui::Touch>>& changed);
  std::shared_ptr<ui::Window> window_;
  std::vector<std::shared_ptr<ui::Touch>> touches_;  // down now
  double lastUp_ = -1;
  ui::Point lastUpPoint_;
  int tapCount_ = 0;
};

}  // namespace testsupport
