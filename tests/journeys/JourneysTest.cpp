// The application as a user uses it, a journey a test: the real executable driven by a
// command script on a home of its own, ending in pictures compared with goldens and in
// checks of what the data folder holds afterwards.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/journeys/JourneyRun.h"
#include "tests/support/RoutingServer.h"

namespace {

namespace fs = std::filesystem;
using journeys::EndPictureMatches;
using journeys::FolderHolds;
using journeys::Journey;
using journeys::RunScript;
using journeys::WritePreferences;

TEST_F(Journey, FirstLaunchShowsMonacoWithItsControls) {
  const journeys::Run run = RunScript(dir, home(), "01-first-launch.commands");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_THAT(journeys::Warnings(run.err), testing::IsEmpty()) << run.err;
  EXPECT_TRUE(fs::is_regular_file(dataFolder() + "/manifest.json"));
  EXPECT_TRUE(EndPictureMatches(dir, "journey-01-first-launch.png", "journey-01-first-launch"));
}

TEST_F(Journey, SearchMonacoOpenThePlaceAndViewItOnTheMap) {
  const journeys::Run run = RunScript(dir, home(), "02-search-place.commands");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(EndPictureMatches(dir, "journey-02-search-place.png", "journey-02-search-place"));
}

TEST_F(Journey, APinSavedFromTheMapIsInFavoritesAndStaysAfterARestart) {
  journeys::Run run = RunScript(dir, home(), "03-save-pin.commands");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(EndPictureMatches(dir, "journey-03-save-pin.png", "journey-03-save-pin"));
  EXPECT_TRUE(FolderHolds(home() + "/Library/Private Documents/UDB2", "Harbour View"));

  run = RunScript(dir, home(), "03-after-restart.commands", {"--verbose"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("This is Orvanta"), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("First launch"), std::string::npos) << "the second launch set up again";
  EXPECT_EQ(run.err.find("Unable to load datasets"), std::string::npos) << "the second launch set up again";
}

TEST_F(Journey, ARouteOfThreeDestinationsReversedAndNavigated) {
  testsupport::RoutingServer routing;
  WritePreferences(home(), {{"GraphHopperURL", routing.baseURL()}, {"GraphHopperKey", "journey"}});
  const journeys::Run run =
      RunScript(dir, home(), "04-route.commands",
                {"--location", std::string(ORVANTA_TEST_DATA_DIR) + "/fixes/monaco-standing.fixes"});
  ASSERT_EQ(run.status, 0) << run.err;
  // Two destinations, the third, the reversed order.
  EXPECT_GE(routing.graphHopperRequests(), 3u);
  EXPECT_TRUE(EndPictureMatches(dir, "journey-04-route.png", "journey-04-route"));
}

// The route service a desktop user sets up in services.conf of the configuration folder
// ($XDG_CONFIG_HOME/orvanta/) routes the leg; without it the alert says where it goes, as
// the alert of sync switched on with no sync service set up does.
TEST_F(Journey, ARouteServiceSetUpInTheConfigurationFolderRoutesAndItsAlertSaysWhere) {
  for (const bool setUp : {true, false}) {
    SCOPED_TRACE(setUp ? "set up" : "not set up");
    testsupport::RoutingServer routing;
    const std::string config = dir.file(setUp ? "config-set-up" : "config-empty");
    const std::string home = dir.file(setUp ? "home-set-up" : "home-not-set-up");
    fs::create_directories(config + "/orvanta");
    if (setUp)
      std::ofstream(config + "/orvanta/services.conf")
          << "# The primary route service\nroute-primary-url = " << routing.baseURL()
          << "\nroute-primary-key = key-of-the-journey\n";
    // The alerts name the file where it is read: the script's alerts are written for the
    // folder of this run.
    std::string script = "22-route-set-up.commands";
    if (!setUp) {
      std::ifstream in(std::string(ORVANTA_TEST_DATA_DIR) + "/scripts/22-route-not-set-up.commands");
      std::string text((std::istreambuf_iterator<char>(in)), {});
      const std::string written = "~/.config/orvanta/services.conf";
      size_t replaced = 0;
      for (size_t at = text.find(written); at != std::string::npos; at = text.find(written, at), ++replaced)
        text.replace(at, written.size(), config + "/orvanta/services.conf");
      // The sync alert and the route alert.
      ASSERT_EQ(replaced, 2u);
      script = dir.file("22-route-not-set-up.commands");
      std::ofstream(script) << text;
    }
    const journeys::Run run = RunScript(dir, home, script, {}, {"XDG_CONFIG_HOME=" + config});
    ASSERT_EQ(run.status, 0) << run.err;
    if (setUp) {
      ASSERT_GE(routing.graphHopperRequests(), 1u);
      // The key reached the service, and no log line.
      EXPECT_EQ(testsupport::RoutingServer::QueryValues(routing.http.requests().front(), "key"),
                std::vector<std::string>{"key-of-the-journey"});
      EXPECT_EQ(run.err.find("key-of-the-journey"), std::string::npos);
    } else {
      EXPECT_EQ(routing.graphHopperRequests(), 0u);
    }
  }
}

// A services.conf that is there but refused (too large) is no file left unwritten: the
// route's alert and the sync alert say that it was not read and why, the route's panel
// says so in short, and nothing is asked of any service.
TEST_F(Journey, ARefusedServicesFileIsSaidAsRefusedNotAsNothingSetUp) {
  testsupport::RoutingServer routing;
  const std::string config = dir.file("config-refused");
  fs::create_directories(config + "/orvanta");
  {
    std::ofstream file(config + "/orvanta/services.conf");
    file << "route-primary-url = " << routing.baseURL() << "\nroute-primary-key = key-of-the-journey\n";
    file << std::string(70 * 1024, '#') << "\n";
  }
  std::ifstream in(std::string(ORVANTA_TEST_DATA_DIR) + "/scripts/22-route-file-refused.commands");
  std::string text((std::istreambuf_iterator<char>(in)), {});
  const std::string written = "~/.config/orvanta/services.conf";
  size_t replaced = 0;
  for (size_t at = text.find(written); at != std::string::npos; at = text.find(written, at), ++replaced)
    text.replace(at, written.size(), config + "/orvanta/services.conf");
  ASSERT_EQ(replaced, 2u);
  const std::string script = dir.file("22-route-file-refused.commands");
  std::ofstream(script) << text;
  const journeys::Run run = RunScript(dir, dir.file("home-refused"), script, {}, {"XDG_CONFIG_HOME=" + config});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(routing.graphHopperRequests(), 0u);
  EXPECT_EQ(run.err.find("key-of-the-journey"), std::string::npos);
}

// A route of three destinations, the last moved to the top by its reorder control: the
// destinations and the route's legs show in the new order, and the new leg is asked of
// the routing server, its figures shown in the elevation graph. The route was saved
// before the move, and the next launch shows it in the order the finger left.
TEST_F(Journey, ARoutesDestinationMovedByItsControlIsRoutedAgainAndKeptAfterARestart) {
  testsupport::RoutingServer routing;
  WritePreferences(home(), {{"GraphHopperURL", routing.baseURL()}, {"GraphHopperKey", "journey"}});
  journeys::Run run = RunScript(dir, home(), "17-route-reorder.commands");
  ASSERT_EQ(run.status, 0) << run.err;
  // Two legs at first, then the new first leg (the second, Port to Casino, is kept).
  EXPECT_GE(routing.graphHopperRequests(), 3u);
  EXPECT_TRUE(EndPictureMatches(dir, "journey-17-route-reorder.png", "journey-17-route-reorder"));

  run = RunScript(dir, home(), "17-route-after-restart.commands");
  ASSERT_EQ(run.status, 0) << run.err;
}

TEST_F(Journey, TwoFingersSwipedDownOnAboutOpenTheDebugScreen) {
  const journeys::Run run = RunScript(dir, home(), "11-about-debug.commands");
  ASSERT_EQ(run.status, 0) << run.err;
}

TEST_F(Journey, TwoFingersHeldMeasureAndAFingerHeldOnAPinDragsIt) {
  const journeys::Run run = RunScript(dir, home(), "13-measure-drag-pin.commands");
  ASSERT_EQ(run.status, 0) << run.err;
}

}  // namespace
