#include "app/datasets/DatasetCleanup.h"

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <filesystem>

#include "app/datasets/DataManager.h"
#include "app/datasets/Dataset.h"
#include "app/datasets/DatasetOptions.h"
#include "app/datasets/MapDataset.h"
#include "base/Files.h"
#include "base/Logging.h"
#include "base/System.h"
#include "platform/ns/Log.h"

namespace {

constexpr uint64_t kMB = 1048576;

void RemoveAll(const std::string& path) {
  std::error_code error;
  std::filesystem::remove_all(path, error);
}

}  // namespace

bool MainThreadGate::run(const std::function<void()>& block) const {
  if (dispatch::isMainThread()) {
    if (state_->closed) return false;
    block();
    return true;
  }
  auto finished = std::make_shared<bool>(false);
  {
    std::lock_guard<std::mutex> lock(state_->mutex);
    if (state_->closed) return false;
  }
  // The step refers to block only while this thread waits for it: the waiting ends once
  // the step has run or the gate has closed, and both happen on the main thread.
  dispatch::async(dispatch::mainQueue(), [state = state_, finished, &block] {
    {
      std::lock_guard<std::mutex> lock(state->mutex);
      if (state->closed) return;
    }
    block();
    {
      std::lock_guard<std::mutex> lock(state->mutex);
      *finished = true;
    }
    state->changed.notify_all();
  });
  std::unique_lock<std::mutex> lock(state_->mutex);
  state_->changed.wait(lock, [&] { return *finished || state_->closed; });
  return *finished;
}

void MainThreadGate::close() const {
  {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->closed = true;
  }
  state_->changed.notify_all();
}

DatasetCleanup::DatasetCleanup(DatasetCleanupShell& shell)
    : shell_(shell), processQueue_(dispatch::createSerialQueue("com.quenvale.ProcessQueue")) {}

DatasetCleanup::~DatasetCleanup() {
  drain();
  // Main-queue steps of finished jobs find this gone.
  alive_.reset();
}

void DatasetCleanup::drain() {
  mainGate_.close();
  dispatch::sync(processQueue_, [] {});
}

void DatasetCleanup::queueCountedWork(std::function<void()> work) {
  processCancel_.fetch_add(1);
  dispatch::async(processQueue_, [this, work = std::move(work)] {
    processCancel_.fetch_sub(1);
    work();
  });
}

void DatasetCleanup::queueCountedMainWork(std::function<void()> work) {
  queueCountedWork([gate = mainGate_, work = std::move(work)] { gate.run(work); });
}

bool DatasetCleanup::deleteDataset(const Dataset& dataset) {
  // The folder is removed with everything in it: only ever a dataset's own folder.
  const std::string folder = dataset.rootDataFolder();
  if (!datasets::IsSafePathComponent(dataset.name()) ||
      std::filesystem::path(folder).parent_path() != std::filesystem::path(DataManager::dataFolder())) {
    ns::log("%@: Refusing to delete dataset folder: %@", dataset.name(), folder);
    return false;
  }
  ns::log("%@: Deleting whole dataset at folder: %@", dataset.name(), folder);
  dispatch::async(processQueue_, [folder] {
    RemoveAll(folder);
    std::error_code error;
    std::filesystem::create_directories(folder, error);
  });
  return true;
}

void DatasetCleanup::cleanupDataset(const Dataset& dataset) {
  if (!dataset.isInstalled() || !dataset.isUpdated()) return;
  const std::string keep = std::filesystem::path(dataset.dataFolder()).parent_path().string();
  const std::string root = dataset.rootDataFolder();
  std::vector<std::string> entries;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(root, error)) {
    entries.push_back(entry.path().filename().string());
  }
  dispatch::async(processQueue_, [entries, keep, root, name = dataset.name(), version = dataset.installedVersion()] {
    for (const std::string& entry : entries) {
      const std::string path = root + "/" + entry;
      if (path == keep) continue;
      ns::log("%@ - %i: Deleting old version folder: %@", name, version, path);
      RemoveAll(path);
    }
  });
}

void DatasetCleanup::setStatus(int32_t status) {
  mapCacheStatus_ = status;
  shell_.postDataStatusChanged();
}

void DatasetCleanup::runMapDeletionCleanupPass() { deleteOldMapDataExceedingCacheSize(60, true); }

void DatasetCleanup::clearMapCache() { deleteOldMapDataExceedingCacheSize(0, false); }

