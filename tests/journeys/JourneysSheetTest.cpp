// Journeys through the share sheet, a results list under its blocker and the keys under
// and after the menu: what a finger and a keyboard reach in the running application, and
// what each step leaves in the home.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/journeys/JourneyRun.h"

namespace {

namespace fs = std::filesystem;
using journeys::EndPictureMatches;
using journeys::Journey;
using journeys::RunScript;

// The files of a folder of the home with the extension, by name.
std::vector<std::string> FilesIn(const std::string& folder, const std::string& extension) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error))
    if (entry.path().extension() == extension) names.push_back(entry.path().filename().string());
  return names;
}

std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(file)), {});
}

// A pin saved from the map is shared from its screen: the sheet offers Mail and Copy,
// Mail hands the device a message with the pin's link, and the pin's screen answers
// again once the sheet has gone.
TEST_F(Journey, APinIsSharedFromItsScreenBySheet) {
  // A headless device only notes the links it opens, and notes reach the terminal with
  // --verbose.
  const journeys::Run run = RunScript(dir, home(), "11-share-pin.commands", {"--verbose"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_THAT(run.err, testing::HasSubstr("Opening URL mailto:?subject="));
  EXPECT_THAT(run.err, testing::HasSubstr("m%2FHarbour-View%2F"));
  EXPECT_TRUE(EndPictureMatches(dir, "journey-11-share-sheet.png", "journey-11-share-sheet"));
}

// Menu > Export > GPX offers "Save to Documents", which moves the file into the documents
// folder and says so; the menu button answers afterwards, and the map's screenshot is
// saved to the photo library from its sheet.
TEST_F(Journey, AllDataExportedAsGpxIsSavedToDocumentsAndTheScreenshotToPictures) {
  const journeys::Run run = RunScript(dir, home(), "12-export-gpx.commands");
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> saved = FilesIn(home() + "/Documents", ".gpx");
  ASSERT_EQ(saved.size(), 1u) << run.err;
  EXPECT_THAT(ReadFile(home() + "/Documents/" + saved[0]), testing::HasSubstr("<gpx"));
  EXPECT_THAT(FilesIn(home() + "/tmp", ".gpx"), testing::IsEmpty()) << "the file stayed behind";
  EXPECT_TRUE(fs::is_regular_file(home() + "/Pictures/IMG_1.png"));
  EXPECT_TRUE(EndPictureMatches(dir, "journey-12-export-sheet.png", "journey-12-export-sheet"));
}

// The current location shared from the menu, location being off: the sheet comes once
// the first fix is there, and Mail hands the device a link to that place.
TEST_F(Journey, TheCurrentLocationIsSharedFromTheMenu) {
  const journeys::Run run =
      RunScript(dir, home(), "15-share-location.commands",
                {"--verbose", "--location", std::string(ORVANTA_TEST_DATA_DIR) + "/fixes/monaco-standing.fixes"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_THAT(run.err, testing::HasSubstr("Opening URL mailto:?subject="));
  EXPECT_THAT(run.err, testing::HasSubstr("m%2FMy-location%2F43.73555%2F7.42088%2F16%2F"));
}

// At the first launch's zoom Nearby says to zoom in, and its categories and search field
// still take taps around that panel.
TEST_F(Journey, NearbyStaysUsableUnderItsBlocker) {
  const journeys::Run run = RunScript(dir, home(), "13-nearby-blocker.commands");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(EndPictureMatches(dir, "journey-13-nearby.png", "journey-13-nearby"));
}

// Every search radius chosen in turn on Nearby's restaurants: each choice empties and
// refills the list, which must never be drawn with rows it no longer has.
TEST_F(Journey, NearbyResultsFollowEveryRadiusChoice) {
  const journeys::Run run = RunScript(dir, home(), "13-nearby-radius.commands");
  ASSERT_EQ(run.status, 0) << run.err;
}

// Space and "+" pressed while the phone menu covers the map neither switch the location
// on nor zoom the hidden map: once the menu has gone, the map is the first launch's.
TEST_F(Journey, KeysUnderTheMenuLeaveTheMapAlone) {
  const journeys::Run run = RunScript(dir, home(), "14-keys-under-menu.commands");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(EndPictureMatches(dir, "journey-14-after-menu.png", "journey-01-first-launch"));
}

// Once the menu has been opened and closed the map takes the keys again: "+" zooms it in
// and an arrow moves it, as its scale bar and the coordinates of its middle show.
TEST_F(Journey, KeysMoveTheMapAgainOnceTheMenuHasGone) {
  const journeys::Run run = RunScript(dir, home(), "16-keys-after-menu.commands");
  ASSERT_EQ(run.status, 0) << run.err;
}

}  // namespace
