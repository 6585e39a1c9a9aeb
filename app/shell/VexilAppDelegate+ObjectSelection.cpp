/*
 * Turns a picked object into the active one on the map: ObjectsOnMap judges it, the objects it
 * belongs to are shown first so that it lands on top of them, and the map view is moved to it. The
 * answer of the check may arrive later, so callbacks hold weak references and test them before
 * touching the component. The same stack of active objects feeds the detail screens, and on
 * tablets a detail screen leaving the sidebar takes its object off that stack. The delegate's
 * methods at the end forward here, and makeObjectComponents wires the hooks.
 */
#include "app/shell/VexilAppDelegate+ObjectSelection.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <string_view>
#include <utility>

#include "app/UDB/TransientUserObjects.h"
#include "app/UDB/UDBHelper.h"
#include "app/UDB/UserListing.h"
#include "app/UDB/UserPath.h"
#include "app/UDB/UserPin.h"
#include "app/base/DeviceIdiom.h"
#include "app/mapscreen/CoreMapViewController.h"
#include "app/objects/screens/DetailViewController.h"
#include "app/search/PDBPlace.h"
#include "app/search/ResultsManager.h"
#include "app/shell/MapScreenObjects.h"
#include "app/shell/VexilAppDelegate+MapHosting.h"
#include "app/shell/VexilAppDelegate+ObjectActions.h"
#include "app/shell/VexilAppDelegate+ObjectsOnMap.h"
#include "app/shell/VexilAppDelegate+Presentation.h"
#include "app/shell/VexilAppDelegate+RoutesFromObjects.h"
#include "app/shell/VexilAppDelegate.h"
#include "app/settings/AppServices.h"
#include "data/Features.h"
#include "data/MapObjects.h"
#include "data/MetadataSet.h"
#include "mapview/MapView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ViewController.h"

namespace {

constexpr const char* kEmptyGroupWarning = "Group.ShowEmptyWarning";

// A grid position as the map wants it: the centre of its unit.
Vec2Cd CellCenter(Vec2Ci point) { return {point.x + 0.5, point.y + 0.5}; }

// The value of the listing's "place" tag, read through its own schema; empty without one.
std::string_view PlaceTagValue(const map_obj_t* mapObject) {
  // A listing without a map object, features or schema falls through to the empty result, as a key
  // of 0 from FindKey counts as "no such tag".
  const feature_set_t* features = mapObject ? mapObject->features : nullptr;
  MetadataSet* schema = features ? FeatureSetSchema(features) : nullptr;
  const uint16_t key = schema ? schema->FindKey("place") : 0;
  if (!key) return {};
  for (uint8_t i = 0; i < features->count; ++i) {
    const feature_t& tag = features->tags[i];
    if (tag.key != key) continue;
    switch (schema->GetKeyType(key)) {
      case kKeyTypeEnum: {
        // An enum tag stores a code, which the schema turns into its name. The view does not copy
        // the characters, so it must not outlive their owner.
        const base::StringPiece name = schema->GetName(static_cast<uint16_t>(tag.value.code), key);
        return {name.data(), name.size()};
      }
      case kKeyTypeString:
        return tag.value.str ? std::string_view(tag.value.str) : std::string_view();
      default:
        return {};
    }
  }
  return {};
}

}  // namespace

ObjectSelection::ObjectSelection(ObjectsOnMap& objects, ObjectsOnMapScreen& screen, Hooks hooks)
    : objects_(objects), screen_(screen), hooks_(std::move(hooks)) {}

ObjectSelection::~ObjectSelection() = default;

// The check overwrites the reference it is given with the parent it judges. A copy goes in, so
// that a picked segment is still selected itself and not replaced by its route.
void ObjectSelection::selectObjectDismissModalCompletion(RefPtr<UserObject> object, bool dismissModal,
                                                         std::function<void(bool)> completion) {
  if (!object) {
    if (completion) completion(false);
    return;
  }
  RefPtr<UserObject> judged = object;
  std::weak_ptr<int> alive = alive_;
  objects_.canShowObjectCompletion(
      &judged, [this, alive, object, dismissModal, completion = std::move(completion)](bool allowed) {
        // The order matters: the alive test comes before the member call, since a question to the
        // user can delay the answer past the component's end. The completion is told false in that
        // case.
        const bool selected = allowed && !alive.expired() && selectObjectInternal(object.get(), dismissModal);
        if (completion) completion(selected);
      });
}

