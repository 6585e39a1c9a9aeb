// The delegate's network side: the update interval and "LastCheck" rules of the pending
// network work, what losing Wi-Fi and regaining the network set off, and the download
// manager's reports turned into the downloads panel and the status notifications.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/datasets/DatasetUpdates.h"
#include "app/shell/VexilAppDelegate+Network.h"
#include "app/settings/SettingsManager.h"
#include "platform/ns/NotificationCenter.h"
#include "platform/ns/ReferenceTime.h"
#include "platform/ns/UserDefaults.h"
#include "platform/reach/Reachability.h"
#include "tests/support/MainQueuePump.h"
#include "tests/support/RecordingAppServices.h"
#include "tests/support/TemporarySandbox.h"
#include "tests/support/VirtualClock.h"

namespace {

using Calls = std::vector<std::string>;
using testsupport::RecordingAppServices;

// Stands in for the app delegate. Each action the component asks for is appended to calls as one
// line of text, so a test compares both the set and the order of calls. The three const queries
// only answer from fields and leave no trace.
class RecordingNetworkHost : public NetworkHost {
 public:
  bool appInitFinished() const override { return initFinished; }
  void processUnfinishedDataChanges() override { calls.push_back("processUnfinishedDataChanges"); }
  void fetchUnfinishedNetworkedContentForUserData() override { calls.push_back("fetchUnfinishedNetworkedContent"); }
  void checkUpdates(bool report, bool checkNetwork, bool showsConfirm) override {
    // The flags are spelled out in parameter order: report, checkNetwork, showsConfirm.
    // "checkUpdates NO YES YES" is therefore a check without a report that does look at the
    // network and may ask.
    calls.push_back(std::string("checkUpdates ") + (report ? "YES" : "NO") + (checkNetwork ? " YES" : " NO") +
                    (showsConfirm ? " YES" : " NO"));
  }
  int32_t updateStatus() const override { return status; }
  bool chooserActive() const override { return chooser; }
  void updateDownloadsViewWithProgressForItem(double progress, const std::string& label) override {
    // std::to_string writes a double with six decimals, so 0.999 is recorded as "0.999000";
    // expected strings have to be written that way.
    calls.push_back("updateDownloadsView " + std::to_string(progress) + " " + label);
  }
  void hideDownloadsView() override { calls.push_back("hideDownloadsView"); }
  void cancelAllDownloads() override { calls.push_back("cancelAllDownloads"); }

  // Hands out the log and empties it in one step, so the next take() sees only what happened since
  // this one.
  Calls take() { return std::exchange(calls, {}); }

  bool initFinished = true;
  bool chooser = false;
  int32_t status = 0;
  Calls calls;
};

// Wires a real NetworkComponent to the recording host and collects the status notifications in
// posted_. The component's effects show up in three separate places: host_, app_ and posted_.
class NetworkTest : public testing::Test {
 protected:
  NetworkTest() {
    SettingsManager::resetSharedManager();
    SettingsManager::sharedManager()->registerDefaultSettings();
    // The callback captures this, so the token is kept and the observer removed in the destructor;
    // otherwise a later post would reach a dead fixture.
    observer_ = ns::NotificationCenter::defaultCenter().addObserver(
        kDataStatusChangedNotification, {}, [this](const ns::Notification&) { posted_.push_back("data"); });
    mapCacheObserver_ = ns::NotificationCenter::defaultCenter().addObserver(
        kMapCacheStatusChangedNotification, {}, [this](const ns::Notification& notification) {
          // text() gives a pointer that may be null. A notification without a text object is
          // recorded as "mapCache ?", which fails a comparison instead of crashing.
          const std::string* key = notification.object.text();
          posted_.push_back("mapCache " + (key ? *key : std::string("?")));
        });
  }
  // The observers go first, so nothing posted during the teardown lands in posted_. The component
  // is destroyed next, while the settings and the recorded app services are still in place.
  ~NetworkTest() override {
    ns::NotificationCenter::defaultCenter().removeObserver(observer_);
    ns::NotificationCenter::defaultCenter().removeObserver(mapCacheObserver_);
    network_.reset();
    SettingsManager::resetSharedManager();
    RecordingAppServices::uninstall();
  }

