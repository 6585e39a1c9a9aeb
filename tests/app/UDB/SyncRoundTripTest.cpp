// The sync round trip end to end: simulated devices, each with its own data folders,
// settings and keychain, sharing one cloud account and the loopback sync server.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>

#include "ObjectGraph.h"
#include "RecordTestSupport.h"
#include "app/UDB/AuthManager.h"
#include "app/UDB/OVWebServices.h"
#include "app/UDB/RecordWriter.h"
#include "app/UDB/SyncManager.h"
#include "app/UDB/UDBHelper.h"
#include "app/UDB/UserListing.h"
#include "app/UDB/UserObjectTree.h"
#include "app/UDB/UserPath.h"
#include "app/UDB/UserPin.h"
#include "app/datasets/DataManager.h"
#include "platform/dispatch/Queue.h"
#include "platform/ns/Log.h"
#include "platform/ns/UbiquitousKeyValueStore.h"
#include "platform/ns/UserDefaults.h"
#include "platform/reach/Reachability.h"
#include "tests/support/HttpServer.h"
#include "tests/support/MainQueuePump.h"
#include "tests/support/QueueGate.h"
#include "tests/support/SyncServer.h"
#include "tests/support/TempDir.h"
#include "tests/support/TemporarySandbox.h"
#include "tests/support/VirtualClock.h"

namespace {

using testsupport::SyncServer;
using udbtest::CountingUUID;

constexpr char kAppUser[] = "0A1B2C3D-0000-4000-8000-000000000001";
constexpr char kAppSecret[] = "0A1B2C3D-0000-4000-8000-000000000002";

RefPtr<UserPin> Pin(const std::string& name, uint8_t id) {
  RefPtr<UserPin> pin(new UserPin);
  pin->uuid = CountingUUID(id);
  pin->name = name;
  pin->pinType = UserPin::kNewPin;
  pin->location = {1000u + id, 2000u + id};
  return pin;
}

struct SyncDevice {
  SyncDevice(const std::filesystem::path& root, std::shared_ptr<ns::UbiquitousBackingStore> account,
             const SyncServer& server) {
    std::filesystem::create_directories(root / "Data");
    settings = std::make_shared<ns::UserDefaults>((root / "prefs.plist").string());
    keychainStore = std::make_shared<keychain::Store>("Quenvale", "com.quenvale.shared", (root / "Keychains").string());
    cloud = ns::UbiquitousKeyValueStore::deviceWithBackingStore(std::move(account));
    web = std::make_shared<OVWebServicesManager>(kAppUser, kAppSecret, server.baseURL(), 2);
    auth = AuthManager::create(keychainStore, cloud, settings, web);
    sync = SyncManager::create((root / "Data").string());
    helper = std::make_unique<UDBHelper>((root / "UDB2").string(), sync);
    sync->setCollaborators(helper.get(), auth, web, cloud);
    testsupport::runUntilIdle();
  }
  ~SyncDevice() { testsupport::runUntilIdle(); }

  // The internet monitor reports reachable: the first round trip of a launch.
  void comeOnline() {
    auto monitor = reach::Reachability::reachabilityForInternetConnection();
    monitor->setStatusForTesting(reach::ReachableViaWiFi);
    sync->reachabilityChanged(ns::Notification{reach::kReachabilityChangedNotification, monitor, {}});
    settle();
  }
  void settle() {
    testsupport::runUntilIdle();
    ASSERT_TRUE(testsupport::waitFor([&] { return !sync->syncActive() && !auth->userRegistrationInFlight(); }));
  }
  void roundTrip() {
    sync->applicationWillEnterForeground();
    settle();
  }
  UserObject* find(uint8_t id) const { return FindUserObject(helper->favorites(), CountingUUID(id)); }

  std::shared_ptr<ns::UserDefaults> settings;
  std::shared_ptr<keychain::Store> keychainStore;
  std::shared_ptr<ns::UbiquitousKeyValueStore> cloud;
  std::shared_ptr<OVWebServicesManager> web;
  std::shared_ptr<AuthManager> auth;
  std::shared_ptr<SyncManager> sync;
  std::unique_ptr<UDBHelper> helper;
};

class SyncRoundTripTest : public testing::Test {
 protected:
  SyncRoundTripTest() {
    ns::UserDefaults::standardUserDefaults()->setBoolForKey(true, "SyncEnabled");
    UDBHelper::services() = {};
  }
  ~SyncRoundTripTest() override { UDBHelper::services() = {}; }

  std::unique_ptr<SyncDevice> MakeDevice(const std::string& name) {
    return std::make_unique<SyncDevice>(dir.path() / name, account, server);
  }

