// The application delegate's objects on the map: whether an object may be shown, the
// warning about unsaved work it may displace, showing and hiding objects on the main map
// screen's active-object stack with the info panel following, the recents every display
// feeds, and the two classifications (point objects, waypoint navigation objects) the
// screens and the drawing use.
//
// The stack keeps lower-ranked objects below higher-ranked ones as context: a route under
// one of its destinations, a saved group under one of its routes, the recorded track at
// the bottom. A new object pops every top entry of its own rank or above, and an open
// group that is not the new route's or track's own.
//
// The delegate owns one component and forwards to it; the component reaches the map
// screen through ObjectsOnMapScreen, the delegate's messages through sharedAppDelegate()
// and the delegate's own state (the map chooser, the sidebar, the geocoder) through
// Hooks. Main thread only.
#pragma once

#include <functional>
#include <memory>

#include "base/RefCounted.h"

class CoreMapViewController;
class UserObject;

inline constexpr const char* kObjectBecameActiveNotification = "OVObjectBecameActive";

// What the component needs of the main map screen beyond its active-object stack.
class ObjectsOnMapScreen {
 public:
  virtual ~ObjectsOnMapScreen() = default;

  // The stack, the navigation, the recording and the map view.
  virtual CoreMapViewController& controller() = 0;

  // ---- The info panel.
  // The object it shows, or null.
  virtual UserObject* infoPanelObject() = 0;
  virtual bool infoPanelVisible() = 0;
  virtual double infoPanelAlpha() = 0;
  // Shows the panel with the object.
  virtual void infoPanelShowObject(UserObject* object) = 0;
  virtual void infoPanelRefresh() = 0;
  virtual void infoPanelHide() = 0;
  virtual void infoPanelSlideLeft(double seconds) = 0;
  virtual void infoPanelSlideRight(double seconds) = 0;

  // ---- The rest of the screen.
  // Forgets the candidates of the tap cycle.
  virtual void clearSelectionHistory() = 0;
  virtual void adjustOverlayFramesAnimated(bool animated) = 0;
  // The accept button of a map chooser shown over the map.
  virtual void setChooserAcceptButtonVisible(bool visible) = 0;
  // Starts or stops the track recording.
  virtual void setRecordingActive(bool active) = 0;
};

class ObjectsOnMap {
 public:
  // What the delegate answers itself. A hook not set answers NO or does nothing.
  struct Hooks {
    // A map chooser is selecting (it has a chooser delegate).
    std::function<bool()> hasChooserDelegate;
    // A map chooser is shown over the map.
    std::function<bool()> mapChooserShown;
    // A sidebar exists and is not retracted.
    std::function<bool()> sidebarOpen;
    // Opens the detail screens of the active object.
    std::function<void()> showInfoViewController;
    // The geocoder: asks for the object's address, keeping a known one unless told to
    // drop it; withdraws an object from the queue.
    std::function<void(UserObject* object, bool invalidateCurrentAddress)> reverseGeocodeObject;
    std::function<void(UserObject* object)> reverseGeocodeUnqueueObject;
  };

  // How many objects the recents keep.
  static constexpr size_t kMaxRecents = 100;
  // How long the info panel slides when the next object takes its place.
  static constexpr double kInfoPanelSlideSeconds = 0.25;

  // The screen must outlive the component or be replaced by setScreen first.
  explicit ObjectsOnMap(ObjectsOnMapScreen* screen, Hooks hooks = {});
  ~ObjectsOnMap();
  ObjectsOnMap(const ObjectsOnMap&) = delete;
  ObjectsOnMap& operator=(const ObjectsOnMap&) = delete;

  void setScreen(ObjectsOnMapScreen* screen) { screen_ = screen; }
  Hooks& hooks() { return hooks_; }

  // ---- What the delegate forwards.
  // Shows the object when canShowObject allows; the completion gets whether it was shown.
  void showObjectCompletion(RefPtr<UserObject> object, std::function<void(bool)> completion);
  // showObjectCompletion, opening the detail screens beside an open sidebar once shown.
  void showObjectAndFinalize(RefPtr<UserObject> object);
  // Replaces *object by its non-dependent parent and tells the completion whether that
  // may be shown: at once, or once the unsaved-work warning is answered.
  void canShowObjectCompletion(RefPtr<UserObject>* object, std::function<void(bool)> completion);
  // YES at once without unsaved work; else Save (saves, YES), Discard (YES) or Cancel (NO).
  void presentUnsavedMessageWithCompletion(std::function<void(bool)> completion);
  // Hides the top entries until the object is the active object again.
  void reshowObject(UserObject* object);
  // Hides the active object; nothing while a chooser is selecting or with an empty stack.
  void hideObject();
  UserObject* activeObject();
  bool isActiveObject(const UserObject* object);
  void refreshInfoPanel();
  void adjustOverlayFramesAnimated(bool animated);
  bool infoPanelCanReshowObject();
  void addRecent(UserObject* object);
  // Takes a track that never held a point or a waypoint, and is kept nowhere but in the
  // recents, out of them once it leaves the map.
  void forgetEmptyTrack(UserObject* object);
  // Keeps the newest kMaxRecents of the recents.
  void checkRecents();
  bool isPointObject(const UserObject* object) const;
  bool isWaypointNavObject(const UserObject* object) const;

  // ---- What the map screen does with them.
  // Makes the object the active object, displacing the entries ranked at or above it;
  // NO only for a measuring-tool end.
  bool showObjectOnMap(UserObject* object);
  // Takes one object off the stack; the info panel shows the next one or hides.
  void hideObjectOnMap(const RefPtr<UserObject>& object);
  // The panel shows the active object, if any.
  void showInfoView();
  void hideInfoView();
  void updateInfoView();

  // The object's place on the stack: lower ranks stay below higher ones.
  int stackRank(const UserObject* object);

 private:
  bool hook(const std::function<bool()>& answer) const { return answer && answer(); }
  CoreMapViewController& controller();

  ObjectsOnMapScreen* screen_;
  Hooks hooks_;
  // Prompts answered after the component is gone do nothing.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};
