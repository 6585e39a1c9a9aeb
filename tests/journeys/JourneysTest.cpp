// The application as a user uses it, a journey a test: the real executable driven by a
// command script on a home of its own, ending in pictures compared with goldens and in
// checks of what the data folder holds afterwards.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/journeys/JourneyRun.h"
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

}  // namespace