  testsupport::TemporarySandbox sandbox;
  testsupport::TempDir dir;
  SyncServer server{kAppUser, kAppSecret};
  std::shared_ptr<ns::UbiquitousBackingStore> account = std::make_shared<ns::UbiquitousBackingStore>();
};

TEST(WebServicesResponseTest, ParsesAnswersAndRefusesUnusableBodies) {
  struct Case {
    std::optional<std::string> body;
    bool usable;
    uint32_t status;
  };
  const Case cases[] = {
      {R"({"status":0})", true, 0},
      {R"({"status":13,"error":"revision"})", true, 13},
      {R"({"status":"11"})", true, 11},
      {R"({"revision":4})", false, 0},
      {"", false, 0},
      {"<html>", false, 0},
      {"[1,2]", false, 0},
      {std::nullopt, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body.value_or("(none)"));
    auto response = OVWebServicesResponse::responseWithData(c.body);
    ASSERT_EQ(response != nullptr, c.usable);
    if (response) {
      EXPECT_EQ(response->statusCode(), c.status);
    }
  }
  ns::LogCapture log;
  OVWebServicesResponse::responseWithData(std::string(R"({"userId":"SECRETSECRET"})"));
  OVWebServicesResponse::responseWithData(std::string(R"({"status":7,"error":"no user SECRETSECRET"})"));
  ASSERT_EQ(log.lines().size(), 2u);
  // Bodies and error texts may hold the user's identifier: only their length is logged.
  for (const std::string& line : log.lines()) EXPECT_EQ(line.find("SECRETSECRET"), std::string::npos) << line;
}

TEST(Base64Test, RoundTripsAndRejectsOtherText) {
  for (const std::string& bytes :
       std::vector<std::string>{"", "f", "fo", "foo", "foob", "fooba", "foobar", std::string("\0\xff\x10", 3)})
    EXPECT_EQ(Base64Decode(Base64Encode(bytes)), bytes);
  EXPECT_EQ(Base64Encode("foobar"), "Zm9vYmFy");
  EXPECT_EQ(Base64Encode("fo"), "Zm8=");
  for (const char* bad : {"Zm9v!", "Z", "Zm=9", "Zm9vY==="}) EXPECT_FALSE(Base64Decode(bad)) << bad;
  EXPECT_EQ(RedactedIdentifier("ABCDEFGH-1234"), "ABCD...");
}

TEST_F(SyncRoundTripTest, TheClientSurvivesEveryFailureAnswer) {
  testsupport::runUntilIdle();
  OVWebServicesManager client(kAppUser, kAppSecret, server.baseURL(), 1);
  server.hangSeconds = 3;
  struct Case {
    SyncServer::Failure failure;
    int status;
    bool response;
    uint32_t code;
  };
  const Case cases[] = {
      {SyncServer::Failure::Http500, 0, false, 0}, {SyncServer::Failure::EmptyBody, 0, false, 0},
      {SyncServer::Failure::NotJSON, 0, false, 0}, {SyncServer::Failure::NoStatus, 0, false, 0},
      {SyncServer::Failure::Status, 7, true, 7},   {SyncServer::Failure::NumericStringStatus, 11, true, 11},
      {SyncServer::Failure::Hang, 0, false, 0},    {SyncServer::Failure::Drop, 0, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.failure));
    server.failNext("auth/addDevice", c.failure, c.status);
    int calls = 0;
    std::shared_ptr<OVWebServicesResponse> answer;
    client.sendEndpoint("auth/addDevice", ns::Value::Dictionary{{"userId", "X"}}, [&](auto response) {
      ++calls;
      answer = response;
    });
    EXPECT_EQ(calls, 0);  // never inside the call
    ASSERT_TRUE(testsupport::waitFor([&] { return calls > 0; }));
    EXPECT_EQ(answer != nullptr, c.response);
    if (answer) {
      EXPECT_EQ(answer->statusCode(), c.code);
    }
  }
  // A wrong credential gets 401 and the caller nil; without a credential nothing is sent.
  OVWebServicesManager wrong(kAppUser, "wrong", server.baseURL(), 2);
  OVWebServicesManager unconfigured("", "", server.baseURL(), 2);
  size_t before = server.http().requests().size();
  int answered = 0;
  for (OVWebServicesManager* client : {&wrong, &unconfigured}) {
    client->sendEndpoint("auth/mergeUser", ns::Value::Dictionary{{"newUserId", "A"}}, [&](auto response) {
      EXPECT_FALSE(response);
      ++answered;
    });
  }
  ASSERT_TRUE(testsupport::waitFor([&] { return answered == 2; }));
  EXPECT_EQ(server.http().requests().size(), before + 1);
  EXPECT_EQ(server.http().requests().back().header("Content-Type"), "application/json");
  EXPECT_FALSE(unconfigured.isConfigured());
}

TEST_F(SyncRoundTripTest, AnAnswerInflatingPastTheBoundIsRefused) {
  testsupport::HttpServer hostile;
  OVWebServicesManager client(kAppUser, kAppSecret, hostile.url("/api/v1/"), 10);
  struct Case {
    size_t padding;
    bool usable;
  } cases[] = {{1000, true}, {size_t(OVWebServicesManager::kMaximumAnswerLength), false}};
  for (const Case& c : cases) {
    hostile.route("POST", "/api/v1/sync/getChanges",
                  testsupport::HttpResponse::gzipped(R"({"status":0,"pad":")", c.padding, R"("})"));
    bool called = false;
    std::shared_ptr<OVWebServicesResponse> answer;
    client.sendEndpoint("sync/getChanges", ns::Value::Dictionary{{"userId", "X"}}, [&](auto response) {
      called = true;
      answer = response;
    });
    ASSERT_TRUE(testsupport::waitFor([&] { return called; }));
    EXPECT_EQ(answer != nullptr, c.usable) << c.padding;
  }
}

TEST_F(SyncRoundTripTest, TwoDevicesSharePinsDeletionsAndRevisions) {
  testsupport::VirtualClock clock(1000);
  ns::LogCapture log;
  auto a = MakeDevice("A");
  a->comeOnline();
  std::string userId = a->auth->userId();
  ASSERT_EQ(userId.size(), 36u);
  EXPECT_EQ(a->cloud->stringForKey("UserId"), userId);
  EXPECT_EQ(a->keychainStore->stringForKey("UserId"), userId);
  EXPECT_EQ(server.calls("auth/mergeUser").size(), 1u);
  EXPECT_FALSE(server.calls("auth/mergeUser")[0].find("oldUserId"));

  RefPtr<UserPin> pin = Pin("cafe", 1);
  pin->notes = "espresso";
  EXPECT_TRUE(a->helper->saveObject(pin.get()));
  testsupport::runFor(30);  // the timer finds the pending events and pushes them
  a->settle();
  EXPECT_FALSE(a->sync->hasPendingUpdates());
  EXPECT_EQ(server.account(userId).objects.count(pin->uuid.ToString()), 1u);

  // B shares the cloud account, so it registers A's identifier.
  auto b = MakeDevice("B");
  b->comeOnline();
  ASSERT_EQ(b->auth->userId(), userId);
  b->roundTrip();
  UserObject* copy = b->find(1);
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->name, "cafe");
  EXPECT_EQ(copy->notes, "espresso");
  EXPECT_EQ(copy->location, pin->location);
  EXPECT_EQ(copy->modified, pin->modified);
  EXPECT_TRUE(b->helper->isFavObject(copy));

  clock.advance(5);
  b->helper->deleteObject(RefPtr<UserObject>(copy));
  b->roundTrip();
  EXPECT_FALSE(b->sync->hasPendingUpdates());
  EXPECT_EQ(server.account(userId).objects[pin->uuid.ToString()].data, "");

  // A sees the newer revision in the cloud store, pulls and drops the pin; the relayed
  // deletion does not block the rest of the answer.
  a->cloud->propagate();
  a->settle();
  EXPECT_FALSE(a->find(1));
  EXPECT_EQ(a->sync->syncRevision(), b->sync->syncRevision());
  EXPECT_EQ(a->sync->syncRevision(), server.account(userId).revision);

  // Reopened, A's store no longer holds it.
  a->helper = std::make_unique<UDBHelper>((dir.path() / "A" / "UDB2").string(), a->sync);
  a->sync->setCollaborators(a->helper.get(), a->auth, a->web, a->cloud);
  EXPECT_FALSE(a->find(1));

  for (const std::string& line : log.lines()) EXPECT_EQ(line.find(userId), std::string::npos) << line;
}

