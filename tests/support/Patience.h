// How long a test waits in real time for what another thread or process does. A passing
// test never waits its patience out, so the patience is long: the suite runs on machines
// with every core busy, where a step that takes a millisecond alone may take seconds.
#pragma once

#include <functional>

namespace testsupport {

// Five minutes of real time.
inline constexpr double kPatience = 300;

// Polls condition() from the calling thread, without running the main queue, until it
// holds or `realTimeoutSeconds` of real time have passed. Returns its last answer.
bool eventually(const std::function<bool()>& condition, double realTimeoutSeconds = kPatience);

}  // namespace testsupport
