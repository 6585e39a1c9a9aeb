/*
 * Forwards to the main run loop and polls conditions against real time, with one polling loop
 * behind both waits.
 */
#include "tests/support/MainQueuePump.h"

#include <chrono>
#include <thread>

#include "platform/ns/RunLoop.h"

namespace testsupport {

size_t runUntilIdle() { return ns::RunLoop::main().runUntilIdle(); }

void runFor(double seconds) { ns::RunLoop::main().runFor(seconds); }

bool eventually(const std::function<bool()>& condition, double realTimeoutSeconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(realTimeoutSeconds);
  for (;;) {
    if (condition()) return true;
    // Checked after the condition, so a timeout of zero still tests it once.
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

bool waitFor(const std::function<bool()>& predicate, double realTimeoutSeconds) {
  return eventually(
      [&] {
        // Pumps first, so the predicate sees what queued blocks have done.
        runUntilIdle();
        return predicate();
      },
      realTimeoutSeconds);
}

}  // namespace testsupport
