/*
 * Holds the drawing state of user objects, one entry per object keyed by its address, and settles
 * for each drawn group which routes and tracks keep one. UpdateForGroup creates and drops path
 * entries, while a change of zoom, focus or data only marks an entry dirty. Get calls the entry's
 * reset each time it hands one out. The wrapped tests compare bounds that may lie on opposite
 * sides of the world's edge.
 */
#include "app/mapscreen/DisplayCache.h"

#include <algorithm>

#include "app/UDB/UserPath.h"
#include "base/WorldCoordinates.h"

namespace {

// Whether [lo, hi] lies in [min, max], or overlaps it, once moved by a world when it is
// wholly to one side.
bool WrappedOverlap(double lo, double hi, double min, double max) {
  // One shift at most is tried. With a view of -20 to 30, a point at kWorldSize - 10 is past max,
  // moves to -10 and counts as inside.
  if (hi < min)
    lo += kWorldSize, hi += kWorldSize;
  else if (lo > max)
    lo -= kWorldSize, hi -= kWorldSize;
  return lo <= max && hi >= min;
}

bool IsSmall(const Bounds2Cd& box, double zoomScale) {
  constexpr double kSmallPoints = 10;
  // Both sides must be short: at a zoomScale of 4, a box 36 units square measures 9 points and is
  // small, but one 36 by 400 is not.
  return (box.max().x - box.min().x) / zoomScale < kSmallPoints &&
         (box.max().y - box.min().y) / zoomScale < kSmallPoints;
}

bool HasHiddenParentGroup(const UserObject* object) {
  for (const UserObject* parent : object->parents())
    if (parent->kind == UK_GROUP && parent->hidden) return true;
  return false;
}

template <class T>
RefPtr<T> As(RefPtr<DisplayObject> entry) {
  // An entry of another type gives null, as does a missing one.
  return RefPtr<T>(dynamic_cast<T*>(entry.get()));
}

}  // namespace

bool WrappedPointInBounds(Vec2Cd point, const Bounds2Cd& view) {
  return WrappedOverlap(point.x, point.x, view.min().x, view.max().x) &&
         WrappedOverlap(point.y, point.y, view.min().y, view.max().y);
}

bool WrappedBoxIntersects(const Bounds2Cd& box, const Bounds2Cd& view) {
  // Checked first because the shift above assumes that lo does not exceed hi.
  if (box.IsEmpty()) return false;
  return WrappedOverlap(box.min().x, box.max().x, view.min().x, view.max().x) &&
         WrappedOverlap(box.min().y, box.max().y, view.min().y, view.max().y);
}

bool WrappedBoxIntersects(const Bounds2Ci& box, const Bounds2Cd& view) {
  return WrappedBoxIntersects(ExclusiveBounds(box), view);
}

RefPtr<DisplayObject> DisplayCache::Get(const UserObject* object) {
  auto it = _cache.find(object);
  if (it == _cache.end()) return nullptr;
  // Runs on every hit, so a lookup is no passive read; the methods that only mark entries go to
  // the map directly.
  it->second->reset();
  return it->second;
}

RefPtr<DisplayPath> DisplayCache::GetPath(const UserObject* object) { return As<DisplayPath>(Get(object)); }

RefPtr<DisplayRoute> DisplayCache::GetRoute(const UserObject* object) { return As<DisplayRoute>(Get(object)); }

RefPtr<DisplayListing> DisplayCache::GetListing(const UserObject* object) { return As<DisplayListing>(Get(object)); }

RefPtr<DisplayObject> DisplayCache::GetOrCreate(UserObject* object, bool create) {
  if (!object) return nullptr;
  // False does more than skip creation: it drops an entry that already exists.
  if (!create) {
    Remove(object);
    return nullptr;
  }
  if (RefPtr<DisplayObject> entry = Get(object)) return entry;
  return Create(object);
}

DisplayObject* DisplayCache::Create(UserObject* object) {
  RefPtr<DisplayObject> entry;
  switch (object->kind) {
    case UK_ROUTE:
      entry = new DisplayRoute(static_cast<UserRoute*>(object));
      break;
    case UK_TRACK:
      entry = new DisplayPath(static_cast<UserTrack*>(object));
      break;
    case UK_LISTING:
      entry = new DisplayListing(static_cast<UserListing*>(object), transitTileData);
      break;
    default:
      entry = new DisplayObject(object);
      break;
  }
  // Taken before the move hands the reference to the map, which then owns the entry.
  DisplayObject* created = entry.get();
  _cache[object] = std::move(entry);
  return created;
}

bool DisplayCache::Remove(const UserObject* object) { return _cache.erase(object) != 0; }

void DisplayCache::SetZoom(int32_t zoom) {
  for (auto& [object, entry] : _cache) {
    // Entries already at this zoom stay as they are, so repeating a call dirties nothing.
    if (entry->zoom == zoom) continue;
    entry->zoom = zoom;
    entry->dirty = true;
  }
}

void DisplayCache::SetDirty(const UserObject* object) {
  auto it = _cache.find(object);
  if (it != _cache.end()) it->second->dirty = true;
}

void DisplayCache::SetAllDirty() {
  for (auto& [object, entry] : _cache) entry->dirty = true;
}

void DisplayCache::UpdateForGroup(const UserGroup* group, const Bounds2Cd& bounds, const DisplayGroupContext& context) {
  auto isFocused = [&](const UserObject* object) { return context.isFocusedObject && context.isFocusedObject(object); };
  auto keep = [&](UserObject* child) {
    if (!IsPathKind(child->kind)) return;
    const Bounds2Cd box = ExclusiveBounds(child->Bounds());
    const bool focused = isFocused(child);
    bool needed = focused;
    if (!needed) {
      // One hidden parent group is enough to hide the child, even if another parent is shown; the
      // active group ignores both tests. Focused objects skip hiding, view and size altogether.
      const bool hiddenHere = !context.isActiveGroup && (child->hidden || HasHiddenParentGroup(child));
      needed = !hiddenHere && WrappedBoxIntersects(box, bounds) && !IsSmall(box, context.zoomScale);
    }
    RefPtr<DisplayObject> entry = GetOrCreate(child, needed);
    if (!entry) return;
    if (entry->zoom != context.zoom) {
      entry->zoom = context.zoom;
      entry->dirty = true;
    }
    if (entry->focused != focused) {
      entry->focused = focused;
      entry->dirty = true;
    }
  };
  if (group && context.paths) {
    for (UserObject* path : *context.paths) keep(path);
  } else if (group) {
    for (const RefPtr<UserObject>& child : group->children()) keep(child.get());
  }
  // Membership is asked of the few entries (each holds its object), not of a set of every
  // member: a group of a million pins made that set anew on every frame.
  auto isChild = [group](const UserObject* object) {
    return group && std::find(object->parents().begin(), object->parents().end(), group) != object->parents().end();
  };
  // Entries of other kinds, which keep passes over, survive here while the group is a direct
  // parent. With a null group only focused entries remain.
  std::erase_if(_cache, [&](const auto& item) { return !isChild(item.first) && !isFocused(item.first); });
}
