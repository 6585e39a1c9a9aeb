/*
 * Replaces a pending request by erasing its identifier before appending, while the added list
 * keeps repeats until reset clears both lists.
 */
#include "platform/notify/LocalNotifications.h"

#include <algorithm>

namespace notify {

NotificationCenter& NotificationCenter::current() {
  static NotificationCenter center;
  return center;
}

void NotificationCenter::addRequest(NotificationRequest request) {
  removePendingRequests({request.identifier});
  // Copied into this list first, because the next line moves the request away.
  added_.push_back(request);
  pending_.push_back(std::move(request));
}

void NotificationCenter::removePendingRequests(const std::vector<std::string>& identifiers) {
  std::erase_if(pending_, [&](const NotificationRequest& r) {
    return std::find(identifiers.begin(), identifiers.end(), r.identifier) != identifiers.end();
  });
}

void NotificationCenter::reset() {
  pending_.clear();
  added_.clear();
}

}  // namespace notify
