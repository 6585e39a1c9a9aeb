// The sync switch of the launched application: switching sync on or off makes the sync
// manager forget where it stood and start a pass at once, not at the next launch.
#include <gtest/gtest.h>

#include <memory>

#include "app/UDB/OVWebServices.h"
#include "app/UDB/SyncManager.h"
#include "app/settings/SettingsManager.h"
#include "platform/reach/Reachability.h"
#include "tests/app/shell/LaunchedDelegate.h"
#include "tests/support/MainQueuePump.h"
#include "tests/support/SyncServer.h"

namespace {

class SyncSwitchTest : public VexilAppDelegateTest {
 protected:
  ~SyncSwitchTest() override { OVWebServicesManager::setSharedManagerForTesting(nullptr); }

  // Launched with the web API on a loopback server of its own and the network up: what
  // an earlier launch still had in flight when it quit never reaches this one's server.
  void LaunchOnline() {
    makeSandbox();
    server = std::make_unique<testsupport::SyncServer>("device", "secret");
    OVWebServicesManager::setSharedManagerForTesting(
        std::make_shared<OVWebServicesManager>("device", "secret", server->baseURL(), 10));
    launch();
    runChain();
    std::shared_ptr<reach::Reachability> monitor = reach::Reachability::reachabilityForInternetConnection();
    monitor->setStatusForTesting(reach::ReachableViaWiFi);
    ns::NotificationCenter::defaultCenter().post(reach::kReachabilityChangedNotification, monitor);
    testsupport::runUntilIdle();
  }

  std::unique_ptr<testsupport::SyncServer> server;
};

TEST_F(SyncSwitchTest, SwitchingSyncOnOrOffResetsTheRevisionAndStartsAPass) {
  // Off, no pass sends anything to sync.
  for (const bool on : {true, false}) {
    SCOPED_TRACE(on ? "on" : "off");
    LaunchOnline();
    ns::UserDefaults::standardUserDefaults()->setBoolForKey(!on, "SyncEnabled");
    std::shared_ptr<SyncManager> sync = SyncManager::sharedManager();
    sync->setSyncRevision(7);
    const auto which = [&] {
      return "mergeUser " + std::to_string(server->callCount("auth/mergeUser")) + ", update " +
             std::to_string(server->callCount("sync/update"));
    };
    // A pass the launch began may still be asking on a busy machine: counted from its end.
    EXPECT_TRUE(testsupport::waitFor([&] {
      testsupport::runUntilIdle();
      return !sync->syncActive();
    }));
    const size_t updatesBefore = server->callCount("sync/update");

    SettingsManager::sharedManager()->setSyncEnabled(on);
    EXPECT_EQ(sync->syncRevision(), 0);
    if (on) {
      EXPECT_TRUE(testsupport::waitFor([&] {
        testsupport::runUntilIdle();
        return server->callCount("sync/update") > 0 && !sync->syncActive();
      }));
    } else {
      // An account registration begun before the switch may still land; what was synced
      // is not sent once the switch is off.
      testsupport::runUntilIdle();
      EXPECT_EQ(server->callCount("sync/update"), updatesBefore) << which();
    }
    quit();
  }
}

}  // namespace
