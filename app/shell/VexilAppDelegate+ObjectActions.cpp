// What the delegate does with an object the user acted on: the questions before a
// deletion and after a new pin, renaming, the follow-up of a dragged pin, the retry of
// what was left unfetched offline and the city at the map centre.
#include "app/shell/VexilAppDelegate+ObjectActions.h"

#include <string>
#include <utility>
#include <vector>

#include "app/UDB/UDBHelper.h"
#include "app/UDB/UserListing.h"
#include "app/UDB/UserObject.h"
#include "app/UDB/UserPath.h"
#include "app/UDB/UserPin.h"
#include "app/base/DAVived.h"
#include "app/base/Localization.h"
#include "app/base/LocalizedMessage.h"
#include "app/base/String+NSStringExtras.h"
#include "app/objects/UserObjectDescription.h"
#include "app/routing/RouteHelper.h"
#include "app/search/OVGeocoder.h"
#include "app/search/PDBHelper.h"
#include "app/shell/VexilAppDelegate+ObjectsOnMap.h"
#include "app/shell/VexilAppDelegate.h"
#include "app/settings/AppServices.h"
#include "mapview/MapView.h"
#include "platform/dispatch/Queue.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/TextField.h"

using namespace std::string_view_literals;

namespace {

// Used only by pinLocationChanged, for a pin whose type has no case of its own there and which
// IsStandalonePin accepts.
constexpr const char* kPinCreateHint = "Hint.PinCreate";
// Names an object keeps while the user has not named it; renaming to one of them would
// freeze a label that should follow the language.
constexpr const char* kDefaultLabels[] = {"PlaceInfo.NewPinLabel", "PlaceInfo.NewRoutePinLabel",
                                          "Route.ControlPointLabel", "PlaceInfo.NewTrackWaypointLabel"};

// The shared helper can be null. The associated place is then not refreshed, and the callers still
// go on to their remaining steps.
void UpdatePlace(UserObject* object) {
  if (PDBHelper* places = PDBHelper::sharedHelper()) places->updateAssociatedPDBForObject(object);
}

// For a pin that has moved: the address it carries belongs to the old spot, so the request also
// invalidates it instead of leaving it beside the new location.
void AskAddressAgain(UserObject* object) {
  OVGeocoder::sharedGeocoder()->reverseGeocodeObjectInvalidateCurrentAddress(object, true);
}

// The text is copied out of the local buffer before that buffer goes away, so callers can keep it
// for a title or a placeholder.
std::string DisplayName(const UserObject* object) {
  TextBuffer name;
  DescribeUserObject(object, &name, nullptr, 0);
  return std::string(View(name));
}

}  // namespace

// Looks at direct parents only. To get from a movable point to its route, pinLocationChanged calls
// it twice, first for the segment and then for the segment's route. Callers cast the result by the
// kind they asked for, so the kind test is what makes those casts valid.
UserObject* FirstParentOfKind(const UserObject* object, UserObjectKind kind) {
  if (!object) return nullptr;
  for (UserObject* parent : object->parents())
    if (parent->kind == kind) return parent;
  return nullptr;
}

// ---- The component.

ObjectActions::ObjectActions(ObjectsOnMap* objects, Hooks hooks) : objects_(objects), hooks_(std::move(hooks)) {}

ObjectActions::~ObjectActions() = default;

