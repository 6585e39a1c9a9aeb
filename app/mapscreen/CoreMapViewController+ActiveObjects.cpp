// The active-object stack: what the user opened on the map, oldest first, with the
// display-cache entries of its objects kept focused and the saved list ("ActiveObjects")
// rewritten on every change.
#include <algorithm>
#include <stdexcept>

#include "app/UDB/UDBHelper.h"
#include "app/UDB/UserObjectTree.h"
#include "app/mapscreen/CoreMapViewController.h"
#include "app/routing/RouteNavigator.h"
#include "app/settings/AppServices.h"
#include "app/settings/SettingsManager.h"
#include "mapview/MapView.h"
#include "platform/dispatch/Queue.h"
#include "platform/ns/Log.h"

UserObject* CoreMapViewController::navigatedRoute() const { return navigator_ ? navigator_->route() : nullptr; }

void CoreMapViewController::focusDisplayCacheEntry(UserObject* object) {
  RefPtr<DisplayObject> entry = displayCache_.GetOrCreate(object, true);
  if (!entry) return;
  if (!entry->focused) {
    entry->focused = true;
    entry->dirty = true;
  }
  const int32_t zoom = static_cast<int32_t>(mapView_->zoomLevel());
  if (entry->zoom != zoom) {
    entry->zoom = zoom;
    entry->dirty = true;
  }
}

void CoreMapViewController::unfocusDisplayCacheEntry(UserObject* object) {
  if (object != navigatedRoute()) displayCache_.GetOrCreate(object, false);
}

namespace {

bool IsSaved(const UserObject* object) {
  return UDBHelper::isSharedHelperLoaded() && UDBHelper::sharedHelper().isFavObject(object);
}

bool Holds(const std::vector<RefPtr<UserObject>>& objects, const UserObject* object) {
  return std::any_of(objects.begin(), objects.end(),
                     [object](const RefPtr<UserObject>& entry) { return entry.get() == object; });
}

}  // namespace

void CoreMapViewController::addActiveObject(UserObject* object) {
  if (!object) return;
  if (IsSaved(object) && !Holds(savedActiveObjects_, object)) savedActiveObjects_.emplace_back(object);
  activeObjectStack_.emplace_back(object);
  focusDisplayCacheEntry(object);
  saveActiveStack();
}

bool CoreMapViewController::removeActiveObject(UserObject* object) {
  auto it = std::find_if(activeObjectStack_.begin(), activeObjectStack_.end(),
                         [object](const RefPtr<UserObject>& entry) { return entry.get() == object; });
  if (it == activeObjectStack_.end()) return false;
  // Held until its cache entry is gone: the stack's reference may be the last one.
  RefPtr<UserObject> removed = *it;
  activeObjectStack_.erase(it);
  unfocusDisplayCacheEntry(removed.get());
  saveActiveStack();
  return true;
}

void CoreMapViewController::popActiveObject() {
  if (activeObjectStack_.empty()) return;
  RefPtr<UserObject> top = activeObjectStack_.back();
  unfocusDisplayCacheEntry(top.get());
  activeObjectStack_.pop_back();
  saveActiveStack();
}

bool CoreMapViewController::isActiveObject(const UserObject* object) const { return Holds(activeObjectStack_, object); }

void CoreMapViewController::queueDeletedActiveObjectsCheck() {
  if (deletionCheckQueued_) return;
  deletionCheckQueued_ = true;
  dispatch::async(dispatch::mainQueue(), [weak = weakSelf()] {
    auto self = weak.lock();
    if (!self) return;
    self->deletionCheckQueued_ = false;
    self->hideDeletedActiveObjects();
  });
}

