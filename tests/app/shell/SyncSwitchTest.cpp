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
  SyncSwitchTest() : server("device", "secret") {}
  ~SyncSwitchTest() override { OVWebServicesManager::setSharedManagerForTesting(nullptr); }

  // Launched with the web API on the loopback server and the network up.
  void LaunchOnline() {
    makeSandbox();
    OVWebServicesManager::setSharedManagerForTesting(
        std::make_shared<OVWebServicesManager>("device", "secret", server.baseURL(), 10));
    launch();
    runChain();
    std::shared_ptr<reach::Reachability> monitor = reach::Reachability::reachabilityForInternetConnection();
    monitor->setStatusForTesting(reach::ReachableViaWiFi);
    ns::NotificationCenter::defaultCenter().post(reach::kReachabilityChangedNotification, monitor);
    testsupport::runUntilIdle();
  }

  testsupport::SyncServer server;
};

TEST_F(SyncSwitchTest, SwitchingSyncOnOrOffResetsTheRevisionAndStartsAPass) {
  // Off, the pass stops before it asks the server anything.
  for (const bool on : {true, false}) {
    SCOPED_TRACE(on ? "on" : "off");
    LaunchOnline();
    ns::UserDefaults::standardUserDefaults()->setBoolForKey(!on, "SyncEnabled");
    std::shared_ptr<SyncManager> sync = SyncManager::sharedManager();
    sync->setSyncRevision(7);
    const auto asked = [&] { return server.callCount("auth/mergeUser") + server.callCount("sync/update"); };
    const size_t before = asked();

    SettingsManager::sharedManager()->setSyncEnabled(on);
    EXPECT_EQ(sync->syncRevision(), 0);
    if (on) {
      EXPECT_TRUE(testsupport::waitFor([&] {
        testsupport::runUntilIdle();
        return server.callCount("sync/update") > 0 && !sync->syncActive();
      }));
    } else {
      testsupport::runUntilIdle();
      EXPECT_EQ(asked(), before);
    }
    quit();
  }
}

}  // namespace
