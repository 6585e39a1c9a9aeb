// The application delegate's network side: the two reachability monitors (local Wi-Fi and
// any internet connection) and what their changes set off, the download manager's
// delegate (the map screen's downloads panel and the data-status notifications), the
// pending network work and the periodic dataset update check.
//
// The delegate owns one NetworkComponent and forwards to it; what the component needs of
// the rest of the delegate comes through NetworkHost, the map view's operations through
// sharedAppDelegate().
//
// Thread safety: main thread only; the monitors post and the download manager calls its
// delegate there.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/datasets/DataDownloadManager.h"
#include "platform/ns/NotificationCenter.h"

namespace reach {
class Reachability;
}

inline constexpr const char* kMapCacheStatusChangedNotification = "OVMapCacheStatusChanged";
// The user-defaults key of the last automatic update check, in seconds since the
// reference date; 0 before the first one.
inline constexpr const char* kLastCheckKey = "LastCheck";

// What the network side asks of the rest of the delegate.
class NetworkHost {
 public:
  virtual ~NetworkHost() = default;
  // Whether the launch chain has finished: network changes before are not acted on.
  virtual bool appInitFinished() const = 0;
  // Pending data changes (deletions and clean-up that need no network).
  virtual void processUnfinishedDataChanges() = 0;
  // Route data that the user's routes still miss.
  virtual void fetchUnfinishedNetworkedContentForUserData() = 0;
  virtual void checkUpdates(bool report, bool checkNetwork, bool showsConfirm) = 0;
  // The dataset updater's state: 0 idle, 1 checking, 2 installing, 3 updating.
  virtual int32_t updateStatus() const = 0;
  // Whether a screen is choosing objects on the map (the downloads panel is not shown then).
  virtual bool chooserActive() const = 0;
  // The map screen's downloads panel.
  virtual void updateDownloadsViewWithProgressForItem(double progress, const std::string& label) = 0;
  virtual void hideDownloadsView() = 0;
  // The download manager's cancellation of every running batch.
  virtual void cancelAllDownloads() = 0;
};

class NetworkComponent : public DataDownloadManagerDelegate {
 public:
  // Creates both monitors and listens to their changes; they start with
  // startReachabilityNotifications.
  explicit NetworkComponent(NetworkHost& host);
  ~NetworkComponent() override;
  NetworkComponent(const NetworkComponent&) = delete;
  NetworkComponent& operator=(const NetworkComponent&) = delete;

  // Seconds between automatic update checks for an "UpdateInterval" value; nothing for
  // 0 (never). Values outside the known ones count as daily.
  static std::optional<double> updateIntervalSeconds(int32_t interval);
  // Whether a check is due: strictly more than the interval has passed since lastCheck.
  static bool updateCheckDue(double now, double lastCheck, double interval);

  const std::shared_ptr<reach::Reachability>& wifiReachability() const { return wifiReachability_; }
  const std::shared_ptr<reach::Reachability>& inetReachability() const { return inetReachability_; }

  // Records the start time, then starts the internet monitor and the Wi-Fi monitor; each
  // start posts one change on the main queue.
  void startReachabilityNotifications();
  void stopReachabilityNotifications();
  // A change posted by one of the monitors.
  void reachabilityChanged(const ns::Notification& notification);
  bool hasNetworkConnectionWiFi() const;
  bool hasNetworkConnection() const;
  // Seconds since the reference date when monitoring last started.
  double lastReachabilityStart() const { return lastReachabilityStart_; }

  // Set once the maps network error was shown; cleared when the network comes back.
  bool fgUserFlagged() const { return fgUserFlagged_; }
  void setFgUserFlagged(bool flagged) { fgUserFlagged_ = flagged; }

  // Finishes pending data changes, then, with a connection, fetches missing route data
  // and runs the update check when "UpdateInterval" and "LastCheck" say it is due.
  void doNetworkFetches();

  // The download manager's delegate.
  void dataDownloadManagerAdvancedProgressWithLabelAndGroupName(double progress, const std::string& label,
                                                                const std::string& groupName) override;
  void dataDownloadManagerBecameActive() override;
  void dataDownloadManagerBecameInactive() override;
  void dataDownloadManagerFinishedGroup(const std::string& groupName, int status) override;
  // This platform has no status bar: the indicator is a state the window may show.
  bool networkActivityIndicatorVisible() const { return activityIndicatorVisible_; }

  void hideDownloadsPanel();

  // Texts for the offline-maps screen.
  std::string updateStatusString() const;
  std::string lastUpdateCheckString() const;
  std::string manifestDateString() const;

 private:
  void evaluateWiFi();
  void evaluateNetwork();

  NetworkHost& host_;
  std::shared_ptr<reach::Reachability> wifiReachability_;
  std::shared_ptr<reach::Reachability> inetReachability_;
  ns::NotificationCenter::Token observer_ = 0;
  double lastReachabilityStart_ = 0;
  bool fgUserFlagged_ = false;
  bool activityIndicatorVisible_ = false;
};
