// A presentation host over a real window for tests of the application's presentation:
// it answers from fields the test sets and records what the presentation asked of it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/shell/VexilAppDelegate+Presentation.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace shelltest {

// A test changes an answer by assigning the public field behind it. The actions move nothing on
// screen and only add a line to calls, in the order they were asked for.
class RecordingPresentationHost : public PresentationHost {
 public:
  bool appInitFinished() const override { return initFinished; }
  std::shared_ptr<ui::Window> window() const override { return window_; }
  std::shared_ptr<ui::ViewController> mapViewController() const override { return map; }
  void resignKeyboard() override { calls.push_back("resignKeyboard"); }
  bool pinDragInProgress() const override { return dragging; }
  bool fgUserFlagged() const override { return flagged; }
  // Writes the field that the getter reads and is not recorded, so a test checks the flag itself
  // and not calls.
  void setFgUserFlagged(bool value) override { flagged = value; }
  double lastReachabilityStart() const override { return reachabilityStart; }
  void popSidebarToRootAnimated(bool) override { calls.push_back("popSidebarToRoot"); }
  void presentViewControllersFromMenuAnimated(const std::vector<std::shared_ptr<ui::ViewController>>& screens,
                                              bool) override {
    // Only the number of screens is kept: two give "presentViewControllersFromMenu 2" and an empty
    // list gives 0. Which screens they were, and whether it was animated, is lost.
    calls.push_back("presentViewControllersFromMenu " + std::to_string(screens.size()));
  }
  void updateMapInsetsAnimated(bool) override { calls.push_back("updateMapInsets"); }

  // Null until the test assigns it, and handed out as it is.
  std::shared_ptr<ui::Window> window_;
  std::shared_ptr<ui::ViewController> map;
  bool initFinished = true;
  bool dragging = false;
  bool flagged = false;
  double reachabilityStart = 0;
  std::vector<std::string> calls;
};

}  // namespace shelltest