  static std::shared_ptr<ns::UserDefaults> defaults() { return ns::UserDefaults::standardUserDefaults(); }
  // Both monitors running with the given statuses, their first posts handled.
  void connect(reach::NetworkStatus internet, reach::NetworkStatus wifi) {
    // The statuses are set before the start because starting makes each monitor post what it
    // currently has. Those posts wait on the main queue, hence the pump, and both logs are then
    // emptied so a test sees only the changes it makes itself.
    network_->inetReachability()->setStatusForTesting(internet);
    network_->wifiReachability()->setStatusForTesting(wifi);
    network_->startReachabilityNotifications();
    testsupport::runUntilIdle();
    host_.take();
    app_->takeCalls();
  }

  testsupport::TemporarySandbox sandbox_{ORVANTA_BUNDLE_DIR};
  // Time moves only when a test advances it, which is what lets times be compared for exact
  // equality below.
  testsupport::VirtualClock clock_{1000};
  std::shared_ptr<RecordingAppServices> app_ = RecordingAppServices::install();
  RecordingNetworkHost host_;
  // Takes host_ in its constructor, so it has to stay declared after it.
  std::unique_ptr<NetworkComponent> network_ = std::make_unique<NetworkComponent>(host_);
  std::vector<std::string> posted_;
  ns::NotificationCenter::Token observer_ = 0, mapCacheObserver_ = 0;
};

TEST_F(NetworkTest, UpdateIntervalsInSeconds) {
  // The seconds are whole days: 1, 7, 14, 30 and 60 times 86400 for the values 1 to 5. Zero gives
  // no interval at all, and values outside the range on either side (6 and -1) fall back to one
  // day.
  const std::vector<std::pair<int32_t, std::optional<double>>> cases = {
      {0, std::nullopt}, {1, 86400}, {2, 604800}, {3, 1209600}, {4, 2592000}, {5, 5184000}, {6, 86400}, {-1, 86400}};
  for (const auto& [interval, seconds] : cases) {
    EXPECT_EQ(NetworkComponent::updateIntervalSeconds(interval), seconds) << interval;
  }
}

// One row of the table: the state before the fetches, the calls expected from the host in order,
// and whether LastCheck must have been moved to the current time.
struct FetchCase {
  const char* name;
  bool connected;
  int32_t interval;
  std::optional<double> lastCheckAgo;  // none: no check was ever made
  bool needsUpgrade;
  Calls calls;
  bool lastCheckSetToNow;
};

TEST_F(NetworkTest, NetworkFetchesFollowTheIntervalAndLastCheck) {
  const Calls fetches = {"processUnfinishedDataChanges", "fetchUnfinishedNetworkedContent"};
  // An update check, when due, comes after both fetches, so the expected list is the two fetches
  // with the check appended.
  auto with = [&](const char* call) {
    Calls calls = fetches;
    calls.push_back(call);
    return calls;
  };
  // The limit is strict: 604800 seconds after a weekly check nothing is due, 604801 seconds after
  // it is. A needed upgrade overrides a recent check (10 seconds ago) but neither the interval 0
  // nor the first connected run, which only stamps LastCheck. Offline, even an overdue check
  // (90000 > 86400) is left alone.
  const std::vector<FetchCase> cases = {
      {"offline: pending changes only", false, 1, 90000, false, {"processUnfinishedDataChanges"}, false},
      {"never", true, 0, 1e7, true, fetches, false},
      {"weekly, exactly one interval ago", true, 2, 604800, false, fetches, false},
      {"weekly, a second later", true, 2, 604801, false, with("checkUpdates NO YES YES"), false},
      {"daily, recent but an upgrade is needed", true, 1, 10, true, with("checkUpdates NO YES YES"), false},
      {"first connected run", true, 1, std::nullopt, false, fetches, true},
      {"first connected run, upgrade needed", true, 1, std::nullopt, true, fetches, true},
      {"an unknown interval counts as daily", true, 9, 86401, false, with("checkUpdates NO YES YES"), false},
      {"two months, one month ago", true, 5, 2592000, false, fetches, false},
  };
  for (const FetchCase& c : cases) {
    SCOPED_TRACE(c.name);
    network_->inetReachability()->setStatusForTesting(c.connected ? reach::ReachableViaWiFi : reach::NotReachable);
    SettingsManager::sharedManager()->setUpdateInterval(c.interval);
    SettingsManager::sharedManager()->setNeedsUpgradeUpdate(c.needsUpgrade);
    const double now = CurrentReferenceTime();
    // A stored 0 is how "no check was ever made" looks to the component, the same value an absent
    // key reads as.
    const double lastCheck = c.lastCheckAgo ? now - *c.lastCheckAgo : 0;
    defaults()->setDoubleForKey(lastCheck, kLastCheckKey);
    // Drops whatever the changes of status and settings above may have recorded, so that only
    // doNetworkFetches is measured.
    host_.take();

    network_->doNetworkFetches();

    EXPECT_EQ(host_.take(), c.calls);
    // Only the first connected run writes LastCheck here. When a check is requested the old value
    // stays, so recording the time is not done by doNetworkFetches itself.
    EXPECT_EQ(defaults()->doubleForKey(kLastCheckKey), c.lastCheckSetToNow ? now : lastCheck);
  }
}

// One row of the table: the cellular setting, the Wi-Fi status that follows a start with Wi-Fi up,
// and whether the downloads must be cancelled.
struct WiFiCase {
  const char* name;
  bool allowCellular;
  reach::NetworkStatus wifi;
  bool cancels;
};

TEST_F(NetworkTest, LosingWiFiCancelsDownloadsOnlyWithoutCellularDownloads) {
  const std::vector<WiFiCase> cases = {
      {"Wi-Fi up", false, reach::ReachableViaWiFi, false},
      {"Wi-Fi lost", false, reach::NotReachable, true},
      {"Wi-Fi lost, cellular allowed", true, reach::NotReachable, false},
      {"Wi-Fi up, cellular allowed", true, reach::ReachableViaWiFi, false},
  };
  for (const WiFiCase& c : cases) {
    SCOPED_TRACE(c.name);
    defaults()->setBoolForKey(c.allowCellular, "AllowCellularMapDownload");
    // The internet monitor stays on cellular throughout, so losing Wi-Fi still leaves a connection
    // and the cancelling can come only from the Wi-Fi side.
    connect(reach::ReachableViaWWAN, reach::ReachableViaWiFi);

    network_->wifiReachability()->setStatusForTesting(c.wifi);
    testsupport::runUntilIdle();

    EXPECT_EQ(host_.take(), c.cancels ? Calls{"cancelAllDownloads"} : Calls{});
    // The next row calls connect() again, which needs the monitors stopped to make a fresh start
    // with its own statuses.
    network_->stopReachabilityNotifications();
  }
}

TEST_F(NetworkTest, EveryStartOfTheMonitorsEvaluatesWiFi) {
  // A return to the foreground without Wi-Fi cancels the downloads through the posts
  // that starting the monitors makes.
  network_->inetReachability()->setStatusForTesting(reach::ReachableViaWWAN);
  network_->wifiReachability()->setStatusForTesting(reach::NotReachable);
  // Read before the clock moves, so the start time has to be exactly 5 seconds later. A value
  // stamped when the component was built would not match.
  const double before = CurrentReferenceTime();
  clock_.advance(5);
  network_->startReachabilityNotifications();
  EXPECT_EQ(network_->lastReachabilityStart(), before + 5);
  // Starting only queues the first posts; nothing reaches the host until the main queue runs.
  EXPECT_TRUE(host_.take().empty());
  testsupport::runUntilIdle();
  Calls calls = host_.take();
  // The internet monitor's first post can bring in calls of its own, so the cancellation is
  // counted rather than the whole list compared.
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "cancelAllDownloads"), 1);
  EXPECT_TRUE(network_->hasNetworkConnection());
  EXPECT_FALSE(network_->hasNetworkConnectionWiFi());
}