// Builds one action sheet, with two destructive choices for a group that has members and one for
// anything else. A null object returns at once and the completion is not called. The button
// handlers share ownership of the object, so it lives for as long as the sheet can still be
// answered.
void ObjectActions::confirmDeleteObjectCompletion(RefPtr<UserObject> object, std::function<void(bool)> completion) {
  if (!object) return;
  // Held weakly on purpose: a shared copy inside the closures would keep the token alive, so it
  // would never expire and the handler's check would pass after the component is gone.
  std::weak_ptr<int> alive = alive_;
  // Hides the object, then removes it the chosen way and reports.
  auto removal = [this, alive, object, completion](std::function<void()> remove) {
    // This is the handler one button runs. It tests the token before reading any member, and hides
    // the object while it still exists in the database. The completion comes last, so the caller
    // sees both steps done.
    return [this, alive, object, completion, remove = std::move(remove)](ui::AlertAction&) {
      if (alive.expired()) return;
      if (objects_) objects_->hideObjectOnMap(object);
      remove();
      if (completion) completion(true);
    };
  };
  UDBHelper& udb = UDBHelper::sharedHelper();
  const std::string name = DisplayName(object.get());
  std::shared_ptr<ui::AlertController> sheet;
  if (object->kind == UK_GROUP) {
    // The two group removals capture this raw pointer. It stays valid because the handler around
    // them also holds the object's RefPtr.
    auto* group = static_cast<UserGroup*>(object.get());
    const size_t members = group->children().size();
    if (members == 0) {
      if (objects_) objects_->hideObjectOnMap(object);
      udb.deleteObject(object);
      // Posted to the main queue so the caller hears it after this call has returned, as with an
      // answer from a sheet. The closure holds only the completion, so it needs no check that the
      // component is alive.
      if (completion) dispatch::async(dispatch::mainQueue(), [completion] { completion(true); });
      return;
    }
    sheet = ui::AlertController::create(
        LocalizedMessage("DeleteGroupMenu.Title", {name, int64_t(members)}), "",
        ui::AlertControllerStyle::ActionSheet);
    // Both group buttons make the same call and differ only in its flag: true takes the members
    // along, false removes the group and leaves them.
    sheet->addAction(
        ui::AlertAction::create(LocalizedString("DeleteGroupMenu.DeleteItems"), ui::AlertActionStyle::Destructive,
                                removal([group] { UDBHelper::sharedHelper().deleteGroupAndMembers(group, true); })));
    sheet->addAction(
        ui::AlertAction::create(LocalizedString("DeleteGroupMenu.RemoveGroupOnly"), ui::AlertActionStyle::Destructive,
                                removal([group] { UDBHelper::sharedHelper().deleteGroupAndMembers(group, false); })));
  } else {
    // A listing differs in its wording only, with its own title and Remove instead of Delete.
    // Either way the same deleteObject runs.
    const bool listing = object->kind == UK_LISTING;
    sheet = ui::AlertController::create(
        stringWithArgString(LocalizedString(listing ? "DeletePOIMenu.Title" : "DeleteObjectMenu.Title"), "%@"sv, name),
        "", ui::AlertControllerStyle::ActionSheet);
    sheet->addAction(ui::AlertAction::create(LocalizedString(listing ? "Remove" : "Delete"),
                                             ui::AlertActionStyle::Destructive,
                                             removal([object] { UDBHelper::sharedHelper().deleteObject(object); })));
  }
  sheet->addAction(ui::AlertAction::create(LocalizedString("Cancel"), ui::AlertActionStyle::Cancel));
  sharedAppDelegate().presentModalViewControllerAnimatedCompletion(sheet, true, nullptr);
}

// Nothing is written until one of the two save buttons is tapped. Their handlers share ownership
// of the pin, so it outlives the caller's reference while the alert is open.
void ObjectActions::savePinWithCustomizationPrompt(RefPtr<UserObject> pin) {
  if (!pin) return;
  auto alert = ui::AlertController::create(LocalizedString("CreatePin.SaveTitle"), "", ui::AlertControllerStyle::Alert);
  const std::string placeholder = DisplayName(pin.get());
  alert->addTextFieldWithConfigurationHandler([&placeholder](ui::TextField& field) {
    field.setReturnKeyType(ui::ReturnKeyType::Done);
    // The current display name is shown as a placeholder, not filled in as text, so an untouched
    // field reads as empty and the handler can tell that no name was given.
    field.setPlaceholder(placeholder);
  });
  std::weak_ptr<int> alive = alive_;
  // The alert owns its actions and the actions own their handlers. A strong pointer back to the
  // alert would close that circle and the alert would never be freed.
  std::weak_ptr<ui::AlertController> weakAlert = alert;
  // Makes the handler for either save button. They differ only in openDetails, which decides
  // whether the detail screens follow a successful save.
  auto save = [this, alive, pin, weakAlert](bool openDetails) {
    return [this, alive, pin, weakAlert, openDetails](ui::AlertAction&) {
      if (alive.expired()) return;
      auto shown = weakAlert.lock();
      // An alert that is gone or has no field counts as empty text, the same as a user who typed
      // nothing.
      const std::string text = shown && !shown->textFields().empty() ? shown->textFields().front()->text() : "";
      // Empty text must not be set: the pin then stays unnamed and goes on showing its default
      // label.
      if (!text.empty()) pin->setName(text.c_str());
      // Not saved, the pin stays as it was and the facade's alert says why.
      if (!UDBHelper::sharedHelper().saveObject(pin.get())) return;
      if (openDetails && hooks_.showInfoViewController) hooks_.showInfoViewController();
    };
  };
  alert->addAction(ui::AlertAction::create(LocalizedString("CreatePin.CustomizeButtonLabel"),
                                           ui::AlertActionStyle::Default, save(true)));
  alert->addAction(ui::AlertAction::create(LocalizedString("CreatePin.SaveButtonLabel"), ui::AlertActionStyle::Default,
                                           save(false)));
  alert->addAction(ui::AlertAction::create(LocalizedString("Cancel"), ui::AlertActionStyle::Cancel));
  sharedAppDelegate().presentModalViewControllerAnimatedCompletion(alert, true, nullptr);
}

