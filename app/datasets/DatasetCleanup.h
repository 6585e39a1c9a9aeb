// Removing datasets and old version folders, and keeping the on-demand tile cache of the
// optional map datasets in bounds. Folder removals, trims and other counted work run one
// at a time on the process queue.
//
// Which clock orders the trim: the last access time where the file's mount records it,
// else the modification time (many Linux mounts use noatime, and relatime only moves the
// access time forward once a day).
//
// Thread safety: the operations are called on the main thread; the status is written
// there only.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/dispatch/Queue.h"

class Dataset;
class MapDataset;

// What the clean-up needs of the rest of the shell.
class DatasetCleanupShell {
 public:
  virtual ~DatasetCleanupShell() = default;
  // The "NeedsDeleteCleanupPass" setting.
  virtual bool needsDeleteCleanupPass() const = 0;
  virtual void setNeedsDeleteCleanupPass(bool needed) = 0;
  // The "MapsDataSize" setting, in bytes.
  virtual void setMapsDataSize(double bytes) = 0;
  // Posts "OVDataStatusChanged".
  virtual void postDataStatusChanged() = 0;
  // The map datasets a trim walks (the non-disabled ones), and the datasets measured.
  virtual std::vector<std::shared_ptr<MapDataset>> mapDatasets() = 0;
  // A trim hands back the datasets it took (whose tile maps the shell may hold for it).
  virtual void releaseMapDatasets(const std::vector<std::shared_ptr<MapDataset>>& /*datasets*/) {}
  // Fragments below the data folder that must survive a trim: the tiles of saved map
  // areas and of favourite encyclopedia places; none when they cannot be known (no
  // places database), which stops the trim. Called on the process queue.
  virtual std::optional<std::vector<std::string>> protectedFragments(
      const std::vector<std::shared_ptr<MapDataset>>& datasets) = 0;
};

// Lets work on a background queue run a step on the main thread and wait for it, while
// the owner, destroyed on the main thread, waits for that queue: once the owner closes
// the gate, steps not started are skipped and whoever waits for them goes on. Without it
// the queue would wait for the main thread, which waits for the queue.
class MainThreadGate {
 public:
  // Runs block on the main thread (at once when called there) and waits for it. False,
  // with block not run, once the gate is closed.
  bool run(const std::function<void()>& block) const;
  // On the main thread, before the owner waits for its queue.
  void close() const;

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable changed;
    bool closed = false;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

class DatasetCleanup {
 public:
  enum MapCacheStatus : int32_t { kIdle = 0, kTrimming = 1, kMeasuring = 2 };

  explicit DatasetCleanup(DatasetCleanupShell& shell);
  // Waits for the jobs already on the process queue; their main-thread steps that have
  // not run by then are skipped.
  ~DatasetCleanup();
  // The same wait, for an owner about to take down what the jobs ask of the shell while
  // this object still lives; main-thread steps stay skipped from then on.
  void drain();
  DatasetCleanup(const DatasetCleanup&) = delete;
  DatasetCleanup& operator=(const DatasetCleanup&) = delete;

  const std::shared_ptr<dispatch::Queue>& processQueue() const { return processQueue_; }
  // Counted work items queued and not started yet.
  int32_t processCancel() const { return processCancel_.load(); }
  // Queues work on the process queue, counted until it starts.
  void queueCountedWork(std::function<void()> work);
  // The same for work that runs on the main thread while the process queue waits; it is
  // skipped once this object is being destroyed.
  void queueCountedMainWork(std::function<void()> work);
  int32_t mapCacheStatus() const { return mapCacheStatus_; }

  // Empties the dataset's folder. Refused (false, nothing queued) unless the dataset's
  // name is a single safe folder name and the folder sits directly in the data folder.
  bool deleteDataset(const Dataset& dataset);
  // Removes the folders of versions other than the installed one of an installed,
  // up-to-date dataset.
  void cleanupDataset(const Dataset& dataset);

  // The flagged trim down to 60 MB; only while "NeedsDeleteCleanupPass" is set.
  void runMapDeletionCleanupPass();
  // Every unprotected tile file goes.
  void clearMapCache();
  void deleteOldMapDataExceedingCacheSize(int32_t limitMB, bool checkFlagged);
  void recalculateMapsDataSize();

  // The trim itself: the files below the folders that are not protected, oldest first,
  // are removed until their total is below the limit. Returns the bytes left.
  static uint64_t trimFiles(const std::vector<std::string>& folders,
                            const std::unordered_set<std::string>& protectedPaths, uint64_t limitBytes);
  // The time a trim orders a file by: access time where the mount records it, else
  // modification time; 0 when the status cannot be read.
  static int64_t fileUseTime(const std::string& path);

 private:
  void trim(int32_t limitMB);
  void setStatus(int32_t status);

  DatasetCleanupShell& shell_;
  std::shared_ptr<dispatch::Queue> processQueue_;
  std::atomic<int32_t> processCancel_{0};
  int32_t mapCacheStatus_ = kIdle;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  MainThreadGate mainGate_;
};
