// A named batch of fragments that one caller asked for together, with the caller's
// completion handler and the label its progress is shown under.
//
// Completion statuses every handler of the download machinery receives:
//   0 done, 1 failed, 2 cancelled, 3 nothing to do (every fragment was present; posted
//   by the manager, never by a group).
// A group posts one status only: whatever arrives after its first (a cancellation the
// manager queued while the group was completing, say) is ignored, so a caller never
// hears twice.
//
// Plain model object: every operation runs on the download manager's work queue.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class DataDownloadManager;
class DataDownloadRequest;

enum DataDownloadStatus : int {
  DataDownloadStatusDone = 0,
  DataDownloadStatusFailed = 1,
  DataDownloadStatusCancelled = 2,
  DataDownloadStatusNothingToDo = 3,
};

class DataDownloadGroup : public std::enable_shared_from_this<DataDownloadGroup> {
 public:
  using Handler = std::function<void(int status)>;

  // The manager receives delisted requests and progress posts; when it is gone they are
  // dropped.
  DataDownloadGroup(std::string name, std::string label, Handler handler,
                    std::weak_ptr<DataDownloadManager> manager = {});

  const std::string& name() const { return name_; }
  const std::string& label() const { return label_; }
  const std::vector<std::shared_ptr<DataDownloadRequest>>& requests() const { return requests_; }

  // Appends the requests the group does not hold yet, in order, and tells each.
  void addRequests(const std::vector<std::shared_ptr<DataDownloadRequest>>& requests);
  // Posts 0 once every request of the group is completed.
  void completedRequest(const std::shared_ptr<DataDownloadRequest>& request);
  void cancel() { postCompletionStatus(DataDownloadStatusCancelled); }
  void fail() { postCompletionStatus(DataDownloadStatusFailed); }
  // Lets go of the requests (those left without a group are delisted), posts progress 1
  // and calls the handler. Only the first call does anything.
  void postCompletionStatus(int status);
  bool isFinished() const { return finished_; }

  // The mean progress of the requests, clamped to 0..1, stored with setProgress.
  void calculateProgress();
  // Recalculates and posts when the value is 0 or 1, first moves away from 0, or moved
  // more than 0.001 since the last post.
  void postProgress();
  float progress() const { return progress_.load(); }
  void setProgress(float progress) { progress_ = progress; }
  float lastPostedProgress() const { return lastPostedProgress_; }

 private:
  const std::string name_;
  const std::string label_;
  std::vector<std::shared_ptr<DataDownloadRequest>> requests_;
  const Handler handler_;
  float lastPostedProgress_ = 0;
  std::atomic<float> progress_{0};  // also read by the manager's progress query
  bool finished_ = false;
  const std::weak_ptr<DataDownloadManager> manager_;
};
