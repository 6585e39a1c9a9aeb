// The map screen's cache of display objects, one per drawn user object: the visible, not
// tiny routes and tracks of the group being drawn, plus the focused objects (the active
// objects and the navigator's route). Frames read it on every draw, so looking up an
// entry that did not change costs one map lookup.
//
// Main thread only.
#pragma once

#include <functional>
#include <map>
#include <vector>

#include "app/UDB/UserObject.h"
#include "app/mapscreen/DisplayListing.h"
#include "app/mapscreen/DisplayObject.h"
#include "app/mapscreen/DisplayPath.h"
#include "app/mapscreen/DisplayRoute.h"
#include "app/objects/TransitInfo.h"
#include "base/Geometry.h"

// The world is 2^32 units wide; a path may cross longitude 180, so visibility tests try
// the world to either side too.
// A point is inside when it, or its copy one world to the left or right, lies in the
// view, on each axis.
bool WrappedPointInBounds(Vec2Cd point, const Bounds2Cd& view);
// A box (maxima already exclusive) intersects when it overlaps the view on each axis,
// where a box wholly to one side is tried again one world over.
bool WrappedBoxIntersects(const Bounds2Cd& box, const Bounds2Cd& view);
// The same for an integer box, its maxima first made exclusive.
bool WrappedBoxIntersects(const Bounds2Ci& box, const Bounds2Cd& view);

// What keeping the cache in step with a drawn group needs to know of the map screen.
struct DisplayGroupContext {
  // An active object or the navigator's route.
  std::function<bool(const UserObject*)> isFocusedObject;
  // The group drawn is the map screen's active group: hidden objects are drawn then.
  bool isActiveGroup = false;
  double zoomScale = 1;  // world units per point
  int32_t zoom = 0;      // the map view's integer zoom level
  // The group's routes and tracks, in any order, when an index of the group knows them;
  // null: every child is looked at.
  const std::vector<UserObject*>* paths = nullptr;
};

struct DisplayCache {
  // Finds the entry, brings it up to date and returns it; null when there is none.
  RefPtr<DisplayObject> Get(const UserObject* object);
  // The same, typed; null also when the entry is of another class.
  RefPtr<DisplayPath> GetPath(const UserObject* object);
  RefPtr<DisplayRoute> GetRoute(const UserObject* object);
  RefPtr<DisplayListing> GetListing(const UserObject* object);
  // With create, the existing entry (brought up to date) or a new one; without, erases
  // the entry and returns null.
  RefPtr<DisplayObject> GetOrCreate(UserObject* object, bool create);
  // Builds the display object of the object's kind and enters it; the map holds its only
  // reference.
  DisplayObject* Create(UserObject* object);
  // True when there was an entry.
  bool Remove(const UserObject* object);
  // Entries built for another zoom take this one and go stale.
  void SetZoom(int32_t zoom);
  // Marks one entry, or every entry, stale (the object changed in the database).
  void SetDirty(const UserObject* object);
  void SetAllDirty();
  void Clear() { _cache.clear(); }

  // Keeps the cache in step with one drawn group: enters its visible, not tiny routes and
  // tracks and its focused ones, updating their zoom and focus, and erases every entry
  // that is neither a child of the group nor focused. bounds are the (enlarged) view
  // bounds in world units.
  void UpdateForGroup(const UserGroup* group, const Bounds2Cd& bounds, const DisplayGroupContext& context);

  std::map<const UserObject*, RefPtr<DisplayObject>> _cache;
  // How a listing finds the transit dataset's tile at a stop; installed by the map
  // screen, which knows the map data.
  PublicTransit::TileDataLookup transitTileData;
};
