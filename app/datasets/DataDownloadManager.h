// Fetches dataset files ("fragments", paths below the data folder beginning with "/")
// from the data servers: a main server and two regional mirrors, the mirror chosen by
// the device's time zone. Callers hand over a batch (fragments, group name, label,
// priority, completion handler); the manager skips what is on disk, merges fragments
// that several batches want, runs at most four transfers at a time in priority order,
// checks each file against the MD5 digest the server publishes (the "X-QV-Content-MD5"
// header, else the fragment's ".md5" file), moves it into the data folder and reports
// progress to its delegate and the outcome to the caller (statuses in
// DataDownloadGroup.h).
//
// A failure on the mirror moves every transfer to the main server; a failure there
// fails the batches that hold the failing fragment. The digest only detects damage in
// transit: integrity against tampering depends on the transport (use https bases).
// Redirects are followed only among the three servers (over https); a file longer than
// maximumFileLength, and a digest file longer than a digest can be, is refused as soon
// as that shows; a transfer that crawls times out (the sessions' low-speed limit).
//
// Threads: every public operation may be called from any thread and returns at once.
// The bookkeeping runs on one serial work queue, which also receives the URL session
// callbacks; the delegate and the handlers are called on the main queue.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/datasets/DataDownloadGroup.h"
#include "app/datasets/DataDownloadRequest.h"
#include "platform/ns/NotificationCenter.h"
#include "platform/ns/OperationQueue.h"
#include "platform/ns/URLSession.h"
#include "platform/ui/Application.h"

class DataDownloadManagerDelegate {
 public:
  virtual ~DataDownloadManagerDelegate() = default;
  virtual void dataDownloadManagerAdvancedProgressWithLabelAndGroupName(double progress, const std::string& label,
                                                                        const std::string& groupName) = 0;
  virtual void dataDownloadManagerBecameActive() = 0;
  virtual void dataDownloadManagerBecameInactive() = 0;
  // A batch ended (done, failed or cancelled; statuses in DataDownloadGroup.h), after its
  // last progress report. The end of a batch is told here rather than read from a
  // progress of 1, which a batch may report before its files are checked and in place.
  virtual void dataDownloadManagerFinishedGroup(const std::string& /*groupName*/, int /*status*/) {}
};

