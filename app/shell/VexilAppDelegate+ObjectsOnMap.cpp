/*
 * Keeps the map screen's stack of active objects ordered by rank, and the info panel, the chooser
 * button and the recents in step with it. A request first passes canShowObjectCompletion, which
 * may ask the user about unsaved work, and then showObjectOnMap, which pops what the new object
 * displaces before adding it. Hiding runs the other way and brings the object beneath back into
 * the panel. The saved-object helper decides what counts as saved, and that in turn affects ranks,
 * warnings and recents.
 */
#include "app/shell/VexilAppDelegate+ObjectsOnMap.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "app/UDB/TransientUserObjects.h"
#include "app/UDB/UDBHelper.h"
#include "app/UDB/UserListing.h"
#include "app/UDB/UserPath.h"
#include "app/UDB/UserPin.h"
#include "app/mapscreen/CoreMapViewController.h"
#include "app/routing/OVLocationManager.h"
#include "app/routing/RouteNavigator.h"
#include "app/routing/TrackRecorder.h"
#include "app/search/PDBPlace.h"
#include "app/settings/AppServices.h"
#include "app/settings/SettingsManager.h"
#include "data/MapObjects.h"
#include "mapview/MapView.h"
#include "platform/ns/NotificationCenter.h"

namespace {

// Null matches nothing, not even another null, so callers can pass an absent track or route
// directly.
bool Equivalent(const UserObject* a, const UserObject* b) { return a && b && a->IsEquivalent(b); }

UserTrack* RecordedTrack(const CoreMapViewController& controller) {
  return controller.recorder() ? controller.recorder()->track() : nullptr;
}

// Looks at direct children and compares by identity: an equal copy, or an object deeper in a
// subgroup, does not count.
bool HasChild(const UserObject* group, const UserObject* child) {
  if (!group || group->kind != UK_GROUP) return false;
  const auto& children = static_cast<const UserGroup*>(group)->children();
  return std::any_of(children.begin(), children.end(),
                     [child](const RefPtr<UserObject>& entry) { return entry.get() == child; });
}

}  // namespace

ObjectsOnMap::ObjectsOnMap(ObjectsOnMapScreen* screen, Hooks hooks) : screen_(screen), hooks_(std::move(hooks)) {}

ObjectsOnMap::~ObjectsOnMap() = default;

CoreMapViewController& ObjectsOnMap::controller() { return screen_->controller(); }

// ---- Ranks and the map screen's stack.

int ObjectsOnMap::stackRank(const UserObject* object) {
  // A lower rank lies deeper in the stack. The recorded track is at the bottom with 0, a saved
  // group 1, other tracks and routes 2, an unsaved group 3, segments, listings, places and most
  // pins 5, instructions and track markers 6.
  switch (object->kind) {
    case UK_TRACK:
      return Equivalent(object, RecordedTrack(controller())) ? 0 : 2;
    case UK_GROUP:
      return UDBHelper::sharedHelper().isFavObject(object) ? 1 : 3;
    case UK_ROUTE:
      return 2;
    case UK_ROUTE_INST:
      return 6;
    case UK_PIN:
      return static_cast<const UserPin*>(object)->pinType == UserPin::kTrackMarker ? 6 : 5;
    default:
      return 5;
  }
}

