// `orvanta` without --map as a user runs it headless: the application launches on an empty
// home, draws its first frame, writes the picture and prints its path.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/ChildProcess.h"
#include "tests/support/PngImage.h"
#include "tests/support/TempDir.h"

namespace {

using testsupport::ChildProcess;
using testsupport::TempDir;

std::vector<std::string> AppRun(const TempDir& dir, std::vector<std::string> more = {}) {
  std::vector<std::string> args = {ORVANTA_EXECUTABLE, "--home",   dir.file("home"), "--resources",
                                   ORVANTA_BUNDLE_DIR, "--screen", "400x300@1"};
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

// Mesa's software rasteriser as the GL tests have it; leaks are the unit tests' business.
std::vector<std::string> Environment() {
  return {"MESA_GLES_VERSION_OVERRIDE=2.0", "LIBGL_ALWAYS_SOFTWARE=1", "ASAN_OPTIONS=detect_leaks=0"};
}

TEST(LaunchTest, AnEmptyHomeLaunchesOnTheBundledDataAndGivesThePicture) {
  TempDir dir;
  const std::string fixes = dir.file("no-such.fixes");
  ChildProcess run(AppRun(dir, {"--verbose", "--open", "quenmap://l/43.73/7.42/12/", "--location", fixes, "--open",
                                "quenmap://x?gps"}),
                   Environment(), dir.path().string(), "app");
  ASSERT_EQ(run.wait(), 0) << run.err();
  const std::string picture = dir.file("home") + "/orvanta.png";
  EXPECT_EQ(run.out(), picture + "\n");
  const std::string err = run.err();
  EXPECT_NE(err.find("* This is Orvanta"), std::string::npos) << err;
  EXPECT_NE(err.find("First launch: copying the bundled data into " + dir.file("home")), std::string::npos) << err;
  EXPECT_EQ(err.find("Unable to load"), std::string::npos) << err;
  // The links waited for the launch and were opened in order.
  const size_t first = err.find("Opening the link quenmap://l/43.73/7.42/12/");
  const size_t second = err.find("Opening the link quenmap://x?gps");
  EXPECT_NE(first, std::string::npos) << err;
  EXPECT_NE(second, std::string::npos) << err;
  EXPECT_LT(first, second);
  EXPECT_LT(err.find("Migrator completed"), first) << err;
  EXPECT_NE(err.find("Cannot replay the locations of " + fixes), std::string::npos) << err;
  EXPECT_TRUE(std::filesystem::is_regular_file(dir.file("home") + "/Library/Private Documents/Data/manifest.json"));

  // The map is drawn: the sea of the Monaco sample takes a fair part of the picture, also
  // where the first launch's hint dims it.
  testsupport::RgbaImage image;
  ASSERT_TRUE(testsupport::ReadPng(picture, &image));
  size_t sea = 0;
  for (size_t i = 0; i + 3 < image.pixels.size(); i += 4) {
    const uint8_t r = image.pixels[i], g = image.pixels[i + 1], b = image.pixels[i + 2];
    sea += b > 150 && b > r + 30 && g > r;
  }
  EXPECT_GT(sea, image.pixels.size() / 4 / 50) << "no sea in " << picture;
}

// What a user sees on the terminal without --verbose: a first launch, which copies the
// bundled data, and the next one print the picture's path and nothing else; a problem the
// user can act on is still said.
TEST(LaunchTest, WithoutVerboseALaunchPrintsOnlyWhatTheUserCanActOn) {
  TempDir dir;
  const std::string picture = dir.file("home") + "/orvanta.png";
  for (const char* launch : {"first", "second"}) {
    ChildProcess run(AppRun(dir), Environment(), dir.path().string(), launch);
    ASSERT_EQ(run.wait(), 0) << launch << ": " << run.err();
    EXPECT_EQ(run.out(), picture + "\n") << launch;
    EXPECT_EQ(run.err(), "") << launch;
  }
  // The second launch found the data the first set up.
  ChildProcess verbose(AppRun(dir, {"--verbose"}), Environment(), dir.path().string(), "verbose");
  ASSERT_EQ(verbose.wait(), 0) << verbose.err();
  EXPECT_NE(verbose.err().find("* This is Orvanta"), std::string::npos) << verbose.err();
  EXPECT_EQ(verbose.err().find("First launch"), std::string::npos) << verbose.err();
  EXPECT_EQ(verbose.err().find("Unable to load"), std::string::npos) << verbose.err();

  const std::string fixes = dir.file("no-such.fixes");
  ChildProcess problem(AppRun(dir, {"--location", fixes}), Environment(), dir.path().string(), "problem");
  ASSERT_EQ(problem.wait(), 0) << problem.err();
  EXPECT_THAT(problem.err(), testing::MatchesRegex("\\[[0-9]+:[0-9]{6}:ERROR\\] Cannot replay the locations of " +
                                                   fixes + ": [^\n]*\n"));
}

TEST(LaunchTest, OpenAndLocationNeedAValue) {
  TempDir dir;
  for (const char* option : {"--open", "--location"}) {
    ChildProcess run(AppRun(dir, {option}), Environment(), dir.path().string(), "usage");
    EXPECT_EQ(run.wait(), 2) << option;
    EXPECT_EQ(run.err(), std::string("orvanta: ") + option + " needs a value\n");
  }
}

// Polls until the condition holds or a generous patience runs out; whether it held.
bool Eventually(const std::function<bool()>& condition) {
  for (int i = 0; i < 3000; ++i) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return condition();
}

// A second start on the home of a running application hands its link over and ends; the
// running one opens it. Killed, the first leaves its socket behind, which blocks no
// later start.
TEST(LaunchTest, ASecondStartHandsItsLinkToTheRunningApplication) {
  TempDir dir;
  const std::string socket = dir.file("home") + "/Library/Caches/orvanta.socket";
  {
    ChildProcess first(AppRun(dir, {"--verbose", "--run-for", "3600"}), Environment(), dir.path().string(), "first");
    ASSERT_TRUE(Eventually([&] { return std::filesystem::exists(socket); })) << first.err();

    ChildProcess second(AppRun(dir, {"--verbose", "quenmap://l/43.7/7.4/13/"}), Environment(), dir.path().string(),
                        "second");
    EXPECT_EQ(second.wait(), 0) << second.err();
    EXPECT_EQ(second.out(), "orvanta: handed 1 link to the application already running on " + dir.file("home") + "\n");
    // The second start never launched the application.
    EXPECT_EQ(second.err().find("This is Orvanta"), std::string::npos) << second.err();
    EXPECT_TRUE(Eventually([&] {
      return first.err().find("Opening the link quenmap://l/43.7/7.4/13/") != std::string::npos;
    })) << first.err();
    first.signal(SIGKILL);
    EXPECT_EQ(first.wait(), -1);
  }
  ASSERT_TRUE(std::filesystem::exists(socket));
  ChildProcess next(AppRun(dir), Environment(), dir.path().string(), "next");
  EXPECT_EQ(next.wait(), 0) << next.err();
  EXPECT_EQ(next.out(), dir.file("home") + "/orvanta.png\n");
}

}  // namespace
