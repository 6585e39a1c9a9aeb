#include "app/datasets/OfflineAreas.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <memory>

#include "UpdatesTestSupport.h"
#include "app/datasets/MapCache.h"
#include "tests/support/VirtualClock.h"
#include "tools/mbt_writer/MBTWriter.h"

namespace {

namespace fs = std::filesystem;
using datasetstest::DataChainTest;

constexpr const char* kCountryKey = "[3,17,205]";
constexpr const char* kCityKey = "[3,17,300]";
const std::vector<tile_descriptor_t> kCountryTiles = {{2, 1, 1}, {2, 1, 2}, {2, 2, 2}};

std::string TileFragment(const tile_descriptor_t& tile) {
  return "/ov_hike/1/multi/ov_hike/" + std::to_string(tile.zoom) + "_" + std::to_string(tile.x) + "_" +
         std::to_string(tile.y) + ".mbt";
}

class OfflineAreasTest : public DataChainTest {
 protected:
  OfflineAreasTest() {
    // An optional hiking map cut into the sixteen tiles of zoom 2; the country's record
    // lists three of them.
    manifest::Spec description;
    description.averageTileSize = 1024;
    // The encyclopedia's one tile covers the world.
    description.datasets = {{"ov_hike", "mcts", "", 1, {"multi"}, {}}, {"ov_wiki", "mcts", "", 1, {"multi"}, {}}};
    description.packages = {{"osm", "Hiking", "", {"ov_hike"}}, {"wiki", "Wiki", "", {"ov_wiki"}}};
    WriteMapFiles("ov_hike", 1, Index(2), {{205, kCountryTiles, 3 * 1048576}});
    WriteMapFiles("ov_wiki", 1, Index(0), {});
    InstallManifest(description);
    EnablePackages({"osm", "wiki"});
    RecordInstalled({"ov_hike", "ov_wiki"});
    hike = std::dynamic_pointer_cast<MapDataset>(shell.current->datasetWithName("ov_hike"));
    const double quarter = 1073741824.0;
    shell.places = {{{3, 17, 205}, MapAreaPlace::kCountry, {}, "Utopia"},
                    // A city inside tile (2, 0, 0).
                    {{3, 17, 300}, MapAreaPlace::kCity, {{{10, 10}, {quarter / 2, quarter / 2}}}, "Town, UT"}};
    for (const tile_descriptor_t& tile : kCountryTiles) ServeData(TileFragment(tile), "tile");
  }

