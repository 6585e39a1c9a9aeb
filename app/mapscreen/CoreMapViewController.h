// The base map screen: hosts the map view, is its delegate, and turns what the map view
// reports into the application's notifications, saved settings and actions. It owns the
// display cache of the user objects it draws and the stack of active objects (the
// objects the user opened on the map, most recent last), and holds the navigation and
// the track recording in progress.
//
// Bounds changes: while a pan, pinch or rotation runs, observers of
// kMapViewDidChangeBounds hear one notification when it begins, one every 0.15 s while
// it runs and a final one when the last gesture ends; a move outside any gesture (an
// animation, a programmatic move) is reported at once as a final move of its kind, and a
// change of the integer zoom level always at once. The userInfo carries the flags below
// as booleans; a flag never set is absent rather than NO.
//
// The map's centre and zoom level ("LastX", "LastY", "LastZ") are saved together at the
// end of every pan and every pinch, and by saveMapPlace when the application ends or
// goes to the background (which keeps a move no gesture made, a link's, and a gesture
// still gliding); both come back when the screen is first shown, and only then: a later
// appearance keeps the place the map has, which may be one the user just asked for. The active
// stack is saved as the UUID texts of its objects ("ActiveObjects") on every change and
// loaded once per launch.
//
// Thread safety: main thread only, except mapViewShouldRequireTileForProvider (the map
// view's frame queue) and mapViewFailedLoadingTileForProvider (its data queue), which
// touch none of the controller's own state.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/UDB/TransientUserObjects.h"
#include "app/UDB/UserObject.h"
#include "app/UDB/UserPin.h"
#include "app/mapscreen/DisplayCache.h"
#include "app/mapscreen/GroupPinIndex.h"
#include "app/toolkit/OVViewController.h"
#include "base/Geometry.h"
#include "base/RefCounted.h"
#include "mapview/MapViewDelegate.h"
#include "platform/ns/NotificationCenter.h"
#include "platform/ns/Value.h"
#include "platform/ui/Geometry.h"

class MapSprites;
class MapView;
class RouteDrawing;
class RouteNavigator;
class RouteSprites;
class TrackRecorder;
class UserListing;

namespace PublicTransit {
class LineInfo;
}  // namespace PublicTransit

namespace ns {
class Timer;
}  // namespace ns

inline constexpr const char* kMapViewDidChangeBounds = "kMapViewDidChangeBounds";
inline constexpr const char* kMapViewDidCacheData = "kMapViewDidCacheData";
inline constexpr const char* kMapViewDidChangeBoundsPan = "kMapViewDidChangeBoundsPan";
inline constexpr const char* kMapViewDidChangeBoundsScale = "kMapViewDidChangeBoundsScale";
inline constexpr const char* kMapViewDidChangeBoundsRotate = "kMapViewDidChangeBoundsRotate";
inline constexpr const char* kMapViewDidChangeBoundsFinal = "kMapViewDidChangeBoundsFinal";

class CoreMapViewController : public OVViewController, public QVMapViewDelegate {
 public:
  static std::shared_ptr<CoreMapViewController> create();
  ~CoreMapViewController() override;
  std::string className() const override { return "CoreMapViewController"; }

  // ---- View lifecycle.
  // A plain view with the map view filling it; the map view gets its renderer, style
  // and data from whoever loads them.
  void loadView() override;
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillTransitionToSize(ui::Size size) override;
  // Saves where the map is: its centre and zoom level, together. Nothing before the
  // screen first showed the map (its view has no place of its own yet).
  void saveMapPlace();

  // ---- Database changes.
  virtual void objectsChanged(const ns::Notification& notification);
  void favoritesReloaded(const ns::Notification& notification);

  // ---- Bounds-change notifications.
  // Posts the live flags.
  void sendDidChangeBoundsNotification();
  // Posts the given flags, but only while no gesture keeps the timer running.
  void sendDidChangeBoundsNotificationDiscreet(const ns::Value& info);
  void beginChangeBoundsNotifications();
  void endChangeBoundsNotifications();
  void changeBoundsTimer(ns::Timer& timer);
  // The live flags as they stand.
  const ns::Value::Dictionary& boundsChangedInfo() const { return boundsChangedInfo_; }
  bool boundsChangeTimerRuns() const;

