// Links and the places they ask for, as the launched application meets them: the real
// program on a phone's screen and a home of the test's own, driven by scripts of a user's
// steps. A link during a recording asks first; View of a place outside the installed maps
// says so once; screen links open their screens one after another; links that cannot be
// read are said so; a double tap at the edge of the maps stops there quietly; the about
// screen's heading has its credit; the texts read one spelling.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/ChildProcess.h"
#include "tests/support/LaunchedProgram.h"
#include "tests/support/Patience.h"
#include "tests/support/PngImage.h"
#include "tests/support/TempDir.h"

namespace linksreach {

using testsupport::ChildProcess;

// What the program says for a link it cannot read, for a place outside its maps, and
// before a link stops a recording.
const std::string kUnreadable = "This link could not be read.";
const std::string kNoMapHere = "No Map Here";
const std::string kStopRecording = "This will stop the track recording. Continue?";

std::string Source(const std::string& path) { return std::string(ORVANTA_SOURCE_DIR) + "/" + path; }

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

class LinksReachTest : public testing::Test {
 protected:
  std::string home() const { return dir.file("home"); }

  // Writes the script and starts the program on it, on the phone's screen.
  std::unique_ptr<ChildProcess> Start(const std::string& name, const std::string& lines,
                                      const std::vector<std::string>& more = {}) {
    const std::string script = dir.file(name + ".commands");
    std::ofstream(script) << lines;
    std::vector<std::string> args = {ORVANTA_EXECUTABLE, "--home",    home(),      "--resources", ORVANTA_BUNDLE_DIR,
                                     "--screen",         "390x844@1", "--verbose", "--commands",  script};
    args.insert(args.end(), more.begin(), more.end());
    return std::make_unique<ChildProcess>(args, testsupport::LaunchEnvironment(), dir.path().string(), name);
  }

  // Runs the script to its end: the exit status and the log.
  std::pair<int, std::string> Run(const std::string& name, const std::string& lines,
                                  const std::vector<std::string>& more = {}) {
    std::unique_ptr<ChildProcess> child = Start(name, lines, more);
    const int status = child->wait();
    return {status, child->err()};
  }

  testsupport::TempDir dir;
};

// A link that comes while a track records asks before it stops the recording: No leaves
// the recording running (the next link asks again) and the map where it was, without the
// link's pin; Yes stops the recording, which is kept, and the link moves the map and
// shows its pin.
TEST_F(LinksReachTest, ALinkDuringARecordingAsksNoKeepsItRunningYesStopsItAndMoves) {
  const auto [status, log] = Run("recording",
                                 testsupport::kFirstLaunchAnswers + testsupport::kOpenMenu +
                                     R"(# A new track.
tap-text Track
tap-text OK
wait-idle
# The info panel's record button, top right; the walk comes in.
tap 324 71
wait-text Speed: 0.0 km/h Altitude: 4 m ±3
open quenmap://m/First-Pin/43.7384/7.4246/16/
wait-text )" + kStopRecording + R"(
tap-text No
wait-idle
wait-gone First Pin
open quenmap://m/Second-Pin/43.7394/7.4286/16/
wait-text )" + kStopRecording + R"(
tap-text Yes
wait-text Second Pin
wait-idle
quit
)",
                                 {"--location", Source("tests/journeys/fixes/monaco-walk.fixes")});
  ASSERT_EQ(status, 0) << log;
  // The recording the Yes stopped is kept among the tracks.
  const auto [listed, listing] = Run("tracks", R"(wait-idle
open quenmap://x?screen=favs.tracks
wait-text My Tracks
wait-idle
wait-gone You have no saved tracks yet.
quit
)");
  EXPECT_EQ(listed, 0) << listing;
}

// View of a track far from the installed maps (a GPX of a lake in Slovenia; the sample
// maps cover Monaco), from the import's offer: the map stays and one message says the
// place has no map, with its way to the regions.
TEST_F(LinksReachTest, ViewOfAnImportOutsideTheMapsSaysNoMapHereOnceWithTheRegions) {
  const std::string gpx = dir.file("Cerknica.gpx");
  std::filesystem::copy_file(Source("tests/journeys/gpx/cerknicko-without-times.gpx"), gpx);
  const auto [status, log] = Run("view-outside", testsupport::kFirstLaunchAnswers + R"(tap-text Import
tap-text View
wait-text )" + kNoMapHere + R"(
tap-text Regions
wait-idle
wait-gone )" + kNoMapHere + R"(
quit
)",
                                 {"--open", gpx});
  ASSERT_EQ(status, 0) << log;
}

// Screen links one after another on a phone, the menu open between them: each opens its
// screen on top of the menu, never the menu's root.
TEST_F(LinksReachTest, ScreenLinksInARowEachOpenTheirScreen) {
  const auto [status, log] = Run("screens", testsupport::kFirstLaunchAnswers + R"(open quenmap://x?screen=search.recents
wait-text Recents
wait-idle
open quenmap://x?screen=maps.favs
wait-idle
wait-text Offline Maps
open quenmap://x?screen=favs.all
wait-idle
wait-text You have no favorites yet.
quit
)");
  ASSERT_EQ(status, 0) << log;
}