  std::shared_ptr<MapDataset> hike;
};

TEST_F(OfflineAreasTest, SavedCountryOnWiFiFetchesItsRecordedTilesAndCompletes) {
  mapcache::SetOptionsForKey({"osm"}, kCountryKey);
  offline->queueCacheCheck();
  Settle();
  EXPECT_EQ(mapcache::StatusForKey(kCountryKey), mapcache::kComplete);
  for (const tile_descriptor_t& tile : kCountryTiles) {
    EXPECT_TRUE(fs::exists(Path(TileFragment(tile))));
    EXPECT_EQ(servers.countRequests("/data" + TileFragment(tile)), 1u);
  }
  size_t tileRequests = 0;
  for (auto role : {testsupport::DataServerRole::Main, testsupport::DataServerRole::FirstMirror})
    for (const std::string& path : servers.requestLog(role)) tileRequests += path.ends_with(".mbt");
  EXPECT_EQ(tileRequests, kCountryTiles.size());
  EXPECT_EQ(shell.places_.started, 1);
  EXPECT_EQ(shell.places_.succeeded, 1);
  EXPECT_EQ(shell.tileChanges, 1);

  // Made pending again with every file present: nothing to fetch, completed, and the
  // tracker counts a cancelled download.
  offline->invalidateSavedMapData();
  Settle();
  EXPECT_EQ(mapcache::StatusForKey(kCountryKey), mapcache::kPending);
  offline->queueCacheCheck();
  Settle();
  EXPECT_EQ(mapcache::StatusForKey(kCountryKey), mapcache::kComplete);
  EXPECT_EQ(shell.places_.cancelled, 1);
  EXPECT_EQ(servers.countRequests("/data" + TileFragment(kCountryTiles[0])), 1u);
}

// A download the servers refused is tried again on its own once the retry's time has
// passed, again after each failure, until the files come; the failure is said once.
TEST_F(OfflineAreasTest, ARefusedAreaIsTriedAgainOnItsOwnUntilItsFilesCome) {
  testsupport::VirtualClock clock;
  testsupport::DataFragment refused;
  refused.status = 503;
  servers.serveEverywhere(TileFragment(kCountryTiles[0]), refused);
  mapcache::SetOptionsForKey({"osm"}, kCountryKey);
  offline->queueCacheCheck();
  Settle();
  EXPECT_EQ(mapcache::StatusForKey(kCountryKey), mapcache::kPending);
  EXPECT_EQ(shell.places_.failed, 1);
  // Still refused at the retry: not said again.
  clock.advance(OfflineAreas::kRetrySeconds);
  Settle();
  EXPECT_EQ(mapcache::StatusForKey(kCountryKey), mapcache::kPending);
  EXPECT_EQ(shell.places_.failed, 1);
  EXPECT_EQ(shell.places_.cancelled, 1);
  // Served: the next retry brings the file and completes the area.
  ServeData(TileFragment(kCountryTiles[0]), "tile");
  clock.advance(OfflineAreas::kRetrySeconds);
  Settle();
  EXPECT_EQ(mapcache::StatusForKey(kCountryKey), mapcache::kComplete);
  EXPECT_TRUE(fs::exists(Path(TileFragment(kCountryTiles[0]))));
  EXPECT_EQ(shell.places_.failed, 1);
  EXPECT_EQ(shell.places_.succeeded, 1);
}

TEST_F(OfflineAreasTest, OfflineCompletesOnlyWhenEveryFileExists) {
  shell.network = shell.wifi = false;
  mapcache::SetOptionsForKey({"osm"}, kCountryKey);
  for (size_t i = 0; i + 1 < kCountryTiles.size(); ++i)
    testsupport::WriteFile(Path(TileFragment(kCountryTiles[i])), "t");
  offline->queueCacheCheck();
  Settle();
  EXPECT_EQ(mapcache::StatusForKey(kCountryKey), mapcache::kPending);
  testsupport::WriteFile(Path(TileFragment(kCountryTiles.back())), "t");
  offline->queueCacheCheck();
  Settle();
  EXPECT_EQ(mapcache::StatusForKey(kCountryKey), mapcache::kComplete);
  EXPECT_TRUE(servers.requestLog(testsupport::DataServerRole::FirstMirror).empty());

  // Online without Wi-Fi, cellular downloads only with the setting.
  offline->invalidateSavedMapData();
  fs::remove(Path(TileFragment(kCountryTiles.back())));
  shell.network = true;
  offline->queueCacheCheck();
  Settle();
  EXPECT_EQ(mapcache::StatusForKey(kCountryKey), mapcache::kPending);
  shell.cellular = true;
  offline->queueCacheCheck();
  Settle();
  EXPECT_EQ(mapcache::StatusForKey(kCountryKey), mapcache::kComplete);
  EXPECT_EQ(servers.countRequests("/data" + TileFragment(kCountryTiles.back())), 1u);
  EXPECT_EQ(servers.countRequests("/data" + TileFragment(kCountryTiles.front())), 0u);
  // An area naming no map package has nothing to fetch and completes at once.
  mapcache::SetOptionsForKey({"nothing"}, "[3,17]");
  shell.places.push_back({{3, 17}, MapAreaPlace::kRegion, {}, "Region"});
  offline->queueCacheCheck();
  Settle();
  EXPECT_EQ(mapcache::StatusForKey("[3,17]"), mapcache::kComplete);
  // Keys that do not parse or name no place are passed over.
  mapcache::SetOptionsForKey({"osm"}, "[9,9]");
  mapcache::SetOptionsForKey({"osm"}, "not json");
  offline->queueCacheCheck();
  Settle();
  EXPECT_EQ(mapcache::StatusForKey("[9,9]"), mapcache::kPending);
  EXPECT_EQ(mapcache::StatusForKey("not json"), mapcache::kPending);
}

// Maps on the device without a download (a first launch's) are a complete area; dropping
// its package deletes the area's tiles but the one a saved city inside still wants, and
// nothing outside the area.
TEST_F(OfflineAreasTest, DroppedPackagesTakeTheAreasTilesThatNoOtherAreaWants) {
  const double quarter = 1073741824.0;
  shell.places.push_back({{3, 17, 301},
                          MapAreaPlace::kCity,
                          {{{quarter + 10, quarter + 10}, {quarter * 1.5, quarter * 1.5}}},
                          "Village, UT"});
  const tile_descriptor_t outside{2, 3, 3};
  for (const tile_descriptor_t& tile : kCountryTiles) testsupport::WriteFile(Path(TileFragment(tile)), "t");
  testsupport::WriteFile(Path(TileFragment(outside)), "t");
  mapcache::AddInstalledAreas({{kCountryKey, {"osm"}}, {"[3,17,301]", {"osm"}}});
  // An area that has an entry keeps it.
  mapcache::SetOptionsForKey({"osm"}, "[3,17,302]");
  mapcache::AddInstalledAreas({{"[3,17,302]", {"wiki"}}});
  EXPECT_EQ(mapcache::StatusForKey("[3,17,302]"), mapcache::kPending);
  EXPECT_EQ(mapcache::OptionsForKey("[3,17,302]"), std::vector<std::string>{"osm"});
  mapcache::SetStatusForKey(mapcache::kNone, "[3,17,302]");
  offline->queueCacheCheck();
  Settle();
  EXPECT_EQ(mapcache::StatusForKey(kCountryKey), mapcache::kComplete);
  EXPECT_TRUE(servers.requestLog(testsupport::DataServerRole::Main).empty());

  mapcache::SetStatusForKey(mapcache::kNone, kCountryKey);
  offline->removeMapDataForKey(kCountryKey, {"osm"});
  Settle();
  EXPECT_TRUE(fs::exists(Path(TileFragment(kCountryTiles[0]))));  // the village's
  EXPECT_FALSE(fs::exists(Path(TileFragment(kCountryTiles[1]))));
  EXPECT_FALSE(fs::exists(Path(TileFragment(kCountryTiles[2]))));
  EXPECT_TRUE(fs::exists(Path(TileFragment(outside))));
  EXPECT_EQ(shell.tileChanges, 1);

  // Dropped from the village too: its tile goes as well.
  mapcache::SetStatusForKey(mapcache::kNone, "[3,17,301]");
  offline->removeMapDataForKey("[3,17,301]", {"osm"});
  Settle();
  EXPECT_FALSE(fs::exists(Path(TileFragment(kCountryTiles[0]))));
  EXPECT_TRUE(fs::exists(Path(TileFragment(outside))));
}

TEST_F(OfflineAreasTest, Estimates) {
  const MapAreaPlace& country = shell.places[0];
  const MapAreaPlace& city = shell.places[1];
  EXPECT_EQ(offline->estimatePlaceSize(country, *hike), 3.0);
  EXPECT_EQ(offline->estimatePlaceSize(city, *hike), 1.0);  // one tile of a megabyte
  EXPECT_EQ(offline->estimateMapSizeForPlace(nullptr), 0);
  EXPECT_EQ(offline->estimateMapSizeForPlace(&country), 0);  // nothing saved for it
  mapcache::SetOptionsForKey({"osm", "unknown"}, kCountryKey);
  mapcache::SetOptionsForKey({"osm"}, kCityKey);
  EXPECT_EQ(offline->estimateMapSizeForPlace(&country), 3);
  EXPECT_EQ(offline->estimateUpdateSizeForDataset(hike), 4.0);
  EXPECT_EQ(offline->estimateUpdateSizeForDataset(nullptr), 0.0);
  // Wanted whole: every tile of the world.
  hike->setUserRequired(true);
  EXPECT_EQ(offline->estimateUpdateSizeForDataset(hike), 16.0);
}

TEST(OfflineAreasTiles, OverlapWithTheDataBoundsWrapsAroundTheWorld) {
  const double world = 4294967296.0;
  struct Case {
    tile_descriptor_t tile;
    Bounds2Cd bounds;
    bool overlaps;
  } cases[] = {
      {{2, 1, 1}, {{{0, 0}, {world - 1, world - 1}}}, true},
      {{2, 3, 0}, {{{0, 0}, {world / 4 - 1, world / 4 - 1}}}, false},
      // Bounds straddling the east edge: tile x = 0 lies beyond 2^32.
      {{2, 0, 0}, {{{world * 0.9, 0}, {world * 1.1, world / 4}}}, true},
      // Bounds reaching west of 0: the last column lies below them.
      {{2, 3, 0}, {{{-world * 0.1, 0}, {world * 0.1, world / 4}}}, true},
      {{2, 1, 0}, {{{world * 0.9, 0}, {world * 1.1, world / 4}}}, false},
      {{2, 0, 3}, {{{0, 0}, {world, world / 2}}}, false},
  };
  for (const Case& each : cases) {
    EXPECT_EQ(OfflineAreas::TileOverlapsBounds(each.tile, each.bounds), each.overlaps)
        << each.tile.zoom << "/" << each.tile.x << "/" << each.tile.y;
  }
}

TEST_F(OfflineAreasTest, OnDemandTileAndUnloadableTile) {
  const tile_descriptor_t tile = kCountryTiles[0];
  offline->downloadMapsForTile(tile, hike->provider().get());
  Settle();
  EXPECT_TRUE(fs::exists(Path(TileFragment(tile))));
  EXPECT_EQ(shell.contentUpdates, 1);
  // Outside the data bounds: not fetched.
  shell.dataBounds = Bounds2Cd{{{0, 0}, {100, 100}}};
  offline->downloadMapsForTile(kCountryTiles[1], hike->provider().get());
  Settle();
  EXPECT_FALSE(fs::exists(Path(TileFragment(kCountryTiles[1]))));
  // A failure is reported only offline.
  shell.dataBounds = Bounds2Cd{{{0, 0}, {4294967295.0, 4294967295.0}}};
  shell.network = false;
  offline->downloadMapsForTile({2, 3, 3}, hike->provider().get());
  Settle();
  EXPECT_EQ(shell.errors, std::vector<std::string>{"maps network"});

  EXPECT_EQ(offline->getDatasetForProvider(hike->provider().get()), hike);
  EXPECT_EQ(offline->getDatasetForProvider(nullptr), nullptr);
  // A contour provider's files stay; the container's unloadable tile goes.
  hike->provider()->kind = kProviderContour;
  offline->deleteMapsForTile(tile, hike->provider().get());
  EXPECT_TRUE(fs::exists(Path(TileFragment(tile))));
  hike->provider()->kind = kProviderMCTS;
  offline->deleteMapsForTile(tile, hike->provider().get());
  EXPECT_FALSE(fs::exists(Path(TileFragment(tile))));
}

// A tile that did not load goes only when its content is damaged: not while a download of
// it runs, and not when it loads now (the failure was a read error that has passed).
TEST_F(OfflineAreasTest, AnUnloadableTileIsDeletedOnlyForDamagedContent) {
  const tile_descriptor_t tile = kCountryTiles[0];
  const std::string path = Path(TileFragment(tile));
  // The server holds its answer, so the download is still running while the map view
  // reports the file the downloader is writing.
  ServeData(TileFragment(tile), "tile", 60);
  offline->downloadMapsForTile(tile, hike->provider().get());
  ASSERT_TRUE(testsupport::waitFor([&] { return downloads->isFragmentDownloading(TileFragment(tile)); }));
  testsupport::WriteFile(path, "half a tile");
  offline->deleteMapsForTile(tile, hike->provider().get());
  EXPECT_TRUE(fs::exists(path));
  downloads->cancelAllDownloads();
  ASSERT_TRUE(testsupport::waitFor([&] { return !downloads->isFragmentDownloading(TileFragment(tile)); }));
  Settle();

  mbt::Tile good;
  good.tile = tile;
  ASSERT_TRUE(mbt::WriteTileFiles(good, path, ""));
  offline->deleteMapsForTile(tile, hike->provider().get());
  EXPECT_TRUE(fs::exists(path));

  testsupport::WriteFile(path, "damaged");
  offline->deleteMapsForTile(tile, hike->provider().get());
  EXPECT_FALSE(fs::exists(path));
}

TEST_F(OfflineAreasTest, CleanupPassSparesSavedAreasAndStopsWithoutPlaces) {
  const uint64_t mb = 1048576;
  // 61 MB of cached tiles at zoom 5, newer than the saved country's three old tiles.
  for (int i = 0; i < 61; ++i)
    datasetstest::WriteTile(Path("/ov_hike/1/multi/ov_hike/5_" + std::to_string(i) + "_0.mbt"), mb, i * 60);
  for (const tile_descriptor_t& tile : kCountryTiles) datasetstest::WriteTile(Path(TileFragment(tile)), mb, 100000);
  mapcache::SetOptionsForKey({"osm"}, kCountryKey);
  mapcache::SetStatusForKey(mapcache::kComplete, kCountryKey);
  const std::string article = Path("/ov_wiki/1/multi/ov_wiki/0_0_0.mbt");
  datasetstest::WriteTile(article, mb, 200000);
  shell.wikiFavourites = {{2e9, 1e9}};

  // Without the places nothing can be told apart: nothing goes, the flag stays.
  shell.needsPass = true;
  shell.placesDatabase = false;
  cleanup->runMapDeletionCleanupPass();
  Settle();
  EXPECT_TRUE(shell.needsPass);
  EXPECT_TRUE(fs::exists(Path("/ov_hike/1/multi/ov_hike/5_60_0.mbt")));

  shell.placesDatabase = true;
  // Unmeasured: the trim must measure the maps again.
  shell.mapsDataSize = -1;
  cleanup->runMapDeletionCleanupPass();
  Settle();
  for (const tile_descriptor_t& tile : kCountryTiles) EXPECT_TRUE(fs::exists(Path(TileFragment(tile))));
  // The two oldest unprotected ones bring 61 MB below 60.
  EXPECT_FALSE(fs::exists(Path("/ov_hike/1/multi/ov_hike/5_60_0.mbt")));
  EXPECT_FALSE(fs::exists(Path("/ov_hike/1/multi/ov_hike/5_59_0.mbt")));
  EXPECT_TRUE(fs::exists(Path("/ov_hike/1/multi/ov_hike/5_58_0.mbt")));
  EXPECT_FALSE(shell.needsPass);
  // The tile maps the trim held are let go.
  EXPECT_FALSE(hike->isPMapLoaded());
  // What the maps take on disk once trimmed: the blocks of their files beside the required
  // maps', which are no cache.
  double onDisk = 0;
  for (const std::shared_ptr<Dataset>& dataset : shell.current->datasets()) {
    auto map = std::dynamic_pointer_cast<MapDataset>(dataset);
    if (!map || map->disabled() || map->kind() == Dataset::kRequired) continue;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(map->dataFolder(), error); !error && it != fs::end(it);
         it.increment(error)) {
      struct stat status {};
      if (it->is_regular_file() && !it->is_symlink() && ::lstat(it->path().c_str(), &status) == 0)
        onDisk += double(status.st_blocks) * 512;
    }
  }
  EXPECT_GT(onDisk, 0);
  EXPECT_EQ(shell.mapsDataSize, onDisk);

