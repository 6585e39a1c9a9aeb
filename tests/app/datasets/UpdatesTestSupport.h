// The data side of the application delegate, wired to loopback data servers: the
// clean-up, saved areas and the updater with one fake shell that records what the user
// would see. Local datasets are installed by writing their files and recording them.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "DatasetsTestSupport.h"
#include "app/base/NetworkManager.h"
#include "app/datasets/DataDownloadManager.h"
#include "app/datasets/DataManager.h"
#include "app/datasets/DataManifest.h"
#include "app/datasets/DataPackage.h"
#include "app/datasets/DatasetCleanup.h"
#include "app/datasets/DatasetUpdates.h"
#include "app/datasets/MapDataset.h"
#include "app/datasets/OfflineAreas.h"
#include "platform/dispatch/Queue.h"
#include "tests/support/DataServer.h"
#include "tests/support/MainQueuePump.h"
#include "tests/support/TempDir.h"
#include "tools/manifest_writer/ManifestWriter.h"
#include "tools/pmap_writer/PMapWriter.h"

namespace datasetstest {

// Counts the download callbacks so that a test can compare them. The counters are plain ints, so
// the callbacks and the test's reads have to happen on the same thread.
struct CountingTracker : TrackedDownloads {
  void downloadStarted() override { ++started; }
  void downloadSucceeded() override { ++succeeded; }
  void downloadFailed() override { ++failed; }
  void downloadCancelled() override { ++cancelled; }
  int started = 0, succeeded = 0, failed = 0, cancelled = 0;
};

// One object plays all three shells, so the clean-up, the saved areas and the updater see the same
// manifest and the same flags. A test steers it through the public fields and reads back the
// counters, messages and errors that the calls leave there. Calls that go on to the saved areas or
// the updater need the two raw pointers at the end, which DataChainTest fills in.
class FakeDelegate : public DatasetCleanupShell, public OfflineAreasShell, public DatasetUpdatesShell {
 public:
  // DatasetCleanupShell
  bool needsDeleteCleanupPass() const override { return needsPass; }
  void setNeedsDeleteCleanupPass(bool needed) override { needsPass = needed; }
  void setMapsDataSize(double bytes) override { mapsDataSize = bytes; }
  void postDataStatusChanged() override {}
  std::vector<std::shared_ptr<MapDataset>> mapDatasets() override {
    // Uses the real selection code on the current manifest; the pointer passed is null until a
    // manifest has been loaded.
    return OfflineAreas::mapDatasetsWithRetainedPMaps(current.get());
  }
  void releaseMapDatasets(const std::vector<std::shared_ptr<MapDataset>>& datasets) override {
    OfflineAreas::releaseRetainedPMapsInMapDatasets(datasets);
  }
  std::optional<std::vector<std::string>> protectedFragments(
      const std::vector<std::shared_ptr<MapDataset>>& datasets) override {
    // Follows the raw pointer without a check, so the clean-up may ask for this only once the
    // fixture has wired the shell.
    return offline->protectedFragments(datasets);
  }

  // OfflineAreasShell
  bool hasPlacesDatabase() const override { return placesDatabase; }
  std::optional<MapAreaPlace> placeWithIdPath(const std::vector<uint32_t>& idPath) override {
    // The whole path has to match, not just its start, and the first match wins. A place the test
    // did not list comes back as nullopt, like one the database does not know.
    for (const MapAreaPlace& place : places)
      if (place.idPath == idPath) return place;
    return std::nullopt;
  }
  bool hasNetworkConnection() const override { return network; }
  bool hasNetworkConnectionWiFi() const override { return wifi; }
  bool allowCellularMapDownload() const override { return cellular; }
  // Returned by reference, so the counts end up in the member that the test reads.
  TrackedDownloads& placeTracker() override { return places_; }
  Bounds2Cd mapDataBounds() const override { return dataBounds; }
  void mapContentUpdated() override { ++contentUpdates; }
  void mapTilesChanged() override { ++tileChanges; }
  void presentMapsNetworkError() override { errors.push_back("maps network"); }
  void presentErrorMessage(const std::string& text) override { errors.push_back(text); }
  std::vector<Vec2Cd> favouriteWikiLocations() override { return wikiFavourites; }

  // DatasetUpdatesShell
  std::shared_ptr<DataManifest> manifest() const override { return current; }
  void loadDatasets() override {
    current = DataManifest::standardManifest();
    // Counted before the null check, so an attempt that finds no manifest shows up as well.
    ++loads;
    if (!current) return;
    for (const auto& dataset : current->datasets())
      if (dataset->isAvailable()) dataset->load();
  }
  void clearMapDataCache() override {}
  void doNetworkFetches() override {
    ++fetches;
    // A fetch normally leads straight into the updater's next step. A test that clears the flag
    // stops the chain here and can look at the state in between.
    if (fetchesProcessChanges) updates->processUnfinishedDataChanges();
  }
  void hideWikiObject() override {}
  void presentMessage(const std::string& text) override { messages.push_back(text); }
  void presentMessage(const std::string& text, const std::string&, const std::string&,
                      std::function<void(int)> handler) override {
    messages.push_back(text);
    // The question is not answered here: the test calls the kept handler with the choice it wants.
    // A second question replaces the handler of the first.
    pending = std::move(handler);
  }
  void setNeedsUpgradeUpdate(bool needed) override { needsUpgrade = needed; }
  void setLastCheck(double seconds) override { lastCheck = seconds; }
  std::shared_ptr<TrackedDownloads> makeTracker(const std::string&, const std::string&) override {
    // The list shares ownership, so a tracker's counts can still be read after the updater has let
    // go of it.
    auto tracker = std::make_shared<CountingTracker>();
    trackers.push_back(tracker);
    return tracker;
  }