TEST_F(SyncRoundTripTest, GroupsMergeRenamedOnOneDeviceAndExtendedOnTheOther) {
  auto a = MakeDevice("A");
  a->comeOnline();
  RefPtr<UserGroup> trip(new UserGroup);
  trip->uuid = CountingUUID(10);
  trip->name = "Trip";
  EXPECT_TRUE(a->helper->saveObject(trip.get()));
  EXPECT_TRUE(a->helper->addObjectToGroup(Pin("museum", 11).get(), trip.get()));
  a->roundTrip();
  auto b = MakeDevice("B");
  b->comeOnline();
  b->roundTrip();
  auto* tripB = static_cast<UserGroup*>(b->find(10));
  ASSERT_TRUE(tripB);
  EXPECT_EQ(udbtest::Dump(tripB), "Trip{museum}");

  // A renames the group; B adds a member, later.
  trip->name = "Rome";
  a->helper->updateObject(trip.get());
  a->roundTrip();
  RefPtr<UserPin> park = Pin("park", 12);
  EXPECT_TRUE(b->helper->addObjectToGroup(park.get(), tripB));
  b->roundTrip();                        // pulls the rename, keeps its unsent member, then pushes
  EXPECT_EQ(b->find(10)->name, "Trip");  // B's change is later: its fields stay
  EXPECT_EQ(udbtest::Dump(static_cast<UserGroup*>(b->find(10))), "Trip{museum park}");
  a->roundTrip();
  EXPECT_EQ(udbtest::Dump(static_cast<UserGroup*>(a->find(10))), "Trip{museum park}");
  EXPECT_FALSE(a->sync->hasPendingUpdates());
  EXPECT_FALSE(b->sync->hasPendingUpdates());
}

// A received group's members are found among the stored objects through one index, not
// one walk of the whole tree per member.
TEST_F(SyncRoundTripTest, AReceivedGroupFindsItsMembersInOneWalk) {
  constexpr int kPins = 600;
  auto a = MakeDevice("A");
  a->comeOnline();
  RefPtr<UserGroup> trip(new UserGroup);
  trip->uuid = CountingUUID(10);
  trip->name = "Trip";
  EXPECT_TRUE(a->helper->saveObject(trip.get()));
  std::vector<RefPtr<UserObject>> pins;
  for (int i = 0; i < kPins; ++i) {
    RefPtr<UserPin> pin = Pin("pin", 20);
    pin->uuid = UUID::Generate();
    pins.push_back(pin);
  }
  EXPECT_TRUE(a->helper->addObjectsToGroup(pins, trip.get()));
  a->roundTrip();
  auto b = MakeDevice("B");
  b->comeOnline();
  b->roundTrip();
  ASSERT_TRUE(b->find(10));
  ASSERT_EQ(static_cast<UserGroup*>(b->find(10))->children().size(), size_t(kPins));

  // The renamed group comes to B, which holds every member already.
  trip->name = "Rome";
  a->helper->updateObject(trip.get());
  a->roundTrip();
  const uint64_t before = UserObjectVisitCount();
  b->roundTrip();
  EXPECT_EQ(b->find(10)->name, "Rome");
  EXPECT_EQ(static_cast<UserGroup*>(b->find(10))->children().size(), size_t(kPins));
  // A handful of walks of the store; a walk per member would be some kPins * kPins / 2.
  EXPECT_LT(UserObjectVisitCount() - before, uint64_t(20 * kPins));
}

