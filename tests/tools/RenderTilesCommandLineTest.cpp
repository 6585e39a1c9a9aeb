// render_tiles as a user meets it first: its help, one line and status 2 for a command
// line it cannot use, a stop before any work when a slip of --zoom or --bbox asks for more
// tiles than the limit, and a damaged tile file named on the standard error with status 1
// while the rest of the picture is still drawn.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "data/mcts/MCTSDataProvider.h"
#include "tests/support/PngImage.h"
#include "tests/support/TempDir.h"
#include "tests/tools/ToolRunner.h"

namespace {

namespace fs = std::filesystem;
using testsupport::RunTool;
using testsupport::ToolResult;

// The bundle folder is a macro that expands to a string literal, joined to the next literal at
// compile time.
const std::string kSamples = ORVANTA_BUNDLE_DIR "/sample-data/monaco/";

std::vector<std::string> Sources() {
  return {"--style", ORVANTA_BUNDLE_DIR "/styles/osm.standard/osm.standard.mbs.gz", "--schema",
          ORVANTA_BUNDLE_DIR "/metadata/osm.json"};
}

// The extra arguments go last, so a case can end the command line with an option that lacks its
// value: {"--zoom"} has nothing behind it to be taken for one.
std::vector<std::string> Args(const std::string& out, std::vector<std::string> more,
                              const std::string& city = kSamples + "ov_city.mcts") {
  std::vector<std::string> args = Sources();
  args.insert(args.end(), {"--dataset", kSamples + "monaco_base.mcts", "--dataset", city, "--out", out});
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

// The search resumes one character after each hit, so overlapping matches count too: "aa" is found
// twice in "aaa".
size_t Count(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

TEST(RenderTilesCommandLine, HelpGoesToTheStandardOutputWithStatus0) {
  for (const char* flag : {"--help", "-h"}) {
    ToolResult r = RunTool(RENDER_TILES_PATH, {flag});
    EXPECT_EQ(r.status, 0) << flag;
    EXPECT_EQ(r.err, "");
    // A prefix test: the usage line has to be the first thing printed.
    EXPECT_EQ(r.out.rfind("usage: render_tiles", 0), 0u) << r.out;
    for (const char* option : {"--max-tiles", "--frame", "--bbox", "exit status"})
      EXPECT_NE(r.out.find(option), std::string::npos) << option;
  }
}

TEST(RenderTilesCommandLine, UnusableCommandLinesGiveOneLineAndStatus2) {
  testsupport::TempDir dir;
  // All the cases share this folder, which exists and starts empty, so the check after the loop
  // covers every run at once.
  const std::string out = dir.path().string();
  struct Case {
    std::vector<std::string> args;
    const char* says;
  };
  // Each line has one thing wrong, so the expected text can't be hidden by another complaint. Some
  // sit just past a bound: zoom 3 has columns 0 to 7, so "3/8/0" is one too far, and zoom 25 is
  // one deeper than the 24 that the tile limit test uses. Others have a good start and a bad tail,
  // such as "14x", which a parser that stops at the first odd character would accept.
  const Case cases[] = {
      {Args(out, {"--zoom", "abc"}), "bad --zoom \"abc\""},
      {Args(out, {"--zoom", "14x"}), "bad --zoom"},
      {Args(out, {"--zoom", "25"}), "bad --zoom"},
      {Args(out, {"--zoom", "-1"}), "bad --zoom"},
      {Args(out, {"--zoom"}), "--zoom needs a value"},
      {Args(out, {"--tile", "15/17059"}), "bad --tile"},
      {Args(out, {"--tile", "3/8/0"}), "bad --tile"},
      {Args(out, {"--tile", "15/17059/20819x"}), "bad --tile"},
      {Args(out, {"--zoom", "14", "--scale", "0"}), "bad --scale"},
      {Args(out, {"--zoom", "14", "--scale", "two"}), "bad --scale"},
      {Args(out, {"--zoom", "14", "--bbox", "7.40,43.72,7.44"}), "bad --bbox"},
      {Args(out, {"--zoom", "14", "--max-tiles", "0"}), "--max-tiles needs a count of at least 1"},
      {Args(out, {"--zoom", "14", "--bogus", "1"}), "unknown option --bogus"},
      {Args(out, {"--frame", "7.42,43.73", "--zoom", "15", "--size", "0x10"}), "bad --size"},
      {Args(out, {"--frame", "7.42,43.73", "--zoom", "15", "--rotation", "nan"}), "bad --rotation"},
      {Args(out, {"--tile", "15/17059/20819", "--zoom", "15"}), "give either --tile or --zoom"},
      {Args(out, {}), "give either --tile or --zoom"},
      {{"--schema", "osm.json", "--dataset", "a.mcts", "--out", out, "--zoom", "14"}, "missing --style"},
  };
  for (const Case& c : cases) {
    ToolResult r = RunTool(RENDER_TILES_PATH, c.args);
    SCOPED_TRACE(c.says);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err.rfind("render_tiles: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    // Exactly one newline: the message is not followed by the whole usage text.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(r.out, "");
  }
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(RenderTilesCommandLine, MoreTilesThanTheLimitStopBeforeAnyIsRendered) {
  testsupport::TempDir dir;
  // A path inside the temporary folder that nobody creates, so its absence after a run shows that
  // the tool stopped before making its output folder.
  const std::string out = dir.file("out");
  struct Case {
    std::vector<std::string> more;
    const char* says;
  };
  // Zoom 24 has 2^24 columns and as many rows, so the first case asks for nearly 2^48 tiles. It
  // gives no --max-tiles and so meets the default limit. The last case shows that tiles named one
  // by one count against the limit as well: two against 1.
  const Case cases[] = {
      // The world at the deepest zoom: counted, never listed.
      {{"--zoom", "24", "--bbox", "-180,-85,180,85"}, "at zoom 24, more than the limit of 1000000"},
      {{"--zoom", "15", "--bbox", "7.40,43.72,7.44,43.75", "--max-tiles", "3"}, "at zoom 15, more than the limit of 3"},
      {{"--zoom", "14", "--max-tiles", "2"}, "at zoom 14, more than the limit of 2"},
      {{"--tile", "15/17059/20819", "--tile", "15/17060/20819", "--max-tiles", "1"}, "more than the limit of 1"},
  };
  for (const Case& c : cases) {
    ToolResult r = RunTool(RENDER_TILES_PATH, Args(out, c.more));
    SCOPED_TRACE(c.says);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    // The message also has to name the option that raises the limit.
    EXPECT_NE(r.err.find("--max-tiles"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(out));
  }
}

// The city dataset copied with one of the tile files under the harbour damaged.
struct DamagedCity {
  // Declared before the index because members are initialised in this order and the index path is
  // built from the folder.
  testsupport::TempDir dir;
  std::string index = dir.file("ov_city.mcts");
  std::string damaged;  // the damaged file's path

  // With truncate set, the first half of the original file is kept and bytesOrEmpty is ignored.
  // Otherwise bytesOrEmpty replaces the whole content, and an empty string leaves a file of no
  // bytes.
  explicit DamagedCity(const std::string& bytesOrEmpty, bool truncate) {
    // The index and the folder of the same name are copied side by side, so the damage is done to
    // the copy and the sample data stays whole for other tests.
    fs::copy_file(kSamples + "ov_city.mcts", index);
    fs::copy(kSamples + "ov_city", dir.file("ov_city"), fs::copy_options::recursive);
    RefPtr<MCTSDataProvider> provider(new MCTSDataProvider(index));
    // EXPECT and not ASSERT, because ASSERT returns from the function with a value, which a
    // constructor can't do. A failure is recorded and the constructor goes on.
    EXPECT_TRUE(provider->Open());
    // The harbour tile 15/17059/20819: its world box, and the first city tile under it.
    const double side = 131072;
    // One unit is taken off the upper edges so that the box ends inside the tile and doesn't touch
    // the first unit of its neighbours.
    const Bounds2Cd box{{{17059 * side, 20819 * side}, {17060 * side - 1, 20820 * side - 1}}};
    tile_descriptor_t under{};
    bool found = false;
    provider->EnumerateTilesInBounds(
        [&](tile_descriptor_t tile) {
          under = tile;
          return found = true;
        },
        box);
    EXPECT_TRUE(found);
    damaged = provider->GetTilePath(under, kMCTSPartMBT);
    // Read before the file is overwritten, since truncation needs the original bytes. More than 64
    // of them means that the half kept is at least 32 bytes long, which keeps the truncated case
    // distinct from the empty one.
    const std::string whole = testsupport::ReadFile(damaged);
    EXPECT_GT(whole.size(), 64u);
    testsupport::WriteFile(damaged, truncate ? whole.substr(0, whole.size() / 2) : bytesOrEmpty);
  }
};

TEST(RenderTilesCommandLine, ADamagedTileFileIsNamedOnceAndTheRestIsDrawnWithStatus1) {
  struct Case {
    const char* what;
    std::string bytes;
    bool truncate;
  };
  const Case cases[] = {{"empty", "", false},
                        {"truncated", "", true},
                        {"garbage", std::string(4096, '\x5a') + "not a tile at all", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh copy for each case, so one kind of damage never lies on top of another.
    DamagedCity city(c.bytes, c.truncate);
    testsupport::TempDir out;
    // Two tiles over the same damaged file: it is read, and named, once.
    ToolResult r =
        RunTool(RENDER_TILES_PATH,
                Args(out.path().string(), {"--tile", "15/17059/20819", "--tile", "15/17059/20819"}, city.index));
    EXPECT_EQ(r.status, 1);
    // The newline in the searched text ties the match to the end of the line, so the path has to
    // be the last thing on it.
    EXPECT_EQ(Count(r.err, "cannot read the map tile " + city.damaged + "\n"), 1u) << r.err;
    EXPECT_NE(r.err.find("15/17059/20819: drawn without a data tile"), std::string::npos) << r.err;
    // RunTool sends the standard output to a file, not a terminal, so a line redrawn with carriage
    // returns has no place there.
    EXPECT_EQ(r.out.find('\r'), std::string::npos) << "no progress bar into a pipe";
    EXPECT_NE(r.out.find(out.file("15_17059_20819.png")), std::string::npos) << r.out;
    testsupport::RgbaImage image;
    // The picture must exist and decode even though its data could not be read.
    EXPECT_TRUE(testsupport::ReadPng(out.file("15_17059_20819.png"), &image));
  }
}

// A whole frame over the damaged file no longer waits for it: the frame completes
// without it, and the file is named.
TEST(RenderTilesCommandLine, AFrameOverADamagedTileCompletesAndNamesIt) {
  DamagedCity city("", false);
  testsupport::TempDir out;
  ToolResult r = RunTool(
      RENDER_TILES_PATH,
      Args(out.path().string(), {"--frame", "7.4236,43.7347", "--zoom", "15", "--size", "300x200"}, city.index));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(Count(r.err, "cannot read the map tile " + city.damaged + "\n"), 1u) << r.err;
  // Status 1 has to come from the unreadable file alone, not from a frame given up halfway.
  EXPECT_EQ(r.err.find("not complete"), std::string::npos) << r.err;
  EXPECT_NE(r.out.find(".png"), std::string::npos) << r.out;
}

}  // namespace
