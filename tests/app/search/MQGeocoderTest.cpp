/*
 * Checks address geocoding, in batches and one at a time, against a local HTTP server. A test
 * passes addresses to the shared MQGeocoder and pumps the main queue until the handler has run.
 * Meanwhile the server's route decodes the locations from the query and builds a JSON answer from
 * them. The test then compares the returned results with the requests the server recorded, which
 * shows batching, order and duplicates. The key and the service address must be set before the
 * first call, which the fixture does.
 */
#include "app/search/MQGeocoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "app/settings/SettingsManager.h"
#include "base/WorldCoordinates.h"
#include "platform/ns/Log.h"
#include "platform/ns/URL.h"
#include "tests/support/HttpServer.h"
#include "tests/support/MainQueuePump.h"
#include "tests/support/TemporarySandbox.h"

namespace {

using testsupport::HttpRequest;
using testsupport::HttpResponse;

// The decoded "location" values of a request, in order.
std::vector<std::string> Locations(const HttpRequest& request) {
  std::vector<std::string> locations;
  std::string query = request.query;
  size_t at = 0;
  // The bound is inclusive so that an empty last piece is still visited; after it, at is size + 1
  // and the loop ends.
  while (at <= query.size()) {
    size_t end = query.find('&', at);
    if (end == std::string::npos) end = query.size();
    std::string pair = query.substr(at, end - at);
    // The query is split before it is decoded. An ampersand inside an address, as in "Street 7 &
    // Co", arrives percent-encoded and so does not cut the value short. 9 is the length of
    // "location=".
    if (pair.rfind("location=", 0) == 0) locations.push_back(ns::percentDecode(pair.substr(9)));
    at = end + 1;
  }
  return locations;
}

// Nothing is escaped, so the text must not hold quotes or backslashes, or the JSON breaks.
std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// An answer for each location: one candidate unless the text holds "nowhere"; the echo
// is the text as asked, or upper-cased for texts holding "tidy".
std::string BatchAnswer(const std::vector<std::string>& locations) {
  std::string body = "{\"results\":[";
  for (size_t i = 0; i < locations.size(); ++i) {
    std::string echo = locations[i];
    if (echo.find("tidy") != std::string::npos) {
      // The cast matters: toupper is undefined for negative values, which a plain char can hold
      // for non-ASCII bytes.
      for (char& c : echo) c = char(std::toupper(static_cast<unsigned char>(c)));
    }
    // The number in the street is the position within this batch, which lets a test tell which
    // element an address was given.
    std::string candidates =
        locations[i].find("nowhere") != std::string::npos
            ? ""
            : "{\"street\":\"Main St " + std::to_string(i) + "\",\"latLng\":{\"lat\":48.85,\"lng\":2.35}}";
    body += std::string(i ? "," : "") + "{\"providedLocation\":{\"location\":" + Quoted(echo) + "},\"locations\":[" +
            candidates + "]}";
  }
  return body + "]}";
}

class MQGeocoderTest : public testing::Test {
 protected:
  MQGeocoderTest() {
    SettingsManager::resetSharedManager();
    // The space in the key makes the tests see that it is percent-encoded in the query.
    SettingsManager::sharedManager()->setMapQuestKey("test key");
    MQGeocoder::setServiceBaseURL(server.url(""));
    server.route("GET", "/geocoding/v1/batch",
                 [](const HttpRequest& request) { return HttpResponse::json(200, BatchAnswer(Locations(request))); });
  }
  ~MQGeocoderTest() override { SettingsManager::resetSharedManager(); }

  // Makes the asynchronous call blocking. The separate flag is needed because an empty optional is
  // a valid answer, for nothing found, and could not be told from a handler that has not run yet.
  std::optional<MQGeocoder::ResultMap> Geocode(const std::vector<std::string>& addresses) {
    bool done = false;
    std::optional<MQGeocoder::ResultMap> answer;
    MQGeocoder::sharedManager()->geocodeAddressesHandler(addresses, [&](std::optional<MQGeocoder::ResultMap> r) {
      done = true;
      answer = std::move(r);
    });
    EXPECT_TRUE(testsupport::waitFor([&] { return done; }));
    return answer;
  }

