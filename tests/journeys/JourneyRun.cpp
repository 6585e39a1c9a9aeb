#include "tests/journeys/JourneyRun.h"

#include <gtest/gtest.h>


#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "tests/support/ChildProcess.h"
#include "tests/support/GoldenImage.h"
#include "tests/support/LaunchedProgram.h"

namespace journeys {

namespace fs = std::filesystem;

namespace {

// The phone the goldens show.
constexpr int kScreenWidth = 390, kScreenHeight = 844, kScreenScale = 3;

}  // namespace

testsupport::GoldenTolerance JourneyTolerance() {
  testsupport::GoldenTolerance tolerance;
  tolerance.perChannel = 4;
  tolerance.allowedDifferingPixels = 0;
  tolerance.perBlock = 0;
  return tolerance;
}

bool InWindow() { return std::getenv("ORVANTA_JOURNEYS_WINDOW") != nullptr; }

const char* WindowMissing() {
  if (!InWindow()) return nullptr;
  if (std::system("command -v xvfb-run >/dev/null 2>&1") != 0) return "xvfb-run is missing: no window journeys";
  return nullptr;
}

Run RunScript(const testsupport::TempDir& dir, const std::string& home, const std::string& script,
              const std::vector<std::string>& extra, const std::vector<std::string>& environment) {
  std::vector<std::string> args;
  if (InWindow()) {
    // Entries start their virtual X servers at the same moment: each looks for a free display
    // from a number of its own (ctest gives it), as two that look from the same number can
    // both take it.
    const char* display = std::getenv("ORVANTA_JOURNEYS_DISPLAY");
    const char* shard = std::getenv("GTEST_SHARD_INDEX");
    const int first = display ? std::atoi(display) : 120 + 20 * (shard ? std::atoi(shard) : 0);
    // A screen that holds the whole window: it shows the phone's pixels, as the goldens do.
    const std::string xScreen = "-screen 0 " + std::to_string(kScreenWidth * kScreenScale + 64) + "x" +
                                std::to_string(kScreenHeight * kScreenScale + 64) + "x24";
    args = {"xvfb-run", "-a", "-n", std::to_string(first), "-s", xScreen};
  }
  const std::string screen =
      std::to_string(kScreenWidth) + "x" + std::to_string(kScreenHeight) + "@" + std::to_string(kScreenScale);
  // The script's pictures are named relative to the test's folder.
  args.insert(args.end(), {"env", "-C", dir.path().string()});
  for (const std::string& a :
       {std::string(ORVANTA_EXECUTABLE), std::string("--home"), home, std::string("--resources"),
        std::string(ORVANTA_BUNDLE_DIR), std::string("--screen"), screen, std::string("--commands"),
        script.front() == '/' ? script : std::string(ORVANTA_TEST_DATA_DIR) + "/scripts/" + script})
    args.push_back(a);
  // The window shows the phone's pixels one to one, so that its pictures are compared with
  // the same goldens as the headless run's.
  if (InWindow()) args.insert(args.end(), {"--window", "--window-zoom", std::to_string(kScreenScale)});
  args.insert(args.end(), extra.begin(), extra.end());
  std::vector<std::string> env = testsupport::LaunchEnvironment();
  // A window on the real clock draws as often as the machine lets it: while a walk moves
  // the map, the rasteriser's helper threads only add to the frames' cost, on a machine
  // the other tests already fill (a walk took a third less CPU without them, its picture
  // the same).
  if (InWindow()) env.push_back("LP_NUM_THREADS=0");
  env.insert(env.end(), environment.begin(), environment.end());
  testsupport::ChildProcess child(args, env, dir.path().string(), fs::path(script).filename().string());
  Run run;
  run.status = child.wait();
  run.err = child.err();
  run.peakKilobytes = child.peakResidentKilobytes();
  run.readBytes = child.readBytes();
  return run;
}

std::vector<std::string> ReplayedFixes(const std::string& fixes) {
  std::vector<std::string> options = {"--location", std::string(ORVANTA_TEST_DATA_DIR) + "/fixes/" + fixes};
  if (!InWindow()) options.push_back("--virtual-clock");
  return options;
}

::testing::AssertionResult EndPictureMatches(const testsupport::TempDir& dir, const std::string& picture,
                                             const std::string& golden) {
  testsupport::RgbaImage image;
  if (!testsupport::ReadPng(dir.file(picture), &image))
    return ::testing::AssertionFailure() << "no picture " << dir.file(picture);
  // Text and lines are drawn by the software rasteriser the same on every machine and in
  // the window; a golden whose pictures may differ more says so in the tolerance file
  // beside it (golden/<name>.tolerance).
  // What only the window draws otherwise (it blends its planes with GL) is allowed for by
  // golden/<name>.window.tolerance.
  const std::string stem = std::string(ORVANTA_TEST_DATA_DIR) + "/golden/" + golden;
  testsupport::GoldenTolerance tolerance = JourneyTolerance();
  if (InWindow()) {
    if (std::string error = testsupport::ReadToleranceFile(stem + ".window.tolerance", &tolerance); !error.empty())
      return ::testing::AssertionFailure() << error;
  }
  return testsupport::MatchesGolden(image, stem + ".png", tolerance);
}

std::vector<std::string> Warnings(const std::string& log) {
  std::vector<std::string> lines;
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);)
    if (line.find(":WARNING]") != std::string::npos || line.find(":ERROR]") != std::string::npos ||
        line.find("Error") != std::string::npos || line.find("rror:") != std::string::npos)
      lines.push_back(line);
  return lines;
}

bool FolderHolds(const std::string& folder, const std::string& text) {
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    std::ifstream file(entry.path(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), {});
    if (bytes.find(text) != std::string::npos) return true;
  }
  return false;
}

namespace {

// The application's preferences file in a home, holding the given entries of its dictionary.
void WritePreferencesEntries(const std::string& home, const std::string& entries) {
  fs::create_directories(home + "/Library/Preferences");
  std::ofstream(home + "/Library/Preferences/com.quenvale.orvanta.plist")
      << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
      << entries << "</dict>\n</plist>\n";
}

}  // namespace

void WritePreferences(const std::string& home, const std::vector<std::pair<std::string, std::string>>& strings) {
  std::string entries;
  for (const auto& [key, value] : strings) entries += "<key>" + key + "</key><string>" + value + "</string>\n";
  WritePreferencesEntries(home, entries);
}

void AnswerFirstLaunch(const std::string& home) {
  WritePreferencesEntries(home,
                          "<key>HintDisplayed</key><array><string>Hint.Menu.iPad</string><string>Hint.Menu.iPhone</string>"
                          "<string>Hint.MarkLocation</string><string>Hint.PinCreate</string></array>\n"
                          "<key>SyncProposed</key><true/>\n");
}

std::vector<std::string> MonacoMapFiles(const std::string& dataFolder) {
  std::vector<std::string> files;
  for (const char* folder : {"/monaco_base/1/en/monaco_base", "/ov_city/1/en/ov_city", "/ov_dem/1/en/ov_dem"}) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(dataFolder + folder, error))
      files.push_back(entry.path().string().substr(dataFolder.size()));
  }
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace journeys
