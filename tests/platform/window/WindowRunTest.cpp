// The desktop window as a user runs it: the probe program (WindowProbe.cpp) under SDL's
// offscreen driver, compared with the headless device's snapshot of the same script, and
// under a virtual X server (the ctest labelled "window").
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/ChildProcess.h"
#include "tests/support/GoldenImage.h"
#include "tests/support/LaunchedProgram.h"
#include "tests/support/PngImage.h"
#include "tests/support/TempDir.h"

namespace {

using testsupport::TempDir;

// Where the red square is: its top-left pixel in the window, found on one row.
int SquareLeft(const testsupport::RgbaImage& image, int row) {
  for (int x = 0; x < image.width; ++x) {
    const uint8_t* p = image.at(x, row);
    if (p[0] > 200 && p[1] < 60 && p[2] < 60) return x;
  }
  return -1;
}

struct ProgramRun {
  int status = -1;
  std::string err;
};

ProgramRun RunProgram(const std::vector<std::string>& arguments, const std::vector<std::string>& extra,
                      const TempDir& dir) {
  testsupport::ChildProcess child(arguments, extra, dir.path().string(), "run");
  const int status = child.wait();
  return {status, child.err()};
}

// The probe on a 400 x 420 point screen at scale 1; the drag (if any) pans the square by
// 100 points to the right.
std::vector<std::string> Probe(const TempDir& dir, const std::string& screenshot, bool drag, bool window) {
  testsupport::WriteFile(dir.file("commands"),
                         drag ? "# pan the square\nwait 0.2\ndrag 150 200 250 200\nwait 0.3\n" : "wait 0.5\n");
  std::vector<std::string> args = {WINDOW_PROBE_EXECUTABLE,
                                   "--home",
                                   dir.file("home"),
                                   "--screen",
                                   "400x420@1",
                                   "--run-for",
                                   "1.5",
                                   "--commands",
                                   dir.file("commands"),
                                   "--screenshot",
                                   screenshot};
  if (window) args.push_back("--window");
  return args;
}

// The probe draws with GL as the program does; its own allocations are checked in its unit
// tests, and SDL and the X libraries keep some for the process's life.
const std::vector<std::string> kChildEnvironment = testsupport::LaunchEnvironment();

TEST(WindowRunTest, OffscreenWindowShowsWhatTheHeadlessSnapshotShows) {
  TempDir dir;
  const std::string headless = dir.file("headless.png"), window = dir.file("window.png");
  ProgramRun run = RunProgram(Probe(dir, headless, true, false), kChildEnvironment, dir);
  ASSERT_EQ(run.status, 0) << run.err;
  std::vector<std::string> env = kChildEnvironment;
  env.push_back("SDL_VIDEODRIVER=offscreen");
  run = RunProgram(Probe(dir, window, true, true), env, dir);
  ASSERT_EQ(run.status, 0) << run.err;

  testsupport::RgbaImage image;
  ASSERT_TRUE(testsupport::ReadPng(window, &image));
  ASSERT_EQ(image.width, 400);
  ASSERT_EQ(image.height, 420);
  // The GL view at (20, 60) put the square at (40, 40) in it; the drag moved it 100 points.
  EXPECT_EQ(SquareLeft(image, 130), 160);
  EXPECT_TRUE(testsupport::MatchesGolden(image, headless));
}

// The window draws an opaque GL view unblended and none of the plane below where it lies,
// and draws the planes only where they hold a pixel that is not transparent: to the pixel,
// the picture of the probe's GL view blended over the whole plane below it.
TEST(WindowRunTest, AnOpaqueGLViewShowsWhatItShowsBlended) {
  TempDir dir;
  const std::string opaque = dir.file("opaque.png"), blended = dir.file("blended.png");
  std::vector<std::string> env = kChildEnvironment;
  env.push_back("SDL_VIDEODRIVER=offscreen");
  ProgramRun run = RunProgram(Probe(dir, opaque, true, true), env, dir);
  ASSERT_EQ(run.status, 0) << run.err;
  env.push_back("WINDOW_PROBE_GL_BLENDED=1");
  run = RunProgram(Probe(dir, blended, true, true), env, dir);
  ASSERT_EQ(run.status, 0) << run.err;

  testsupport::RgbaImage a, b;
  ASSERT_TRUE(testsupport::ReadPng(opaque, &a));
  ASSERT_TRUE(testsupport::ReadPng(blended, &b));
  ASSERT_EQ(a.width, b.width);
  ASSERT_EQ(a.height, b.height);
  int differing = 0;
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x) differing += !std::equal(a.at(x, y), a.at(x, y) + 4, b.at(x, y));
  EXPECT_EQ(differing, 0);
  // The grey strip shows beside the GL view and not under it; the translucent bar over it.
  EXPECT_EQ(SquareLeft(a, 130), 160);
  EXPECT_EQ(a.at(10, 65)[0], 128);
  EXPECT_EQ(a.at(200, 65)[2], 153);
}

