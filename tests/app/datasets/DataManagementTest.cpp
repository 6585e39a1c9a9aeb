/*
 * Checks how an installed data folder becomes what the map is given: providers, bounds,
 * stylesheet, text filters and languages, and then the elevation and road queries that read the
 * loaded data. FakeShell takes the place of the app and records what DataManagement hands over.
 * The fixture copies the sample folder into a sandbox and marks its datasets installed; a test may
 * alter manifest or files, then calls loadDatasets() and reads the shell. The map language table
 * is shared by the whole process, so tests that fill it empty it again.
 */
#include "app/datasets/DataManagement.h"

#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/base/DAVived.h"
#include "app/datasets/DataManifest.h"
#include "app/datasets/MapDataset.h"
#include "base/Sprite.h"
#include "data/DataTileCache.h"
#include "data/Director.h"
#include "data/Filter.h"
#include "data/FilterParser.h"
#include "data/MapLanguageKeyTable.h"
#include "data/MapObjects.h"
#include "data/MetadataLoader.h"
#include "data/MetadataSet.h"
#include "data/RasterMapData.h"
#include "platform/ns/Log.h"
#include "platform/ns/NotificationCenter.h"
#include "style/Stylesheet.h"
#include "tests/app/datasets/DatasetsTestSupport.h"
#include "tools/manifest_writer/ManifestWriter.h"
#include "tools/sample_data/SampleData.h"

namespace {

namespace fs = std::filesystem;

// Setters keep the last value, while counters and the event list record calls. Some fields start
// out as "stale" so that a test can tell a value that was cleared from one that was never touched.
class FakeShell : public DataManagementShell {
 public:
  // Passing null frees the stylesheet still held. A virtual call in a destructor runs this class's
  // own version, so the cleanup below is the one that is used.
  ~FakeShell() override { setMapStylesheet(nullptr); }

  std::string primaryMapLanguage() const override { return primary; }
  std::string secondaryMapLanguage() const override { return secondary; }
  void redrawMap() override { ++redraws; }
  std::string activeActivity() const override { return activity; }
  void setActiveActivity(const std::string& name) override { activity = name; }
  void setMapProviders(std::vector<RefPtr<DataProvider>> list) override { providers = std::move(list); }
  // The shell owns the stylesheet it is given and frees the one before it.
  void setMapStylesheet(stylesheet_t* next) override {
    if (stylesheet) {
      // No renderer took the sprites, so they are ours to destroy.
      for (auto& [name, sprite] : stylesheet->sprites) delete sprite;
      // Emptied before the stylesheet is freed, so that no pointer to a deleted sprite is left in
      // it.
      stylesheet->sprites.clear();
      FreeStylesheet(stylesheet);
    }
    stylesheet = next;
  }
  float mapContentScale() const override { return 2; }
  void setMapTextFilters(std::optional<std::string> way, std::optional<std::string> poi) override {
    wayFilter = std::move(way);
    poiFilter = std::move(poi);
  }
  void registerMapFonts(const std::vector<std::string>& paths) override { fonts = paths; }
  void setMapUseProperRenderingOrder(bool proper) override { properOrder = proper; }
  void setMapBoundingBox(const Bounds2Cd& box) override { bounds = box; }
  void setMapZoomRange(int low, int high) override {
    minZoom = low;
    maxZoom = high;
  }
  void setMapNeedsDisplay() override { ++displays; }
  double mapScale() const override { return scale; }
  uint32_t mapZoomLevel() const override { return zoom; }
  // The cache is what the test put in it; other tiles load on the spot.
  RefPtr<MapData> mapTileData(const TileID& tile, bool cacheOnly) override {
    // The cache is searched in order and the first match wins. A tile loaded on a miss is not
    // added, so a cache-only request for it keeps returning null until the test itself puts it in.
    for (const RefPtr<MapData>& data : cache)
      if (tile.Matches(*data)) return data;
    return cacheOnly ? nullptr : tile.provider->LoadTile(tile.tile);
  }
  bool locationEnabled() const override { return location; }
  void setLocationEnabled(bool enabled) override { location = enabled; }
  Vec2Cd currentLocationVec() const override { return position; }
  void releaseListingMapObjects() override { events.push_back("release"); }
  void restoreListingMapObjects() override { events.push_back("restore"); }

