/*
 * Runs update checks, installs and package switches from start to finish against local test
 * servers and a fake shell. A test lays out files and a manifest in the data folder, serves newer
 * data, starts an operation on the updates object and waits with Settle() until the work has
 * ended. It then compares three things: the files on disk, the versions recorded in the current
 * manifest, and the messages, errors and trackers the shell collected. Several tests delay the
 * served files so that a cancel arrives while a download is still running.
 */
#include "app/datasets/DatasetUpdates.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "UpdatesTestSupport.h"
#include "app/datasets/DataPackage.h"
#include "platform/ns/NotificationCenter.h"

namespace {

namespace fs = std::filesystem;
using datasetstest::DataChainTest;

// The manifest's version and the map's version are separate, so a manifest can be newer without
// the map changing. "ov_about" stays at version 1 throughout, so it has no update due in these
// tests.
manifest::Spec Catalogue(int64_t version, uint32_t mapVersion) {
  manifest::Spec description;
  description.version = version;
  description.averageTileSize = 1024;  // a megabyte a tile
  description.datasets = {{"ov_world", "mcts", "required", mapVersion, {"multi"}, {}},
                          {"ov_about", "info", "required", 1, {"multi"}, {}}};
  return description;
}

// Collects each status the updates object announces, so a test can check the steps passed through
// as well as the final status.
class DatasetUpdatesTest : public DataChainTest {
 protected:
  // Version 1 installed: the world map's version 1 with its one tile.
  void InstallVersionOne() {
    WriteMapFiles("ov_world", 1, Index(0), {});
    // The text differs from the "new tile" served for version 2, which shows whether a tile was
    // replaced or left alone.
    testsupport::WriteFile(Path("/ov_world/1/multi/ov_world/0_0_0.mbt"), "old tile");
    InstallManifest(Catalogue(1, 1));
    RecordInstalled({"ov_world", "ov_about"});
  }
  // The delay applies to each of the three files and keeps the download open long enough for a
  // test to cancel it.
  void ServeWorldVersionTwo(double delay = 0) {
    ServeData("/ov_world/2/multi/ov_world.mcts", Index(0), delay);
    ServeData("/ov_world/2/multi/ov_world.pmap.gz", TileMapBytes({}), delay);
    ServeData("/ov_world/2/multi/ov_world/0_0_0.mbt", "new tile", delay);
  }
  // Checks and waits for the answer and what follows it.
  void Check(bool report, bool checkNetwork, bool showsConfirm) {
    // The answer arrives later, so the status is watched until it leaves kChecking. A check that
    // never gets that far, as when offline, passes the wait at once.
    updates->checkUpdates(report, checkNetwork, showsConfirm);
    EXPECT_TRUE(testsupport::waitFor([&] { return updates->updateStatus() != DatasetUpdates::kChecking; }));
    Settle();
  }
  std::vector<int32_t> statuses;
  // Declared after the vector it fills, so the vector exists before the first notification can
  // arrive. The callback holds this, which is why the destructor has to remove the observer.
  ns::NotificationCenter::Token observer = ns::NotificationCenter::defaultCenter().addObserver(
      kUpdateStatusChangedNotification, {},
      [this](const ns::Notification&) { statuses.push_back(updates->updateStatus()); });
  ~DatasetUpdatesTest() override { ns::NotificationCenter::defaultCenter().removeObserver(observer); }
};

TEST_F(DatasetUpdatesTest, ScheduledCheckWithNowInstallsTheNewManifestAndUpdatesTheMap) {
  InstallVersionOne();
  ServeManifest(Catalogue(2, 2));
  ServeWorldVersionTwo();

  // The check downloads the new manifest but stops at the question. The current manifest stays at
  // version 1 until shell.pending is called with the answer.
  Check(false, true, true);
  ASSERT_TRUE(shell.pending);
  // One tile of a megabyte to fetch.
  EXPECT_EQ(shell.messages, std::vector<std::string>{"DataManager.UpdateAvailable"});
  EXPECT_FALSE(shell.needsUpgrade);
  EXPECT_GT(shell.lastCheck, 0);
  EXPECT_EQ(shell.current->version(), 1u);
  shell.pending(1);  // "Now"
  Settle();

  EXPECT_EQ(shell.current->version(), 2u);
  std::shared_ptr<Dataset> world = shell.current->datasetWithName("ov_world");
  EXPECT_TRUE(world->isUpdated());
  EXPECT_EQ(world->installedVersion(), 2u);
  EXPECT_EQ(testsupport::ReadFile(Path("/ov_world/2/multi/ov_world/0_0_0.mbt")), "new tile");
  // The folder of the old version is deleted once the new one is installed.
  EXPECT_FALSE(fs::exists(Path("/ov_world/1")));
  EXPECT_TRUE(shell.current->datasetWithName("ov_about")->isUpdated());
  // Base then extended under "DU", each file once.
  EXPECT_EQ(servers.countRequests("/data/ov_world/2/multi/ov_world.mcts"), 1u);
  EXPECT_EQ(servers.countRequests("/data/ov_world/2/multi/ov_world/0_0_0.mbt"), 1u);
  EXPECT_TRUE(shell.hasMessage("DataManager.UpdateCompleteWithMaps"));
  EXPECT_FALSE(shell.hasMessage("DataManager.UpdateCurrent"));
  EXPECT_TRUE(shell.errors.empty());
  EXPECT_EQ(statuses.front(), DatasetUpdates::kChecking);
  EXPECT_EQ(statuses.back(), DatasetUpdates::kIdle);
  // The order matters only at the ends: checking comes first, idle last, and updating has to show
  // up somewhere between.
  EXPECT_NE(std::find(statuses.begin(), statuses.end(), DatasetUpdates::kUpdating), statuses.end());
}

TEST_F(DatasetUpdatesTest, CheckOutcomes) {
  InstallVersionOne();
  // Keeps an installed manifest from leading to an update pass, so the outcomes of the check
  // itself can be told apart.
  shell.fetchesProcessChanges = false;

  // Offline, the scheduled check does nothing and says nothing.
  shell.network = false;
  Check(false, true, true);
  // Offline, not even the manifest is requested, and no status is announced.
  EXPECT_TRUE(servers.server(kMain).requests().empty());
  EXPECT_TRUE(shell.errors.empty());
  EXPECT_TRUE(statuses.empty());
  // Reporting, it says the network is missing.
  updates->checkUpdates(true, true, true);
  EXPECT_EQ(shell.errors, std::vector<std::string>{"DataManager.UpdateNeedsNetwork"});
  shell.network = true;
  shell.errors.clear();

  // The same version from the region browser: up to date.
  ServeManifest(Catalogue(1, 1));
  Check(true, false, true);
  EXPECT_EQ(shell.messages, std::vector<std::string>{"DataManager.UpdateCurrent"});
  EXPECT_EQ(shell.fetches, 1);
  EXPECT_EQ(updates->updateStatus(), DatasetUpdates::kIdle);

  // "Later" leaves the candidate, the status and the manifest.
  shell.messages.clear();
  ServeManifest(Catalogue(2, 2));
  Check(true, false, true);
  ASSERT_TRUE(shell.pending);
  shell.pending(0);
  Settle();
  // The downloaded manifest is kept as the candidate after "Later", but it is not installed.
  EXPECT_TRUE(fs::exists(DataManager::localUpdateManifest()));
  EXPECT_EQ(shell.current->version(), 1u);
  EXPECT_EQ(updates->updateStatus(), DatasetUpdates::kIdle);
  EXPECT_EQ(shell.messages, std::vector<std::string>{"DataManager.UpdateAvailable"});

  // A reporting check that installs at once does not claim the data is current.
  shell.messages.clear();
  // With showsConfirm false there is no question, and version 2 is installed straight away.
  Check(true, false, false);
  EXPECT_EQ(shell.current->version(), 2u);
  EXPECT_FALSE(shell.hasMessage("DataManager.UpdateCurrent"));
  EXPECT_EQ(updates->updateStatus(), DatasetUpdates::kUpdating);  // no update pass ran

  // Changes that only add datasets new to the device estimate 0: installed unasked.
  shell.messages.clear();
  // The map stays at version 2, as in the manifest just installed, so "ov_new" is the only
  // difference between the two.
  manifest::Spec added = Catalogue(3, 2);
  added.datasets.push_back({"ov_new", "info", "required", 1, {"multi"}, {}});
  ServeManifest(added);
  Check(false, false, true);
  EXPECT_EQ(shell.current->version(), 3u);
  EXPECT_TRUE(shell.messages.empty());

  // A download that fails, and one that is no manifest.
  servers.server(kMain).route("GET", "/manifest.json", testsupport::HttpResponse::text(200, "no json"));
  Check(true, false, true);
  EXPECT_EQ(shell.errors, std::vector<std::string>{"DataManager.UpdateFailed"});
  servers.server(kMain).route("GET", "/manifest.json", testsupport::HttpResponse::text(500, "down"));
  // This check does not report, so the server's failure adds no second error, and the status still
  // returns to idle.
  Check(false, false, true);
  EXPECT_EQ(shell.errors.size(), 1u);
  EXPECT_EQ(updates->updateStatus(), DatasetUpdates::kIdle);
}

TEST_F(DatasetUpdatesTest, CancelledBaseStageRecordsNoVersion) {
  InstallVersionOne();
  // The installed version is 1, the manifest asks for 2.
  InstallManifest(Catalogue(2, 2));
  ServeWorldVersionTwo(/*delay=*/5);
  updates->downloadUpdatesBase();
  EXPECT_EQ(updates->updateStatus(), DatasetUpdates::kUpdating);
  // The download is queued some time after the call returns. Waiting for the group makes sure that
  // both the second start and the cancel meet a running one.
  ASSERT_TRUE(testsupport::waitFor([&] { return downloads->isGroupQueued("DU"); }));
  // Another start while "DU" runs changes nothing and posts nothing.
  int posts = 0;
  auto token = ns::NotificationCenter::defaultCenter().addObserver(kDataStatusChangedNotification, {},
                                                                   [&](const ns::Notification&) { ++posts; });
  updates->downloadUpdatesBase();
  // Removed before the cancel, so posts caused by cancelling are not counted, and before the local
  // counter it refers to goes away.
  ns::NotificationCenter::defaultCenter().removeObserver(token);
  EXPECT_EQ(posts, 0);
  downloads->cancelGroup("DU");
  Settle();
  std::shared_ptr<Dataset> world = shell.current->datasetWithName("ov_world");
  // A cancelled update must leave the old data usable: version 1 is still recorded and its tile is
  // still on disk.
  EXPECT_EQ(world->installedVersion(), 1u);
  EXPECT_FALSE(world->isUpdated());
  EXPECT_EQ(updates->updateStatus(), DatasetUpdates::kIdle);
  EXPECT_TRUE(fs::exists(Path("/ov_world/1/multi/ov_world/0_0_0.mbt")));
  EXPECT_TRUE(shell.messages.empty());
}

TEST_F(DatasetUpdatesTest, CancelledExtendedStageDoesNotFinishTheDataset) {
  // An optional map the user now wants whole: its base files are there, every tile is
  // extended work.
  manifest::Spec description;
  description.datasets = {{"ov_hike", "mcts", "", 1, {"multi"}, {}}};
  WriteMapFiles("ov_hike", 1, Index(0), {});
  InstallManifest(description);
  // An optional dataset starts disabled and forgets its installs when switched off, so it is
  // enabled first and recorded as installed afterwards.
  shell.current->datasetWithName("ov_hike")->setDisabled(false);
  RecordInstalled({"ov_hike"});
  std::shared_ptr<Dataset> hike = shell.current->datasetWithName("ov_hike");
  // Turns a dataset with a complete base into one with work left: the single tile is now wanted
  // and has not been fetched.
  hike->setUserRequired(true);
  ASSERT_FALSE(hike->isUpdated());
  ServeData("/ov_hike/1/multi/ov_hike/0_0_0.mbt", "tile", /*delay=*/3);

  updates->downloadUpdatesBase();
  ASSERT_TRUE(testsupport::waitFor([&] { return downloads->isGroupQueued("DU"); }));
  downloads->cancelGroup("DU");
  Settle();
  hike = shell.current->datasetWithName("ov_hike");
  // The cancelled stage must not be recorded as done, or the missing tile would never be asked for
  // again. The dataset therefore still counts as not updated.
  EXPECT_FALSE(hike->userRequiredInstallState());
  EXPECT_FALSE(hike->isUpdated());
  EXPECT_EQ(updates->updateStatus(), DatasetUpdates::kIdle);
  EXPECT_TRUE(shell.messages.empty());
}

TEST_F(DatasetUpdatesTest, InstallFetchesBaseThenExtendedAndSkipsFilesOnDisk) {
  manifest::Spec description;
  description.datasets = {{"ov_world", "mcts", "required", 3, {"multi"}, {}}};
  InstallManifest(description);
  ServeData("/ov_world/3/multi/ov_world.mcts", Index(0));
  ServeData("/ov_world/3/multi/ov_world.pmap.gz", TileMapBytes({}));
  ServeData("/ov_world/3/multi/ov_world/0_0_0.mbt", "tile");
  // Nothing is on disk yet. The index and the tile map make up the base stage and the tile the
  // extended one, and a single call to installDatasetBase() has to lead through both.
  shell.fetchesProcessChanges = false;
  updates->installDatasetBase(shell.current->datasetWithName("ov_world"));
  Settle();
  std::shared_ptr<Dataset> world = shell.current->datasetWithName("ov_world");
  EXPECT_TRUE(world->isInstalled());
  EXPECT_TRUE(world->isUpdated());
  EXPECT_EQ(testsupport::ReadFile(Path("/ov_world/3/multi/ov_world/0_0_0.mbt")), "tile");
  ASSERT_EQ(shell.trackers.size(), 1u);
  // One tracker follows the whole install. It counts two starts and two successes, one for each
  // stage.
  EXPECT_EQ(shell.trackers[0]->started, 2);
  EXPECT_EQ(shell.trackers[0]->succeeded, 2);

  // Everything on disk: recorded without a download.
  world->forgetInstalledVersion();
  const size_t asked = servers.countRequests("/data/ov_world/3/multi/ov_world.mcts");
  updates->installDatasetBase(world);
  Settle();
  EXPECT_TRUE(world->isInstalled());
  EXPECT_EQ(servers.countRequests("/data/ov_world/3/multi/ov_world.mcts"), asked);
}

TEST_F(DatasetUpdatesTest, SwitchingAPackageOffDeletesOnlyItsUnsharedOptionalDatasets) {
  // Gives the package one dataset for each case: a required and a primary one, which cannot be
  // switched off, an optional one of its own, and an optional one that "bikes" also lists.
  manifest::Spec description;
  description.datasets = {{"ov_req", "info", "required", 1, {"multi"}, {}},
                          {"ov_prim", "info", "primary", 1, {"multi"}, {}},
                          {"ov_own", "info", "", 1, {"multi"}, {}},
                          {"ov_shared", "info", "", 1, {"multi"}, {}}};
  description.packages = {{"trails", "Trails", "", {"ov_req", "ov_prim", "ov_own", "ov_shared"}},
                          {"bikes", "Bikes", "", {"ov_shared"}}};
  InstallManifest(description);
  EnablePackages({"trails", "bikes"});
  RecordInstalled({"ov_req", "ov_prim", "ov_own", "ov_shared"});
  for (const char* name : {"ov_req", "ov_prim", "ov_own", "ov_shared"})
    testsupport::WriteFile(Path(std::string("/") + name + "/1/multi/data"), name);
  shell.fetchesProcessChanges = false;
  shell.network = false;

  // The second argument is the disabled state, so true switches the package off and false, further
  // down, switches it on.
  updates->setDataPackage("trails", true);
  Settle();
  EXPECT_FALSE(fs::exists(Path("/ov_own/1")));
  // Only the content goes; the dataset's own folder remains.
  EXPECT_TRUE(fs::is_directory(Path("/ov_own")));
  for (const char* name : {"ov_req", "ov_prim", "ov_shared"}) {
    EXPECT_TRUE(fs::exists(Path(std::string("/") + name + "/1/multi/data"))) << name;
    // A dataset that is kept must not carry the mark for deletion, since a later cleanup could act
    // on it.
    EXPECT_FALSE(shell.current->datasetWithName(name)->optionForKey("NeedsDelete")) << name;
  }
  EXPECT_TRUE(shell.current->datasetWithName("ov_req")->isInstalled());
  EXPECT_TRUE(shell.current->datasetWithName("ov_prim")->isInstalled());
  // For the deleted dataset the mark has to be gone again, so that a later install is not taken
  // for something to delete.
  EXPECT_FALSE(shell.current->datasetWithName("ov_own")->optionForKey("NeedsDelete"));
  EXPECT_TRUE(shell.current->packageWithName("trails")->disabled());
  // The package that shares a dataset keeps it, and stays available.
  EXPECT_TRUE(shell.current->datasetWithName("ov_shared")->isInstalled());
  EXPECT_TRUE(shell.current->packageWithName("bikes")->isAvailable());

  // Switched on again, its datasets are installed again.
  updates->setDataPackage("trails", false);
  Settle();
  EXPECT_FALSE(shell.current->packageWithName("trails")->disabled());
  EXPECT_TRUE(shell.current->datasetWithName("ov_own")->isInstalled());
}

TEST_F(DatasetUpdatesTest, SwitchingOffCancelsARunningInstallBeforeDeleting) {
  manifest::Spec description;
  description.datasets = {{"ov_trail", "mcts", "", 1, {"multi"}, {}}};
  description.packages = {{"trails", "Trails", "", {"ov_trail"}}};
  InstallManifest(description);
  EnablePackages({"trails"});
  // Both base files are held back, so the install is still in its first stage when the package is
  // switched off.
  ServeData("/ov_trail/1/multi/ov_trail.mcts", Index(0), /*delay=*/3);
  ServeData("/ov_trail/1/multi/ov_trail.pmap.gz", TileMapBytes({}), /*delay=*/3);
  shell.fetchesProcessChanges = false;
  shell.network = false;
  updates->installDatasetBase(shell.current->datasetWithName("ov_trail"));
  // Installs of a single dataset run in a group named "DD_" plus the dataset's name, apart from
  // the "DU" group of an update pass.
  ASSERT_TRUE(testsupport::waitFor([&] { return downloads->isGroupQueued("DD_ov_trail"); }));

  updates->setDataPackage("trails", true);
  Settle();
  ASSERT_EQ(shell.trackers.size(), 1u);
  // The cancel has to reach the tracker exactly once and without a success. If the download went
  // on, it could write files or record the install after the deletion.
  EXPECT_EQ(shell.trackers[0]->cancelled, 1);
  EXPECT_EQ(shell.trackers[0]->succeeded, 0);
  EXPECT_FALSE(shell.current->datasetWithName("ov_trail")->isInstalled());
  // The folder itself is left, with nothing from the broken-off install in it.
  EXPECT_TRUE(fs::is_empty(Path("/ov_trail")));
}

}  // namespace
