#include "platform/ui/Device.h"

namespace ui {

std::shared_ptr<Device> Device::currentDevice() {
  static const std::shared_ptr<Device> device = std::make_shared<Device>();
  return device;
}

UserInterfaceIdiom Device::userInterfaceIdiom() const { return DeviceOptions::current().idiom; }

bool AccessibilityIsReduceTransparencyEnabled() { return DeviceOptions::current().reduceTransparency; }

}  // namespace ui
