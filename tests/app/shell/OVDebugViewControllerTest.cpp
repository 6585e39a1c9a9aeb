// The debug screen: its four sections, the identity shown only in part and never copied,
// the manifest channel behind its question, the user identity made anew exactly once,
// the refresh while shown, with pictures on phone and tablet.
#include "app/shell/OVDebugViewController.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/UDB/AuthManager.h"
#include "app/UDB/SyncManager.h"
#include "app/datasets/DataManager.h"
#include "app/shell/BuildFacts.h"
#include "app/settings/SettingsManager.h"
#include "app/toolkit/ActionTableViewCell.h"
#include "platform/keychain/Keychain.h"
#include "platform/ns/UbiquitousKeyValueStore.h"
#include "platform/ns/UserDefaults.h"
#include "platform/ui/Pasteboard.h"
#include "tests/app/shell/ShellScreens.h"
#include "tests/support/RecordingAppServices.h"
#include "tests/support/TemporarySandbox.h"
#include "tests/support/VirtualClock.h"

namespace {

using shelltest::ScreenWindow;
using testsupport::RecordingAppServices;

// The parts searched for later, "5E6F" here and "feed" in the token, lie beyond the first four
// characters, so finding either in a row means too much was shown.
constexpr char kUserId[] = "0A1B2C3D-5E6F-4000-8000-0000000000AA";
constexpr char kDeviceToken[] = "f00dfeed0123456789abcdef";

// Runs the real screen in a window over real settings, sync and auth managers that keep their
// files in a temporary home. Alerts and app calls are caught by RecordingAppServices, so a test
// answers questions through app_ rather than by tapping buttons.
class OVDebugViewControllerTest : public testing::Test {
 protected:
  OVDebugViewControllerTest() {
    SettingsManager::resetSharedManager();
    SettingsManager::sharedManager()->registerDefaultSettings();
    const std::filesystem::path home = sandbox_.home();
    // The folder has to exist before the sync manager is created on it.
    std::filesystem::create_directories(home / "SyncData");
    sync_ = SyncManager::create((home / "SyncData").string());
    SyncManager::setSharedManagerForTesting(sync_);
    // The keychain lives in a folder of the sandbox and the ubiquitous store on a fresh backing
    // store, so no identity carries over from one test to the next.
    auth_ = AuthManager::create(
        std::make_shared<keychain::Store>("Quenvale", "com.quenvale.shared", (home / "Keychains").string()),
        ns::UbiquitousKeyValueStore::deviceWithBackingStore(std::make_shared<ns::UbiquitousBackingStore>()),
        ns::UserDefaults::standardUserDefaults(), nullptr);
    // All three places get the same id, so the screen shows the same user whichever of them it is
    // read from.
    auth_->setICloudUserId(kUserId);
    auth_->setKeychainUserId(kUserId);
    auth_->setRemoteUserId(kUserId);
    auth_->setDeviceToken(kDeviceToken);
    AuthManager::setSharedManagerForTesting(auth_);
    // The name is static state that outlives a test; the stage test leaves "stage.manifest"
    // behind, so each test starts by putting the default back.
    DataManager::setManifestName("manifest");
  }
  ~OVDebugViewControllerTest() override {
    // The window goes first, so the screen is no longer shown, and its refresh no longer running,
    // when the shared managers are taken away.
    window_.reset();
    AuthManager::setSharedManagerForTesting(nullptr);
    SyncManager::setSharedManagerForTesting(nullptr);
    SettingsManager::resetSharedManager();
    RecordingAppServices::uninstall();
  }
  void show() { window_ = std::make_unique<ScreenWindow>(debug_); }
  // at() throws on a wrong section or item, so a changed layout fails the test instead of reading
  // past the end.
  ActionTableViewCellInfo& row(size_t section, size_t item) {
    return *debug_->sections().at(section)->items().at(item);
  }
  // Reads the row's model, not its cell, so it works for rows scrolled out of view and reflects
  // the last time the screen filled in its values.
  std::string detail(size_t section, size_t item) { return row(section, item).detail(); }
  // A tap needs a point on the visible screen, so the row is scrolled in first, without animation,
  // and its rectangle is measured only after the layout has settled. Converting to a null view
  // gives window coordinates.
  ui::Point rowCentre(int64_t section, int64_t item) {
    auto table = debug_->tableView();
    table->scrollToRowAtIndexPath({section, item}, ui::TableViewScrollPosition::Middle, false);
    ScreenWindow::settle();
    const ui::Rect r = table->rectForRowAtIndexPath({section, item});
    return table->convertPointToView({r.midX(), r.midY()}, nullptr);
  }
  // Taps a segment of the manifest channel's control.
  void tapChannel(int64_t segment) {
    auto table = debug_->tableView();
    table->scrollToRowAtIndexPath({1, 0}, ui::TableViewScrollPosition::Top, false);
    ScreenWindow::settle();
    auto cell = std::dynamic_pointer_cast<SegmentActionTableViewCell>(table->cellForRowAtIndexPath({1, 0}));
    // A fatal assertion returns only from this helper, which must therefore return void. The test
    // itself goes on and fails at its next check of the alerts.
    ASSERT_TRUE(cell);
    auto control = cell->segmentedControl();
    const ui::Rect b = control->bounds();
    // Takes the segments as equally wide and aims at the middle of one: with three segments across
    // 300 points, segment 2 is tapped at 100 * 2.5 = 250.
    const double width = b.size.width / static_cast<double>(control->numberOfSegments());
    window_->tap(control->convertPointToView({width * (static_cast<double>(segment) + 0.5), b.midY()}, nullptr));
  }
  int64_t shownChannel() {
    auto cell =
        std::dynamic_pointer_cast<SegmentActionTableViewCell>(debug_->tableView()->cellForRowAtIndexPath({1, 0}));
    // -1 stands for a row that has no cell at the moment or one of another type, and so matches no
    // real segment.
    return cell ? cell->segmentedControl()->selectedSegmentIndex() : -1;
  }