// What the window put on the screen, as SDL's offscreen driver saves each frame it is given
// (a BMP in the program's working directory, here dir): its last frame, as RGBA rows from
// the top.
bool LastShownFrame(const TempDir& dir, testsupport::RgbaImage* image) {
  std::string last;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("SDL_window", 0) == 0 && name.ends_with(".bmp") && name > std::filesystem::path(last).filename())
      last = entry.path().string();
  }
  if (last.empty()) return false;
  SDL_Surface* bmp = SDL_LoadBMP(last.c_str());
  if (!bmp) return false;
  *image = testsupport::RgbaImage(bmp->w, bmp->h);
  const bool ok = SDL_ConvertPixels(bmp->w, bmp->h, bmp->format->format, bmp->pixels, bmp->pitch,
                                    SDL_PIXELFORMAT_ABGR8888, image->pixels.data(), bmp->w * 4) == 0;
  SDL_FreeSurface(bmp);
  for (size_t i = 3; i < image->pixels.size(); i += 4) image->pixels[i] = 255;
  return ok;
}

// The frame goes to the screen through the window's surface, not a GL swap: what reaches
// the surface is the picture composed, rows and colours the right way round.
TEST(WindowRunTest, TheScreenGetsTheComposedPicture) {
  TempDir dir;
  const std::string shot = dir.file("window.png");
  std::vector<std::string> env = kChildEnvironment;
  env.push_back("SDL_VIDEODRIVER=offscreen");
  env.push_back("SDL_VIDEO_OFFSCREEN_SAVE_FRAMES=1");
  // The frames are saved where the program runs: in the test's folder.
  std::vector<std::string> args = {"env", "-C", dir.path().string()};
  for (const auto& a : Probe(dir, shot, true, true)) args.push_back(a);
  const ProgramRun run = RunProgram(args, env, dir);
  ASSERT_EQ(run.status, 0) << run.err;

  testsupport::RgbaImage composed, shown;
  ASSERT_TRUE(testsupport::ReadPng(shot, &composed));
  ASSERT_TRUE(LastShownFrame(dir, &shown));
  ASSERT_EQ(shown.width, composed.width);
  ASSERT_EQ(shown.height, composed.height);
  EXPECT_EQ(SquareLeft(shown, 130), 160);
  EXPECT_TRUE(shown.pixels == composed.pixels);
}

TEST(WindowRunTest, WithoutADisplayTheWindowIsRefusedNotHidden) {
  TempDir dir;
  std::vector<std::string> env = kChildEnvironment;
  for (const char* name : {"DISPLAY=", "WAYLAND_DISPLAY=", "SDL_VIDEODRIVER="}) env.emplace_back(name);
  env.push_back("XDG_RUNTIME_DIR=" + dir.path().string());
  const ProgramRun run =
      RunProgram({WINDOW_PROBE_EXECUTABLE, "--home", dir.file("home"), "--window", "--run-for", "5"}, env, dir);
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("cannot open a window: "), std::string::npos) << run.err;
}

TEST(WindowRunTest, UnderXvfbADragMovesTheContent) {
  if (!std::getenv("ORVANTA_WINDOW_XVFB")) GTEST_SKIP() << "run by the ctest labelled window";
  if (std::system("command -v xvfb-run >/dev/null 2>&1") != 0) GTEST_SKIP() << "xvfb-run is missing: no X test";
  TempDir dir;
  int left[2] = {-1, -1};
  for (bool drag : {false, true}) {
    const std::string shot = dir.file(drag ? "dragged.png" : "still.png");
    std::vector<std::string> args = {"xvfb-run", "-a", "-s", "-screen 0 1024x1024x24"};
    for (const auto& a : Probe(dir, shot, drag, true)) args.push_back(a);
    ProgramRun run = RunProgram(args, kChildEnvironment, dir);
    ASSERT_EQ(run.status, 0) << run.err;
    testsupport::RgbaImage image;
    ASSERT_TRUE(testsupport::ReadPng(shot, &image));
    left[drag] = SquareLeft(image, 130);
    if (const char* keep = std::getenv("ORVANTA_SNAPSHOTS")) {
      std::filesystem::create_directories(keep);
      std::filesystem::copy_file(shot, std::string(keep) + "/window-xvfb-" + (drag ? "dragged" : "still") + ".png",
                                 std::filesystem::copy_options::overwrite_existing);
    }
  }
  EXPECT_EQ(left[0], 60);
  EXPECT_EQ(left[1], 160);
}

}  // namespace