  std::string primary = "name", secondary = "name";
  std::string activity;
  int redraws = 0, displays = 0;
  std::vector<RefPtr<DataProvider>> providers{RefPtr<DataProvider>(new DataProvider("stale"))};
  stylesheet_t* stylesheet = nullptr;
  std::optional<std::string> wayFilter = "stale", poiFilter = "stale";
  std::vector<std::string> fonts;
  bool properOrder = false;
  std::optional<Bounds2Cd> bounds;
  // -1 stands for a range that was never set.
  int minZoom = -1, maxZoom = -1;
  bool location = false;
  Vec2Cd position{};
  std::vector<std::string> events;
  // The defaults fit the pair the road test uses: 16 at zoom 20 doubles with each level down and
  // gives 1024 at zoom 14, as 16 * 2^6 = 1024.
  double scale = 16;
  uint32_t zoom = 20;
  std::vector<RefPtr<MapData>> cache;
};

// The built sample data folder, installed: every dataset switched on and recorded at its
// version.
class LoadDatasetsTest : public datasetstest::ContentKindsTest {
 protected:
  LoadDatasetsTest() {
    // Set before the folder is installed, so messages from the installation are caught too. The
    // sink refers to this object, which is why the destructor puts the previous one back.
    logSink_ = ns::Log::setSink([this](std::string_view text) { log.emplace_back(text); });
    fs::copy(SAMPLE_DATA_FOLDER, DataManager::dataFolder(),
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    installAll();
  }
  ~LoadDatasetsTest() override { ns::Log::setSink(logSink_); }

  // Does nothing when there is no manifest. Tests call it again after changing the folder, so that
  // renamed datasets are switched on and recorded as well.
  void installAll() {
    if (std::shared_ptr<DataManifest> manifest = DataManifest::standardManifest()) {
      for (const std::shared_ptr<Dataset>& dataset : manifest->datasets()) {
        dataset->setDisabled(false);
        dataset->baseFilesInstalled();
      }
    }
  }

  static ns::Value readManifest() {
    std::ifstream in(DataManager::localManifest());
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Text that does not parse, including that of a file that could not be opened, gives a default
    // Value and no exception.
    std::optional<ns::Value> json = ns::Value::fromJSON(text);
    return json ? *json : ns::Value();
  }

  // Gives a map dataset of the installed folder another name: its manifest entry, the
  // names it is listed under, its folder and its files.
  static void renameMap(const std::string& from, const std::string& to) {
    ns::Value json = readManifest();
    std::string text = *json.toJSON();
    // The quotes are part of the search, so "ov_dem" does not match inside "ov_dem_contour". After
    // each replacement the search goes on behind the new text: 8 characters become 12 for
    // "ov_dem_low", and moving on by 12 keeps the new name from being searched again.
    for (size_t at = 0; (at = text.find('"' + from + '"', at)) != std::string::npos; at += to.size() + 2)
      text.replace(at, from.size() + 2, '"' + to + '"');
    json = *ns::Value::fromJSON(text);
    // A failed ASSERT leaves this helper but not the test that called it.
    ASSERT_TRUE(manifest::Write(DataManager::localManifest(), json));
    const fs::path root = DataManager::dataFolder();
    fs::rename(root / from, root / to);
    // The parent folder already has its new name here, while the files in it still have the old
    // one; the empty suffix covers the entry that bears the bare name.
    const fs::path version = root / to / "1" / "en";
    for (const char* suffix : {".mcts", ".pmap.gz", ""}) fs::rename(version / (from + suffix), version / (to + suffix));
  }

  // Rewrites the installed manifest's package to hold only the named datasets.
  void narrowPackage(const std::vector<std::string>& names) {
    std::optional<ns::Value> json = readManifest();
    ns::Value::Array list;
    for (const std::string& name : names) list.emplace_back(name);
    // A reference into the parsed manifest, so the assignment below changes the document that is
    // then written. Only the first package is narrowed.
    ns::Value& package = json->asDictionary()->at("packages").asArray()->front();
    (*package.asDictionary())["datasets"] = ns::Value(std::move(list));
    ASSERT_TRUE(manifest::Write(DataManager::localManifest(), *json));
  }

  std::vector<std::string> log;
  FakeShell shell;

 private:
  ns::Log::Sink logSink_;
};

// Gives null both for an unknown name and for a dataset that has no provider type, since the cast
// of a null pointer is null too.
RefPtr<DataProvider> ProviderOf(const DataManagement& management, const std::string& name) {
  auto dataset = std::dynamic_pointer_cast<ProviderDataset>(management.manifest()->datasetWithName(name));
  return dataset ? dataset->provider() : RefPtr<DataProvider>();
}

TEST_F(LoadDatasetsTest, SampleFolderGivesTheActivitysProvidersBoundsAndStyle) {
  // ov_city and the elevation maps are left out of the package, so the test can tell the providers
  // the package requires from those the activity merely shows.
  narrowPackage({"osm", "osm.standard", "monaco_base", "places"});
  int invalidations = 0;
  // The callback refers to locals of this test, so it is removed as soon as the load is over.
  auto token = ns::NotificationCenter::defaultCenter().addObserver(kUpdateInvalidatedDataNotification, {},
                                                                   [&](const ns::Notification&) {
                                                                     // Observers run before anything is torn down.
                                                                     EXPECT_FALSE(shell.providers.empty());
                                                                     ++invalidations;
                                                                   });
  DataManagement management(shell);
  ASSERT_TRUE(management.loadDatasets());
  ns::NotificationCenter::defaultCenter().removeObserver(token);
  EXPECT_EQ(invalidations, 1);
  EXPECT_EQ(shell.activity, sampledata::kActivityName);  // the unset setting fell back
  EXPECT_EQ(shell.events, (std::vector<std::string>{"release", "restore"}));

  // The order counts, as the lists are compared whole. ov_dem has a provider as well, checked
  // further down, but is not among those handed to the map.
  std::vector<RefPtr<DataProvider>> expected;
  for (const char* name : {"monaco_base", "ov_city", "ov_dem_contour"}) {
    expected.push_back(ProviderOf(management, name));
    ASSERT_TRUE(expected.back()) << name;
  }
  EXPECT_EQ(shell.providers, expected);
  // Only the required package's providers are always fetched.
  EXPECT_EQ(ProviderOf(management, "monaco_base")->required.load(), 1);
  for (const char* name : {"ov_city", "ov_dem", "ov_dem_contour"})
    EXPECT_EQ(ProviderOf(management, name)->required.load(), 0) << name;

  const DataPackage& package = *management.manifest()->packageWithName(sampledata::kPackageName);
  // Stops the test here if no box was set, since the optional is dereferenced next.
  ASSERT_TRUE(shell.bounds);
  EXPECT_EQ(shell.bounds->min(), package.bounds().min());
  EXPECT_EQ(shell.bounds->max(), package.bounds().max());
  EXPECT_LT(package.bounds().min().x, package.bounds().max().x);
  EXPECT_EQ(shell.minZoom, sampledata::kMinZoom);
  EXPECT_EQ(shell.maxZoom, sampledata::kMaxZoom);

  ASSERT_NE(shell.stylesheet, nullptr);
  EXPECT_EQ(shell.wayFilter, "[name] or [ref]");
  EXPECT_EQ(shell.poiFilter, "[place] or [scalerank]");
  EXPECT_EQ(shell.displays, 1);
  EXPECT_NE(management.osmMetadata(), nullptr);
  // The metadata is also registered under its name, and both ways must lead to the same object.
  EXPECT_EQ(management.osmMetadata(), FindMetadataSet("osm"));
  ASSERT_NE(management.placesDataset(), nullptr);
  EXPECT_EQ(management.placesDataset()->name(), sampledata::kPlacesName);
  // The sample travel guide comes with the folder.
  EXPECT_TRUE(management.guidesInstalled());
  // The stylesheet brought the map languages with it.
  EXPECT_FALSE(MapLanguageKeyTable()->empty());
  SetMapLanguageKeyTable({});
  // A clean load logs nothing. The message is built only when the check fails, and then there is a
  // first line to show.
  EXPECT_TRUE(log.empty()) << log.front();
}

// A folder's modes hold for this thread while it exists, also when the tests run as root:
// the override of file permissions leaves the thread's effective capabilities.
class FolderModesHold {
 public:
  FolderModesHold() {
    // If the capabilities cannot be read, nothing is changed and restore_ stays false, so the
    // destructor leaves the thread alone.
    if (syscall(SYS_capget, &header_, saved_) != 0) return;
    // Version 3 of the interface splits the capabilities into two 32-bit halves; CAP_DAC_OVERRIDE
    // is number 1 and so lies in the first.
    __user_cap_data_struct reduced[2] = {saved_[0], saved_[1]};
    // Just the effective bit is cleared. The permitted set keeps it, which is what allows the
    // destructor to raise it again.
    reduced[0].effective &= ~(1u << CAP_DAC_OVERRIDE);
    restore_ = syscall(SYS_capset, &header_, reduced) == 0;
  }
  ~FolderModesHold() {
    if (restore_) syscall(SYS_capset, &header_, saved_);
  }
  FolderModesHold(const FolderModesHold&) = delete;
  FolderModesHold& operator=(const FolderModesHold&) = delete;

