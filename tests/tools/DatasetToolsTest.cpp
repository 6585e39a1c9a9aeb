// The dataset converters as a user runs them: what they leave on disk when they succeed,
// fail, are refused or are stopped midway.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "base/WorldCoordinates.h"
#include "data/Director.h"
#include "data/MapData.h"
#include "data/MetadataLoader.h"
#include "data/mcts/MCTSDataProvider.h"
#include "tests/support/Patience.h"
#include "tests/support/TempDir.h"
#include "tests/tools/ToolRunner.h"
#include "tools/mcts_index/DatasetFolder.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ReadFile;
using testsupport::RunTool;
using testsupport::ToolResult;
using testsupport::WriteFile;

const std::string kMonaco = ORVANTA_SOURCE_DIR "/resources/sample-data/osrm_monaco.osm.pbf";

// A café, a park and a road in Monaco: kept by the application's schema.
constexpr char kSmallOsm[] = R"(<osm version="0.6">
  <node id="1" lat="43.7310" lon="7.4200"><tag k="amenity" v="cafe"/><tag k="name" v="Café"/></node>
  <node id="2" lat="43.7300" lon="7.4190"/>
  <node id="3" lat="43.7320" lon="7.4190"/>
  <node id="4" lat="43.7320" lon="7.4210"/>
  <node id="5" lat="43.7300" lon="7.4210"/>
  <way id="1"><nd ref="2"/><nd ref="3"/><nd ref="4"/><nd ref="5"/><nd ref="2"/><tag k="leisure" v="park"/></way>
  <way id="2"><nd ref="2"/><nd ref="4"/><tag k="highway" v="residential"/></way>
</osm>)";

// Counts the direct entries whose name ends in the suffix; an empty suffix matches every name. A
// folder that does not exist gives 0 instead of an exception, which lets a test poll a folder a
// tool has yet to create.
size_t CountFiles(const fs::path& folder, const std::string& suffix = {}) {
  size_t n = 0;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    const std::string name = entry.path().filename().string();
    if (name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) ++n;
  }
  return n;
}

// Each test gets its own temporary folder with the small input in it, while the schema is loaded
// once and shared by the suite.
class DatasetToolsTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    director_init();
    schema_ = LoadMetadataSet(ORVANTA_SOURCE_DIR "/resources/metadata/osm.json");
  }

  void SetUp() override {
    // A schema that failed to load is caught here, before a test hands the null pointer to a
    // provider.
    ASSERT_NE(schema_, nullptr);
    input_ = dir_.file("small.osm");
    WriteFile(input_, kSmallOsm);
    // Only named, not created: the first run in a test has to cope with a missing output folder.
    out_ = dir_.file("maps");
  }

  // Fixes the dataset's name, so the tests find the index at out_/set.mcts, the tiles in out_/set
  // and unfinished work in out_/.set.partial.
  ToolResult Osm(std::vector<std::string> args) {
    args.insert(args.begin(), {"--name", "set"});
    return RunTool(OSM2MCTS_PATH, args);
  }

  // Every tile the index lists is there and loads; how many there are (-1 when the
  // index does not load).
  int LoadDataset(const std::string& index) {
    RefPtr<MCTSDataProvider> provider(new MCTSDataProvider(index));
    provider->metadata = schema_;
    if (!provider->Open()) return -1;
    int tiles = 0;
    // The callback returns false to keep the enumeration going, and the bounds run to 2^32 - 1 on
    // both axes to take in the whole world. The checks inside are EXPECT because an ASSERT returns
    // void, which a lambda returning bool cannot do.
    provider->EnumerateTilesInBounds(
        [&](tile_descriptor_t tile) {
          EXPECT_TRUE(provider->HasTile(tile)) << tile.zoom << "/" << tile.x << "/" << tile.y;
          RefPtr<MapData> data = provider->LoadTile(tile);
          EXPECT_TRUE(data) << tile.zoom << "/" << tile.x << "/" << tile.y;
          ++tiles;
          return false;
        },
        Bounds2Cd{{{0, 0}, {4294967295.0, 4294967295.0}}});
    return tiles;
  }

  static MetadataSet* schema_;
  testsupport::TempDir dir_;
  std::string input_, out_;
};
MetadataSet* DatasetToolsTest::schema_ = nullptr;

