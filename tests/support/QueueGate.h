// Holds a dispatch queue at a block of its own until opened (at the latest when the gate
// goes), so that a test sees what the main thread shows while work waits on that queue.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>

#include "platform/dispatch/Queue.h"

namespace testsupport {

class QueueGate {
 public:
  explicit QueueGate(const std::shared_ptr<dispatch::Queue>& queue) {
    dispatch::async(queue, [state = state_] {
      std::unique_lock<std::mutex> lock(state->mutex);
      state->changed.wait(lock, [&] { return state->open; });
    });
  }
  ~QueueGate() { Open(); }
  QueueGate(const QueueGate&) = delete;
  QueueGate& operator=(const QueueGate&) = delete;
  void Open() {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->open = true;
    state_->changed.notify_all();
  }

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace testsupport
