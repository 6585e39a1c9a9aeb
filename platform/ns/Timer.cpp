#include "platform/ns/Timer.h"

#include <cmath>

#include "platform/dispatch/Scheduler.h"
#include "platform/ns/Clock.h"

namespace ns {

using dispatch::detail::Scheduler;

std::shared_ptr<Timer> Timer::scheduledTimer(double interval, bool repeats, Block block) {
  std::shared_ptr<Timer> timer(new Timer(interval, repeats, std::move(block)));
  const double now = Clock::current()->now();
  std::lock_guard lock(timer->mutex_);
  timer->start_ = now;
  timer->scheduleLocked();
  return timer;
}

Timer::Timer(double interval, bool repeats, Block block)
    : interval_(interval > 0 ? interval : 0.0001),
      repeats_(repeats),
      block_(std::make_shared<const Block>(std::move(block))) {}

void Timer::scheduleLocked() {
  entry_ = Scheduler::shared().schedule(start_ + static_cast<double>(firing_) * interval_,
                                        [self = shared_from_this()](double deadline) { self->due(deadline); });
}

double Timer::fireDate() const {
  std::lock_guard lock(mutex_);
  // The pending entry knows best: it moves along when another clock is installed.
  if (entry_) {
    const double deadline = Scheduler::shared().deadlineOf(entry_);
    if (!std::isnan(deadline)) return deadline;
  }
  return start_ + static_cast<double>(firing_) * interval_;
}

bool Timer::isValid() const {
  std::lock_guard lock(mutex_);
  return valid_;
}

void Timer::invalidate() {
  uint64_t entry;
  std::shared_ptr<const Block> dropped;  // released outside the lock
  {
    std::lock_guard lock(mutex_);
    if (!valid_) return;
    valid_ = false;
    entry = entry_;
    entry_ = 0;
    dropped = std::move(block_);
  }
  if (entry) Scheduler::shared().cancel(entry);
}

// Called by the scheduler when the firing date has come, on whichever thread fires due
// work: re-arms a repeating timer and hands the firing to the main queue.
void Timer::due(double deadline) {
  const double now = Clock::current()->now();
  std::lock_guard lock(mutex_);
  if (!valid_) return;
  entry_ = 0;
  start_ = deadline - static_cast<double>(firing_) * interval_;  // follows a change of clock
  if (repeats_) {
    // The next firing after now on the original grid: missed firings are skipped.
    uint64_t next = firing_ + 1;
    const double elapsed = std::floor((now - start_) / interval_);
    if (elapsed + 1 > static_cast<double>(next)) next = static_cast<uint64_t>(elapsed) + 1;
    while (start_ + static_cast<double>(next) * interval_ <= now) ++next;
    firing_ = next;
    scheduleLocked();
  }
  if (pending_) return;
  pending_ = true;
  Scheduler::shared().postToMain([self = shared_from_this()] { self->fireOnMain(); });
}

void Timer::fireOnMain() {
  std::shared_ptr<const Block> block;
  {
    std::lock_guard lock(mutex_);
    pending_ = false;
    if (!valid_) return;
    block = block_;
  }
  if (*block) (*block)(*this);
  if (!repeats_) invalidate();
}

}  // namespace ns