// Returns false for null and for the end pin of a measurement; otherwise the object is on top of
// the stack when it returns.
bool ObjectsOnMap::showObjectOnMap(UserObject* object) {
  if (!object) return false;
  CoreMapViewController& map = controller();
  // Already on top: refreshing the panel is enough, and the stack, the recents and the observers
  // are left alone.
  if (object == map.activeObject()) {
    updateInfoView();
    return true;
  }
  AppServices& app = sharedAppDelegate();
  if (object->kind == UK_PIN) {
    auto* pin = static_cast<UserPin*>(object);
    if (pin->pinType == UserPin::kMeasureEnd) return false;
    if (hooks_.reverseGeocodeObject) hooks_.reverseGeocodeObject(object, false);
    // The hint about moving is for a pin that stands alone and is saved.
    if (IsStandalonePin(pin) && UDBHelper::sharedHelper().isFavObject(pin))
      app.presentLocalizedHintMessage("Hint.PinMove");
  }
  // A place's panel has no star (its action button is a pin's or a listing's), so no hint
  // sends the user looking for one there.

  // Held: popping may drop the last other reference to an object shown from the stack.
  RefPtr<UserObject> shown(object);
  // The rank is taken before the popping starts, while the object is still as the caller gave it.
  const int rank = stackRank(object);
  const bool newPath = IsPathKind(object->kind);
  bool popped = false;
  while (UserObject* top = map.activeObject()) {
    // An entry stays when its rank is strictly lower, so equals replace each other. With route 2,
    // segment 5 and instruction 6 on the stack, a new listing of rank 5 removes the instruction
    // and the segment and keeps the route. A path also removes a saved group of rank 1 that does
    // not contain it.
    if (rank > stackRank(top) && !(top->kind == UK_GROUP && newPath && !HasChild(top, object))) break;
    RefPtr<UserObject> displaced(top);
    map.popActiveObject();
    // When the object itself lies deeper in the stack it is popped here and added again below, so
    // it must not be dropped from the recents as a displaced track.
    if (displaced.get() != object) forgetEmptyTrack(displaced.get());
    popped = true;
  }
  map.addActiveObject(object);

  // The slide suggests going one level deeper, so it runs when nothing was displaced, something
  // lies beneath, the panel is fully visible and no other screen covers it.
  if (!popped && map.activeObjectStack()->size() >= 2 && screen_->infoPanelAlpha() == 1.0 &&
      !map.presentedViewController()) {
    screen_->infoPanelSlideLeft(kInfoPanelSlideSeconds);
  }
  screen_->infoPanelShowObject(object);
  screen_->adjustOverlayFramesAnimated(true);
  // While the chooser is up, an object is a candidate to accept and does not enter the recents.
  if (hook(hooks_.mapChooserShown)) {
    screen_->setChooserAcceptButtonVisible(true);
  } else {
    addRecent(object);
  }
  if (MapView* view = map.mapView()) view->setNeedsDisplay();
  // Posted last, so observers find the stack and the panel already updated.
  ns::NotificationCenter::defaultCenter().post(kObjectBecameActiveNotification,
                                               ns::NotificationObject::pointer(object));
  return true;
}

// Removes the object wherever it lies in the stack; the panel changes if it was showing this
// object or if it has to close.
void ObjectsOnMap::hideObjectOnMap(const RefPtr<UserObject>& object) {
  if (!object) return;
  CoreMapViewController& map = controller();
  if (!UDBHelper::sharedHelper().isFavObject(object.get()) && hooks_.reverseGeocodeUnqueueObject) {
    hooks_.reverseGeocodeUnqueueObject(object.get());
  }
  if (object->kind == UK_TRACK && object.get() == RecordedTrack(map)) screen_->setRecordingActive(false);
  // Both answers are needed from before the removal: the first counts the stack with this object
  // still in it, the second asks what the panel shows.
  const bool canReshow = infoPanelCanReshowObject();
  const bool wasShown = screen_->infoPanelObject() == object.get();
  // An object that was not on the stack ends here, with panel and recents untouched.
  if (!map.removeActiveObject(object.get())) return;
  forgetEmptyTrack(object.get());
  // With the stack empty, or with the chooser up, there is nothing to go back to and the panel
  // closes.
  if (map.activeObjectStack()->empty() || !canReshow) {
    hideInfoView();
  } else if (wasShown) {
    // The slide goes the opposite way to the one for a deeper object, and the panel takes the new
    // top of the stack.
    screen_->infoPanelSlideRight(kInfoPanelSlideSeconds);
    screen_->infoPanelShowObject(map.activeObject());
  }
  if (MapView* view = map.mapView()) view->setNeedsDisplay();
}

void ObjectsOnMap::showInfoView() {
  UserObject* active = controller().activeObject();
  if (!active) return;
  screen_->infoPanelShowObject(active);
  screen_->adjustOverlayFramesAnimated(true);
}

void ObjectsOnMap::hideInfoView() {
  // The chooser's state decides two things: closing the panel is not animated under it, and its
  // accept button goes even if the panel was already hidden.
  const bool chooserShown = hook(hooks_.mapChooserShown);
  if (screen_->infoPanelVisible()) {
    screen_->clearSelectionHistory();
    screen_->infoPanelHide();
    screen_->adjustOverlayFramesAnimated(!chooserShown);
  }
  if (chooserShown) screen_->setChooserAcceptButtonVisible(false);
}

