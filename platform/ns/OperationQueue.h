// A serial operation queue: operations run one at a time, in the order they were added,
// on the queue's own thread (its underlying serial dispatch queue). Only this width of
// one is offered: maxConcurrentOperationCount is always 1.
//
// Give underlyingQueue() to a URL session as its delegate queue to have the session's
// callbacks run among the queue's operations.
//
// Thread safety: every member may be called from any thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace dispatch {
class Queue;
}

namespace ns {

class OperationQueue {
 public:
  explicit OperationQueue(std::string name = "ns.OperationQueue");
  OperationQueue(const OperationQueue&) = delete;
  OperationQueue& operator=(const OperationQueue&) = delete;

  const std::string& name() const { return name_; }
  int64_t maxConcurrentOperationCount() const { return 1; }
  const std::shared_ptr<dispatch::Queue>& underlyingQueue() const { return queue_; }

  void addOperationWithBlock(std::function<void()> block);
  // Operations added and not yet finished (blocks given to underlyingQueue directly are
  // not counted).
  size_t operationCount() const;
  // Blocks until operationCount() is 0. Called from inside an operation it would wait
  // for itself: it returns at once there.
  void waitUntilAllOperationsAreFinished();

 private:
  const std::string name_;
  std::shared_ptr<dispatch::Queue> queue_;
  struct State {
    std::mutex mutex;
    std::condition_variable finished;
    size_t pending = 0;
    std::atomic<std::thread::id> runner{};  // the thread inside an operation
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace ns
