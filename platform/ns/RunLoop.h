// The main run loop: runs the main queue's blocks, fires due timers and delayed blocks,
// and (later) serves the display link and other sources. There is one mode; timers
// scheduled in any mode behave as if added to the common modes.
//
// Under the real clock an idle loop sleeps until the next deadline or until new work
// or stop() arrives. Under a virtual clock it never sleeps while something is
// scheduled: it moves virtual time to the next deadline instead, so runFor(120) fires
// two minutes of timers at once. With nothing scheduled it waits for work from other
// threads.
//
// Thread safety: run(), runUntil(), runFor() and runUntilIdle() belong to the main
// thread; stop() may be called from any thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <vector>

namespace ns {

class RunLoop {
 public:
  static RunLoop& main();

  // Runs until stop().
  void run();
  // Runs until the clock reaches `date` (clock seconds, see ns::Clock) or stop(). What
  // was due by the date runs. Under the real clock the date ends it even while work keeps
  // coming, and what is queued after the date waits for the next run; under a virtual
  // clock the blocks that run by the date may queue more, and that runs too.
  void runUntil(double date);
  void runFor(double seconds);
  // Ends the innermost run() or runUntil() in progress; ignored when none runs.
  void stop();
  bool isRunning() const { return depth_ > 0; }

  // Fires what is due now and runs queued main-queue blocks, including those they
  // queue, until nothing is left; never waits and never moves a virtual clock.
  // Returns the number of main-queue blocks run.
  size_t runUntilIdle();

  // Runs each time run() or runUntil() has done what was due and is about to wait: the
  // user interface lays out and redraws there. Main thread only; kept for the process.
  void addBeforeWaitingObserver(std::function<void()> observer);

 private:
  RunLoop() = default;
  size_t runPending(bool stoppable, double date);

  std::vector<std::function<void()>> beforeWaiting_;
  std::atomic<int> depth_{0};
  std::atomic<bool> stopRequested_{false};
};

}  // namespace ns
