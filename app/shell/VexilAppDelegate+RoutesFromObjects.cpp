/*
 * Turns map objects into track waypoints and route points, starts new tracks and routes with the
 * user's settings, and reports on recording and navigation. Added objects are never attached
 * themselves: a new pin is made at their location, joined to the track or route, and then sent for
 * an address and a place update. Routes also have their colours reset and their data fetched as
 * points arrive. The navigation menu combines these steps, either extending the active route or
 * replacing it with a new one. The delegate's methods at the end forward here and mostly fall back
 * to null, false or no action when the component is absent.
 */
#include "app/shell/VexilAppDelegate+RoutesFromObjects.h"

#include <cmath>
#include <utility>

#include "app/UDB/UDBHelper.h"
#include "app/UDB/UserPath.h"
#include "app/UDB/UserPin.h"
#include "app/base/DAVived.h"
#include "app/base/DeviceIdiom.h"
#include "app/base/Localization.h"
#include "app/mapscreen/CoreMapViewController.h"
#include "app/objects/TextBuffer.h"
#include "app/objects/UserObjectDescription.h"
#include "app/routing/OVLocationManager.h"
#include "app/routing/RouteHelper.h"
#include "app/routing/RouteNavigator.h"
#include "app/routing/TrackRecorder.h"
#include "app/search/OVGeocoder.h"
#include "app/search/PDBHelper.h"
#include "app/shell/VexilAppDelegate+ObjectActions.h"
#include "app/shell/VexilAppDelegate+ObjectsOnMap.h"
#include "app/shell/VexilAppDelegate.h"
#include "app/settings/AppServices.h"
#include "app/settings/SettingsManager.h"
#include "mapview/MapView.h"
#include "platform/ns/ReferenceTime.h"
#include "platform/ui/AlertController.h"

namespace {

constexpr const char* kTooClosePrompt = "Route.TooClosePrompt";

void UpdatePlace(UserObject* object) {
  if (PDBHelper* places = PDBHelper::sharedHelper()) places->updateAssociatedPDBForObject(object);
}

// Pass true when the object has moved and its current address no longer fits, false for a pin that
// was just made in place.
void AskAddress(UserObject* object, bool invalidate) {
  OVGeocoder::sharedGeocoder()->reverseGeocodeObjectInvalidateCurrentAddress(object, invalidate);
}

// A world coordinate reduced into the 2^32 units of the grid.
uint32_t OnGrid(double coordinate) {
  constexpr double kGrid = 4294967296.0;
  // Taking away whole turns of the grid also brings negative values into range: -1 becomes
  // 4294967295, and 4294967301 becomes 5.
  const double reduced = coordinate - std::floor(coordinate / kGrid) * kGrid;
  // A tiny negative such as -1e-10 rounds up to exactly 2^32 in the subtraction. That does not fit
  // in 32 bits, and on a grid that wraps it is the same place as 0.
  return reduced >= kGrid ? 0 : static_cast<uint32_t>(reduced);
}

}  // namespace

RoutesFromObjects::RoutesFromObjects(ObjectsOnMap& objects, ObjectsOnMapScreen& screen, Hooks hooks)
    : objects_(objects), screen_(screen), hooks_(std::move(hooks)) {}

RoutesFromObjects::~RoutesFromObjects() = default;

// An unnamed pin gives an empty name, so the new point stays unnamed too instead of taking a
// description as its name. Other objects give the first line of their description, copied out
// because the buffer is local.
std::string RoutesFromObjects::waypointName(UserObject* object) {
  if (!object || (object->kind == UK_PIN && object->name.empty())) return {};
  TextBuffer name;
  DescribeUserObject(object, &name, nullptr, 0);
  KeepFirstLine(name);
  return std::string(View(name));
}

// ---- Tracks.

UserTrack* RoutesFromObjects::startTrack() {
  // The track is returned as a raw pointer that nothing here holds on to; the caller should put it
  // in a RefPtr at once, as addWaypointToTrackCompletion does.
  auto* track = new UserTrack;
  track->InitIdentity(true);
  const auto settings = SettingsManager::sharedManager();
  track->color = settings->trackColor();
  track->hidden = settings->trackAutoHidden();
  return track;
}