  bool hasMessage(const std::string& text) const {
    return std::find(messages.begin(), messages.end(), text) != messages.end();
  }

  bool needsPass = false;
  // No real size is negative, so -1 shows that none has been reported yet.
  double mapsDataSize = -1;
  bool placesDatabase = true;
  std::vector<MapAreaPlace> places;
  bool network = true, wifi = true, cellular = false;
  CountingTracker places_;
  // Spans 0 to 2^32 - 1 on both axes, the full range of an unsigned 32-bit coordinate, so areas
  // count as covered unless a test narrows it.
  Bounds2Cd dataBounds{{{0, 0}, {4294967295.0, 4294967295.0}}};
  int contentUpdates = 0, tileChanges = 0, loads = 0, fetches = 0;
  std::vector<std::string> errors, messages;
  std::vector<Vec2Cd> wikiFavourites;
  std::shared_ptr<DataManifest> current;
  bool fetchesProcessChanges = true;
  std::function<void(int)> pending;
  // Starts as true so that a call that clears it can be seen.
  bool needsUpgrade = true;
  double lastCheck = 0;
  std::vector<std::shared_ptr<CountingTracker>> trackers;
  // Neither pointer owns anything: DataChainTest sets both after building the objects and destroys
  // the objects itself.
  OfflineAreas* offline = nullptr;
  DatasetUpdates* updates = nullptr;
};

// Builds the real download manager, clean-up, saved areas and updater around the fake shell and
// local servers. A test usually writes or serves files, installs a manifest, records datasets as
// installed, starts some work and calls Settle before it checks anything.
class DataChainTest : public DataFolderTest {
 protected:
  // Each object takes references to the ones made before it, so the order is fixed: downloads,
  // clean-up, saved areas, updater. The shell gets its two pointers last, which means that none of
  // the constructors may call a shell method that uses them.
  DataChainTest() {
    DataDownloadManager::Configuration configuration;
    configuration.mainServerBase = servers.base(testsupport::DataServerRole::Main);
    configuration.firstMirrorBase = servers.base(testsupport::DataServerRole::FirstMirror);
    configuration.secondMirrorBase = servers.base(testsupport::DataServerRole::SecondMirror);
    // A fixed time zone keeps the manager's behaviour the same on every machine that runs the
    // tests.
    configuration.timeZoneIdentifier = [] { return std::string("Europe/Berlin"); };
    configuration.dataFolder = [] { return DataManager::dataFolder(); };
    configuration.temporaryFolder = [] { return DataManager::tempFolder(); };
    downloads = DataDownloadManager::create(configuration);
    cleanup = std::make_unique<DatasetCleanup>(shell);
    offline = std::make_unique<OfflineAreas>(shell, *cleanup, downloads);
    updates = std::make_unique<DatasetUpdates>(shell, *cleanup, *offline, downloads, NetworkManager::create(),
                                               [this] { return servers.server(kMain).url("/manifest.json"); });
    shell.offline = offline.get();
    shell.updates = updates.get();
  }
  // Downloads are cancelled first so that Settle need not wait for transfers to finish. The
  // objects then go in the reverse of the order they were built in, since the later ones hold
  // references to the earlier, and the last pump runs whatever their ends left on the main queue.
  ~DataChainTest() override {
    downloads->cancelAllDownloads();
    Settle();
    updates.reset();
    offline.reset();
    cleanup.reset();
    downloads.reset();
    testsupport::runUntilIdle();
  }

  static constexpr testsupport::DataServerRole kMain = testsupport::DataServerRole::Main;