// Paths and groups are shown first and the map moves if that worked; instructions, pins, listings
// and places move the map first, so it stays moved even when the show fails. An empty group
// returns early and leaves the modal screen open.
bool ObjectSelection::selectObjectInternal(UserObject* object, bool dismissModal) {
  if (!object) return false;
  // Held: a show may pop the last other reference to an object of the chain.
  RefPtr<UserObject> held(object);
  CoreMapViewController& map = screen_.controller();
  if (MapView* view = map.mapView()) view->setCenterLocked(false);
  // Each show of a chain happens only when the one before it succeeded.
  auto show = [this](std::initializer_list<UserObject*> chain) {
    // A missing parent arrives as null and fails the chain at that link, so a segment without its
    // route is not shown alone.
    for (UserObject* link : chain)
      if (!link || !objects_.showObjectOnMap(link)) return false;
    return true;
  };
  auto move = [this, object] { moveMapToObjectAnimated(object, false); };
  bool shown = false;
  switch (static_cast<int32_t>(object->kind)) {
    case UK_GROUP:
      if (static_cast<UserGroup*>(object)->children().empty()) {
        sharedAppDelegate().presentLocalizedMessage(kEmptyGroupWarning);
        return false;
      }
      [[fallthrough]];
    case UK_ROUTE:
    case UK_TRACK:
      shown = show({object});
      if (shown) move();
      break;
    case UK_ROUTE_SEG:
      // Parents come first because of the stack ranks: a route has 2 and its segment 5, so the
      // segment stays on top. In the reverse order, showing the route would pop the segment.
      shown = show({FirstParentOfKind(object, UK_ROUTE), object});
      if (shown) move();
      break;
    case UK_TRACK_SEG:
      shown = show({FirstParentOfKind(object, UK_TRACK), object});
      if (shown) move();
      break;
    case UK_ROUTE_INST: {
      UserRouteSegment* segment = static_cast<UserRouteInstruction*>(object)->segment.get();
      // Without a segment there is no way up to the route, so nothing is shown and the map stays
      // put.
      if (!segment) break;
      move();
      // Three links with rising ranks, 2, 5 and 6, so no show displaces the one before it.
      shown = show({FirstParentOfKind(segment, UK_ROUTE), segment, object});
      break;
    }
    case UK_PIN:
      move();
      // What a pin is shown over depends on its type: a control point needs its route, a waypoint
      // its track, a marker both segment and track. Other pins stand alone.
      switch (static_cast<UserPin*>(object)->pinType) {
        case UserPin::kRouteControlPoint:
          shown = show({FirstParentOfKind(object, UK_ROUTE), object});
          break;
        case UserPin::kTrackWaypoint:
          shown = show({FirstParentOfKind(object, UK_TRACK), object});
          break;
        case UserPin::kTrackMarker:
          // The track is looked up from the segment, so a marker outside a track segment leaves
          // shown at false.
          if (UserObject* segment = FirstParentOfKind(object, UK_TRACK_SEG))
            shown = show({FirstParentOfKind(segment, UK_TRACK), segment, object});
          break;
        default:
          shown = show({object});
          break;
      }
      break;
    case UK_LISTING:
    case UK_PDB_PLACE:
      move();
      shown = show({object});
      break;
    default:
      // Destinations and the measuring tool are never selected.
      break;
  }
  // Reached after a failed show too; the early returns above are the cases that keep the modal
  // screen.
  if (dismissModal) sharedAppDelegate().closeModalViewController();
  return shown;
}

// The hook's schema serves as a readiness test, while the tag is read through the listing's own
// schema. A "place" of "town" gives 14 and "city" 12; other values, or no tag, give 16.
uint8_t ObjectSelection::listingZoom(UserObject* listing) {
  if (!hooks_.osmMetadata || !hooks_.osmMetadata()) return kPointZoom;
  const std::string_view place = PlaceTagValue(static_cast<UserListing*>(listing)->mapObject());
  if (place == "city") return kCityZoom;
  if (place == "town") return kTownZoom;
  return kPointZoom;
}

