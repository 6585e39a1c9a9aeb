/*
 * Replaces the current clock and restores the one before it; nested objects must be destroyed in
 * reverse order.
 */
#include "tests/support/VirtualClock.h"

namespace testsupport {

VirtualClock::VirtualClock(double start)
    : clock_(std::make_shared<ns::VirtualClock>(start)), previous_(ns::Clock::current()) {
  ns::Clock::setCurrent(clock_);
}

VirtualClock::~VirtualClock() { ns::Clock::setCurrent(previous_); }

}  // namespace testsupport
