// The device's screen as the launcher plays it (--screen, or the usual screen of the
// --device idiom): its bounds in points, with the origin at 0, 0, and its scale in
// pixels per point. The answers follow the launcher's DeviceOptions at the time of the
// call.
//
// Thread safety: every operation may be called from any thread.
#pragma once

#include <memory>

#include "platform/ui/Geometry.h"

namespace ui {

class Screen {
 public:
  // The one screen object.
  static std::shared_ptr<Screen> mainScreen();

  Rect bounds() const;
  double scale() const;
};

}  // namespace ui
