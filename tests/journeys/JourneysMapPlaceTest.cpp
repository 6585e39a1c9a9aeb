// What the map shows and what the lists say of the maps on the device, on homes that have
// been used before: a place the menu shows on the map stays shown after a start that came
// back to a dragged map, a map download the data server refused finishes on its own once
// the server serves it, a home made before the bundled maps were recorded lists them as
// downloaded, and a place's panel gives no hint of a star it does not have.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/ns/Value.h"
#include "tests/journeys/JourneyRun.h"
#include "tests/support/DataServer.h"
#include "tests/support/LaunchedProgram.h"

namespace {

namespace fs = std::filesystem;
using journeys::ANetworkIsUp;
using journeys::Journey;
using journeys::MonacoMapFiles;
using journeys::RunScript;
using testsupport::ReadFile;

std::string WriteFile(const testsupport::TempDir& dir, const std::string& name, const std::string& text) {
  const std::string path = dir.file(name);
  std::ofstream(path) << text;
  return path;
}

// The data folder's non-syncing settings, as a dictionary (empty when unreadable).
ns::Value::Dictionary NonSyncingSettings(const std::string& dataFolder) {
  const auto value = ns::Value::fromPropertyList(ReadFile(dataFolder + "/nonSyncingUserDefaults"));
  return value && value->asDictionary() ? *value->asDictionary() : ns::Value::Dictionary{};
}

// The saved areas' statuses by key.
std::vector<int64_t> AreaStatuses(const std::string& dataFolder) {
  std::vector<int64_t> statuses;
  const ns::Value::Dictionary settings = NonSyncingSettings(dataFolder);
  auto cache = settings.find("MapCache");
  if (cache == settings.end() || !cache->second.asDictionary()) return statuses;
  for (const auto& [key, entry] : *cache->second.asDictionary()) statuses.push_back(entry["status"].integerValue());
  return statuses;
}

// From the menu to Monaco's screen: Maps, Europe, then far down the countries.
const std::string kToMonaco = testsupport::kMenuButton +
                              "tap-text Maps\n"
                              // The section of the place on the map comes in above the
                              // continents once it is found.
                              "wait-text Monte-Carlo\ntap-text Europe\nwait-idle\n"
                              "drag 200 700 200 150 1\nwait-idle\ndrag 200 700 200 150 1\nwait-idle\n"
                              "drag 200 700 200 150 1\nwait-idle\ntap-text Monaco\n";

// A second start after a drag of the map: the search's "View" and the coordinate screen's
// Go each move the map to their place, and the start after comes back to where it was left.
TEST_F(Journey, WhatTheMenuShowsOnTheMapStaysShownOnAStartAfterADrag) {
  journeys::AnswerFirstLaunch(home());
  journeys::Run run = RunScript(dir, home(), "27-map-dragged.commands");
  ASSERT_EQ(run.status, 0) << run.err;
  run = RunScript(dir, home(), "27-shown-after-drag.commands");
  ASSERT_EQ(run.status, 0) << run.err;
  run = RunScript(dir, home(), "27-after-restart.commands");
  ASSERT_EQ(run.status, 0) << run.err;
}

// A home an earlier version made: its first launch copied the bundled Monaco in but did
// not record it among the saved areas. One launch lists it as downloaded, in Offline Maps
// and on Monaco's screen, and keeps its record.
TEST_F(Journey, AnEarlierHomesBundledMonacoIsListedAsDownloaded) {
  journeys::Run run = RunScript(dir, home(), "08-first-launch.commands");
  ASSERT_EQ(run.status, 0) << run.err;
  ns::Value::Dictionary settings = NonSyncingSettings(dataFolder());
  ASSERT_EQ(AreaStatuses(dataFolder()), (std::vector<int64_t>{2}));
  // As the earlier version left it: no saved area, nothing noted.
  for (auto it = settings.begin(); it != settings.end();) {
    if (it->first.starts_with("MapCache"))
      it = settings.erase(it);
    else
      ++it;
  }
  const std::optional<std::string> bytes = ns::Value(settings).toPropertyList(ns::Value::PlistFormat::Binary);
  ASSERT_TRUE(bytes);
  std::ofstream(dataFolder() + "/nonSyncingUserDefaults", std::ios::binary | std::ios::trunc) << *bytes;
  ASSERT_TRUE(AreaStatuses(dataFolder()).empty());

  run = RunScript(dir, home(),
                  WriteFile(dir, "earlier-home.commands",
                            "wait-idle\n" + testsupport::kOpenMenu +
                                "tap-text Maps\nwait-text Monte-Carlo\ntap-text Offline Maps\n"
                                "wait-text ~1 MB - Downloaded\nwait-idle\nquit\n"));
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(AreaStatuses(dataFolder()), (std::vector<int64_t>{2}));
  // Recorded once: the next start finds it so, and Monaco's own screen says so too.
  run = RunScript(dir, home(),
                  WriteFile(dir, "earlier-home-again.commands",
                            "wait-idle\n" + kToMonaco + "wait-text Downloaded\nwait-text ~1 MB - Tap to remove\nquit\n"));
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(AreaStatuses(dataFolder()), (std::vector<int64_t>{2}));
}

// On a map without data a tap on a place shows it as not downloaded, without the hint of
// a star the place's panel does not have.
TEST_F(Journey, APlaceTappedOnAMapWithoutDataGivesNoHintOfAStar) {
  journeys::Run run = RunScript(dir, home(), "08-bundled-monaco-remove.commands");
  ASSERT_EQ(run.status, 0) << run.err;
  run = RunScript(dir, home(), "27-place-without-data.commands");
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string preferences = ReadFile(home() + "/Library/Preferences/com.quenvale.orvanta.plist");
  EXPECT_NE(preferences.find("Hint.MarkLocation"), std::string::npos) << "no hint list in the preferences";
  EXPECT_EQ(preferences.find("Hint.PlaceDownloadStar"), std::string::npos);
}

// Monaco's map, chosen while the data servers refuse its files, is said to have failed and
// waits; once they serve them it finishes without a trip to the background, and Monaco's
// screen and Offline Maps say it is downloaded, also after a restart.
TEST_F(Journey, AMapDownloadTheDataServerRefusedFinishesOnItsOwnOnceServed) {
  if (!ANetworkIsUp()) GTEST_SKIP() << "no network but the loopback is up: the application does not download";
  testsupport::DataServer servers;
  journeys::WritePreferences(home(), {{"DataServerBase", servers.base(testsupport::DataServerRole::Main)},
                                      {"DataMirrorBase1", servers.base(testsupport::DataServerRole::FirstMirror)},
                                      {"DataMirrorBase2", servers.base(testsupport::DataServerRole::SecondMirror)}});
  journeys::Run run = RunScript(dir, home(), "08-first-launch.commands");
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> fragments = MonacoMapFiles(dataFolder());
  ASSERT_GE(fragments.size(), 2u);
  // Each file is refused the first time any server is asked for it, and served from then
  // on: the first download fails, a later one finds every file served.
  struct Refusals {
    std::mutex mutex;
    std::set<std::string> refused;
  };
  auto refusals = std::make_shared<Refusals>();
  for (const std::string& fragment : fragments) {
    testsupport::HttpResponse answer;
    answer.body = ReadFile(dataFolder() + fragment);
    answer.headers.emplace_back("X-QV-Content-MD5", testsupport::DataServer::md5Base64(answer.body));
    for (const auto role : {testsupport::DataServerRole::Main, testsupport::DataServerRole::FirstMirror,
                            testsupport::DataServerRole::SecondMirror}) {
      servers.server(role).route("GET", "/data" + fragment, [answer, refusals, fragment](const testsupport::HttpRequest&) {
        std::lock_guard<std::mutex> hold(refusals->mutex);
        if (!refusals->refused.insert(fragment).second) return answer;
        return testsupport::HttpResponse::text(503, "busy");
      });
    }
  }
  const std::string failed =
      "Some maps could not be downloaded. They will be tried again when the network is back.";
  run = RunScript(dir, home(),
                  WriteFile(dir, "refused.commands",
                            "wait-idle\n" + testsupport::kOpenMenu + kToMonaco.substr(testsupport::kMenuButton.size()) +
                                "tap-text ~1 MB - Tap to remove\nwait-text ~1 MB - Tap to download\n"
                                "tap-text ~1 MB - Tap to download\n"
                                "wait-text " + failed + "\ntap-text OK\n"
                                "wait-text Downloaded\nwait-idle\nback\nwait-idle\nback\n"
                                "wait-text Check for Updates\nwait-idle\ntap-text Offline Maps\n"
                                "wait-text ~1 MB - Downloaded\nwait-idle\nquit\n"));
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(AreaStatuses(dataFolder()), (std::vector<int64_t>{2}));
  EXPECT_EQ(MonacoMapFiles(dataFolder()), fragments);
  {
    // The files the download asked for were each refused once; what is on the device
    // came from a later request.
    std::lock_guard<std::mutex> hold(refusals->mutex);
    EXPECT_FALSE(refusals->refused.empty());
  }

  run = RunScript(dir, home(),
                  WriteFile(dir, "refused-after-restart.commands",
                            "wait-idle\n" + kToMonaco +
                                "wait-text Downloaded\nwait-text ~1 MB - Tap to remove\nwait-idle\nback\nwait-idle\n"
                                "back\nwait-text Check for Updates\nwait-idle\ntap-text Offline Maps\n"
                                "wait-text ~1 MB - Downloaded\nquit\n"));
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(AreaStatuses(dataFolder()), (std::vector<int64_t>{2}));
}

}  // namespace
