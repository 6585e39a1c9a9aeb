/*
 * Turns connectivity changes and download events into work for the delegate's host and the map
 * view. A change posted by either monitor reaches reachabilityChanged, which sends it to the Wi-Fi
 * rule (cancel downloads) or the internet rule (fetch, check for updates, reload tiles). Both
 * rules read the monitor's current status and take nothing from the notification except which
 * monitor sent it. The time under kLastCheckKey links the automatic check to the status text:
 * doNetworkFetches reads and seeds it, lastUpdateCheckString shows it. Download callbacks pass
 * progress to the host's panel and post notifications for the screens that list data.
 */
#include "app/shell/VexilAppDelegate+Network.h"

#include <string_view>

#include "app/base/DAVived.h"
#include "app/base/Localization.h"
#include "app/datasets/DataManifest.h"
#include "app/datasets/DatasetUpdates.h"
#include "app/settings/AppServices.h"
#include "app/settings/SettingsManager.h"
#include "platform/ns/ReferenceTime.h"
#include "platform/ns/UserDefaults.h"
#include "platform/reach/Reachability.h"

namespace {

// Download groups of the map cache are named this, followed by the cache's key.
constexpr std::string_view kMapCacheGroupPrefix = "PD_";

constexpr double kDaySeconds = 86400;

}  // namespace

// Both monitors exist before the observer is added, because the handler compares the sender with
// them. The handler captures this, which ties the subscription to the component's lifetime.
NetworkComponent::NetworkComponent(NetworkHost& host)
    : host_(host),
      wifiReachability_(reach::Reachability::reachabilityForLocalWiFi()),
      inetReachability_(reach::Reachability::reachabilityForInternetConnection()) {
  observer_ = ns::NotificationCenter::defaultCenter().addObserver(
      reach::kReachabilityChangedNotification, {},
      [this](const ns::Notification& notification) { reachabilityChanged(notification); });
}

NetworkComponent::~NetworkComponent() {
  // The observer goes first: its handler holds a bare this, so a change posted after destruction
  // would otherwise call into a dead object.
  ns::NotificationCenter::defaultCenter().removeObserver(observer_);
  stopReachabilityNotifications();
}

// Months are flat counts of days, not calendar months: monthly gives 30 * 86400 = 2592000 seconds.
// Never is nullopt rather than 0, since an interval of 0 would make a check due almost at once.
std::optional<double> NetworkComponent::updateIntervalSeconds(int32_t interval) {
  switch (interval) {
    case UpdateIntervalNever:
      return std::nullopt;
    case UpdateIntervalWeekly:
      return 7 * kDaySeconds;
    case UpdateIntervalTwoWeeks:
      return 14 * kDaySeconds;
    case UpdateIntervalMonthly:
      return 30 * kDaySeconds;
    case UpdateIntervalTwoMonths:
      return 60 * kDaySeconds;
    default:
      return kDaySeconds;
  }
}

// With a daily interval and a last check at 1000, a check at 87400 is not yet due (the difference
// is exactly 86400), but one at 87401 is. If the clock was set back the difference is negative and
// nothing is due.
bool NetworkComponent::updateCheckDue(double now, double lastCheck, double interval) {
  return now - lastCheck > interval;
}

void NetworkComponent::startReachabilityNotifications() {
  lastReachabilityStart_ = CurrentReferenceTime();
  inetReachability_->startNotifier();
  wifiReachability_->startNotifier();
}

void NetworkComponent::stopReachabilityNotifications() {
  wifiReachability_->stopNotifier();
  inetReachability_->stopNotifier();
}

void NetworkComponent::reachabilityChanged(const ns::Notification& notification) {
  // The sender is recognised by its address, so a notification from some other Reachability object
  // is ignored.
  auto* monitor = notification.object.pointer<reach::Reachability>();
  if (monitor == wifiReachability_.get()) {
    evaluateWiFi();
  } else if (monitor == inetReachability_.get()) {
    evaluateNetwork();
  }
}

bool NetworkComponent::hasNetworkConnectionWiFi() const {
  return wifiReachability_->currentReachabilityStatus() == reach::ReachableViaWiFi;
}

bool NetworkComponent::hasNetworkConnection() const {
  return inetReachability_->currentReachabilityStatus() != reach::NotReachable;
}

// Losing every connection also counts as not being on Wi-Fi, so downloads are cancelled then too
// unless mobile downloads are allowed.
void NetworkComponent::evaluateWiFi() {
  // Dataset downloads over a mobile connection only when the user allowed them.
  if (hasNetworkConnectionWiFi()) return;
  if (SettingsManager::sharedManager()->allowCellularMapDownload()) return;
  host_.cancelAllDownloads();
}

