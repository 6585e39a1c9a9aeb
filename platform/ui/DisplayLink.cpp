/*
 * Runs a per-frame callback from a repeating ns::Timer. The timer's block holds the link only
 * weakly; a running link stays alive through retainedByRunLoop_, its reference to itself, which
 * removal and invalidation drop. Changing the rate while it runs replaces the timer.
 */
#include "platform/ui/DisplayLink.h"

#include "platform/ns/Clock.h"
#include "platform/ns/Timer.h"

namespace ui {

std::shared_ptr<DisplayLink> DisplayLink::create(Target target) {
  return std::shared_ptr<DisplayLink>(new DisplayLink(std::move(target)));
}

DisplayLink::~DisplayLink() {
  if (timer_) timer_->invalidate();
}

double DisplayLink::interval() const {
  // A preferred rate wins over the frame interval: 30 gives 1/30 s, while 0 with a frame interval
  // of 2 gives 2/60 s.
  return preferredFramesPerSecond_ > 0 ? 1.0 / preferredFramesPerSecond_ : frameInterval_ * duration();
}

void DisplayLink::setFrameInterval(int interval) {
  frameInterval_ = interval < 1 ? 1 : interval;
  if (timer_) schedule();
}

void DisplayLink::removeFromMainRunLoop() {
  if (timer_) timer_->invalidate();
  timer_.reset();
  // Last, since this may be the final reference and destroy the link.
  retainedByRunLoop_.reset();
}

void DisplayLink::setPreferredFramesPerSecond(int fps) {
  preferredFramesPerSecond_ = fps < 0 ? 0 : fps;
  if (timer_) schedule();
}

void DisplayLink::addToMainRunLoop() {
  if (!valid_ || timer_) return;
  retainedByRunLoop_ = shared_from_this();
  schedule();
}

void DisplayLink::schedule() {
  if (timer_) timer_->invalidate();
  std::weak_ptr<DisplayLink> weak = weak_from_this();
  timer_ = ns::Timer::scheduledTimer(interval(), true, [weak](ns::Timer&) {
    if (auto link = weak.lock()) link->fire();
  });
}

void DisplayLink::fire() {
  if (!valid_ || paused_) return;
  timestamp_ = ns::Clock::current()->now();
  // The target may invalidate the link; it stays alive for the call.
  std::shared_ptr<DisplayLink> self = shared_from_this();
  // Called through a copy, because invalidate() inside the target clears target_ while it is still
  // running.
  Target target = target_;
  if (target) target(*this);
}

void DisplayLink::invalidate() {
  valid_ = false;
  if (timer_) timer_->invalidate();
  timer_.reset();
  target_ = nullptr;
  retainedByRunLoop_.reset();
}

}  // namespace ui
