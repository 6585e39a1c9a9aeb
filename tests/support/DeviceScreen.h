#pragma once

#include "platform/launcher/DeviceOptions.h"

namespace testsupport {

// The launcher's device screen at a given size for as long as this lives, then as it was:
// a test's scene is laid out on the screen the test names, whatever ran before it.
class DeviceScreen {
 public:
  DeviceScreen(double width, double height, double scale) : saved_(ui::DeviceOptions::current()) {
    ui::DeviceOptions screen = saved_;
    screen.screenWidth = width;
    screen.screenHeight = height;
    screen.screenScale = scale;
    ui::DeviceOptions::setCurrent(screen);
  }
  ~DeviceScreen() { ui::DeviceOptions::setCurrent(saved_); }
  DeviceScreen(const DeviceScreen&) = delete;
  DeviceScreen& operator=(const DeviceScreen&) = delete;

 private:
  ui::DeviceOptions saved_;
};

}  // namespace testsupport
