// Counts the download batches of one kind (every offline-map batch, or the batches of
// one data package) and, when the last running batch has ended, shows one failure
// message if any of them failed and has the installed data size recomputed.
//
// A wave is every run of batches during which the running count did not fall to 0;
// several failed batches in one wave give one message, cancelled batches count for
// nothing but do end a wave.
//
// Batches are counted by their download group's name. A group ends once: a status that
// arrives for a group that is not running (a second completion, or one for a group never
// started) is ignored, so no count ever goes below 0 and a stray status cannot close a
// wave early. Callers that do not name their batches share the empty name: their ends
// are then only held to the number started.
//
// Thread safety: start and end calls may come from any thread (completion handlers); the
// message and the size recomputation always run on the main thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

// What a tracker needs of the application delegate; called on the main thread.
class DownloadTrackerShell {
 public:
  virtual ~DownloadTrackerShell() = default;
  // An alert with the localized message; an empty title shows none.
  virtual void presentLocalizedMessage(const std::string& message, const std::string& title) = 0;
  virtual void recalculateMapsDataSize() = 0;
};

class DownloadTracker : public std::enable_shared_from_this<DownloadTracker> {
 public:
  // The messages are localization keys or already localized texts; the success message
  // is kept but never shown.
  static std::shared_ptr<DownloadTracker> trackerWithSuccessMessageFailedMessage(
      std::string successMessage, std::string failedMessage, std::weak_ptr<DownloadTrackerShell> shell);
  DownloadTracker(std::string successMessage, std::string failedMessage, std::weak_ptr<DownloadTrackerShell> shell);

  // The caller has queued the batch of this group.
  void downloadStarted(const std::string& group = {});
  // One of these per batch that ends; each then runs checkFinished.
  void downloadSucceeded(const std::string& group = {});
  void downloadFailed(const std::string& group = {});
  void downloadCancelled(const std::string& group = {});
  // Ends the wave when nothing runs any more (on the main thread; from another thread it
  // is scheduled there and the count tested again).
  void checkFinished();

  int32_t downloadingGroupsCount() const { return downloadingGroupsCount_.load(); }
  int32_t sucessfulGroupsCount() const { return sucessfulGroupsCount_.load(); }
  int32_t failedGroupsCount() const { return failedGroupsCount_.load(); }
  const std::string& successString() const { return successString_; }
  const std::string& failedString() const { return failedString_; }

 private:
  // False when the group was not running.
  bool endGroup(const std::string& group);

  std::atomic<int32_t> downloadingGroupsCount_{0};
  std::atomic<int32_t> sucessfulGroupsCount_{0};
  std::atomic<int32_t> failedGroupsCount_{0};
  const std::string successString_;
  const std::string failedString_;
  const std::weak_ptr<DownloadTrackerShell> shell_;
  std::mutex mutex_;
  // Running batches per group name: a caller may queue a second batch under a name
  // whose first is still running, and each gets its own completion.
  std::map<std::string, int> running_;
};
