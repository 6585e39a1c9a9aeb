/*
 * Carries one route segment from request to result, and supplies the failure texts and short
 * status keys that go with it. Start refuses what cannot be sent and hands the rest to Send, whose
 * handler sorts the outcome: cancelled, failed, replaced by a newer request, or ready for the
 * parser. Requests are kept in routeFetchingMap under the segment's uuid text, and a handler
 * recognises its own entry by the request address. Fail and Finish settle the segment's status and
 * key.
 */
#include "app/routing/RouteFetcher.h"

#include <map>
#include <string_view>
#include <utility>

#include "app/UDB/UserPath.h"
#include "app/base/CLocaleFormat.h"
#include "app/base/LocalizedMessage.h"
#include "app/base/NetworkManager.h"
#include "app/base/URL+GetParams.h"
#include "app/routing/RouteHelper.h"
#include "app/routing/RouteServices.h"
#include "app/settings/ServicesConfiguration.h"
#include "base/RefCounted.h"
#include "base/WorldCoordinates.h"
#include "platform/ns/Locale.h"
#include "platform/ns/URLSession.h"

std::string FormatRoutePoint(Vec2Cd position) {
  WorldToLonLatInPlace(&position);
  return FormatInCLocale("%f,%f", position.y, position.x);
}

Vec2Cd CellCentre(const UserObject* object) {
  Vec2Ci p = object->Location();
  return {p.x + 0.5, p.y + 0.5};
}

// dimensions must be at least 1, as only the inner loop advances pos. Each dimension has its own
// sum: with two dimensions "A@AA" holds the deltas 1, -1, 1, 1 and gives 1, -1, 2, 0. An empty
// text succeeds with no points.
bool DecodePolyline(std::string_view text, int dimensions, std::vector<int64_t>& out) {
  out.clear();
  std::vector<int64_t> sums(static_cast<size_t>(dimensions), 0);
  size_t pos = 0;
  while (pos < text.size()) {
    for (int d = 0; d < dimensions; ++d) {
      uint64_t result = 0;
      int shift = 0;
      int c = 0;
      do {
        // A point cut short, a character outside the alphabet, or more groups than any
        // coordinate needs: the text is not a line.
        if (pos >= text.size() || shift > 30) {
          out.clear();
          return false;
        }
        // A group of 32 or more says that another follows: "_A" gives 32 and 2, so the result is 0
        // + (2 << 5) = 64, a delta of 32.
        c = static_cast<unsigned char>(text[pos++]) - 63;
        if (c < 0) {
          out.clear();
          return false;
        }
        result |= static_cast<uint64_t>(c & 31) << shift;
        shift += 5;
      } while (c >= 32);
      // The lowest bit is the sign: 6 gives 3, and 5 gives 2 ^ -1 = -3.
      int64_t delta = static_cast<int64_t>(result >> 1) ^ -static_cast<int64_t>(result & 1);
      sums[static_cast<size_t>(d)] += delta;
      out.push_back(sums[static_cast<size_t>(d)]);
    }
  }
  return true;
}

// The match is a plain prefix test: "en" with locale "en_US" gives "en_US", while "en-GB" with
// "en_GB" stays "en-GB" because the separators differ.
std::string RouteRequestLanguage() {
  std::vector<std::string> preferred = ns::Locale::preferredLanguages();
  std::string language = preferred.empty() ? std::string() : preferred.front();
  std::string locale = ns::Locale::currentLocaleIdentifier();
  if (language.empty() || locale.starts_with(language)) return locale;
  return language;
}

namespace {

// The two excluded codes mean that data did arrive but was too long or could not be decoded, so
// the service counts as reached.
bool IsTransportFailure(const std::optional<ns::URLError>& error) {
  return error && error->code() != ns::URLErrorDataLengthExceedsMaximum &&
         error->code() != ns::URLErrorCannotDecodeContentData;
}

const char* FailureStatusKey(const std::optional<ns::URLError>& error, int64_t status) {
  if (IsTransportFailure(error)) return "RouteStatus.ServiceUnreachable";
  if (status == 401 || status == 403) return "RouteStatus.KeyRefused";
  return "RouteStatus.ServiceFailed";
}

bool IsWebAddress(const std::string& address) {
  for (std::string_view scheme : {"https://", "http://"})
    if (address.size() > scheme.size() && address.starts_with(scheme)) return true;
  return false;
}

}  // namespace