TEST_F(SyncRoundTripTest, StatusAnswersAndFailuresLeaveTheRightState) {
  auto a = MakeDevice("A");
  a->comeOnline();
  std::string userId = a->auth->userId();
  EXPECT_TRUE(a->helper->saveObject(Pin("one", 1).get()));
  a->roundTrip();
  ASSERT_GT(a->sync->syncRevision(), 0);

  // Every failure answer leaves the database and the pending events as they were.
  EXPECT_TRUE(a->helper->saveObject(Pin("two", 2).get()));
  size_t pending = a->sync->pendingEvents().size();
  int64_t revision = a->sync->syncRevision();
  for (auto failure : {SyncServer::Failure::Http500, SyncServer::Failure::EmptyBody, SyncServer::Failure::NotJSON,
                       SyncServer::Failure::NoStatus, SyncServer::Failure::Drop}) {
    server.failNext("sync/update", failure);
    a->roundTrip();
    EXPECT_EQ(a->sync->pendingEvents().size(), pending);
    EXPECT_EQ(a->sync->syncRevision(), revision);
    EXPECT_TRUE(a->find(2));
  }
  // 11 on the push keeps the events for the next round trip.
  server.failNext("sync/update", SyncServer::Failure::Pass);  // the pull goes through
  server.failNext("sync/update", SyncServer::Failure::Status, 11);
  a->roundTrip();
  EXPECT_EQ(a->sync->pendingEvents().size(), pending);
  a->roundTrip();
  EXPECT_FALSE(a->sync->hasPendingUpdates());

  // 13: back to revision 0; the next round trip pushes the whole Favorites tree.
  server.failNext("sync/update", SyncServer::Failure::Status, 13);
  a->roundTrip();
  EXPECT_EQ(a->sync->syncRevision(), 0);
  server.setAccount(userId, {});
  a->roundTrip();
  SyncServer::Account account = server.account(userId);
  EXPECT_EQ(account.objects.size(), 3u);  // Favorites and both pins
  EXPECT_EQ(a->sync->syncRevision(), account.revision);

  // 1: the server forgot the user; it is registered again and syncs from scratch.
  server.forgetAccount(userId);
  a->roundTrip();
  EXPECT_TRUE(server.hasAccount(userId));
  EXPECT_EQ(a->sync->syncRevision(), 0);
  a->roundTrip();
  EXPECT_EQ(server.account(userId).objects.size(), 3u);
}

TEST_F(SyncRoundTripTest, UnusableAnswersMergeNothing) {
  auto a = MakeDevice("A");
  a->comeOnline();
  std::string userId = a->auth->userId();
  a->roundTrip();
  int64_t revision = a->sync->syncRevision();
  SyncServer::Account account = server.account(userId);
  ++account.revision;
  account.objects["not-a-uuid"] = {"AAAA", "", account.revision};
  server.setAccount(userId, account);
  ns::LogCapture log;
  a->roundTrip();
  EXPECT_EQ(a->sync->syncRevision(), revision);
  std::string all;
  for (const auto& line : log.lines()) all += line + "\n";
  EXPECT_NE(all.find("SYNC: ERROR 1"), std::string::npos);
  EXPECT_NE(all.find("Sync: Failed to merge remote changes!"), std::string::npos);
}

TEST_F(SyncRoundTripTest, EventsOfObjectsThatCannotBeSerialisedStayPending) {
  auto a = MakeDevice("A");
  a->comeOnline();
  a->roundTrip();
  // A listing with neither map object, element identity nor address has no record.
  RefPtr<UserListing> listing(new UserListing);
  listing->uuid = CountingUUID(5);
  listing->name = "bare";
  EXPECT_TRUE(a->helper->saveObject(listing.get()));
  EXPECT_TRUE(a->helper->saveObject(Pin("pin", 6).get()));
  a->roundTrip();
  std::set<std::string> left;
  for (const SyncEvent& event : a->sync->pendingEvents()) left.insert(event.uuid());
  EXPECT_EQ(left, (std::set<std::string>{CountingUUID(5).ToString()}));
}

size_t LinesWith(const ns::LogCapture& log, const std::string& text) {
  size_t count = 0;
  for (const std::string& line : log.lines()) count += line.find(text) != std::string::npos;
  return count;
}

TEST_F(SyncRoundTripTest, AnObjectThatCannotBeSerialisedIsReportedOnceAndHeldBackUntilItChanges) {
  testsupport::VirtualClock clock(1000);
  auto a = MakeDevice("A");
  a->comeOnline();
  RefPtr<UserListing> listing(new UserListing);
  listing->uuid = CountingUUID(5);
  listing->name = "bare";
  ns::LogCapture log;
  EXPECT_TRUE(a->helper->saveObject(listing.get()));
  a->roundTrip();
  size_t calls = server.callCount("sync/update");
  // Ten idle minutes of timer ticks ask the server nothing.
  for (int tick = 0; tick < 20; ++tick) {
    testsupport::runFor(30);
    a->settle();
  }
  EXPECT_EQ(server.callCount("sync/update"), calls);
  EXPECT_EQ(LinesWith(log, "Sync Warning: Could not serialize pending sync object!"), 1u);
  EXPECT_TRUE(a->sync->hasPendingUpdates());

  // Changed so that it has a record, it goes out with the next tick.
  listing->address = "1 Main Street";
  a->helper->updateObject(listing.get());
  testsupport::runFor(30);
  a->settle();
  EXPECT_FALSE(a->sync->hasPendingUpdates());
  EXPECT_NE(server.account(a->auth->userId()).objects[CountingUUID(5).ToString()].data, "");
}

TEST_F(SyncRoundTripTest, AnAnswerWhoseUpdatesIsNoListIsRefused) {
  auto a = MakeDevice("A");
  a->comeOnline();
  a->roundTrip();
  int64_t revision = a->sync->syncRevision();
  server.failNext("sync/update", SyncServer::Failure::UpdatesNotList, int(revision + 5));
  ns::LogCapture log;
  a->roundTrip();
  EXPECT_EQ(a->sync->syncRevision(), revision);
  EXPECT_EQ(LinesWith(log, "Sync: Failed to merge remote changes!"), 1u);
}

TEST_F(SyncRoundTripTest, ADeviceWhoseStoreDidNotOpenDoesNotSync) {
  auto a = MakeDevice("A");
  a->comeOnline();
  a->roundTrip();
  auto b = MakeDevice("B");
  b->comeOnline();
  EXPECT_TRUE(b->helper->saveObject(Pin("cafe", 1).get()));
  b->roundTrip();
  int64_t revision = a->sync->syncRevision();

  // A second facade on A's folder cannot open the store that the first one holds.
  UDBHelper closed((dir.path() / "A" / "UDB2").string(), a->sync);
  ASSERT_TRUE(closed.isReadOnly());
  a->sync->setCollaborators(&closed, a->auth, a->web, a->cloud);
  size_t calls = server.callCount("sync/update");
  a->roundTrip();
  a->sync->syncTimerFired();
  a->settle();
  EXPECT_EQ(server.callCount("sync/update"), calls);
  EXPECT_EQ(a->sync->syncRevision(), revision);

  // With its store open again, A gets what it missed.
  a->sync->setCollaborators(a->helper.get(), a->auth, a->web, a->cloud);
  a->roundTrip();
  EXPECT_TRUE(a->find(1));
}

