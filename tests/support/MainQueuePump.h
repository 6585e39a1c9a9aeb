// Drives the main thread from a test: runs the main queue's blocks and the timers and
// delayed blocks that are due, as the main run loop would. Call from the test's thread,
// which is the main thread.
#pragma once

#include <cstddef>
#include <functional>

#include "tests/support/Patience.h"

namespace testsupport {

// Runs main-queue blocks and due timers until nothing is left; never waits and never
// moves a virtual clock. Returns the number of main-queue blocks run.
size_t runUntilIdle();

// Runs the main run loop for `seconds` of clock time. Under a VirtualClock this fires
// timers and delayed blocks in time order at once, without sleeping; under the real
// clock it really takes that long.
void runFor(double seconds);

// For results that come from background threads: pumps the main queue until
// predicate() holds or `realTimeoutSeconds` of real time have passed. Returns the
// predicate's last answer. Does not move a virtual clock.
bool waitFor(const std::function<bool()>& predicate, double realTimeoutSeconds = kPatience);

}  // namespace testsupport
