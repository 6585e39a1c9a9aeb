// The device the application runs on: for now only its user-interface idiom, phone or
// tablet, as the launcher plays it (--device). The answer follows the launcher's
// DeviceOptions at the time of the call.
//
// Thread safety: every operation may be called from any thread.
#pragma once

#include <memory>

#include "platform/launcher/DeviceOptions.h"

namespace ui {

class Device {
 public:
  // The one device object.
  static std::shared_ptr<Device> currentDevice();

  UserInterfaceIdiom userInterfaceIdiom() const;
};

// Whether the user asked for opaque backgrounds (the launcher's device options).
bool AccessibilityIsReduceTransparencyEnabled();

}  // namespace ui