  // ---- Map view delegate.
  void mapViewDidBeginPan() override;
  void mapViewDidPan() override;
  void mapViewDidEndPan() override;
  void mapViewDidBeginScale() override;
  void mapViewDidScale() override;
  void mapViewDidEndScale() override;
  void mapViewDidBeginRotate() override;
  void mapViewDidRotate() override;
  void mapViewDidEndRotate() override;
  void mapViewDidZoom() override;
  void mapViewDidTapPoint(ui::Point point) override;
  void mapViewDidUnlockCenter() override;
  // A move refused for a point outside the installed maps goes to the delegate, which
  // says why.
  void mapViewTriedToMoveOutOfBounds(Vec2Cd target) override;
  bool implementsMapViewWillFinishFrameForBounds() const override { return true; }
  void mapViewWillFinishFrameForBounds(const Bounds2Cd& bounds) override;
  bool mapViewShouldRequireTileForProvider(tile_descriptor_t tile, DataProvider* provider) override;
  void mapViewNeedsTileForProvider(tile_descriptor_t tile, DataProvider* provider) override;
  void mapViewFinishedCachingTileForProvider(tile_descriptor_t tile, DataProvider* provider) override;
  void mapViewFailedLoadingTileForProvider(tile_descriptor_t tile, DataProvider* provider) override;

  // ---- What the screens built on this one fill in: selection by a tap (the object
  // chosen, or null), the user content of each frame, and keeping a dragged object under
  // the finger while the map moves.
  virtual UserObject* selectObjectAtLocation(Vec2Ci location);
  virtual void drawMapContentForBounds(const Bounds2Cd& bounds);
  virtual void updateDragging();

  // ---- Hit-testing and selection. A tap collects every candidate within 32 points,
  // nearest first (those of the active route, track or transit line ahead of the rest),
  // and picks the nearest one the taps of the current cycle did not pick yet; the chosen
  // object goes to the application delegate's showObjectAndFinalize.
  using Selection = std::vector<RefPtr<UserObject>>;
  // The group's pins (kind 3) strictly within the radius, last child first; how many.
  int addPinsInRadiusSqOfLocToSelection(UserGroup* group, double radiusSq, Vec2Ci location, Selection* selection);
  // The same for the group's listings (kind 2).
  int addPOIsInRadiusSqOfLocToSelection(UserGroup* group, double radiusSq, Vec2Ci location, Selection* selection);
  // At most one candidate of the route or track (null answers NO).
  bool addObjectsAtLocationInRouteToSelection(Vec2Ci location, UserObject* route, Selection* selection);
  bool addObjectsAtLocationInTrackToSelection(Vec2Ci location, UserObject* track, Selection* selection);
  // The places-database places near the tap, ahead of a selection of seven or more
  // candidates, else after it.
  bool addPDBObjectsAtLocationToSelection(Vec2Ci location, Selection* selection);
  void clearSelectionHistory() { selectionHistory_.clear(); }
  const Selection& selectionHistory() const { return selectionHistory_; }
  // Whether a direct child of the favourites is equivalent to the listing, so that it is
  // drawn once more in the favourites' style. Asked of every listing a frame draws: the
  // favourites' index answers from the listing's spot; while a large favourites is still
  // being read into it, false, and the frame after the read draws it again.
  bool isListingFavoriteDouble(const UserObject* listing);

  // ---- What a long press at the world point grabs, in this order: an end of the
  // measuring line, the active pin (not a track segment's first or last marker), the
  // active route's control points (shown) and via points, a control point (straight-line
  // routes) or via point inserted where the route's line was pressed, the active track's
  // waypoints and inner markers, a marker inserted at the pressed piece of its line, or
  // else a new pin. Null while navigating. A new pin has no owner until the caller takes
  // a reference; inserted points are in the route or track in memory, not yet saved.
  UserPin* getMovableObjectAtLocation(Vec2Cd location);

  // ---- Dragging with one finger and measuring with two. A long press grabs what
  // getMovableObjectAtLocation answers, shows it and gives a medium tap; the object then
  // follows 52 points above the finger: route control points, via points and track
  // markers at the drag timer's rate (control points onto roads at zoom 13 or less, via
  // points always, unless the route draws straight lines; markers from point to point of
  // their track), the measuring line's ends and other pins at once. Lifted after less
  // than 10 points in x and in y, a favourite's or standalone pin goes back to where it
  // was, and a point the press inserted into a favourite route or track is taken out
  // again; every other drag is committed with the application delegate's
  // pinLocationChanged. The measuring line's ends are never committed.
  bool mapViewDidLongPressPoint(ui::Point point) override;
  void mapViewBeginDragFromPoint(ui::Point point) override;
  bool mapViewDidDragToPoint(ui::Point point) override;
  void mapViewDidEndDrag() override;
  // Two fingers held lay the measuring line out between them (made on first use, kept).
  void mapViewDidDoubleLongPressPointAndPoint(ui::Point first, ui::Point second) override;
  void mapViewDidEndDoubleLongPress() override;
  void dragTimer(ns::Timer& timer);
  // Moves the dragged object to the finger as its kind follows it.
  void updateDragPinLocation();
  UserPin* draggingPin() const { return draggingPin_.get(); }
  MeasureTool* measureObject() const { return measureObject_.get(); }

