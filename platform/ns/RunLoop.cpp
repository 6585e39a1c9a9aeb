#include "platform/ns/RunLoop.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/dispatch/Scheduler.h"
#include "platform/ns/Clock.h"

namespace ns {

using dispatch::detail::Scheduler;

RunLoop& RunLoop::main() {
  static RunLoop* loop = new RunLoop;
  return *loop;
}

void RunLoop::run() { runUntil(std::numeric_limits<double>::infinity()); }

void RunLoop::runFor(double seconds) { runUntil(Clock::current()->now() + std::max(seconds, 0.0)); }

void RunLoop::stop() {
  if (depth_ == 0) return;
  stopRequested_ = true;
  Scheduler::shared().signal();
}

size_t RunLoop::runUntilIdle() { return runPending(false, std::numeric_limits<double>::infinity()); }

void RunLoop::addBeforeWaitingObserver(std::function<void()> observer) {
  beforeWaiting_.push_back(std::move(observer));
}

size_t RunLoop::runPending(bool stoppable, double date) {
  Scheduler& scheduler = Scheduler::shared();
  // Under the real clock work can come faster than it runs: a repeating timer whose
  // firing outlasts its interval is due again each time it ends (a window's swap to a
  // display server that gets little of the machine). Once the date has come, only what
  // was queued by then runs; what comes later waits for the next run. Virtual time
  // stands still while blocks run, so there everything, and what it queues, runs.
  auto dateCame = [date] {
    auto clock = Clock::current();
    return dynamic_cast<VirtualClock*>(clock.get()) == nullptr && clock->now() >= date;
  };
  constexpr size_t kUnlimited = std::numeric_limits<size_t>::max();
  size_t left = kUnlimited;  // blocks still to run, counted from the date
  size_t ran = 0;
  for (;;) {
    scheduler.fireDue();
    if (stoppable && stopRequested_) break;
    if (left == kUnlimited && dateCame()) left = scheduler.mainBlockCount();
    if (left == 0 || !scheduler.runOneMainBlock()) break;
    if (left != kUnlimited) --left;
    ++ran;
  }
  return ran;
}

void RunLoop::runUntil(double date) {
  Scheduler& scheduler = Scheduler::shared();
  if (depth_++ == 0) stopRequested_ = false;
  for (;;) {
    const uint64_t seen = scheduler.generation();
    runPending(true, date);
    if (stopRequested_.exchange(false)) break;
    for (const auto& observer : beforeWaiting_) observer();
    auto clock = Clock::current();
    if (clock->now() >= date) break;
    // What the observers queued runs before the loop waits.
    if (scheduler.hasMainWork()) continue;
    const double wake = std::min(scheduler.nextDeadline(), date);
    if (auto* virtualClock = dynamic_cast<VirtualClock*>(clock.get()); virtualClock && std::isfinite(wake)) {
      // Work that another thread queued meanwhile runs before time moves on.
      if (!scheduler.hasMainWork()) virtualClock->advanceTo(wake);
      continue;
    }
    clock.reset();
    scheduler.waitForSignal(seen, wake);
  }
  --depth_;
}

}  // namespace ns
