/*
 * Counts outstanding work under one mutex and hands the waiting notify blocks to their queues when
 * the count returns to zero. The grouped async pairs enter and leave around a block, and wait
 * sleeps on the condition that the last leave signals.
 */
#include "platform/dispatch/Group.h"

#include <algorithm>
#include <chrono>

namespace dispatch {

void Group::enter() {
  std::lock_guard lock(mutex_);
  ++count_;
}

void Group::leave() {
  std::vector<std::pair<std::shared_ptr<Queue>, Block>> due;
  {
    std::lock_guard lock(mutex_);
    if (count_ == 0) return;
    // With two enters, the first leave stops here and only the second releases the notifications.
    // Swapping them out under the lock means each is queued once, even if the group is used again.
    if (--count_ > 0) return;
    due.swap(notifications_);
  }
  condition_.notify_all();
  for (auto& [queue, block] : due) async(queue, std::move(block));
}

bool Group::wait(double timeoutSeconds) {
  std::unique_lock lock(mutex_);
  auto empty = [this] { return count_ == 0; };
  if (!(timeoutSeconds < 86400.0 * 365)) {  // also NaN: wait for good
    condition_.wait(lock, empty);
    return true;
  }
  const auto timeout = std::chrono::duration<double>(std::max(timeoutSeconds, 0.0));
  return condition_.wait_for(lock, std::chrono::duration_cast<std::chrono::steady_clock::duration>(timeout), empty);
}

void Group::notify(const std::shared_ptr<Queue>& queue, Block block) {
  if (!queue || !block) return;
  {
    std::lock_guard lock(mutex_);
    if (count_ > 0) {
      notifications_.emplace_back(queue, std::move(block));
      return;
    }
  }
  async(queue, std::move(block));
}

void async(const std::shared_ptr<Group>& group, const std::shared_ptr<Queue>& queue, Block block) {
  if (!group) {
    async(queue, std::move(block));
    return;
  }
  if (!queue || !block) return;
  // Entering before the block is queued keeps a fast block from leaving first, which would be
  // ignored and leave the count stuck at one.
  group->enter();
  async(queue, [group, block = std::move(block)] {
    block();
    group->leave();
  });
}

}  // namespace dispatch