TEST_F(DatasetToolsTest, ConvertsWithTheBundledSchemaAndReportsItsFiles) {
  // A tile at zoom 14 is 360 / 16384, about 0.022 degrees wide. The park is 0.002 degrees wide and
  // the café and the road lie within its extent, so one tile with three objects is expected.
  ToolResult r = Osm({"--zoom", "14", input_, out_});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(LoadDataset(out_ + "/set.mcts"), 1);
  EXPECT_TRUE(mcts::IsToolDataset(out_ + "/set"));
  // No object has an aux value, so the dataset has no aux-features part at all.
  EXPECT_EQ(ReadFile(out_ + "/set.mcts").rfind("4 mbt .mbt mbt_geom .mgt.gz\n", 0), 0u);
  EXPECT_EQ(CountFiles(out_ + "/set", ".mat.gz"), 0u);
  // Tile, geometry, marker and index.
  EXPECT_NE(r.out.find("set: 1 tiles, 3 objects"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\n4 files, "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(" on disk\n"), std::string::npos);
  // Plain progress lines, no bar, when the output is not a terminal.
  EXPECT_NE(r.out.find("reading " + input_ + "\n"), std::string::npos);
  EXPECT_NE(r.out.find("zoom 14: 1 tiles, 3 objects\n"), std::string::npos);
  EXPECT_EQ(r.out.find('\r'), std::string::npos);
}

TEST_F(DatasetToolsTest, AuxValuesGiveEveryTileItsAuxFile) {
  // The reader asks every tile for every part the index names.
  std::string osm = kSmallOsm;
  // A replace of length 0 inserts the tag in front of the café's name. This description is the one
  // aux value in the input.
  osm.replace(osm.find("<tag k=\"name\""), 0, "<tag k=\"description\" v=\"A long text\"/>");
  // The bench lies 0.18 degrees east of the café, about eight tiles at zoom 14, so it gets a tile
  // of its own in which no object has an aux value.
  osm.replace(osm.find("</osm>"), 0,
              "<node id=\"9\" lat=\"43.80\" lon=\"7.60\"><tag k=\"amenity\" v=\"bench\"/></node>");
  WriteFile(input_, osm);
  ToolResult r = Osm({"--zoom", "14", input_, out_});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(ReadFile(out_ + "/set.mcts").find("mbt_aux .mat.gz"), std::string::npos);
  // Two, although only the café's tile has an aux value to store: the bench's tile must have its
  // file as well, or the reader would fail on it.
  EXPECT_EQ(CountFiles(out_ + "/set", ".mat.gz"), 2u);
  EXPECT_EQ(LoadDataset(out_ + "/set.mcts"), 2);
}

TEST_F(DatasetToolsTest, ForeignOutputIsLeftAloneUnlessForced) {
  struct Case {
    const char* what;
    std::vector<std::string> files;  // under the output folder
  };
  // Three ways the target can be taken: a folder without the tools' marker, a plain file where the
  // folder should go, and an index that stands alone.
  const Case cases[] = {
      {"an unrelated folder of that name", {"set/notes.txt", "set/photos/1.jpg"}},
      {"a file of that name", {"set"}},
      {"an index without a dataset of these tools", {"set.mcts"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Starts each case from nothing, as the forced run of the case before leaves a dataset that
    // would be replaced without --force.
    fs::remove_all(out_);
    for (const std::string& f : c.files) WriteFile(out_ + "/" + f, "keep me");
    ToolResult r = Osm({input_, out_});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("not replacing it (give --force"), std::string::npos) << r.err;
    for (const std::string& f : c.files) EXPECT_EQ(ReadFile(out_ + "/" + f), "keep me");
    // A refused run must not leave its working folder behind either.
    EXPECT_FALSE(fs::exists(out_ + "/.set.partial"));

    r = Osm({"--force", input_, out_});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(LoadDataset(out_ + "/set.mcts"), 1);
    EXPECT_TRUE(mcts::IsToolDataset(out_ + "/set"));
  }
  // A dataset these tools made is replaced without being forced.
  ToolResult r = Osm({"--zoom", "12", input_, out_});
  EXPECT_EQ(r.status, 0) << r.err;
  // Looks for an index line that opens with the new zoom, as a status of 0 alone would not show
  // that the old index was replaced.
  EXPECT_NE(ReadFile(out_ + "/set.mcts").find("\n12 "), std::string::npos);

  fs::remove_all(out_);
  WriteFile(out_ + "/hills/readme.txt", "keep me");
  // Eight bytes make a 2 by 2 grid of two-byte samples, each 0x0101 = 257 in either byte order.
  WriteFile(dir_.file("grid.raw"), std::string(8, '\x01'));
  const std::vector<std::string> args = {"--name", "hills", "--raw",     dir_.file("grid.raw"),
                                         "2",      "2",     "7,43,8,44", out_};
  ToolResult e = RunTool(ELEVATION2MCTS_PATH, args);
  EXPECT_EQ(e.status, 1);
  EXPECT_NE(e.err.find("not replacing it (give --force"), std::string::npos) << e.err;
  EXPECT_EQ(ReadFile(out_ + "/hills/readme.txt"), "keep me");
  std::vector<std::string> forced = args;
  forced.insert(forced.begin(), "--force");
  e = RunTool(ELEVATION2MCTS_PATH, forced);
  EXPECT_EQ(e.status, 0) << e.err;
  EXPECT_GT(LoadDataset(out_ + "/hills.mcts"), 0);
  // Forcing replaces the folder as a whole; files that were in it are not mixed with the new
  // tiles.
  EXPECT_FALSE(fs::exists(out_ + "/hills/readme.txt"));
}

TEST_F(DatasetToolsTest, FailedRunLeavesTheOldDatasetWhole) {
  ASSERT_EQ(Osm({"--zoom", "14", input_, out_}).status, 0);
  const std::string index = ReadFile(out_ + "/set.mcts");
  // One run fails on reading its input, the other on counting its tiles. At zoom 20 a tile is
  // about 0.00034 degrees wide, so the park alone covers some 6 columns by 8 rows, well over the
  // limit of 10.
  const std::vector<std::vector<std::string>> failing = {
      {"--zoom", "14", dir_.file("missing.osm"), out_},     // unreadable input
      {"--zoom", "20", "--max-tiles", "10", input_, out_},  // above the tile limit
  };
  for (const auto& args : failing) {
    ToolResult r = Osm(args);
    EXPECT_EQ(r.status, 1);
    // Compared byte for byte, so an index rewritten with other contents is noticed even if it
    // still loads.
    EXPECT_EQ(ReadFile(out_ + "/set.mcts"), index);
    EXPECT_EQ(LoadDataset(out_ + "/set.mcts"), 1);
    EXPECT_FALSE(fs::exists(out_ + "/.set.partial"));
  }
}

TEST_F(DatasetToolsTest, KilledMidwayTheOldDatasetStillLoads) {
  ASSERT_EQ(Osm({"--zoom", "14", input_, out_}).status, 0);
  const std::string index = ReadFile(out_ + "/set.mcts");
  // The tool's logs go to a folder of their own, apart from the output folder under test.
  testsupport::TempDir logs;
  {
    // Monaco at zoom 18 takes a while: thousands of tiles.
    testsupport::RunningTool tool(OSM2MCTS_PATH, {"--name", "set", "--zoom", "18", kMonaco, out_},
                                  logs.path().string());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(testsupport::kPatience);
    // Twenty tiles in the working folder show that writing has begun, with thousands still to
    // come. The count is 0 until the folder appears, and the deadline keeps a stuck tool from
    // blocking the test for ever.
    while (CountFiles(out_ + "/.set.partial", ".mbt") < 20 && std::chrono::steady_clock::now() < deadline) {
      // The message, and with it Wait(), is evaluated only when the assertion fails, that is once
      // the tool has ended, so it does not hold up the loop.
      ASSERT_TRUE(tool.Running()) << "finished before it could be stopped: " << tool.Wait().err;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Checked again after the loop, since a tool that finished in the meantime would have replaced
    // the old dataset and the checks below would test nothing.
    ASSERT_TRUE(tool.Running());
    tool.Kill();
  }
  EXPECT_EQ(ReadFile(out_ + "/set.mcts"), index);
  EXPECT_EQ(LoadDataset(out_ + "/set.mcts"), 1);
  // The next run clears what the stopped one left.
  ToolResult r = Osm({"--zoom", "15", input_, out_});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(fs::exists(out_ + "/.set.partial"));
  EXPECT_EQ(LoadDataset(out_ + "/set.mcts"), 2);  // the park straddles two tiles at zoom 15
}

TEST_F(DatasetToolsTest, TileExplosionIsRefusedBeforeAnythingIsWritten) {
  ToolResult r = Osm({"--zoom", "24", kMonaco, out_});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("tiles at zoom 24, more than the limit of 1000000; choose a lower --zoom, or raise the limit "
                       "with --max-tiles"),
            std::string::npos)
      << r.err;
  // Neither the tile folder nor the index may exist: the refusal has to come from the count,
  // before any output.
  EXPECT_FALSE(fs::exists(out_ + "/set"));
  EXPECT_FALSE(fs::exists(out_ + "/set.mcts"));

  // A way from Monaco to the far side of the world: a tiny file, a world of tiles.
  WriteFile(input_, R"(<osm version="0.6">
  <node id="1" lat="43.73" lon="7.42"/><node id="2" lat="-43" lon="-170"/>
  <way id="1"><nd ref="1"/><nd ref="2"/><tag k="highway" v="primary"/></way></osm>)");
  r = Osm({"--zoom", "16", input_, out_});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("more than the limit"), std::string::npos) << r.err;
  // The limit is the user's to raise.
  r = Osm({"--zoom", "4", "--max-tiles", "200", input_, out_});
  EXPECT_EQ(r.status, 0) << r.err;
  // The two zooms lie on either side of the limit. The box around the way is 9 by 6 = 54 tiles at
  // zoom 4, under 200, and 33 by 18 = 594 at zoom 6.
  r = Osm({"--zoom", "6", "--max-tiles", "200", input_, out_});
  EXPECT_EQ(r.status, 1);

  // Dense tiles cut deeper and deeper: the park and the road share every tile they
  // cross, so a limit of one object a tile would cut down to zoom 31.
  WriteFile(input_, kSmallOsm);
  r = Osm({"--zoom", "14", "--max-zoom", "31", "--max-objects", "1", "--max-tiles", "100", input_, out_});
  EXPECT_EQ(r.status, 1);
  // Matched only up to the zoom the message names, so the test does not fix how deep the cutting
  // gets before it passes 100 tiles.
  EXPECT_NE(r.err.find("cutting dense tiles down to zoom "), std::string::npos) << r.err;

  // Elevation: a one-degree grid at zoom 24 touches billions of tiles.
  std::string samples(2 * 4 * 4, '\0');
  WriteFile(dir_.file("grid.raw"), samples);
  // At zoom 24 one degree of longitude is 16777216 / 360, about 46,600 columns of tiles. The size
  // of the grid, 4 by 4 samples, has no bearing on that.
  ToolResult e = RunTool(ELEVATION2MCTS_PATH, {"--name", "hills", "--zoom", "24", "--raw", dir_.file("grid.raw"), "4",
                                               "4", "7,43,8,44", out_});
  EXPECT_EQ(e.status, 1);
  EXPECT_NE(e.err.find("tiles at zoom 24, more than the limit"), std::string::npos) << e.err;
  EXPECT_FALSE(fs::exists(out_ + "/hills"));
}

TEST_F(DatasetToolsTest, InputTheSchemaKeepsNothingOfFailsUnlessEmptyIsAllowed) {
  struct Case {
    const char* osm;
    const char* says;
  };
  // The two inputs are empty in different ways and must be told apart: the first has nodes but no
  // tag the schema keeps, the second has no objects at all.
  const Case cases[] = {
      {R"(<osm version="0.6"><node id="1" lat="43.73" lon="7.42"><tag k="fixme" v="x"/></node>
          <node id="2" lat="43.74" lon="7.42"/></osm>)",
       "the tag schema keeps nothing of"},
      {R"(<osm version="0.6"></osm>)", "holds no OpenStreetMap objects"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says);
    fs::remove_all(out_);
    WriteFile(input_, c.osm);
    ToolResult r = Osm({input_, out_});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    // Both messages must also name the option that lets such an input through.
    EXPECT_NE(r.err.find("--allow-empty"), std::string::npos);
    EXPECT_FALSE(fs::exists(out_ + "/set.mcts"));

    r = Osm({"--allow-empty", input_, out_});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadFile(out_ + "/set.mcts"), "4 mbt .mbt\n0 0 0 -1\n");
    // 0 and not -1: an empty dataset still has an index that opens, it just lists no tile to load.
    EXPECT_EQ(LoadDataset(out_ + "/set.mcts"), 0);
  }
  // Elevation grids without a single sample of data.
  std::string noData;
  // The length is given because the first byte is zero and would otherwise end the string. Read
  // low byte first, each pair is 0x8000, or -32768, which marks a sample without data.
  for (int i = 0; i < 16; ++i) noData += std::string("\x00\x80", 2);
  WriteFile(dir_.file("void.raw"), noData);
  const std::vector<std::string> args = {"--name", "void", "--raw", dir_.file("void.raw"), "4", "4", "7,43,8,44", out_};
  ToolResult e = RunTool(ELEVATION2MCTS_PATH, args);
  EXPECT_EQ(e.status, 1);
  EXPECT_NE(e.err.find("no sample of the grids has data"), std::string::npos) << e.err;
  // The same arguments with one option added, so the change of outcome can come from that option
  // alone.
  std::vector<std::string> allowed = args;
  allowed.insert(allowed.begin(), "--allow-empty");
  EXPECT_EQ(RunTool(ELEVATION2MCTS_PATH, allowed).status, 0);
}

