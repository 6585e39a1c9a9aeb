// The file choosers as the launched application shows them: a pin's "Add Photo" and the
// import's "Cloud Drive" each open a chooser that Escape, the back gesture and its Cancel
// button close, leaving the screen below usable; a picture chosen from the photo library
// goes onto the pin, and a GPX file chosen from the home's Documents opens its import.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/ChildProcess.h"
#include "tests/support/GoldenImage.h"
#include "tests/support/LaunchedProgram.h"
#include "tests/support/PngImage.h"
#include "tests/support/TempDir.h"

namespace pickersreach {

namespace fs = std::filesystem;
using testsupport::ChildProcess;

std::string Golden(const std::string& name) { return std::string(ORVANTA_TEST_DATA_DIR) + "/golden/" + name; }

// A small picture for the library: a blue square.
void WritePicture(const std::string& path) {
  testsupport::RgbaImage picture(24, 24);
  for (int y = 0; y < picture.height; ++y)
    for (int x = 0; x < picture.width; ++x) {
      uint8_t* pixel = picture.at(x, y);
      pixel[0] = 40, pixel[1] = 90, pixel[2] = 220, pixel[3] = 255;
    }
  fs::create_directories(fs::path(path).parent_path());
  ASSERT_TRUE(testsupport::WritePng(path, picture));
}

TEST(PickersReachTest, ThePhotoAndFileChoosersCloseAndChoose) {
  testsupport::TempDir dir;
  const std::string home = dir.file("home");
  const std::string csv = dir.file("cafes.csv");
  std::ofstream(csv) << "name,lat,lon\nCafe de Paris,43.73930,7.42740\nLa Rascasse,43.73520,7.42290\n";
  WritePicture(home + "/Pictures/beach.png");
  testsupport::WriteFile(home + "/Pictures/notes.txt", "not a picture\n");
  testsupport::WriteFile(home + "/Documents/Harbour.gpx", R"(<?xml version="1.0" encoding="UTF-8"?>
<gpx version="1.1" creator="test" xmlns="http://www.topografix.com/GPX/1/1">
  <trk><name>Harbour Walk</name><trkseg>
    <trkpt lat="43.7350" lon="7.4210"/><trkpt lat="43.7360" lon="7.4230"/><trkpt lat="43.7370" lon="7.4250"/>
  </trkseg></trk>
</gpx>
)");
  testsupport::WriteFile(home + "/Documents/readme.txt", "not for import\n");
  fs::create_directories(home + "/Downloads");

  const std::string script = dir.file("pickers.commands");
  std::ofstream(script) << testsupport::kFirstLaunchAnswers << R"(wait-text cafes
wait-idle
tap-text Import
tap-text Close
wait-idle
)" << testsupport::kOpenMenu
                        << R"(tap-text Groups
tap-text cafes
tap-text La Rascasse
wait-text Add Photo
wait-idle
# The photo chooser: Escape, the back gesture and Cancel each leave the pin's screen usable.
tap-text Add Photo
wait-text Photos
wait-text beach.png
wait-gone notes.txt
key Escape
wait-gone beach.png
tap-text Add Photo
wait-text beach.png
back
wait-gone beach.png
tap-text Add Photo
tap-text Cancel
wait-gone beach.png
# A picture chosen goes onto the pin: its strip takes the place of the "Add Photo" row.
tap-text Add Photo
tap-text beach.png
wait-gone Add Photo
wait-gone beach.png
wait-idle
back
back
back
# The import's chooser starts at the home and offers the files that can be imported.
drag 195 700 195 200 0.5
wait-idle
tap-text Import
tap-text Cloud Drive
wait-text Choose a File
wait-text Downloads
wait-gone Library
wait-idle
screenshot )" << dir.file("choose.png")
                        << R"(
key Escape
wait-gone Choose a File
tap-text Cloud Drive
tap-text Documents
wait-text Harbour.gpx
wait-gone readme.txt
back
wait-text Downloads
back
wait-gone Choose a File
back
wait-gone Cloud Drive
wait-text Import
wait-idle
tap-text Import
tap-text Cloud Drive
tap-text Documents
tap-text Harbour.gpx
wait-text 1 track with 1 segment and 0 waypoints
wait-idle
quit
)";
  std::vector<std::string> args = {ORVANTA_EXECUTABLE, "--home", home, "--resources", ORVANTA_BUNDLE_DIR};
  args.insert(args.end(), {"--screen", "390x844@1", "--commands", script, "--open", csv});
  ChildProcess child(args, testsupport::LaunchEnvironment(), dir.path().string(), "pickers");
  ASSERT_EQ(child.wait(), 0) << child.err();

  // The chosen picture is filed in the application's album too.
  EXPECT_TRUE(fs::exists(home + "/Pictures/Orvanta/beach.png"));
  testsupport::RgbaImage picture;
  ASSERT_TRUE(testsupport::ReadPng(dir.file("choose.png"), &picture));
  EXPECT_TRUE(testsupport::MatchesGolden(picture, Golden("pickers_choose_file_launched.png")));
}

}  // namespace pickersreach
