// The delegate's selection of objects: an object picked in a list, a search result, a
// detail screen or a link is checked, made active on the map together with the objects it
// belongs to (a segment over its route, a marker over its track and segment), the map
// moves to it with a zoom that fits what it is, and the modal screens may close. Also the
// detail screens of the active objects, and on tablets the sidebar's detail screens
// keeping the stack in step as they close.
//
// The delegate owns one component and forwards to it; it reaches the stack through
// ObjectsOnMap, the map view through the map screen, the delegate's messages through
// sharedAppDelegate() and the delegate's own screens through Hooks. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "base/RefCounted.h"

class MetadataSet;
class ObjectsOnMap;
class ObjectsOnMapScreen;
class UserObject;
struct PDBPlaceRef;

namespace ui {
class ViewController;
}

class ObjectSelection {
 public:
  using ViewControllerPtr = std::shared_ptr<ui::ViewController>;
  // What the delegate answers itself. A hook not set answers null or does nothing.
  struct Hooks {
    // The detail screen of a user object, or null.
    std::function<ViewControllerPtr(UserObject* object)> viewControllerForObject;
    // The detail screen of a place of the places database.
    std::function<ViewControllerPtr(const PDBPlaceRef& place)> placeViewController;
    // Shows the screens as one stack of detail screens.
    std::function<void(const std::vector<ViewControllerPtr>& screens)> presentInfoViewControllerStack;
    // The tag schema of the map's points of interest; null while none is loaded.
    std::function<MetadataSet*()> osmMetadata;
    // How a screen's pick is selected: the delegate's selectObject, which its subclasses
    // may answer themselves; without it this component's own.
    std::function<void(UserObject* object, bool dismissModal, std::function<void(bool)> completion)> selectPick;
  };

  // The zoom levels the map moves to: a point, and listings of a city or a town.
  static constexpr uint8_t kPointZoom = 16;
  static constexpr uint8_t kCityZoom = 12;
  static constexpr uint8_t kTownZoom = 14;

  // The screen must outlive the component.
  ObjectSelection(ObjectsOnMap& objects, ObjectsOnMapScreen& screen, Hooks hooks);
  ~ObjectSelection();
  ObjectSelection(const ObjectSelection&) = delete;
  ObjectSelection& operator=(const ObjectSelection&) = delete;

  // Selects the object when canShowObject allows; the completion hears whether it was
  // selected: NO when refused, for an empty group, when a show of the chain failed and
  // for objects that are never shown.
  void selectObjectDismissModalCompletion(RefPtr<UserObject> object, bool dismissModal,
                                          std::function<void(bool)> completion);
  // The selection itself, without the check; YES when the object ended up shown.
  bool selectObjectInternal(UserObject* object, bool dismissModal);
  // Moves the map to the object; nothing for an object without bounds.
  void moveMapToObjectAnimated(UserObject* object, bool animated);
  // Opens the detail screens of the objects on the stack, bottom first.
  void showInfoViewController();
  // A screen picked one object: selected, on tablets with its detail screen pushed beside.
  void viewControllerDidSelectSingleObject(ui::ViewController* screen, RefPtr<UserObject> object);
  // Tablets: a detail screen left the sidebar, and its object and what was shown above
  // it leave the map.
  void detailViewControllerWillDisappearWithObject(const ViewControllerPtr& screen, UserObject* object);

 private:
  // The zoom for a listing of a point source, by its "place" tag.
  uint8_t listingZoom(UserObject* listing);

  ObjectsOnMap& objects_;
  ObjectsOnMapScreen& screen_;
  Hooks hooks_;
  // Answers arriving after the component is gone do nothing.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};