TEST_F(DatasetToolsTest, ElevationDatasetReportsItsFilesAndLoads) {
  std::string samples;
  // Sixteen samples from 0 to 150 in steps of 10, low byte first. Values above 127 do not fit a
  // signed char but keep their bits: 150 is stored as 0x96. The braces build a string of two
  // characters, the zero included.
  for (int i = 0; i < 16; ++i) samples += std::string{static_cast<char>(i * 10), 0};
  WriteFile(dir_.file("grid.raw"), samples);
  ToolResult e = RunTool(ELEVATION2MCTS_PATH, {"--name", "hills", "--zoom", "8", "--size", "16", "--raw",
                                               dir_.file("grid.raw"), "4", "4", "7,43,8,44", out_});
  ASSERT_EQ(e.status, 0) << e.err;
  const int tiles = LoadDataset(out_ + "/hills.mcts");
  EXPECT_GT(tiles, 0);
  // The tile count comes from reading the dataset back, so the tool's report is held against the
  // disk and not against a fixed number. An elevation tile is a single file; the other two are the
  // marker and the index.
  EXPECT_NE(e.out.find("hills: " + std::to_string(tiles) + " tiles; " + std::to_string(tiles + 2) + " files, "),
            std::string::npos)
      << e.out;
  EXPECT_TRUE(mcts::IsToolDataset(out_ + "/hills"));
}