TEST_F(SyncRoundTripTest, AnEditNotYetSentOutlivesTheOtherDevicesDeletion) {
  testsupport::VirtualClock clock(1000);
  auto a = MakeDevice("A");
  a->comeOnline();
  RefPtr<UserPin> pin = Pin("cafe", 1);
  EXPECT_TRUE(a->helper->saveObject(pin.get()));
  a->roundTrip();
  auto b = MakeDevice("B");
  b->comeOnline();
  b->roundTrip();
  ASSERT_TRUE(b->find(1));

  clock.advance(5);
  a->helper->deleteObject(RefPtr<UserObject>(pin));
  a->roundTrip();
  ASSERT_FALSE(a->find(1));

  clock.advance(5);
  b->find(1)->notes = "closed on Mondays";
  b->helper->updateObject(b->find(1));
  b->roundTrip();  // pulls the deletion, keeps the edit and pushes it
  ASSERT_TRUE(b->find(1));
  EXPECT_EQ(b->find(1)->notes, "closed on Mondays");
  EXPECT_FALSE(b->sync->hasPendingUpdates());
  EXPECT_NE(server.account(b->auth->userId()).objects[CountingUUID(1).ToString()].data, "");

  a->roundTrip();
  ASSERT_TRUE(a->find(1));
  EXPECT_EQ(a->find(1)->notes, "closed on Mondays");
  EXPECT_TRUE(a->helper->isFavObject(a->find(1)));

  // Reopened, B's store still holds it.
  b->helper.reset();
  b->helper = std::make_unique<UDBHelper>((dir.path() / "B" / "UDB2").string(), b->sync);
  b->sync->setCollaborators(b->helper.get(), b->auth, b->web, b->cloud);
  ASSERT_TRUE(b->find(1));
  EXPECT_EQ(b->find(1)->notes, "closed on Mondays");
}

// A device new to the account (a home restored from a copy made before its first sync)
// holds a pin the account deleted since: the first pull takes the deletion before the
// device sends its objects, so the pin does not come back; its other pin goes up.
TEST_F(SyncRoundTripTest, ADeviceNewToTheAccountTakesItsDeletionsBeforeSendingItsOwnObjects) {
  testsupport::VirtualClock clock(1000);
  auto a = MakeDevice("A");
  a->comeOnline();
  RefPtr<UserPin> kept = Pin("cafe", 1), deleted = Pin("pier", 2);
  EXPECT_TRUE(a->helper->saveObject(kept.get()));
  EXPECT_TRUE(a->helper->saveObject(deleted.get()));
  a->roundTrip();
  auto b = MakeDevice("B");
  EXPECT_TRUE(b->helper->saveObject(Pin("cafe", 1).get()));
  EXPECT_TRUE(b->helper->saveObject(Pin("pier", 2).get()));
  EXPECT_TRUE(b->helper->saveObject(Pin("own", 3).get()));
  clock.advance(5);
  a->helper->deleteObject(RefPtr<UserObject>(deleted));
  a->roundTrip();

  b->comeOnline();
  EXPECT_TRUE(b->find(1));
  EXPECT_FALSE(b->find(2));
  EXPECT_TRUE(b->find(3));
  EXPECT_FALSE(b->sync->hasPendingUpdates());
  const SyncServer::Account account = server.account(a->auth->userId());
  EXPECT_EQ(account.objects.at(CountingUUID(2).ToString()).data, "");
  EXPECT_NE(account.objects.at(CountingUUID(3).ToString()).data, "");
  a->roundTrip();
  EXPECT_FALSE(a->find(2));
  EXPECT_TRUE(a->find(3));
}

// The cloud copy of the identity alone is lost: written back from the keychain and the
// registration, which agree, without registering the device again or starting the sync
// over.
TEST_F(SyncRoundTripTest, ALostCloudCopyOfTheIdentityComesBackWithoutARegistration) {
  auto a = MakeDevice("A");
  a->comeOnline();
  EXPECT_TRUE(a->helper->saveObject(Pin("cafe", 1).get()));
  a->roundTrip();
  const std::string userId = a->auth->userId();
  const int64_t revision = a->sync->syncRevision();
  ASSERT_GT(revision, 0);
  const size_t registrations = server.callCount("auth/mergeUser");
  a->cloud->removeObjectForKey("UserId");
  a->roundTrip();
  EXPECT_EQ(server.callCount("auth/mergeUser"), registrations);
  EXPECT_EQ(a->cloud->stringForKey("UserId"), userId);
  EXPECT_EQ(a->auth->userId(), userId);
  EXPECT_EQ(a->sync->syncRevision(), revision);
}

// A sync that fails is said once, with its reason, not at every retry; the last success
// is kept across a restart.
TEST_F(SyncRoundTripTest, AFailingSyncIsSaidOnceAndTheLastSuccessIsKept) {
  std::vector<int64_t> said;
  auto token = ns::NotificationCenter::defaultCenter().addObserver(
      kSyncFailedNotification, {},
      [&](const ns::Notification& n) { said.push_back(n.userInfo["Failure"].integerValue()); });
  SyncServer refusing{kAppUser, "another secret"};
  SyncDevice a(dir.path() / "A", account, refusing);
  a.comeOnline();
  a.roundTrip();
  a.roundTrip();
  EXPECT_EQ(said, (std::vector<int64_t>{int64_t(OVWebServicesFailure::Refused)}));
  EXPECT_EQ(a.sync->lastFailure(), int(OVWebServicesFailure::Refused));
  EXPECT_EQ(a.sync->lastSyncDate(), 0);
  // Switched off and on again (a reset), the same failure is said again.
  a.sync->reset();
  a.roundTrip();
  EXPECT_EQ(said.size(), 2u);
  ns::NotificationCenter::defaultCenter().removeObserver(token);

  auto b = MakeDevice("B");
  b->comeOnline();
  EXPECT_EQ(b->sync->lastFailure(), 0);
  EXPECT_GT(b->sync->lastSyncDate(), 0);
  EXPECT_EQ(SyncManager::create((dir.path() / "B" / "Data").string())->lastSyncDate(), b->sync->lastSyncDate());
}