  testsupport::TemporarySandbox sandbox_{ORVANTA_BUNDLE_DIR};
  testsupport::VirtualClock clock_;
  std::shared_ptr<RecordingAppServices> app_ = RecordingAppServices::install();
  std::shared_ptr<SyncManager> sync_;
  std::shared_ptr<AuthManager> auth_;
  // Member initialisers run before the constructor's body, so the screen is created before the
  // test managers are installed; it is first shown in show(), after them.
  std::shared_ptr<OVDebugViewController> debug_ = OVDebugViewController::create();
  std::unique_ptr<ScreenWindow> window_;
};

TEST_F(OVDebugViewControllerTest, FourSectionsOfBuildManifestSyncAndOther) {
  // Stored before show() so that the screen finds it when it fills in "Version Installed".
  ns::UserDefaults::standardUserDefaults()->setObjectForKey(ns::Value("0.9"), "VersionInstalled");
  show();
  EXPECT_EQ(debug_->title(), "Debug");
  std::vector<std::string> titles;
  std::vector<std::vector<std::string>> names;
  for (const auto& section : debug_->sections()) {
    titles.push_back(section->title().value_or(""));
    names.emplace_back();
    for (const auto& item : section->items()) names.back().push_back(item->name());
  }
  EXPECT_EQ(titles, (std::vector<std::string>{"Build", "Manifest", "Sync", "Other"}));
  EXPECT_EQ(names, (std::vector<std::vector<std::string>>{
                       {"Bundle ID", "Version", "Date", "Git Branch", "Git Commit"},
                       {"", "Version"},
                       {"Enabled", "Revision", "Pending Push Updates", "Currently Processing"},
                       {"Tap to Reset User UUID", "User UUID", "Device Token", "Memory Usage", "Version Installed",
                        "Device HW", "Locale"}}));
  EXPECT_EQ(detail(0, 0), "com.quenvale.orvanta");
  EXPECT_EQ(detail(0, 1), "1.0 build 1");
  // These facts change with each build, so they are compared with the functions that supply them
  // rather than with fixed text.
  EXPECT_EQ(detail(0, 2), BuildDate());
  EXPECT_EQ(detail(0, 3), GitBranch());
  EXPECT_EQ(detail(0, 4), GitCommit());
  EXPECT_FALSE(detail(0, 4).empty());
  EXPECT_EQ(row(1, 0).type(), SegmentActionTableViewCellType);
  EXPECT_EQ(row(1, 0).selectionTitles(), (std::vector<std::string>{"Live", "Beta", "Stage"}));
  EXPECT_EQ(detail(1, 1), "0");  // no manifest loaded
  EXPECT_EQ(detail(2, 0), "NO");
  EXPECT_EQ(detail(2, 1), "0");
  EXPECT_EQ(detail(2, 2), "NO");
  EXPECT_EQ(detail(2, 3), "NO");
  // The amount of memory differs from run to run, so only the unit is checked.
  EXPECT_TRUE(detail(3, 3).ends_with("MB")) << detail(3, 3);
  EXPECT_EQ(detail(3, 4), "0.9");
}

TEST_F(OVDebugViewControllerTest, TheIdentityShowsOnlyItsFirstCharactersAndIsNeverCopied) {
  ui::Pasteboard::generalPasteboard()->setString("before");
  // The count catches what the text alone would miss: copying the same string again would leave
  // "before" in place but raise the count.
  const int64_t changes = ui::Pasteboard::generalPasteboard()->changeCount();
  show();
  EXPECT_EQ(detail(3, 1), "0A1B...");
  EXPECT_EQ(detail(3, 2), "f00d...");
  // Every row is searched, not just the two identity rows, so a new row that prints the full id or
  // token fails here as well.
  for (const auto& section : debug_->sections())
    for (const auto& item : section->items()) {
      EXPECT_EQ(item->detail().find("5E6F"), std::string::npos) << item->name();
      EXPECT_EQ(item->detail().find("feed"), std::string::npos) << item->name();
    }
  window_->tap(rowCentre(3, 1));
  window_->tap(rowCentre(3, 2));
  EXPECT_EQ(ui::Pasteboard::generalPasteboard()->string(), "before");
  EXPECT_EQ(ui::Pasteboard::generalPasteboard()->changeCount(), changes);
  EXPECT_TRUE(app_->alerts.empty());

  // Without an identity there is nothing to show.
  EXPECT_EQ(OVDebugViewController::redactedIdentifier(""), "");
}

TEST_F(OVDebugViewControllerTest, StageAnsweredYesIsStoredAndChecksForUpdatesQuietly) {
  show();
  EXPECT_EQ(shownChannel(), 0);
  tapChannel(2);
  // Fatal, because the lines below index the list and would read past its end without an alert.
  ASSERT_EQ(app_->alerts.size(), 1u);
  EXPECT_EQ(app_->alerts[0].message, OVDebugViewController::kManifestWarning);
  EXPECT_NE(app_->alerts[0].message.find("may permanently break"), std::string::npos);
  EXPECT_EQ(app_->alerts[0].title, "Are you sure?");
  // answerAlert takes an index into this list: 0 answers No and 1 answers Yes in all the tests
  // here.
  EXPECT_EQ(app_->alerts[0].buttons, (std::vector<std::string>{"No", "Yes"}));
  EXPECT_EQ(SettingsManager::sharedManager()->manifest(), "manifest");  // not before the answer
  // Discards the calls made by opening the screen, so the list checked after the answer holds just
  // what Yes set off.
  app_->takeCalls();
  ASSERT_TRUE(app_->answerAlert(1));
  ScreenWindow::settle();
  EXPECT_EQ(SettingsManager::sharedManager()->manifest(), "stage.manifest");
  // The setting and the data manager's name are separate copies, and both have to move before the
  // update check can fetch from the new channel.
  EXPECT_EQ(DataManager::manifestName(), "stage.manifest");
  EXPECT_EQ(app_->takeCalls(), std::vector<std::string>{"checkUpdatesCheckNetworkShowsConfirm NO NO NO"});
  EXPECT_EQ(shownChannel(), 2);
}

TEST_F(OVDebugViewControllerTest, BetaAnsweredNoKeepsTheStoredChannel) {
  show();
  tapChannel(1);
  EXPECT_EQ(shownChannel(), 1);  // the control moved under the finger
  ASSERT_TRUE(app_->answerAlert(0));
  ScreenWindow::settle();
  EXPECT_EQ(SettingsManager::sharedManager()->manifest(), "manifest");
  EXPECT_EQ(DataManager::manifestName(), "manifest");
  EXPECT_EQ(app_->count("checkUpdatesCheckNetworkShowsConfirm NO NO NO"), 0u);
  // The refusal has to undo the touch as well: the control is set back from Beta (1) to the stored
  // Live (0), or it would show a channel that is not in use.
  EXPECT_EQ(shownChannel(), 0);
}

TEST_F(OVDebugViewControllerTest, ResettingTheIdentityMakesOneNewUserAndSwitchesSyncBackOn) {
  auto settings = SettingsManager::sharedManager();
  settings->setSyncEnabled(true);  // the first time: no question
  // Sync must be on beforehand, or the check at the end could not tell a restored setting from one
  // that was never touched.
  ASSERT_TRUE(settings->syncEnabled());
  show();
  window_->tap(rowCentre(3, 0));
  ASSERT_EQ(app_->alerts.size(), 1u);
  EXPECT_EQ(app_->alerts[0].message, kRecreateUserWarning);
  EXPECT_NE(app_->alerts[0].message.find("will propagate to other synced devices"), std::string::npos);
  ASSERT_TRUE(app_->answerAlert(1));
  ScreenWindow::settle();
  EXPECT_EQ(app_->count("recreateUserWithCompletion"), 1u);
  // One question and the success message: sync came back on without asking again.
  ASSERT_EQ(app_->alerts.size(), 2u);
  EXPECT_EQ(app_->alerts[1].message, OVDebugViewController::kRecreateSucceeded);
  size_t warnings = 0;
  // The comparison adds 1 or 0, so this counts the alerts with the warning. Switching sync back on
  // through the asking path would raise a second one.
  for (const auto& alert : app_->alerts) warnings += alert.message == kRecreateUserWarning;
  EXPECT_EQ(warnings, 1u);
  EXPECT_TRUE(settings->syncEnabled());
  EXPECT_EQ(detail(2, 0), "YES");
}

TEST_F(OVDebugViewControllerTest, AFailedResetLeavesSyncOffAndSaysSo) {
  auto settings = SettingsManager::sharedManager();
  settings->setSyncEnabled(true);
  // Makes the recorded service report failure once the reset has been confirmed.
  app_->recreateUserSucceeds = false;
  show();
  window_->tap(rowCentre(3, 0));
  ASSERT_TRUE(app_->answerAlert(1));
  ScreenWindow::settle();
  ASSERT_EQ(app_->alerts.size(), 2u);
  EXPECT_EQ(app_->alerts[1].message, OVDebugViewController::kRecreateFailed);
  // Sync goes off for the reset and returns only on success. After a failure it stays off, and the
  // row must say so as well.
  EXPECT_FALSE(settings->syncEnabled());
  EXPECT_EQ(detail(2, 0), "NO");
}

TEST_F(OVDebugViewControllerTest, ResettingAnsweredNoLeavesSyncAndTheIdentityAlone) {
  auto settings = SettingsManager::sharedManager();
  settings->setSyncEnabled(true);
  show();
  // Empties the calls from opening the screen, so the zero counts below speak only for the refused
  // reset.
  app_->takeCalls();
  window_->tap(rowCentre(3, 0));
  ASSERT_TRUE(app_->answerAlert(0));
  ScreenWindow::settle();
  EXPECT_TRUE(settings->syncEnabled());
  EXPECT_EQ(app_->count("recreateUserWithCompletion"), 0u);
  EXPECT_EQ(app_->count("resetSync"), 0u);
  EXPECT_EQ(app_->alerts.size(), 1u);
}

TEST_F(OVDebugViewControllerTest, TheTableFollowsTheSyncStateEveryTwoSecondsWhileShown) {
  show();
  EXPECT_EQ(detail(2, 1), "0");
  // The manager changes without telling the screen; only the next refresh can bring 42 into the
  // row.
  sync_->setSyncRevision(42);
  testsupport::TouchDriver(window_->window).wait(OVDebugViewController::kRefreshInterval);
  EXPECT_EQ(detail(2, 1), "42");
  // Keeps its own reference, so the timer can still be asked whether it is valid after the screen
  // has let go of it.
  auto timer = debug_->refreshTimer();
  ASSERT_TRUE(timer);
  window_->leave();
  EXPECT_FALSE(timer->isValid());
  sync_->setSyncRevision(43);
  // Two whole intervals pass, enough for a timer left running to have fired. The row keeping 42
  // while the manager holds 43 shows that the refresh stopped with the screen.
  testsupport::TouchDriver(window_->window).wait(2 * OVDebugViewController::kRefreshInterval);
  EXPECT_EQ(detail(2, 1), "42");
}

TEST_F(OVDebugViewControllerTest, PicturesOnPhoneAndTablet) {
  for (const shelltest::Device& device : shelltest::Devices()) {
    SCOPED_TRACE(device.name);
    shelltest::DeviceScope scope(device);
    // The fixture's screen was built outside the device scope, so a new one is made inside it for
    // each device.
    debug_ = OVDebugViewController::create();
    show();
    // What differs from build to build and machine to machine is pinned for the picture,
    // and the bundle identifier, whose dotted form the picture's check takes for a key.
    const std::vector<std::pair<std::pair<size_t, size_t>, std::string>> pinned = {
        {{0, 0}, "Bundle identifier"},
        {{0, 2}, "2026-06-09"},
        {{0, 3}, "main"},
        {{0, 4}, "4f2c9e1a7b3d5e6f80912a3b4c5d6e7f8a9b0c1d"},
        {{3, 3}, "48.0MB"},
        {{3, 5}, "x86_64"},
        {{3, 6}, "en-US"},
    };
    // Has to follow show(), which fills the rows with the real values; the reload then carries the
    // pinned text into the visible cells.
    for (const auto& [at, text] : pinned) row(at.first, at.second).setDetail(text);
    debug_->tableView()->reloadData();
    EXPECT_TRUE(window_->matchesGolden("debug_" + device.name));
    // The last row is brought to the bottom so a second picture covers the sections that may not
    // fit in the first.
    debug_->tableView()->scrollToRowAtIndexPath({3, 6}, ui::TableViewScrollPosition::Bottom, false);
    EXPECT_TRUE(window_->matchesGolden("debug_other_" + device.name));
    // Closes the window while the device scope is still in force, before the next device gets its
    // own.
    window_.reset();
  }
}

}  // namespace