TEST_F(DatasetToolsTest, PartsOfAnAreaInsideItsHolesAreLeftOut) {
  // A meadow 1 degree a side with a hole that leaves a rim of 0.05 degrees: at zoom 10
  // (0.35 degrees a tile) the tiles in the middle lie wholly inside the hole.
  WriteFile(input_, R"(<osm version="0.6">
  <node id="1" lat="43.0" lon="7.0"/><node id="2" lat="43.0" lon="8.0"/>
  <node id="3" lat="44.0" lon="8.0"/><node id="4" lat="44.0" lon="7.0"/>
  <node id="5" lat="43.05" lon="7.05"/><node id="6" lat="43.05" lon="7.95"/>
  <node id="7" lat="43.95" lon="7.95"/><node id="8" lat="43.95" lon="7.05"/>
  <way id="1"><nd ref="1"/><nd ref="2"/><nd ref="3"/><nd ref="4"/><nd ref="1"/></way>
  <way id="2"><nd ref="5"/><nd ref="6"/><nd ref="7"/><nd ref="8"/><nd ref="5"/></way>
  <relation id="1"><member type="way" ref="1" role="outer"/><member type="way" ref="2" role="inner"/>
    <tag k="type" v="multipolygon"/><tag k="landuse" v="meadow"/></relation>
</osm>)");
  ToolResult r = Osm({"--zoom", "10", input_, out_});
  ASSERT_EQ(r.status, 0) << r.err;
  RefPtr<MCTSDataProvider> provider(new MCTSDataProvider(out_ + "/set.mcts"));
  provider->metadata = schema_;
  ASSERT_TRUE(provider->Open());
  // The middle of the meadow has no tile; its rim has.
  EXPECT_EQ(provider->TileAtPoint(LonLatToWorldCi(7.5, 43.5)).zoom, UINT32_MAX);
  // Longitude 7.01 is in the rim, between the outer edge at 7.0 and the hole's edge at 7.05. The
  // tile around 7.5 spans about 7.38 to 7.73, well inside the hole, which runs from 7.05 to 7.95.
  const tile_descriptor_t rim = provider->TileAtPoint(LonLatToWorldCi(7.01, 43.5));
  // An ASSERT, as without a tile there is nothing for LoadTile to load.
  ASSERT_EQ(rim.zoom, 10u);
  EXPECT_TRUE(provider->LoadTile(rim));
  // Every tile written holds the meadow.
  const int tiles = LoadDataset(out_ + "/set.mcts");
  // The meadow is the only tagged object, so it counts once for each tile it is in. A tile written
  // without it would make the objects fewer than the tiles.
  EXPECT_NE(r.out.find("set: " + std::to_string(tiles) + " tiles, " + std::to_string(tiles) + " objects"),
            std::string::npos)
      << r.out;
}

}  // namespace