// RouteHelper recognises this failure by comparing whole texts, so the same configuration must
// give the same text on each call.
std::string RouteServiceNotSetUpMessage() {
  // The file is there and was refused: saying that nothing is set up would send the user
  // to write again what is written.
  const std::string refusal = ServicesConfigurationRefusal();
  if (!refusal.empty())
    return LocalizedMessage("Route.ServicesFileRefused", {ServicesConfigurationShownPath(), refusal});
  return LocalizedMessage("Route.ServiceNotSetUp", {ServicesConfigurationShownPath()});
}

std::string RouteServiceFailureMessage(const RouteService& service, const std::optional<ns::URLError>& error,
                                       int64_t status) {
  const std::string file = ServicesConfigurationShownPath();
  // The address as the user wrote it may carry a user and password or a key in its query:
  // the alert, and the log line every error alert leaves, name the service without them.
  const std::string address = ShownAddress(service.address);
  if (IsTransportFailure(error))
    return LocalizedMessage("Route.ServiceUnreachable", {address, service.addressName, file});
  if (status == 401 || status == 403)
    return LocalizedMessage("Route.ServiceKeyRefused", {address, service.keyName, file});
  // A 500 is named by its number; 200 and the unknown 0 fall through to the unreadable answer.
  if (status > 0 && status != 200)
    return LocalizedMessage("Route.ServiceFailed",
                            {address, std::to_string(status), service.addressName, file});
  return LocalizedMessage("Route.ServiceUnreadable", {address, service.addressName, file});
}

namespace {

// Main thread only, as the fetchers.
std::map<std::string, const char*>& FailureStatusKeys() {
  // Holds only segments with a specific failure; a missing entry means the plain error. The values
  // are bare pointers that are not copied, so a key must be a string literal or live as long as
  // the program.
  static std::map<std::string, const char*> keys;
  return keys;
}

}  // namespace

const char* RouteFailureStatusKey(const UserRouteSegment* segment) {
  if (!segment) return "RouteStatus.Error";
  auto it = FailureStatusKeys().find(segment->uuid.ToString());
  return it == FailureStatusKeys().end() ? "RouteStatus.Error" : it->second;
}

void SetRouteFailureStatusKey(const UserRouteSegment* segment, const char* key) {
  if (!segment) return;
  if (!key || std::string_view(key) == "RouteStatus.Error")
    FailureStatusKeys().erase(segment->uuid.ToString());
  else
    FailureStatusKeys()[segment->uuid.ToString()] = key;
}

RouteFetcher::RouteFetcher() : routeFetchingMap(std::make_shared<TaskMap>()) {}

// Handlers hold the map weakly and do not capture the fetcher, so one that runs after this finds
// no map and still calls its completion.
RouteFetcher::~RouteFetcher() {
  for (auto& [uuid, task] : *routeFetchingMap)
    if (task) task->cancel();
}

void RouteFetcher::CancelRouteFetch(UserRouteSegment* segment) {
  if (!segment) return;
  auto it = routeFetchingMap->find(segment->uuid.ToString());
  if (it != routeFetchingMap->end() && it->second) it->second->cancel();
}

// Status and key are set before the completion runs, because RouteHelper's completions read both
// from the segment.
void RouteFetcher::Fail(UserRouteSegment* segment, const Completion& completion, std::string message,
                        const char* statusKey) {
  if (segment) segment->status = UserRouteSegment::kFailed;
  SetRouteFailureStatusKey(segment, statusKey);
  if (completion) completion(false, std::move(message));
}

// The segment's fields are set before the route goes to the database, so the update sees the
// finished state. Neither argument may be null.
RouteFetcher::Outcome RouteFetcher::Finish(UserRoute* route, UserRouteSegment* segment) {
  segment->status = UserRouteSegment::kReady;
  SetRouteFailureStatusKey(segment, nullptr);
  segment->auxLoaded = true;
  if (RouteDatabase* database = RouteHelper::database()) {
    if (UserGroup* group = database->routeSegsNeedingFetch()) database->removeObjectFromGroup(segment, group);
    database->updateObject(route);
  }
  if (RouteAppDelegate* app = RouteHelper::appDelegate()) app->setMapNeedsDisplay();
  return {true, {}};
}

