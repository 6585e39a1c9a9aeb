// Routes and tracks drawn over the map on every frame: outlined, coloured strokes from
// the display cache's pieces, with the selected segment on top, a recorded track joined
// to the current location, a followed route split at the current instruction, segments
// still being fetched marked, and on the active path its direction arrows, segment pins,
// turn markers, waypoints and control points.
//
// Main thread only, inside the map view's end-of-frame callback: every call goes to the
// map view's frame drawing in world coordinates.
#pragma once

#include <cstdint>
#include <optional>

#include "app/UDB/UserPath.h"
#include "app/UDB/UserPin.h"
#include "app/mapscreen/DisplayCache.h"
#include "base/Color.h"
#include "base/Geometry.h"

class MapView;
class RouteNavigator;
class TrackRecorder;
struct sprite_t;

// The sprites a path draws with, made and cached by the map screen's sprite maker. Null
// draws nothing for the item.
class RouteSprites {
 public:
  virtual ~RouteSprites() = default;
  virtual sprite_t* spriteForPin(UserPin* pin) = 0;
  // The colour text as the path's colour is written ("#rrggbb").
  virtual sprite_t* pathArrowSpriteForColor(const char* color) = 0;
  virtual sprite_t* routeTurnSpriteForColor(const char* color) = 0;
  virtual sprite_t* routeTurnFocusSprite() = 0;
};

// What the navigator and the recorder say about the paths they hold.
struct NavigatorState {
  UserRoute* route = nullptr;
  UserRouteSegment* currentSegment = nullptr;
  int64_t currentInstruction = 0;
};
struct RecorderState {
  UserTrack* track = nullptr;
  UserTrackSegment* currentSegment = nullptr;
};
NavigatorState NavigatorStateOf(const RouteNavigator& navigator);
RecorderState RecorderStateOf(const TrackRecorder& recorder);

// The map screen's selection and its navigator and recorder, as a frame sees them.
struct RouteDrawingState {
  UserRoute* activeRoute = nullptr;
  UserTrack* activeTrack = nullptr;
  UserRouteSegment* activeRouteSegment = nullptr;
  UserTrackSegment* activeTrackSegment = nullptr;
  UserObject* activeObject = nullptr;
  std::optional<NavigatorState> navigator;  // while a navigator exists
  RecorderState recorder;                   // track null while nothing records
};

// A path's colour: its own colour text, else "#001aff"; alpha 0.6 for a path that is not
// active.
Color PathBaseColor(const UserObject* path, bool active);
// The colour text arrows and turn markers are made for.
const char* PathColorText(const UserObject* path);

class RouteDrawing {
 public:
  RouteDrawing(MapView& mapView, DisplayCache& cache, RouteSprites& sprites);

  // bounds are the frame's enlarged view bounds in world units.
  void drawTrack(UserTrack* track, const Bounds2Cd& bounds);
  void drawRoute(UserRoute* route, const Bounds2Cd& bounds);
  void drawPathDirectionalityIndicators(UserPath* path, const char* color, const Bounds2Cd& bounds);
  void drawSegmentChildren(UserPathSegment* segment, const Bounds2Cd& bounds);

  // Set by the map screen before it draws a frame.
  RouteDrawingState state;

 private:
  // Whether the box is more than 200 points wide or high at the current scale.
  bool isLarge(const Bounds2Ci& box) const;
  void drawPin(UserPin* pin, const Bounds2Cd& bounds);
  void drawRouteNavigationSplit(UserRouteSegment* segment, int64_t instruction, const Color& base);

  MapView& mapView_;
  DisplayCache& cache_;
  RouteSprites& sprites_;
};
