/*
 * Tests how the text of a tile index is parsed and how the tile pyramid is then walked. The first
 * tests call MCTSIndex::Parse directly and look at version, suffixes and stored tiles. The later
 * ones go through IndexedProvider, which writes the text to a file and opens it, and then find
 * tiles by point or by box. Results are compared as "zoom/x/y" strings, so the order of
 * enumeration is checked too. LogLines collects log messages through a global pointer, so two of
 * them must not be alive at once.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/Logging.h"
#include "data/mcts/MCTSDataProvider.h"
#include "data/mcts/MCTSIndex.h"
#include "tests/support/TempDir.h"

namespace {

// The log handler is a plain function and cannot carry an object, so it finds its target here. Set
// only while a LogLines lives.
std::vector<std::string>* g_lines = nullptr;

// Uses the pointer without a test, so it may be installed only while g_lines is set.
void Capture(const logging::LogEntry& entry) { g_lines->push_back(entry.text()); }

// The WARNING lines logged while it lives.
class LogLines {
 public:
  LogLines() {
    // The pointer is set before the handler is installed, and the destructor goes the other way
    // round, so that Capture does not meet a null pointer.
    g_lines = &lines;
    logging::SetLogHandler(Capture);
  }
  ~LogLines() {
    logging::SetLogHandler(nullptr);
    g_lines = nullptr;
  }
  bool Has(const std::string& text) const {
    for (const std::string& line : lines)
      if (line.find(text) != std::string::npos) return true;
    return false;
  }
  std::vector<std::string> lines;
};

// This is 2^32 - 1, so the box ends inside the last tile at any zoom used here.
constexpr double kMaxWorldCoordinate = 4294967295.0;
const Bounds2Cd kWholeWorld{{{0, 0}, {kMaxWorldCoordinate, kMaxWorldCoordinate}}};

// A provider over an index with the given text (no tile files).
class IndexedProvider {
 public:
  explicit IndexedProvider(const std::string& text) {
    testsupport::WriteFile(dir_.file("set.mcts"), text);
    provider_ = new MCTSDataProvider(dir_.file("set.mcts"));
    // The result is kept instead of asserted, since some tests need an index that fails to open.
    opened_ = provider_->Open();
  }
  // With this, provider->X() reaches the data provider, while provider.X() calls the helpers of
  // this class.
  MCTSDataProvider* operator->() const { return provider_.get(); }
  bool opened() const { return opened_; }

  std::vector<tile_descriptor_t> Enumerate(const Bounds2Cd& box,
                                           const std::function<bool(tile_descriptor_t)>& stop = nullptr) const {
    std::vector<tile_descriptor_t> tiles;
    provider_->EnumerateTilesInBounds(
        [&](tile_descriptor_t tile) {
          // The tile is recorded before stop is asked, so the tile that ends a walk still appears
          // in the result. Without a stop function the walk runs to its end.
          tiles.push_back(tile);
          return stop ? stop(tile) : false;
        },
        box);
    return tiles;
  }

 private:
  testsupport::TempDir dir_;
  RefPtr<MCTSDataProvider> provider_;
  bool opened_ = false;
};

std::string Text(const std::vector<tile_descriptor_t>& tiles) {
  std::string text;
  for (const tile_descriptor_t& t : tiles) {
    // The signed cast prints the zoom 0xffffffff, which stands for no tile, as -1.
    text += (text.empty() ? "" : " ") + std::to_string(static_cast<int32_t>(t.zoom)) + "/" + std::to_string(t.x) + "/" +
            std::to_string(t.y);
  }
  return text;
}

std::string Text(const tile_descriptor_t& tile) { return Text(std::vector<tile_descriptor_t>{tile}); }

// World point in the middle of a tile.
Vec2Ci Centre(uint32_t zoom, uint32_t x, uint32_t y) {
  // Needs 64 bits: at zoom 0 the span is 2^32. At zoom 5 it is 134217728, so the centre of column
  // 10 lies at 1342177280 + 67108864 = 1409286144.
  uint64_t span = uint64_t{1} << (32 - zoom);
  return {static_cast<uint32_t>(x * span + span / 2), static_cast<uint32_t>(y * span + span / 2)};
}

// Version 4 names its parts in pairs. Versions 1 to 3 give a single suffix, for the vector part,
// and the version itself adds the rest: 3 brings .mat.gz for aux, 2 brings .mgt.gz for geometry,
// and 1 adds nothing.
TEST(MCTSIndex, VersionLinesSetThePartSuffixes) {
  struct Case {
    const char* text;
    int32_t version;
    const char* mbt;
    const char* aux;
    const char* geometry;
    const char* raster;
  } cases[] = {
      {"4 mbt .mbt\n", 4, ".mbt", "", "", ""},
      {"4 mbt .mbt mbt_aux .mat.gz mbt_geom .mgt.gz raster .gfwx", 4, ".mbt", ".mat.gz", ".mgt.gz", ".gfwx"},
      // Unknown names are skipped; a name without its suffix ends the line.
      {"4 pdf .pdf raster .gfwx mbt", 4, "", "", "", ".gfwx"},
      {"4", 4, "", "", "", ""},
      {"3 .mbt", 3, ".mbt", ".mat.gz", "", ""},
      {"2 .mbt.gz", 2, ".mbt.gz", "", ".mgt.gz", ""},
      {"1 .mbt\n0 0 0 3\n", 1, ".mbt", "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // A new index per case, so a suffix left from the case before cannot hide a missing one.
    MCTSIndex index;
    ASSERT_TRUE(index.Parse(c.text));
    EXPECT_EQ(index.version, c.version);
    EXPECT_EQ(index.suffixes[kMCTSPartMBT], c.mbt);
    EXPECT_EQ(index.suffixes[kMCTSPartAux], c.aux);
    EXPECT_EQ(index.suffixes[kMCTSPartGeometry], c.geometry);
    EXPECT_EQ(index.suffixes[kMCTSPartRaster], c.raster);
  }
}

// Every block has its own LogLines, so a message from one refusal cannot satisfy the check of the
// next.
TEST(MCTSIndex, RefusesUnsupportedVersionsAndBadLines) {
  {
    LogLines log;
    MCTSIndex index;
    EXPECT_FALSE(index.Parse("7 mbt .mbt\n"));
    EXPECT_TRUE(log.Has("Unsupported MCTS format version"));
    EXPECT_EQ(index.version, 0);
  }
  {
    LogLines log;
    MCTSIndex index;
    EXPECT_FALSE(index.Parse(""));
    EXPECT_TRUE(log.Has("Unsupported MCTS format version"));
  }
  {
    // A version 1 to 3 line needs its word; no message.
    LogLines log;
    MCTSIndex index;
    EXPECT_FALSE(index.Parse("3\n"));
    EXPECT_TRUE(log.lines.empty());
  }
  // In turn: a word where a number belongs, a blank line between good ones, a line of two numbers,
  // and a cut too large for 32 bits. The first two come after a valid tile line, which must be
  // dropped as well.
  for (const char* text : {"4 mbt .mbt\n0 0 0 2\nfive 1 1\n", "4 mbt .mbt\n0 0 0 2\n\n2 1 1 -1\n", "4 mbt .mbt\n2 1\n",
                           "4 mbt .mbt\n2 1 1 99999999999\n"}) {
    SCOPED_TRACE(text);
    LogLines log;
    MCTSIndex index;
    EXPECT_FALSE(index.Parse(text));
    EXPECT_TRUE(log.Has("MCTS unable to parse line: ")) << (log.lines.empty() ? "" : log.lines[0]);
    // A failed load leaves nothing half read.
    EXPECT_EQ(index.version, 0);
    EXPECT_TRUE(index.tiles.empty());
    EXPECT_EQ(index.suffixes[kMCTSPartMBT], "");
  }
}

TEST(MCTSIndex, TileLinesAreReadLikeScanf) {
  MCTSIndex index;
  // Three numbers cut to the next zoom; a repeated tile keeps its last value; x and y are
  // looked up under the zoom's mask; %i reads hex; the text may end without a newline.
  ASSERT_TRUE(index.Parse("4 mbt .mbt\n5 10 12\n5 10 13 6\n5 10 13 -1\n2 5 1 0\n3 0x2 1 -1"));
  ASSERT_NE(index.Find({5, 10, 12}), nullptr);
  // The line "5 10 12" has no fourth number, so the cut becomes 5 + 1 = 6.
  EXPECT_EQ(*index.Find({5, 10, 12}), 6);
  EXPECT_EQ(*index.Find({5, 10, 13}), -1);
  // Written as "2 5 1 0": at zoom 2 the mask is 3, and 5 & 3 = 1.
  ASSERT_NE(index.Find({2, 1, 1}), nullptr);
  EXPECT_EQ(*index.Find({2, 1, 1}), 0);
  EXPECT_EQ(*index.Find({3, 2, 1}), -1);
  // A tile without a line of its own gives a null pointer, which differs from a stored 0 or -1.
  EXPECT_EQ(index.Find({5, 11, 12}), nullptr);
}

// Cuts that do not lead deeper, or lead beyond zoom 31, would send the walks down the
// pyramid round forever.
TEST(MCTSIndex, RegressionRefusesCutsThatDoNotDescend) {
  // In turn: a cut equal to the zoom, one above it, a negative other than -1, one past 31, three
  // numbers at zoom 31, which would mean 32, and a negative zoom.
  for (const char* line : {"3 1 1 3", "3 1 1 2", "0 0 0 -2", "5 1 1 32", "31 0 0", "-1 0 0 4"}) {
    SCOPED_TRACE(line);
    LogLines log;
    IndexedProvider provider(std::string("4 mbt .mbt\n") + line + "\n");
    EXPECT_FALSE(provider.opened());
    EXPECT_TRUE(log.Has(std::string("MCTS unable to parse line: ") + line));
    // The empty index answers at once: the one world tile.
    EXPECT_EQ(Text(provider->TileAtPoint({123, 456})), "0/0/0");
    EXPECT_EQ(Text(provider.Enumerate(kWholeWorld)), "0/0/0");
    EXPECT_FALSE(provider->HasTile({0, 0, 0}));
  }
  // The deepest cut still accepted. At zoom 30 a tile spans 4 units, so 21 falls into column 5,
  // which is cut further to zoom 31. There the span is 2, and 21 / 2 gives 10.
  IndexedProvider deepest("4 mbt .mbt\n0 0 0 30\n30 5 5 31\n");
  EXPECT_TRUE(deepest.opened());
  EXPECT_EQ(Text(deepest->TileAtPoint({21, 21})), "31/10/10");
}

TEST(MCTSIndex, DataTilesAtZoomTwo) {
  IndexedProvider provider("4 mbt .mbt\n0 0 0 2\n");
  ASSERT_TRUE(provider.opened());
  EXPECT_EQ(Text(provider->TileAtPoint({0, 0})), "2/0/0");
  EXPECT_EQ(Text(provider->TileAtPoint({0xffffffffu, 0xffffffffu})), "2/3/3");
  // A zoom 2 tile spans 0x40000000 units. The x value is the first coordinate of column 1 and the
  // y value the last of row 0, so this pins the boundary from both sides.
  EXPECT_EQ(Text(provider->TileAtPoint({0x40000000u, 0x3fffffffu})), "2/1/0");
  std::vector<tile_descriptor_t> tiles = provider.Enumerate(kWholeWorld);
  EXPECT_EQ(Text(tiles),
            "2/0/0 2/1/0 2/2/0 2/3/0 2/0/1 2/1/1 2/2/1 2/3/1 2/0/2 2/1/2 2/2/2 2/3/2 2/0/3 2/1/3 2/2/3 2/3/3");
  EXPECT_EQ(provider->CountTilesInBounds(kWholeWorld), 16u);
}

TEST(MCTSIndex, ThreeNumbersCutOneZoomDeeper) {
  IndexedProvider three("4 mbt .mbt\n0 0 0 5\n5 10 12\n");
  IndexedProvider four("4 mbt .mbt\n0 0 0 5\n5 10 12 6\n");
  // Two points lie inside the cut tile 5/10/12, whose children are columns 20 and 21 and rows 24
  // and 25. The third lies in its neighbour, which stays at zoom 5.
  for (Vec2Ci p : {Centre(6, 20, 24), Centre(6, 21, 25), Centre(5, 11, 12)}) {
    EXPECT_EQ(Text(three->TileAtPoint(p)), Text(four->TileAtPoint(p)));
  }
  EXPECT_EQ(Text(three->TileAtPoint(Centre(6, 21, 25))), "6/21/25");
  // Exactly tile 5/10/12, as 134217728 = 2^27 is the span at zoom 5. The - 1 matters: 11 * 2^27 is
  // already the first coordinate of column 11.
  Bounds2Cd box{{{10 * 134217728.0, 12 * 134217728.0}, {11 * 134217728.0 - 1, 13 * 134217728.0 - 1}}};
  EXPECT_EQ(Text(three.Enumerate(box)), "6/20/24 6/21/24 6/20/25 6/21/25");
  EXPECT_EQ(Text(three.Enumerate(box)), Text(four.Enumerate(box)));
}

TEST(MCTSIndex, NoDataHidesTheSubtree) {
  IndexedProvider provider("4 mbt .mbt\n0 0 0 5\n5 10 12 -1\n");
  // A cut of -1 marks the tile as having no data, and a point in it gets the zoom that stands for
  // no tile.
  EXPECT_EQ(provider->TileAtPoint(Centre(5, 10, 12)).zoom, 0xffffffffu);
  EXPECT_EQ(Text(provider->TileAtPoint(Centre(5, 11, 12))), "5/11/12");
  // The three tiles around it are enumerated, the hidden one is not.
  Bounds2Cd box{{{10 * 134217728.0, 12 * 134217728.0}, {12 * 134217728.0 - 1, 14 * 134217728.0 - 1}}};
  EXPECT_EQ(Text(provider.Enumerate(box)), "5/11/12 5/10/13 5/11/13");
}

TEST(MCTSIndex, EnumerationFoldsTilesBeyondTheEdge) {
  IndexedProvider provider("4 mbt .mbt\n0 0 0 2\n");
  // The box reaches 10 units past the left edge, into column -1, which folds to -1 & 3 = 3. It is
  // still visited first, so 2/3/0 comes before 2/0/0.
  EXPECT_EQ(Text(provider.Enumerate({{{-10, 5}, {10, 6}}})), "2/3/0 2/0/0");
  // An empty box gives nothing.
  EXPECT_EQ(Text(provider.Enumerate({{{10, 5}, {-10, 6}}})), "");
}

TEST(MCTSIndex, StoppingEndsOnlyTheLevelOfTheCallback) {
  // Tile 1/0/0 is cut again, so the walk has zoom 2 tiles nested in a zoom 1 level.
  IndexedProvider provider("4 mbt .mbt\n0 0 0 1\n1 0 0 2\n");
  std::vector<tile_descriptor_t> tiles =
      provider.Enumerate(kWholeWorld, [](tile_descriptor_t tile) { return tile.zoom == 2; });
  // Stopping at 2/0/0 skips its three siblings, but the level above goes on with 1/1/0.
  EXPECT_EQ(Text(tiles), "2/0/0 1/1/0 1/0/1 1/1/1");
  tiles = provider.Enumerate(kWholeWorld, [](tile_descriptor_t) { return true; });
  // With a callback that stops at once, 2/0/0 ends the inner level and 1/1/0 then ends the outer
  // one.
  EXPECT_EQ(Text(tiles), "2/0/0 1/1/0");
}

}  // namespace