void CoreMapViewController::hideDeletedActiveObjects() {
  std::vector<RefPtr<UserObject>> saved, deleted;
  // From the top down: the panel goes to what is left below, not to an entry about to go.
  for (auto it = activeObjectStack_.rbegin(); it != activeObjectStack_.rend(); ++it) {
    if (IsSaved(it->get())) {
      if (!Holds(saved, it->get())) saved.push_back(*it);
    } else if (Holds(savedActiveObjects_, it->get()) && !Holds(deleted, it->get())) {
      deleted.push_back(*it);
    }
  }
  savedActiveObjects_ = std::move(saved);
  for (const RefPtr<UserObject>& object : deleted) {
    // Hiding takes one entry; the same object may have been pushed more than once.
    while (isActiveObject(object.get())) {
      const size_t before = activeObjectStack_.size();
      sharedAppDelegate().hideObjectOnMap(object.get());
      // A screen without the delegate's objects on the map changes its stack itself.
      if (activeObjectStack_.size() == before) removeActiveObject(object.get());
    }
  }
}

UserObject* CoreMapViewController::activeObject() const {
  return activeObjectStack_.empty() ? nullptr : activeObjectStack_.back().get();
}

UserObject* CoreMapViewController::activeObjectOfKind(UserObjectKind kind) const {
  for (const RefPtr<UserObject>& entry : activeObjectStack_) {
    if (entry->kind == kind) return entry.get();
  }
  return nullptr;
}

UserObject* CoreMapViewController::activeGroup() const { return activeObjectOfKind(UK_GROUP); }
UserObject* CoreMapViewController::activeRoute() const { return activeObjectOfKind(UK_ROUTE); }
UserObject* CoreMapViewController::activeRouteSegment() const { return activeObjectOfKind(UK_ROUTE_SEG); }
UserObject* CoreMapViewController::activeTrack() const { return activeObjectOfKind(UK_TRACK); }
UserObject* CoreMapViewController::activeTrackSegment() const { return activeObjectOfKind(UK_TRACK_SEG); }

bool CoreMapViewController::isFocusedObject(const UserObject* object) const {
  if (!object) return false;
  return isActiveObject(object) || object == navigatedRoute();
}

void CoreMapViewController::updateDisplayCacheActiveObjects() {
  for (const RefPtr<UserObject>& entry : activeObjectStack_) focusDisplayCacheEntry(entry.get());
  if (UserObject* route = navigatedRoute()) focusDisplayCacheEntry(route);
}

void CoreMapViewController::clearDisplayCache() { displayCache_.Clear(); }

void CoreMapViewController::updateDisplayCacheForGroupInBounds(const UserGroup* group, const Bounds2Cd& bounds,
                                                               const std::vector<UserObject*>* paths) {
  DisplayGroupContext context;
  context.paths = paths;
  context.isFocusedObject = [this](const UserObject* object) { return isFocusedObject(object); };
  context.isActiveGroup = group && group == activeGroup();
  context.zoomScale = mapView_->zoomScale();
  context.zoom = static_cast<int32_t>(mapView_->zoomLevel());
  displayCache_.UpdateForGroup(group, bounds, context);
}

void CoreMapViewController::saveActiveStack() {
  std::vector<std::string> saved;
  saved.reserve(activeObjectStack_.size());
  for (const RefPtr<UserObject>& entry : activeObjectStack_) {
    // Objects made only for the screen have no identity to come back by.
    if (!entry->uuid.IsNull()) saved.push_back(entry->uuid.ToString());
  }
  SettingsManager::sharedManager()->setActiveObjects(saved);
}

bool CoreMapViewController::loadActiveStack() {
  // Every appearance of the screen comes here; loading again would push the saved
  // objects a second time on top of themselves.
  // The home is read on a queue at launch: the stack comes with it (favoritesReloaded).
  if (activeStackLoaded_ || !UDBHelper::isSharedHelperLoaded()) return false;
  activeStackLoaded_ = true;
  const std::vector<std::string> saved = SettingsManager::sharedManager()->activeObjects();
  RefPtr<UserGroup> root = UDBHelper::sharedHelper().udbRoot();
  for (const std::string& text : saved) {
    UUID uuid;
    try {
      uuid = UUID::Parse(text);
    } catch (const std::runtime_error&) {
      // The list is only ever written as UUID texts; a damaged one costs its entry only.
      ns::log("Warning: Skipping saved active object \"%@\", which is no UUID", text);
      continue;
    }
    if (uuid.IsNull() || !root) continue;
    if (UserObject* object = FindUserObject(root.get(), uuid)) addActiveObject(object);
  }
  return true;
}