TEST_F(SyncRoundTripTest, TheAccountManagerKeepsItsThreeCopiesInStep) {
  auto a = MakeDevice("A");
  a->comeOnline();
  std::string x = a->auth->userId();
  ASSERT_FALSE(x.empty());
  int created = 0;
  auto token = ns::NotificationCenter::defaultCenter().addObserver(kAuthManagerAccountCreatedNotification, {},
                                                                   [&](const ns::Notification&) { ++created; });

  // Registered: YES inside the call, nothing sent.
  size_t calls = server.callCount("auth/mergeUser");
  std::optional<bool> result;
  a->auth->establishUserWithCompletion([&](bool ok) { result = ok; });
  EXPECT_EQ(result, true);
  EXPECT_EQ(server.callCount("auth/mergeUser"), calls);

  // A reset re-registers the same identifier, sending only "newUserId"; a second
  // attempt while that is in flight is refused at once.
  result.reset();
  std::optional<bool> second;
  a->auth->resetUserWithCompletion([&](bool ok) { result = ok; });
  a->auth->establishUserWithCompletion([&](bool ok) { second = ok; });
  EXPECT_EQ(second, false);
  ASSERT_TRUE(testsupport::waitFor([&] { return result.has_value(); }));
  EXPECT_TRUE(*result);
  ns::Value sent = server.calls("auth/mergeUser").back();
  EXPECT_EQ(*sent["newUserId"].asString(), x);
  EXPECT_FALSE(sent.find("oldUserId"));
  EXPECT_EQ(created, 1);

  // Another device with an identifier of its own learns A's from the cloud: the
  // registration merges its old identifier into A's.
  auto ownAccount = std::make_shared<ns::UbiquitousBackingStore>();
  SyncDevice b(dir.path() / "B", ownAccount, server);
  b.comeOnline();
  std::string y = b.auth->userId();
  ASSERT_FALSE(y.empty());
  ASSERT_NE(y, x);
  ownAccount->values["UserId"] = ns::Value(x);
  b.cloud->propagate();
  b.settle();
  sent = server.calls("auth/mergeUser").back();
  EXPECT_EQ(*sent["newUserId"].asString(), x);
  EXPECT_EQ(*sent["oldUserId"].asString(), y);
  EXPECT_EQ(b.auth->userId(), x);
  EXPECT_EQ(b.keychainStore->stringForKey("UserId"), x);

  // Signed into an account without an identifier: a new one, registered without an old.
  b.cloud->switchAccount(std::make_shared<ns::UbiquitousBackingStore>());
  b.settle();
  std::string z = b.auth->userId();
  EXPECT_EQ(z.size(), 36u);
  EXPECT_NE(z, x);
  sent = server.calls("auth/mergeUser").back();
  EXPECT_EQ(*sent["newUserId"].asString(), z);
  EXPECT_FALSE(sent.find("oldUserId"));
  ns::NotificationCenter::defaultCenter().removeObserver(token);
}

TEST_F(SyncRoundTripTest, TriggersThatStartARoundTripAndThoseThatDoNot) {
  auto a = MakeDevice("A");
  a->comeOnline();
  auto pulls = [&] { return server.callCount("sync/update"); };
  size_t before = pulls();
  auto notify = [&](const std::shared_ptr<reach::Reachability>& monitor, reach::NetworkStatus status) {
    monitor->setStatusForTesting(status);
    a->sync->reachabilityChanged(ns::Notification{reach::kReachabilityChangedNotification, monitor, {}});
    a->settle();
  };
  // The local Wi-Fi coming and going while the internet stays up starts nothing.
  auto wifi = reach::Reachability::reachabilityForLocalWiFi();
  notify(wifi, reach::NotReachable);
  notify(wifi, reach::ReachableViaWiFi);
  EXPECT_EQ(pulls(), before);
  // The internet connection coming back does.
  auto internet = reach::Reachability::reachabilityForInternetConnection();
  notify(internet, reach::NotReachable);
  EXPECT_FALSE(a->sync->hasNetwork());
  notify(internet, reach::ReachableViaWWAN);
  EXPECT_EQ(pulls(), before + 1);

  // A cloud revision equal to ours starts nothing; a higher one does.
  auto other = ns::UbiquitousKeyValueStore::deviceWithBackingStore(account);
  other->setLongLongForKey(a->sync->syncRevision(), "SyncRevision");
  other->synchronize();
  a->cloud->propagate();
  a->settle();
  EXPECT_EQ(pulls(), before + 1);
  other->setLongLongForKey(a->sync->syncRevision() + 1, "SyncRevision");
  other->synchronize();
  a->cloud->propagate();
  a->settle();
  EXPECT_EQ(pulls(), before + 2);

  // Sync switched off: no trigger reaches the server.
  ns::UserDefaults::standardUserDefaults()->setBoolForKey(false, "SyncEnabled");
  a->roundTrip();
  a->sync->syncTimerFired();
  a->sync->accountCreated();
  a->settle();
  EXPECT_EQ(pulls(), before + 2);
}

}  // namespace

