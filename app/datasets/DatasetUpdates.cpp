#include "app/datasets/DatasetUpdates.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <vector>

#include "app/base/DAVived.h"
#include "app/base/Localization.h"
#include "app/base/NetworkManager.h"
#include "app/base/String+NSStringExtras.h"
#include "app/datasets/DataDownloadManager.h"
#include "app/datasets/DataManager.h"
#include "app/datasets/DataManifest.h"
#include "app/datasets/DataPackage.h"
#include "app/datasets/Dataset.h"
#include "app/datasets/DatasetCleanup.h"
#include "app/datasets/MapDataset.h"
#include "base/Files.h"
#include "platform/dispatch/Queue.h"
#include "platform/ns/FileManager.h"
#include "platform/ns/NotificationCenter.h"
#include "platform/ns/URL.h"

namespace {

constexpr const char* kUpdateGroup = "DU";
constexpr const char* kNeedsDelete = "NeedsDelete";
// 2001-01-01 00:00:00 UTC in Unix time.
constexpr double kReferenceDate = 978307200.0;

std::string InstallGroup(const Dataset& dataset) { return "DD_" + dataset.name(); }

std::string Formatted(const std::string& key, const std::string& value) {
  return stringWithArgString(LocalizedString(key), "%@", value);
}

// What a failure of the check or of an update's downloads says: the network only when
// there is none (a data server that answers with an error is reached, not missing).
std::string FailureText(DatasetUpdatesShell& shell, const char* key) {
  return LocalizedString(shell.hasNetworkConnection() ? key : "DataManager.UpdateNeedsNetwork");
}

double Now() {
  using namespace std::chrono;
  return duration<double>(system_clock::now().time_since_epoch()).count() - kReferenceDate;
}

}  // namespace

DatasetUpdates::DatasetUpdates(DatasetUpdatesShell& shell, DatasetCleanup& cleanup, OfflineAreas& offlineAreas,
                               std::shared_ptr<DataDownloadManager> downloads, std::shared_ptr<NetworkManager> network,
                               std::function<std::string()> remoteManifest)
    : shell_(shell),
      cleanup_(cleanup),
      offlineAreas_(offlineAreas),
      downloads_(std::move(downloads)),
      network_(std::move(network)),
      remoteManifest_(remoteManifest ? std::move(remoteManifest) : [] { return DataManager::remoteManifest(); }) {}

DatasetUpdates::~DatasetUpdates() = default;

void DatasetUpdates::setUpdateStatus(int32_t status) {
  updateStatus_ = status;
  ns::NotificationCenter::defaultCenter().post(kUpdateStatusChangedNotification);
}

void DatasetUpdates::checkUpdates(bool report, bool checkNetwork, bool showsConfirm) {
  if (checkNetwork && !shell_.hasNetworkConnection()) {
    if (report) shell_.presentErrorMessage(LocalizedString("DataManager.UpdateNeedsNetwork"));
    return;
  }
  shell_.setLastCheck(Now());
  setUpdateStatus(kChecking);
  std::weak_ptr<bool> alive = alive_;
  auto answered = [this, alive, report, showsConfirm](bool success) {
    if (alive.expired()) return;
    setUpdateStatus(kIdle);
    std::shared_ptr<DataManifest> candidate =
        success ? DataManifest::manifestWithPath(DataManager::localUpdateManifest()) : nullptr;
    if (!candidate) {
      if (report) shell_.presentErrorMessage(FailureText(shell_, "DataManager.UpdateFailed"));
      return;
    }
    shell_.setNeedsUpgradeUpdate(false);
    std::shared_ptr<DataManifest> current = shell_.manifest();
    if (current && candidate->version() == current->version()) {
      // Only a check that found nothing new says so: an install reports for itself.
      if (report) {
        shell_.presentMessage(LocalizedString("DataManager.UpdateCurrent"));
        shell_.doNetworkFetches();
      }
      return;
    }
    if (showsConfirm) {
      double estimate = 0;
      for (const std::shared_ptr<Dataset>& dataset : candidate->datasets()) {
        std::shared_ptr<Dataset> installed = current ? current->datasetWithName(dataset->name()) : nullptr;
        if ((installed && installed->version() == dataset->version()) || dataset->disabled()) continue;
        estimate += offlineAreas_.estimateUpdateSizeForDataset(installed);
      }
      if (estimate > 0) {
        shell_.presentMessage(Formatted("DataManager.UpdateAvailable", DAVived::stringForMapSize(estimate)),
                              LocalizedString("Later"), LocalizedString("Now"), [this, alive, report](int index) {
                                if (!alive.expired() && index == 1) install(report);
                              });
        return;
      }
    }
    install(report);
  };
  std::optional<ns::URL> url = ns::URL::URLWithString(remoteManifest_());
  if (!url) {
    dispatch::async(dispatch::mainQueue(), [answered] { answered(false); });
    return;
  }
  network_->downloadURLToPathPriorityResponseHandler(*url, DataManager::localUpdateManifest(), 1.0f, answered);
}

