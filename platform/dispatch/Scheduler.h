// Internal to the platform: the main thread's work list and the list of delayed work
// that dispatch::after, ns::Timer and ns::RunLoop share. Application code uses
// dispatch/Queue.h, ns/Timer.h and ns/RunLoop.h instead.
//
// Delayed work is kept in deadline order on the current ns::Clock. Whoever calls
// fireDue() hands every entry that is due to its target; under the real clock a helper
// thread does that at the deadline, under a virtual clock the main run loop (or a test's
// pump) does it after moving time forward, so nothing depends on real time passing.
//
// Thread safety: every member may be called from any thread, except runOneMainBlock(),
// which belongs to the main thread.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <unordered_map>
#include <utility>

namespace ns {
class Clock;
}

namespace dispatch::detail {

class Scheduler {
 public:
  static Scheduler& shared();

  // The main queue.
  void postToMain(std::function<void()> block);
  bool runOneMainBlock();
  bool hasMainWork();
  size_t mainBlockCount();

  // Anything that should make a waiting main run loop look again (new main work, new
  // delayed work, a stop request, another clock) bumps this counter.
  uint64_t generation();
  void signal();
  // Blocks until the generation differs from `seen` or, under the real clock, until
  // `deadline` (clock time) passes. An infinite deadline waits for a signal only.
  void waitForSignal(uint64_t seen, double deadline);

  // Delayed work. `fire` is called once, outside the scheduler's lock, when the entry
  // is due, with its deadline (moved along if the clock changed meanwhile); it must only
  // hand work on (post a block, queue it elsewhere), not run it.
  using Fire = std::function<void(double deadline)>;
  uint64_t schedule(double deadline, Fire fire);
  void cancel(uint64_t id);
  // The deadline of a pending entry, or NaN when it fired or was cancelled.
  double deadlineOf(uint64_t id);
  // The earliest deadline, or +infinity when nothing is scheduled.
  double nextDeadline();
  // Fires every entry due on the current clock, earliest first (equal deadlines in the
  // order they were scheduled). Returns how many fired.
  size_t fireDue();

  // Called by ns::Clock::setCurrent: every entry keeps the time it still has to wait.
  void rebase(const ns::Clock& from, const ns::Clock& to);

 private:
  Scheduler() = default;
  void startTimerThreadLocked();
  void timerThreadMain();

  std::mutex mutex_;
  std::condition_variable mainCondition_;
  std::condition_variable timerCondition_;
  std::deque<std::function<void()>> mainBlocks_;
  uint64_t generation_ = 0;
  uint64_t timerGeneration_ = 0;  // new delayed work or another clock: the helper thread looks again

  using Key = std::pair<double, uint64_t>;  // deadline, id (ids grow, so ties keep order)
  std::map<Key, Fire> entries_;
  std::unordered_map<uint64_t, double> deadlines_;
  uint64_t nextId_ = 1;
  bool timerThreadStarted_ = false;

  // Held while entries are popped and fired, so that two threads firing at once cannot
  // hand a later entry on before an earlier one.
  std::mutex firing_;
};

}  // namespace dispatch::detail
