// Journeys through the travel guide and through sync: the real executable driven by
// command scripts, ending in pictures compared with goldens and in checks of what the
// data folders and the loopback sync server hold afterwards.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tests/journeys/JourneyRun.h"
#include "tests/support/HttpServer.h"
#include "tests/support/SyncServer.h"

namespace journeys {
namespace {

namespace fs = std::filesystem;

std::string UserDatabase(const std::string& home) { return home + "/Library/Private Documents/UDB2"; }

TEST_F(Journey, TheGuideFromTheMenuALinkFollowedAndAWordFoundInThePage) {
  const journeys::Run run = RunScript(dir, home(), "07-guide.commands");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(EndPictureMatches(dir, "journey-07-guide.png", "journey-07-guide"));
  // The bundled guide was put together on the first launch, and the article the link led
  // to is among the guide's Recents.
  EXPECT_TRUE(fs::is_regular_file(dataFolder() + "/sample_guides/1/en/sample_guides.gdb"));
  EXPECT_TRUE(FolderHolds(dataFolder(), "Bodmin Moor"));
}

// Two homes on the server's one account, as two devices of one user.
std::pair<std::string, std::string> TwoDevicesOf(const testsupport::TempDir& dir,
                                                 const testsupport::SyncServer& server) {
  const std::string first = dir.file("first-device"), second = dir.file("second-device");
  const std::vector<std::pair<std::string, std::string>> web = {
      {"WebServicesUser", "journey"}, {"WebServicesPassword", "secret"}, {"WebServicesBaseURL", server.baseURL()}};
  WritePreferences(first, web);
  WritePreferences(second, web);
  return {first, second};
}

// The user's devices share the keychain: the second one knows the identity the first
// registered.
::testing::AssertionResult ShareIdentity(const std::string& first, const std::string& second) {
  const fs::path keychain = "Library/Keychains/Quenvale.keychain";
  if (!fs::is_regular_file(first / keychain))
    return ::testing::AssertionFailure() << "the first device registered no identity";
  fs::create_directories((second / keychain).parent_path());
  fs::copy_file(first / keychain, second / keychain);
  return ::testing::AssertionSuccess();
}

TEST_F(Journey, APinMadeOnOneDeviceAppearsOnTheOtherThroughSync) {
  if (!ANetworkIsUp()) GTEST_SKIP() << "no network but the loopback is up: the application does not sync";
  testsupport::SyncServer server("journey", "secret");
  const auto [first, second] = TwoDevicesOf(dir, server);

  journeys::Run run = RunScript(dir, first, "10-sync-first-device.commands");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(FolderHolds(UserDatabase(first), "Quay Steps"));

  ASSERT_TRUE(ShareIdentity(first, second));

  run = RunScript(dir, second, "10-sync-second-device.commands");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(EndPictureMatches(dir, "journey-10-sync.png", "journey-10-sync"));
  EXPECT_TRUE(FolderHolds(UserDatabase(second), "Quay Steps"));

  // Both devices registered the same identity: one account, holding the pin.
  std::set<std::string> identities;
  for (const ns::Value& call : server.calls("auth/mergeUser"))
    if (const std::string* id = call["newUserId"].asString()) identities.insert(*id);
  ASSERT_EQ(identities.size(), 1u);
  EXPECT_FALSE(server.account(*identities.begin()).objects.empty());
}

// A group that another device changed lies where its members now lie: its place is worked
// out again when sync brings it a member fewer (it stayed across two countries).
TEST_F(Journey, AGroupChangedOnAnotherDeviceIsPlacedWhereItsMembersNowLie) {
  if (!ANetworkIsUp()) GTEST_SKIP() << "no network but the loopback is up: the application does not sync";
  testsupport::SyncServer server("journey", "secret");
  const auto [first, second] = TwoDevicesOf(dir, server);
  const std::string csv = dir.file("Viewpoints.csv");
  std::ofstream(csv) << "name,lat,lon\nCasino Gardens,43.73930,7.42770\nRock Terrace,43.76060,7.47310\n";

  journeys::Run run = RunScript(dir, first, "24-sync-group-first-device.commands", {"--open", csv});
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_TRUE(ShareIdentity(first, second));
  run = RunScript(dir, second, "24-sync-group-second-device.commands");
  ASSERT_EQ(run.status, 0) << run.err;
  run = RunScript(dir, first, "24-sync-group-member-removed.commands");
  ASSERT_EQ(run.status, 0) << run.err;
  run = RunScript(dir, second, "24-sync-group-after-change.commands");
  EXPECT_EQ(run.status, 0) << run.err;
}

// What the sync service keeps of a record is its bytes in Base64.
std::string FromBase64(const std::string& text) {
  std::string bytes;
  uint32_t bits = 0;
  int count = 0;
  for (const char c : text) {
    const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const char* at = c ? std::strchr(alphabet, c) : nullptr;
    if (!at) continue;
    bits = (bits << 6) | uint32_t(at - alphabet);
    if (++count == 4) {
      bytes += char(bits >> 16);
      bytes += char((bits >> 8) & 0xff);
      bytes += char(bits & 0xff);
      bits = 0;
      count = 0;
    }
  }
  if (count == 3) {
    bytes += char(bits >> 10);
    bytes += char((bits >> 2) & 0xff);
  } else if (count == 2) {
    bytes += char(bits >> 4);
  }
  return bytes;
}

bool AccountHolds(const testsupport::SyncServer::Account& account, const std::string& text) {
  for (const auto& [uuid, entry] : account.objects)
    if (FromBase64(entry.data).find(text) != std::string::npos) return true;
  return false;
}

TEST_F(Journey, APinDeletedOnOneDeviceStaysDeletedAfterBothDevicesStartAgain) {
  if (!ANetworkIsUp()) GTEST_SKIP() << "no network but the loopback is up: the application does not sync";
  testsupport::SyncServer server("journey", "secret");
  const auto [first, second] = TwoDevicesOf(dir, server);

  // Registrations of the account, and pulls from the very start (revision 0).
  const auto asked = [&] {
    size_t fromStart = 0;
    for (const ns::Value& call : server.calls("sync/update"))
      if (call["revision"].integerValue() == 0) ++fromStart;
    return std::to_string(server.callCount("auth/mergeUser")) + " registrations, " + std::to_string(fromStart) +
           " pulls from revision 0";
  };

  journeys::Run run = RunScript(dir, first, "19-sync-two-pins.commands");
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_TRUE(ShareIdentity(first, second));
  run = RunScript(dir, second, "19-sync-delete-pin.commands");
  ASSERT_EQ(run.status, 0) << run.err;

  // Each device's next start goes on from where its last one stood, also when its cloud
  // store was lost meanwhile (the first device's cut to half its size, the second's gone):
  // the keychain and the registration still know the identity, so the account is not
  // registered again and nothing is pulled from the start, which would bring the whole
  // Favorites group back, the deleted pin with it.
  const fs::path cloudStore = "Library/Preferences/CloudKeyValueStore.plist";
  ASSERT_TRUE(fs::is_regular_file(first / cloudStore));
  fs::resize_file(first / cloudStore, fs::file_size(first / cloudStore) / 2);
  ASSERT_TRUE(fs::remove(second / cloudStore));
  for (const std::string& device : {first, second}) {
    SCOPED_TRACE(device == first ? "the first device again" : "the second device again");
    const std::string before = asked();
    run = RunScript(dir, device, "19-sync-after-restart.commands");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(asked(), before);
    EXPECT_TRUE(fs::is_regular_file(device / cloudStore));
  }
  // The damaged store is kept aside for whoever wants to look into it.
  EXPECT_TRUE(fs::is_regular_file(first / fs::path(cloudStore.string() + ".corrupt")));

  std::set<std::string> identities;
  for (const ns::Value& call : server.calls("auth/mergeUser"))
    if (const std::string* id = call["newUserId"].asString()) identities.insert(*id);
  ASSERT_EQ(identities.size(), 1u);
  const testsupport::SyncServer::Account account = server.account(*identities.begin());
  EXPECT_TRUE(AccountHolds(account, "Quay Steps"));
  EXPECT_FALSE(AccountHolds(account, "Harbour Light"));
}

TEST_F(Journey, ASyncPasswordTheServiceRefusesIsSaidOnceAndInSettings) {
  if (!ANetworkIsUp()) GTEST_SKIP() << "no network but the loopback is up: the application does not sync";
  testsupport::SyncServer server("journey", "secret");
  WritePreferences(home(), {{"WebServicesUser", "journey"},
                            {"WebServicesPassword", "not the secret"},
                            {"WebServicesBaseURL", server.baseURL()}});
  const journeys::Run run = RunScript(dir, home(), "24-sync-refused.commands");
  ASSERT_EQ(run.status, 0) << run.err;
  // Every call was refused at the door.
  EXPECT_EQ(server.callCount("auth/mergeUser") + server.callCount("sync/update"), 0u);
  // One refused call a pass: the pass at the start, and the one on coming back to the
  // foreground, which met the same refusal without saying it again.
  EXPECT_EQ(server.http().requests().size(), 2u);
}

// Sync switched on where nothing answers at the sync service's address: the alert says
// which service did not answer, by its address without the user part and query the
// address was written with, and what to check; the transfer library's own words
// ("Failed to connect to ...") are not shown.
TEST_F(Journey, AnUnreachableSyncServiceIsSaidInTheApplicationsWords) {
  if (!ANetworkIsUp()) GTEST_SKIP() << "no network but the loopback is up: the application does not sync";
  const std::string closed = "127.0.0.1:" + std::to_string(testsupport::HttpServer::closedPort());
  const std::string config = dir.file("config");
  fs::create_directories(config + "/orvanta");
  WritePreferences(home(), {{"WebServicesUser", "journey"},
                            {"WebServicesPassword", "secret"},
                            {"WebServicesBaseURL", "http://walker:SECRETPW@" + closed + "/api/v1/?token=SECRETTOKEN"}});
  std::ifstream in(std::string(ORVANTA_TEST_DATA_DIR) + "/scripts/24-sync-unreachable.commands");
  std::string text((std::istreambuf_iterator<char>(in)), {});
  for (const auto& [written, meant] : {std::pair<std::string, std::string>{"SYNC_ADDRESS", "http://" + closed + "/api/v1/"},
                                       {"~/.config/orvanta/services.conf", config + "/orvanta/services.conf"}}) {
    const size_t at = text.find(written);
    ASSERT_NE(at, std::string::npos) << written;
    text.replace(at, written.size(), meant);
  }
  const std::string script = dir.file("24-sync-unreachable.commands");
  std::ofstream(script) << text;
  const journeys::Run run = RunScript(dir, home(), script, {}, {"XDG_CONFIG_HOME=" + config});
  ASSERT_EQ(run.status, 0) << run.err;
  // The log keeps the address without its secrets too.
  EXPECT_EQ(run.err.find("SECRETPW"), std::string::npos);
}

}  // namespace
}  // namespace journeys
