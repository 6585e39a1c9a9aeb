/*
 * Tracks running batches twice: a count per group name under the mutex, which decides whether an
 * end is accepted, and atomic totals, which decide when a wave is over. Each accepted end lowers
 * the running total and calls checkFinished, which moves to the main thread before it reads the
 * outcomes or calls the shell.
 */
#include "app/datasets/DownloadTracker.h"

#include <utility>

#include "platform/dispatch/Queue.h"

std::shared_ptr<DownloadTracker> DownloadTracker::trackerWithSuccessMessageFailedMessage(
    std::string successMessage, std::string failedMessage, std::weak_ptr<DownloadTrackerShell> shell) {
  return std::make_shared<DownloadTracker>(std::move(successMessage), std::move(failedMessage), std::move(shell));
}

DownloadTracker::DownloadTracker(std::string successMessage, std::string failedMessage,
                                 std::weak_ptr<DownloadTrackerShell> shell)
    : successString_(std::move(successMessage)), failedString_(std::move(failedMessage)), shell_(std::move(shell)) {}

void DownloadTracker::downloadStarted(const std::string& group) {
  std::lock_guard lock(mutex_);
  ++running_[group];
  ++downloadingGroupsCount_;
}

// Two starts under one name need two ends: the count goes from 2 to 1, then the entry is erased,
// so a third end returns false.
bool DownloadTracker::endGroup(const std::string& group) {
  std::lock_guard lock(mutex_);
  auto it = running_.find(group);
  if (it == running_.end()) return false;
  if (--it->second == 0) running_.erase(it);
  return true;
}

void DownloadTracker::downloadSucceeded(const std::string& group) {
  if (!endGroup(group)) return;
  // The outcome is counted before the running total drops, so a check that sees 0 running also
  // sees this batch's result.
  ++sucessfulGroupsCount_;
  --downloadingGroupsCount_;
  checkFinished();
}

void DownloadTracker::downloadFailed(const std::string& group) {
  if (!endGroup(group)) return;
  ++failedGroupsCount_;
  --downloadingGroupsCount_;
  checkFinished();
}

void DownloadTracker::downloadCancelled(const std::string& group) {
  if (!endGroup(group)) return;
  --downloadingGroupsCount_;
  checkFinished();
}

void DownloadTracker::checkFinished() {
  if (downloadingGroupsCount_.load() != 0) return;
  if (!dispatch::isMainThread()) {
    // The weak pointer lets the tracker go away before the block runs; the total is tested again
    // because a new batch may have started meanwhile.
    dispatch::async(dispatch::mainQueue(), [weak = weak_from_this()] {
      if (auto self = weak.lock()) self->checkFinished();
    });
    return;
  }
  const int32_t succeeded = sucessfulGroupsCount_.load();
  const int32_t failed = failedGroupsCount_.load();
  auto shell = shell_.lock();
  if (failed != 0) {
    // Exactly what was read: a batch ending meanwhile belongs to the next wave.
    failedGroupsCount_ -= failed;
    if (shell) shell->presentLocalizedMessage(failedString_, "");
  } else if (succeeded != 0) {
    sucessfulGroupsCount_ -= succeeded;
  }
  if (shell) shell->recalculateMapsDataSize();
}