void NetworkComponent::evaluateNetwork() {
  // A change that arrives before launch has finished is dropped, not queued; this method does not
  // replay it later.
  if (!host_.appInitFinished()) return;
  AppServices& app = sharedAppDelegate();
  if (hasNetworkConnection()) {
    // The next loss may be reported again.
    fgUserFlagged_ = false;
    app.mapViewSetNeedsDisplay();
    doNetworkFetches();
  }
  // Tiles are asked for again, with or without the network, so that missing ones load
  // or give way to what is on disk.
  if (SettingsManager::sharedManager()->automaticDownloadOptionalMaps()) {
    app.mapViewClearTileCacheAndQueue();
    app.mapViewSetNeedsDisplay();
    app.mapViewUpdateContent();
  }
}

void NetworkComponent::doNetworkFetches() {
  host_.processUnfinishedDataChanges();
  if (!hasNetworkConnection()) return;
  host_.fetchUnfinishedNetworkedContentForUserData();

  auto settings = SettingsManager::sharedManager();
  std::optional<double> interval = updateIntervalSeconds(settings->updateInterval());
  // Never also rules out the check after an upgrade below, and leaves the stored time untouched.
  if (!interval) return;
  auto defaults = ns::UserDefaults::standardUserDefaults();
  const double lastCheck = defaults->doubleForKey(kLastCheckKey);
  const double now = CurrentReferenceTime();
  if (lastCheck == 0) {
    // The first check comes one interval after the first connected run.
    defaults->setDoubleForKey(now, kLastCheckKey);
    // Returning here means that even a needed upgrade update waits for a later call.
    return;
  }
  // An upgrade update skips the wait for the interval. The stored time is not moved forward here,
  // only seeded above.
  if (updateCheckDue(now, lastCheck, *interval) || settings->needsUpgradeUpdate()) {
    host_.checkUpdates(false, true, true);
  }
}

void NetworkComponent::dataDownloadManagerAdvancedProgressWithLabelAndGroupName(double progress,
                                                                                const std::string& label,
                                                                                const std::string& groupName) {
  // While a chooser is active the map cache notification is held back along with the panel, and
  // this progress step is not repeated afterwards.
  if (host_.chooserActive()) return;
  host_.updateDownloadsViewWithProgressForItem(progress, label);
  // substr shortens its count to what is there, so a name shorter than the prefix simply fails to
  // match. "PD_abc" posts "abc"; the bare prefix posts an empty key.
  if (std::string_view(groupName).substr(0, kMapCacheGroupPrefix.size()) == kMapCacheGroupPrefix) {
    ns::NotificationCenter::defaultCenter().post(kMapCacheStatusChangedNotification,
                                                 groupName.substr(kMapCacheGroupPrefix.size()));
  }
}

void NetworkComponent::dataDownloadManagerFinishedGroup(const std::string&, int) {
  // Told even while a chooser hides the panel: the installed data changed all the same.
  ns::NotificationCenter::defaultCenter().post(kDataStatusChangedNotification);
}

void NetworkComponent::dataDownloadManagerBecameActive() { activityIndicatorVisible_ = true; }

void NetworkComponent::dataDownloadManagerBecameInactive() {
  activityIndicatorVisible_ = false;
  hideDownloadsPanel();
}

void NetworkComponent::hideDownloadsPanel() { host_.hideDownloadsView(); }

std::string NetworkComponent::updateStatusString() const {
  switch (host_.updateStatus()) {
    case DatasetUpdates::kChecking:
      return LocalizedString("DataManager.Status.Checking");
    case DatasetUpdates::kInstalling:
      return LocalizedString("DataManager.Status.Installing");
    case DatasetUpdates::kUpdating:
      return LocalizedString("DataManager.Status.Updating");
    // Idle and any unknown state show the date of the last check.
    default:
      return lastUpdateCheckString();
  }
}

std::string NetworkComponent::lastUpdateCheckString() const {
  const double lastCheck = ns::UserDefaults::standardUserDefaults()->doubleForKey(kLastCheckKey);
  return DAVived::stringForDateCompact(lastCheck, false).value_or("");
}

std::string NetworkComponent::manifestDateString() const {
  auto manifest = sharedAppDelegate().manifest();
  // Without a manifest the text is empty, as it is when the date cannot be formatted.
  if (!manifest) return {};
  return DAVived::stringForDateCompact(manifest->date(), false).value_or("");
}
