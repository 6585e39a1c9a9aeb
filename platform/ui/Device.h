// The device the application runs on: its user-interface idiom, phone or tablet, as the
// launcher plays it (--device), following the launcher's DeviceOptions at the time of the
// call; and its battery, whose state is known only while battery monitoring is on.
//
// Thread safety: every operation may be called from any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "platform/launcher/DeviceOptions.h"

namespace ui {

// The platform's values: 2 and 3 mean connected to power.
enum class DeviceBatteryState : int64_t { Unknown = 0, Unplugged = 1, Charging = 2, Full = 3 };

// Posted by the device, with the device as object, when the battery state changes while
// battery monitoring is on.
inline constexpr char DeviceBatteryStateDidChangeNotification[] = "UIDeviceBatteryStateDidChangeNotification";

class Device {
 public:
  // The one device object.
  static std::shared_ptr<Device> currentDevice();

  UserInterfaceIdiom userInterfaceIdiom() const;

  bool isBatteryMonitoringEnabled() const { return batteryMonitoring_.load(); }
  void setBatteryMonitoringEnabled(bool enabled) { batteryMonitoring_.store(enabled); }
  // Unknown while monitoring is off.
  DeviceBatteryState batteryState() const;

 private:
  friend void testingSetBatteryState(DeviceBatteryState state);
  std::atomic<bool> batteryMonitoring_{false};
  std::atomic<DeviceBatteryState> batteryState_{DeviceBatteryState::Unplugged};
};

// Test hook (and the launcher's): the battery changes to the state; while monitoring is on
// and the state differs, DeviceBatteryStateDidChangeNotification is posted on this thread.
void testingSetBatteryState(DeviceBatteryState state);

// Whether the user asked for opaque backgrounds (the launcher's device options).
bool AccessibilityIsReduceTransparencyEnabled();

}  // namespace ui