 private:
  // Process id 0 means the calling thread, so the load must run on the thread that created this
  // object.
  __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct saved_[2] = {};
  bool restore_ = false;
};

// The parameter says whether the folder lets its files be deleted.
class CorruptMapTest : public LoadDatasetsTest, public testing::WithParamInterface<bool> {};

// A corrupt map file is deleted and fetched again; the log says whether it went, and when
// it could not go, where it is and why. Not installed either way: the next update
// fetches it over.
TEST_P(CorruptMapTest, IsDeletedAndFetchedAgain) {
  // The manifest and its provider are released at the end of the block, before the file is
  // overwritten, and only the path is kept.
  std::string index;
  {
    std::shared_ptr<DataManifest> manifest = DataManifest::standardManifest();
    auto dem = std::dynamic_pointer_cast<MapDataset>(manifest->datasetWithName("ov_dem"));
    ASSERT_TRUE(dem && dem->provider());
    index = dem->provider()->path;
  }
  ASSERT_TRUE(fs::is_regular_file(index));
  // The stream is a temporary, so the file is written and closed by the end of this statement.
  std::ofstream(index, std::ios::trunc) << "not a tile container";
  const fs::path folder = fs::path(index).parent_path();
  const bool removable = GetParam();
  // Deleting a file takes write permission on its folder and not on the file, so the folder is
  // what gets changed.
  if (!removable) fs::permissions(folder, fs::perms::owner_write, fs::perm_options::remove);

  DataManagement management(shell);
  {
    const FolderModesHold modesHold;
    EXPECT_TRUE(management.loadDatasets());
  }
  // Given back right after the load, so that the sandbox can be removed even if a later check
  // fails.
  fs::permissions(folder, fs::perms::owner_write, fs::perm_options::add);
  EXPECT_EQ(fs::exists(index), !removable);
  const std::string said = removable
                               ? "Warning: May have become corrupt during download, DELETED IT!"
                               : "Warning: May have become corrupt during download, but could not delete it: " + index +
                                     ": " + std::strerror(EACCES);
  // Comparing the whole log also shows that no other dataset was reported.
  EXPECT_EQ(log, (std::vector<std::string>{"Warning: Unloadable MCTS: ov_dem", said}));
  // No longer counted as installed, so the next update pass downloads it again.
  EXPECT_FALSE(management.manifest()->datasetWithName("ov_dem")->isInstalled());
  // A freshly read manifest looks at the disk again. This is limited to the first case, because in
  // the other the file is still in its place.
  if (removable) {
    EXPECT_FALSE(DataManifest::standardManifest()->datasetWithName("ov_dem")->isAvailable());
  }
  EXPECT_TRUE(DataManifest::standardManifest()->datasetWithName("monaco_base")->isAvailable());
  EXPECT_NE(shell.stylesheet, nullptr);
  SetMapLanguageKeyTable({});
}

// Bool() yields false and true; the function turns them into readable test names.
INSTANTIATE_TEST_SUITE_P(RemovableOrNot, CorruptMapTest, testing::Bool(), [](const testing::TestParamInfo<bool>& info) {
  return info.param ? "Removable" : "InAFolderThatCannotBeWritten";
});

// Without a manifest the load gives up early, but it must still clear what an earlier load left in
// the shell and pair each release with a restore.
TEST_F(LoadDatasetsTest, EarlyStopStillRestoresTheListings) {
  fs::remove(DataManager::localManifest());
  DataManagement management(shell);
  EXPECT_FALSE(management.loadDatasets());
  EXPECT_EQ(shell.events, (std::vector<std::string>{"release", "restore"}));
  EXPECT_TRUE(shell.providers.empty());
  EXPECT_EQ(shell.stylesheet, nullptr);
  EXPECT_FALSE(shell.wayFilter);
  EXPECT_FALSE(shell.poiFilter);
}

TEST_F(LoadDatasetsTest, LocationOutsideThePackageIsSwitchedOff) {
  const Bounds2Cd bounds = DataManifest::standardManifest()->packageWithName(sampledata::kPackageName)->bounds();
  const Vec2Cd centre = (bounds.min() + bounds.max()) * 0.5;
  // 2^32 map units are one full turn around the world, so a position shifted by that much east or
  // west is the same place and has to count as inside.
  constexpr double kWorld = 4294967296.0;
  struct Case {
    const char* what;
    Vec2Cd position;
    bool stays;
  };
  // The maximum corner belongs to the package, and a single unit beyond an edge is already
  // outside.
  const std::vector<Case> cases = {
      {"inside", centre, true},
      {"a world west", {centre.x - kWorld, centre.y}, true},
      {"a world east", {centre.x + kWorld, centre.y}, true},
      {"on the corner", bounds.max(), true},
      {"east of it", {bounds.max().x + 1, centre.y}, false},
      {"south of it", {centre.x, bounds.min().y - 1}, false},
  };
  // The shell is reused, so location is switched on again for each case; otherwise one refused
  // position would decide the ones after it.
  for (const Case& each : cases) {
    SCOPED_TRACE(each.what);
    shell.location = true;
    shell.position = each.position;
    DataManagement management(shell);
    EXPECT_TRUE(management.loadDatasets());
    EXPECT_EQ(shell.location, each.stays);
  }
  SetMapLanguageKeyTable({});
}

TEST(DataManagementTest, MapLanguagesBuildTheNameEntry) {
  MetadataSet* schema = LoadMetadataSet(std::string(ORVANTA_SOURCE_DIR) + "/resources/metadata/osm.json");
  ASSERT_NE(schema, nullptr);
  auto id = [&](const char* key) { return schema->FindKey(key); };
  ASSERT_NE(id("name:de"), 0);
  struct Case {
    std::string primary, secondary;
    std::vector<const char*> keys;
  };
  // The lists show the order: primary, secondary, then English and the plain name, with no key
  // twice. A secondary of "name" therefore moves it ahead of English, a primary unknown to the
  // schema is dropped, and English with no secondary puts int_name before the plain name.
  const std::vector<Case> cases = {
      {"name:de", "name", {"name:de", "name", "name:en"}},
      {"name:de", "name:fr", {"name:de", "name:fr", "name:en", "name"}},
      {"name:en", "", {"name:en", "int_name", "name"}},
      {"name:xx", "name:de", {"name:de", "name:en", "name"}},
  };
  FakeShell shell;
  DataManagement management(shell);
  // A made-up entry goes in first, so that the empty table below shows it was cleared and not
  // simply never filled.
  SetMapLanguageKeyTable({{7, {1}}});
  management.activateMapLanguages();
  EXPECT_TRUE(MapLanguageKeyTable()->empty());  // no schema yet
  management.setOsmMetadata(schema);
  for (const Case& each : cases) {
    SCOPED_TRACE(each.primary + " / " + each.secondary);
    shell.primary = each.primary;
    shell.secondary = each.secondary;
    management.activateMapLanguages();
    std::vector<uint16_t> expected;
    for (const char* key : each.keys) expected.push_back(id(key));
    ASSERT_EQ(MapLanguageKeyTable()->size(), 1u);
    EXPECT_EQ(MapLanguageKeyTable()->at(id("name")), expected);
  }
  // The call without a schema redraws too, so the four cases make five redraws.
  EXPECT_EQ(shell.redraws, 1 + static_cast<int>(cases.size()));
  SetMapLanguageKeyTable({});
  EXPECT_FALSE(management.guidesInstalled());
}

TEST_F(LoadDatasetsTest, ElevationComesFromTheDetailedRasterThenTheCoarseOne) {
  DataManagement management(shell);
  ASSERT_TRUE(management.loadDatasets());
  SetMapLanguageKeyTable({});
  const Bounds2Cd bounds = management.manifest()->packageWithName(sampledata::kPackageName)->bounds();
  const Vec2Cd centre = (bounds.min() + bounds.max()) * 0.5;
  RefPtr<DataProvider> dem = ProviderOf(management, "ov_dem");
  ASSERT_TRUE(dem);
  // The expected height is read straight from the tile, without the query under test.
  RefPtr<MapData> tile = dem->LoadTile(dem->TileAtPoint({uint32_t(centre.x), uint32_t(centre.y)}));
  ASSERT_TRUE(tile && tile->kind == kMapDataRaster);
  const double expected = static_cast<const RasterMapData*>(tile.get())->ElevationAt(centre.x, centre.y);
  // NaN equals nothing, itself included, so a missing height has to be caught here and not in the
  // comparisons.
  ASSERT_TRUE(std::isfinite(expected));

  // The first flag allows an approximate answer and the second restricts the query to cached
  // tiles.
  EXPECT_EQ(management.elevationAtLoc(centre, false, false), expected);
  // The elevation seam answers through the same query.
  EXPECT_EQ(DAVived::elevationAtLocAllowApproximationCacheOnly(centre, true, false), expected);
  // Cache only: nothing loads until the tile is in the map view's cache.
  EXPECT_TRUE(std::isnan(management.elevationAtLoc(centre, true, true)));
  shell.cache.push_back(tile);
  EXPECT_EQ(management.elevationAtLoc(centre, false, true), expected);
  // Outside every tile, with no coarse dataset, nobody knows.
  EXPECT_TRUE(std::isnan(management.elevationAtLoc({1e6, 1e6}, true, false)));
  // The cached tile comes from the detailed map and would otherwise still be at hand for the next
  // part.
  shell.cache.clear();

  // With only the coarse dataset, its answer counts only when approximation is allowed.
  renameMap("ov_dem", "ov_dem_low");
  installAll();
  ASSERT_TRUE(management.loadDatasets());
  SetMapLanguageKeyTable({});
  ASSERT_TRUE(ProviderOf(management, "ov_dem_low"));
  EXPECT_TRUE(std::isnan(management.elevationAtLoc(centre, false, false)));
  EXPECT_EQ(management.elevationAtLoc(centre, true, false), expected);
}

TEST_F(LoadDatasetsTest, RoadQuerySnapsWithinTheSearchWindow) {
  DataManagement management(shell);
  Vec2Ci point{100, 100};
  // Without data the query reports failure and leaves the point as it was.
  EXPECT_FALSE(management.findClosestPointOnRoad(&point));  // nothing loaded yet
  EXPECT_EQ(point, (Vec2Ci{100, 100}));

  // The road query reads the city-level map.
  installAll();
  ASSERT_TRUE(management.loadDatasets());
  SetMapLanguageKeyTable({});
  RefPtr<DataProvider> city = ProviderOf(management, "ov_city");
  ASSERT_TRUE(city);
  const data_source_t* streets = find_ds("osm_street");
  ASSERT_NE(streets, nullptr);
  // Parsed after the load, since the filter looks up its keys in the metadata that the load
  // provides.
  RefPtr<Filter> roads = ParseFilter("[highway]", management.osmMetadata());
  ASSERT_TRUE(roads);

  // A road vertex near the middle of the sample.
  const Bounds2Cd bounds = management.manifest()->packageWithName(sampledata::kPackageName)->bounds();
  const Vec2Cd centre = (bounds.min() + bounds.max()) * 0.5;
  RefPtr<VectorMapData> tile = city->LoadVectorTile(city->TileAtPoint({uint32_t(centre.x), uint32_t(centre.y)}));
  ASSERT_TRUE(tile);
  const map_obj_list_t* list = tile->lists[streets->id];
  ASSERT_NE(list, nullptr);
  std::optional<Vec2Ci> vertex;
  // Takes the first matching way with at least two points and uses its middle vertex: with 5
  // points that is index 2.
  for (uint32_t i = 0; i < list->count && !vertex; ++i) {
    const auto* way = static_cast<const way_t*>(list->objects[i]);
    if (way->layout == 0 && way->path.count > 1 && roads->Match(way, 1)) vertex = way->path.points[way->path.count / 2];
  }
  ASSERT_TRUE(vertex);

  shell.zoom = 14;
  shell.scale = 1024;
  // At a scale of 1024 map units per point, 3 * 1024 units put the start three points east of a
  // known road vertex.
  const Vec2Ci off{vertex->x + 3 * 1024, vertex->y};
  struct Case {
    const char* what;
    uint32_t zoom;
    double scale;
    bool snaps;
  };
  // The provider's tiles start at zoom 10 here: the query's own minimum, 7, is not enough.
  city->minZoom = 10;
  // The scale is the same throughout, so zoom alone decides: 5 lies below the provider's minimum
  // of 10 and finds nothing, while 12 still does.
  const std::vector<Case> cases = {
      {"three points away", 14, 1024, true},
      {"map at zoom 5", 5, 1024, false},
      {"map at zoom 12", 12, 1024, true},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.what);
    shell.zoom = each.zoom;
    shell.scale = each.scale;
    const Vec2Ci start = off;
    Vec2Ci moved = start;
    EXPECT_EQ(management.findClosestPointOnRoad(&moved), each.snaps);
    if (!each.snaps) {
      // A failed query must not move the caller's point.
      EXPECT_EQ(moved, start);
      continue;
    }
    // Converted before subtracting, so the difference of two large coordinates cannot overflow an
    // int.
    const double dx = double(moved.x) - start.x, dy = double(moved.y) - start.y;
    EXPECT_GT(std::hypot(dx, dy), 0);
    // The known vertex is 3072 units away, so the closest road point can be nearer but not
    // farther; the extra unit allows for rounding to whole coordinates.
    EXPECT_LE(std::hypot(dx, dy), 3 * 1024 + 1);
  }
}

}  // namespace
