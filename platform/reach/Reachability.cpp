/*
 * Tells whether the machine has a usable network interface and announces it through the
 * notification center. A query scans the interfaces afresh, unless setStatusForTesting has fixed
 * an answer, which then holds for the monitor's life. Starting queues a post on the main queue,
 * whereas fixing an answer posts from within the call.
 */
#include "platform/reach/Reachability.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <cstring>

#include "platform/dispatch/Queue.h"
#include "platform/ns/NotificationCenter.h"

namespace reach {
namespace {

NetworkStatus SystemStatus(bool wifiOnly) {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return NotReachable;
  NetworkStatus status = NotReachable;
  for (ifaddrs* entry = list; entry; entry = entry->ifa_next) {
    if (!entry->ifa_addr || (entry->ifa_flags & IFF_LOOPBACK)) continue;
    if (!(entry->ifa_flags & IFF_UP) || !(entry->ifa_flags & IFF_RUNNING)) continue;
    int family = entry->ifa_addr->sa_family;
    // An interface with only an IPv6 address counts for the internet monitor but not for the Wi-Fi
    // one.
    if (family != AF_INET && (wifiOnly || family != AF_INET6)) continue;
    status = ReachableViaWiFi;
    break;
  }
  freeifaddrs(list);
  return status;
}

}  // namespace

std::shared_ptr<Reachability> Reachability::reachabilityForInternetConnection() {
  return std::shared_ptr<Reachability>(new Reachability(false));
}

std::shared_ptr<Reachability> Reachability::reachabilityForLocalWiFi() {
  return std::shared_ptr<Reachability>(new Reachability(true));
}

NetworkStatus Reachability::currentReachabilityStatus() const {
  return overridden_ ? status_ : SystemStatus(localWiFi_);
}

bool Reachability::startNotifier() {
  if (!running_) {
    running_ = true;
    status_ = currentReachabilityStatus();
  }
  std::weak_ptr<Reachability> weak = weak_from_this();
  dispatch::async(dispatch::mainQueue(), [weak] {
    // A monitor stopped or destroyed before the block runs posts nothing.
    if (auto self = weak.lock(); self && self->running_) self->post();
  });
  return true;
}

void Reachability::stopNotifier() { running_ = false; }

void Reachability::setStatusForTesting(NetworkStatus status) {
  // The first override counts as a change even when the value stays the same.
  bool changed = status != status_ || !overridden_;
  overridden_ = true;
  status_ = status;
  if (running_ && changed) post();
}

void Reachability::post() {
  ns::NotificationCenter::defaultCenter().post(kReachabilityChangedNotification, shared_from_this());
}

}  // namespace reach
