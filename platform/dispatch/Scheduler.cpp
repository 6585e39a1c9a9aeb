/*
 * Keeps two kinds of work under one mutex: a FIFO of blocks for the main thread, and timed entries
 * ordered by deadline. Posting, scheduling and rebasing advance a generation counter and wake the
 * main waiter, while a second counter wakes the helper thread when the timed entries change. Under
 * a real clock the helper fires due entries itself. Callbacks run with this mutex released, so
 * they can post or schedule more work.
 */
#include "platform/dispatch/Scheduler.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

#include "platform/ns/Clock.h"

namespace dispatch::detail {
namespace {

constexpr double kNever = std::numeric_limits<double>::infinity();

bool IsVirtual(const ns::Clock& clock) { return dynamic_cast<const ns::VirtualClock*>(&clock) != nullptr; }

std::chrono::steady_clock::duration RealDelay(double seconds) {
  // Capped so that a far deadline cannot overflow the steady clock's time points.
  seconds = std::clamp(seconds, 0.0, 86400.0 * 365);
  return std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
}

}  // namespace

Scheduler& Scheduler::shared() {
  // Never destroyed: the helper thread and late blocks may still reach it while the
  // process's static objects go away.
  static Scheduler* scheduler = new Scheduler;
  return *scheduler;
}

void Scheduler::postToMain(std::function<void()> block) {
  {
    std::lock_guard lock(mutex_);
    mainBlocks_.push_back(std::move(block));
    ++generation_;
  }
  mainCondition_.notify_all();
}

bool Scheduler::runOneMainBlock() {
  std::function<void()> block;
  {
    std::lock_guard lock(mutex_);
    if (mainBlocks_.empty()) return false;
    // The block leaves the queue before it runs, so a nested call made from within it takes the
    // next block, not the same one again.
    block = std::move(mainBlocks_.front());
    mainBlocks_.pop_front();
  }
  block();
  return true;
}

bool Scheduler::hasMainWork() {
  std::lock_guard lock(mutex_);
  return !mainBlocks_.empty();
}

size_t Scheduler::mainBlockCount() {
  std::lock_guard lock(mutex_);
  return mainBlocks_.size();
}

uint64_t Scheduler::generation() {
  std::lock_guard lock(mutex_);
  return generation_;
}

void Scheduler::signal() {
  {
    std::lock_guard lock(mutex_);
    ++generation_;
  }
  mainCondition_.notify_all();
}

// The caller passes a generation read before it looked for work. Anything posted since then makes
// the counter differ, so the wait returns at once instead of missing the wake-up.
void Scheduler::waitForSignal(uint64_t seen, double deadline) {
  auto clock = ns::Clock::current();
  if (IsVirtual(*clock)) deadline = kNever;  // virtual time does not pass by waiting
  const double remaining = deadline - clock->now();
  std::unique_lock lock(mutex_);
  auto changed = [&] { return generation_ != seen; };
  if (std::isinf(remaining))
    mainCondition_.wait(lock, changed);
  else
    mainCondition_.wait_for(lock, RealDelay(remaining), changed);
}

uint64_t Scheduler::schedule(double deadline, Fire fire) {
  uint64_t id;
  {
    std::lock_guard lock(mutex_);
    id = nextId_++;
    // The id is the second part of the key, so entries with equal deadlines fire in the order they
    // were scheduled. deadlines_ maps the id back to that key for cancel and must change together
    // with entries_.
    entries_.emplace(Key{deadline, id}, std::move(fire));
    deadlines_.emplace(id, deadline);
    ++generation_;
    ++timerGeneration_;
    startTimerThreadLocked();
  }
  mainCondition_.notify_all();
  timerCondition_.notify_all();
  return id;
}

void Scheduler::cancel(uint64_t id) {
  Fire dropped;  // released outside the lock: it may own queues or timers
  // Declared after dropped, the lock is destroyed first, which is what lets the callback be
  // released unlocked.
  std::lock_guard lock(mutex_);
  auto found = deadlines_.find(id);
  if (found == deadlines_.end()) return;
  auto entry = entries_.find(Key{found->second, id});
  dropped = std::move(entry->second);
  entries_.erase(entry);
  deadlines_.erase(found);
}

double Scheduler::deadlineOf(uint64_t id) {
  std::lock_guard lock(mutex_);
  auto found = deadlines_.find(id);
  // NaN means the id is not pending: unknown, cancelled, or already taken out for firing.
  return found == deadlines_.end() ? std::numeric_limits<double>::quiet_NaN() : found->second;
}

double Scheduler::nextDeadline() {
  std::lock_guard lock(mutex_);
  return entries_.empty() ? kNever : entries_.begin()->first.first;
}

size_t Scheduler::fireDue() {
  // Held for the whole pass, so two threads cannot interleave their firing and break deadline
  // order.
  std::lock_guard firing(firing_);
  auto clock = ns::Clock::current();
  size_t fired = 0;
  for (;;) {
    // The time is read again each round, so an entry that a callback adds with a deadline already
    // reached fires in this same pass.
    const double now = clock->now();
    Fire fire;
    double deadline;
    {
      std::lock_guard lock(mutex_);
      if (entries_.empty() || entries_.begin()->first.first > now) break;
      auto first = entries_.begin();
      deadline = first->first.first;
      // Both records go before the callback runs, so a cancel from inside it finds nothing and
      // returns.
      deadlines_.erase(first->first.second);
      fire = std::move(first->second);
      entries_.erase(first);
    }
    fire(deadline);
    ++fired;
  }
  return fired;
}

void Scheduler::rebase(const ns::Clock& from, const ns::Clock& to) {
  // Keeps the remaining time unchanged: moving from a clock at 100 to one at 1000, a deadline of
  // 105 becomes 1005, still 5 seconds away. Ids stay the same, so cancel still works.
  const double shift = to.now() - from.now();
  {
    std::lock_guard lock(mutex_);
    std::map<Key, Fire> moved;
    for (auto& [key, fire] : entries_) {
      const double deadline = key.first + shift;
      moved.emplace(Key{deadline, key.second}, std::move(fire));
      deadlines_[key.second] = deadline;
    }
    entries_.swap(moved);
    ++generation_;
    ++timerGeneration_;
  }
  mainCondition_.notify_all();
  timerCondition_.notify_all();
}

// Call with mutex_ held, which guards the flag and so keeps the helper to a single thread.
void Scheduler::startTimerThreadLocked() {
  if (timerThreadStarted_) return;
  timerThreadStarted_ = true;
  std::thread([this] { timerThreadMain(); }).detach();
}

// Under the real clock: waits for the earliest deadline and hands due work on, so that
// delayed blocks reach background queues even while the main thread is busy. Under a
// virtual clock it only sleeps; whoever moves virtual time fires what became due.
void Scheduler::timerThreadMain() {
  std::unique_lock lock(mutex_);
  for (;;) {
    // Noted before the lock is released, so an entry scheduled while the clock is being read ends
    // the wait below immediately.
    const uint64_t seen = timerGeneration_;
    const double next = entries_.empty() ? kNever : entries_.begin()->first.first;
    lock.unlock();
    auto clock = ns::Clock::current();
    const bool isVirtual = IsVirtual(*clock);
    const double now = clock->now();
    if (!isVirtual && next <= now) {
      fireDue();
      lock.lock();
      continue;
    }
    // Lets go of the clock so that a long sleep does not hold a reference to it.
    clock.reset();
    lock.lock();
    auto changed = [&] { return timerGeneration_ != seen; };
    if (isVirtual || std::isinf(next))
      timerCondition_.wait(lock, changed);
    else
      timerCondition_.wait_for(lock, RealDelay(next - now), changed);
  }
}

}  // namespace dispatch::detail
