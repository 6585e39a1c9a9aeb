// Texts the launched application shows where something it needs is missing or fails: the
// coordinate formats it offers each write a position (a format whose data the bundle lacks
// is not offered, and a stored choice of it gives way, said once), imported pins are
// listed with their place, and a data server's error is said as a failed check, not as a
// missing network.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/journeys/JourneyRun.h"
#include "tests/support/DataServer.h"
#include "tests/support/LaunchedProgram.h"
#include "tests/support/RoutingServer.h"

namespace {

namespace fs = std::filesystem;
using journeys::Journey;
using journeys::RunScript;

std::string WriteFile(const testsupport::TempDir& dir, const std::string& name, const std::string& text) {
  const std::string path = dir.file(name);
  std::ofstream(path) << text;
  return path;
}

using testsupport::kFirstLaunchAnswers;
using testsupport::kOpenMenu;

// The bundle as built, with the word lists of the three-word notation beside it: a grid
// of 2 rows of 10 cells over 43-44°N 7-8°E named by three words.
std::string BundleWithWordLists(const testsupport::TempDir& dir) {
  const fs::path bundle = dir.file("bundle-with-words");
  fs::create_directories(bundle);
  for (const auto& entry : fs::directory_iterator(ORVANTA_BUNDLE_DIR))
    fs::create_symlink(entry.path(), bundle / entry.path().filename());
  std::ofstream(bundle / "master.w3w") << "orvanta-w3w 1\nsouth 43\nnorth 44\nwest 7\neast 8\n";
  std::ofstream(bundle / "ybuckets.dat") << "10\n10\n";
  std::ofstream(bundle / "en.words") << "alpha\nbravo\ncharlie\n";
  return bundle.string();
}

// Settings > Coordinates on the first launch's map of Monaco: every format offered shows
// the map's centre beneath its name, in the list's order; the three-word address only
// when the bundle holds its word lists.
TEST_F(Journey, EveryCoordinateFormatOfferedWritesTheMapsCentre) {
  struct Format {
    const char* name;
    const char* centre;  // the map's centre in it
  };
  const std::vector<Format> formats = {
      {"Decimal degrees", "43.74001°N 7.43000°E"},
      {"Signed decimal degrees", "43.74001° 7.43000°"},
      {"Degrees, decimal minutes", "43°44.4008′N 7°25.8000′E"},
      {"Degrees, minutes, seconds", "43°44′24.0″N 7°25′48.0″E"},
      {"Geohash", "spv2c4dk593q"},
      {"MGRS", "32T LP 73577 44195"},
      // Outside Great Britain's grid: said so, not decimal degrees that would pass for its example.
      {"British National Grid", "Only for places in Great Britain"},
      {"UTM/UPS", "32n 373577 4844195"},
      {"Three-word address", "bravo.bravo.charlie"},
      {"Open Location Code", "8FM9PCRH+2X"},
  };

  const struct {
    const char* what;
    bool words;
  } bundles[] = {{"the bundle as shipped", false}, {"a bundle with the word lists", true}};
  for (const auto& bundle : bundles) {
    SCOPED_TRACE(bundle.what);
    testsupport::TempDir run;
    std::string order, absent;
    for (const Format& format : formats) {
      if (!bundle.words && std::string(format.name) == "Three-word address") {
        absent += std::string("wait-gone ") + format.name + "\n";
        continue;
      }
      order += std::string(order.empty() ? "" : " | ") + format.name + " | " + format.centre;
    }
    const std::string script = WriteFile(run, "formats.commands",
                                         kFirstLaunchAnswers + kOpenMenu +
                                             "tap-text Settings\ntap-text Coordinates\nwait-idle\n"
                                             "wait-order " +
                                             order + " | Off\n" + absent + "quit\n");
    std::vector<std::string> extra;
    if (bundle.words) extra = {"--resources", BundleWithWordLists(run)};
    const journeys::Run ran = RunScript(run, run.file("home"), script, extra);
    EXPECT_EQ(ran.status, 0) << ran.err;
  }
}

// A home whose settings chose the three-word address, launched where the word lists are
// missing: the application says so once and shows decimal degrees; the next launch shows
// them without a word.
TEST_F(Journey, AStoredFormatThatCannotWorkGivesWayToDecimalDegreesSaidOnce) {
  fs::create_directories(home() + "/Library/Preferences");
  std::ofstream(home() + "/Library/Preferences/com.quenvale.orvanta.plist")
      << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
         "<key>CoordDisplayMode</key><integer>9</integer>\n</dict>\n</plist>\n";
  const std::string notice =
      "Three-word addresses cannot be shown: this version does not include their word lists. Coordinates are shown "
      "in decimal degrees instead.";
  const std::string centre = "43.74001°N 7.42996°E";
  journeys::Run ran = RunScript(
      dir, home(),
      WriteFile(dir, "first.commands",
                "wait-text " + notice + "\ntap-text OK\n" + kFirstLaunchAnswers + "wait-text " + centre + "\nquit\n"));
  ASSERT_EQ(ran.status, 0) << ran.err;
  ran = RunScript(
      dir, home(),
      WriteFile(dir, "second.commands", "wait-idle\nwait-text " + centre + "\nwait-gone " + notice + "\nquit\n"));
  EXPECT_EQ(ran.status, 0) << ran.err;
}

// Navigation started with location off (a link's route): the location service's first fix
// shows in the GPS bar at once, and the navigation panel guides from it too, though no
// other fix follows (it waited for the next one).
TEST_F(Journey, NavigationStartedBeforeTheFirstFixGuidesFromThatFix) {
  testsupport::RoutingServer routing;
  journeys::WritePreferences(home(), {{"GraphHopperURL", routing.baseURL()}, {"GraphHopperKey", "journey"}});
  // One fix, a second after the service starts, on the route's first stretch, walking east.
  const std::string fixes = WriteFile(dir, "one.fixes", "1 fix 0.5 43.735000 7.421000 5 3 3 90 1.5\n");
  // A window's input keeps the real time, so only the headless run replays on its own clock.
  std::vector<std::string> replay = {"--location", fixes};
  if (!journeys::InWindow()) replay.push_back("--virtual-clock");
  const journeys::Run ran = RunScript(
      dir, home(),
      WriteFile(dir, "navigate.commands",
                kFirstLaunchAnswers + "open quenmap://directions?from=43.7350,7.4200&to=43.7350,7.4260&type=walking\n"
                                      // The info panel's navigate button, top right.
                                      "wait-idle\ntap 324 70\n"
                                      "wait-text Turn right\nwait-gone Waiting for your position…\nquit\n"),
      replay);
  EXPECT_EQ(ran.status, 0) << ran.err;
}

// Pins of a GPX file, imported, are listed in Favorites with their place beside their
// distance from the map's centre, as saved ones are (the list had only the distance).
TEST_F(Journey, ImportedPinsAreListedWithTheirPlace) {
  const std::string gpx = dir.file("Walk.gpx");
  std::ofstream(gpx) << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                        "<gpx version=\"1.1\" creator=\"a test\" xmlns=\"http://www.topografix.com/GPX/1/1\">"
                        "<wpt lat=\"43.7314\" lon=\"7.4197\"><name>Palace Square</name></wpt>"
                        "<wpt lat=\"43.7393\" lon=\"7.4277\"><name>Casino Gardens</name></wpt>"
                        "</gpx>\n";
  // The first launch's questions come before the file is handed over: how they and the
  // import screen stack on one launch varies from run to run.
  journeys::Run ran = RunScript(dir, home(), WriteFile(dir, "first.commands", kFirstLaunchAnswers + "quit\n"));
  ASSERT_EQ(ran.status, 0) << ran.err;
  ran = RunScript(dir, home(),
                  WriteFile(dir, "import.commands",
                            std::string("wait-idle\n") +
                                "wait-text Walk\nwait-idle\ntap-text Import\ntap-text Close\nwait-idle\n" + kOpenMenu +
                                "tap-text Favorites\nwait-order Casino Gardens | Palace Square\n"
                                "wait-text Monte-Carlo (↑ 201m)\nwait-text Monaco (↑ 1km)\nwait-idle\nquit\n"),
                  {"--open", gpx});
  EXPECT_EQ(ran.status, 0) << ran.err;
}

// A GPX track with no waypoints handed over at start, then the menu's screens: the import
// screen's option to join waypoints reads as one that cannot be taken, and colour is
// spelt one way; an empty Recents offers no Clear; the legend is titled as the menu names
// it; About names the team one way; Help says where a tapped place's panel shows; the
// location colours stand clear of the rows' edges, white outlined; a guide's closing
// bracket stays with the word before it.
TEST_F(Journey, MenuScreensSayOneWordingAndOfferNothingThatDoesNothing) {
  journeys::AnswerFirstLaunch(home());
  const std::string gpx = dir.file("Straight Walk.gpx");
  fs::copy_file(std::string(ORVANTA_TEST_DATA_DIR) + "/gpx/straight-walk.gpx", gpx);
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  const std::string year = std::to_string(local.tm_year + 1900);
  const std::string clearQuestion = "Clear the recents? Objects that are only in the recents will be deleted.";
  const std::string script =
      WriteFile(dir, "menu.commands",
                "wait-text Straight Walk\nwait-text TRACK COLOR\nwait-idle\n"
                "screenshot journey-24-import-track-only.png\n"
                "tap-text Import\ntap-text Close\nwait-idle\n" +
                    testsupport::kMenuButton +
                    // The menu's lower part: its lists, tools and information.
                    "drag 200 700 200 150 1\nwait-idle\n"
                    "tap-text Recents\nwait-text You have no recents yet.\nwait-idle\n"
                    // Clear, greyed, asks nothing.
                    "tap-text Clear\nwait-idle\nwait-gone " +
                    clearQuestion +
                    "\nback\nwait-idle\n"
                    "tap-text Map Legend\nwait-text ROADS AND PATHS\nwait-gone Map legend\nwait-text Map Legend\n"
                    "back\nwait-idle\n"
                    "tap-text About\nwait-text © " +
                    year +
                    " The Orvanta Team\nwait-text Visit the Orvanta Team\nback\nwait-idle\n"
                    "tap-text Help\ntap-text General Usage\nwait-idle\n"
                    "screenshot journey-24-help-general-usage.png\nback\nback\nwait-idle\n"
                    "tap-text Settings\ntap-text GPS and Compass\nwait-idle\n"
                    "screenshot journey-24-location-colors.png\nback\nback\nwait-idle\n"
                    // The guide's Bodmin, down to the paragraph on the county town.
                    "drag 200 150 200 700 1\nwait-idle\ntap-text Travel Guides\nwait-text Bodmin Moor\nwait-idle\n"
                    "tap-text Bodmin\nwait-idle\ndrag 200 700 200 260 1\nwait-idle\n"
                    "screenshot journey-24-guide-brackets.png\nquit\n");
  const journeys::Run ran = RunScript(dir, home(), script, {"--open", gpx});
  ASSERT_EQ(ran.status, 0) << ran.err;
  for (const char* picture : {"journey-24-import-track-only", "journey-24-help-general-usage",
                              "journey-24-location-colors", "journey-24-guide-brackets"})
    EXPECT_TRUE(journeys::EndPictureMatches(dir, std::string(picture) + ".png", picture));
}

// "Check for Updates" in Menu > Maps against data servers that answer 404 to everything:
// the check failed, with the network there.
TEST_F(Journey, AnUpdateCheckTheDataServerRefusesSaysTheCheckFailed) {
  testsupport::DataServer servers;
  journeys::WritePreferences(home(), {{"DataServerBase", servers.base(testsupport::DataServerRole::Main)},
                                      {"DataMirrorBase1", servers.base(testsupport::DataServerRole::FirstMirror)},
                                      {"DataMirrorBase2", servers.base(testsupport::DataServerRole::SecondMirror)}});
  const journeys::Run ran = RunScript(
      dir, home(),
      WriteFile(dir, "check.commands",
                kFirstLaunchAnswers + kOpenMenu +
                    "tap-text Maps\ntap-text Check for Updates\n"
                    "wait-text The update check failed: the data server did not send the list of updates. Try "
                    "again later.\n"
                    "wait-gone The update check needs a network connection.\ntap-text OK\nwait-idle\nquit\n"));
  EXPECT_EQ(ran.status, 0) << ran.err;
}

}  // namespace