// The text is trimmed before the comparison, so a default label typed with spaces around it is
// still recognised, and " Home " is stored as "Home". The labels are compared in the current
// language. A match returns before anything is set or written.
void ObjectActions::editObjectWithName(UserObject* object, const std::string& text) {
  if (!object) return;
  const std::string name = trim(text);
  for (const char* label : kDefaultLabels)
    if (name == LocalizedString(label)) return;
  object->setName(name.c_str());
  UDBHelper::sharedHelper().updateObject(object);
}

// Offline it returns before both parts, so addresses are not requested either. Online, a missing
// waiting group skips only the segments.
void ObjectActions::fetchUnfinishedNetworkedContentForUserData() {
  if (!sharedAppDelegate().hasNetworkConnection()) return;
  UDBHelper& udb = UDBHelper::sharedHelper();
  if (UserGroup* waiting = udb.routeSegsNeedingFetch()) {
    // Held: leaving the group may free a segment, and fetching changes the group.
    const std::vector<RefPtr<UserObject>> segments = waiting->children();
    for (auto it = segments.rbegin(); it != segments.rend(); ++it) {
      UserObject* segment = it->get();
      // The group may hold other kinds; this test is what allows the cast to UserRouteSegment
      // below.
      if (segment->kind != UK_ROUTE_SEG) continue;
      // The group alone holds a segment whose route was deleted.
      if (segment->parents().size() <= 1) {
        // The waiting group counts as a parent itself. A size of 1 therefore means no route holds
        // the segment any more, while a segment still in its route has 2 and is fetched below. The
        // copied list keeps the segment alive after the group lets it go.
        udb.removeObjectFromGroup(segment, waiting);
      } else {
        RouteHelper::sharedHelper()->fetchRouteDataForSegment(static_cast<UserRouteSegment*>(segment));
      }
    }
  }
  OVGeocoder::sharedGeocoder()->fetchAddresses();
}

// PlaceOfPoint gives a plain pointer into the places tree, so the result always carries the tree
// beside it. Without a map centre the tree is still returned, with a null place.
PDBPlaceRef ObjectActions::getCurrentCity() {
  PDBHelper* places = PDBHelper::sharedHelper();
  std::shared_ptr<WorldPDBPlace> world = places ? places->world() : nullptr;
  if (!world) return {};
  const std::optional<Vec2Cd> center = hooks_.mapCenter ? hooks_.mapCenter() : std::nullopt;
  if (!center) return {nullptr, world};
  return {PDBHelper::PlaceOfPoint(world.get(), center->x, center->y), world};
}

// ---- The delegate's forwarding and its own.

void VexilAppDelegate::confirmDeleteObjectFromViewControllerCompletion(UserObject* object, ViewControllerPtr,
                                                                       std::function<void(bool)> completion) {
  // The view controller argument is not used: the component presents its sheet through
  // sharedAppDelegate().
  objectActions_->confirmDeleteObjectCompletion(RefPtr<UserObject>(object), std::move(completion));
}

void VexilAppDelegate::savePinWithCustomizationPrompt(UserObject* pin) {
  objectActions_->savePinWithCustomizationPrompt(RefPtr<UserObject>(pin));
}