void RoutesFromObjects::addObjectToTrack(UserObject* object, UserTrack* track) {
  if (!object || !track) return;
  RefPtr<UserPin> pin(CreateUserPin(UserPin::kTrackWaypoint, object->Location(), waypointName(object)));
  track->AddWaypoint(pin.get());
  // The pin is shown by itself only when its track is the active one.
  if (screen_.controller().activeTrack() == track) objects_.showObjectOnMap(pin.get());
  UpdatePlace(pin.get());
  AskAddress(pin.get(), false);
  if (MapView* view = screen_.controller().mapView()) view->setNeedsDisplay();
}

// The completion, if given, is called on every path: false for a null object, true once the active
// track has taken the waypoint, and otherwise with the result of showing a new track.
void RoutesFromObjects::addWaypointToTrackCompletion(RefPtr<UserObject> object, std::function<void(bool)> completion) {
  if (!object) {
    if (completion) completion(false);
    return;
  }
  if (auto* active = static_cast<UserTrack*>(screen_.controller().activeTrack())) {
    addObjectToTrack(object.get(), active);
    if (completion) completion(true);
    return;
  }
  RefPtr<UserTrack> track(startTrack());
  std::weak_ptr<int> alive = alive_;
  // The new track is shown first and gets its waypoint only if that succeeded. The callback holds
  // references to both track and object, since it may run after this method has returned.
  objects_.showObjectCompletion(track, [this, alive, track, object, completion = std::move(completion)](bool shown) {
    if (shown && !alive.expired()) addObjectToTrack(object.get(), track.get());
    if (completion) completion(shown);
  });
}

void RoutesFromObjects::resetTrackColors(UserTrack* track) {
  if (!track) return;
  const auto& waypoints = track->waypoints();
  for (size_t i = 0; i < waypoints.size(); ++i) {
    // The first test wins, so a single waypoint gets the first colour. Two get first and last, and
    // four get first, middle, middle, last.
    waypoints[i]->color = i == 0                      ? kFirstWaypointColor
                          : i + 1 == waypoints.size() ? kLastWaypointColor
                                                      : kMiddleWaypointColor;
  }
}

// ---- Routes.

UserRoute* RoutesFromObjects::startRoute() {
  auto* route = new UserRoute;
  route->InitIdentity(true);
  const auto settings = SettingsManager::sharedManager();
  route->options = settings->defaultTransportationOptions<TransportOptions>();
  // Segments carry options of their own, so those the new route already has must be given the
  // defaults as well.
  for (const auto& segment : route->segments()) static_cast<UserRouteSegment*>(segment.get())->options = route->options;
  route->color = settings->routeColor();
  route->hidden = settings->routeAutoHidden();
  return route;
}

// Returns false, leaving the route unchanged, for a null argument or a point too near the route's
// end. Otherwise the point is appended, the route is stored and added to the recents, and the
// result is true.
bool RoutesFromObjects::addObjectToRoute(UserObject* object, UserRoute* route) {
  if (!object || !route) return false;
  const Vec2Ci location = object->Location();
  if (const auto& points = route->controlPoints(); !points.empty()) {
    // Only the last point is compared, so a route may come back to an earlier place. The
    // conversion to double comes before the subtraction so that a difference such as 10 - 12 stays
    // -2 and cannot wrap. Offsets of 3 and 4 give a distance of 5 grid units.
    const Vec2Ci last = points.back()->Location();
    const double dx = double(location.x) - double(last.x), dy = double(location.y) - double(last.y);
    if (std::sqrt(dx * dx + dy * dy) < kMinDestinationDistance) {
      sharedAppDelegate().presentLocalizedWarningMessage(kTooClosePrompt);
      return false;
    }
  }
  RefPtr<UserPin> pin(CreateUserPin(UserPin::kRouteControlPoint, location, waypointName(object)));
  // A pin passes its icon on to the new point; objects of other kinds have none to give.
  if (object->kind == UK_PIN) pin->icon = static_cast<UserPin*>(object)->icon;
  UserRouteSegment* segment = route->AppendDestination(pin.get(), nullptr);
  std::shared_ptr<RouteHelper> routes = RouteHelper::sharedHelper();
  routes->resetRouteColors(route);
  // A single point has nothing to connect. From the second on, only the new segment is fetched, so
  // the data of the earlier ones is kept, and the route is shown again with its new shape.
  if (route->controlPoints().size() >= 2) {
    if (segment) routes->fetchRouteDataForSegment(segment);
    objects_.reshowObject(route);
  }
  AskAddress(pin.get(), false);
  UpdatePlace(pin.get());
  UDBHelper::sharedHelper().updateObject(route);
  objects_.addRecent(route);
  return true;
}

