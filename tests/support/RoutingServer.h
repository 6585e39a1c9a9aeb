// A loopback stand-in for the two route services: answers the primary service's
// "/api/1/route" and the secondary service's "/directions/v2/route" with answers made
// from the requested points, so a test knows every coordinate, elevation and
// instruction exactly, and fails on demand.
//
// The answered line for requested points p0 .. pk (the "point" pairs, or "from" and the
// "to" pairs) runs p0, m0, p1, m1, ..., pk, where m_j is the midpoint of p_j and p_j+1:
// requested point j is line point 2j. Line point i has the elevation 100 + 10 i metres
// (primary service only). Coordinates are rounded to 1e-5 degrees.
//
// Primary instructions: start (sign 0) at 0; at each midpoint 2j+1 a right turn
// (sign 2, 100 m, 10 s); at each via point 2j a sign 5 element (10 m, 1 s); the arrival
// (sign 4) at the last point. Secondary maneuvers, leg j: index 2j (turnType 0, for the
// first leg the start), then index 2j+1 (turnType 2, right); maneuverIndexes[i] = i.
//
// Thread safety: as HttpServer; the settings of failures may change between requests.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/HttpServer.h"

namespace testsupport {

// Running-delta encoding of points given as integer values (degrees × 1e5, elevation
// × 100), each point the same number of values.
std::string EncodePolyline(const std::vector<std::vector<int64_t>>& points);

struct RoutePoint {
  double latitude;
  double longitude;
  double elevation;
};

class RoutingServer {
 public:
  RoutingServer();
  ~RoutingServer();

  // Scheme, host and port of both services.
  std::string baseURL() const { return http.url(""); }

  // The line answered for the requested points (latitude, longitude in degrees).
  static std::vector<RoutePoint> LineFor(const std::vector<std::pair<double, double>>& requested);
  // The requested points of a request, in order.
  static std::vector<std::pair<double, double>> RequestedPoints(const HttpRequest& request);
  // The value of every pair named key, decoded, in order.
  static std::vector<std::string> QueryValues(const HttpRequest& request, const std::string& key);

  // An HTTP status other than 200 makes the service fail.
  std::atomic<int> graphHopperStatus{200};
  std::atomic<int> mapQuestStatus{200};
  // A secondary-service status error ("info"."statuscode") with one message.
  std::atomic<int> mapQuestStatusCode{0};
  std::string mapQuestMessage = "Unable to calculate route.";

  // While held, both services take requests but answer none until released, so a test
  // on a virtual clock can look at a fetch in flight however fast the loopback answers.
  void holdAnswers();
  void releaseAnswers();

  size_t graphHopperRequests() const;
  size_t mapQuestRequests() const;

  HttpServer http;

 private:
  void waitWhileHeld();

  std::mutex holdMutex_;
  std::condition_variable holdChanged_;
  bool held_ = false;
};

}  // namespace testsupport