void VexilAppDelegate::editObjectWithName(UserObject* object, const std::string& name) {
  objectActions_->editObjectWithName(object, name);
}

void VexilAppDelegate::fetchUnfinishedNetworkedContentForUserData() {
  objectActions_->fetchUnfinishedNetworkedContentForUserData();
}

std::shared_ptr<const PDBPlace> VexilAppDelegate::getCurrentCity() {
  PDBPlaceRef city = objectActions_->getCurrentCity();
  if (!city.ref) return nullptr;
  // The returned pointer aims at the city but shares ownership of the whole tree, so the caller
  // can keep the city without holding the tree separately.
  return std::shared_ptr<const PDBPlace>(city.world, city.ref);
}

void VexilAppDelegate::makeObjectActions() {
  // Made in the constructor, before anything holds the delegate: the hooks reach it
  // directly, and the delegate owns the component.
  ObjectActions::Hooks hooks;
  hooks.showInfoViewController = [this] { showInfoViewController(); };
  // The hook reads mapView_ at each call, so it can be installed before the map exists and starts
  // to answer once there is one.
  hooks.mapCenter = [this]() -> std::optional<Vec2Cd> {
    if (!mapView_) return std::nullopt;
    return mapView_->mapCenter();
  };
  objectActions_ = std::make_unique<ObjectActions>(objectsOnMap_.get(), std::move(hooks));
}

// Expects pin->location to hold the new position already. The elevation is read at the middle of
// the cell, so x 100 is sampled at 100.5, and it is set before the switch so that the branches
// that save the pin write it too.
void VexilAppDelegate::pinLocationChanged(UserObject* object) {
  if (!object || object->kind != UK_PIN) return;
  auto* pin = static_cast<UserPin*>(object);
  // The height of the cell the pin now stands on.
  pin->elevation =
      DAVived::elevationAtLocAllowApproximationCacheOnly({pin->location.x + 0.5, pin->location.y + 0.5}, false, false);
  std::shared_ptr<RouteHelper> routes = RouteHelper::sharedHelper();
  switch (pin->pinType) {
    case UserPin::kTrackMarker:
      UpdatePlace(pin);
      UDBHelper::sharedHelper().updateObject(pin);
      break;
    // The point shapes a single segment, so only that one is fetched again. The route is then
    // found through the segment and shown anew.
    case UserPin::kMovablePoint: {
      auto* segment = static_cast<UserRouteSegment*>(FirstParentOfKind(pin, UK_ROUTE_SEG));
      if (!segment) break;
      routes->fetchRouteDataForSegment(segment);
      if (UserObject* route = FirstParentOfKind(segment, UK_ROUTE); route && objectsOnMap_)
        objectsOnMap_->reshowObject(route);
      break;
    }
    case UserPin::kRouteControlPoint: {
      auto* route = static_cast<UserRoute*>(FirstParentOfKind(pin, UK_ROUTE));
      if (route) {
        // Leg i starts at point i and leg i - 1 ends there. With four points, moving point 2
        // fetches legs 2 and 1, while point 0 has no leg before it. The pin is matched by
        // identity, and one that is not found fetches no legs but still gets its place and address
        // refreshed.
        const auto& points = route->controlPoints();
        size_t index = 0;
        while (index < points.size() && points[index].get() != pin) ++index;
        if (index < points.size()) {
          // The legs on either side of the point go through it.
          if (UserRouteSegment* after = route->segmentAt(index)) routes->fetchRouteDataForSegment(after);
          if (index > 0)
            if (UserRouteSegment* before = route->segmentAt(index - 1)) routes->fetchRouteDataForSegment(before);
        }
      }
      UpdatePlace(pin);
      AskAddressAgain(pin);
      if (route && objectsOnMap_) objectsOnMap_->reshowObject(route);
      break;
    }
    default:
      UpdatePlace(pin);
      AskAddressAgain(pin);
      // Written after the place update, so the save includes what that changed on the pin.
      UDBHelper::sharedHelper().updateObject(pin);
      if (IsStandalonePin(pin)) presentLocalizedHintMessage(kPinCreateHint);
      break;
  }
  // Reached from each case, including a movable point that has no segment.
  redrawMap();
}
