// Journeys of what the user keeps and how the application is set: a track recorded from
// a walk and its graph, a tablet's menu whole again back from a recorded track's screen,
// an imported track hidden by its switch and one whose waypoints are reordered, files
// handed over for import, and the settings of units and coordinates as the map shows
// them and the preferences keep them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/ns/Value.h"
#include "tests/app/Import/ZipFixtures.h"
#include "tests/journeys/JourneyRun.h"

namespace {

namespace fs = std::filesystem;
using journeys::EndPictureMatches;
using journeys::FolderHolds;
using journeys::Journey;

std::string Fixture(const std::string& name) { return std::string(ORVANTA_TEST_DATA_DIR) + "/" + name; }

std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(file)), {});
}

// The application's preferences as it wrote them.
ns::Value Preferences(const std::string& home) {
  const std::string plist = ReadFile(home + "/Library/Preferences/com.quenvale.orvanta.plist");
  return ns::Value::fromPropertyList(plist).value_or(ns::Value());
}

TEST_F(Journey, ATrackRecordedFromAWalkShowsItsGraph) {
  const journeys::Run run =
      journeys::RunScript(dir, home(), "05-record-track.commands", journeys::ReplayedFixes("monaco-walk.fixes"));
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(EndPictureMatches(dir, "journey-05-track-graph.png", "journey-05-track-graph"));
  // The track is stored under the name it was given.
  EXPECT_TRUE(FolderHolds(home() + "/Library/Private Documents/UDB2", "Harbour Steps"));
}

// A walk recorded with a trip away from the application on the way: the walk goes on when
// the application is back, and the track holds all of it.
TEST_F(Journey, AWalkRecordedWithATripToTheBackgroundIsRecordedWhole) {
  const journeys::Run run = journeys::RunScript(dir, home(), "25-record-background.commands",
                                                journeys::ReplayedFixes("monaco-walk.fixes"));
  ASSERT_EQ(run.status, 0) << run.err;
}

// A track recorded from the menu's Track button is the track the map showed while it
// recorded: its screen says it is shown on the map, and it is the one track of the
// recents, though the button was pressed twice.
TEST_F(Journey, ATrackRecordedFromTheMenuIsShownOnTheMapAndIsTheRecentsOneTrack) {
  const journeys::Run run = journeys::RunScript(dir, home(), "19-recorded-track-shown.commands",
                                                journeys::ReplayedFixes("monaco-walk.fixes"));
  ASSERT_EQ(run.status, 0) << run.err;
}

// A GPX file from another program and a zip of a GPX and a CSV, both handed over at start:
// each has its import screen in turn, and Favorites shows the file's track and the zip's
// group.
TEST_F(Journey, AGpxFileAndAZipHandedOverAreImportedIntoFavorites) {
  const std::string gpx = dir.file("Viking.gpx");
  fs::copy_file(Fixture("gpx/viking_with_route_extensions.gpx"), gpx);
  const std::string zip = dir.file("Harbour.zip");
  testfixtures::WriteZip(zip, {{"trace.gpx", ReadFile(gpx)},
                               {"cafes.csv",
                                "name,lat,lon\nCafe de Paris,43.73930,7.42740\n"
                                "La Rascasse,43.73520,7.42290\n"}});
  const journeys::Run run = journeys::RunScript(dir, home(), "06-import.commands", {"--open", gpx, "--open", zip});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(EndPictureMatches(dir, "journey-06-import.png", "journey-06-import"));
  const std::string store = home() + "/Library/Private Documents/UDB2";
  for (const char* name : {"Trace", "001", "Harbour", "Cafe de Paris", "La Rascasse"}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(FolderHolds(store, name));
  }
}

// The track's screen keeps its "Shown on the map" switch while it edits; a tap hides the
// track, and it is still hidden after a restart, when a swipe on its Favorites row deletes
// it.
TEST_F(Journey, ATapOnATracksMapSwitchHidesItForGoodAndASwipeDeletesIt) {
  const std::string gpx = dir.file("Viking.gpx");
  fs::copy_file(Fixture("gpx/viking_with_route_extensions.gpx"), gpx);
  journeys::Run run = journeys::RunScript(dir, home(), "12-track-switch.commands", {"--open", gpx});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(EndPictureMatches(dir, "journey-12-track-hidden.png", "journey-12-track-hidden"));
  run = journeys::RunScript(dir, home(), "12-after-restart.commands");
  ASSERT_EQ(run.status, 0) << run.err;
}

