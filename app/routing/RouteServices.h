// What route fetching needs from the rest of the application, as two narrow seams the
// shell installs at launch (RouteHelper::setDatabase, RouteHelper::setAppDelegate):
//
// - RouteDatabase: the operations of the user-database facade that fetching writes
//   through. The facade implements it; its refetch group is the special group of route
//   segments whose data is still wanted from a service.
// - RouteAppDelegate: the operations of the application delegate (network warning,
//   the active map object, error alerts, map redraw) and of the address geocoder.
//
// Without an installed seam its operations do nothing: segments are still filled and
// completions still run, nothing is saved and nothing is shown.
//
// Thread safety: main thread only.
#pragma once

#include <string>

class UserGroup;
class UserObject;

class RouteDatabase {
 public:
  virtual ~RouteDatabase() = default;
  // The group of route segments that still need fetching.
  virtual UserGroup* routeSegsNeedingFetch() = 0;
  virtual bool addObjectToGroup(UserObject* object, UserGroup* group) = 0;
  virtual bool removeObjectFromGroup(UserObject* object, UserGroup* group) = 0;
  // Saves the object (and for a route its segments' data).
  virtual bool updateObject(UserObject* object) = 0;
};

class RouteAppDelegate {
 public:
  virtual ~RouteAppDelegate() = default;
  // Shows the missing-network warning when there is no network; true when it did.
  virtual bool presentLocalizedDefaultNetworkErrorMessageIfNeeded() = 0;
  // Whether the object is the one shown on the map.
  virtual bool isActiveObject(const UserObject* object) = 0;
  // Shows an alert with the message, a localization key or a text of a service.
  virtual void presentLocalizedErrorMessage(const std::string& message) = 0;
  virtual void setMapNeedsDisplay() = 0;
  // Queues the object for reverse geocoding.
  virtual void reverseGeocodeObject(UserObject* object, bool invalidateCurrentAddress) = 0;
};
