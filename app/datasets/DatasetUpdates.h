// Keeping the installed data current: checks the data server for a newer manifest, asks
// before a large update, installs the manifest, brings out-of-date datasets up to date
// (base files, then extended files, as the download group "DU"), installs datasets the
// user newly wants ("DD_" + name), deletes given-up ones and switches packages.
//
// Update status: 0 idle, 1 checking, 2 installing (shown only), 3 updating; every change
// posts "OVUpdateStatusChanged".
//
// A stage that was cancelled installs nothing: versions are recorded only for files that
// arrived.
//
// Thread safety: main thread only; download completions arrive there.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "app/datasets/OfflineAreas.h"

class DataDownloadManager;
class DataManifest;
class Dataset;
class DatasetCleanup;
class NetworkManager;

inline constexpr const char* kUpdateStatusChangedNotification = "OVUpdateStatusChanged";
inline constexpr const char* kDataStatusChangedNotification = "OVDataStatusChanged";

// What the updater needs of the rest of the shell.
class DatasetUpdatesShell {
 public:
  virtual ~DatasetUpdatesShell() = default;
  // The current manifest, and rebuilding the data model from the installed one.
  virtual std::shared_ptr<DataManifest> manifest() const = 0;
  virtual void loadDatasets() = 0;
  virtual void clearMapDataCache() = 0;
  virtual bool hasNetworkConnection() const = 0;
  virtual void doNetworkFetches() = 0;
  // Hides the active object when it is an encyclopedia object.
  virtual void hideWikiObject() = 0;
  // Texts are localized already.
  virtual void presentErrorMessage(const std::string& text) = 0;
  virtual void presentMessage(const std::string& text) = 0;
  // A message without a title and two buttons; the handler gets the index pressed
  // (0 the cancel button).
  virtual void presentMessage(const std::string& text, const std::string& cancelButton, const std::string& otherButton,
                              std::function<void(int)> handler) = 0;
  // The "NeedsUpgradeUpdate" setting and the "LastCheck" user default.
  virtual void setNeedsUpgradeUpdate(bool needed) = 0;
  virtual void setLastCheck(double secondsSinceReferenceDate) = 0;
  // A tracker that shows one of the two messages when a wave of downloads ends.
  virtual std::shared_ptr<TrackedDownloads> makeTracker(const std::string& successMessage,
                                                        const std::string& failureMessage) = 0;
};

class DatasetUpdates {
 public:
  enum UpdateStatus : int32_t { kIdle = 0, kChecking = 1, kInstalling = 2, kUpdating = 3 };

  // The remote manifest's address comes from `remoteManifest` (the data manager's by
  // default).
  DatasetUpdates(DatasetUpdatesShell& shell, DatasetCleanup& cleanup, OfflineAreas& offlineAreas,
                 std::shared_ptr<DataDownloadManager> downloads, std::shared_ptr<NetworkManager> network,
                 std::function<std::string()> remoteManifest = {});
  ~DatasetUpdates();
  DatasetUpdates(const DatasetUpdates&) = delete;
  DatasetUpdates& operator=(const DatasetUpdates&) = delete;

  int32_t updateStatus() const { return updateStatus_; }
  void setUpdateStatus(int32_t status);

  void checkUpdates(bool report, bool checkNetwork, bool showsConfirm);
  void manifestUpdateComplete(bool report);
  void processUnfinishedDataChanges();
  void downloadUpdatesBase();
  void downloadUpdatesExtended(bool refresh);
  void installDatasetBase(const std::shared_ptr<Dataset>& dataset);
  void installDatasetExtended(const std::shared_ptr<Dataset>& dataset);
  void postInstallStateRefresh(bool invalidate);
  // Switching off marks for deletion the package's optional datasets that no other
  // enabled package uses; switching on installs the package's datasets.
  void setDataPackage(const std::string& name, bool disabled);
  void datasetLanguageChangedForSet(const std::shared_ptr<Dataset>& dataset);
  void datasetUserRequiredChangedForSet(const std::shared_ptr<Dataset>& dataset);

 private:
  void install(bool report);
  TrackedDownloads* trackerFor(const Dataset& dataset) const;

  DatasetUpdatesShell& shell_;
  DatasetCleanup& cleanup_;
  OfflineAreas& offlineAreas_;
  std::shared_ptr<DataDownloadManager> downloads_;
  std::shared_ptr<NetworkManager> network_;
  std::function<std::string()> remoteManifest_;
  int32_t updateStatus_ = kIdle;
  bool processingChanges_ = false;
  // By the dataset's localized label; kept for the life of the updater.
  std::map<std::string, std::shared_ptr<TrackedDownloads>> packageTrackers_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