void ObjectsOnMap::updateInfoView() { screen_->infoPanelRefresh(); }

// ---- What the delegate forwards.

void ObjectsOnMap::showObjectCompletion(RefPtr<UserObject> object, std::function<void(bool)> completion) {
  std::weak_ptr<int> alive = alive_;
  // While the saved objects are still loading the call queues itself and runs again from the start
  // afterwards, provided the component still exists.
  if (UDBHelper::isSharedHelperLoading()) {
    // Whether it is saved, what it belongs to: the panel says what the home holds, which
    // the launch still reads (and the map says so). Shown once the home is in place.
    UDBHelper::loadSharedInBackground([this, alive, object, completion = std::move(completion)]() mutable {
      if (alive.expired()) return;
      showObjectCompletion(std::move(object), std::move(completion));
    });
    return;
  }
  // A copy, because the check replaces it with the parent it judged, while the object asked for is
  // the one to show.
  RefPtr<UserObject> judged = object;
  canShowObjectCompletion(&judged, [this, alive, object, completion = std::move(completion)](bool allowed) {
    bool shown = false;
    // The alive test guards the member call; the completion itself runs either way and hears false
    // if the component is gone.
    if (allowed && !alive.expired()) shown = showObjectOnMap(object.get());
    if (completion) completion(shown);
  });
}

void ObjectsOnMap::showObjectAndFinalize(RefPtr<UserObject> object) {
  std::weak_ptr<int> alive = alive_;
  showObjectCompletion(std::move(object), [this, alive](bool shown) {
    if (!shown || alive.expired()) return;
    // The detail screens follow when the sidebar is open; otherwise showing the object in the
    // panel is all that happens.
    if (hook(hooks_.sidebarOpen) && hooks_.showInfoViewController) hooks_.showInfoViewController();
  });
}

void ObjectsOnMap::canShowObjectCompletion(RefPtr<UserObject>* object, std::function<void(bool)> completion) {
  *object = UDBHelper::nonDependentParent(object->get());
  // From here on the parent is judged in place of the object, and the caller sees the replacement
  // through the pointer. Nothing keeps that pointer after the call, so a caller's local is enough.
  UserObject* judged = object->get();
  if (!judged) return completion(false);
  CoreMapViewController& map = controller();
  AppServices& app = sharedAppDelegate();
  switch (judged->kind) {
    case UK_GROUP:
      // An unsaved group has rank 3 and lies over a route or track of rank 2, so it displaces
      // neither. A saved one has rank 1, would pop them, and goes on to the check for unsaved
      // work.
      if (!UDBHelper::sharedHelper().isFavObject(judged)) return completion(true);
      break;
    case UK_ROUTE: {
      UserObject* navigated = map.navigator() ? map.navigator()->route() : nullptr;
      // During navigation the navigated route, or one equivalent to it, is the sole route
      // accepted; a different one is refused with a message.
      if (navigated && !Equivalent(judged, navigated)) {
        app.presentLocalizedMessage("Route.CloseRouteNavigationFirst");
        return completion(false);
      }
      break;
    }
    case UK_TRACK: {
      const TrackRecorder* recorder = map.recorder().get();
      // A recorder without a current segment does not block other tracks.
      if (recorder && recorder->currentSegment() && !Equivalent(judged, recorder->track())) {
        app.presentLocalizedMessage("Route.CloseTrackRecordingFirst");
        return completion(false);
      }
      break;
    }
    default:
      return completion(true);
  }
  UserObject* track = map.activeTrack();
  UserObject* route = map.activeRoute();
  // An active path that is equivalent to the judged object is no conflict. Otherwise the user may
  // have to decide about the one on the map first.
  if ((track && !Equivalent(judged, track)) || (route && !Equivalent(judged, route))) {
    return presentUnsavedMessageWithCompletion(std::move(completion));
  }
  completion(true);
}

