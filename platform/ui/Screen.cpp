/*
 * Hands out one shared screen object that holds no state: size and scale are read afresh from the
 * launcher's DeviceOptions on each call.
 */
#include "platform/ui/Screen.h"

#include "platform/launcher/DeviceOptions.h"

namespace ui {

std::shared_ptr<Screen> Screen::mainScreen() {
  static const std::shared_ptr<Screen> screen = std::make_shared<Screen>();
  return screen;
}

Rect Screen::bounds() const {
  const DeviceOptions device = DeviceOptions::current();
  return {{0, 0}, {device.screenWidth, device.screenHeight}};
}

double Screen::scale() const { return DeviceOptions::current().screenScale; }

}  // namespace ui
