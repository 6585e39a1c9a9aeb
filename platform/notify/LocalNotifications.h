// Local notifications: requests added by identifier with a body text and delivered at
// once; they stay pending (shown, not yet dismissed) until removed by identifier. The
// desktop build records them rather than showing them.
//
// Thread safety: main thread only.
#pragma once

#include <string>
#include <vector>

namespace notify {

struct NotificationRequest {
  std::string identifier;
  std::string body;
};

class NotificationCenter {
 public:
  static NotificationCenter& current();

  // A request with an identifier already present replaces it.
  void addRequest(NotificationRequest request);
  void removePendingRequests(const std::vector<std::string>& identifiers);
  const std::vector<NotificationRequest>& pendingRequests() const { return pending_; }
  // Every request ever added, in order.
  const std::vector<NotificationRequest>& addedRequests() const { return added_; }
  void reset();

 private:
  std::vector<NotificationRequest> pending_;
  std::vector<NotificationRequest> added_;
};

}  // namespace notify
