// Stand-ins for the user-database facade and the application delegate, as route
// fetching reaches them, recording what they were asked.
#pragma once

#include <string>
#include <vector>

#include "app/UDB/UserObject.h"
#include "app/routing/RouteServices.h"
#include "base/RefCounted.h"

namespace routingtest {

// Keeps one group in memory in place of stored data. Adding passes on AddChild's result, while
// removing and updating always report success, so these two cannot be used to test database
// failures.
class FakeRouteDatabase : public RouteDatabase {
 public:
  FakeRouteDatabase() : group(new UserGroup) {}
  UserGroup* routeSegsNeedingFetch() override { return group.get(); }
  bool addObjectToGroup(UserObject* object, UserGroup* target) override { return target->AddChild(object); }
  bool removeObjectFromGroup(UserObject* object, UserGroup* target) override {
    target->RemoveChild(object);
    return true;
  }
  bool updateObject(UserObject* object) override {
    // Plain pointers, kept for comparing identity; they do not keep the objects alive.
    updated.push_back(object);
    return true;
  }
  bool IsWanted(const UserObject* object) const {
    for (const auto& child : group->children())
      if (child.get() == object) return true;
    return false;
  }

  RefPtr<UserGroup> group;
  std::vector<const UserObject*> updated;
};

// Records each call in public fields that a test can set beforehand or read afterwards.
class FakeAppDelegate : public RouteAppDelegate {
 public:
  bool presentLocalizedDefaultNetworkErrorMessageIfNeeded() override {
    // Counts a warning only while offline; the return value tells the caller that the network is
    // missing.
    if (offline) ++networkWarnings;
    return offline;
  }
  // Null is never active, even while no active object is set.
  bool isActiveObject(const UserObject* object) override { return object && object == active; }
  void presentLocalizedErrorMessage(const std::string& message) override { alerts.push_back(message); }
  void setMapNeedsDisplay() override { ++redraws; }
  void reverseGeocodeObject(UserObject* object, bool invalidate) override {
    geocoded.push_back(object);
    // Holds the flag of the latest call only.
    invalidated = invalidate;
  }

  bool offline = false;
  const UserObject* active = nullptr;
  int networkWarnings = 0;
  int redraws = 0;
  std::vector<std::string> alerts;
  std::vector<const UserObject*> geocoded;
  bool invalidated = true;
};

}  // namespace routingtest
