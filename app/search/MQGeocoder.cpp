/*
 * Turns addresses and positions into web requests and decodes the JSON answers into result sets.
 * The single calls build a URL and hand it to SendSingle, which reads just the first element of
 * "results". The list call removes duplicates, then alternates between
 * geocodeAddressesIterativelyIntoHandler and geocode100AddressesHandler until no address waits,
 * gathering the answers in one shared ResultMap. The base URL is process-wide state behind a
 * mutex, and the key is read from the settings again for each URL.
 */
#include "app/search/MQGeocoder.h"

#include <cmath>
#include <mutex>
#include <unordered_set>

#include "app/base/NetworkManager.h"
#include "app/settings/SettingsManager.h"
#include "base/WorldCoordinates.h"
#include "platform/dispatch/Queue.h"
#include "platform/ns/Format.h"
#include "platform/ns/Log.h"
#include "platform/ns/URL.h"

namespace {

std::mutex gBaseMutex;
std::string gBaseURL = "https://www.mapquestapi.com";

// Returns a copy, since a reference would be read after the lock is gone while setServiceBaseURL
// might be writing.
std::string BaseURL() {
  std::lock_guard<std::mutex> lock(gBaseMutex);
  return gBaseURL;
}

// A missing or non-array "locations" gives an empty list, and entries that are not dictionaries
// are passed over, so the constructor of MQGeocodeResult gets a dictionary from here.
std::vector<std::shared_ptr<MQGeocodeResult>> Candidates(const ns::Value& element) {
  std::vector<std::shared_ptr<MQGeocodeResult>> candidates;
  if (const ns::Value::Array* locations = element["locations"].asArray()) {
    for (const ns::Value& location : *locations) {
      if (location.isDictionary()) candidates.push_back(std::make_shared<MQGeocodeResult>(location));
    }
  }
  return candidates;
}

}  // namespace

// The body reads info_, because the parameter info has been moved from by then. loc_ starts as NaN
// and changes only when both numbers are present; the conversion takes longitude first.
MQGeocodeResult::MQGeocodeResult(ns::Value info) : info_(std::move(info)), loc_{NAN, NAN} {
  if (const std::string* street = info_["street"].asString()) street_ = *street;
  const ns::Value& latLng = info_["latLng"];
  if (latLng["lat"].isNumber() && latLng["lng"].isNumber()) {
    loc_ = LonLatToWorldCd(latLng["lng"].doubleValue(), latLng["lat"].doubleValue());
  }
}

MQGeocoder* MQGeocoder::sharedManager() {
  // Created once and not deleted, which the batch callbacks rely on: they capture this and may run
  // long after the call that started them.
  static MQGeocoder* geocoder = new MQGeocoder;
  return geocoder;
}

// Takes effect for URLs built afterwards. The request paths begin with a slash, so the URL is
// given without one at its end.
void MQGeocoder::setServiceBaseURL(const std::string& url) {
  std::lock_guard<std::mutex> lock(gBaseMutex);
  gBaseURL = url;
}

// Gives nothing without a key, which callers must turn into an empty answer. Each location becomes
// a parameter of its own and is encoded, since a raw "&" or "=" in an address would otherwise
// split the query: "A & B" is sent as "A%20%26%20B".
std::optional<std::string> MQGeocoder::RequestURL(const char* path, const std::vector<std::string>& locations) const {
  std::string key = SettingsManager::sharedManager()->mapQuestKey();
  if (key.empty()) return std::nullopt;
  constexpr std::string_view kUnreserved = "-._~";
  std::string url = BaseURL() + path + "?key=" + ns::percentEncode(key, kUnreserved) + "&outFormat=json";
  for (const std::string& location : locations) url += "&location=" + ns::percentEncode(location, kUnreserved);
  return url;
}

void MQGeocoder::geocodeAddressHandler(const std::string& address, ResultSetHandler handler) {
  SendSingle(RequestURL("/geocoding/v1/address", {address}), address, "[MQGeocoder geocodeAddress]",
             std::move(handler));
}

void MQGeocoder::reverseGeocodeLocationHandler(double latitude, double longitude, ResultSetHandler handler) {
  // Six decimals, so 48.1234567 and 11.5 become "48.123457,11.500000".
  std::string location = ns::format("%.6f,%.6f", latitude, longitude);
  SendSingle(RequestURL("/geocoding/v1/reverse", {location}), location, "[MQGeocoder reverseGeocode]",
             std::move(handler));
}

