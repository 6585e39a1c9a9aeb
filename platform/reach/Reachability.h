// Network reachability monitors: one for the internet connection, one for the local
// Wi-Fi. A started monitor posts "NetworkReachabilityChangedNotification" (object: the
// monitor) on the main queue once right after starting, so that observers learn the
// state at once, and again whenever its status changes.
//
// The status is read from the system's interfaces: reachable when a non-loopback
// interface is up and running with an address. Tests set it instead (setStatusForTesting).
// Main thread only.
#pragma once

#include <memory>

namespace reach {

enum NetworkStatus : int { NotReachable = 0, ReachableViaWiFi = 1, ReachableViaWWAN = 2 };

inline constexpr char kReachabilityChangedNotification[] = "NetworkReachabilityChangedNotification";

class Reachability : public std::enable_shared_from_this<Reachability> {
 public:
  static std::shared_ptr<Reachability> reachabilityForInternetConnection();
  static std::shared_ptr<Reachability> reachabilityForLocalWiFi();

  bool isLocalWiFi() const { return localWiFi_; }
  NetworkStatus currentReachabilityStatus() const;

  // True when started (also when it ran already); the first post follows on the main queue.
  bool startNotifier();
  void stopNotifier();
  bool isRunning() const { return running_; }

  // Overrides the system's answer; a running monitor posts when the status changes.
  void setStatusForTesting(NetworkStatus status);

 private:
  explicit Reachability(bool localWiFi) : localWiFi_(localWiFi) {}
  void post();

  bool localWiFi_;
  bool running_ = false;
  bool overridden_ = false;
  NetworkStatus status_ = NotReachable;
};

}  // namespace reach
