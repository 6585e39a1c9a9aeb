// The route services behind one small interface: a fetcher turns one route segment
// into one request and the answer into the segment's line, elevation samples,
// instructions, distance and duration. GHRouteFetcher is the primary service,
// MQRouteFetcher the secondary one (RouteHelper asks it after the primary failed with
// a message).
//
// Completion contract: called exactly once per FetchRouteData, on the main queue, with
// success true or false and a message that is empty, an alert text of this file's
// (RouteServiceNotSetUpMessage, or what went wrong with a service that is set up: its
// address refused, no answer, its key refused, an error status, an answer that is no
// route) or a text of the service. An empty message on failure needs no further handling
// (a cancelled request, an unsupported mode, an empty or malformed route).
//
// While a request runs the fetcher holds a reference on the route and on the segment;
// the task is kept under the segment's uuid text until its answer is handled or a newer
// request for the segment replaces it. An answer of a replaced request is ignored and
// reported as success.
//
// Keys and base addresses come from the settings; an empty key fails at once with
// RouteServiceNotSetUpMessage, an address that is no http or https address at once with
// a message that says so. The alert texts name the service by its address without its
// user part and query (never the request, which holds the key) and the services.conf
// lines to check. Numbers in
// addresses are written in the C locale.
//
// Thread safety: main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Geometry.h"
#include "platform/ns/URLSession.h"
#include "platform/ns/Value.h"

class UserRoute;
class UserRouteSegment;

class UserObject;

// "%f,%f" of latitude and longitude of a world position; callers pass cell centres.
std::string FormatRoutePoint(Vec2Cd position);
// The centre of the world cell of an object's location (integer coordinates + 0.5).
Vec2Cd CellCentre(const UserObject* object);

// Decodes an encoded polyline of `dimensions` values per point (each a zigzag delta of
// 5-bit groups, least significant first) into running sums. False, with out emptied,
// for a character below '?', a value of more than seven groups, or a text that ends
// inside a point.
bool DecodePolyline(std::string_view text, int dimensions, std::vector<int64_t>& out);

// The request language: the current locale identifier when it begins with the first
// preferred language, else that language.
std::string RouteRequestLanguage();

// A route service as the settings set it up: its base address and key, and the names of
// the services.conf lines that set them.
struct RouteService {
  std::string address;
  std::string key;
  std::string addressName;
  std::string keyName;
};

// The alert text of a route for which no service is set up: it names the file where the
// services are set up, as it is read.
std::string RouteServiceNotSetUpMessage();

// The alert text of a request to a service that is set up and failed: error is the
// transport's (nothing when an answer came), status the HTTP status (0 when unknown).
std::string RouteServiceFailureMessage(const RouteService& service, const std::optional<ns::URLError>& error,
                                       int64_t status);

// The key of the short status a failed segment shows in the route's panels: what failed
// of the routing service ("RouteStatus.ServiceUnreachable", "RouteStatus.KeyRefused",
// "RouteStatus.NotSetUp" ...), as the alert beside it says at length; "RouteStatus.Error"
// for a route the service did not find, or a segment that never failed.
const char* RouteFailureStatusKey(const UserRouteSegment* segment);
// Sets it (null or "RouteStatus.Error": the plain one). Main thread only.
void SetRouteFailureStatusKey(const UserRouteSegment* segment, const char* key);

class RouteFetcher {
 public:
  using Completion = std::function<void(bool success, std::string message)>;

  RouteFetcher();
  virtual ~RouteFetcher();
  RouteFetcher(const RouteFetcher&) = delete;
  RouteFetcher& operator=(const RouteFetcher&) = delete;

  virtual void FetchRouteData(UserRoute* route, unsigned index, Completion completion) = 0;
  // Cancels the running request of the segment; it then ends as a failure without a
  // message. The entry stays until a newer request replaces it.
  virtual void CancelRouteFetch(UserRouteSegment* segment);

 protected:
  using TaskMap = std::map<std::string, std::shared_ptr<ns::URLSessionDataTask>>;
  // How a service's answer ended: success, or failure with a message (maybe empty).
  struct Outcome {
    bool success = false;
    std::string message;
  };
  using Parser = std::function<Outcome(UserRoute* route, UserRouteSegment* segment, const ns::Value& answer)>;

  // Sends url for the segment: cancels its running request, holds the references, and
  // on the answer runs parse (after the shared checks) and the completion.
  void Send(UserRoute* route, UserRouteSegment* segment, const std::string& url, const RouteService& service,
            Parser parse, Completion completion);
  // The shared start of a request: the segment and its language, no request for a mode
  // the service does not serve (url empty) and an immediate failure without a key or
  // without a web address.
  void Start(UserRoute* route, unsigned index, const RouteService& service, const std::string& language,
             const std::optional<std::string>& url, Parser parse, Completion completion);
  // Sets the segment's status to failed and calls the completion with the message.
  // statusKey is the segment's RouteFailureStatusKey from now on.
  static void Fail(UserRouteSegment* segment, const Completion& completion, std::string message = {},
                   const char* statusKey = nullptr);
  // The success tail: status ready, data present, out of the refetch group, the route
  // saved, the map redrawn.
  static Outcome Finish(UserRoute* route, UserRouteSegment* segment);

  std::shared_ptr<TaskMap> routeFetchingMap;
};

class GHRouteFetcher : public RouteFetcher {
 public:
  void FetchRouteData(UserRoute* route, unsigned index, Completion completion) override;

  // The request address for the segment, or nothing for a mode without a vehicle.
  static std::optional<std::string> RequestURL(UserRoute* route, unsigned index, const std::string& key,
                                               const std::string& language);
  // Fills the segment from an answer; failure without message for a malformed one.
  static Outcome Parse(UserRoute* route, UserRouteSegment* segment, const ns::Value& answer);
};

class MQRouteFetcher : public RouteFetcher {
 public:
  void FetchRouteData(UserRoute* route, unsigned index, Completion completion) override;

  // The supported language for a request language ("pt-BR" gives "pt_PT").
  static std::string ServiceLanguage(const std::string& requestLanguage);
  static std::optional<std::string> RequestURL(UserRoute* route, unsigned index, const std::string& key,
                                               const std::string& language);
  static Outcome Parse(UserRoute* route, UserRouteSegment* segment, const ns::Value& answer);
  // The movement type of a maneuver's "turnType".
  static int32_t MovementType(int64_t turnType);
};