namespace {

// A registered device whose service is no longer set up: no trigger walks its tree, and
// the user is told why nothing syncs.
TEST_F(SyncRoundTripTest, ASyncWhoseServiceIsNotSetUpTouchesNothing) {
  auto a = MakeDevice("A");
  a->comeOnline();
  for (uint8_t id = 1; id <= 3; ++id) ASSERT_TRUE(a->helper->saveObject(Pin("pin", id).get()));
  a->sync->reset();
  ASSERT_FALSE(a->sync->hasPendingUpdates());
  auto unset = std::make_shared<OVWebServicesManager>("", "", "", 2);
  a->sync->setCollaborators(a->helper.get(), a->auth, unset, a->cloud);
  const size_t calls = server.callCount("sync/update");
  a->roundTrip();
  a->sync->syncTimerFired();
  a->settle();
  EXPECT_FALSE(a->sync->hasPendingUpdates());
  EXPECT_EQ(server.callCount("sync/update"), calls);
  EXPECT_EQ(a->sync->lastFailure(), int(OVWebServicesFailure::NotConfigured));
}

}  // namespace

namespace {

// Pins "pin 0" and on, a point apart, each of its own uuid.
std::vector<RefPtr<UserObject>> NumberedPins(uint32_t count) {
  std::vector<RefPtr<UserObject>> pins;
  for (uint32_t i = 0; i < count; ++i) {
    RefPtr<UserPin> pin(new UserPin);
    pin->uuid = UUID::Generate();
    pin->name = "pin " + std::to_string(i);
    pin->pinType = UserPin::kNewPin;
    pin->location = {1000u + i, 2000u};
    pins.emplace_back(pin.get());
  }
  return pins;
}

size_t PushPagesSent(const SyncServer& server) {
  size_t pages = 0;
  for (const ns::Value& call : server.calls("sync/update")) pages += call.find("updates") ? 1 : 0;
  return pages;
}

// A first sync of a home bigger than a page goes out a page at a time, saying how far it
// has come; a page that fails keeps what the pages before it sent, in memory and in the
// cache a relaunch reads, and the next pass sends the rest.
TEST_F(SyncRoundTripTest, AFirstSyncOfABigHomeGoesInPagesAndAFailedPageLosesNothing) {
  auto a = MakeDevice("A");
  constexpr uint32_t kPins = 2500;
  ASSERT_TRUE(a->helper->addObjectsToGroup(NumberedPins(kPins), a->helper->favorites()));
  std::vector<std::pair<size_t, size_t>> progress;
  ns::NotificationCenter& center = ns::NotificationCenter::defaultCenter();
  auto token = center.addObserver(kSyncStatusChangedNotification, ns::NotificationObject::pointer(a->sync.get()),
                                  [&](const ns::Notification&) { progress.push_back(a->sync->pushProgress()); });
  // The pull and the first page pass; the second page fails.
  server.failNext("sync/update", SyncServer::Failure::Pass);
  server.failNext("sync/update", SyncServer::Failure::Pass);
  server.failNext("sync/update", SyncServer::Failure::Http500);
  a->comeOnline();
  const std::string userId = a->auth->userId();
  const size_t sentFirst = server.account(userId).objects.size();
  EXPECT_GT(sentFirst, 0u);
  EXPECT_LT(sentFirst, kPins);
  ASSERT_TRUE(a->sync->hasPendingUpdates());
  EXPECT_EQ(a->sync->syncRevision(), server.account(userId).revision);
  EXPECT_EQ(a->sync->pushProgress(), (std::pair<size_t, size_t>{0, 0}));

  const std::vector<SyncEvent> left = a->sync->pendingEvents();
  auto reread = SyncManager::create((dir.path() / "A" / "Data").string());
  EXPECT_EQ(reread->syncRevision(), a->sync->syncRevision());
  ASSERT_EQ(reread->pendingEvents().size(), left.size());
  for (size_t i = 0; i < left.size(); ++i) ASSERT_EQ(reread->pendingEvents()[i].info(), left[i].info()) << i;
  reread.reset();

  a->roundTrip();
  center.removeObserver(token);
  EXPECT_FALSE(a->sync->hasPendingUpdates());
  EXPECT_EQ(server.account(userId).objects.size(), kPins + 1);  // the pins and Favorites
  EXPECT_GE(PushPagesSent(server), 3u);
  EXPECT_TRUE(
      std::any_of(progress.begin(), progress.end(), [](const auto& p) { return p.first > 0 && p.first < p.second; }));
}

}  // namespace

