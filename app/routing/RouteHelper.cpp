/*
 * Gets the line of each route segment, either computed on the spot for the straight-line mode or
 * fetched from the primary service and then, if that fails with a message, from the secondary one.
 * A fetched segment goes to kFetching and into the refetch group first, and leaves the group when
 * its data is there, so failed ones remain marked as wanted. Status changes are posted to
 * observers and redraw the map. The rest edits control points, colours them and names instruction
 * images.
 */
#include "app/routing/RouteHelper.h"

#include <mutex>
#include <utility>

#include "app/UDB/UserPath.h"
#include "app/base/DAVived.h"
#include "app/routing/GreatCirclePath.h"
#include "app/routing/RouteServices.h"
#include "base/RefCounted.h"
#include "platform/ns/NotificationCenter.h"

namespace {

constexpr int32_t kPinTypeDestination = 4;
constexpr int32_t kPinTypeCurrentLocation = 8;
constexpr int32_t kModeStraightLine = 3;

// Guards gShared only; the database and the delegate are read and written without it, so set them
// on the thread that uses them.
std::mutex gMutex;
std::shared_ptr<RouteHelper> gShared;
std::shared_ptr<RouteDatabase> gDatabase;
std::shared_ptr<RouteAppDelegate> gAppDelegate;

bool IsMember(const UserObject* object, const UserGroup* group) {
  for (const UserObject* parent : object->parents())
    if (parent == group) return true;
  return false;
}

}  // namespace

std::shared_ptr<RouteHelper> RouteHelper::sharedHelper() {
  std::lock_guard lock(gMutex);
  if (!gShared) gShared = std::make_shared<RouteHelper>(Private{});
  return gShared;
}

// old is declared before the lock and so destroyed after it is released. If it holds the last
// reference, the helper's destructor and the fetchers' cancellations run without gMutex, which
// sharedHelper() would need.
void RouteHelper::resetSharedHelper() {
  std::shared_ptr<RouteHelper> old;
  std::lock_guard lock(gMutex);
  old = std::move(gShared);
}

void RouteHelper::setDatabase(std::shared_ptr<RouteDatabase> database) { gDatabase = std::move(database); }
void RouteHelper::setAppDelegate(std::shared_ptr<RouteAppDelegate> delegate) { gAppDelegate = std::move(delegate); }
// The pointer is borrowed: it is good only while this database stays set.
RouteDatabase* RouteHelper::database() { return gDatabase.get(); }
RouteAppDelegate* RouteHelper::appDelegate() { return gAppDelegate.get(); }

int32_t RouteHelper::RouteMode(const UserRoute* route) { return route->EffectiveTransportOptions().mode; }

void RouteHelper::postStatusChanged(UserRoute* route) {
  // The map draws a segment being fetched in a colour of its own, and a failed fetch puts
  // back the line it had: nothing else asks it to draw when a fetch starts or fails.
  if (RouteAppDelegate* app = appDelegate()) app->setMapNeedsDisplay();
  ns::NotificationCenter::defaultCenter().post(kOVRouteFetchStatusChanged, ns::NotificationObject::pointer(route));
}

// The membership test keeps a segment that is fetched again from being added twice.
void RouteHelper::addToRefetchGroup(UserRouteSegment* segment) {
  RouteDatabase* db = database();
  UserGroup* group = db ? db->routeSegsNeedingFetch() : nullptr;
  if (group && !IsMember(segment, group)) db->addObjectToGroup(segment, group);
}

void RouteHelper::removeFromRefetchGroup(UserRouteSegment* segment) {
  RouteDatabase* db = database();
  if (UserGroup* group = db ? db->routeSegsNeedingFetch() : nullptr) db->removeObjectFromGroup(segment, group);
}

// True means that the segments were gone through, not that any fetch succeeded: the results of the
// single calls are dropped.
bool RouteHelper::fetchRouteDataForRoute(UserRoute* route) {
  if (!route || route->controlPoints().size() < 2) return false;
  RouteAppDelegate* app = appDelegate();
  if (RouteMode(route) != kModeStraightLine && app && app->presentLocalizedDefaultNetworkErrorMessageIfNeeded()) {
    // Keep the segments wanted and the route saved, so an edit made offline survives
    // and is fetched once the network is back.
    for (const auto& segment : route->segments()) {
      auto* routeSegment = static_cast<UserRouteSegment*>(segment.get());
      routeSegment->status = UserRouteSegment::kFailed;
      addToRefetchGroup(routeSegment);
    }
    if (RouteDatabase* db = database()) db->updateObject(route);
    postStatusChanged(route);
    return false;
  }
  // The network was checked once above; checking again for each segment could repeat the message
  // to the user.
  for (unsigned i = 0; i < route->segments().size(); ++i)
    fetchRouteDataForSegmentIndexInRouteFinishedBlockCheckNetwork(i, route, nullptr, false);
  return true;
}

