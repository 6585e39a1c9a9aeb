// Follows one route while the user travels it: on every accepted fix it finds the
// segment and instruction the user is on, decides whether the user is off course,
// measures the distances to the next turn, the turn after it and the end, tells its
// delegate and raises the spoken and notified guidance through RouteHelper.
//
// Matching is done in world coordinates; the distances are ground metres. The route's
// bulk data stays loaded for the navigator's life. The off-course message is repeated
// at most once a minute per navigator.
//
// Thread safety: main thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "base/Geometry.h"
#include "platform/loc/Location.h"

class UserRoute;
class UserRouteSegment;

class RouteNavigatorDelgate {
 public:
  virtual ~RouteNavigatorDelgate() = default;
  virtual void navigatorUpdated() = 0;
};

class RouteNavigator {
 public:
  static std::unique_ptr<RouteNavigator> navigatorWithRoute(UserRoute* route);
  explicit RouteNavigator(UserRoute* route);
  ~RouteNavigator();
  RouteNavigator(const RouteNavigator&) = delete;
  RouteNavigator& operator=(const RouteNavigator&) = delete;

  UserRoute* route() const { return route_; }
  UserRouteSegment* currentSegment() const { return currentSegment_; }
  int64_t currentInstruction() const { return currentInstruction_; }
  double distanceToTurn() const { return distanceToTurn_; }
  double distanceToNextTurn() const { return distanceToNextTurn_; }
  double distanceToEnd() const { return distanceToEnd_; }
  bool offcourse() const { return offcourse_; }
  std::shared_ptr<RouteNavigatorDelgate> delegate() const { return delegate_.lock(); }
  void setDelegate(const std::shared_ptr<RouteNavigatorDelgate>& delegate) { delegate_ = delegate; }

  void currentLocationChangedNotification();
  void update(const loc::Location& fix, double x, double y);
  bool followWithLocation(double x, double y, double threshold);
  bool followCurrentSegmentWithLocation(double x, double y, double threshold);
  bool followCurrentInstructionWithLocation(double x, double y, int64_t nearest, double threshold);
  void refreshGuidanceAlerts();

 private:
  void announce(double distance, int64_t instruction);

  int64_t lastSpokenAdvanceInstruction_ = -1;
  int64_t lastSpokenPreparationInstruction_ = -1;
  int64_t lastSpokenProximityInstruction_ = -1;
  uint32_t lastAlertedDistance_ = 0;
  Vec2Cd lastLocation_{0, 0};
  bool offcourse_ = false;
  std::weak_ptr<RouteNavigatorDelgate> delegate_;
  UserRoute* route_ = nullptr;
  UserRouteSegment* currentSegment_ = nullptr;
  int64_t currentInstruction_ = 0;
  double distanceToTurn_ = 0;
  double distanceToNextTurn_ = 0;
  double distanceToEnd_ = 0;
  // Seconds since 2001 of the last spoken off-course message.
  double lastOffcourseMessageTime_ = 0;
  // Whether the route was loaded through the facade: the load is counted even when its
  // bulk data did not read, and is given back in every case.
  bool loaded_ = false;
  uint64_t observer_ = 0;
  uint64_t gainedObserver_ = 0;
};
