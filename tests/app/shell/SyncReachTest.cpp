// Sync as the launched application meets it in a big home: 200,000 pins in Favorites, made
// with the store's own classes, and the loopback sync service started here on 127.0.0.1
// and named in the home's settings. The program is driven by command scripts as a user
// drives it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/UDB/SyncManager.h"
#include "app/UDB/UDBHelper.h"
#include "app/UDB/UserPin.h"
#include "tests/support/ChildProcess.h"
#include "tests/app/shell/ReachLaunch.h"
#include "tests/support/LaunchedProgram.h"
#include "tests/support/NetworkUp.h"
#include "tests/support/SyncServer.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ChildProcess;
using testsupport::SyncServer;
using testsupport::TempDir;

constexpr int kHomePins = 200000;

using reachlaunch::AppRun;
using reachlaunch::Store;
using reachlaunch::WriteScript;
using testsupport::ANetworkIsUp;

std::string DataFolder(const TempDir& dir) { return reachlaunch::Home(dir) + "/Library/Private Documents/Data"; }

// The settings of a home whose first launch's hints and offer of sync were answered (sync
// left off), with the sync service's address and credential.
void WriteSyncSettings(const TempDir& dir, const SyncServer& server) {
  fs::create_directories(reachlaunch::Home(dir) + "/Library/Preferences");
  std::ofstream(reachlaunch::Home(dir) + "/Library/Preferences/com.quenvale.orvanta.plist")
      << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
      << "<key>HintDisplayed</key><array><string>Hint.Menu.iPad</string><string>Hint.Menu.iPhone</string>"
         "<string>Hint.MarkLocation</string><string>Hint.PinCreate</string></array>\n"
      << "<key>SyncProposed</key><true/>\n"
      << "<key>WebServicesUser</key><string>reach</string>\n"
      << "<key>WebServicesPassword</key><string>secret</string>\n"
      << "<key>WebServicesBaseURL</key><string>" << server.baseURL() << "</string>\n"
      << "</dict>\n</plist>\n";
}

size_t EntriesSent(const SyncServer& server) {
  size_t entries = 0;
  for (const ns::Value& call : server.calls("sync/update"))
    if (const ns::Value::Array* updates = call["updates"].asArray()) entries += updates->size();
  return entries;
}

// Sync switched on in Settings in a home of 200,000 pins: the first sync goes in pages
// beside the main thread, saying how far it has come, while the menu answers a tap; a
// quit while a page is on its way ends the program at once, with the pins and what the
// service took kept. The next start goes on from there (it sends again only the page the
// quit cut) and reaches "Synced".
TEST(SyncReachTest, AFirstSyncOfAHomeOf200000PinsAnswersTheMenuAndGoesOnAfterAQuit) {
  if (!ANetworkIsUp()) GTEST_SKIP() << "no network but the loopback is up: the application does not sync";
  TempDir dir;
  SyncServer server("reach", "secret");
  WriteSyncSettings(dir, server);
  {
    // The first launch sets the home up (its store made and brought to the latest layout)
    // before the pins go in, as a user's home would have been.
    ChildProcess setUp(AppRun(dir, WriteScript(dir, "set-up.commands", "wait-idle\nquit\n")),
                       testsupport::LaunchEnvironment(), dir.path().string(), "set-up");
    ASSERT_EQ(setUp.wait(), 0) << setUp.err();
  }
  {
    UDBHelper helper(Store(dir), nullptr);
    std::vector<RefPtr<UserObject>> pins;
    pins.reserve(kHomePins);
    for (uint32_t i = 0; i < uint32_t(kHomePins); ++i)
      pins.emplace_back(CreateUserPin(UserPin::kNewPin, {1000 + i, 2000 + i}, "Pin " + std::to_string(i)));
    ASSERT_TRUE(helper.addObjectsToGroup(pins, helper.favorites()));
    ASSERT_TRUE(helper.persist());
  }
  // The pull and the first page are answered; the second page is held far longer than
  // the run lasts, so the quit comes while the first sync is under way.
  server.hangSeconds = 3600;
  server.failNext("sync/update", SyncServer::Failure::Pass);
  server.failNext("sync/update", SyncServer::Failure::Pass);
  server.failNext("sync/update", SyncServer::Failure::Hang);
  // Every pin's record, then Favorites' and its 200,000 memberships.
  const std::string total = std::to_string(2 * kHomePins + 1);
  const std::string first = WriteScript(dir, "first.commands",
                                       "wait-idle\n"
                                       "tap 22 789\n"  // the menu button, bottom left
                                       "tap-text Settings\n"
                                       "wait-idle\n"
                                       "tap 348 741\n"  // the switch of the row "Sync"
                                       "wait-text Sending 2000 of " +
                                           total +
                                           "\n"
                                           "back\n"
                                           "wait-text Favorites\n"
                                           "tap-text Settings\n"
                                           "wait-text Sending 2000 of " +
                                           total + "\nquit\n");
  ChildProcess run(AppRun(dir, first), testsupport::LaunchEnvironment(), dir.path().string(), "first");
  ASSERT_EQ(run.wait(), 0) << run.err();
  std::set<std::string> users;
  for (const ns::Value& call : server.calls("sync/update"))
    if (const std::string* user = call["userId"].asString()) users.insert(*user);
  ASSERT_EQ(users.size(), 1u);
  const std::string user = *users.begin();
  // The service took the first page; the device keeps the rest to send, and the revision
  // that page brought.
  EXPECT_EQ(server.account(user).objects.size(), SyncManager::kPageEvents);
  {
    std::shared_ptr<SyncManager> kept = SyncManager::create(DataFolder(dir));
    EXPECT_EQ(kept->pendingEvents().size(), size_t(2 * kHomePins + 1) - SyncManager::kPageEvents);
    EXPECT_EQ(kept->syncRevision(), server.account(user).revision);
  }
  {
    UDBHelper reopened(Store(dir), nullptr);
    EXPECT_EQ(reopened.favorites()->children().size(), size_t(kHomePins));
  }
  // The pull of the new account and the first page, both at revision 0.
  const auto fromStart = [&] {
    size_t calls = 0;
    for (const ns::Value& call : server.calls("sync/update")) calls += call["revision"].integerValue() == 0;
    return calls;
  };
  const size_t fromStartBefore = fromStart();

  const std::string second = WriteScript(dir, "second.commands",
                                        "tap 22 789\n"
                                        "tap-text Settings\n"
                                        "wait-start Synced \n"
                                        "quit\n");
  ChildProcess again(AppRun(dir, second), testsupport::LaunchEnvironment(), dir.path().string(), "second");
  ASSERT_EQ(again.wait(), 0) << again.err();
  // Every pin and Favorites are on the service; only the page the quit cut went twice, and
  // nothing was pulled from the start again.
  EXPECT_EQ(server.account(user).objects.size(), size_t(kHomePins) + 1);
  EXPECT_EQ(EntriesSent(server), size_t(kHomePins) + 1 + SyncManager::kPageEvents);
  EXPECT_EQ(fromStart(), fromStartBefore);
  std::shared_ptr<SyncManager> kept = SyncManager::create(DataFolder(dir));
  EXPECT_FALSE(kept->hasPendingUpdates());
  EXPECT_GT(kept->lastSyncDate(), 0);
}

}  // namespace
