/*
 * Answers device questions from the current DeviceOptions or the one shared Device, whose battery
 * state tests can set.
 */
#include "platform/ui/Device.h"

#include "platform/ns/NotificationCenter.h"

namespace ui {

std::shared_ptr<Device> Device::currentDevice() {
  static const std::shared_ptr<Device> device = std::make_shared<Device>();
  return device;
}

UserInterfaceIdiom Device::userInterfaceIdiom() const { return DeviceOptions::current().idiom; }

DeviceBatteryState Device::batteryState() const {
  return isBatteryMonitoringEnabled() ? batteryState_.load() : DeviceBatteryState::Unknown;
}

void testingSetBatteryState(DeviceBatteryState state) {
  std::shared_ptr<Device> device = Device::currentDevice();
  // The state is stored even while monitoring is off, when batteryState() still reports Unknown;
  // posting needs both a changed value and monitoring on.
  const DeviceBatteryState previous = device->batteryState_.exchange(state);
  if (previous != state && device->isBatteryMonitoringEnabled())
    ns::NotificationCenter::defaultCenter().post(DeviceBatteryStateDidChangeNotification, device);
}

bool AccessibilityIsReduceTransparencyEnabled() { return DeviceOptions::current().reduceTransparency; }

}  // namespace ui