bool RouteHelper::fetchRouteDataForSegment(UserRouteSegment* segment) {
  return fetchRouteDataForSegmentFinishedBlockCheckNetwork(segment, nullptr, true);
}

// Looks for the segment's index in its first parent route, since the index also selects the two
// control points. A segment found in no route cannot be fetched, so it leaves the refetch group
// and the block gets false.
bool RouteHelper::fetchRouteDataForSegmentFinishedBlockCheckNetwork(UserRouteSegment* segment, FinishedBlock block,
                                                                    bool checkNetwork) {
  if (!segment) return false;
  for (UserObject* parent : segment->parents()) {
    if (parent->kind != UK_ROUTE) continue;
    auto* route = static_cast<UserRoute*>(parent);
    const auto& segments = route->segments();
    for (unsigned i = 0; i < segments.size(); ++i)
      if (segments[i].get() == segment)
        return fetchRouteDataForSegmentIndexInRouteFinishedBlockCheckNetwork(i, route, std::move(block), checkNetwork);
    break;
  }
  removeFromRefetchGroup(segment);
  if (block) block(false);
  return false;
}

// Segment index runs from control point index to index + 1, and the caller must have checked that
// both exist. If no path can be computed, the bounds stay empty but the segment still becomes
// ready.
bool RouteHelper::computeStraightSegment(UserRoute* route, UserRouteSegment* segment, unsigned index) {
  segment->ClearGeometry();
  segment->status = UserRouteSegment::kReady;
  segment->duration = 0;
  Vec2Cd from = CellCentre(route->controlPoints()[index].get());
  Vec2Cd to = CellCentre(route->controlPoints()[index + 1].get());
  segment->distance = DAVived::lineDistanceFromPointToPoint(from, to);
  Bounds2Ci bounds = Bounds2Ci::Empty();
  GreatCirclePath path;
  if (path.Compute(from.x, from.y, to.x, to.y)) path.GetBounds(bounds);
  segment->bounds = bounds;
  if (RouteDatabase* db = database()) db->updateObject(segment);
  removeFromRefetchGroup(segment);
  return true;
}

bool RouteHelper::fetchRouteDataForSegmentIndexInRouteFinishedBlockCheckNetwork(unsigned index, UserRoute* route,
                                                                                FinishedBlock block,
                                                                                bool checkNetwork) {
  if (!route || index >= route->segments().size() || index + 1 >= route->controlPoints().size()) {
    if (block) block(false);
    return false;
  }
  const auto& points = route->controlPoints();
  // Returns before anything is changed, so the segment keeps its status and its place in or out of
  // the refetch group.
  if (points[index]->pinType == kPinTypeCurrentLocation || points[index + 1]->pinType == kPinTypeCurrentLocation) {
    if (block) block(false);
    return false;
  }
  UserRouteSegment* segment = route->segmentAt(index);
  if (RouteMode(route) == kModeStraightLine) {
    computeStraightSegment(route, segment, index);
    if (block) block(true);
    return true;
  }

  RefPtr<UserRoute> routeRef(route);
  RefPtr<UserRouteSegment> segmentRef(segment);
  // block is moved from here on, so later exits must go through fetchCompletion.
  auto fetchCompletion = [routeRef, segmentRef, block = std::move(block)] {
    // Reads the segment rather than the success flag: a replaced request reports success while the
    // segment may still be waiting for the newer answer.
    if (block) block(segmentRef->status == UserRouteSegment::kReady);
    RouteHelper::postStatusChanged(routeRef.get());
  };
  // Done before the network check, so that a segment asked for offline stays in the group.
  segment->status = UserRouteSegment::kFetching;
  addToRefetchGroup(segment);
  RouteAppDelegate* app = appDelegate();
  if (checkNetwork && app && app->presentLocalizedDefaultNetworkErrorMessageIfNeeded()) {
    segment->status = UserRouteSegment::kFailed;
    SetRouteFailureStatusKey(segment, nullptr);
    fetchCompletion();
    return false;
  }
  // Posted before the request, because a fetcher may fail at once, for instance without a key, and
  // its final status must be announced after this one.
  postStatusChanged(route);
  // Keeps the helper, and with it the secondary fetcher, alive until the primary one has answered.
  std::shared_ptr<RouteHelper> self = shared_from_this();
  ghRouteFetcher_.FetchRouteData(
      route, index, [self, routeRef, index, fetchCompletion](bool success, std::string message) {
        if (success || message.empty()) {
          fetchCompletion();
          return;
        }
        // Read now because the secondary fetcher overwrites the segment's key when it ends.
        const char* firstStatusKey = RouteFailureStatusKey(routeRef->segmentAt(index));
        self->mqRouteFetcher_.FetchRouteData(
            routeRef.get(), index,
            [routeRef, index, fetchCompletion, firstStatusKey, message = std::move(message)](
                bool secondSuccess, std::string secondMessage) {
              RouteAppDelegate* delegate = RouteHelper::appDelegate();
              // A secondary service that is not set up says nothing of the primary one's
              // failure: the user learns what failed of the service they set up, in the
              // alert and in the route's status.
              const std::string notSetUp = RouteServiceNotSetUpMessage();
              // If neither service is set up, the two texts are equal and the message stays as it
              // is.
              if (secondMessage == notSetUp && message != notSetUp) {
                secondMessage = message;
                if (!secondSuccess) SetRouteFailureStatusKey(routeRef->segmentAt(index), firstStatusKey);
              }
              if (!secondSuccess && !secondMessage.empty() && delegate && delegate->isActiveObject(routeRef.get()))
                delegate->presentLocalizedErrorMessage(secondMessage);
              // Comes after the key is put back, so observers of the notification read the final
              // one.
              fetchCompletion();
            });
      });
  return true;
}