  testsupport::TemporarySandbox sandbox;
  testsupport::HttpServer server;
};

TEST_F(MQGeocoderTest, ManyAddressesGoOutInOrderedBatchesOfAHundred) {
  // Slow answers, counted while under way: a batch goes out only after the one before
  // it has been answered.
  std::atomic<int> underWay{0}, mostAtOnce{0};
  // Replaces the route set by the fixture. The counters are atomic since overlapping requests
  // would be handled on several threads.
  server.route("GET", "/geocoding/v1/batch", [&](const HttpRequest& request) {
    int now = ++underWay;
    mostAtOnce = std::max(mostAtOnce.load(), now);
    // Keeps a request open long enough that a batch sent too early would overlap it and push the
    // maximum above 1.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    --underWay;
    return HttpResponse::json(200, BatchAnswer(Locations(request)));
  });
  std::vector<std::string> addresses;
  for (int i = 0; i < 250; ++i) addresses.push_back("Street " + std::to_string(i) + " & Co, Paris");
  addresses.push_back("Street 7 & Co, Paris");  // a duplicate
  std::optional<MQGeocoder::ResultMap> results = Geocode(addresses);
  ASSERT_TRUE(results);
  // 251 addresses went in, 250 of them distinct; the repeated one shares its entry and is not sent
  // again, which leaves batches of 100, 100 and 50.
  EXPECT_EQ(results->size(), 250u);

  std::vector<HttpRequest> requests = server.requests();
  ASSERT_EQ(requests.size(), 3u);
  std::vector<size_t> sizes;
  std::vector<std::string> asked;
  for (const HttpRequest& r : requests) {
    EXPECT_EQ(r.path, "/geocoding/v1/batch");
    EXPECT_EQ(r.query.rfind("key=test%20key&outFormat=json&location=", 0), 0u);
    std::vector<std::string> locations = Locations(r);
    sizes.push_back(locations.size());
    asked.insert(asked.end(), locations.begin(), locations.end());
  }
  EXPECT_EQ(sizes, (std::vector<size_t>{100, 100, 50}));
  EXPECT_EQ(mostAtOnce.load(), 1);
  EXPECT_EQ(asked, std::vector<std::string>(addresses.begin(), addresses.begin() + 250));  // first-seen order

  const MQGeocodeResultSet& set = *results->at("Street 7 & Co, Paris");
  EXPECT_EQ(set.requestAddress(), "Street 7 & Co, Paris");
  ASSERT_EQ(set.results().size(), 1u);
  // "Street 7" is element 7 of the first batch, so it must hold the street made for that position.
  EXPECT_EQ(*set.results()[0]->street(), "Main St 7");
  // The result is kept in world coordinates; the conversion takes longitude first, the reverse of
  // the order in the JSON.
  EXPECT_EQ(set.results()[0]->loc().x, LonLatToWorldCd(2.35, 48.85).x);
}

TEST_F(MQGeocoderTest, AnswersAreMatchedByEchoOrPosition) {
  const std::string candidate = "[{\"latLng\":{\"lat\":1,\"lng\":2}}]";
  server.route("GET", "/geocoding/v1/batch", [&](const HttpRequest&) {
    return HttpResponse::json(200,
                              "{\"results\":["
                              "{\"providedLocation\":{\"location\":\"1 TIDY ROAD\"},\"locations\":" +
                                  candidate +
                                  "},"
                                  "{\"providedLocation\":{\"location\":\"nowhere at all\"},\"locations\":[]},"
                                  "{\"providedLocation\":{\"location\":\"\"},\"locations\":" +
                                  candidate +
                                  "},"
                                  "{\"providedLocation\":{\"location\":\"4 ok way\"},\"locations\":" +
                                  candidate + "}]}");
  });
  std::optional<MQGeocoder::ResultMap> results = Geocode({"1 tidy road", "nowhere at all", "3 lost lane", "4 ok way"});
  ASSERT_TRUE(results);
  std::vector<std::string> keys;
  for (const auto& [key, set] : *results) keys.push_back(key);
  // The tidied echo is taken by position; the element without an echo is dropped.
  EXPECT_EQ(keys, (std::vector<std::string>{"1 tidy road", "4 ok way"}));
  EXPECT_EQ(results->at("1 tidy road")->requestAddress(), "1 tidy road");
  EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(MQGeocoderTest, NothingFoundOrNoKeyAnswersNothing) {
  EXPECT_FALSE(Geocode({"nowhere 1", "nowhere 2"}));
  std::vector<std::string> hundred;
  for (int i = 0; i < 100; ++i) hundred.push_back("nowhere " + std::to_string(i));
  EXPECT_FALSE(Geocode(hundred));
  // One request per call: exactly 100 addresses still fit one batch and do not cause an empty
  // second one.
  EXPECT_EQ(server.requests().size(), 2u);

  // A failing server: the batch counts as empty.
  server.route("GET", "/geocoding/v1/batch", HttpResponse::text(500, "oops"));
  EXPECT_FALSE(Geocode({"somewhere"}));

  SettingsManager::sharedManager()->setMapQuestKey("");
  size_t before = server.requests().size();
  EXPECT_FALSE(Geocode({"somewhere"}));
  bool called = false;
  MQGeocoder::sharedManager()->geocodeAddressHandler("somewhere", [&](std::shared_ptr<MQGeocodeResultSet> set) {
    called = true;
    // The handler is called even when no request can be made, so a caller waiting for it does not
    // hang.
    EXPECT_EQ(set, nullptr);
  });
  EXPECT_TRUE(testsupport::waitFor([&] { return called; }));
  EXPECT_EQ(server.requests().size(), before);  // nothing was sent without a key
}

TEST_F(MQGeocoderTest, ASingleAddress) {
  server.route("GET", "/geocoding/v1/address", [](const HttpRequest& request) {
    std::vector<std::string> locations = Locations(request);
    // An empty results array is a different case from a result without candidates: the first gives
    // a null set, the second a set whose list is empty.
    if (locations == std::vector<std::string>{"empty"}) return HttpResponse::json(200, "{\"results\":[]}");
    return HttpResponse::json(200, BatchAnswer(locations));
  });
  auto geocode = [&](const std::string& address) {
    bool done = false;
    std::shared_ptr<MQGeocodeResultSet> answer;
    MQGeocoder::sharedManager()->geocodeAddressHandler(address, [&](std::shared_ptr<MQGeocodeResultSet> set) {
      done = true;
      answer = std::move(set);
    });
    EXPECT_TRUE(testsupport::waitFor([&] { return done; }));
    return answer;
  };
  std::shared_ptr<MQGeocodeResultSet> found = geocode("10 Downing St, London");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->requestAddress(), "10 Downing St, London");
  EXPECT_EQ(found->results().size(), 1u);
  std::shared_ptr<MQGeocodeResultSet> none = geocode("nowhere");
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->results().empty());
  ns::LogCapture log;
  EXPECT_EQ(geocode("empty"), nullptr);
  EXPECT_EQ(server.requests().back().query.rfind("key=test%20key&outFormat=json&location=empty", 0), 0u);
}

}  // namespace