void RoutesFromObjects::addCurrentLocationToRoute(UserRoute* route) {
  if (!route) return;
  // A placeholder at 0,0 with its own pin type. It takes its place in the route at once, so points
  // added next follow it, and it is filled in when a fix arrives.
  RefPtr<UserPin> pin(CreateUserPin(UserPin::kCurrentLocation, {0, 0}, ""));
  route->AppendDestination(pin.get(), nullptr);
  RouteHelper::sharedHelper()->resetRouteColors(route);
  // The task holds the pin alone, neither the route nor this object, so it can still run after
  // either is gone. The route is found again through the pin's parents, and all of its data is
  // fetched, because segments requested earlier may have started from the placeholder.
  OVLocationManager::sharedManager()->addTask([pin](const loc::LocationPtr&, Vec2Cd position) {
    // A name given while waiting for the fix is kept; only an empty one is replaced by the prefix
    // and the time.
    if (pin->name.empty()) {
      const std::string when = DAVived::stringForTimestamp(CurrentReferenceTime()).value_or("");
      pin->setName((LocalizedString("LocationPrefix") + " " + when).c_str());
    }
    pin->location = {OnGrid(position.x), OnGrid(position.y)};
    pin->pinType = UserPin::kRouteControlPoint;
    // The location has just changed, so an address found for the placeholder must be discarded.
    AskAddress(pin.get(), true);
    UpdatePlace(pin.get());
    // The route the point still belongs to, if it was not taken out meanwhile.
    if (auto* owner = static_cast<UserRoute*>(FirstParentOfKind(pin.get(), UK_ROUTE)))
      RouteHelper::sharedHelper()->fetchRouteDataForRoute(owner);
  });
  UDBHelper::sharedHelper().updateObject(route);
}

// ---- The quick navigation menu.

void RoutesFromObjects::closeCurrentScreen() {
  // On tablets the screen sits in the sidebar and is popped through a hook that may be unset;
  // elsewhere it is a modal screen.
  if (IsPadDevice()) {
    if (hooks_.popSidebarScreen) hooks_.popSidebarScreen();
  } else {
    sharedAppDelegate().closeModalViewController();
  }
}

// Offers to extend the active route, if there is one, or to start a new route to or from the
// object. The actions hold references to the object, so it lives as long as the sheet can still
// call them.
void RoutesFromObjects::showNavToObjectAlert(RefPtr<UserObject> object) {
  if (!object) return;
  auto sheet = ui::AlertController::create("", "", ui::AlertControllerStyle::ActionSheet);
  std::weak_ptr<int> alive = alive_;
  if (screen_.controller().activeRoute()) {
    sheet->addAction(ui::AlertAction::create(LocalizedString("QuickNav.ActiveRoute"), ui::AlertActionStyle::Default,
                                             [this, alive, object](ui::AlertAction&) {
                                               if (alive.expired()) return;
                                               // The route active when the choice is made: it may have changed while
                                               // the menu was up.
                                               RefPtr<UserObject> route(screen_.controller().activeRoute());
                                               // The route is already held by a reference here, so
                                               // closing the screen cannot release it before the
                                               // object is added.
                                               closeCurrentScreen();
                                               if (route)
                                                 addObjectToRoute(object.get(), static_cast<UserRoute*>(route.get()));
                                             }));
  }
  // Makes the handler for either direction: true puts the current location first and the object at
  // the end, false makes the object the starting point.
  auto nav = [this, alive, object](bool fromCurrentLocation) {
    return [this, alive, object, fromCurrentLocation](ui::AlertAction&) {
      if (!alive.expired()) navWithObjectFromCurrentLocation(object, fromCurrentLocation);
    };
  };
  sheet->addAction(
      ui::AlertAction::create(LocalizedString("QuickNav.RouteToHere"), ui::AlertActionStyle::Default, nav(true)));
  sheet->addAction(
      ui::AlertAction::create(LocalizedString("QuickNav.RouteFromHere"), ui::AlertActionStyle::Default, nav(false)));
  sheet->addAction(ui::AlertAction::create(LocalizedString("Cancel"), ui::AlertActionStyle::Cancel));
  sharedAppDelegate().presentModalViewControllerAnimatedCompletion(sheet, true, nullptr);
}