TEST_F(NetworkTest, RegainedNetworkRunsTheFetchesOnceTheLaunchHasFinished) {
  // A check made this very moment leaves none due, which keeps checkUpdates out of the calls
  // expected below.
  defaults()->setDoubleForKey(CurrentReferenceTime(), kLastCheckKey);
  connect(reach::NotReachable, reach::NotReachable);
  // Set by hand to serve as a probe: it must survive every change that is not acted on and be
  // cleared by the regained network.
  network_->setFgUserFlagged(true);

  // During the launch a change is not acted on.
  host_.initFinished = false;
  // No pump is needed from here on: once the monitors run, a changed status is handled before
  // setStatusForTesting returns, as the later expectations rely on.
  network_->inetReachability()->setStatusForTesting(reach::ReachableViaWWAN);
  EXPECT_TRUE(host_.take().empty());
  EXPECT_TRUE(network_->fgUserFlagged());

  host_.initFinished = true;
  // After the launch, losing the network starts no fetches and leaves the flag set; only the way
  // back does both.
  network_->inetReachability()->setStatusForTesting(reach::NotReachable);
  EXPECT_EQ(host_.take(), Calls{});
  EXPECT_TRUE(network_->fgUserFlagged());
  network_->inetReachability()->setStatusForTesting(reach::ReachableViaWWAN);
  EXPECT_EQ(host_.take(), (Calls{"processUnfinishedDataChanges", "fetchUnfinishedNetworkedContent"}));
  EXPECT_FALSE(network_->fgUserFlagged());
  // app_ was last emptied in connect(), so this single redraw covers all three changes above:
  // neither the one during the launch nor the loss asked for one.
  EXPECT_EQ(app_->takeCalls(), Calls{"mapViewSetNeedsDisplay"});

  // With optional maps downloaded automatically, tiles are asked for again either way.
  defaults()->setIntegerForKey(1, "AutomaticDownloadOptionalMaps");
  network_->inetReachability()->setStatusForTesting(reach::NotReachable);
  EXPECT_EQ(app_->takeCalls(),
            (Calls{"mapViewClearTileCacheAndQueue", "mapViewSetNeedsDisplay", "mapViewUpdateContent"}));
}

