/*
 * Ends a batch of requests exactly once and reports its progress on the way. Adding a request
 * links both sides, so a request knows its groups and the group can test whether all are
 * completed. Done, failed and cancelled share one exit, which unlinks the requests, hands those
 * left without a group to the manager and calls the handler last.
 */
#include "app/datasets/DataDownloadGroup.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "app/datasets/DataDownloadManager.h"
#include "app/datasets/DataDownloadRequest.h"

DataDownloadGroup::DataDownloadGroup(std::string name, std::string label, Handler handler,
                                     std::weak_ptr<DataDownloadManager> manager)
    : name_(std::move(name)), label_(std::move(label)), handler_(std::move(handler)), manager_(std::move(manager)) {}

void DataDownloadGroup::addRequests(const std::vector<std::shared_ptr<DataDownloadRequest>>& requests) {
  auto self = shared_from_this();
  for (const auto& request : requests) {
    if (std::find(requests_.begin(), requests_.end(), request) != requests_.end()) continue;
    requests_.push_back(request);
    request->addedToGroup(self);
  }
}

void DataDownloadGroup::completedRequest(const std::shared_ptr<DataDownloadRequest>&) {
  if (finished_) return;
  const bool all = std::all_of(requests_.begin(), requests_.end(), [](const auto& r) { return r->completed(); });
  if (all) postCompletionStatus(DataDownloadStatusDone);
}

void DataDownloadGroup::postCompletionStatus(int status) {
  if (finished_) return;
  // Set before the requests are released, so a call that comes back in during the steps below
  // returns at once.
  finished_ = true;
  auto self = shared_from_this();  // the requests may hold the last references
  std::vector<std::shared_ptr<DataDownloadRequest>> orphans;
  for (const auto& request : requests_) {
    if (request->removedFromGroup(this)) orphans.push_back(request);
  }
  requests_.clear();
  auto manager = manager_.lock();
  if (manager) {
    manager->delistRequests(orphans);
    manager->postGroupFinished(label_, name_, status);
  }
  // Last, when the requests are gone and the manager has been told; `self` keeps the group alive
  // if the handler drops it.
  if (handler_) handler_(status);
}

void DataDownloadGroup::calculateProgress() {
  float sum = 0;
  for (const auto& request : requests_) sum += request->progress();
  float mean = requests_.empty() ? 0.0f : sum / static_cast<float>(requests_.size());
  if (!(mean >= 0)) mean = 0;  // an empty group, or NaN, shows nothing done
  setProgress(std::min(mean, 1.0f));
}

void DataDownloadGroup::postProgress() {
  calculateProgress();
  const float progress = progress_.load();
  // After a post at 0.5, a value of 0.5005 stays silent and 0.502 is posted.
  const bool post = progress == 0 || progress == 1 || (lastPostedProgress_ == 0 && progress > 0) ||
                    std::fabs(static_cast<double>(progress) - static_cast<double>(lastPostedProgress_)) > 0.001;
  if (!post) return;
  lastPostedProgress_ = progress;
  if (auto manager = manager_.lock()) manager->postProgress(static_cast<double>(progress), label_, name_);
}
