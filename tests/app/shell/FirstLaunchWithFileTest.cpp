// A first launch that is handed a file: the first launch's questions come first, each
// answered as soon as it shows, and then the file's import screen, whatever the file's
// size and however the timing falls.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/ChildProcess.h"
#include "tests/support/LaunchedProgram.h"
#include "tests/support/TempDir.h"

namespace firstlaunchwithfile {

using testsupport::ChildProcess;
using testsupport::TempDir;

std::string Gpx(const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<gpx version=\"1.1\" creator=\"a test\" xmlns=\"http://www.topografix.com/GPX/1/1\">" +
         body + "</gpx>\n";
}

// Two pins: read at once.
std::string SmallFile() {
  return Gpx(
      "<wpt lat=\"43.7314\" lon=\"7.4197\"><name>Palace Square</name></wpt>"
      "<wpt lat=\"43.7393\" lon=\"7.4277\"><name>Casino Gardens</name></wpt>");
}

// One track of many points: its reading (behind the loading box, which takes every
// touch) lasts well past the moment the first question shows.
std::string LargeFile() {
  std::string points;
  for (int i = 0; i < 40000; ++i) {
    const int step = i % 10000;
    points +=
        "<trkpt lat=\"43." + std::to_string(730000 + step) + "\" lon=\"7." + std::to_string(420000 + step) + "\"/>";
  }
  return Gpx("<trk><name>Walk</name><trkseg>" + points + "</trkseg></trk>");
}

// The hint is answered the moment it shows, while the file may still be read; the
// import screen (it shows the file's name) stays away until the offer of sync is
// answered, and then comes.
constexpr char kScript[] = R"(tap-text OK
wait-text Sync Your Data?
wait-gone Walk
tap-text No
wait-gone Sync Your Data?
wait-text Walk
wait-idle
tap-text Import
tap-text Close
wait-idle
quit
)";

TEST(FirstLaunchWithFileTest, TheQuestionsAreAnsweredFirstAndThenTheFileIsImported) {
  const struct {
    const char* name;
    std::string gpx;
  } files[] = {{"small", SmallFile()}, {"large", LargeFile()}};
  TempDir dir;
  const std::string script = dir.file("first.commands");
  testsupport::WriteFile(script, kScript);
  // Both at once: each is slower on a busy machine, and neither can lean on the other's
  // timing.
  std::vector<std::unique_ptr<ChildProcess>> runs;
  for (const auto& file : files) {
    const std::string folder = dir.file(file.name);
    const std::string gpx = folder + "/Walk.gpx";
    std::filesystem::create_directories(folder);
    testsupport::WriteFile(gpx, file.gpx);
    runs.push_back(std::make_unique<ChildProcess>(
        std::vector<std::string>{ORVANTA_EXECUTABLE, "--home", folder + "/home", "--resources", ORVANTA_BUNDLE_DIR,
                                 "--screen", "390x844@1", "--commands", script, "--open", gpx},
        testsupport::LaunchEnvironment(), folder, file.name));
  }
  for (size_t i = 0; i < runs.size(); ++i) {
    SCOPED_TRACE(files[i].name);
    EXPECT_EQ(runs[i]->wait(), 0) << runs[i]->err();
  }
}

}  // namespace firstlaunchwithfile