// Answers true at once when nothing would be lost. The track is looked at before the route, and a
// single message covers whichever is found first.
void ObjectsOnMap::presentUnsavedMessageWithCompletion(std::function<void(bool)> completion) {
  CoreMapViewController& map = controller();
  UDBHelper& udb = UDBHelper::sharedHelper();
  RefPtr<UserObject> unsaved;
  const char* message = nullptr;
  auto* track = static_cast<UserTrack*>(map.activeTrack());
  auto* route = static_cast<UserRoute*>(map.activeRoute());
  // A track counts as worth keeping with one waypoint or one segment, a route with two control
  // points; below that they are displaced without a question.
  if (track && !udb.isFavObject(track) && (!track->waypoints().empty() || !track->segments().empty())) {
    unsaved = track;
    message = "Object.UnsavedTrackWarningAction";
  } else if (route && !udb.isFavObject(route) && route->controlPoints().size() > 1) {
    unsaved = route;
    message = "Object.UnsavedRouteWarningAction";
  }
  if (!unsaved) return completion(true);
  sharedAppDelegate().presentLocalizedMessageWithTitleCancelButtonOtherButtonOtherOtherButtonHandler(
      message, std::nullopt, "Cancel", "Object.UnsavedWarningAction.Save", "Object.UnsavedWarningAction.Discard",
      [unsaved, completion = std::move(completion)](int64_t button) {
        // A save that failed (said by the facade) keeps the object where it is: going on
        // would displace it unsaved.
        const bool saved = button == 1 && UDBHelper::sharedHelper().saveObject(unsaved.get());
        // Discard leaves the object unsaved, to be displaced by what is shown next.
        completion(saved || button == 2);
      });
}

// Takes entries off the top until the object is the active one. An object that is not on the stack
// is left alone, as the loop would otherwise empty it.
void ObjectsOnMap::reshowObject(UserObject* object) {
  if (!object || hook(hooks_.hasChooserDelegate)) return;
  CoreMapViewController& map = controller();
  if (!map.isActiveObject(object)) return;
  while (map.activeObject() != object) {
    const size_t before = map.activeObjectStack()->size();
    hideObject();
    // A stack that no longer shrinks would hold this loop for ever.
    if (map.activeObjectStack()->size() >= before) break;
  }
}

// Does nothing while a chooser has a delegate, which is why loops calling it must check that the
// stack has shrunk.
void ObjectsOnMap::hideObject() {
  if (hook(hooks_.hasChooserDelegate)) return;
  UserObject* active = controller().activeObject();
  if (!active) return;
  hideObjectOnMap(RefPtr<UserObject>(active));
}

UserObject* ObjectsOnMap::activeObject() { return controller().activeObject(); }

bool ObjectsOnMap::isActiveObject(const UserObject* object) { return controller().isActiveObject(object); }

void ObjectsOnMap::refreshInfoPanel() { updateInfoView(); }

void ObjectsOnMap::adjustOverlayFramesAnimated(bool animated) { screen_->adjustOverlayFramesAnimated(animated); }

bool ObjectsOnMap::infoPanelCanReshowObject() {
  // At least two entries, so that one is left to show after the top is removed.
  return controller().activeObjectStack()->size() >= 2 && !hook(hooks_.mapChooserShown);
}

// ---- Recents.

void ObjectsOnMap::addRecent(UserObject* object) {
  // Dependent objects, routes with fewer than two control points and unsaved groups stay out of
  // the recents.
  if (!IsStandaloneObject(object)) return;
  UDBHelper& udb = UDBHelper::sharedHelper();
  UserGroup* recents = udb.recents();
  if (!recents) return;
  if (object->kind == UK_ROUTE && static_cast<UserRoute*>(object)->controlPoints().size() < 2) return;
  if (object->kind == UK_GROUP && !udb.isFavObject(object)) return;
  // Held: leaving the recents may drop the last reference to it.
  RefPtr<UserObject> added(object);
  if (object->kind == UK_LISTING) {
    const map_obj_t* mapObject = static_cast<UserListing*>(object)->mapObject();
    if (!mapObject) return;
    for (const RefPtr<UserObject>& entry : recents->children()) {
      if (entry->kind != UK_LISTING) continue;
      const map_obj_t* other = static_cast<UserListing*>(entry.get())->mapObject();
      // Listings are matched by their map object, because the same feature can come back as a new
      // UserListing; comparing pointers would fill the recents with duplicates.
      if (!other || !MapObjectsEqual(other, mapObject)) continue;
      // The copy keeps the entry alive and usable after removal has changed the list that the loop
      // variable refers to. The method then returns, since the loop must not continue and one
      // entry was swapped for one.
      RefPtr<UserObject> replaced = entry;
      udb.removeObjectFromGroup(replaced.get(), recents);
      // A failure is said by the facade; the recents then go without it.
      static_cast<void>(udb.addObjectToGroup(object, recents));
      return;
    }
  }
  const auto& children = recents->children();
  if (std::none_of(children.begin(), children.end(),
                   [object](const RefPtr<UserObject>& entry) { return entry.get() == object; })) {
    // A failure is said by the facade; the recents then go without it.
    static_cast<void>(udb.addObjectToGroup(object, recents));
  } else {
    // An entry already present is taken out and added again, which makes it the newest, and the
    // group is then stored. checkRecents relies on this order, as it drops from the front.
    recents->RemoveChild(object);
    recents->AddChild(object);
    udb.updateObject(recents);
  }
  checkRecents();
}

