// The region browser as a user uses it: a map option chosen for Monaco downloads from the
// loopback data servers the settings name, the area is listed among the offline maps, and a
// swipe on its row there deletes it; the countries' section index takes a tap.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/ns/Value.h"
#include "tests/journeys/JourneyRun.h"
#include "tests/support/DataServer.h"

namespace {

namespace fs = std::filesystem;
using journeys::EndPictureMatches;
using journeys::Journey;
using journeys::RunScript;

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST_F(Journey, MonacosMapDownloadedFromTheRegionBrowserIsAmongTheOfflineMaps) {
  // The data servers are on the loopback from the first launch on, which puts the bundled
  // data in place; then a tile of Monaco's map goes from the device: the servers have it.
  testsupport::DataServer servers;
  journeys::WritePreferences(home(), {{"DataServerBase", servers.base(testsupport::DataServerRole::Main)},
                                      {"DataMirrorBase1", servers.base(testsupport::DataServerRole::FirstMirror)},
                                      {"DataMirrorBase2", servers.base(testsupport::DataServerRole::SecondMirror)}});
  journeys::Run run = RunScript(dir, home(), "08-first-launch.commands");
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> fragments = {"/monaco_base/1/en/monaco_base/10_533_650.mbt",
                                              "/monaco_base/1/en/monaco_base/10_533_650.mat.gz"};
  std::vector<std::string> bodies;
  for (const std::string& fragment : fragments) {
    bodies.push_back(ReadAll(dataFolder() + fragment));
    ASSERT_FALSE(bodies.back().empty()) << fragment;
    fs::remove(dataFolder() + fragment);
    servers.serveEverywhere(fragment, testsupport::DataFragment{.body = bodies.back()});
  }

  run = RunScript(dir, home(), "08-region-browser.commands");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(EndPictureMatches(dir, "journey-08-region-browser.png", "journey-08-region-browser"));
  // The tile is back in the data folder as the server sent it, and the area is kept.
  for (size_t i = 0; i < fragments.size(); ++i) {
    EXPECT_EQ(ReadAll(dataFolder() + fragments[i]), bodies[i]) << fragments[i];
    EXPECT_GE(servers.countRequests("/data" + fragments[i]), 1u) << fragments[i];
  }
  const std::string settings = ReadAll(dataFolder() + "/nonSyncingUserDefaults");
  EXPECT_NE(settings.find("MapCache"), std::string::npos) << settings;
  EXPECT_NE(settings.find("monaco"), std::string::npos) << settings;

  auto keptAreas = [&] {
    const auto defaults = ns::Value::fromPropertyList(ReadAll(dataFolder() + "/nonSyncingUserDefaults"));
    return defaults ? (*defaults)["MapCache"].size() : size_t(0);
  };
  EXPECT_EQ(keptAreas(), 1u);

  // Swiped away in Offline Maps: the area is no longer kept.
  run = RunScript(dir, home(), "08-offline-maps-swipe.commands");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(keptAreas(), 0u);
}

TEST_F(Journey, ATapOnTheSectionIndexBringsItsCountriesIntoView) {
  const journeys::Run run = RunScript(dir, home(), "15-section-index.commands");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(EndPictureMatches(dir, "journey-15-section-index.png", "journey-15-section-index"));
}

}  // namespace
