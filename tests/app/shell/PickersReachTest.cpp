// The file choosers as the launched application shows them: a pin's "Add Photo" and the
// import's "Cloud Drive" each open a chooser that starts from the user's own folders
// (HOME and XDG_CONFIG_HOME name temporary folders, never the real user's), with Cancel
// on the left, and that Escape, the back gesture and its Cancel button close, leaving the
// screen below usable. On a new home a picture of the user's Pictures chosen for a pin
// goes onto the pin and into the application's photo library, where it stays when the
// user's file goes; a GPX file of the user's Downloads checked and opened opens its
// import; a folder of the user's that is missing says which it is and what to put there.
// On a tablet the import's chooser is a sheet in the middle of the dimmed screen, which
// takes no touch meant for what lies behind it, and two files checked there and opened
// at once are imported one after the other.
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

// The user's own home and configuration folder, under the test's folder: the choosers
// look there and nowhere else of the machine's.
struct User {
  explicit User(const testsupport::TempDir& dir) : home(dir.file("alice")), config(dir.file("alice-config")) {}
  std::vector<std::string> environment() const {
    return testsupport::LaunchEnvironment({"HOME=" + home, "XDG_CONFIG_HOME=" + config});
  }
  std::string home;
  std::string config;
};

// A GPX file of one track of three points.
constexpr char kHarbourWalk[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<gpx version="1.1" creator="test" xmlns="http://www.topografix.com/GPX/1/1">
  <trk><name>Harbour Walk</name><trkseg>
    <trkpt lat="43.7350" lon="7.4210"/><trkpt lat="43.7360" lon="7.4230"/><trkpt lat="43.7370" lon="7.4250"/>
  </trkseg></trk>
</gpx>
)";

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

TEST(PickersReachTest, ThePhotoAndFileChoosersStartAtTheUsersFoldersCloseAndChoose) {
  testsupport::TempDir dir;
  // A new home: no photo library yet.
  const std::string home = dir.file("home");
  const User user(dir);
  const std::string csv = dir.file("cafes.csv");
  std::ofstream(csv) << "name,lat,lon\nCafe de Paris,43.73930,7.42740\nLa Rascasse,43.73520,7.42290\n";
  WritePicture(user.home + "/Pictures/beach.png");
  testsupport::WriteFile(user.home + "/Pictures/notes.txt", "not a picture\n");
  testsupport::WriteFile(user.home + "/Downloads/Harbour.gpx", kHarbourWalk);
  testsupport::WriteFile(user.home + "/Downloads/readme.txt", "not for import\n");
  // The application's own Documents are not the user's.
  testsupport::WriteFile(home + "/Documents/Sandboxed.gpx", kHarbourWalk);

  const std::string script = dir.file("pickers.commands");
  std::ofstream(script)
      << testsupport::kFirstLaunchAnswers << R"(wait-text cafes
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
# The photo chooser starts at the user's folders, Pictures first: Escape, the back gesture
# and Cancel each leave the pin's screen usable.
tap-text Add Photo
wait-text Photos
wait-order Pictures|Documents|Downloads|Home|Computer
wait-gone Photo Library
key Escape
wait-gone Computer
tap-text Add Photo
tap-text Pictures
wait-text beach.png
wait-gone notes.txt
back
wait-text Computer
back
wait-gone Computer
tap-text Add Photo
tap-text Cancel
wait-gone Computer
# A picture of the user's chosen goes onto the pin: its strip takes the place of the
# "Add Photo" row.
tap-text Add Photo
tap-text Pictures
tap-text beach.png
wait-gone Add Photo
wait-gone beach.png
wait-idle
back
back
back
# The import's chooser starts at the user's folders too, and offers the files that can
# be imported; a folder of the user's that is missing says so.
drag 195 700 195 200 0.5
wait-idle
tap-text Import
tap-text Cloud Drive
wait-text Choose a File
wait-order Documents|Downloads|Pictures|Home|Computer
wait-idle
screenshot )"
      << dir.file("choose.png") << R"(