void DatasetCleanup::deleteOldMapDataExceedingCacheSize(int32_t limitMB, bool checkFlagged) {
  if (mapCacheStatus_ == kTrimming) return;
  if (checkFlagged && !shell_.needsDeleteCleanupPass()) return;
  setStatus(kTrimming);
  queueCountedWork([this, limitMB] { trim(limitMB); });
}

int64_t DatasetCleanup::fileUseTime(const std::string& path) {
  struct stat status;
  if (::stat(path.c_str(), &status) != 0) return 0;
  struct statvfs mount;
  const bool recordsAccess = ::statvfs(path.c_str(), &mount) == 0 && !(mount.f_flag & ST_NOATIME);
  // relatime moves the access time only when it is older than the modification time,
  // so the later of the two is the best guess at the last use.
  return recordsAccess ? std::max<int64_t>(status.st_atime, status.st_mtime) : status.st_mtime;
}

uint64_t DatasetCleanup::trimFiles(const std::vector<std::string>& folders,
                                   const std::unordered_set<std::string>& protectedPaths, uint64_t limitBytes) {
  std::vector<std::pair<std::string, int64_t>> candidates;
  uint64_t total = 0;
  for (const std::string& folder : folders) {
    DataManager::subpathsAtPathIterator(folder, [&](const std::string& path) {
      if (protectedPaths.count(path)) return;
      const int64_t time = fileUseTime(path);
      if (time == 0) return;
      candidates.emplace_back(path, time);
      total += base::FileSize(path.c_str());
    });
  }
  std::sort(candidates.begin(), candidates.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
  LOG(INFO) << "Unprotected cache size is " << total / kMB
            << " MB.  Deleting oldest cached files exceeding the max cache size (" << limitBytes / kMB << " MB):";
  for (const auto& [path, time] : candidates) {
    if (total < limitBytes) break;
    total -= std::min<uint64_t>(total, base::FileSize(path.c_str()));
    std::error_code error;
    std::filesystem::remove(path, error);
  }
  return total;
}

void DatasetCleanup::trim(int32_t limitMB) {
  const uint64_t start = base::MonotonicNanoseconds();
  std::vector<std::shared_ptr<MapDataset>> datasets = shell_.mapDatasets();
  std::optional<std::vector<std::string>> fragments = shell_.protectedFragments(datasets);
  std::weak_ptr<bool> alive = alive_;
  if (!fragments) {
    shell_.releaseMapDatasets(datasets);
    // The flag stays set for a later pass that can tell what to spare.
    dispatch::async(dispatch::mainQueue(), [this, alive] {
      if (!alive.expired()) setStatus(kIdle);
    });
    return;
  }
  std::unordered_set<std::string> protectedPaths;
  for (const std::string& fragment : *fragments) protectedPaths.insert(DataManager::dataFolder() + fragment);
  std::vector<std::string> folders;
  for (const auto& dataset : datasets) {
    // Required and user-required maps are never cache.
    if (dataset->kind() != Dataset::kRequired && !dataset->userRequired() && dataset->isAvailable()) {
      folders.push_back(dataset->localTileFolder());
    }
  }
  trimFiles(folders, protectedPaths, static_cast<uint64_t>(std::max(limitMB, 0)) * kMB);
  shell_.releaseMapDatasets(datasets);
  LOG(INFO) << "Completed in " << (base::MonotonicNanoseconds() - start) / 1e6 << "ms";
  dispatch::async(dispatch::mainQueue(), [this, alive] {
    if (alive.expired()) return;
    shell_.setNeedsDeleteCleanupPass(false);
    mapCacheStatus_ = kIdle;
    recalculateMapsDataSize();
  });
}

void DatasetCleanup::recalculateMapsDataSize() {
  if (mapCacheStatus_ != kIdle) return;
  setStatus(kMeasuring);
  std::vector<std::string> folders;
  const std::vector<std::shared_ptr<MapDataset>> datasets = shell_.mapDatasets();
  for (const auto& dataset : datasets) {
    if (dataset->kind() != Dataset::kRequired) folders.push_back(dataset->dataFolder());
  }
  shell_.releaseMapDatasets(datasets);
  std::weak_ptr<bool> alive = alive_;
  dispatch::async(dispatch::globalQueue(), [this, alive, folders] {
    double bytes = 0;
    for (const std::string& folder : folders) {
      DataManager::subpathsAtPathIterator(folder, [&](const std::string& path) {
        struct stat status;
        if (::stat(path.c_str(), &status) == 0) bytes += double(status.st_blocks) * 512;
      });
    }
    dispatch::async(dispatch::mainQueue(), [this, alive, bytes] {
      if (alive.expired()) return;
      shell_.setMapsDataSize(bytes);
      setStatus(kIdle);
    });
  });
}