namespace {

// A device whose Favorites hold pins and a group "Trip" of every one of them, more than a
// page; its internet monitor reports reachable without waiting for the pass to end.
struct BigHomeOnline {
  explicit BigHomeOnline(SyncDevice& device, uint32_t pins) {
    RefPtr<UserGroup> trip(new UserGroup);
    trip->uuid = UUID::Generate();
    trip->name = "Trip";
    const std::vector<RefPtr<UserObject>> made = NumberedPins(pins);
    EXPECT_TRUE(device.helper->addObjectToGroup(trip.get(), device.helper->favorites()));
    EXPECT_TRUE(device.helper->addObjectsToGroup(made, device.helper->favorites()));
    EXPECT_TRUE(device.helper->addObjectsToGroup(made, trip.get()));
  }
};

void StartPass(SyncDevice& device) {
  auto monitor = reach::Reachability::reachabilityForInternetConnection();
  monitor->setStatusForTesting(reach::ReachableViaWiFi);
  device.sync->reachabilityChanged(ns::Notification{reach::kReachabilityChangedNotification, monitor, {}});
}

// A push page's records are encoded and its body written on the page queue: while that
// queue is held the main thread goes on answering and nothing of the push has left; once
// it goes on, the service holds each object's record as the store's writer makes it.
TEST_F(SyncRoundTripTest, APushPageIsWrittenBesideTheMainThreadInTheRecordsOfTheStoresWriter) {
  auto a = MakeDevice("A");
  BigHomeOnline home(*a, 2500);
  ns::LogCapture log;
  auto gate = std::make_unique<testsupport::QueueGate>(a->sync->pageQueue());
  StartPass(*a);
  ASSERT_TRUE(testsupport::waitFor([&] { return LinesWith(log, "Sync: Took push page") == 1; }));
  testsupport::runUntilIdle();
  bool answered = false;
  dispatch::async(dispatch::mainQueue(), [&] { answered = true; });
  testsupport::runUntilIdle();
  EXPECT_TRUE(answered);
  EXPECT_TRUE(a->sync->syncActive());
  EXPECT_EQ(PushPagesSent(server), 0u);
  EXPECT_EQ(a->sync->pushProgress().first, 0u);

  gate.reset();
  a->settle();
  EXPECT_FALSE(a->sync->hasPendingUpdates());
  EXPECT_GE(PushPagesSent(server), 2u);
  const SyncServer::Account account = server.account(a->auth->userId());
  size_t objects = 0;
  VisitUserObjects(static_cast<UserObject*>(a->helper->favorites()), [&](UserObject* object) {
    ++objects;
    std::string record;
    EXPECT_TRUE(udb::SerializeUserObject(udb::kModernRecordOptions, &record, object));
    auto found = account.objects.find(object->uuid.ToString());
    EXPECT_TRUE(found != account.objects.end() && found->second.data == Base64Encode(record))
        << object->name << " is not on the service as its record";
    return true;
  });
  EXPECT_EQ(objects, 2500u + 2);  // the pins, "Trip" and Favorites
}

// Sync switched off while a page waits on the page queue: the pass ends there, nothing of
// the page goes out and nothing is left pending; switched on again, everything goes.
TEST_F(SyncRoundTripTest, SyncSwitchedOffWhileAPageIsWrittenSendsNothingOfIt) {
  auto a = MakeDevice("A");
  BigHomeOnline home(*a, 2500);
  ns::LogCapture log;
  auto gate = std::make_unique<testsupport::QueueGate>(a->sync->pageQueue());
  StartPass(*a);
  ASSERT_TRUE(testsupport::waitFor([&] { return LinesWith(log, "Sync: Took push page") == 1; }));
  ns::UserDefaults::standardUserDefaults()->setBoolForKey(false, "SyncEnabled");
  a->sync->reset();
  EXPECT_FALSE(a->sync->syncActive());
  gate.reset();
  a->settle();
  EXPECT_EQ(PushPagesSent(server), 0u);
  EXPECT_FALSE(a->sync->hasPendingUpdates());
  EXPECT_EQ(a->sync->pushProgress(), (std::pair<size_t, size_t>{0, 0}));

  ns::UserDefaults::standardUserDefaults()->setBoolForKey(true, "SyncEnabled");
  a->sync->reset();
  a->roundTrip();
  EXPECT_FALSE(a->sync->hasPendingUpdates());
  EXPECT_EQ(server.account(a->auth->userId()).objects.size(), 2500u + 2);
}

}  // namespace

namespace {

// A pass asked for while the launch reads the home (the network's first report, the return
// to the front) neither waits on the main thread for the read nor is lost: one pass is
// made once the home is in place, and it sends what the home holds.
TEST_F(SyncRoundTripTest, PassesAskedForWhileTheHomeIsReadMakeOneOnceItIsInPlace) {
  testsupport::VirtualClock clock(1000);
  auto a = MakeDevice("A");
  // The shared home in place of the device's own, read on its queue as a launch reads it.
  a->helper.reset();
  a->sync->setCollaborators(nullptr, a->auth, a->web, a->cloud);
  SyncManager::setSharedManagerForTesting(a->sync);
  const std::string home = DataManager::udbFolder();
  std::filesystem::create_directories(home);
  RefPtr<UserPin> pin = Pin("cafe", 1);
  {
    UDBHelper seed(home, a->sync);
    ASSERT_TRUE(seed.saveObject(pin.get()));
    ASSERT_TRUE(seed.flushPendingWrites());
  }
  testsupport::runUntilIdle();

  std::mutex lock;
  std::condition_variable changed;
  bool reached = false, open = false;
  struct Restore {
    ~Restore() {
      UDBHelper::SetHomeReadHookForTesting(nullptr);
      UDBHelper::setSharedHelperForTesting(nullptr);
      SyncManager::setSharedManagerForTesting(nullptr);
    }
  } restore;
  UDBHelper::SetHomeReadHookForTesting([&] {
    std::unique_lock<std::mutex> hold(lock);
    reached = true;
    changed.notify_all();
    // Opened once the passes were asked for. Were asking to wait for the read on the main
    // thread, the test would stand still here: the read then goes on after a while.
    changed.wait_for(hold, std::chrono::seconds(60), [&] { return open; });
  });
  bool loaded = false;
  UDBHelper::loadSharedInBackground([&] { loaded = true; });
  {
    std::unique_lock<std::mutex> hold(lock);
    changed.wait(hold, [&] { return reached; });
  }
  auto monitor = reach::Reachability::reachabilityForInternetConnection();
  monitor->setStatusForTesting(reach::ReachableViaWiFi);
  a->sync->reachabilityChanged(ns::Notification{reach::kReachabilityChangedNotification, monitor, {}});
  a->sync->applicationWillEnterForeground();
  // Nothing waited for the read: the home is being read still, and no pass has begun.
  EXPECT_TRUE(UDBHelper::isSharedHelperLoading());
  EXPECT_FALSE(a->sync->syncActive());
  EXPECT_EQ(server.callCount("auth/mergeUser"), 0u);
  {
    std::lock_guard<std::mutex> hold(lock);
    open = true;
  }
  changed.notify_all();

  ASSERT_TRUE(testsupport::waitFor([&] { return loaded; }));
  a->settle();
  EXPECT_EQ(server.callCount("auth/mergeUser"), 1u);
  const std::string userId = a->auth->userId();
  ASSERT_EQ(userId.size(), 36u);
  EXPECT_GT(a->sync->lastSyncDate(), 0.0);
  // The timer's next pass sends the pin the home held.
  testsupport::runFor(30);
  a->settle();
  EXPECT_EQ(server.account(userId).objects.count(pin->uuid.ToString()), 1u);
}

}  // namespace