// The order of the checks decides what the user sees: a mode without a url fails silently even
// when the key is missing too, and leaves the segment's language as it was.
void RouteFetcher::Start(UserRoute* route, unsigned index, const RouteService& service, const std::string& language,
                         const std::optional<std::string>& url, Parser parse, Completion completion) {
  UserRouteSegment* segment = route ? route->segmentAt(index) : nullptr;
  if (!segment) {
    if (completion) completion(false, {});
    return;
  }
  if (!url) {
    Fail(segment, completion);
    return;
  }
  segment->language = language;
  if (service.key.empty()) {
    Fail(segment, completion, RouteServiceNotSetUpMessage(),
         ServicesConfigurationRefusal().empty() ? "RouteStatus.NotSetUp" : "RouteStatus.ServicesFileRefused");
    return;
  }
  // An address refused in services.conf is empty: the key goes nowhere.
  if (!IsWebAddress(service.address)) {
    Fail(segment, completion,
         LocalizedMessage("Route.ServiceAddressRefused", {service.addressName, ServicesConfigurationShownPath()}),
         "RouteStatus.AddressRefused");
    return;
  }
  Send(route, segment, *url, service, std::move(parse), std::move(completion));
}

void RouteFetcher::Send(UserRoute* route, UserRouteSegment* segment, const std::string& url,
                        const RouteService& service, Parser parse, Completion completion) {
  const std::string uuid = segment->uuid.ToString();
  // Must come before the new task is stored, which overwrites the entry through which the old one
  // can be reached.
  CancelRouteFetch(segment);

  // The references live as long as the request: the handler owns them and drops them
  // after the completion ran, whichever way the request ended.
  RefPtr<UserRoute> routeRef(route);
  RefPtr<UserRouteSegment> segmentRef(segment);
  std::weak_ptr<TaskMap> weakMap = routeFetchingMap;
  auto handler = [weakMap, uuid, url, service, routeRef, segmentRef, parse = std::move(parse),
                  completion = std::move(completion)](std::optional<ns::Value> object,
                                                      std::optional<ns::URLError> error) {
    UserRouteSegment* seg = segmentRef.get();
    if (!object || !object->isDictionary()) {
      // Tested first, as a cancellation would otherwise count as a transport failure and produce
      // an alert text.
      if (error && error->code() == ns::URLErrorCancelled) {
        Fail(seg, completion);
        return;
      }
      // The status of an answer other than 200 is the task's, while it is this request's.
      int64_t status = 0;
      if (std::shared_ptr<TaskMap> map = weakMap.lock()) {
        auto it = map->find(uuid);
        if (it != map->end() && it->second && it->second->originalRequest().url().absoluteString() == url)
          if (std::shared_ptr<const ns::HTTPURLResponse> response = it->second->response())
            status = response->statusCode();
      }
      Fail(seg, completion, RouteServiceFailureMessage(service, error, status), FailureStatusKey(error, status));
      return;
    }
    std::shared_ptr<TaskMap> map = weakMap.lock();
    if (!map) {
      Fail(seg, completion);
      return;
    }
    auto it = map->find(uuid);
    // The segment now belongs to a newer request, so its status and key are left alone.
    if (it == map->end() || !it->second || it->second->originalRequest().url().absoluteString() != url) {
      if (completion) completion(true, {});
      return;
    }
    // Erased before parse and the completion, so that a new request started from either keeps its
    // own entry.
    map->erase(it);
    Outcome outcome = parse(routeRef.get(), seg, *object);
    // Nothing here marks the segment ready; the parser has to do that, which is what Finish is
    // for.
    if (outcome.success) {
      if (completion) completion(true, {});
    } else {
      Fail(seg, completion, std::move(outcome.message));
    }
  };
  std::shared_ptr<ns::URLSessionDataTask> task =
      NetworkManager::sharedManager()->sendEndpointURLResponseHandler(url, std::move(handler));
  if (task) (*routeFetchingMap)[uuid] = std::move(task);
}
