/*
 * Keeps the process's current clock behind one mutex and implements a real clock on std::chrono
 * and a virtual one that moves only when told.
 */
#include "platform/ns/Clock.h"

#include <chrono>

#include "platform/dispatch/Scheduler.h"

namespace ns {
namespace {

std::mutex g_mutex;

// Call with g_mutex held: the reference is to the shared pointer itself, which setCurrent
// replaces.
std::shared_ptr<Clock>& CurrentLocked() {
  static std::shared_ptr<Clock>* clock = new std::shared_ptr<Clock>(std::make_shared<RealClock>());
  return *clock;
}

}  // namespace

std::shared_ptr<Clock> Clock::current() {
  std::lock_guard lock(g_mutex);
  return CurrentLocked();
}

void Clock::setCurrent(std::shared_ptr<Clock> clock) {
  if (!clock) clock = std::make_shared<RealClock>();
  std::lock_guard lock(g_mutex);
  // Pending waits are carried over while both clocks still exist, before the old one is let go.
  dispatch::detail::Scheduler::shared().rebase(*CurrentLocked(), *clock);
  CurrentLocked() = std::move(clock);
}

double RealClock::now() const {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double RealClock::wallNow() const {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// A start of 100 with wallStart 1000 gives offset 900; after advance(5), now() is 105 and
// wallNow() 1005.
VirtualClock::VirtualClock(double start, double wallStart) : now_(start), wallOffset_(wallStart - start) {}

double VirtualClock::now() const {
  std::lock_guard lock(mutex_);
  return now_;
}

double VirtualClock::wallNow() const {
  std::lock_guard lock(mutex_);
  return now_ + wallOffset_;
}

void VirtualClock::advance(double seconds) {
  std::lock_guard lock(mutex_);
  if (seconds > 0) now_ += seconds;
}

void VirtualClock::advanceTo(double time) {
  std::lock_guard lock(mutex_);
  if (time > now_) now_ = time;
}

double monotonicNow() { return Clock::current()->now(); }
double wallClockNow() { return Clock::current()->wallNow(); }

}  // namespace ns
