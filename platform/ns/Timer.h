// A timer on the main run loop. Its block runs on the main thread with the timer
// itself, once per firing. A repeating timer keeps its phase: it fires at start +
// n × interval, and when the main thread was too busy to run a firing, later
// firings fold into one instead of piling up. Tolerance is ignored.
//
// The run loop holds a scheduled timer (and with it the block's captures) until the
// timer is invalidated; a one-shot timer invalidates itself after its block ran.
//
// Thread safety: every member may be called from any thread; the block always runs on
// the main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace ns {

class Timer : public std::enable_shared_from_this<Timer> {
 public:
  using Block = std::function<void(Timer& timer)>;

  // First fires `interval` clock seconds from now. An interval of 0 or less (or NaN)
  // becomes 0.1 ms.
  static std::shared_ptr<Timer> scheduledTimer(double interval, bool repeats, Block block);

  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;

  void invalidate();
  bool isValid() const;
  // The clock time (ns::Clock::now) of the next firing.
  double fireDate() const;
  double timeInterval() const { return interval_; }

 private:
  Timer(double interval, bool repeats, Block block);
  void scheduleLocked();
  void due(double deadline);
  void fireOnMain();

  const double interval_;
  const bool repeats_;
  mutable std::mutex mutex_;
  double start_ = 0;
  uint64_t firing_ = 1;  // n of the next firing at start + n × interval
  uint64_t entry_ = 0;
  bool valid_ = true;
  bool pending_ = false;  // a firing waits on the main queue
  std::shared_ptr<const Block> block_;
};

}  // namespace ns