// Either fetcher may hold the running request. A cancelled primary request ends without a message,
// so it does not lead on to the secondary service.
void RouteHelper::cancelRouteFetchForSegment(UserRouteSegment* segment) {
  ghRouteFetcher_.CancelRouteFetch(segment);
  mqRouteFetcher_.CancelRouteFetch(segment);
}

bool RouteHelper::isWaitingForCurrentLocation(const UserRoute* route) const {
  if (!route) return false;
  for (const auto& pin : route->controlPoints())
    if (pin->pinType == kPinTypeCurrentLocation) return true;
  return false;
}

// Four points become green, yellow, yellow, red; a single point is green, as the first test wins.
void RouteHelper::resetRouteColors(UserRoute* route) {
  if (!route) return;
  const auto& points = route->controlPoints();
  for (size_t i = 0; i < points.size(); ++i)
    points[i]->color = i == 0 ? "#00ff00" : i + 1 == points.size() ? "#ff0000" : "#ffff00";
}

// Turns a pin that is a child of a segment into a control point of the route. A pin on segment 1
// is inserted as point 2, between the old points 1 and 2, and segments 2 and 1 are then fetched.
// Without a parent segment and route nothing changes.
void RouteHelper::convertControlPointToRouteDestination(UserPin* pin) {
  if (!pin) return;
  UserRouteSegment* segment = nullptr;
  for (UserObject* parent : pin->parents())
    if (parent->kind == UK_ROUTE_SEG) {
      segment = static_cast<UserRouteSegment*>(parent);
      break;
    }
  if (!segment) return;
  UserRoute* route = nullptr;
  for (UserObject* parent : segment->parents())
    if (parent->kind == UK_ROUTE) {
      route = static_cast<UserRoute*>(parent);
      break;
    }
  if (!route) return;
  size_t index = 0;
  while (index < route->segments().size() && route->segments()[index].get() != segment) ++index;
  if (index == route->segments().size()) return;

  // RemoveChild may drop the last other reference to the pin, which is still needed for the
  // insertion.
  RefPtr<UserPin> keep(pin);
  RefPtr<UserRoute> keepRoute(route);
  segment->RemoveChild(pin);
  pin->pinType = kPinTypeDestination;
  pin->color = "#ffff00";
  route->InsertControlPoint(index + 1, pin, nullptr);
  if (RouteAppDelegate* app = appDelegate()) app->reverseGeocodeObject(pin, false);
  if (UserRouteSegment* next = route->segmentAt(index + 1)) fetchRouteDataForSegment(next);
  fetchRouteDataForSegment(route->segmentAt(index));
}

std::string RouteHelper::imageNameForRouteInstructionMovementType(int type) {
  static constexpr const char* kNames[] = {
      "route-sign-default",    "route-sign-start",       "route-sign-end",         "route-sign-straight",
      "route-sign-left",       "route-sign-left-sl",     "route-sign-left-sh",     "route-sign-right",
      "route-sign-right-sl",   "route-sign-right-sh",    "route-sign-right-uturn", "route-sign-right-uturn",
      "route-sign-left-uturn", "route-sign-right-merge", "route-sign-left-merge",  "route-sign-right-enter",
      "route-sign-left-enter", "route-sign-right-exit",  "route-sign-left-exit",   "route-sign-right-fork",
      "route-sign-left-fork",  "route-sign-straight",    "route-sign-default",     "route-sign-right-uturn",
  };
  // The limit follows the 24 entries of the table and must change with it: 4 gives
  // "route-sign-left", while 24 and -1 give the start sign.
  if (type < 0 || type > 23) return "route-sign-start";
  return kNames[type];
}