  // ---- Frame drawing: the user content over the map, in world coordinates, inside the
  // map view's end-of-frame callback. bounds are the view bounds; a group enlarges them by
  // 80 points so that pins straddling the edge are drawn.
  // The group's routes, tracks, listings and pins; clustered up to zoom 15 when
  // "Clustering" is on. The pins and listings near the view come from the group's index,
  // so that a frame's cost follows what it can show rather than the group's size.
  void drawGroupForBounds(UserGroup* group, const Bounds2Cd& bounds);
  // One entry of the active-object stack, by its kind.
  void drawActiveObjectInBounds(UserObject* object, const Bounds2Cd& bounds);
  // The focus halo, then the pin.
  void drawActivePin(UserPin* pin);
  // The listing's transit lines and stops, then its own map element highlighted.
  void drawActiveListingInBounds(UserListing* listing, const Bounds2Cd& bounds);
  // The line's visible paths: all black outlines first, then all strokes in its colour.
  void drawLineInfoWidthInBounds(PublicTransit::LineInfo* line, double width, const Bounds2Cd& bounds);
  void drawMeasureTool(MeasureTool* tool);
  // The tiles of the active place's area; needs the places dataset (none here: nothing).
  void drawFocusedDestArea();
  // The sprites this screen draws, made on first use in the map view's cache.
  MapSprites& sprites();
  // The index of where the group's members lie, in step with the group and ready to
  // answer a frame; null while a large group is still being read a slice at a time on
  // the main queue (its frames then walk every child, as they do when told to below).
  // The favourites' index and the active group's are kept; others are let go.
  GroupPinIndex* groupIndexForDrawing(UserGroup* group);
  // The index the frames keep for the group, brought in step for a tap; null when there
  // is none or it is not usable (the tap then walks every child).
  GroupPinIndex* groupIndexForTap(UserGroup* group);
  // The favourites' index, made and read when missing (a large one a slice at a time, null
  // meanwhile), in step with the group for a lookup by place: a child listed twice is found
  // there as well as once. Null too while frames walk every child.
  GroupPinIndex* favoritesIndexForLookup();
  // The group's children of the kind within the radius, last child first, from its index
  // when it has one.
  int addChildrenOfKindNear(UserGroup* group, int32_t kind, double radiusSq, Vec2Ci location, Selection* selection);
  // Frames walk every child of the group instead of asking its index: what the index is
  // measured and checked against.
  void setFramesWalkWholeGroup(bool walk) { framesWalkWholeGroup_ = walk; }

  // ---- The active-object stack, oldest first.
  // Pushes the object (also one already on the stack), focuses its display-cache entry
  // and saves the stack.
  void addActiveObject(UserObject* object);
  // Erases the lowest entry that is this object and its display-cache entry (kept for the
  // navigated route) and saves; NO, changing nothing, when the object is not on the stack.
  bool removeActiveObject(UserObject* object);
  // Erases the top entry as removeActiveObject does; nothing on an empty stack.
  void popActiveObject();
  bool isActiveObject(const UserObject* object) const;
  // The top entry, or null.
  UserObject* activeObject() const;
  // The lowest entry of each kind, or null.
  UserObject* activeGroup() const;
  UserObject* activeRoute() const;
  UserObject* activeRouteSegment() const;
  UserObject* activeTrack() const;
  UserObject* activeTrackSegment() const;
  // Active, or the route of a running navigation.
  bool isFocusedObject(const UserObject* object) const;
  // Brings the focus and zoom of the entries of the stack and of the navigated route up
  // to date; pushes and saves nothing.
  void updateDisplayCacheActiveObjects();
  void clearDisplayCache();
  // Keeps the display cache in step with the group a frame draws: its visible, not tiny
  // routes and tracks plus the focused objects. bounds are the enlarged view bounds.
  void updateDisplayCacheForGroupInBounds(const UserGroup* group, const Bounds2Cd& bounds,
                                          const std::vector<UserObject*>* paths = nullptr);
  void saveActiveStack();
  // Adds the saved objects that still exist, in order. Runs once per launch: the stack
  // in memory is what the saved list mirrors from then on.
  // True when it loaded them now. Until the launch has read the home it loads nothing.
  bool loadActiveStack();
  // The stack came after the screen appeared (the home read on a queue at launch): what
  // an appearance does with the active object is done now.
  virtual void activeStackRestoredLate() {}
  // Takes off the map every object of the stack that was saved and no longer is: the
  // user deleted it here, or on another device and sync brought the deletion. An object
  // that was never saved stays.
  void hideDeletedActiveObjects();