TEST_F(NetworkTest, ProgressReportsFeedThePanelAndTheStatusNotifications) {
  // The group name decides the notification. Progress of "DD_maps" moves the panel and posts
  // nothing, while "PD_cache-7" also posts a map cache change carrying the name without its first
  // three characters, "cache-7".
  network_->dataDownloadManagerAdvancedProgressWithLabelAndGroupName(0.999, "Maps", "DD_maps");
  network_->dataDownloadManagerAdvancedProgressWithLabelAndGroupName(0.25, "Area", "PD_cache-7");
  // A group's progress may reach 1 before its files are checked and in place: only its
  // end says the data changed.
  network_->dataDownloadManagerAdvancedProgressWithLabelAndGroupName(1.0, "Maps", "DD_maps");
  EXPECT_EQ(posted_, std::vector<std::string>{"mapCache cache-7"});
  network_->dataDownloadManagerFinishedGroup("DD_maps", 0);
  EXPECT_EQ(posted_, (std::vector<std::string>{"mapCache cache-7", "data"}));
  EXPECT_EQ(host_.take(), (Calls{"updateDownloadsView 0.999000 Maps", "updateDownloadsView 0.250000 Area",
                                 "updateDownloadsView 1.000000 Maps"}));

  // While a chooser is active the reports are dropped; an end still counts.
  posted_.clear();
  // The chooser silences both outcomes of a progress report, the panel update and the map cache
  // post. The end of the group still posts "data", for a "PD_" group and a non-zero second
  // argument too.
  host_.chooser = true;
  network_->dataDownloadManagerAdvancedProgressWithLabelAndGroupName(0.5, "Area", "PD_cache-7");
  network_->dataDownloadManagerFinishedGroup("PD_cache-7", 2);
  EXPECT_TRUE(host_.take().empty());
  EXPECT_EQ(posted_, std::vector<std::string>{"data"});
}

TEST_F(NetworkTest, ActivityAndStatusTexts) {
  network_->dataDownloadManagerBecameActive();
  EXPECT_TRUE(network_->networkActivityIndicatorVisible());
  network_->dataDownloadManagerBecameInactive();
  EXPECT_FALSE(network_->networkActivityIndicatorVisible());
  // The list also shows that becoming active asked nothing of the host; the panel appears only
  // with a progress report.
  EXPECT_EQ(host_.take(), Calls{"hideDownloadsView"});

  // Even with no check on record the text is not empty, so the comparisons below cannot pass on
  // two empty strings.
  defaults()->setDoubleForKey(0, kLastCheckKey);
  const std::string lastCheck = network_->lastUpdateCheckString();
  EXPECT_FALSE(lastCheck.empty());
  // The names for 1 to 3 only label the rows: the loop never compares them, since the text comes
  // back localised. Those rows must just be non-empty and differ from the last check text, while 0
  // and the unknown 4 must equal it.
  const std::vector<std::pair<int32_t, std::string>> cases = {{0, lastCheck},
                                                              {1, "DataManager.Status.Checking"},
                                                              {2, "DataManager.Status.Installing"},
                                                              {3, "DataManager.Status.Updating"},
                                                              {4, lastCheck}};
  for (const auto& [status, key] : cases) {
    host_.status = status;
    const std::string text = network_->updateStatusString();
    EXPECT_FALSE(text.empty()) << status;
    if (status == 0 || status == 4) {
      EXPECT_EQ(text, key) << status;
    } else {
      EXPECT_NE(text, lastCheck) << status;
    }
  }
  EXPECT_EQ(network_->manifestDateString(), "");  // no manifest loaded
}

}  // namespace