void DatasetUpdates::install(bool report) {
  std::weak_ptr<bool> alive = alive_;
  cleanup_.queueCountedMainWork([this, alive, report] {
    if (alive.expired()) return;
    setUpdateStatus(kUpdating);
    downloads_->cancelAllDownloads();
    manifestUpdateComplete(report);
  });
}

void DatasetUpdates::manifestUpdateComplete(bool /*report*/) {
  std::error_code error;
  std::filesystem::remove(DataManager::localManifest(), error);
  std::filesystem::rename(DataManager::localUpdateManifest(), DataManager::localManifest(), error);
  shell_.clearMapDataCache();
  shell_.loadDatasets();
  offlineAreas_.setManifest(shell_.manifest());
  std::weak_ptr<bool> alive = alive_;
  dispatch::async(dispatch::mainQueue(), [this, alive] {
    if (!alive.expired()) shell_.doNetworkFetches();
  });
}

void DatasetUpdates::processUnfinishedDataChanges() {
  if (processingChanges_) return;
  processingChanges_ = true;
  if (std::shared_ptr<DataManifest> manifest = shell_.manifest()) {
    for (const std::shared_ptr<Dataset>& dataset : manifest->datasets()) {
      if (dataset->optionForKey(kNeedsDelete)) {
        downloads_->cancelGroup(InstallGroup(*dataset));
        cleanup_.deleteDataset(*dataset);
        dataset->setOption(std::nullopt, kNeedsDelete);
      } else {
        cleanup_.cleanupDataset(*dataset);
      }
    }
  }
  // Through the process queue, so that the removals queued above come first.
  std::weak_ptr<bool> alive = alive_;
  dispatch::async(cleanup_.processQueue(), [this, alive] {
    dispatch::async(dispatch::mainQueue(), [this, alive] {
      if (alive.expired()) return;
      cleanup_.runMapDeletionCleanupPass();
      if (shell_.hasNetworkConnection())
        downloadUpdatesBase();
      else
        offlineAreas_.queueCacheCheck();
      processingChanges_ = false;
    });
  });
}

void DatasetUpdates::downloadUpdatesBase() {
  if (downloads_->isGroupQueued(kUpdateGroup)) return;
  ns::NotificationCenter::defaultCenter().post(kDataStatusChangedNotification);
  std::vector<std::string> fragments;
  if (std::shared_ptr<DataManifest> manifest = shell_.manifest()) {
    for (const std::shared_ptr<Dataset>& dataset : manifest->datasets()) {
      if (downloads_->isGroupQueued(InstallGroup(*dataset))) continue;
      if ((dataset->disabled() || dataset->isInstalled()) && !dataset->isUpdated()) {
        dataset->baseFileFragments(fragments);
      } else if (!dataset->disabled() && !dataset->isInstalled()) {
        installDatasetBase(dataset);
      }
    }
  }
  std::weak_ptr<bool> alive = alive_;
  auto completion = [this, alive](int status) {
    if (alive.expired()) return;
    if (status == DataDownloadStatusFailed) {
      setUpdateStatus(kIdle);
      shell_.presentErrorMessage(FailureText(shell_, "DataManager.UpdateDownloadFailed"));
    } else if (status == DataDownloadStatusCancelled) {
      // Cut short: no version may be recorded for files that did not arrive.
      setUpdateStatus(kIdle);
    } else {
      downloadUpdatesExtended(status != DataDownloadStatusNothingToDo);
    }
  };
  if (fragments.empty()) {
    completion(DataDownloadStatusNothingToDo);
    return;
  }
  setUpdateStatus(kUpdating);
  downloads_->downloadResources(fragments, LocalizedString("DataManager.DownloadingUpdates"), kUpdateGroup, 1,
                                completion);
}