key Escape
wait-gone Choose a File
tap-text Cloud Drive
tap-text Documents
wait-text There is no folder Documents ()"
      << user.home
      << R"(/Documents): make it and put .zip, .csv, .gpx or .orvanta_archive files in it to choose them here.
back
tap-text Downloads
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
tap-text Downloads
tap-text Harbour.gpx
tap-text Open
wait-text 1 track with 1 segment and 0 waypoints
wait-idle
quit
)";
  std::vector<std::string> args = {ORVANTA_EXECUTABLE, "--home", home, "--resources", ORVANTA_BUNDLE_DIR};
  args.insert(args.end(), {"--screen", "390x844@1", "--commands", script, "--open", csv});
  {
    ChildProcess child(args, user.environment(), dir.path().string(), "pickers");
    ASSERT_EQ(child.wait(), 0) << child.err();
  }

  // The chosen picture is a copy in the application's library, filed in its album too.
  const std::string bytes = testsupport::ReadFile(user.home + "/Pictures/beach.png");
  EXPECT_EQ(testsupport::ReadFile(home + "/Pictures/beach.png"), bytes);
  EXPECT_TRUE(fs::exists(home + "/Pictures/Orvanta/beach.png"));
  testsupport::RgbaImage picture;
  ASSERT_TRUE(testsupport::ReadPng(dir.file("choose.png"), &picture));
  EXPECT_TRUE(testsupport::MatchesGolden(picture, Golden("pickers_choose_file_launched.png")));

  // The user's picture gone, the pin still shows its photo (the strip, not "Add Photo"),
  // and the photo chooser now lists the library after Pictures.
  fs::remove(user.home + "/Pictures/beach.png");
  const std::string again = dir.file("again.commands");
  std::ofstream(again) << R"(wait-idle
)" << testsupport::kMenuButton
                       << R"(tap-text Groups
tap-text cafes
tap-text La Rascasse
wait-text Add a note
wait-idle
wait-gone Add Photo
# The strip's add slot, left of the photo.
tap 48 527
wait-order Pictures|Photo Library|Documents|Downloads|Home|Computer
tap-text Photo Library
wait-order Orvanta|beach.png
tap-text Cancel
wait-gone Photo Library
wait-text Add a note
quit
)";
  ChildProcess child({ORVANTA_EXECUTABLE, "--home", home, "--resources", ORVANTA_BUNDLE_DIR, "--screen", "390x844@1",
                      "--commands", again},
                     user.environment(), dir.path().string(), "pickers-again");
  ASSERT_EQ(child.wait(), 0) << child.err();
}

// Whether the pixel is white, as the sheet's empty rows are.
bool White(const testsupport::RgbaImage& picture, int x, int y) {
  const uint8_t* pixel = picture.at(x, y);
  return pixel[0] >= 250 && pixel[1] >= 250 && pixel[2] >= 250;
}

TEST(PickersReachTest, OnATabletTheFileChooserIsASheetThatOpensSeveralFilesAtOnce) {
  testsupport::TempDir dir;
  const std::string home = dir.file("home");
  const User user(dir);
  testsupport::WriteFile(user.home + "/Documents/Harbour.gpx", kHarbourWalk);
  testsupport::WriteFile(user.home + "/Documents/Marina.gpx", R"(<?xml version="1.0" encoding="UTF-8"?>
<gpx version="1.1" creator="test" xmlns="http://www.topografix.com/GPX/1/1">
  <wpt lat="43.7340" lon="7.4200"><name>Fuel Dock</name></wpt>
  <wpt lat="43.7345" lon="7.4215"><name>Harbour Office</name></wpt>
</gpx>
)");
  // The tablet's first launch: two hints, then the offer of sync. The sidebar's menu
  // scrolls to its Import row.
  const std::string script = dir.file("tablet.commands");
  std::ofstream(script) << R"(wait-idle
tap-text OK
wait-idle
tap-text OK
tap-text No
wait-idle
drag 850 700 850 250 0.5
wait-idle
tap-text Import
tap-text Cloud Drive
tap-text Documents
wait-text Harbour.gpx
tap-text Harbour.gpx
tap-text Marina.gpx
wait-idle
# Beside the sheet, on the sidebar's Harbour row behind it: nothing opens.
tap 900 165
wait-idle
screenshot )" << dir.file("sheet.png")
                        << R"(