void MQGeocoder::SendSingle(const std::optional<std::string>& url, const std::string& asked, const char* logTag,
                            ResultSetHandler handler) {
  if (!url) {
    // Answered through the main queue and not directly, so the handler does not run before this
    // call has returned.
    dispatch::async(dispatch::mainQueue(), [handler] { handler(nullptr); });
    return;
  }
  // logTag is captured as a bare pointer and must outlive the request; the callers pass string
  // literals.
  NetworkManager::sharedManager()->sendEndpointURLResponseHandler(
      *url, [asked, logTag, handler](std::optional<ns::Value> object, std::optional<ns::URLError>) {
        if (!object || !object->isDictionary()) return handler(nullptr);
        const ns::Value::Array* results = (*object)["results"].asArray();
        if (!results || results->empty() || !(*results)[0].isDictionary()) {
          ns::log("%@ decode result failed: %@", logTag, results ? "\"results\" is empty" : "no \"results\" array");
          return handler(nullptr);
        }
        // The set may hold no candidates: null means no readable answer, an empty set means an
        // answer that found nothing.
        handler(std::make_shared<MQGeocodeResultSet>(asked, Candidates((*results)[0])));
      });
}

void MQGeocoder::geocodeAddressesHandler(const std::vector<std::string>& addresses, ResultMapHandler handler) {
  std::vector<std::string> unique;
  std::unordered_set<std::string> seen;
  for (const std::string& address : addresses) {
    // insert reports whether the text is new, so the first occurrence keeps its place: A, B, A
    // becomes A, B.
    if (seen.insert(address).second) unique.push_back(address);
  }
  if (unique.empty() || SettingsManager::sharedManager()->mapQuestKey().empty()) {
    dispatch::async(dispatch::mainQueue(), [handler] { handler(std::nullopt); });
    return;
  }
  geocodeAddressesIterativelyIntoHandler(std::move(unique), std::make_shared<ResultMap>(), std::move(handler));
}

void MQGeocoder::geocodeAddressesIterativelyIntoHandler(std::vector<std::string> addresses,
                                                        std::shared_ptr<ResultMap> results, ResultMapHandler handler) {
  std::vector<std::string> rest;
  // With 250 addresses the calls send 100, 100 and 50, each handing its remainder to the next.
  if (addresses.size() > kBatchSize) {
    rest.assign(addresses.begin() + kBatchSize, addresses.end());
    addresses.resize(kBatchSize);
  }
  geocode100AddressesHandler(addresses,
                             [this, rest = std::move(rest), results, handler](std::optional<ResultMap> batch) {
                               // A failed batch adds nothing and the rest still goes out. Keys
                               // cannot clash between batches, as each key is an address of its
                               // own batch and the addresses are unique.
                               if (batch) results->insert(batch->begin(), batch->end());
                               if (!rest.empty()) {
                                 geocodeAddressesIterativelyIntoHandler(rest, results, handler);
                               } else if (results->empty()) {
                                 handler(std::nullopt);
                               } else {
                                 handler(*results);
                               }
                             });
}

void MQGeocoder::geocode100AddressesHandler(const std::vector<std::string>& addresses, ResultMapHandler handler) {
  std::optional<std::string> url = RequestURL("/geocoding/v1/batch", addresses);
  if (!url) {
    dispatch::async(dispatch::mainQueue(), [handler] { handler(std::nullopt); });
    return;
  }
  NetworkManager::sharedManager()->sendEndpointURLResponseHandler(
      *url, [addresses, handler](std::optional<ns::Value> object, std::optional<ns::URLError>) {
        if (!object || !object->isDictionary()) return handler(std::nullopt);
        const ns::Value::Array* elements = (*object)["results"].asArray();
        if (!elements) {
          ns::log("[MQGeocoder geocodeAddresses] decode result failed: %@", "no \"results\" array");
          return handler(std::nullopt);
        }
        std::unordered_set<std::string> asked(addresses.begin(), addresses.end());
        ResultMap batch;
        for (size_t i = 0; i < elements->size(); ++i) {
          const ns::Value& element = (*elements)[i];
          const std::string* echo = element["providedLocation"]["location"].asString();
          if (!echo || echo->empty()) continue;
          std::string key = *echo;
          // An echo that equals an asked address is matched by its text, wherever it stands in the
          // answer. Otherwise the position decides: if "main st 1" was sent first and element 0
          // echoes "Main St 1", the result is stored under "main st 1". An element past the end of
          // the batch has no address to fall back on and is dropped.
          if (!asked.count(key)) {
            if (i >= addresses.size()) continue;
            key = addresses[i];
          }
          std::vector<std::shared_ptr<MQGeocodeResult>> candidates = Candidates(element);
          // An address without candidates is left out of the map, which lets the caller take an
          // empty map as nothing found.
          if (candidates.empty()) continue;
          batch[key] = std::make_shared<MQGeocodeResultSet>(key, std::move(candidates));
        }
        handler(std::move(batch));
      });
}
