// The shell's screens on a device: a phone (390 x 844 pt at scale 3) or a tablet
// (1024 x 768 pt at scale 2) with the application's look, each screen pushed from the
// menu in a window as wide as the application gives it (the tablet's sidebar), and its
// picture compared with a golden image in golden/.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/launcher/DeviceOptions.h"
#include "platform/ui/Image.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/Window.h"
#include "tests/support/GoldenImage.h"
#include "tests/support/MainQueuePump.h"
#include "tests/support/ScreenStage.h"
#include "tests/support/TouchDriver.h"

namespace shelltest {

struct Device {
  std::string name;
  ui::UserInterfaceIdiom idiom;
  double width, height, scale;
};

inline std::vector<Device> Devices() {
  return {{"phone", ui::UserInterfaceIdiom::Phone, 390, 844, 3},
          {"tablet", ui::UserInterfaceIdiom::Tablet, 1024, 768, 2}};
}

// Plays the device with the application's look for its lifetime; the palette follows
// the idiom.
class DeviceScope {
 public:
  explicit DeviceScope(const Device& device) : look_(device.idiom) {}

 private:
  testsupport::ApplicationLook look_;
};

// A window as wide as the application gives the screen, holding the menu's stack with
// the screen pushed on it.
struct ScreenWindow {
  std::shared_ptr<ui::Window> window;
  std::shared_ptr<ui::NavigationController> navigation;

  explicit ScreenWindow(const std::shared_ptr<ui::ViewController>& screen) {
    navigation = testsupport::ApplicationStack(screen);
    window = testsupport::ApplicationWindow(navigation);
    settle();
  }
  // How many screens stand above the menu.
  size_t depth() const { return navigation->viewControllers().size() - 1; }
  static void settle() {
    ui::testing::settle();
    testsupport::runUntilIdle();
    ui::testing::settle();
  }
  // Replaces the stack's screens with another one, so the shown ones leave.
  void leave() {
    window->setRootViewController(ui::ViewController::create());
    settle();
  }
  void tap(ui::Point point) {
    testsupport::TouchDriver(window).tap(point);
    settle();
  }
  ui::Point centreOf(const ui::View& view) const {
    const ui::Rect b = view.bounds();
    return view.convertPointToView({b.midX(), b.midY()}, nullptr);
  }
  ::testing::AssertionResult matchesGolden(const std::string& name) {
    settle();
    return testsupport::ViewMatchesGolden(*window, ui::DeviceOptions::current().screenScale,
                                          std::string(ORVANTA_TEST_DATA_DIR) + "/golden/" + name + ".png");
  }
};

}  // namespace shelltest
