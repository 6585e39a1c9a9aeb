// What the delegate does with an object the user acted on over the map: the follow-up of
// a dragged pin.
#include <string>

#include "app/UDB/UDBHelper.h"
#include "app/UDB/UserObject.h"
#include "app/UDB/UserPath.h"
#include "app/UDB/UserPin.h"
#include "app/base/DAVived.h"
#include "app/routing/RouteHelper.h"
#include "app/search/OVGeocoder.h"
#include "app/search/PDBHelper.h"
#include "app/shell/VexilAppDelegate+ObjectsOnMap.h"
#include "app/shell/VexilAppDelegate.h"

namespace {

constexpr const char* kPinCreateHint = "Hint.PinCreate";

UserObject* FirstParentOfKind(const UserObject* object, UserObjectKind kind) {
  for (UserObject* parent : object->parents())
    if (parent->kind == kind) return parent;
  return nullptr;
}

void UpdatePlace(UserObject* object) {
  if (PDBHelper* places = PDBHelper::sharedHelper()) places->updateAssociatedPDBForObject(object);
}

void AskAddressAgain(UserObject* object) {
  OVGeocoder::sharedGeocoder()->reverseGeocodeObjectInvalidateCurrentAddress(object, true);
}

}  // namespace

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
      UDBHelper::sharedHelper().updateObject(pin);
      if (IsStandalonePin(pin)) presentLocalizedHintMessage(kPinCreateHint);
      break;
  }
  redrawMap();
}
