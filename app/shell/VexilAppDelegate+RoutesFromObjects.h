// Routes and tracks built out of the objects the user picks: a point becomes a waypoint of
// a track or a destination of a route, the current location a destination once a precise
// fix exists, and the quick navigation menu turns any object into a route to or from it.
// Also the shortcuts to the recording and navigation of the main map screen.
//
// New routes and tracks live in memory until they are saved. Destinations are route
// control points; the current location stands as its own pin type until its fix arrives.
//
// The delegate owns one component and forwards to it; it reaches the stack through
// ObjectsOnMap, the map screen through ObjectsOnMapScreen, the delegate's questions and
// screens through sharedAppDelegate() and Hooks. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "base/RefCounted.h"

class ObjectsOnMap;
class ObjectsOnMapScreen;
class UserObject;
class UserRoute;
class UserTrack;

class RoutesFromObjects {
 public:
  struct Hooks {
    // Tablets: the sidebar's navigation goes back one screen, animated.
    std::function<void()> popSidebarScreen;
  };

  // Consecutive destinations closer than this, in world units, are refused.
  static constexpr double kMinDestinationDistance = 535;
  // The waypoint colours of a track: the first, the last and those between.
  static constexpr const char* kFirstWaypointColor = "#00ff00";
  static constexpr const char* kLastWaypointColor = "#ff0000";
  static constexpr const char* kMiddleWaypointColor = "#ffff00";

  // The screen must outlive the component.
  RoutesFromObjects(ObjectsOnMap& objects, ObjectsOnMapScreen& screen, Hooks hooks);
  ~RoutesFromObjects();
  RoutesFromObjects(const RoutesFromObjects&) = delete;
  RoutesFromObjects& operator=(const RoutesFromObjects&) = delete;

  // A new, unsaved track with the track settings' colour and hidden flag. Nobody holds it
  // yet: its count is 0.
  UserTrack* startTrack();
  // A new, unsaved route with the default transport options and the route settings;
  // nobody holds it yet.
  UserRoute* startRoute();

  // Appends a waypoint at the object's location; shown when the track is the active one.
  // The track is not written.
  void addObjectToTrack(UserObject* object, UserTrack* track);
  // Adds to the active track, or to a new one once it is shown; the completion hears
  // whether a track took the waypoint.
  void addWaypointToTrackCompletion(RefPtr<UserObject> object, std::function<void(bool)> completion);
  static void resetTrackColors(UserTrack* track);

  // Appends a destination at the object's location, fetches the new leg and writes the
  // route. NO, with a warning and nothing changed, when it lies too close to the last one.
  bool addObjectToRoute(UserObject* object, UserRoute* route);
  // Appends the current location as a destination, which takes its place and name once a
  // precise fix exists; the route is written at once.
  void addCurrentLocationToRoute(UserRoute* route);

  // The menu of routes to, from or through the object.
  void showNavToObjectAlert(RefPtr<UserObject> object);
  // A new route from the current location to the object, or from the object; the active
  // route leaves the map for it.
  void navWithObjectFromCurrentLocation(RefPtr<UserObject> object, bool fromCurrentLocation);

  // The recorder's track, null when not recording; whether a segment is being recorded.
  UserTrack* recordingTrack();
  bool recordingActive();
  void toggleTrackRecording();
  // The navigator's route, null when not navigating.
  UserRoute* navigatingRoute();
  bool navigationActive();

  // The first line of the object's display name; empty for an unnamed pin.
  static std::string waypointName(UserObject* object);

 private:
  // Closes the screen the user chose from: the sidebar's top screen or the modal ones.
  void closeCurrentScreen();

  ObjectsOnMap& objects_;
  ObjectsOnMapScreen& screen_;
  Hooks hooks_;
  // Answers arriving after the component is gone do nothing.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};
