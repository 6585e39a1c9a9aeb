// The object actions the delegate offers every screen: deleting after a question, the
// save prompt of a new pin, renaming that leaves the default labels alone, the retry of
// route data and addresses left unfetched while offline, and the city at the map centre.
//
// The delegate owns one component and forwards to it; questions go up through
// sharedAppDelegate() as action sheets and alerts the delegate presents, the active-object
// stack through ObjectsOnMap. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/UDB/UserObject.h"
#include "app/search/PDBPlace.h"
#include "base/Geometry.h"
#include "base/RefCounted.h"

class ObjectsOnMap;

// The first of the object's parents of the kind, or null.
UserObject* FirstParentOfKind(const UserObject* object, UserObjectKind kind);

class ObjectActions {
 public:
  struct Hooks {
    // Opens the detail screens of the active objects.
    std::function<void()> showInfoViewController;
    // The centre of the map, in world units; none without a map.
    std::function<std::optional<Vec2Cd>()> mapCenter;
  };

  // objects may be null until the map screen exists: nothing is hidden then.
  ObjectActions(ObjectsOnMap* objects, Hooks hooks);
  ~ObjectActions();
  ObjectActions(const ObjectActions&) = delete;
  ObjectActions& operator=(const ObjectActions&) = delete;

  void setObjectsOnMap(ObjectsOnMap* objects) { objects_ = objects; }

  // Asks before deleting; the completion hears YES once deleted and is not called on
  // Cancel. An empty group goes without a question, the completion on a later turn.
  void confirmDeleteObjectCompletion(RefPtr<UserObject> object, std::function<void(bool)> completion);
  // Asks for a new pin's name: Customize saves and opens the detail screens, Save saves,
  // Cancel leaves the pin unsaved.
  void savePinWithCustomizationPrompt(RefPtr<UserObject> pin);
  // The trimmed text becomes the name and the object is written, unless the text is one
  // of the default labels.
  void editObjectWithName(UserObject* object, const std::string& text);
  // Online: route segments waiting for their data are fetched (those whose route is gone
  // leave the waiting group), then the addresses still pending.
  void fetchUnfinishedNetworkedContentForUserData();
  // The city nearest the map centre for its size, holding the loaded places tree; empty
  // without a tree, a reference without a place when no city is near.
  PDBPlaceRef getCurrentCity();

 private:
  ObjectsOnMap* objects_;
  Hooks hooks_;
  // Questions answered after the component is gone do nothing.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};