  // ---- Accessors.
  MapView* mapView() const { return mapView_.get(); }
  const std::shared_ptr<MapView>& sharedMapView() const { return mapView_; }
  DisplayCache* displayCache() { return &displayCache_; }
  std::vector<RefPtr<UserObject>>* activeObjectStack() { return &activeObjectStack_; }
  const std::shared_ptr<RouteNavigator>& navigator() const { return navigator_; }
  void setNavigator(std::shared_ptr<RouteNavigator> navigator) { navigator_ = std::move(navigator); }
  const std::shared_ptr<TrackRecorder>& recorder() const { return recorder_; }
  void setRecorder(std::shared_ptr<TrackRecorder> recorder) { recorder_ = std::move(recorder); }
  bool inDrag() const { return inDrag_; }

 protected:
  CoreMapViewController();
  friend class ui::ViewController;

  // The route being navigated, or null.
  UserObject* navigatedRoute() const;
  // Focuses the object's display-cache entry at the map's zoom level.
  void focusDisplayCacheEntry(UserObject* object);
  // Drops the object's display-cache entry unless it is the navigated route.
  void unfocusDisplayCacheEntry(UserObject* object);
  // The lowest entry of the kind, or null.
  UserObject* activeObjectOfKind(UserObjectKind kind) const;
  void setBoundsFlag(const char* key, bool value);
  // A gesture's begin sets its flag and starts the notifications; each move of the map
  // posts its kind's final flags unless a gesture's timer runs, and moves a dragged object.
  void gestureBegan(const char* flag);
  void boundsMoved(const ns::Value& finalMoveInfo);
  void postBoundsChange(const ns::Value& info);
  std::weak_ptr<CoreMapViewController> weakSelf();

  std::shared_ptr<MapView> mapView_;
  DisplayCache displayCache_;
  std::vector<RefPtr<UserObject>> activeObjectStack_;
  RefPtr<MeasureTool> measureObject_;
  std::shared_ptr<ns::Timer> boundsChangedTimer_;
  ns::Value::Dictionary boundsChangedInfo_;
  // Drag and measure state.
  RefPtr<UserPin> draggingPin_;
  std::shared_ptr<ns::Timer> dragTimer_;
  ui::Point dragOrigin_[2];
  ui::Point dragPoints_[2];
  Vec2Ci draggedObjectOrigin_{0, 0};
  // The dragged point sits above the finger, so that the finger does not hide it.
  ui::Point dragOffset_{0, -52};
  bool draggedFarEnough_ = false;
  // The objects chosen by the taps of one candidate cycle.
  std::vector<RefPtr<UserObject>> selectionHistory_;
  bool inDrag_ = false;
  std::shared_ptr<RouteNavigator> navigator_;
  std::shared_ptr<TrackRecorder> recorder_;
  // The world point under the view point, as doubles, the map normalized.
  Vec2Cd worldPointAt(ui::Point point) const;
  // Takes a point the long press inserted into a route or track out again.
  void removeInsertedPoint(UserPin* pin);
  // The point the long press inserted into the active route or track, if it did.
  RefPtr<UserPin> insertedByGrab_;

 private:
  // Route and track drawing bound to this screen's map view, cache and sprites.
  RouteDrawing& routeDrawing();
  void drawListingElement(const UserListing* listing, bool favorite);

  std::unique_ptr<MapSprites> sprites_;
  // At most two: the favourites' and the active group's.
  std::vector<std::unique_ptr<GroupPinIndex>> groupIndexes_;
  bool framesWalkWholeGroup_ = false;
  // A tap made while the launch read the home, answered once the home is in place.
  std::optional<Vec2Ci> tapAwaitingHome_;
  bool groupIndexBuildQueued_ = false;
  // Reads the next slice of every index still being built, on a later turn of the main
  // queue, until all are read; then draws again.
  void queueGroupIndexBuild();
  std::unique_ptr<RouteSprites> routeSprites_;
  std::unique_ptr<RouteDrawing> routeDrawing_;
  // The map view the three above draw on: they are made again for another one.
  MapView* drawingMapView_ = nullptr;
  std::vector<ns::NotificationCenter::Token> observers_;
  bool activeStackLoaded_ = false;
  // The entries of the stack that were saved when last looked at.
  std::vector<RefPtr<UserObject>> savedActiveObjects_;
  // A look for deleted objects waits for the end of the main queue's turn: a move from
  // one group to another leaves the object unsaved between its two steps.
  bool deletionCheckQueued_ = false;
  void queueDeletedActiveObjectsCheck();
  // Set while the map goes back to where it was left, a move no one asked for.
  bool restoringLastPosition_ = false;
  // Set once the map went to its saved place, at the first appearance: from then on its
  // place is the user's.
  bool placeRestored_ = false;
};