tap-text Open
wait-text Import 1 / 2
wait-text 1 track with 1 segment and 0 waypoints
tap-text Import
wait-text Import 2 / 2
wait-text 1 track with 0 segments and 2 waypoints
tap-text Import
wait-gone Import 2 / 2
wait-text Cloud Drive
wait-idle
tap-text Menu
drag 850 250 850 700 0.5
wait-idle
tap-text Favorites
wait-text Harbour Walk
wait-text Marina
quit
)";
  ChildProcess child({ORVANTA_EXECUTABLE, "--home", home, "--resources", ORVANTA_BUNDLE_DIR, "--device", "tablet",
                      "--screen", "1024x768@1", "--commands", script},
                     user.environment(), dir.path().string(), "tablet-pickers");
  ASSERT_EQ(child.wait(), 0) << child.err();

  // The sheet: 540 x 620 in the middle of the 1024 x 768 window, its bar at its top
  // edge (no room for a status bar it is not under), the screen around it dimmed.
  testsupport::RgbaImage picture;
  ASSERT_TRUE(testsupport::ReadPng(dir.file("sheet.png"), &picture));
  ASSERT_EQ(picture.width, 1024);
  for (auto [x, y] : {std::pair{245, 690}, std::pair{778, 690}, std::pair{512, 690}, std::pair{600, 300}})
    EXPECT_TRUE(White(picture, x, y)) << "not the sheet's white at " << x << "," << y;
  // The first row, checked, right below the bar.
  const uint8_t* row = picture.at(450, 122);
  EXPECT_TRUE(row[0] > 180 && row[1] > 180 && row[2] > 180) << "the bar reaches down to the first row";
  for (auto [x, y] : {std::pair{238, 690}, std::pair{786, 690}, std::pair{512, 698}, std::pair{512, 70},
                      std::pair{1000, 400}, std::pair{300, 110}})
    EXPECT_FALSE(White(picture, x, y)) << "the sheet's white at " << x << "," << y;
}

// Three files opened at once on a phone, two imported: back from "Import 3 / 3" goes to
// Import File, where it says, and the file not imported is said, not dropped.
TEST(PickersReachTest, BackFromAnImportOfSeveralFilesGoesToTheChooserAndSaysWhatWasLeft) {
  testsupport::TempDir dir;
  const std::string home = dir.file("home");
  const User user(dir);
  for (const char* name : {"Alpha", "Bravo", "Charlie"})
    testsupport::WriteFile(
        user.home + "/Documents/" + name + ".gpx", std::string(R"(<?xml version="1.0" encoding="UTF-8"?>
<gpx version="1.1" creator="test" xmlns="http://www.topografix.com/GPX/1/1">
  <wpt lat="43.7340" lon="7.4200"><name>)") + name + R"( Point</name></wpt>
</gpx>
)");
  const std::string script = dir.file("several.commands");
  std::ofstream(script) << testsupport::kFirstLaunchAnswers << testsupport::kOpenMenu << R"(drag 195 700 195 200 0.5
wait-idle
tap-text Import
tap-text Cloud Drive
tap-text Documents
tap-text Alpha.gpx
tap-text Bravo.gpx
tap-text Charlie.gpx
tap-text Open
wait-text Import 1 / 3
wait-text 1 pin
tap-text Import
wait-text Import 2 / 3
wait-idle
tap-text Import
wait-text Import 3 / 3
wait-idle
tap-text Import File
wait-text This file was not imported: Charlie.gpx. Choose it again to import it.
tap-text OK
wait-text Cloud Drive
wait-text Import File
wait-idle
quit
)";
  ChildProcess child({ORVANTA_EXECUTABLE, "--home", home, "--resources", ORVANTA_BUNDLE_DIR, "--screen", "390x844@1",
                      "--commands", script},
                     user.environment(), dir.path().string(), "several-back");
  ASSERT_EQ(child.wait(), 0) << child.err();
}

}  // namespace pickersreach
