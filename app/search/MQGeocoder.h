// Address texts to positions, and positions to addresses, through the MapQuest geocoding
// web service: one address or position at a time, or many addresses in batches of at most
// 100 sent strictly one after the other and merged.
//
// The service's account key is the "MapQuestKey" setting; while it is empty the geocoder
// sends nothing and every handler gets nothing at once. Duplicate addresses are asked for
// once and the batches keep the order in which the addresses first appear. The service
// echoes each address it answers; an answer whose echo differs from the address asked
// for (the service tidies spelling and spacing) is taken for the address at the same
// position in the batch, while an answer with no echo at all is dropped.
//
// Thread safety: call from the main thread; every handler runs on the main thread.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/Geometry.h"
#include "platform/ns/Value.h"

// One candidate position as the service sent it.
class MQGeocodeResult {
 public:
  explicit MQGeocodeResult(ns::Value info);

  const ns::Value& info() const { return info_; }
  const std::optional<std::string>& street() const { return street_; }
  // World coordinates from "latLng"; NaN when the candidate has no usable position.
  Vec2Cd loc() const { return loc_; }

 private:
  ns::Value info_;
  std::optional<std::string> street_;
  Vec2Cd loc_;
};

// The candidates for one address, in the service's order.
class MQGeocodeResultSet {
 public:
  MQGeocodeResultSet(std::string address, std::vector<std::shared_ptr<MQGeocodeResult>> results)
      : requestAddress_(std::move(address)), results_(std::move(results)) {}

  const std::string& requestAddress() const { return requestAddress_; }
  const std::vector<std::shared_ptr<MQGeocodeResult>>& results() const { return results_; }

 private:
  std::string requestAddress_;
  std::vector<std::shared_ptr<MQGeocodeResult>> results_;
};

class MQGeocoder {
 public:
  using ResultSetHandler = std::function<void(std::shared_ptr<MQGeocodeResultSet> set)>;
  using ResultMap = std::map<std::string, std::shared_ptr<MQGeocodeResultSet>>;
  // Nothing when no address was found.
  using ResultMapHandler = std::function<void(std::optional<ResultMap> results)>;

  static MQGeocoder* sharedManager();

  void geocodeAddressHandler(const std::string& address, ResultSetHandler handler);
  // The addresses at a position; the set's request address is "latitude,longitude" as
  // sent. Nothing when the service sent no readable answer (or no key is set).
  void reverseGeocodeLocationHandler(double latitude, double longitude, ResultSetHandler handler);
  void geocodeAddressesHandler(const std::vector<std::string>& addresses, ResultMapHandler handler);
  // The batch steps: sends the first 100 waiting addresses, merges their answers into
  // results and goes on with the rest; the handler hears the whole result at the end.
  void geocodeAddressesIterativelyIntoHandler(std::vector<std::string> addresses, std::shared_ptr<ResultMap> results,
                                              ResultMapHandler handler);
  // Nothing when the batch brought no readable answer.
  void geocode100AddressesHandler(const std::vector<std::string>& addresses, ResultMapHandler handler);

  // The service's base URL, scheme and host (tests point it at a local server).
  static void setServiceBaseURL(const std::string& url);

  static constexpr size_t kBatchSize = 100;

 private:
  MQGeocoder() = default;
  std::optional<std::string> RequestURL(const char* path, const std::vector<std::string>& locations) const;
  // One request that answers for one location (nothing asked when url is empty).
  static void SendSingle(const std::optional<std::string>& url, const std::string& asked, const char* logTag,
                         ResultSetHandler handler);
};
