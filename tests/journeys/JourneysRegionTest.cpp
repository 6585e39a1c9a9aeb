// The region browser as a user uses it: the bundled Monaco's map is on the device from the
// first launch and its option removes it; chosen again it downloads from the loopback data
// servers the settings name, the area is listed among the offline maps, and a swipe on its
// row there deletes it; the countries' section index takes a tap.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/ns/Value.h"
#include "tests/journeys/JourneyRun.h"
#include "tests/support/DataServer.h"

namespace {

namespace fs = std::filesystem;
using journeys::MonacoMapFiles;
using journeys::EndPictureMatches;
using journeys::Journey;
using journeys::RunScript;
using testsupport::ReadFile;

TEST_F(Journey, MonacosMapDownloadedFromTheRegionBrowserIsAmongTheOfflineMaps) {
  // The data servers are on the loopback from the first launch on, which puts the bundled
  // data, Monaco's map, in place; the servers have its files too.
  testsupport::DataServer servers;
  journeys::WritePreferences(home(), {{"DataServerBase", servers.base(testsupport::DataServerRole::Main)},
                                      {"DataMirrorBase1", servers.base(testsupport::DataServerRole::FirstMirror)},
                                      {"DataMirrorBase2", servers.base(testsupport::DataServerRole::SecondMirror)}});
  journeys::Run run = RunScript(dir, home(), "08-first-launch.commands");
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> fragments = MonacoMapFiles(dataFolder());
  ASSERT_GE(fragments.size(), 2u);
  std::vector<std::string> bodies;
  for (const std::string& fragment : fragments) {
    bodies.push_back(ReadFile(dataFolder() + fragment));
    servers.serveEverywhere(fragment, testsupport::DataFragment{.body = bodies.back()});
  }

  run = RunScript(dir, home(), "08-region-browser.commands");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(EndPictureMatches(dir, "journey-08-region-browser.png", "journey-08-region-browser"));
  // Removed, then downloaded again: the map files are back as the servers sent them.
  EXPECT_EQ(MonacoMapFiles(dataFolder()), fragments);
  for (size_t i = 0; i < fragments.size(); ++i)
    EXPECT_EQ(ReadFile(dataFolder() + fragments[i]), bodies[i]) << fragments[i];
  for (const char* tile : {"/monaco_base/1/en/monaco_base/10_533_650.mbt", "/ov_city/1/en/ov_city/14_8529_10408.mbt"})
    EXPECT_GE(servers.countRequests(std::string("/data") + tile), 1u) << tile;
  const std::string settings = ReadFile(dataFolder() + "/nonSyncingUserDefaults");
  EXPECT_NE(settings.find("MapCache"), std::string::npos) << settings;
  EXPECT_NE(settings.find("monaco"), std::string::npos) << settings;

  auto keptAreas = [&] {
    const auto defaults = ns::Value::fromPropertyList(ReadFile(dataFolder() + "/nonSyncingUserDefaults"));
    return defaults ? (*defaults)["MapCache"].size() : size_t(0);
  };
  EXPECT_EQ(keptAreas(), 1u);

  // Swiped away in Offline Maps: the area is no longer kept.
  run = RunScript(dir, home(), "08-offline-maps-swipe.commands");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(keptAreas(), 0u);
}

// The first launch's bundled data is Monaco's map, on the device from the start: listed
// as downloaded, its option ticked; "Tap to remove" takes its map files off the device
// and the area off the list, and a restart keeps it so.
TEST_F(Journey, TheBundledMonacoIsOnTheDeviceUntilRemoved) {
  journeys::Run run = RunScript(dir, home(), "08-bundled-monaco-remove.commands");
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string tile = "/monaco_base/1/en/monaco_base/10_533_650.mbt";
  EXPECT_FALSE(fs::exists(dataFolder() + tile)) << tile;
  // The tile maps stay: the area can be downloaded again.
  EXPECT_TRUE(fs::exists(dataFolder() + "/monaco_base/1/en/monaco_base.pmap.gz"));
  const auto defaults = ns::Value::fromPropertyList(ReadFile(dataFolder() + "/nonSyncingUserDefaults"));
  ASSERT_TRUE(defaults);
  EXPECT_EQ((*defaults)["MapCache"].size(), 0u);

  run = RunScript(dir, home(), "08-bundled-monaco-after-restart.commands");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_FALSE(fs::exists(dataFolder() + tile)) << tile;
}

TEST_F(Journey, ATapOnTheSectionIndexBringsItsCountriesIntoView) {
  const journeys::Run run = RunScript(dir, home(), "15-section-index.commands");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(EndPictureMatches(dir, "journey-15-section-index.png", "journey-15-section-index"));
}

}  // namespace
