// Every tool's command line, the same way: --help describes the tool on the standard
// output with status 0; a command line it cannot use gets one line on the standard error
// that names the problem and points at --help, and status 2.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/tools/ToolRunner.h"

namespace {

using testsupport::RunTool;
using testsupport::ToolResult;

struct Tool {
  const char* name;
  const char* path;
};
const Tool kTools[] = {
    {"osm2mcts", OSM2MCTS_PATH},
    {"elevation2mcts", ELEVATION2MCTS_PATH},
    {"gfwx_encode", GFWX_ENCODE_PATH},
    {"stylec", STYLEC_PATH},
    {"guidegen", GUIDEGEN_PATH},
    {"manifestgen", MANIFESTGEN_PATH},
    {"pdbgen", PDBGEN_PATH},
    {"pmapgen", PMAPGEN_PATH},
    {"sampledatagen", SAMPLEDATAGEN_PATH},
};

TEST(ToolCommandLineTest, EveryToolAnswersHelpWithStatus0) {
  for (const Tool& tool : kTools) {
    for (const char* flag : {"--help", "-h"}) {
      SCOPED_TRACE(std::string(tool.name) + " " + flag);
      const ToolResult r = RunTool(tool.path, {flag});
      EXPECT_EQ(r.status, 0);
      EXPECT_EQ(r.err, "");
      EXPECT_EQ(r.out.rfind(std::string("usage: ") + tool.name, 0), 0u) << r.out;
    }
  }
}

TEST(ToolCommandLineTest, EveryToolRefusesABadCommandLineWithOneLineAndStatus2) {
  const std::vector<std::vector<std::string>> badLines = {{}, {"--no-such-option"}, {"--no-such-option", "a", "b"}};
  for (const Tool& tool : kTools) {
    for (const auto& args : badLines) {
      std::string line = tool.name;
      for (const std::string& arg : args) line += " " + arg;
      SCOPED_TRACE(line);
      const ToolResult r = RunTool(tool.path, args);
      EXPECT_EQ(r.status, 2);
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
      EXPECT_EQ(r.err.rfind(std::string(tool.name) + ": ", 0), 0u) << r.err;
      EXPECT_NE(r.err.find("--help"), std::string::npos) << r.err;
      if (!args.empty()) {
        EXPECT_NE(r.err.find("--no-such-option"), std::string::npos) << r.err;
      }
    }
  }
}

}  // namespace
