// The shell's screens on a device: a phone (390 x 844 pt at scale 3) or a tablet
// (1024 x 768 pt at scale 2), each screen at the root of a navigation stack in a window
// the size of the screen (in the navigation controller the presenters use), and its picture compared with a golden
// image in golden/.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/toolkit/DismissibleNavigationController.h"
#include "app/toolkit/UIColor+OVColors.h"
#include "platform/launcher/DeviceOptions.h"
#include "platform/ui/Image.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/Window.h"
#include "tests/support/GoldenImage.h"
#include "tests/support/MainQueuePump.h"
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

// Plays the device for its lifetime; the palette follows the idiom.
class DeviceScope {
 public:
  explicit DeviceScope(const Device& device) {
    ui::DeviceOptions options = ui::DeviceOptions::forIdiom(device.idiom);
    options.screenWidth = device.width;
    options.screenHeight = device.height;
    options.screenScale = device.scale;
    ui::DeviceOptions::setCurrent(options);
    ovColorsRebuildForTesting();
  }
  ~DeviceScope() {
    ui::DeviceOptions::setCurrent(saved_);
    ovColorsRebuildForTesting();
  }
  DeviceScope(const DeviceScope&) = delete;
  DeviceScope& operator=(const DeviceScope&) = delete;

 private:
  ui::DeviceOptions saved_ = ui::DeviceOptions::current();
};

// A window of the device's screen with the stack screens are presented in as its root.
struct ScreenWindow {
  std::shared_ptr<ui::Window> window;
  std::shared_ptr<DismissibleNavigationController> navigation;

  explicit ScreenWindow(const std::shared_ptr<ui::ViewController>& root) {
    const ui::DeviceOptions device = ui::DeviceOptions::current();
    window = ui::Window::create({{0, 0}, {device.screenWidth, device.screenHeight}});
    window->makeKeyAndVisible();
    navigation = DismissibleNavigationController::create(root);
    window->setRootViewController(navigation);
    settle();
  }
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
