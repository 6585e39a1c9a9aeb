// `orvanta --window --map`: the map view alone in a desktop window, driven by a script.
// Under SDL's offscreen driver its screenshot is the headless device's snapshot of the
// same script; under a virtual X server (the ctest labelled "window") a drag moves the map.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "tests/support/ChildProcess.h"
#include "tests/support/GoldenImage.h"
#include "tests/support/LaunchedProgram.h"
#include "tests/support/PngImage.h"
#include "tests/support/TempDir.h"

namespace {

using testsupport::ChildProcess;
using testsupport::LaunchEnvironment;
using testsupport::TempDir;

// The harbour at zoom 15 on a 400 x 300 point screen at scale 1; the drag takes the map
// 100 points to the left. However slow the machine, the drag is whole and the run's end
// waits for a complete frame, so both runs end on the same picture.
std::vector<std::string> MapRun(const TempDir& dir, const std::string& name, bool drag, bool window) {
  const std::string script = dir.file(name + ".commands");
  testsupport::WriteFile(script, drag ? "wait 1\ndrag 200 150 100 150 0.5\nwait 0.5\n" : "wait 2\n");
  std::vector<std::string> args = {ORVANTA_EXECUTABLE, "--map",
                                   "--home",           dir.file(name + "-home"),
                                   "--resources",      ORVANTA_BUNDLE_DIR,
                                   "--screen",         "400x300@1",
                                   "--run-for",        "2",
                                   "--commands",       script,
                                   "--screenshot",     dir.file(name + ".png")};
  if (window) args.push_back("--window");
  return args;
}

testsupport::RgbaImage Read(const std::string& path) {
  testsupport::RgbaImage image;
  EXPECT_TRUE(testsupport::ReadPng(path, &image)) << path;
  return image;
}

// The leftward shift (0 to 200 pixels) that best lays `moved` over `still`.
int BestShift(const testsupport::RgbaImage& still, const testsupport::RgbaImage& moved) {
  int best = -1;
  double bestError = std::numeric_limits<double>::infinity();
  for (int dx = 0; dx <= 200; ++dx) {
    double error = 0;
    int count = 0;
    for (int y = 20; y < still.height - 20; y += 2) {
      for (int x = 0; x + dx < still.width; x += 2) {
        const uint8_t* a = moved.at(x, y);
        const uint8_t* b = still.at(x + dx, y);
        for (int c = 0; c < 3; ++c) error += std::abs(a[c] - b[c]);
        ++count;
      }
    }
    if (count && error / count < bestError) {
      bestError = error / count;
      best = dx;
    }
  }
  return best;
}

TEST(WindowMapTest, OffscreenWindowShowsTheHeadlessSnapshotOfTheSameScript) {
  TempDir dir;
  // Both at once: each spends most of its time waiting for its script.
  ChildProcess headless(MapRun(dir, "headless", true, false), LaunchEnvironment(), dir.path().string(), "headless");
  ChildProcess window(MapRun(dir, "window", true, true), LaunchEnvironment({"SDL_VIDEODRIVER=offscreen"}),
                      dir.path().string(), "window");
  ASSERT_EQ(headless.wait(), 0) << headless.err();
  ASSERT_EQ(window.wait(), 0) << window.err();
  const auto image = Read(dir.file("window.png"));
  ASSERT_EQ(image.width, 400);
  ASSERT_EQ(image.height, 300);
  EXPECT_TRUE(testsupport::MatchesGolden(image, dir.file("headless.png")));
}

TEST(WindowMapTest, UnderXvfbADragMovesTheMap) {
  if (!std::getenv("ORVANTA_WINDOW_XVFB")) GTEST_SKIP() << "run by the ctest labelled window";
  if (std::system("command -v xvfb-run >/dev/null 2>&1") != 0) GTEST_SKIP() << "xvfb-run is missing: no X test";
  TempDir dir;
  std::vector<std::unique_ptr<ChildProcess>> runs;
  for (bool drag : {false, true}) {
    const std::string name = drag ? "dragged" : "still";
    std::vector<std::string> args = {"xvfb-run", "-a", "-s", "-screen 0 1024x1024x24"};
    for (const auto& a : MapRun(dir, name, drag, true)) args.push_back(a);
    runs.push_back(std::make_unique<ChildProcess>(args, LaunchEnvironment(), dir.path().string(), name));
  }
  for (auto& run : runs) ASSERT_EQ(run->wait(), 0) << run->err();
  const auto still = Read(dir.file("still.png"));
  const auto dragged = Read(dir.file("dragged.png"));
  if (const char* keep = std::getenv("ORVANTA_SNAPSHOTS")) {
    std::filesystem::create_directories(keep);
    for (const char* name : {"still", "dragged"}) {
      std::filesystem::copy_file(dir.file(std::string(name) + ".png"),
                                 std::string(keep) + "/map-window-" + name + ".png",
                                 std::filesystem::copy_options::overwrite_existing);
    }
  }
  ASSERT_EQ(still.width, dragged.width);
  EXPECT_NE(still.pixels, dragged.pixels);
  // The finger travels 100 points; the map follows it, give or take the track's start
  // and a short fling.
  const int shift = BestShift(still, dragged);
  EXPECT_GE(shift, 60);
  EXPECT_LE(shift, 160);
}

}  // namespace
