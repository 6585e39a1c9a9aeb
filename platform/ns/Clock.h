// The one seam through which the platform reads time. Timers, delayed blocks, the main
// run loop (and the display link) measure time on the current clock, so a test installs
// a VirtualClock and moves time forward instead of sleeping.
//
// Two readings: now() is monotonic seconds from an arbitrary origin (for intervals and
// deadlines), wallNow() is seconds since 1970-01-01 00:00 UTC (for dates). Under the real
// clock they come from std::chrono::steady_clock and system_clock.
//
// Thread safety: every function may be called from any thread. Installing a clock while
// timers or delayed blocks are pending keeps the time each one still has to wait.
#pragma once

#include <memory>
#include <mutex>

namespace ns {

class Clock {
 public:
  virtual ~Clock() = default;

  virtual double now() const = 0;
  virtual double wallNow() const = 0;

  // The clock the platform uses; the real one unless a test installed another.
  static std::shared_ptr<Clock> current();
  // Installs clock; nullptr goes back to the real clock.
  static void setCurrent(std::shared_ptr<Clock> clock);
};

class RealClock : public Clock {
 public:
  double now() const override;
  double wallNow() const override;
};

// Time that moves only when told. It never goes backwards: advancing to an earlier time
// leaves it where it is.
class VirtualClock : public Clock {
 public:
  // A default virtual clock starts at monotonic 0 on 2024-01-01 00:00 UTC.
  explicit VirtualClock(double start = 0, double wallStart = 1704067200);

  double now() const override;
  double wallNow() const override;

  void advance(double seconds);
  void advanceTo(double time);

 private:
  mutable std::mutex mutex_;
  double now_;
  const double wallOffset_;
};

// Shorthands for Clock::current()->now() and ->wallNow().
double monotonicNow();
double wallClockNow();

}  // namespace ns
