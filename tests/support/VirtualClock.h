// Installs a virtual clock for the life of the object and puts the previous clock back
// afterwards. While it is installed, timers and delayed blocks fire only when the test
// moves time: testsupport::runFor(seconds) fires them in time order; advance() only
// moves the clock and leaves the firing to the next runUntilIdle().
#pragma once

#include <memory>

#include "platform/ns/Clock.h"

namespace testsupport {

class VirtualClock {
 public:
  explicit VirtualClock(double start = 0);
  ~VirtualClock();
  VirtualClock(const VirtualClock&) = delete;
  VirtualClock& operator=(const VirtualClock&) = delete;

  double now() const { return clock_->now(); }
  double wallNow() const { return clock_->wallNow(); }
  void advance(double seconds) { clock_->advance(seconds); }

 private:
  std::shared_ptr<ns::VirtualClock> clock_;
  std::shared_ptr<ns::Clock> previous_;
};

}  // namespace testsupport
