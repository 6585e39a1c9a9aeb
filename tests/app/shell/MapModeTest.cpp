// `orvanta --map` as a user runs it: the picture's path alone on the standard output,
// and exit status 1 with a line saying why when the run could not give the picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/launcher/Commands.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/LaunchedProgram.h"
#include "tests/support/TempDir.h"

namespace {

using testsupport::ChildProcess;
using testsupport::LaunchEnvironment;
using testsupport::TempDir;

std::vector<std::string> MapRun(const TempDir& dir, std::vector<std::string> more = {}) {
  std::vector<std::string> args = {ORVANTA_EXECUTABLE, "--map",    "--home",   dir.file("home"), "--resources",
                                   ORVANTA_BUNDLE_DIR, "--screen", "400x300@1"};
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

size_t Lines(const std::string& text) { return static_cast<size_t>(std::count(text.begin(), text.end(), '\n')); }

// Lines of the program's log: "[thread:time:LEVEL] text".
size_t LogLines(const std::string& text) {
  size_t count = 0;
  for (size_t start = 0; start < text.size(); start = text.find('\n', start) + 1) {
    count += text[start] == '[';
    if (text.find('\n', start) == std::string::npos) break;
  }
  return count;
}

TEST(MapModeTest, TheStandardOutputCarriesOnlyThePicturesPath) {
  TempDir dir;
  ChildProcess run(MapRun(dir), LaunchEnvironment(), dir.path().string(), "map");
  ASSERT_EQ(run.wait(), 0) << run.err();
  const std::string picture = dir.file("home") + "/map.png";
  EXPECT_EQ(run.out(), picture + "\n");
  EXPECT_TRUE(std::filesystem::is_regular_file(picture));
  // What the renderer tells about the GL is a detail below the program's log threshold.
  EXPECT_EQ(run.err().find("gl_"), std::string::npos) << run.err();
  EXPECT_EQ(run.err().find("R_Init"), std::string::npos) << run.err();
}

TEST(MapModeTest, WithoutAGraphicsDriverTheRunFailsWithOneLine) {
  TempDir dir;
  // No EGL vendor library: no GL context can be made.
  ChildProcess run(MapRun(dir), LaunchEnvironment({"__EGL_VENDOR_LIBRARY_FILENAMES=" + dir.file("no-vendor.json")}),
                   dir.path().string(), "map");
  EXPECT_EQ(run.wait(), 1);
  EXPECT_EQ(run.out(), "");
  EXPECT_EQ(Lines(run.err()), 1u) << run.err();
  EXPECT_NE(run.err().find("Failed to initialize renderer"), std::string::npos) << run.err();
  EXPECT_FALSE(std::filesystem::exists(dir.file("home") + "/map.png"));
}

TEST(MapModeTest, AScriptsScreenshotThatCannotBeWrittenFailsTheRun) {
  TempDir dir;
  const std::string script = dir.file("script");
  const std::string shot = dir.file("no/such/folder/shot.png");
  testsupport::WriteFile(script, "screenshot " + shot + "\nquit\n");
  ChildProcess run(MapRun(dir, {"--commands", script}), LaunchEnvironment(), dir.path().string(), "map");
  EXPECT_EQ(run.wait(), 1);
  EXPECT_EQ(run.out(), "");
  // One line says why; the rest are the log's own lines.
  EXPECT_EQ(Lines(run.err()) - LogLines(run.err()), 1u) << run.err();
  EXPECT_NE(run.err().find("cannot write the screenshot to " + shot + "\n"), std::string::npos) << run.err();
}

TEST(MapModeTest, HelpListsEveryMode) {
  TempDir dir;
  ChildProcess run({ORVANTA_EXECUTABLE, "--help"}, {}, dir.path().string(), "help");
  EXPECT_EQ(run.wait(), 0);
  EXPECT_EQ(run.err(), "");
  for (const char* mode : {"--map", "--window", "--commands", "--screenshot"})
    EXPECT_NE(run.out().find(mode), std::string::npos) << mode << " in\n" << run.out();
  // Every verb a script takes, each named whole.
  for (const std::string& verb : ui::commandVerbs()) {
    const bool named =
        run.out().find(" " + verb + ",") != std::string::npos || run.out().find(" " + verb + "\n") != std::string::npos;
    EXPECT_TRUE(named) << verb << " in\n" << run.out();
  }
}

}  // namespace