  EXPECT_TRUE(fs::exists(article));

  // Clearing removes all but the favourite encyclopedia place's tile, and that too once
  // it is no favourite.
  mapcache::SetStatusForKey(mapcache::kNone, kCountryKey);
  cleanup->clearMapCache();
  Settle();
  EXPECT_FALSE(fs::exists(Path(TileFragment(kCountryTiles[0]))));
  EXPECT_FALSE(fs::exists(Path("/ov_hike/1/multi/ov_hike/5_0_0.mbt")));
  EXPECT_TRUE(fs::exists(article));
  shell.wikiFavourites.clear();
  cleanup->clearMapCache();
  Settle();
  EXPECT_FALSE(fs::exists(article));
}

// A saved area whose place cannot be looked up (the places database no longer has it) may
// want any tile: dropping another area's package deletes none of its tiles, and the cache
// trim stops, its flag kept for a later pass. Once the place is known again both go on.
TEST_F(OfflineAreasTest, AnAreaWhosePlaceCannotBeToldKeepsEveryTile) {
  const uint64_t mb = 1048576;
  for (int i = 0; i < 61; ++i)
    datasetstest::WriteTile(Path("/ov_hike/1/multi/ov_hike/5_" + std::to_string(i) + "_0.mbt"), mb, i * 60);
  for (const tile_descriptor_t& tile : kCountryTiles) testsupport::WriteFile(Path(TileFragment(tile)), "t");
  // A town inside the country's tile (2, 1, 2), once its place is known.
  const double quarter = 1073741824.0;
  const MapAreaPlace unknown{
      {3, 17, 999}, MapAreaPlace::kCity, {{{quarter + 10, 2 * quarter + 10}, {quarter * 1.5, quarter * 2.5}}}, "Lost"};
  mapcache::AddInstalledAreas({{kCountryKey, {"osm"}}, {"[3,17,999]", {"osm"}}});
  mapcache::SetStatusForKey(mapcache::kNone, kCountryKey);
  offline->removeMapDataForKey(kCountryKey, {"osm"});
  Settle();
  for (const tile_descriptor_t& tile : kCountryTiles) EXPECT_TRUE(fs::exists(Path(TileFragment(tile))));
  EXPECT_EQ(shell.tileChanges, 0);

  shell.needsPass = true;
  cleanup->runMapDeletionCleanupPass();
  Settle();
  EXPECT_TRUE(shell.needsPass);
  EXPECT_TRUE(fs::exists(Path("/ov_hike/1/multi/ov_hike/5_60_0.mbt")));

  // Told again: what the area does not want goes.
  shell.places.push_back(unknown);
  cleanup->runMapDeletionCleanupPass();
  Settle();
  EXPECT_FALSE(shell.needsPass);
  EXPECT_FALSE(fs::exists(Path("/ov_hike/1/multi/ov_hike/5_60_0.mbt")));
  mapcache::AddInstalledAreas({{kCountryKey, {"osm"}}});
  mapcache::SetStatusForKey(mapcache::kNone, kCountryKey);
  offline->removeMapDataForKey(kCountryKey, {"osm"});
  Settle();
  EXPECT_TRUE(fs::exists(Path(TileFragment(kCountryTiles[1]))));  // the town's
  EXPECT_FALSE(fs::exists(Path(TileFragment(kCountryTiles[0]))));
  EXPECT_FALSE(fs::exists(Path(TileFragment(kCountryTiles[2]))));
}

// Going away on the main thread while a main-thread step of its own is queued behind the
// process queue: the step is skipped rather than each thread waiting for the other.
TEST_F(OfflineAreasTest, DestroyedWithAMainThreadStepQueued) {
  updates.reset();
  shell.updates = nullptr;
  mapcache::SetOptionsForKey({"osm"}, kCountryKey);
  mapcache::SetStatusForKey(mapcache::kComplete, kCountryKey);
  offline->invalidateSavedMapData();
  offline.reset();
  shell.offline = nullptr;
  testsupport::runUntilIdle();
  EXPECT_EQ(mapcache::StatusForKey(kCountryKey), mapcache::kComplete);

  // While alive the step runs.
  offline = std::make_unique<OfflineAreas>(shell, *cleanup, downloads);
  offline->invalidateSavedMapData();
  Settle();
  EXPECT_EQ(mapcache::StatusForKey(kCountryKey), mapcache::kPending);
}

}  // namespace
