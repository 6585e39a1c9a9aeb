/*
 * Wraps a serial dispatch queue and counts each block from adding to finishing, under a mutex, so
 * that waiters wake when the count reaches zero.
 */
#include "platform/ns/OperationQueue.h"

#include <utility>

#include "platform/dispatch/Queue.h"

namespace ns {

OperationQueue::OperationQueue(std::string name) : name_(std::move(name)), queue_(dispatch::createSerialQueue(name_)) {}

void OperationQueue::addOperationWithBlock(std::function<void()> block) {
  {
    std::lock_guard lock(state_->mutex);
    ++state_->pending;
  }
  // The queued block shares ownership of the state, so it can still finish after the
  // OperationQueue is gone.
  dispatch::async(queue_, [state = state_, block = std::move(block)] {
    state->runner = std::this_thread::get_id();
    if (block) block();
    state->runner = std::thread::id();
    // Locked only once the block has run, so a block can add operations or ask operationCount()
    // without deadlock.
    std::lock_guard lock(state->mutex);
    if (--state->pending == 0) state->finished.notify_all();
  });
}

size_t OperationQueue::operationCount() const {
  std::lock_guard lock(state_->mutex);
  return state_->pending;
}

void OperationQueue::waitUntilAllOperationsAreFinished() {
  if (state_->runner.load() == std::this_thread::get_id()) return;
  std::unique_lock lock(state_->mutex);
  state_->finished.wait(lock, [&] { return state_->pending == 0; });
}

}  // namespace ns
