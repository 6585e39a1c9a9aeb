// `orvanta` without --map as a user runs it headless: the application launches on an empty
// home, draws its first frame, writes the picture and prints its path; a first launch
// that cannot put the device's own files back says so. Told to end from outside (a
// signal, its display gone), it saves and ends.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/ns/Value.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/LaunchedProgram.h"
#include "tests/support/Patience.h"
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

TEST(LaunchTest, AnEmptyHomeLaunchesOnTheBundledDataAndGivesThePicture) {
  TempDir dir;
  const std::string fixes = dir.file("no-such.fixes");
  ChildProcess run(AppRun(dir, {"--verbose", "--open", "quenmap://l/43.73/7.42/12/", "--location", fixes, "--open",
                                "quenmap://x?gps"}),
                   testsupport::LaunchEnvironment(), dir.path().string(), "app");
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
    ChildProcess run(AppRun(dir), testsupport::LaunchEnvironment(), dir.path().string(), launch);
    ASSERT_EQ(run.wait(), 0) << launch << ": " << run.err();
    EXPECT_EQ(run.out(), picture + "\n") << launch;
    EXPECT_EQ(run.err(), "") << launch;
  }
  // The second launch found the data the first set up.
  ChildProcess verbose(AppRun(dir, {"--verbose"}), testsupport::LaunchEnvironment(), dir.path().string(), "verbose");
  ASSERT_EQ(verbose.wait(), 0) << verbose.err();
  EXPECT_NE(verbose.err().find("* This is Orvanta"), std::string::npos) << verbose.err();
  EXPECT_EQ(verbose.err().find("First launch"), std::string::npos) << verbose.err();
  EXPECT_EQ(verbose.err().find("Unable to load"), std::string::npos) << verbose.err();

  const std::string fixes = dir.file("no-such.fixes");
  ChildProcess problem(AppRun(dir, {"--location", fixes}), testsupport::LaunchEnvironment(), dir.path().string(),
                       "problem");
  ASSERT_EQ(problem.wait(), 0) << problem.err();
  EXPECT_THAT(problem.err(), testing::MatchesRegex("\\[[0-9]+:[0-9]{6}:ERROR\\] Cannot replay the locations of " +
                                                   fixes + ": [^\n]*\n"));
}

