// A dispatch group: counts work that has been entered and not yet left, runs its notify
// blocks once the count drops to zero, and lets a thread wait for that.
//
// Thread safety: every member may be called from any thread. Waiting on the main thread
// for work that needs the main queue deadlocks, as it would on the phone.
#pragma once

#include <condition_variable>
#include <limits>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/dispatch/Queue.h"

namespace dispatch {

class Group {
 public:
  Group() = default;
  Group(const Group&) = delete;
  Group& operator=(const Group&) = delete;

  void enter();
  // A leave without a matching enter is ignored.
  void leave();

  // Waits until every entered piece of work has left; false when `timeoutSeconds`
  // (real time) ran out first.
  bool wait(double timeoutSeconds = std::numeric_limits<double>::infinity());

  // Queues block on queue once the group is empty: at once when it is empty now,
  // otherwise when the last piece of work leaves. Each block runs once.
  void notify(const std::shared_ptr<Queue>& queue, Block block);

 private:
  std::mutex mutex_;
  std::condition_variable condition_;
  long count_ = 0;
  std::vector<std::pair<std::shared_ptr<Queue>, Block>> notifications_;
};

// Runs block on queue as a piece of the group's work.
void async(const std::shared_ptr<Group>& group, const std::shared_ptr<Queue>& queue, Block block);

}  // namespace dispatch
