/*
 * Carries one fragment's progress and completion to the groups waiting for it. Each progress
 * change is stored first and then makes the groups recompute; completion goes through that same
 * path before the groups get their final call. Requests and groups hold each other, so leaving a
 * group or completing is what breaks the cycle.
 */
#include "app/datasets/DataDownloadRequest.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "app/datasets/DataDownloadGroup.h"
#include "platform/ns/URLSession.h"

DataDownloadRequest::DataDownloadRequest(std::string fragment, int32_t priority)
    : priority_(priority), fragment_(std::move(fragment)) {}

std::string DataDownloadRequest::description() const {
  char address[32];
  std::snprintf(address, sizeof address, "%p", static_cast<const void*>(this));
  return std::string("DataDownloadRequest<") + address + ">{ fragment=" + fragment_ +
         ", task=" + (task_ ? task_->description() : "(null)") + " }";
}

void DataDownloadRequest::addedToGroup(const std::shared_ptr<DataDownloadGroup>& group) { groups_.push_back(group); }

bool DataDownloadRequest::removedFromGroup(const DataDownloadGroup* group) {
  auto it = std::find_if(groups_.begin(), groups_.end(), [group](const auto& g) { return g.get() == group; });
  if (it != groups_.end()) groups_.erase(it);
  return groups_.empty();
}

void DataDownloadRequest::exists() {
  completed_ = true;
  progress_ = 1;
}

// completed_ is set before setProgress, so groups recomputing there already see the request as
// completed.
void DataDownloadRequest::completedTask() {
  completed_ = true;
  setProgress(1);
  // Keeps this request alive while the groups let go of it; the swap lets them alter groups_
  // without upsetting the loop.
  auto self = shared_from_this();
  std::vector<std::shared_ptr<DataDownloadGroup>> groups;
  groups.swap(groups_);
  for (const auto& group : groups) group->completedRequest(self);
}

void DataDownloadRequest::setProgress(float progress) {
  if (task_) {
    const auto state = task_->state();
    if (state == ns::URLSessionTaskState::Canceling || state == ns::URLSessionTaskState::Completed) progress = 1;
  }
  progress_ = progress;
  // A group may complete while it posts; iterate over a copy.
  const auto groups = groups_;
  for (const auto& group : groups) group->postProgress();
}