// A walk's waypoints reordered by a finger on a row's reorder control: the new order
// shows and is the one stored.
TEST_F(Journey, ATracksWaypointDraggedByItsControlKeepsItsNewPlace) {
  const std::string gpx = dir.file("Cerknicko.gpx");
  fs::copy_file(Fixture("gpx/cerknicko-without-times.gpx"), gpx);
  journeys::Run run = journeys::RunScript(dir, home(), "14-track-waypoints.commands", {"--open", gpx});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(EndPictureMatches(dir, "journey-14-track-waypoints.png", "journey-14-track-waypoints"));
  run = journeys::RunScript(dir, home(), "14-after-restart.commands");
  ASSERT_EQ(run.status, 0) << run.err;
}

// A walk due north imported from a GPX file: its way and its straight line read the same
// figure, as the line can never be longer than the way. A name typed on its screen and
// left with Back is saved, and a restart shows it.
TEST_F(Journey, AStraightWalksLineIsItsWayAndANameLeftWithBackIsKept) {
  const std::string gpx = dir.file("Straight Walk.gpx");
  fs::copy_file(Fixture("gpx/straight-walk.gpx"), gpx);
  journeys::Run run = journeys::RunScript(dir, home(), "18-straight-walk.commands", {"--open", gpx});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(FolderHolds(home() + "/Library/Private Documents/UDB2", "Straight Path"));
  run = journeys::RunScript(dir, home(), "18-after-restart.commands");
  ASSERT_EQ(run.status, 0) << run.err;
}

TEST_F(Journey, MilesAndDegreesMinutesSecondsShowOnTheMapAndStayInThePreferences) {
  const journeys::Run run = journeys::RunScript(dir, home(), "09-settings.commands");
  ASSERT_EQ(run.status, 0) << run.err;
  // Before: the first launch's map, its scale bar in kilometres.
  EXPECT_TRUE(EndPictureMatches(dir, "journey-09-before.png", "journey-01-first-launch"));
  EXPECT_TRUE(EndPictureMatches(dir, "journey-09-settings.png", "journey-09-settings"));
  const ns::Value preferences = Preferences(home());
  EXPECT_EQ(preferences["DistanceUnit"].integerValue(), 1) << preferences.description();
  EXPECT_EQ(preferences["CoordDisplayMode"].integerValue(), 3) << preferences.description();
}

// A recorded track's Favorites row beside its distance and place reads its whole
// statistics line: the line wraps under the title rather than ending in an ellipsis.
TEST_F(Journey, ARecordedTracksFavoritesRowShowsItsWholeStatistics) {
  const journeys::Run run =
      journeys::RunScript(dir, home(), "20-favorites-track-row.commands", journeys::ReplayedFixes("monaco-walk.fixes"));
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(EndPictureMatches(dir, "journey-20-favorites-track-row.png", "journey-20-favorites-track-row"));
}

// On a tablet the menu's Track button records from the strip the sidebar retracts to; the
// track's screen opened from there (the map's panel, the strip's Favorites) shows the
// sidebar. Back to the menu in it, the menu shows whole: its search field and its Pin,
// Route and Track buttons, not the strip's icons stretched over the sidebar.
TEST_F(Journey, BackFromATracksScreenInTheTabletSidebarShowsTheWholeMenu) {
  if (journeys::InWindow()) GTEST_SKIP() << "a tablet's screen is larger than the window's display";
  struct Case {
    const char* what;
    const char* wayIn;  // from the strip, the recording stopped, to the track's screen
    const char* wayBack;
  };
  const Case cases[] = {
      // The panel's title at the top of the map.
      {"from the map's panel", "tap 700 47\n", "back\n"},
      // The strip's star, then the list's one row.
      {"from the strip's Favorites", "tap 997 433\nwait-text Favorites\nwait-idle\ntap 855 210\n",
       "back\nwait-idle\nback\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::TempDir run;
    const std::string home = run.file("home");
    journeys::AnswerFirstLaunch(home);
    const std::string script = run.file("back-to-menu.commands");
    // The info panel's record button, top right of the map, starts and stops the walk's
    // 76 seconds on the replay's clock.
    testsupport::WriteFile(script, std::string("wait-idle\ntap-text Track\nwait-idle\ntap 895 57\nwait 90\ntap 895 57\n"
                                               "wait-idle\n") +
                                       c.wayIn + "wait-text Points\nwait-idle\n" + c.wayBack +
                                       "wait-idle\nwait-text Search places, pins and guides\nwait-text Pin\n"
                                       "wait-text Route\nwait-text Track\nquit\n");
    std::vector<std::string> extra = {"--screen", "1024x768@2", "--device", "tablet"};
    for (const std::string& option : journeys::ReplayedFixes("monaco-walk.fixes")) extra.push_back(option);
    const journeys::Run ran = journeys::RunScript(run, home, script, extra);
    EXPECT_EQ(ran.status, 0) << ran.err;
  }
}

}  // namespace
