// One fragment (one dataset file, named by its path below the data folder and below a
// server base) while the download manager has it queued, downloading or done. A request
// may belong to several groups at once: it is fetched once and counts for each.
//
// Plain model object: every operation runs on the download manager's work queue.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ns {
class URLSessionDownloadTask;
}

class DataDownloadGroup;

class DataDownloadRequest : public std::enable_shared_from_this<DataDownloadRequest> {
 public:
  DataDownloadRequest(std::string fragment, int32_t priority);

  // "DataDownloadRequest<0x...>{ fragment=..., task=... }".
  std::string description() const;

  // The groups, in the order they were added; empty before the first. A group and its
  // requests hold each other until the group or the request completes.
  const std::vector<std::shared_ptr<DataDownloadGroup>>& groups() const { return groups_; }
  // Appends without checking for duplicates (the group does that).
  void addedToGroup(const std::shared_ptr<DataDownloadGroup>& group);
  // Drops the first occurrence of group; true when the request then belongs to no group.
  bool removedFromGroup(const DataDownloadGroup* group);

  // The file is already on disk: complete at once, telling no group.
  void exists();
  // Downloaded, verified and in place: progress 1 to every group, then each group hears
  // completedRequest with the group list already dropped.
  void completedTask();

  const std::string& fragment() const { return fragment_; }
  float progress() const { return progress_; }
  // Stores 1 instead of the value while the task is canceling or completed; then every
  // group recomputes and maybe posts its progress.
  void setProgress(float progress);
  int32_t priority() const { return priority_; }
  void setPriority(int32_t priority) { priority_ = priority; }
  bool completed() const { return completed_; }
  const std::shared_ptr<ns::URLSessionDownloadTask>& task() const { return task_; }
  void setTask(std::shared_ptr<ns::URLSessionDownloadTask> task) { task_ = std::move(task); }

 private:
  std::vector<std::shared_ptr<DataDownloadGroup>> groups_;
  bool completed_ = false;
  float progress_ = 0;
  int32_t priority_;
  const std::string fragment_;
  std::shared_ptr<ns::URLSessionDownloadTask> task_;
};