  // Pumps the main queue until the process queue, the download manager and the main
  // queue are all quiet.
  void Settle() {
    // Without pumping the main queue, so that nothing new starts meanwhile; the work
    // queue never waits for the main thread.
    auto drainWorkQueue = [this] {
      std::promise<void> worked;
      downloads->performOnWorkQueue([&worked] { worked.set_value(); });
      worked.get_future().wait();
    };
    // The loop is bounded, so a chain that keeps itself busy ends in a test failure instead of a
    // hang.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(testsupport::kPatience);
    // Two quiet rounds in a row: a job the first round's main-queue work handed to the
    // process queue has posted its own main-queue step by the second.
    int quiet = 0;
    while (std::chrono::steady_clock::now() < deadline) {
      std::atomic<bool> idle = false;
      dispatch::async(cleanup->processQueue(), [&idle] { idle = true; });
      testsupport::waitFor([&] { return idle.load(); });
      // Batches handed over are registered by the first drain; a group that ends after
      // the check posts its handler in a work item the second drain waits for.
      drainWorkQueue();
      // Besides transfers, a cancel still being processed or a map cache that is not idle counts
      // as busy, even when no main-queue work is waiting.
      const bool busy = downloads->hasDownloads() || cleanup->processCancel() > 0 ||
                        cleanup->mapCacheStatus() != DatasetCleanup::kIdle;
      drainWorkQueue();
      const size_t ran = testsupport::runUntilIdle();
      // Any work or busy sign starts the count again: rounds that go quiet, busy, quiet, quiet
      // give 1, 0, 1, 2 and end at the fourth.
      quiet = ran == 0 && !busy ? quiet + 1 : 0;
      if (quiet == 2) return;
      // Transfers take real time.
      if (ran == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ADD_FAILURE() << "the data chain did not settle";
  }

  static std::string Path(const std::string& fragment) { return DataManager::dataFolder() + fragment; }

  // Writes the manifest where the application keeps it and loads it.
  void InstallManifest(const manifest::Spec& description) {
    // The file has to be in place first, because loadDatasets reads the manifest from disk, and
    // the saved areas then get the very object the shell holds. A failed ASSERT leaves only this
    // helper, not the test that called it.
    ASSERT_TRUE(manifest::Write(DataManager::localManifest(), manifest::ManifestValue(description)));
    shell.loadDatasets();
    offline->setManifest(shell.current);
    ASSERT_TRUE(shell.current);
  }
  // Serves a manifest as the remote one.
  void ServeManifest(const manifest::Spec& description) {
    // This is the address the updater's callback gives, so calling it again with another
    // description makes a newer manifest appear to the next check.
    servers.server(kMain).route(
        "GET", "/manifest.json",
        testsupport::HttpResponse::json(200, *manifest::ManifestValue(description).toJSON(true)));
  }
  // The files of a map dataset's version: its index, tile map and the part files.
  static std::string Index(int cutZoom) {
    // Only the last of the four numbers varies: a cut zoom of 12 gives the line "0 0 0 12".
    return cutZoom == 0 ? "4 mbt .mbt\n0 0 0 0\n" : "4 mbt .mbt\n0 0 0 " + std::to_string(cutZoom) + "\n";
  }
  static std::string TileMapBytes(const std::vector<pmap::Entry>& entries) {
    // The writer needs a path, so the bytes take a detour through a temporary folder, which lives
    // until they have been read back.
    testsupport::TempDir dir;
    const std::string path = (dir.path() / "m.pmap.gz").string();
    EXPECT_TRUE(pmap::Write(path, entries));
    return testsupport::ReadFile(path);
  }
  static void WriteMapFiles(const std::string& name, uint32_t version, const std::string& index,
                            const std::vector<pmap::Entry>& entries) {
    // For the name "m" and version 3 the files are /m/3/multi/m.mcts and /m/3/multi/m.pmap.gz, and
    // the part files belong in the folder /m/3/multi/m. That folder is made empty; a test writes
    // the parts it wants to be present.
    const std::string base = "/" + name + "/" + std::to_string(version) + "/multi/" + name;
    testsupport::WriteFile(Path(base + ".mcts"), index);
    testsupport::WriteFile(Path(base + ".pmap.gz"), TileMapBytes(entries));
    std::filesystem::create_directories(Path(base));
  }
  // Optional datasets start switched off: their packages switch them on.
  void EnablePackages(const std::vector<std::string>& names) {
    for (const std::string& name : names) {
      std::shared_ptr<DataPackage> package = shell.current->packageWithName(name);
      ASSERT_TRUE(package) << name;
      package->setDisabled(false);
    }
  }
  // Records every dataset of the current manifest as installed in its present state.
  void RecordInstalled(const std::vector<std::string>& names) {
    // Handles just the names given, in their order, and stops at the first that the manifest lacks
    // or that refuses the record; those before it stay recorded. The base files have to be written
    // beforehand.
    for (const std::string& name : names) {
      std::shared_ptr<Dataset> dataset = shell.current->datasetWithName(name);
      ASSERT_TRUE(dataset) << name;
      ASSERT_TRUE(dataset->baseFilesInstalled()) << name;
      dataset->extendedFilesInstalled();
    }
  }
  // The same answer is registered for all servers, so a test need not know which one the manager
  // asks. A delay keeps a transfer open long enough to look at it or cancel it.
  void ServeData(const std::string& fragment, const std::string& body, double delay = 0) {
    testsupport::DataFragment answer;
    answer.body = body;
    answer.delay = delay;
    servers.serveEverywhere(fragment, answer);
  }

  // The servers and the shell are declared ahead of the chain, so they exist before the
  // constructor's body uses them and are destroyed after everything that refers to them.
  testsupport::DataServer servers;
  FakeDelegate shell;
  std::shared_ptr<DataDownloadManager> downloads;
  std::unique_ptr<DatasetCleanup> cleanup;
  std::unique_ptr<OfflineAreas> offline;
  std::unique_ptr<DatasetUpdates> updates;
};

}  // namespace datasetstest