// A first launch puts the bundled data in the data folder's place and writes the device's
// own files (its settings, its sync tracking) back into it. When they cannot go back, the
// user is told, as a copy that failed is told: the device would otherwise sync as a new
// one and forget its settings without a word. Root may write anywhere, so the write is
// stopped by the names themselves: a file standing where a folder must go, and a file
// whose name leaves no room for the temporary name its write goes through.
TEST(LaunchTest, DeviceFilesThatCannotGoBackIntoTheDataFolderAreSaid) {
  namespace fs = std::filesystem;
  const std::string longName(250, 'd');
  const struct {
    const char* what;
    std::function<void(const fs::path& privateDocuments)> prepare;
    std::function<std::string(const fs::path& data)> message;
  } cases[] = {
      {"a file where the folder must go",
       [](const fs::path& privateDocuments) {
         fs::create_directories(privateDocuments.parent_path());
         testsupport::WriteFile(privateDocuments.string(), "not a folder");
       },
       [](const fs::path& data) {
         return "Unable to create the data folder " + data.string() + " for this device's files: Not a directory";
       }},
      {"a name too long for the write's temporary file",
       [&longName](const fs::path& privateDocuments) {
         fs::create_directories(privateDocuments / "Data");
         testsupport::WriteFile((privateDocuments / "Data" / longName).string(), "this device's state");
       },
       [&longName](const fs::path& data) {
         const std::string file = (data / longName).string();
         return "Unable to write this device's file " + file + ": " + file + ": File name too long";
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const fs::path privateDocuments = dir.file("home") + "/Library/Private Documents";
    c.prepare(privateDocuments);
    const std::string script = dir.file("launch.commands");
    testsupport::WriteFile(script, "wait-text " + c.message(privateDocuments / "Data") + "\ntap-text OK\nquit\n");
    ChildProcess run({ORVANTA_EXECUTABLE, "--home", dir.file("home"), "--resources", ORVANTA_BUNDLE_DIR, "--screen",
                      "390x844@1", "--commands", script},
                     testsupport::LaunchEnvironment(), dir.path().string(), "launch");
    EXPECT_EQ(run.wait(), 0) << run.err();
  }
}

// Exports and archive imports copy the user's data into folders of their own in the
// temporary folder, and a run that ended during one left its copy there: the next launch
// removes those copies, and nothing else there.
TEST(LaunchTest, PrivateCopiesLeftInTheTemporaryFolderGoAtTheNextLaunch) {
  namespace fs = std::filesystem;
  TempDir dir;
  {
    ChildProcess first(AppRun(dir), testsupport::LaunchEnvironment(), dir.path().string(), "first");
    ASSERT_EQ(first.wait(), 0) << first.err();
  }
  const fs::path tmp = fs::path(dir.file("home")) / "tmp";
  const std::vector<std::string> copies = {"3F2504E0-4F89-41D3-9A0C-0305E82C3301",
                                           "8D8AC610-566D-4EF0-9C22-186B2A5ED793"};
  const std::vector<std::string> others = {"Export", "8D8AC610-566D-4EF0-9C22-186B2A5ED794.json"};
  fs::create_directories(tmp / copies[0] / "UDB2");
  std::ofstream(tmp / copies[0] / "UDB2" / "000003.log") << "a snapshot of the saved places";
  fs::create_directories(tmp / copies[1]);
  std::ofstream(tmp / copies[1] / "user.db") << "an archive's unpacked store";
  fs::create_directories(tmp / others[0]);
  std::ofstream(tmp / others[1]) << "{}";

  ChildProcess second(AppRun(dir, {"--verbose"}), testsupport::LaunchEnvironment(), dir.path().string(), "second");
  ASSERT_EQ(second.wait(), 0) << second.err();
  for (const std::string& copy : copies) EXPECT_FALSE(fs::exists(tmp / copy)) << copy;
  for (const std::string& other : others) EXPECT_TRUE(fs::exists(tmp / other)) << other;
}

TEST(LaunchTest, OpenAndLocationNeedAValue) {
  TempDir dir;
  for (const char* option : {"--open", "--location"}) {
    ChildProcess run(AppRun(dir, {option}), testsupport::LaunchEnvironment(), dir.path().string(), "usage");
    EXPECT_EQ(run.wait(), 2) << option;
    EXPECT_EQ(run.err(), std::string("orvanta: ") + option + " needs a value\n");
  }
}

// A commands file that is a folder, no regular file (a device that never ends, a pipe) or
// far larger than any script is refused as a missing one is, each saying why, without
// being read.
TEST(LaunchTest, ACommandsFileThatCannotBeReadIsRefusedSayingWhy) {
  TempDir dir;
  std::filesystem::create_directories(dir.file("scripts"));
  ASSERT_EQ(::mkfifo(dir.file("pipe.commands").c_str(), 0600), 0);
  {
    std::ofstream large(dir.file("large.commands"));
    for (int line = 0; line < 120000; ++line) large << "wait-idle\n";
  }
  for (const auto& [file, why] : {std::pair{dir.file("missing.commands"), "No such file or directory"},
                                  std::pair{dir.file("scripts"), "it is a folder"},
                                  std::pair{std::string("/dev/zero"), "it is not a regular file"},
                                  std::pair{dir.file("pipe.commands"), "it is not a regular file"},
                                  std::pair{dir.file("large.commands"), "it is larger than 1048576 bytes"}}) {
    ChildProcess run(AppRun(dir, {"--commands", file}), testsupport::LaunchEnvironment(), dir.path().string(), "usage");
    EXPECT_EQ(run.wait(), 1) << file;
    EXPECT_EQ(run.err(), "orvanta: cannot read the commands in " + file + ": " + why + "\n");
  }
}

// A desktop window takes a person's input, which comes on the real clock: a virtual clock
// would stand still between their clicks, or jump past their long press.
TEST(LaunchTest, AVirtualClockIsRefusedInAWindow) {
  TempDir dir;
  ChildProcess run(AppRun(dir, {"--virtual-clock", "--window"}), testsupport::LaunchEnvironment(), dir.path().string(),
                   "usage");
  EXPECT_EQ(run.wait(), 2);
  EXPECT_EQ(run.err(), "orvanta: --virtual-clock cannot be used with --window: a window's input keeps the real time\n");
}

// How long a run may take to end once told to: the end itself takes a moment, but a
// sanitised build on a machine busy with other builds is slow at everything.
constexpr double kEndPatience = 120;

// A second start on the home of a running application hands its link over and ends; the
// running one opens it. Killed, the first leaves its socket behind, which blocks no
// later start.
TEST(LaunchTest, ASecondStartHandsItsLinkToTheRunningApplication) {
  TempDir dir;
  const std::string socket = dir.file("home") + "/Library/Caches/orvanta.socket";
  {
    ChildProcess first(AppRun(dir, {"--verbose", "--run-for", "3600"}), testsupport::LaunchEnvironment(),
                       dir.path().string(), "first");
    ASSERT_TRUE(testsupport::eventually([&] { return std::filesystem::exists(socket); })) << first.err();

    ChildProcess second(AppRun(dir, {"--verbose", "quenmap://l/43.7/7.4/13/"}), testsupport::LaunchEnvironment(),
                        dir.path().string(), "second");
    EXPECT_EQ(second.wait(), 0) << second.err();
    EXPECT_EQ(second.out(), "orvanta: handed 1 link to the application already running on " + dir.file("home") + "\n");
    // The second start never launched the application.
    EXPECT_EQ(second.err().find("This is Orvanta"), std::string::npos) << second.err();
    EXPECT_TRUE(testsupport::eventually([&] {
      return first.err().find("Opening the link quenmap://l/43.7/7.4/13/") != std::string::npos;
    })) << first.err();
    first.signal(SIGKILL);
    EXPECT_EQ(first.wait(), -1);
  }
  ASSERT_TRUE(std::filesystem::exists(socket));
  ChildProcess next(AppRun(dir), testsupport::LaunchEnvironment(), dir.path().string(), "next");
  EXPECT_EQ(next.wait(), 0) << next.err();
  EXPECT_EQ(next.out(), dir.file("home") + "/orvanta.png\n");
}

// What the run saved in its settings when it ended; empty when there is nothing to read.
std::optional<bool> ExitedNormally(const std::string& home) {
  std::ifstream file(home + "/Library/Preferences/com.quenvale.orvanta.plist", std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(file)), {});
  const std::optional<ns::Value> settings = ns::Value::fromPropertyList(bytes);
  const ns::Value* exited = settings ? settings->find("AppExitedNormally") : nullptr;
  if (!exited) return std::nullopt;
  return exited->boolValue();
}

// A script that keeps the map busy for an hour once it has written ready.png; or, not
// busy, leaves it still for that hour.
std::string BusyScript(const TempDir& dir, bool busy = true) {
  std::string script = "wait-idle\nscreenshot " + dir.file("ready.png") + "\n";
  for (int i = 0; busy && i < 100; ++i)
    script += "drag 100 150 300 150 0.2\ndrag 300 150 100 150 0.2\npinch 200 150 1.5 0.2\n";
  // A run that stands still says so once the frames after its picture have passed.
  if (!busy) script += "wait-idle\nscreenshot " + dir.file("still.png") + "\n";
  script += "wait 3600\n";
  const std::string path = dir.file("busy.commands");
  testsupport::WriteFile(path, script);
  return path;
}

// SIGTERM and SIGINT end a run in each mode, however busy, once the application has
// saved: its settings say it exited normally, which they do not while it runs.
TEST(LaunchTest, SigtermAndSigintEndARunInEveryModeAfterSaving) {
  struct Case {
    const char* name;
    int signal;
    bool script;
    std::vector<std::string> more;
    std::vector<std::string> environment;
  };
  const Case cases[] = {
      {"scripted", SIGTERM, true, {}, {}},
      {"timed", SIGINT, false, {"--run-for", "3600"}, {}},
      {"window", SIGTERM, true, {"--window"}, {"SDL_VIDEODRIVER=offscreen"}},
      {"window interrupted", SIGINT, true, {"--window"}, {"SDL_VIDEODRIVER=offscreen"}},
  };
  std::vector<std::unique_ptr<TempDir>> dirs;
  std::vector<std::unique_ptr<ChildProcess>> runs;
  for (const Case& c : cases) {
    dirs.push_back(std::make_unique<TempDir>());
    const TempDir& dir = *dirs.back();
    std::vector<std::string> more = c.more;
    if (c.script) more.insert(more.end(), {"--commands", BusyScript(dir)});
    std::vector<std::string> environment = testsupport::LaunchEnvironment();
    environment.insert(environment.end(), c.environment.begin(), c.environment.end());
    runs.push_back(std::make_unique<ChildProcess>(AppRun(dir, more), environment, dir.path().string(), "run"));
  }
  for (size_t i = 0; i < runs.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    const std::string home = dirs[i]->file("home");
    // Up and at work: a script's picture written, or the launch's settings saved.
    ASSERT_TRUE(testsupport::eventually([&] {
      return c.script ? std::filesystem::exists(dirs[i]->file("ready.png")) : ExitedNormally(home) == false;
    })) << runs[i]->err();
    EXPECT_EQ(ExitedNormally(home), false);
    runs[i]->signal(c.signal);
  }
  for (size_t i = 0; i < runs.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    const bool ended = runs[i]->waitFor(kEndPatience);
    if (!ended) runs[i]->signal(SIGKILL);
    ASSERT_TRUE(ended) << "still running " << kEndPatience << " s after the signal\n" << runs[i]->err();
    EXPECT_EQ(runs[i]->wait(), 128 + c.signal) << runs[i]->err();
    const std::string said = std::string(c.signal == SIGINT ? "SIGINT" : "SIGTERM") + ": saving and ending";
    EXPECT_NE(runs[i]->err().find(said), std::string::npos) << runs[i]->err();
    EXPECT_EQ(ExitedNormally(dirs[i]->file("home")), true);
  }
}

// A window whose X server goes away ends: the application saves, one line says why, and
// nothing is left running. The server may go while the program is busy (the virtual one
// of a test that was stopped), or while it stands still, just as it is told to end (a
// closing session ends the server and signals its clients together): then nothing meets
// the broken connection before the window is released. Or it goes after the release's
// last look at it, once everything is saved (the program holds itself there, stopped,
// while the server is killed): the release meets the broken connection, and the process
// ends at once with the run's status. That one is run several times over.
TEST(LaunchTest, AWindowWhoseDisplayGoesAwayEndsAfterSaving) {
  if (!std::getenv("ORVANTA_WINDOW_XVFB")) GTEST_SKIP() << "run by the ctest labelled window";
  if (std::system("command -v Xvfb >/dev/null 2>&1") != 0) GTEST_SKIP() << "Xvfb is missing: no X test";
  struct Case {
    const char* name;
    bool busy;
    int signal;  // sent to the program just before the server is killed, or 0
    int status;
    const char* said;
    bool atRelease;  // the server is killed while the program holds itself at the window's release
  };
  const Case cases[] = {
      {"while it is busy", true, 0, 0, "the display went away: saving and ending", false},
      {"as it is told to end", false, SIGTERM, 128 + SIGTERM, "SIGTERM: saving and ending", false},
      {"as the window is released, 1", false, SIGTERM, 128 + SIGTERM, "SIGTERM: saving and ending", true},
      {"as the window is released, 2", false, SIGTERM, 128 + SIGTERM, "SIGTERM: saving and ending", true},
      {"as the window is released, 3", false, SIGTERM, 128 + SIGTERM, "SIGTERM: saving and ending", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    ChildProcess server(testsupport::VirtualDisplayServer(), {}, dir.path().string(), "xvfb");
    const std::string display = testsupport::DisplayOf(server);
    ASSERT_FALSE(display.empty()) << server.err();
    ChildProcess run(
        AppRun(dir, {"--window", "--commands", BusyScript(dir, c.busy)}),
        [&] {
          std::vector<std::string> environment = testsupport::LaunchEnvironment();
          environment.push_back("DISPLAY=" + display);
          if (c.atRelease) environment.push_back("ORVANTA_HOLD_AT_WINDOW_RELEASE=1");
          return environment;
        }(),
        dir.path().string(), "window");
    ASSERT_TRUE(testsupport::eventually([&] { return std::filesystem::exists(dir.file("ready.png")); })) << run.err();
    EXPECT_EQ(ExitedNormally(dir.file("home")), false);

    if (c.atRelease) {
      // Saved, and stopped by itself after its last look at the display.
      run.signal(c.signal);
      const bool held = testsupport::eventually([&] { return testsupport::Stopped(run.pid()); });
      if (!held) run.signal(SIGKILL);
      ASSERT_TRUE(held) << "never came to the window's release\n" << run.err();
      EXPECT_EQ(ExitedNormally(dir.file("home")), true);
      server.signal(SIGKILL);
      server.wait();
      run.signal(SIGCONT);
    } else if (c.signal) {
      // The frames after the picture pass: a window that draws nothing more takes the
      // signal before a frame meets the broken connection. (Without the wait the test
      // still holds; it is only less likely to reach the release of a window on a
      // connection nobody has seen break.)
      ASSERT_TRUE(testsupport::eventually([&] { return std::filesystem::exists(dir.file("still.png")); }))
          << run.err();
      run.signal(c.signal);
    }
    if (!c.atRelease) {
      server.signal(SIGKILL);
      server.wait();
    }
    const bool ended = run.waitFor(kEndPatience);
    if (!ended) run.signal(SIGKILL);
    ASSERT_TRUE(ended) << "still running " << kEndPatience << " s after its display went away\n" << run.err();
    const std::string err = run.err();
    EXPECT_EQ(run.wait(), c.status) << err;
    ASSERT_NE(err.find(c.said), std::string::npos) << err;
    EXPECT_EQ(err.find(c.said), err.rfind(c.said)) << err;
    EXPECT_EQ(err.find("XIO"), std::string::npos) << err;
    EXPECT_EQ(err.find("Xlib"), std::string::npos) << err;
    EXPECT_EQ(err.find("Sanitizer"), std::string::npos) << err;
    EXPECT_EQ(ExitedNormally(dir.file("home")), true);
  }
}

}  // namespace