void DatasetUpdates::downloadUpdatesExtended(bool refresh) {
  std::vector<std::string> fragments;
  // The datasets of this stage by name: the refresh below rebuilds the dataset objects.
  std::vector<std::string> stage;
  if (std::shared_ptr<DataManifest> manifest = shell_.manifest()) {
    for (const std::shared_ptr<Dataset>& dataset : manifest->datasets()) {
      if (!dataset->isInstalled() || dataset->isUpdated()) continue;
      if (dataset->baseFilesInstalled()) {
        dataset->extendedFileFragments(fragments);
        stage.push_back(dataset->name());
      }
    }
  }
  if (refresh) postInstallStateRefresh(true);
  std::weak_ptr<bool> alive = alive_;
  auto completion = [this, alive, stage](int status) {
    if (alive.expired()) return;
    setUpdateStatus(kIdle);
    if (status == DataDownloadStatusFailed) {
      shell_.presentErrorMessage(FailureText(shell_, "DataManager.UpdateDownloadFailed"));
      return;
    }
    // Cut short: the extended files are not all there.
    if (status == DataDownloadStatusCancelled) return;
    std::shared_ptr<DataManifest> manifest = shell_.manifest();
    if (!manifest) return;
    bool finished = false;
    bool maps = false;
    // Recording the base version already made these current, so the stage's list says
    // which were finished now.
    for (const std::string& name : stage) {
      std::shared_ptr<Dataset> dataset = manifest->datasetWithName(name);
      if (!dataset || !dataset->isInstalled()) continue;
      dataset->extendedFilesInstalled();
      finished = true;
      maps = maps || std::dynamic_pointer_cast<MapDataset>(dataset) != nullptr;
    }
    for (const std::shared_ptr<Dataset>& dataset : manifest->datasets()) cleanup_.cleanupDataset(*dataset);
    if (finished) {
      postInstallStateRefresh(true);
      shell_.presentMessage(
          LocalizedString(maps ? "DataManager.UpdateCompleteWithMaps" : "DataManager.UpdateComplete"));
    } else {
      offlineAreas_.queueCacheCheck();
    }
  };
  if (fragments.empty()) {
    completion(DataDownloadStatusNothingToDo);
    return;
  }
  downloads_->downloadResources(fragments, LocalizedString("DataManager.DownloadingRequired"), kUpdateGroup, 1,
                                completion);
}

TrackedDownloads* DatasetUpdates::trackerFor(const Dataset& dataset) const {
  auto found = packageTrackers_.find(LocalizedString(dataset.label()));
  return found == packageTrackers_.end() ? nullptr : found->second.get();
}

void DatasetUpdates::installDatasetBase(const std::shared_ptr<Dataset>& dataset) {
  const std::string label = LocalizedString(dataset->label());
  std::shared_ptr<TrackedDownloads>& tracker = packageTrackers_[label];
  if (!tracker) {
    tracker = shell_.makeTracker(Formatted("DataManager.DownloadingDatasetComplete", label),
                                 Formatted("DataManager.DownloadingDatasetFailed", label));
  }
  std::vector<std::string> fragments;
  dataset->baseFileFragments(fragments);
  std::erase_if(fragments, [](const std::string& fragment) {
    return base::FileExists((DataManager::dataFolder() + fragment).c_str());
  });
  if (fragments.empty()) {
    dataset->baseFilesInstalled();
    installDatasetExtended(dataset);
    return;
  }
  if (tracker) tracker->downloadStarted();
  std::weak_ptr<bool> alive = alive_;
  const std::string name = dataset->name();
  auto completion = [this, alive, dataset, name, tracker = std::weak_ptr<TrackedDownloads>(tracker)](int status) {
    if (alive.expired()) return;
    std::shared_ptr<TrackedDownloads> counter = tracker.lock();
    if (status == DataDownloadStatusCancelled) {
      if (counter) counter->downloadCancelled();
    } else if (status == DataDownloadStatusFailed) {
      if (counter) counter->downloadFailed();
    } else {
      dataset->baseFilesInstalled();
      postInstallStateRefresh(true);
      // The refresh rebuilt the datasets: go on with the current object.
      std::shared_ptr<DataManifest> manifest = shell_.manifest();
      std::shared_ptr<Dataset> current = manifest ? manifest->datasetWithName(name) : nullptr;
      installDatasetExtended(current ? current : dataset);
      if (counter) counter->downloadSucceeded();
    }
  };
  downloads_->downloadResources(fragments, Formatted("DataManager.DownloadingDataset", label), InstallGroup(*dataset),
                                std::dynamic_pointer_cast<MapDataset>(dataset) ? 1 : 0, completion);
}