// Points go to a centre and a fixed zoom, everything else is fitted by its bounds. The animated
// flag counts for instructions and bounds; pins and point listings jump regardless.
void ObjectSelection::moveMapToObjectAnimated(UserObject* object, bool animated) {
  if (!object) return;
  const Bounds2Ci bounds = object->Bounds();
  // A minimum beyond the maximum marks an object without extent; fitting the view to such a box
  // would make no sense.
  if (bounds.min().x > bounds.max().x) return;
  MapView* view = screen_.controller().mapView();
  if (!view) return;
  view->setCenterLocked(false);
  // An instruction without a segment is not handled here and goes on to the fit by bounds.
  if (object->kind == UK_ROUTE_INST && static_cast<UserRouteInstruction*>(object)->segment) {
    view->moveMapToWithZoomLevelAnimated(CellCenter(object->Location()), kPointZoom, animated);
    return;
  }
  if (object->kind == UK_PIN) {
    view->moveMapToWithZoomLevelAnimated(CellCenter(object->Location()), kPointZoom, false);
    return;
  }
  if (object->kind == UK_LISTING) {
    const map_obj_t* mapObject = static_cast<UserListing*>(object)->mapObject();
    // Kind 0 is what isPointObject also takes as a point; listings of other kinds have an extent
    // and are fitted by it.
    if (mapObject && MapObjectKind(mapObject) == 0) {
      view->moveMapToWithZoomLevelAnimated(CellCenter(object->Location()), listingZoom(object), false);
      return;
    }
  }
  // The box covers the whole of its last units: its far corner is just short of the next.
  constexpr double kBelow = -std::numeric_limits<double>::infinity();
  // With units 3 to 9 on an axis the box runs from 3.0 to the last double below 10.0. A plain 10.0
  // would already lie in unit 10.
  const Bounds2Cd box{{{double(bounds.min().x), double(bounds.min().y)},
                       {std::nextafter(bounds.max().x + 1.0, kBelow), std::nextafter(bounds.max().y + 1.0, kBelow)}}};
  view->moveMapToBoundsAnimated(box, animated);
}

// A place opens a single screen of its own; other objects open one screen per stack entry that has
// one, in stack order, so going back leads from the object to its parent.
void ObjectSelection::showInfoViewController() {
  UserObject* active = objects_.activeObject();
  if (!active) return;
  // A group that is not saved has no detail screen to open.
  if (active->kind == UK_GROUP && !UDBHelper::sharedHelper().isFavObject(active)) return;
  if (!hooks_.presentInfoViewControllerStack) return;
  if (active->kind == UK_PDB_PLACE) {
    const PDBPlaceRef& place = static_cast<UserPDBPlace*>(active)->place;
    // The reference may be empty, so it is tested before the type is read. Continents and the
    // world open nothing.
    if (!place.ref || place.ref->type == PDBPlace::kContinent || place.ref->type == PDBPlace::kWorld) return;
    ViewControllerPtr screen = hooks_.placeViewController ? hooks_.placeViewController(place) : nullptr;
    if (screen) hooks_.presentInfoViewControllerStack({screen});
    return;
  }
  if (active->kind == kMeasureToolKind) return;
  if (active->kind == UK_PIN && static_cast<UserPin*>(active)->pinType == UserPin::kMovablePoint) return;
  std::vector<ViewControllerPtr> screens;
  if (hooks_.viewControllerForObject) {
    // Entries for which the hook answers null are left out, and with no screens left nothing is
    // presented.
    for (const RefPtr<UserObject>& entry : *screen_.controller().activeObjectStack())
      if (ViewControllerPtr screen = hooks_.viewControllerForObject(entry.get())) screens.push_back(std::move(screen));
  }
  if (!screens.empty()) hooks_.presentInfoViewControllerStack(screens);
}

// On a tablet the picking list stays open and the detail screen is pushed onto its navigation
// stack once the selection succeeded. Elsewhere the modal screen closes and nothing is pushed.
void ObjectSelection::viewControllerDidSelectSingleObject(ui::ViewController* screen, RefPtr<UserObject> object) {
  if (!object) return;
  auto* detail = dynamic_cast<DetailViewController*>(screen);
  // A detail screen that picks its own object must not push a second copy of itself.
  const bool showsIt = detail && detail->object() == object.get();
  const bool tablet = IsPadDevice();
  std::weak_ptr<ui::ViewController> picker;
  // Held weakly because the user can close the picking screen while the selection waits for an
  // answer; the push is then dropped.
  if (screen) picker = screen->weak_from_this();
  std::weak_ptr<int> alive = alive_;
  auto pushed = [this, alive, tablet, showsIt, picker, object](bool selected) {
    if (!tablet || showsIt || !selected || alive.expired()) return;
    std::shared_ptr<ui::ViewController> from = picker.lock();
    ui::NavigationController* navigation = from ? from->navigationController() : nullptr;
    if (!navigation || !hooks_.viewControllerForObject) return;
    if (ViewControllerPtr next = hooks_.viewControllerForObject(object.get()))
      navigation->pushViewController(std::move(next), true);
  };
  // On a tablet with a list as the picker this is false, since closing the modal could take away
  // the stack that the next screen is pushed onto.
  const bool dismissModal = !tablet || showsIt;
  if (hooks_.selectPick) {
    hooks_.selectPick(object.get(), dismissModal, std::move(pushed));
  } else {
    selectObjectDismissModalCompletion(object, dismissModal, std::move(pushed));
  }
}

