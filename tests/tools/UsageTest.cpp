// The tools' command lines: help, and one clear line with status 2 for every command
// line they cannot use.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/TempDir.h"
#include "tests/tools/ToolRunner.h"
#include "tools/mcts_index/Progress.h"

namespace {

using testsupport::RunTool;
using testsupport::ToolResult;

// The name is the word expected right after "usage: " in the help text; the path is the program
// RunTool starts. The two are kept apart because the help must not depend on where the binary was
// built.
struct ToolWithHelp {
  const char* name;
  const char* path;
};
const ToolWithHelp kToolsWithHelp[] = {{"osm2mcts", OSM2MCTS_PATH},
                                       {"elevation2mcts", ELEVATION2MCTS_PATH},
                                       {"gfwx_encode", GFWX_ENCODE_PATH},
                                       {"stylec", STYLEC_PATH}};

// Both spellings of the flag run against each tool, so a tool that handles only one of them fails
// with its name and the flag in the trace.
TEST(ToolUsageTest, HelpDescribesTheToolOnStandardOutputAndSucceeds) {
  for (const ToolWithHelp& tool : kToolsWithHelp) {
    for (const char* flag : {"--help", "-h"}) {
      SCOPED_TRACE(std::string(tool.name) + " " + flag);
      ToolResult r = RunTool(tool.path, {flag});
      EXPECT_EQ(r.status, 0);
      EXPECT_EQ(r.err, "");
      // rfind with position 0 can match only at the very start of the text, so this is a "starts
      // with" test; usage text further down does not count.
      EXPECT_EQ(r.out.rfind(std::string("usage: ") + tool.name, 0), 0u) << r.out;
      EXPECT_NE(r.out.find("exit status"), std::string::npos);
      // More than ten line ends tell real help from a one-line message that happens to begin with
      // the usage.
      EXPECT_GT(std::count(r.out.begin(), r.out.end(), '\n'), 10);
    }
  }
}

// Each case runs a tool with arguments it must refuse and checks the status, both streams and the
// wording. The input files named here are not created by the test, so a tool that opened its input
// before judging the options would report a different problem.
TEST(ToolUsageTest, UnusableCommandLinesGiveOneLineAndStatus2) {
  testsupport::TempDir dir;
  const std::string out = dir.path().string();
  struct Case {
    const char* tool;
    std::vector<std::string> args;
    const char* says;
  };
  // The order of a tool's own checks matters here. With --raw f.raw 10 and the folder,
  // elevation2mcts takes the folder as the height and then finds no box, so it complains about
  // --raw and not about a missing folder.
  const Case cases[] = {
      {OSM2MCTS_PATH, {}, "an input and an output folder are needed"},
      {OSM2MCTS_PATH, {"--zoom", "40", "in.osm", out}, "--zoom needs a zoom level from 0 to 31"},
      {OSM2MCTS_PATH, {"--zoom", "abc", "in.osm", out}, "--zoom needs a zoom level from 0 to 31"},
      {OSM2MCTS_PATH, {"in.osm", out, "--zoom"}, "--zoom needs a zoom level"},
      {OSM2MCTS_PATH, {"--zoom", "-1", "in.osm", out}, "--zoom needs"},
      {OSM2MCTS_PATH, {"--zoom", "14", "--max-zoom", "12", "in.osm", out}, "--max-zoom is below --zoom"},
      {OSM2MCTS_PATH, {"--max-zoom", "32", "in.osm", out}, "--max-zoom needs a zoom level"},
      {OSM2MCTS_PATH, {"--detail", "x", "in.osm", out}, "--detail needs"},
      {OSM2MCTS_PATH, {"--box", "1,2,0,3", "in.osm", out}, "--box needs"},
      {OSM2MCTS_PATH, {"--max-tiles", "0", "in.osm", out}, "--max-tiles needs"},
      {OSM2MCTS_PATH, {"--max-objects", "many", "in.osm", out}, "--max-objects needs"},
      {OSM2MCTS_PATH, {"--frobnicate", "in.osm", out}, "unknown option --frobnicate"},
      {OSM2MCTS_PATH, {"a.osm", "b.osm", out}, "too many arguments"},
      {ELEVATION2MCTS_PATH, {out}, "missing --name"},
      {ELEVATION2MCTS_PATH, {"--name", "e", "--zoom", "25", out}, "--zoom needs a zoom level from 0 to 24"},
      {ELEVATION2MCTS_PATH, {"--name", "e", "--size", "1", out}, "--size needs"},
      {ELEVATION2MCTS_PATH, {"--name", "e", "--quality", "0", out}, "--quality needs"},
      {ELEVATION2MCTS_PATH, {"--name", "e", "--raw", "f.raw", "10", out}, "--raw needs"},
      {ELEVATION2MCTS_PATH, {"--name", "e", out}, "no elevation grid given"},
      {ELEVATION2MCTS_PATH, {"--name", "e"}, "an output folder is needed"},
      {GFWX_ENCODE_PATH, {"4", "4", "in.raw"}, "a width, a height, an input and an output file are needed"},
      {GFWX_ENCODE_PATH,
       {"--quality", "2000", "4", "4", "in.raw", "out.gfwx"},
       "--quality needs a whole number from 1"},
      {GFWX_ENCODE_PATH, {"--intent", "3", "4", "4", "in.raw", "out.gfwx"}, "--intent 2 to 6"},
      {GFWX_ENCODE_PATH, {"0", "4", "in.raw", "out.gfwx"}, "the width and the height"},
      {GFWX_ENCODE_PATH, {"--bogus", "1", "4", "4", "in.raw", "out.gfwx"}, "unknown option --bogus"},
      {STYLEC_PATH, {"style.txtpb", "out.mbs"}, "missing --schema"},
      {STYLEC_PATH, {"--schema"}, "--schema needs a file"},
      {STYLEC_PATH, {"--schema", "s.desc", "style.txtpb"}, "a style source and an output file are needed"},
      {STYLEC_PATH, {"--verbose", "--schema", "s.desc", "a", "b"}, "unknown option --verbose"},
  };
  for (const Case& c : cases) {
    std::string line = c.tool;
    for (const std::string& arg : c.args) line += " " + arg;
    SCOPED_TRACE(line);
    ToolResult r = RunTool(c.tool, c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    // cli::UsageError ends its message with one line end, so a count other than 1 means a problem
    // text with a break in it, or a second message.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    // The expected text is only a part of the message, so "--zoom needs" also accepts a message
    // that goes on to name the range.
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("--help"), std::string::npos) << r.err;
  }
}

TEST(ToolProgressTest, TerminalBarIsRedrawnInPlaceAndPlainLinesStandAlone) {
  std::ostringstream bar, plain;
  // No least time between two updates: every update shows.
  mcts::Progress onTerminal(&bar, true, std::chrono::milliseconds(0)),
      inLog(&plain, false, std::chrono::milliseconds(0));
  // Both objects get the same calls, so the outputs differ only by the terminal flag. The counts
  // stop at 3 of 4, which leaves the final state to Line.
  for (mcts::Progress* p : {&onTerminal, &inLog}) {
    p->Start("zoom 14", 4, "tiles");
    for (uint64_t done = 0; done < 4; ++done) p->Update(done);
    p->Line("zoom 14: 4 tiles");
  }
  // A carriage return and the erase-to-end-of-line sequence come before the bar, so each drawing
  // overwrites the one before it.
  EXPECT_NE(bar.str().find("\r\033[Kzoom 14 [#######"), std::string::npos) << bar.str();
  EXPECT_NE(bar.str().find("50% 2/4 tiles"), std::string::npos);
  // The summary line replaces the bar.
  EXPECT_NE(bar.str().find("\r\033[Kzoom 14: 4 tiles\n"), std::string::npos);
  // The whole text is compared, so an extra line or a control character in a log fails the test:
  // four lines for the counts 0 to 3, then the summary as given.
  EXPECT_EQ(plain.str(),
            "zoom 14: 0 of 4 tiles (0%)\nzoom 14: 1 of 4 tiles (25%)\nzoom 14: 2 of 4 tiles (50%)\n"
            "zoom 14: 3 of 4 tiles (75%)\nzoom 14: 4 tiles\n");
  mcts::Progress silent(nullptr, false);
  silent.Line("nothing");  // no stream, no output, no crash
}

}  // namespace
