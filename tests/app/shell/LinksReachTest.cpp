// Links and the places they ask for, as the launched application meets them: the real
// program on a phone's screen and a home of the test's own, driven by scripts of a user's
// steps. A link during a recording asks first; View of a place outside the installed maps
// says so once; screen links open their screens one after another; links that cannot be
// read are said so; a double tap at the edge of the maps stops there quietly; the about
// screen's heading has its credit; the texts read one spelling.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/ChildProcess.h"
#include "tests/support/HttpServer.h"
#include "tests/support/LaunchedProgram.h"
#include "tests/support/Patience.h"
#include "tests/support/PngImage.h"
#include "tests/support/RoutingServer.h"
#include "tests/support/TempDir.h"

namespace linksreach {

using testsupport::ChildProcess;

// What the program says for a link it cannot read, for a place outside its maps, and
// before a link stops a recording.
const std::string kUnreadable = "This link could not be read.";
const std::string kNoMapHere = "No Map Here";
const std::string kStopRecording = "This will stop the track recording. Continue?";
// A route between two places of Monaco, asked for by a link.
const std::string kDirections = "quenmap://directions?from=43.7384,7.4246&to=43.7396,7.4277";

std::string Source(const std::string& path) { return std::string(ORVANTA_SOURCE_DIR) + "/" + path; }

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

class LinksReachTest : public testing::Test {
 protected:
  std::string home() const { return dir.file("home"); }

  // Writes the script and starts the program on it, on the phone's screen; with
  // environment (a configuration folder, say) as a user's start, without --verbose.
  std::unique_ptr<ChildProcess> Start(const std::string& name, const std::string& lines,
                                      const std::vector<std::string>& more = {},
                                      const std::vector<std::string>& environment = {}) {
    const std::string script = dir.file(name + ".commands");
    std::ofstream(script) << lines;
    std::vector<std::string> args = {ORVANTA_EXECUTABLE, "--home",   home(),     "--resources",
                                     ORVANTA_BUNDLE_DIR, "--screen", "390x844@1"};
    if (environment.empty()) args.push_back("--verbose");
    args.insert(args.end(), {"--commands", script});
    args.insert(args.end(), more.begin(), more.end());
    return std::make_unique<ChildProcess>(args, testsupport::LaunchEnvironment(environment), dir.path().string(), name);
  }

