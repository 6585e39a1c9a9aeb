/*
 * Checks how objects get postal addresses and how the geocoder shares a service that takes one
 * request at a time. An object that needs an address is put into a group of the user database,
 * which serves as the queue; it leaves when its answer is stored and stays there when the lookup
 * fails. Requests travel from OVGeocoder through the MQGeocoder backend to a local HTTP server,
 * whose answers a gate can hold back. Retries and timeouts run on the virtual clock, so a test
 * steps through seconds without waiting for them. The database lives in a temporary directory and
 * is replaced for each test.
 */
#include "app/search/OVGeocoder.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/UDB/SyncManager.h"
#include "app/UDB/UDBHelper.h"
#include "app/UDB/UserListing.h"
#include "app/UDB/UserPin.h"
#include "app/search/MQGeocoder.h"
#include "app/settings/SettingsManager.h"
#include "base/WorldCoordinates.h"
#include "platform/ns/Format.h"
#include "platform/ns/URL.h"
#include "tests/support/HttpServer.h"
#include "tests/support/MainQueuePump.h"
#include "tests/support/RecordingAppServices.h"
#include "tests/support/TempDir.h"
#include "tests/support/TemporarySandbox.h"
#include "tests/support/VirtualClock.h"

namespace {

using testsupport::HttpRequest;
using testsupport::HttpResponse;

// The decoded "location" value of a request.
std::string AskedLocation(const HttpRequest& request) {
  size_t at = request.query.find("location=");
  if (at == std::string::npos) return "";
  size_t end = request.query.find('&', at);
  // When no parameter follows, npos is passed on as the length, which makes substr take the rest
  // of the query.
  return ns::percentDecode(request.query.substr(at + 9, end == std::string::npos ? end : end - at - 9));
}

// Holds the service's answers back until the test lets them go.
class Gate {
 public:
  void close() {
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = false;
  }
  void open() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      open_ = true;
    }
    // The lock is released before the waiting threads are woken, so they can take it at once.
    changed_.notify_all();
  }
  void pass() {
    std::unique_lock<std::mutex> lock(mutex_);
    // The condition is tested before sleeping and after each wake-up: an open gate lets the caller
    // straight through, and a spurious wake-up does not.
    changed_.wait(lock, [this] { return open_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = true;
};

// Records what a handler was given. The handler keeps a pointer to this object, so it must stay in
// place, neither moved nor destroyed, until the request has ended.
struct Answer {
  bool called = false;
  std::vector<Placemark> placemarks;
  std::optional<GeocodeError> error;
  GeocodeHandler handler() {
    return [this](std::vector<Placemark> p, std::optional<GeocodeError> e) {
      called = true;
      placemarks = std::move(p);
      error = e;
    };
  }
};

class OVGeocoderTest : public testing::Test {
 protected:
  OVGeocoderTest() {
    SettingsManager::resetSharedManager();
    SettingsManager::sharedManager()->setMapQuestKey("key");
    MQGeocoder::setServiceBaseURL(server.url(""));
    app = testsupport::RecordingAppServices::install();
    // Without a network, objects are queued but nothing is sent; tests that need a filled queue
    // switch this off.
    app->network = true;
    const std::string root = dir.path().string();
    std::filesystem::create_directories(root + "/Data");
    UDBHelper::setSharedHelperForTesting(
        std::make_unique<UDBHelper>(root + "/UDB2", SyncManager::create(root + "/Data")));
    // The street names the position asked for.
    server.route("GET", "/geocoding/v1/reverse", [this](const HttpRequest& request) {
      // Runs while the server is handling the request: a closed gate keeps it unanswered, and the
      // geocoder sees a busy service.
      gate.pass();
      return HttpResponse::json(200, "{\"results\":[{\"locations\":[{\"street\":\"" + AskedLocation(request) +
                                         "\",\"adminArea5\":\"Paris\",\"postalCode\":\"75001\",\"adminArea1\":"
                                         "\"FR\",\"latLng\":{\"lat\":48.86,\"lng\":2.34}}]}]}");
    });
    server.route("GET", "/geocoding/v1/address", [this](const HttpRequest&) {
      gate.pass();
      return HttpResponse::json(
          200, "{\"results\":[{\"locations\":[{\"street\":\"1 Rue\",\"latLng\":{\"lat\":48.5,\"lng\":2.5}}]}]}");
    });
  }
  ~OVGeocoderTest() override {
    // The order matters. A route still held by the gate has to return before the server can be
    // stopped cleanly, and answers already on their way are delivered while the geocoder and the
    // pins exist. The pins are released before the database helper they were added to.
    gate.open();
    server.stop();
    testsupport::runUntilIdle();
    geocoder.reset();
    pins.clear();
    UDBHelper::setSharedHelperForTesting(nullptr);
    testsupport::RecordingAppServices::uninstall();
    SettingsManager::resetSharedManager();
  }

  UDBHelper& udb() { return UDBHelper::sharedHelper(); }
  UserGroup* queue() { return udb().objectsNeedingReverseGeocode(); }
  // Compares by address among the direct children of the queue, so it holds for this very object
  // and not for a copy read back from the store.
  bool queued(UserObject* object) {
    for (const RefPtr<UserObject>& child : queue()->children()) {
      if (child.get() == object) return true;
    }
    return false;
  }
  // A favourite pin at the position, kept by the test.
  UserPin* Pin(double lon, double lat, const char* name = "pin") {
    UserPin* pin = CreateUserPin(UserPin::kNewPin, LonLatToWorldCi(lon, lat), name);
    // This reference keeps the returned raw pointer valid even if the pin is removed from its
    // groups.
    pins.emplace_back(pin);
    EXPECT_TRUE(udb().addObjectToGroup(pin, udb().favorites()));
    return pin;
  }
  // The "lat,lng" text the service is asked for at the pin's position.
  static std::string Asked(const UserObject* object) {
    // Starts from the stored integer position, not from the degrees the test passed in, since
    // rounding to world units can change the last decimals. After the conversion x is the
    // longitude and y the latitude, so y is written first.
    Vec2Cd p{double(object->location.x), double(object->location.y)};
    WorldToLonLatInPlace(&p);
    return ns::format("%.6f,%.6f", p.y, p.x);
  }
  std::vector<std::string> ReverseRequests() const {
    std::vector<std::string> asked;
    for (const HttpRequest& r : server.requests()) {
      // Forward requests are left out; the rest keep the order in which the server recorded them.
      if (r.path == "/geocoding/v1/reverse") asked.push_back(AskedLocation(r));
    }
    return asked;
  }
  testsupport::TemporarySandbox sandbox;
  testsupport::TempDir dir;
  testsupport::VirtualClock clock;
  testsupport::HttpServer server;
  Gate gate;
  std::shared_ptr<testsupport::RecordingAppServices> app;
  std::shared_ptr<OVGeocoder> geocoder = std::make_shared<OVGeocoder>(std::make_shared<MQGeocoderBackend>());
  std::vector<RefPtr<UserPin>> pins;
};

TEST_F(OVGeocoderTest, APinGetsItsAddressAndLeavesTheQueue) {
  UserPin* pin = Pin(2.35, 48.85);
  geocoder->reverseGeocodeObjectInvalidateCurrentAddress(pin, false);
  EXPECT_TRUE(queued(pin));
  ASSERT_TRUE(testsupport::waitFor([&] { return !queued(pin); }));
  // The route echoes the position as the street, so the first line proves which place was asked
  // for. City and postal code share the second line, and the country takes the third.
  EXPECT_EQ(pin->address, Asked(pin) + "\nParis 75001\nFR");
  EXPECT_EQ(ReverseRequests(), std::vector<std::string>{Asked(pin)});
}

TEST_F(OVGeocoderTest, WhatIsQueued) {
  app->network = false;  // queue only
  struct Case {
    const char* name;
    std::function<UserObject*()> make;
    bool invalidate;
    bool queued;
    const char* address;  // afterwards, for pins
  };
  auto pinOf = [&](int32_t type, const char* address) {
    // Returns a factory, so that a pin is made when its row runs and not while the table is being
    // built.
    return [this, type, address]() -> UserObject* {
      UserPin* pin = Pin(1, 1);
      pin->pinType = type;
      pin->address = address;
      return pin;
    };
  };
  RefPtr<UserListing> listing = new UserListing;
  // A pin is queued when its address is empty or is to be discarded, and discarding empties it
  // right away. Movable points and track markers are left out although theirs is empty, as are
  // groups, a listing without a map object, and null.
  const Case cases[] = {
      {"new pin", pinOf(UserPin::kNewPin, ""), false, true, ""},
      {"pin with address kept", pinOf(UserPin::kNewPin, "Home"), false, false, "Home"},
      {"pin with address invalidated", pinOf(UserPin::kCoordinate, "Home"), true, true, ""},
      {"movable point", pinOf(UserPin::kMovablePoint, ""), true, false, ""},
      {"track marker", pinOf(UserPin::kTrackMarker, ""), false, false, ""},
      {"listing without map object", [&]() -> UserObject* { return listing.get(); }, true, false, nullptr},
      {"group", [&]() -> UserObject* { return udb().favorites(); }, true, false, nullptr},
      {"nothing", []() -> UserObject* { return nullptr; }, true, false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UserObject* object = c.make();
    geocoder->reverseGeocodeObjectInvalidateCurrentAddress(object, c.invalidate);
    // The null row must not reach the search through the queue; it simply counts as not queued.
    EXPECT_EQ(object && queued(object), c.queued);
    if (c.address) {
      EXPECT_EQ(static_cast<UserPin*>(object)->address, c.address);
    }
  }

  // Queued already: nothing changes, not even the address with invalidate.
  UserPin* pin = static_cast<UserPin*>(queue()->children().front().get());
  pin->address = "Set meanwhile";
  size_t count = queue()->children().size();
  geocoder->reverseGeocodeObjectInvalidateCurrentAddress(pin, true);
  EXPECT_EQ(pin->address, "Set meanwhile");
  EXPECT_EQ(queue()->children().size(), count);
  testsupport::runFor(5);
  EXPECT_TRUE(server.requests().empty());  // no network: everything waits
}

TEST_F(OVGeocoderTest, ABusyServiceIsOfferedTheRequestAgainEverySecond) {
  gate.close();
  UserPin* pin = Pin(2.35, 48.85);
  geocoder->reverseGeocodeObjectInvalidateCurrentAddress(pin, false);
  ASSERT_TRUE(server.waitForRequests(1));

  Answer forward;
  // The service is still busy with the pin, so this request cannot go out yet; it is offered again
  // each second.
  geocoder->geocodeAddressStringHandler("1 Rue, Paris", forward.handler());
  for (int second = 0; second < 5; ++second) {
    testsupport::runFor(1);
    EXPECT_EQ(server.requests().size(), 1u);  // the service still holds the reverse request
  }
  gate.open();
  ASSERT_TRUE(testsupport::waitFor([&] { return !queued(pin); }));
  // Opening the gate does not send the waiting request by itself; it goes out at its next
  // one-second offer.
  EXPECT_EQ(server.requests().size(), 1u);  // the retry waits for its second
  testsupport::runFor(1);
  ASSERT_TRUE(testsupport::waitFor([&] { return forward.called; }));
  EXPECT_FALSE(forward.error);
  ASSERT_EQ(forward.placemarks.size(), 1u);
  EXPECT_DOUBLE_EQ(forward.placemarks[0].coordinate.latitude, 48.5);
  EXPECT_EQ(server.requests().back().path, "/geocoding/v1/address");
}

TEST_F(OVGeocoderTest, ASilentServiceIsGivenUpAfterThirtySecondsAndTheObjectStaysQueued) {
  HttpResponse silent = HttpResponse::json(200, "{}");
  // The delay is far longer than the geocoder's patience, so in this test the server does not
  // answer in time.
  silent.delay = 3600;
  server.route("GET", "/geocoding/v1/reverse", silent);
  server.route("GET", "/geocoding/v1/address", silent);
  UserPin* pin = Pin(2.35, 48.85);
  geocoder->reverseGeocodeObjectInvalidateCurrentAddress(pin, false);
  ASSERT_TRUE(server.waitForRequests(1));
  testsupport::runFor(1.5);
  Answer forward;
  geocoder->geocodeAddressStringHandler("1 Rue, Paris", forward.handler());  // waits behind the pin

  // Counting from the pin's request at 0, the forward request was made at 1.5 and the time is now
  // 29.5, just short of the limit. One more second passes 30 and ends the lookup.
  testsupport::runFor(28);  // 29.5 seconds after the pin's request
  EXPECT_TRUE(geocoder->isLookingUp(pin));
  EXPECT_EQ(server.requests().size(), 1u);
  testsupport::runFor(1);
  EXPECT_FALSE(geocoder->isLookingUp(pin));
  EXPECT_TRUE(queued(pin));
  EXPECT_TRUE(pin->address.empty());
  // Given up, the pin's request no longer holds the service: the waiting one goes out,
  // and 30 seconds after it was made it is given up in turn.
  ASSERT_TRUE(server.waitForRequests(2));
  EXPECT_FALSE(forward.called);
  // Reaches 31.5, which is 1.5 + 30. The limit counts from when the request was made, not from
  // when it was sent, so it had the service for about a second.
  testsupport::runFor(1);
  ASSERT_TRUE(forward.called);
  EXPECT_EQ(forward.error, GeocodeError::kTimedOut);
  EXPECT_TRUE(forward.placemarks.empty());

  // The next round of fetches finds the pin still waiting, and the service answering.
  server.route("GET", "/geocoding/v1/reverse",
               HttpResponse::json(
                   200, "{\"results\":[{\"locations\":[{\"street\":\"2 Rue\",\"latLng\":{\"lat\":1,\"lng\":2}}]}]}"));
  geocoder->fetchAddresses();
  ASSERT_TRUE(testsupport::waitFor([&] { return !queued(pin); }));
  // The answer names just a street; the missing city and country leave no blank lines behind.
  EXPECT_EQ(pin->address, "2 Rue");
}

TEST_F(OVGeocoderTest, OneRequestPerObjectAtATime) {
  gate.close();
  UserPin* first = Pin(2.35, 48.85, "first");
  UserPin* second = Pin(2.36, 48.86, "second");
  geocoder->reverseGeocodeObjectInvalidateCurrentAddress(first, false);
  ASSERT_TRUE(server.waitForRequests(1));
  // The first pin holds the service, so the second one is queued and has to be offered again
  // later.
  geocoder->reverseGeocodeObjectInvalidateCurrentAddress(second, false);
  geocoder->fetchAddresses();  // the head is the first pin, whose request runs
  geocoder->fetchAddresses();
  gate.open();
  ASSERT_TRUE(testsupport::waitFor([&] { return !queued(first); }));
  testsupport::runFor(1);  // the second pin's next offer
  ASSERT_TRUE(testsupport::waitFor([&] { return !queued(second); }));
  EXPECT_FALSE(queued(second));
  testsupport::runFor(5);
  // Gives a surplus request half a second to arrive. The return value is not checked, as the list
  // compared next would show it.
  server.waitForRequests(3, 0.5);  // a second request for the first pin would come now
  EXPECT_EQ(ReverseRequests(), (std::vector<std::string>{Asked(first), Asked(second)}));
}

TEST_F(OVGeocoderTest, APinMovedWhileAskedForIsAskedForAgainAtItsNewPlace) {
  gate.close();
  UserPin* pin = Pin(2.35, 48.85);
  geocoder->reverseGeocodeObjectInvalidateCurrentAddress(pin, false);
  ASSERT_TRUE(server.waitForRequests(1));
  // Taken before the move, because Asked reads the pin's current position.
  std::string before = Asked(pin);
  pin->location = LonLatToWorldCi(2.40, 48.80);  // dragged meanwhile
  gate.open();
  // The first answer belongs to the old place and must not end the wait: the pin stays queued
  // until an answer for its present position is in.
  ASSERT_TRUE(testsupport::waitFor([&] { return !queued(pin); }));
  EXPECT_EQ(ReverseRequests(), (std::vector<std::string>{before, Asked(pin)}));
  EXPECT_EQ(pin->address, Asked(pin) + "\nParis 75001\nFR");
}

TEST_F(OVGeocoderTest, AnOrphanAtTheHeadIsDeletedAndTheNextObjectLookedUp) {
  app->network = false;
  RefPtr<UserPin> orphan = CreateUserPin(UserPin::kNewPin, LonLatToWorldCi(3, 3), "orphan");
  // The queue is its sole parent, and that is what marks it as an orphan; the other pin is also
  // among the favourites. With the network off, both are still queued when the fetch starts.
  EXPECT_TRUE(udb().addObjectToGroup(orphan.get(), queue()));  // its group went while it waited
  UserPin* kept = Pin(2.35, 48.85);
  geocoder->reverseGeocodeObjectInvalidateCurrentAddress(kept, false);
  ASSERT_EQ(queue()->children().size(), 2u);

  app->network = true;
  geocoder->fetchAddresses();
  // The test's own reference keeps the object readable after its deletion.
  EXPECT_TRUE(orphan->parents().empty());
  ASSERT_TRUE(testsupport::waitFor([&] { return !queued(kept); }));
  EXPECT_EQ(ReverseRequests(), std::vector<std::string>{Asked(kept)});

  // Gone from the store too: its record is not among those read back.
  const UUID uuid = orphan->uuid;
  RefPtr<UserGroup> stored;
  ASSERT_TRUE(udb().udb()->ReadAll(&stored));
  // Searches the tree depth first by uuid. Reading the store builds new objects, so comparing
  // pointers would find nothing and the check would pass for the wrong reason.
  std::function<bool(const UserObject*)> holds = [&](const UserObject* object) {
    if (object->uuid == uuid) return true;
    if (!IsGroupLikeKind(object->kind)) return false;
    for (const RefPtr<UserObject>& child : static_cast<const UserGroup*>(object)->children()) {
      if (holds(child.get())) return true;
    }
    return false;
  };
  EXPECT_FALSE(holds(stored.get()));
  EXPECT_TRUE(holds(udb().udbRoot().get()) == false && queue()->children().empty());
}

TEST_F(OVGeocoderTest, APostalAddressIsAskedForAsOneLine) {
  Answer answer;
  geocoder->geocodePostalAddressHandler({"1 Rue de Rivoli", "Paris", "", "75001", "France"}, answer.handler());
  ASSERT_TRUE(testsupport::waitFor([&] { return answer.called; }));
  ASSERT_EQ(answer.placemarks.size(), 1u);
  EXPECT_DOUBLE_EQ(answer.placemarks[0].coordinate.longitude, 2.5);
  // The empty third field is skipped entirely, so no double space appears between the city and the
  // postal code.
  EXPECT_EQ(AskedLocation(server.requests().at(0)), "1 Rue de Rivoli Paris 75001 France");
}

TEST_F(OVGeocoderTest, WithoutAKeyEveryRequestAnswersNoResultAtOnce) {
  SettingsManager::sharedManager()->setMapQuestKey("");
  Answer forward, reverse;
  geocoder->geocodeAddressStringHandler("1 Rue", forward.handler());
  geocoder->reverseGeocodeLocationCompletionHandler(loc::Location({48, 2}), reverse.handler());
  // One second is far below the 30-second limit, so the error must come from the missing key and
  // not from a timeout.
  testsupport::runFor(1);
  ASSERT_TRUE(forward.called && reverse.called);
  EXPECT_EQ(forward.error, GeocodeError::kNoResult);
  EXPECT_EQ(reverse.error, GeocodeError::kNoResult);
  EXPECT_TRUE(server.requests().empty());
}

}  // namespace
