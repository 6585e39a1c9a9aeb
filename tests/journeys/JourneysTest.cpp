// The application as a user uses it, a journey a test: the real executable driven by a
// command script on a home of its own, ending in pictures compared with goldens and in
// checks of what the data folder holds afterwards.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "tests/journeys/JourneyRun.h"
#include "tests/support/RoutingServer.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using journeys::EndPictureMatches;
using journeys::RunScript;

class Journey : public testing::Test {
 protected:
  void SetUp() override {
    if (const char* missing = journeys::WindowMissing()) GTEST_SKIP() << missing;
  }
  std::string home() const { return dir.file("home"); }
  std::string dataFolder() const { return home() + "/Library/Private Documents/Data"; }
  testsupport::TempDir dir;
};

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

// Whether a file in the folder (the user database's) holds the text.
bool FolderHolds(const std::string& folder, const std::string& text) {
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    std::ifstream file(entry.path(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), {});
    if (bytes.find(text) != std::string::npos) return true;
  }
  return false;
}

TEST_F(Journey, APinSavedFromTheMapIsInFavoritesAndStaysAfterARestart) {
  journeys::Run run = RunScript(dir, home(), "03-save-pin.commands");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(EndPictureMatches(dir, "journey-03-save-pin.png", "journey-03-save-pin"));
  EXPECT_TRUE(FolderHolds(home() + "/Library/Private Documents/UDB2", "Harbour View"));

  run = RunScript(dir, home(), "03-after-restart.commands");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err.find("Unable to load datasets"), std::string::npos) << "the second launch set up again";
}

// The application's settings before its first launch, as a user sets them: the plist of
// its preferences with the given strings.
void WritePreferences(const std::string& home, const std::vector<std::pair<std::string, std::string>>& strings) {
  fs::create_directories(home + "/Library/Preferences");
  std::ofstream plist(home + "/Library/Preferences/com.quenvale.orvanta.plist");
  plist << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n";
  for (const auto& [key, value] : strings) plist << "<key>" << key << "</key><string>" << value << "</string>\n";
  plist << "</dict>\n</plist>\n";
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

}  // namespace