void RoutesFromObjects::navWithObjectFromCurrentLocation(RefPtr<UserObject> object, bool fromCurrentLocation) {
  if (!object) return;
  CoreMapViewController& map = screen_.controller();
  // Held by a reference because the route is still needed after the screens close, when it is
  // hidden.
  RefPtr<UserObject> active(map.activeRoute());
  if (IsPadDevice()) {
    // Differs from closeCurrentScreen: on tablets the sidebar screen is popped only when a route
    // was active.
    if (active && hooks_.popSidebarScreen) hooks_.popSidebarScreen();
  } else {
    sharedAppDelegate().closeModalViewController();
  }
  if (active) objects_.hideObjectOnMap(active);
  RefPtr<UserRoute> route(startRoute());
  // Order decides direction: the current location must be appended before the object to become the
  // start. Without it the route holds just the object and waits for a destination.
  if (fromCurrentLocation) addCurrentLocationToRoute(route.get());
  addObjectToRoute(object.get(), route.get());
  objects_.showObjectOnMap(route.get());
}

// ---- The map screen's recording and navigation.

UserTrack* RoutesFromObjects::recordingTrack() {
  const auto& recorder = screen_.controller().recorder();
  return recorder ? recorder->track() : nullptr;
}

bool RoutesFromObjects::recordingActive() {
  const auto& recorder = screen_.controller().recorder();
  // A recorder with no current segment does not count as active, so recordingTrack may return a
  // track while this is false.
  return recorder && recorder->currentSegment();
}

void RoutesFromObjects::toggleTrackRecording() { screen_.setRecordingActive(!recordingActive()); }

UserRoute* RoutesFromObjects::navigatingRoute() {
  const auto& navigator = screen_.controller().navigator();
  return navigator ? navigator->route() : nullptr;
}

// Asks only whether a navigator exists, without looking at its route.
bool RoutesFromObjects::navigationActive() { return screen_.controller().navigator() != nullptr; }

// ---- The delegate's forwarding.

UserObject* VexilAppDelegate::startTrack() { return routesFromObjects_ ? routesFromObjects_->startTrack() : nullptr; }

UserRoute* VexilAppDelegate::startRoute() { return routesFromObjects_ ? routesFromObjects_->startRoute() : nullptr; }

void VexilAppDelegate::addObjectToTrack(UserObject* object, UserTrack* track) {
  if (routesFromObjects_) routesFromObjects_->addObjectToTrack(object, track);
}

void VexilAppDelegate::addWaypointToTrackCompletion(UserObject* object, std::function<void(bool)> completion) {
  if (routesFromObjects_) {
    // The raw pointer is wrapped here because the object must outlive this call if a new track has
    // to be shown first.
    routesFromObjects_->addWaypointToTrackCompletion(RefPtr<UserObject>(object), std::move(completion));
  } else if (completion) {
    // Without the component the caller still gets its answer, so it is not left waiting.
    completion(false);
  }
}

// Needs no component, since the colouring is static and uses only the track.
void VexilAppDelegate::resetTrackColors(UserTrack* track) { RoutesFromObjects::resetTrackColors(track); }

void VexilAppDelegate::addObjectToRoute(UserObject* object, UserRoute* route) {
  // The result is dropped: a caller here is not told that a point was refused, though the user
  // sees the warning for one too close.
  if (routesFromObjects_) routesFromObjects_->addObjectToRoute(object, route);
}

void VexilAppDelegate::addCurrentLocationToRoute(UserRoute* route) {
  if (routesFromObjects_) routesFromObjects_->addCurrentLocationToRoute(route);
}

void VexilAppDelegate::showNavToObjectAlertFromViewController(UserObject* object, ViewControllerPtr) {
  if (routesFromObjects_) routesFromObjects_->showNavToObjectAlert(RefPtr<UserObject>(object));
}

void VexilAppDelegate::navWithObjectFromCurrentLocation(UserObject* object, bool fromCurrentLocation) {
  if (routesFromObjects_)
    routesFromObjects_->navWithObjectFromCurrentLocation(RefPtr<UserObject>(object), fromCurrentLocation);
}

UserTrack* VexilAppDelegate::recordingTrack() {
  return routesFromObjects_ ? routesFromObjects_->recordingTrack() : nullptr;
}

bool VexilAppDelegate::recordingActive() { return routesFromObjects_ && routesFromObjects_->recordingActive(); }

void VexilAppDelegate::toggleTrackRecording() {
  if (routesFromObjects_) routesFromObjects_->toggleTrackRecording();
}

UserRoute* VexilAppDelegate::navigatingRoute() {
  return routesFromObjects_ ? routesFromObjects_->navigatingRoute() : nullptr;
}

bool VexilAppDelegate::navigationActive() { return routesFromObjects_ && routesFromObjects_->navigationActive(); }