void ObjectsOnMap::forgetEmptyTrack(UserObject* object) {
  // A new track goes into the recents when it is shown, before it records anything: left
  // empty, its row would name a track no screen can show or delete, one for every press
  // of the Track button.
  if (!object || object->kind != UK_TRACK) return;
  auto* track = static_cast<UserTrack*>(object);
  // Until its auxiliary data is loaded a track may merely look empty, so it is kept. One waypoint
  // is enough to keep it as well.
  if (!track->IsAuxLoaded() || !track->waypoints().empty()) return;
  for (const RefPtr<UserPathSegment>& segment : track->segments()) {
    // Points or children in a single segment make the track worth keeping; a track with nothing
    // but empty segments still counts as empty.
    if (!segment->points.empty() || !segment->children().empty()) return;
  }
  UDBHelper& udb = UDBHelper::sharedHelper();
  // A saved track stays even if it is empty.
  if (udb.isFavObject(object)) return;
  UserGroup* recents = udb.recents();
  if (recents && HasChild(recents, object)) udb.removeObjectFromGroup(object, recents);
}

void ObjectsOnMap::checkRecents() {
  UserGroup* recents = UDBHelper::sharedHelper().recents();
  // This guard also makes the subtraction below valid, as the list is longer than kMaxRecents from
  // here on.
  if (!recents || recents->children().size() <= kMaxRecents) return;
  const auto& children = recents->children();
  // With three entries too many, the first three are taken. They are copied out with references,
  // so removing them from the group does not disturb the list being passed.
  std::vector<RefPtr<UserObject>> oldest(children.begin(), children.end() - kMaxRecents);
  UDBHelper::sharedHelper().removeObjectsFromGroup(oldest, recents);
}

// ---- Classifications.

bool ObjectsOnMap::isPointObject(const UserObject* object) const {
  // A place is a point when it is a city, since regions and larger places cover an area; a listing
  // is one when its map object has kind 0.
  if (!object) return false;
  switch (object->kind) {
    case UK_PIN:
      return true;
    case UK_PDB_PLACE: {
      const PDBPlace* place = static_cast<const UserPDBPlace*>(object)->place.ref;
      return place && place->type == PDBPlace::kCity;
    }
    case UK_LISTING: {
      const map_obj_t* mapObject = static_cast<const UserListing*>(object)->mapObject();
      return mapObject && MapObjectKind(mapObject) == 0;
    }
    default:
      return false;
  }
}

bool ObjectsOnMap::isWaypointNavObject(const UserObject* object) const {
  // Without a current location there is nowhere to navigate from, so the answer is false for each
  // kind.
  if (!object || !OVLocationManager::sharedManager()->currentLocation()) return false;
  if (object->kind == UK_PIN) {
    const int32_t type = static_cast<const UserPin*>(object)->pinType;
    // A track's waypoint qualifies whatever the setting says, while movable points and track
    // markers are ruled out before the setting is read.
    if (type == UserPin::kTrackWaypoint) return true;
    if (type == UserPin::kMovablePoint || type == UserPin::kTrackMarker) return false;
  }
  // Other pins and point listings depend on the automatic waypoints setting. Cities pass
  // isPointObject and so have to be excluded by kind.
  return SettingsManager::sharedManager()->autoWaypoints() && isPointObject(object) && object->kind != UK_PDB_PLACE;
}