// Links that cannot be read, handed over at the start of a second launch: each is said,
// once.
TEST_F(LinksReachTest, LinksThatCannotBeReadAreSaidOnceEach) {
  ASSERT_EQ(Run("first", testsupport::kFirstLaunchAnswers + "quit\n").first, 0);
  const std::vector<std::string> links = {"quenmap:",
                                          "quenmap://l/43%zz/7.42/15/",
                                          "quenmap://x?screen=favs.nowhere",
                                          "javascript:alert(1)",
                                          "quenmap:///////////",
                                          "quenmap://zzz/43.7384/7.4246/15/"};
  std::string script = "wait-idle\n";
  for (size_t i = 0; i < links.size(); ++i) script += "wait-text " + kUnreadable + "\ntap-text OK\n";
  script += "wait-idle\nwait-gone " + kUnreadable + "\nquit\n";
  std::vector<std::string> more;
  for (const std::string& link : links) more.insert(more.end(), {"--open", link});
  const auto [status, log] = Run("unreadable", script, more);
  ASSERT_EQ(status, 0) << log;
  EXPECT_EQ(Count(log, "ErrorMessage: URL.Unreadable"), links.size()) << log;
}

// A link that cannot be read, handed by a second start to the program already running.
TEST_F(LinksReachTest, ALinkThatCannotBeReadHandedToTheRunningProgramIsSaid) {
  ASSERT_EQ(Run("first", testsupport::kFirstLaunchAnswers + "quit\n").first, 0);
  const std::string socket = home() + "/Library/Caches/orvanta.socket";
  std::unique_ptr<ChildProcess> running = Start("running", "wait-text " + kUnreadable + "\ntap-text OK\nquit\n");
  ASSERT_TRUE(testsupport::eventually([&] { return std::filesystem::exists(socket); })) << running->err();
  ChildProcess second({ORVANTA_EXECUTABLE, "--home", home(), "--resources", ORVANTA_BUNDLE_DIR, "quenmap:"},
                      testsupport::LaunchEnvironment(), dir.path().string(), "second");
  EXPECT_EQ(second.wait(), 0) << second.err();
  EXPECT_EQ(running->wait(), 0) << running->err();
}

// A double tap near the edge of the installed maps zooms in and stops at the edge: no
// message, as no place was asked for. The map is first zoomed out as far as it goes, so
// that a point near the screen's side lies outside the maps. The scale bar reads the
// zoomed map's scale, and a second later the map is still where the zoom left it.
TEST_F(LinksReachTest, ADoubleTapAtTheEdgeOfTheMapsZoomsInAndStopsThereQuietly) {
  const std::string settled = dir.file("settled.png"), later = dir.file("later.png");
  const auto [status, log] = Run("double-tap-edge", testsupport::kFirstLaunchAnswers + R"(open quenmap://x?z=1
wait-idle
wait-text 50 km
tap 20 420
wait 0.1
tap 20 420
wait-gone 50 km
wait-text 20 km
wait-idle
screenshot )" + settled + R"(
wait 1
wait-idle
screenshot )" + later + R"(
wait-gone )" + kNoMapHere + R"(
quit
)");
  ASSERT_EQ(status, 0) << log;
  testsupport::RgbaImage first, second;
  ASSERT_TRUE(testsupport::ReadPng(settled, &first));
  ASSERT_TRUE(testsupport::ReadPng(later, &second));
  EXPECT_TRUE(first.width == second.width && first.height == second.height && first.pixels == second.pixels)
      << "the map still moved after the zoom had settled";
}

// The about screen's first heading stands over the credit it heads.
TEST_F(LinksReachTest, TheAboutScreensHeadingStandsOverItsCredit) {
  const auto [status, log] =
      Run("about", testsupport::kFirstLaunchAnswers + testsupport::kOpenMenu + R"(# Down to About.
wait-idle
drag 200 700 200 150 1
wait-idle
tap-text About
wait-order Produced & Engineered By|The Orvanta Team
quit
)");
  ASSERT_EQ(status, 0) << log;
}

// One spelling: the guides' tab reads "Favorites" as the menu does, and no text of the
// bundle says "Favourites".
TEST_F(LinksReachTest, FavoritesIsSpelledOneWay) {
  const auto [status, log] = Run("guides-tabs", testsupport::kFirstLaunchAnswers + R"(open quenmap://x?screen=guides
wait-text Bodmin Moor
tap-text Favorites
wait-idle
quit
)");
  ASSERT_EQ(status, 0) << log;
  std::ifstream strings(std::string(ORVANTA_BUNDLE_DIR) + "/en.lproj/Localizable.strings");
  int line = 0;
  for (std::string text; std::getline(strings, text);) {
    ++line;
    // Comments are no shown text.
    if (text.rfind("/*", 0) == 0) continue;
    EXPECT_EQ(text.find("avourite"), std::string::npos) << "line " << line << ": " << text;
  }
  EXPECT_GT(line, 100);
}

}  // namespace linksreach
