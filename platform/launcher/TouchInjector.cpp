/*
 * Turns finger positions into touch events and keeps the Touch objects of the fingers that are
 * down between calls. Began creates them, and the later phases update those same objects until the
 * fingers lift.
 */
#include "platform/launcher/TouchInjector.h"

#include "platform/ui/Window.h"

namespace ui {

std::optional<Event> TouchInjector::touches(TouchPhase phase, const std::vector<Point>& points, double timestamp,
                                            int tapCount) {
  Event event;
  event.type = Event::Type::Touches;
  event.timestamp = timestamp;
  switch (phase) {
    case TouchPhase::Began:
      if (points.empty()) return std::nullopt;
      for (const Point& point : points) {
        auto touch = Touch::create(point, timestamp, tapCount);
        down_.push_back(touch);
        event.touches.push_back(touch);
      }
      return event;
    case TouchPhase::Moved:
    case TouchPhase::Stationary:
      if (down_.empty()) return std::nullopt;
      for (size_t i = 0; i < down_.size(); ++i) {
        // Fingers beyond the given points keep their place: with two down and one point, the first
        // moves and the second is updated where it is.
        const Point to = i < points.size() ? points[i] : down_[i]->locationInView(nullptr);
        down_[i]->update(phase, to, timestamp);
      }
      event.touches = down_;
      return event;
    case TouchPhase::Ended:
    case TouchPhase::Cancelled:
      if (down_.empty()) return std::nullopt;
      for (size_t i = 0; i < down_.size(); ++i) {
        const Point at = i < points.size() ? points[i] : down_[i]->locationInView(nullptr);
        down_[i]->update(phase, at, timestamp);
      }
      event.touches = std::move(down_);
      // A moved-from vector has unspecified content, so it is emptied before the next Began.
      down_.clear();
      return event;
  }
  return std::nullopt;
}

void sendToKeyWindow(const Event& event) {
  if (Window* window = Window::keyWindow()) window->sendEvent(event);
}

}  // namespace ui