// Acts when the screen was really popped and another detail screen is now on top. In the other
// cases the object stays on the map.
void ObjectSelection::detailViewControllerWillDisappearWithObject(const ViewControllerPtr& screen, UserObject* object) {
  if (!IsPadDevice() || !screen || !object) return;
  ui::NavigationController* navigation = screen->navigationController();
  if (!navigation) return;
  const std::vector<ViewControllerPtr> stack = navigation->viewControllers();
  // A screen still found in the stack was merely covered by a pushed one, so its object must
  // remain.
  if (stack.empty() || std::find(stack.begin(), stack.end(), screen) != stack.end()) return;
  if (!dynamic_cast<DetailViewController*>(stack.back().get())) return;
  if (!objects_.isActiveObject(object)) return;
  RefPtr<UserObject> held(object);
  std::vector<RefPtr<UserObject>>& active = *screen_.controller().activeObjectStack();
  // hideObject takes the top entry, so whatever was shown above the object goes first and the
  // object last.
  while (objects_.isActiveObject(object)) {
    const size_t before = active.size();
    objects_.hideObject();
    // A chooser that is selecting keeps the stack: nothing more may be hidden then.
    if (active.size() >= before) break;
  }
}

// ---- The delegate's forwarding.

void VexilAppDelegate::selectObjectDismissModalCompletion(UserObject* object, bool dismissModal,
                                                          std::function<void(bool)> completion) {
  // Before makeObjectComponents has run there is no component, and the caller still gets its
  // answer, false.
  if (objectSelection_) {
    objectSelection_->selectObjectDismissModalCompletion(RefPtr<UserObject>(object), dismissModal,
                                                         std::move(completion));
  } else if (completion) {
    completion(false);
  }
}

bool VexilAppDelegate::selectObjectInternal(UserObject* object, bool dismissModal) {
  return objectSelection_ && objectSelection_->selectObjectInternal(object, dismissModal);
}

void VexilAppDelegate::moveMapToObjectAnimated(UserObject* object, bool animated) {
  if (objectSelection_) objectSelection_->moveMapToObjectAnimated(object, animated);
}

void VexilAppDelegate::showInfoViewController() {
  if (objectSelection_) objectSelection_->showInfoViewController();
}

void VexilAppDelegate::viewControllerDidSelectSingleObject(ui::ViewController* screen, RefPtr<UserObject> object) {
  if (objectSelection_) objectSelection_->viewControllerDidSelectSingleObject(screen, std::move(object));
}

void VexilAppDelegate::detailViewControllerWillDisappearWithObject(ViewControllerPtr screen, UserObject* object) {
  if (objectSelection_) objectSelection_->detailViewControllerWillDisappearWithObject(screen, object);
}

// Must run after objectActions_, objectsOnMap_, mapScreenObjects_ and the presentation exist: the
// first three are dereferenced here, the last when a hook is called.
void VexilAppDelegate::makeObjectComponents() {
  // The delegate owns the components, so their hooks may reach it directly.
  objectActions_->setObjectsOnMap(objectsOnMap_.get());
  objectsOnMap_->hooks().showInfoViewController = [this] { showInfoViewController(); };

  ObjectSelection::Hooks selection;
  selection.viewControllerForObject = [this](UserObject* object) { return viewControllerForObject(object); };
  selection.placeViewController = [this](const PDBPlaceRef& place) {
    return viewControllerForResultInfo({"PDBPlaceDetailViewController", place, {}, {}, {}});
  };
  selection.presentInfoViewControllerStack = [this](const std::vector<ViewControllerPtr>& screens) {
    presentation_->presentInfoViewControllerStack(screens);
  };
  selection.osmMetadata = [this]() -> MetadataSet* {
    // Null without data management, which makes listingZoom fall back to the point zoom of 16.
    return dataManagement_ ? dataManagement_->osmMetadata() : nullptr;
  };
  // Goes through the delegate's method, which leads back to the component's selection and not to
  // the pick handler, so the two do not call each other in a circle.
  selection.selectPick = [this](UserObject* object, bool dismissModal, std::function<void(bool)> completion) {
    selectObjectDismissModalCompletion(object, dismissModal, std::move(completion));
  };
  objectSelection_ = std::make_unique<ObjectSelection>(*objectsOnMap_, *mapScreenObjects_, std::move(selection));

  RoutesFromObjects::Hooks routes;
  routes.popSidebarScreen = [this] {
    if (HostedSidebar* sidebar = mapHosting_->sidebar()) sidebar->navigation().popViewController(true);
  };
  routesFromObjects_ = std::make_unique<RoutesFromObjects>(*objectsOnMap_, *mapScreenObjects_, std::move(routes));
}