void DatasetUpdates::installDatasetExtended(const std::shared_ptr<Dataset>& dataset) {
  TrackedDownloads* tracker = trackerFor(*dataset);
  std::vector<std::string> fragments;
  dataset->extendedFileFragments(fragments);
  if (fragments.empty()) {
    dataset->extendedFilesInstalled();
    shell_.doNetworkFetches();
    return;
  }
  if (tracker) tracker->downloadStarted();
  std::weak_ptr<bool> alive = alive_;
  auto completion = [this, alive, dataset](int status) {
    if (alive.expired()) return;
    TrackedDownloads* counter = trackerFor(*dataset);
    if (status == DataDownloadStatusCancelled) {
      if (counter) counter->downloadCancelled();
    } else if (status == DataDownloadStatusFailed) {
      if (counter) counter->downloadFailed();
    } else {
      if (counter) counter->downloadSucceeded();
      dataset->extendedFilesInstalled();
      shell_.doNetworkFetches();
    }
  };
  downloads_->downloadResources(fragments,
                                Formatted("DataManager.DownloadingDataset", LocalizedString(dataset->label())),
                                InstallGroup(*dataset), 0, completion);
}

void DatasetUpdates::postInstallStateRefresh(bool invalidate) {
  shell_.loadDatasets();
  offlineAreas_.setManifest(shell_.manifest());
  std::weak_ptr<bool> alive = alive_;
  cleanup_.queueCountedMainWork([this, alive, invalidate] {
    if (alive.expired()) return;
    if (invalidate) offlineAreas_.invalidateSavedMapData();
    offlineAreas_.queueCacheCheck();
  });
}

void DatasetUpdates::setDataPackage(const std::string& name, bool disabled) {
  std::shared_ptr<DataManifest> manifest = shell_.manifest();
  std::shared_ptr<DataPackage> package = manifest ? manifest->packageWithName(name) : nullptr;
  if (!package) return;
  package->setDisabled(disabled);
  if (disabled) {
    // Required and primary datasets stay, and so does whatever another enabled package
    // still uses: they remain recorded as installed, so their files must stay too.
    for (const std::shared_ptr<Dataset>& dataset : package->datasets()) {
      if (dataset->kind() == Dataset::kOptional && !package->sharedWithOtherEnabledPackage(*dataset))
        dataset->setOption(ns::Value(true), kNeedsDelete);
    }
    shell_.hideWikiObject();
    postInstallStateRefresh(false);
    processUnfinishedDataChanges();
    return;
  }
  std::weak_ptr<bool> alive = alive_;
  cleanup_.queueCountedMainWork([this, alive, name] {
    if (alive.expired()) return;
    std::shared_ptr<DataManifest> current = shell_.manifest();
    std::shared_ptr<DataPackage> enabled = current ? current->packageWithName(name) : nullptr;
    if (!enabled) return;
    for (const std::shared_ptr<Dataset>& dataset : enabled->datasets()) installDatasetBase(dataset);
  });
}

void DatasetUpdates::datasetLanguageChangedForSet(const std::shared_ptr<Dataset>& dataset) {
  downloads_->cancelGroup(InstallGroup(*dataset));
  shell_.hideWikiObject();
  postInstallStateRefresh(true);
  shell_.doNetworkFetches();
}

void DatasetUpdates::datasetUserRequiredChangedForSet(const std::shared_ptr<Dataset>& /*dataset*/) {
  downloads_->cancelAllDownloads();
  shell_.doNetworkFetches();
}