class DataDownloadManager : public ns::URLSessionDownloadDelegate,
                            public std::enable_shared_from_this<DataDownloadManager> {
 public:
  // Where the manager fetches from and puts things. Server bases are a scheme, a host
  // and "/data", without a trailing slash.
  struct Configuration {
    struct ServerBases {
      std::string main, firstMirror, secondMirror;
      bool operator==(const ServerBases&) const = default;
    };

    std::string mainServerBase;
    std::string firstMirrorBase;   // every time zone but the ones below
    std::string secondMirrorBase;  // "America/...", "Australia/...", "Pacific/..."
    // When set, asked again whenever a batch arrives while nothing is in transfer, so
    // changed addresses apply from the next wave of downloads on (the three above are
    // the addresses until then).
    std::function<ServerBases()> serverBases;
    std::function<std::string()> timeZoneIdentifier;
    std::function<std::string()> dataFolder;
    std::function<std::string()> temporaryFolder;
    // The longest file taken: no data file comes near it.
    int64_t maximumFileLength = int64_t(2) << 30;
    // A stalled transfer ends by the session's own low-speed time-out.

    // The user defaults "DataServerBase", "DataMirrorBase1" and "DataMirrorBase2" when
    // set, else the built-in servers, read again at each wave; the device's time zone;
    // the data manager's folders.
    static Configuration defaults();
  };

  static constexpr int kMaximumTransfers = 4;

  static std::shared_ptr<DataDownloadManager> sharedManager();
  static std::shared_ptr<DataDownloadManager> create(Configuration configuration);
  ~DataDownloadManager() override;

  // Queues a batch. A batch whose name is already registered joins that group (its own
  // label and handler are not used). Every fragment present: handler(3) on the main
  // queue, unless a group of that name runs. A fragment that is not a plain path below
  // the data folder refuses the whole batch with handler(1).
  void downloadResources(const std::vector<std::string>& fragments, const std::string& label, const std::string& name,
                         int32_t priority, std::function<void(int)> handler);
  void cancelGroup(const std::string& name);
  void cancelAllDownloads();
  bool isGroupQueued(const std::string& name) const;
  double getGroupProgress(const std::string& name) const;
  bool hasDownloads() const;
  // Whether the fragment is being fetched: queued for transfer or on its way, and not
  // yet placed or given up. Any thread.
  bool isFragmentDownloading(const std::string& fragment) const;

  std::shared_ptr<DataDownloadManagerDelegate> delegate() const;
  void setDelegate(std::weak_ptr<DataDownloadManagerDelegate> delegate);

  // For the groups and for the checksum callbacks; work queue only.
  void delistRequests(const std::vector<std::shared_ptr<DataDownloadRequest>>& requests);
  void postProgress(double progress, const std::string& label, const std::string& groupName);
  // Progress 1, then the group's end, to the delegate on the main queue.
  void postGroupFinished(const std::string& label, const std::string& groupName, int status);
  void requestTaskCompleted(const std::shared_ptr<DataDownloadRequest>& request);

  // The base in use (read on the work queue; for tests and diagnostics).
  std::string serverBase() const;
  // Runs block on the work queue after everything queued before it.
  void performOnWorkQueue(std::function<void()> block);

  // Session callbacks (arrive on the work queue).
  void URLSessionDownloadTaskDidWriteDataTotalBytesWrittenTotalBytesExpectedToWrite(
      ns::URLSession& session, const std::shared_ptr<ns::URLSessionDownloadTask>& task, int64_t bytesWritten,
      int64_t totalBytesWritten, int64_t totalBytesExpectedToWrite) override;
  void URLSessionDownloadTaskDidFinishDownloadingToURL(ns::URLSession& session,
                                                       const std::shared_ptr<ns::URLSessionDownloadTask>& task,
                                                       const ns::URL& location) override;
  void URLSessionTaskDidCompleteWithError(ns::URLSession& session, const std::shared_ptr<ns::URLSessionTask>& task,
                                          const std::optional<ns::URLError>& error) override;

  // Fragment paths the manager accepts: "/" then non-empty components, none "." or
  // "..", no backslash, control character, "?", "#" or "%".
  static bool isValidFragment(const std::string& fragment);
  // "america", "australia" and "pacific" (two levels) pick the second mirror.
  static bool usesSecondMirror(const std::string& timeZoneIdentifier);

 private:
  struct Private {};

 public:
  DataDownloadManager(Private, Configuration configuration);

 private:
  void start();
  void makeSessions();
  Configuration::ServerBases basesInUse() const;
  void refreshServerBases();
  void configureServerAddress();
  void sortRequestQueue();
  void dequeueRequestQueue();
  void postActiveStateChange();
  void attemptServerFallback(const std::shared_ptr<DataDownloadRequest>& request);
  void logFragment(const std::shared_ptr<DataDownloadRequest>& request, const std::string& reason);
  void checksumFailure(const std::shared_ptr<DataDownloadRequest>& request);
  void placeVerified(const std::shared_ptr<DataDownloadRequest>& request, const std::string& file);
  void applicationDidEnterBackground();
  void applicationWillEnterForeground();
  void endBackgroundTaskCancellingDownloads(bool cancel);
  std::shared_ptr<DataDownloadRequest> requestForTask(const ns::URLSessionTask* task) const;
  void tearDown();

  // The server bases in it are the ones in use: changed on the work queue only, between
  // waves (refreshServerBases); the rest is fixed from construction on.
  Configuration configuration_;
  std::shared_ptr<ns::OperationQueue> queue_;
  std::shared_ptr<ns::URLSession> foregroundSession_;
  std::shared_ptr<ns::URLSession> md5Session_;

  // Work queue only.
  std::string serverBase_;
  std::map<std::string, std::shared_ptr<DataDownloadRequest>> fragmentRequestMap_;
  std::map<const ns::URLSessionTask*, std::shared_ptr<DataDownloadRequest>> taskRequestMap_;
  std::vector<std::shared_ptr<DataDownloadRequest>> requestQueue_;
  bool lastPostedActiveStatus_ = false;

  // The fragments of fragmentRequestMap_ that are fetched rather than found on disk,
  // for the questions of other threads.
  mutable std::mutex downloadingMutex_;
  std::set<std::string> downloadingFragments_;

  mutable std::mutex groupsMutex_;
  std::map<std::string, std::shared_ptr<DataDownloadGroup>> groups_;

  mutable std::mutex delegateMutex_;
  std::weak_ptr<DataDownloadManagerDelegate> delegate_;

  // Main thread only.
  ui::BackgroundTaskIdentifier bgTaskId_ = ui::BackgroundTaskInvalid;
  std::vector<ns::NotificationCenter::Token> observers_;
};