  // Runs the script to its end: the exit status and the log.
  std::pair<int, std::string> Run(const std::string& name, const std::string& lines,
                                  const std::vector<std::string>& more = {},
                                  const std::vector<std::string>& environment = {}) {
    std::unique_ptr<ChildProcess> child = Start(name, lines, more, environment);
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

// The map comes back where it was left, its zoom with its centre: after a pan alone,
// after a pinch the program was ended in the middle of (the map still gliding), and
// after a link's move. The scale bar reads what it read when the program ended.
TEST_F(LinksReachTest, TheMapComesBackWhereItWasLeftAfterAPanAPinchOrALink) {
  const std::vector<std::pair<std::string, std::string>> runs = {
      {"pan", testsupport::kFirstLaunchAnswers + "wait-text 2 km\ndrag 195 500 150 450 0.5\nwait-idle\nquit\n"},
      {"pinch", "wait-idle\nwait-text 2 km\npinch 195 422 2.2 0.3\nquit\n"},
      {"link", "wait-idle\nwait-text 1 km\nopen quenmap://l/43.7385/7.4246/11/\nwait-idle\nwait-text 5 km\nquit\n"},
      {"after-link", "wait-idle\nwait-text 5 km\nquit\n"},
  };
  for (const auto& [name, script] : runs) {
    SCOPED_TRACE(name);
    const auto [status, log] = Run(name, script);
    ASSERT_EQ(status, 0) << log;
  }
}

// A route asked for by a link, with the route services as services.conf in the
// configuration folder sets them up. The alert of a route that could not be calculated
// says what failed: no service set up (naming the file where it is read), a service that
// did not answer, a service that refused the key; never the key.
TEST_F(LinksReachTest, ARouteAlertSaysWhatFailedOfTheServiceSetUp) {
  testsupport::HttpServer refusing;
  refusing.route("GET", "/api/1/route", testsupport::HttpResponse::json(401, "{\"message\":\"Wrong credentials\"}"));
  const std::string closed = "http://127.0.0.1:" + std::to_string(testsupport::HttpServer::closedPort());
  const std::string config = dir.file("config");
  const std::string file = config + "/orvanta/services.conf";
  struct Case {
    std::string name;
    std::string conf;  // empty: no file
    std::string alert;
  };
  const Case cases[] = {
      {"not-set-up", "",
       "no routing service is set up for this kind of route. Its address and key go in " + file + "."},
      {"no-answer", "route-primary-url = " + closed + "\nroute-primary-key = key-of-the-user\n",
       "the routing service at " + closed + " did not answer. Check route-primary-url in " + file +
           " and the network connection."},
      {"key-refused", "route-primary-url = " + refusing.url("") + "\nroute-primary-key = key-of-the-user\n",
       "the routing service at " + refusing.url("") + " refused the key. Check route-primary-key in " + file + "."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(home());
    std::filesystem::remove_all(config);
    std::filesystem::create_directories(config + "/orvanta");
    if (!c.conf.empty()) std::ofstream(file) << c.conf;
    const std::string script = testsupport::kFirstLaunchAnswers + "open " + kDirections +
                               "\nwait-text The route could not be calculated: " + c.alert + "\ntap-text OK\nquit\n";
    const auto [status, log] = Run(c.name, script, {}, {"XDG_CONFIG_HOME=" + config});
    ASSERT_EQ(status, 0) << log;
    EXPECT_EQ(log.find("key-of-the-user"), std::string::npos) << log;
  }
  EXPECT_EQ(refusing.requests().size(), 1u);
}

// services.conf as a user writes it: a comment after a value, a key whose line lost its
// sign (its own "=" is no sign), the file a link to one kept outside the configuration
// folder, and a folder whose name holds a control character and a broken UTF-8 byte. The
// route is asked of the user's service with the user's key; the line passed over is said
// without --verbose, and nothing of the lost key, nor a raw control byte, is in the log;
// the linked file keeps its mode.
TEST_F(LinksReachTest, ServicesConfWithCommentsALineWithoutItsSignAndALinkRoutesWithTheUsersKey) {
  testsupport::RoutingServer routing;
  const std::string config = dir.file("con\x1b[31mfig\xff");
  const std::string shared = dir.file("dotfiles.conf");
  std::filesystem::create_directories(config + "/orvanta");
  std::ofstream(shared) << "# my services\nroute-primary-url = " << routing.baseURL()
                        << " # my router\nroute-primary-key = k123 # my key\nroute-secondary-key Zm9vYmFyYmF6==\n";
  ::chmod(shared.c_str(), 0644);
  std::filesystem::create_symlink(shared, config + "/orvanta/services.conf");
  // Idle once the route's request has been answered.
  const auto [status, log] =
      Run("comments", testsupport::kFirstLaunchAnswers + "open " + kDirections + "\nwait-idle\nquit\n", {},
          {"XDG_CONFIG_HOME=" + config});
  ASSERT_EQ(status, 0) << log;
  ASSERT_GE(routing.graphHopperRequests(), 1u) << log;
  EXPECT_EQ(testsupport::RoutingServer::QueryValues(routing.http.requests().front(), "key"),
            std::vector<std::string>{"k123"});
  EXPECT_NE(log.find("line 4 is no \"name = value\"; passed over"), std::string::npos) << log;
  EXPECT_NE(log.find("con\\x1b[31mfig\\xff"), std::string::npos) << log;
  for (const std::string& part : {std::string("Zm9v"), std::string("\x1b"), std::string("\xff")})
    EXPECT_EQ(log.find(part), std::string::npos) << log;
  struct stat st {};
  ASSERT_EQ(::stat(shared.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
}

}  // namespace linksreach
