// Touches from outside the view tree (scripted commands, a desktop's mouse): keeps the
// fingers that are down and builds the touch events a window takes, so a source only
// says where its fingers are.
//
// Thread safety: main thread only.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Responder.h"

namespace ui {

class TouchInjector {
 public:
  // Began puts a new finger at each point (tapCount is the click count of a desktop
  // double click); Moved moves the fingers down, in the order they went down, to the
  // points; Ended and Cancelled lift every finger at the points (or where it is). Null
  // when the phase has nothing to act on (a move with no finger down).
  std::optional<Event> touches(TouchPhase phase, const std::vector<Point>& points, double timestamp, int tapCount = 1);
  size_t fingersDown() const { return down_.size(); }

 private:
  std::vector<std::shared_ptr<Touch>> down_;
};

// Sends the event to the key window, if there is one.
void sendToKeyWindow(const Event& event);

}  // namespace ui
