// Hit-testing a tap: collecting the candidates under the finger from the user's objects,
// the map's points of interest, the active transit line, routes and tracks and the places
// database, ordering them by distance and cycling through them on repeated taps.
#include <algorithm>
#include <cmath>
#include <limits>

#include "app/UDB/TransientUserObjects.h"
#include "app/UDB/UDBHelper.h"
#include "app/UDB/UserListing.h"
#include "app/UDB/UserPath.h"
#include "app/mapscreen/CoreMapViewController.h"
#include "app/objects/TransitInfo.h"
#include "app/search/PDBHelper.h"
#include "app/settings/AppServices.h"
#include "base/Polyline.h"
#include "data/MapObjects.h"
#include "mapview/MapView.h"

namespace {

using Selection = CoreMapViewController::Selection;

// The reach of a tap, in points on screen.
constexpr double kTapRadiusPoints = 32;
// At higher zoom levels the map itself names what is under the finger.
constexpr uint32_t kMaxPlacesZoom = 14;
// The on-screen areas, in square points, above which a place is worth offering.
constexpr double kMinPlaceArea = 500;
constexpr double kMinParentPlaceArea = 2500;
// With this many candidates a place goes first: the user most likely tapped the map as a
// whole rather than one of them.
constexpr size_t kPlacesFirstCount = 7;

double DistanceSq(Vec2Ci a, Vec2Ci b) {
  double dx = double(a.x) - double(b.x), dy = double(a.y) - double(b.y);
  return dx * dx + dy * dy;
}

bool WithinRadius(const UserObject* object, Vec2Ci location, double radiusSq) {
  return DistanceSq(object->Location(), location) < radiusSq;
}

// Whether one of the object's parents is a hidden group.
bool HasHiddenParentGroup(const UserObject* object) {
  for (const UserObject* parent : object->parents())
    if (parent->kind == UK_GROUP && parent->hidden) return true;
  return false;
}

// The first entry equivalent to the object, asked of the entry; null for none.
UserObject* FirstEquivalent(const Selection& list, const UserObject* object) {
  for (const RefPtr<UserObject>& entry : list)
    if (entry->IsEquivalent(object)) return entry.get();
  return nullptr;
}

// Nearest first. Stable, so that equally near candidates keep the order they were
// collected in and repeated taps cycle through them the same way every time.
void SortByDistance(Selection* list, Vec2Ci location) {
  std::stable_sort(list->begin(), list->end(), [location](const RefPtr<UserObject>& a, const RefPtr<UserObject>& b) {
    return DistanceSq(a->Location(), location) < DistanceSq(b->Location(), location);
  });
}

// The segment whose line comes nearest to the tap (the first of equals) and its squared
// distance; null when no segment has a line.
const UserPathSegment* NearestSegmentLine(const UserPath* path, Vec2Ci location, double* distanceSq) {
  const UserPathSegment* nearest = nullptr;
  *distanceSq = std::numeric_limits<double>::infinity();
  for (const RefPtr<UserPathSegment>& segment : path->segments()) {
    double d =
        PolylineDistanceSquared(segment->points.data(), segment->points.size(), location.x + 0.5, location.y + 0.5);
    if (std::isfinite(d) && d < *distanceSq) {
      *distanceSq = d;
      nearest = segment.get();
    }
  }
  return nearest;
}

// Whether the tap lies in the object's bounds grown by the radius (whole units, kept on
// the world grid).
bool NearBounds(const UserObject* object, Vec2Ci location, double radius) {
  Bounds2Ci box = object->Bounds();
  if (box.IsEmpty()) return false;
  const int64_t grow = int64_t(radius);
  const int64_t top = int64_t(std::numeric_limits<uint32_t>::max());
  auto low = [&](uint32_t v) { return std::max<int64_t>(0, int64_t(v) - grow); };
  auto high = [&](uint32_t v) { return std::min<int64_t>(top, int64_t(v) + grow); };
  return location.x >= low(box.min().x) && location.x <= high(box.max().x) && location.y >= low(box.min().y) &&
         location.y <= high(box.max().y);
}

// The pin nearest to the tap strictly within the radius among the pins, scanned in the
// given order; the first of equals in that order wins.
template <typename Range>
UserObject* NearestPin(const Range& pins, Vec2Ci location, double radiusSq) {
  UserObject* nearest = nullptr;
  double best = radiusSq;
  for (const auto& pin : pins) {
    if (pin->kind != UK_PIN) continue;
    double d = DistanceSq(pin->Location(), location);
    if (d < best) {
      best = d;
      nearest = pin.get();
    }
  }
  return nearest;
}

// Appends the candidate and answers YES, so that a rule can end with it.
bool Append(Selection* selection, UserObject* candidate) {
  selection->push_back(RefPtr<UserObject>(candidate));
  return true;
}

template <typename T>
std::vector<T> Reversed(const std::vector<T>& list) {
  return std::vector<T>(list.rbegin(), list.rend());
}

// The candidates come last child first, every child or those the group's index finds
// near the tap.
UserObject* CandidateObject(UserObject* object) { return object; }
UserObject* CandidateObject(const RefPtr<UserObject>& object) { return object.get(); }

template <typename Candidates>
int AddChildrenOfKind(UserGroup* group, const Candidates& candidates, int32_t kind, double radiusSq, Vec2Ci location,
                      Selection* selection) {
  const bool isFavorites = group == UDBHelper::sharedHelper().favorites();
  int added = 0;
  for (auto it = candidates.rbegin(); it != candidates.rend(); ++it) {
    UserObject* child = CandidateObject(*it);
    if (child->kind != kind) continue;
    if (isFavorites && (child->hidden || HasHiddenParentGroup(child))) continue;
    if (!WithinRadius(child, location, radiusSq)) continue;
    selection->push_back(RefPtr<UserObject>(child));
    ++added;
  }
  return added;
}

// A listing for a point of interest drawn on the map, made for the tap.
RefPtr<UserObject> ListingForMapObject(const poi_t* poi) {
  RefPtr<UserListing> listing(new UserListing());
  listing->InitIdentity(true);
  listing->location = poi->pt;
  listing->SetMapObject(poi);
  return RefPtr<UserObject>(listing.get());
}

}  // namespace

UserObject* CoreMapViewController::selectObjectAtLocation(Vec2Ci location) {
  if (!mapView_) return nullptr;
  AppServices& app = sharedAppDelegate();
  UDBHelper& udb = UDBHelper::sharedHelper();
  UserGroup* favorites = udb.favorites();
  const double radius = mapView_->scale() * kTapRadiusPoints;
  const double radiusSq = radius * radius;
  const bool choosing = app.chooserDelegateSet();
  UserObject* active = activeObject();
  Selection near, main;

  // The stops of the active transit stop's or line's lines.
  if (!choosing && active && active->kind == UK_LISTING) {
    if (RefPtr<DisplayListing> entry = displayCache_.GetListing(active)) {
      std::vector<PublicTransit::LineInfo*> lines;
      if (entry->stopInfo) {
        // The lines that stop here and those that serve another stop of its stop area.
        for (const auto& line : entry->stopInfo->directLines) lines.push_back(line.get());
        for (const auto& line : entry->stopInfo->areaLines) lines.push_back(line.get());
      } else if (entry->lineInfo) {
        lines.push_back(entry->lineInfo.get());
      }
      for (PublicTransit::LineInfo* line : lines)
        for (const RefPtr<UserListing>& stop : line->stops)
          if (WithinRadius(stop.get(), location, radiusSq)) near.push_back(RefPtr<UserObject>(stop.get()));
    }
  }

  UserGroup* activeGroupObject = static_cast<UserGroup*>(activeGroup());
  UserGroup* group = activeGroupObject ? activeGroupObject : favorites;
  const bool groupIsFavorite = group && udb.isFavObject(group);

  if (app.showPins()) addPinsInRadiusSqOfLocToSelection(group, radiusSq, location, &main);
  Selection favoriteListings;
  addPOIsInRadiusSqOfLocToSelection(favorites, radiusSq, location, &favoriteListings);
  if (groupIsFavorite) addPOIsInRadiusSqOfLocToSelection(group, radiusSq, location, &main);

  bool withMapPOIs = true;
  if (activeGroupObject) {
    Selection groupListings;
    addPOIsInRadiusSqOfLocToSelection(activeGroupObject, radiusSq, location, &groupListings);
    for (const RefPtr<UserObject>& listing : groupListings) {
      UserObject* favorite = FirstEquivalent(favoriteListings, listing.get());
      main.push_back(favorite ? RefPtr<UserObject>(favorite) : listing);
    }
    withMapPOIs = groupIsFavorite;
  } else if (app.showFavPOI()) {
    main.insert(main.end(), favoriteListings.begin(), favoriteListings.end());
  }

  if (withMapPOIs) {
    for (poi_t* poi : mapView_->getClosestObjectsToWithRadius(location, radius)) {
      RefPtr<UserObject> listing = ListingForMapObject(poi);
      UserObject* favorite = FirstEquivalent(favoriteListings, listing.get());
      if (!favorite) {
        main.push_back(listing);
      } else if (!FirstEquivalent(main, listing.get())) {
        main.push_back(RefPtr<UserObject>(favorite));
      }
    }
  }

  if (!choosing && !navigator_) {
    addObjectsAtLocationInRouteToSelection(location, activeRoute(), &near);
    addObjectsAtLocationInTrackToSelection(location, activeTrack(), &near);
    if (group) {
      const bool fallback = !activeGroupObject;
      auto addPath = [&](UserObject* child) {
        if (child == active) return;
        if (fallback && (child->hidden || HasHiddenParentGroup(child))) return;
        addObjectsAtLocationInRouteToSelection(location, child->kind == UK_ROUTE ? child : nullptr, &main);
        addObjectsAtLocationInTrackToSelection(location, child->kind == UK_TRACK ? child : nullptr, &main);
      };
      // The group's routes and tracks, not its pins: from its index when it is in step.
      if (GroupPinIndex* index = groupIndexForTap(group)) {
        for (UserObject* path : index->PathsInChildOrder()) addPath(path);
      } else {
        for (const RefPtr<UserObject>& child : group->children()) addPath(child.get());
      }
    }
  }

  SortByDistance(&near, location);
  SortByDistance(&main, location);
  addPDBObjectsAtLocationToSelection(location, &main);

  Selection candidates = std::move(near);
  for (RefPtr<UserObject>& entry : main) {
    const bool repeated = std::any_of(candidates.begin(), candidates.end(),
                                      [&](const RefPtr<UserObject>& seen) { return seen.get() == entry.get(); });
    if (!repeated) candidates.push_back(std::move(entry));
  }
  if (candidates.empty()) return nullptr;

  // The nearest candidate this cycle has not picked yet.
  auto inHistory = [this](const UserObject* candidate) {
    return std::any_of(selectionHistory_.begin(), selectionHistory_.end(),
                       [candidate](const RefPtr<UserObject>& picked) { return candidate->IsEquivalent(picked.get()); });
  };
  auto next = std::find_if(candidates.begin(), candidates.end(),
                           [&](const RefPtr<UserObject>& c) { return !inHistory(c.get()); });
  size_t index = size_t(next - candidates.begin());
  if (next == candidates.end()) {
    selectionHistory_.clear();
    index = 0;
  }
  // Candidates without the cycle's first pick: the tap is at a new place.
  if (!selectionHistory_.empty() && !FirstEquivalent(candidates, selectionHistory_.front().get()))
    selectionHistory_.clear();

  RefPtr<UserObject> chosen = candidates[index];
  selectionHistory_.push_back(chosen);
  app.showObjectAndFinalize(chosen.get());
  return chosen.get();
}

GroupPinIndex* CoreMapViewController::groupIndexForTap(UserGroup* group) {
  if (!group || framesWalkWholeGroup_) return nullptr;
  // The one the frames keep: a group drawn on the map has it, and a tap falls on a map drawn.
  auto found = std::find_if(groupIndexes_.begin(), groupIndexes_.end(),
                            [&](const std::unique_ptr<GroupPinIndex>& kept) { return kept->group() == group; });
  if (found == groupIndexes_.end() || !(*found)->Sync()) return nullptr;
  // What moves without a change being said, as a frame takes it in.
  for (const RefPtr<UserObject>& object : activeObjectStack_) (*found)->Update(object.get());
  if (draggingPin_) (*found)->Update(draggingPin_.get());
  return found->get();
}

int CoreMapViewController::addChildrenOfKindNear(UserGroup* group, int32_t kind, double radiusSq, Vec2Ci location,
                                                 Selection* selection) {
  if (!group) return 0;
  if (GroupPinIndex* index = groupIndexForTap(group)) {
    // Every point within the radius lies in this square (its centre half a unit off).
    const double reach = std::sqrt(radiusSq) + 1;
    Bounds2Cd square{{{location.x - reach, location.y - reach}, {location.x + reach + 1, location.y + reach + 1}}};
    std::vector<UserObject*> near;
    index->PointsInBounds(square, &near);
    return AddChildrenOfKind(group, near, kind, radiusSq, location, selection);
  }
  return AddChildrenOfKind(group, group->children(), kind, radiusSq, location, selection);
}

int CoreMapViewController::addPinsInRadiusSqOfLocToSelection(UserGroup* group, double radiusSq, Vec2Ci location,
                                                             Selection* selection) {
  return addChildrenOfKindNear(group, UK_PIN, radiusSq, location, selection);
}

int CoreMapViewController::addPOIsInRadiusSqOfLocToSelection(UserGroup* group, double radiusSq, Vec2Ci location,
                                                             Selection* selection) {
  return addChildrenOfKindNear(group, UK_LISTING, radiusSq, location, selection);
}

bool CoreMapViewController::addObjectsAtLocationInRouteToSelection(Vec2Ci location, UserObject* object,
                                                                   Selection* selection) {
  if (!object || object->kind != UK_ROUTE || !mapView_) return false;
  auto* route = static_cast<UserRoute*>(object);
  const double radius = mapView_->scale() * kTapRadiusPoints;
  const double radiusSq = radius * radius;
  if (!NearBounds(route, location, radius)) return false;
  const bool isActive = route == activeRoute();
  UserObject* active = activeObject();

  for (const RefPtr<UserPin>& point : route->controlPoints()) {
    if (!WithinRadius(point.get(), location, radiusSq)) continue;
    if (!isActive) return Append(selection, route);
    if (point.get() != active) return Append(selection, point.get());
  }

  for (const RefPtr<UserPathSegment>& segment : route->segments()) {
    if (UserObject* via = NearestPin(segment->children(), location, radiusSq))
      return Append(selection, isActive ? via : static_cast<UserObject*>(route));
  }

  auto* segment = static_cast<UserRouteSegment*>(activeRouteSegment());
  if (isActive && segment && !segment->instructions.empty()) {
    const auto& instructions = segment->instructions;
    int64_t nearest = -1;
    double best = radiusSq;
    for (int64_t i = int64_t(instructions.size()) - 1; i >= 0; --i) {
      const uint64_t point = instructions[size_t(i)].pointIndex;
      if (point >= segment->points.size()) continue;
      double d = DistanceSq(segment->points[size_t(point)], location);
      if (d < best) {
        best = d;
        nearest = i;
      }
    }
    for (int64_t i = int64_t(instructions.size()) - 1; nearest < 0 && i >= 0; --i) {
      Path<unsigned int> part = segment->PointsOfPart(uint64_t(i));
      if (part.count == 0) continue;
      if (ClosestPointOnPolyline(part, location.x, location.y).distanceSquared < radiusSq) nearest = i;
    }
    if (nearest >= 0) return Append(selection, new UserRouteInstruction(segment, nearest));
  }

  double lineSq = 0;
  const UserPathSegment* line = NearestSegmentLine(route, location, &lineSq);
  if (line && lineSq < radiusSq)
    return Append(selection, isActive ? const_cast<UserPathSegment*>(line) : static_cast<UserObject*>(route));
  if (isActive) return false;
  if (route->EffectiveTransportOptions().mode != 3) return false;

  // A straight-line route is drawn along great circles, so its drawn pieces are what the
  // finger touches, not its stored points.
  RefPtr<DisplayRoute> entry = displayCache_.GetRoute(route);
  if (!entry) return false;
  bool hit = false;
  entry->forEachPiece([&](unsigned long, Bounds2Cd, Path<unsigned int> piece) {
    if (hit || piece.count == 0) return;
    hit = ClosestPointOnPolyline(piece, location.x + 0.5, location.y + 0.5).distanceSquared < radiusSq;
  });
  return hit && Append(selection, route);
}

bool CoreMapViewController::addObjectsAtLocationInTrackToSelection(Vec2Ci location, UserObject* object,
                                                                   Selection* selection) {
  if (!object || object->kind != UK_TRACK || !mapView_) return false;
  auto* track = static_cast<UserTrack*>(object);
  const double radius = mapView_->scale() * kTapRadiusPoints;
  const double radiusSq = radius * radius;
  if (!NearBounds(track, location, radius)) return false;
  const bool isActive = track == activeTrack();

  if (UserObject* waypoint = NearestPin(track->waypoints(), location, radiusSq)) {
    if (!isActive) return Append(selection, track);
    if (waypoint != activeObject()) return Append(selection, waypoint);
  }

  UserObject* segment = activeTrackSegment();
  if (isActive && segment) {
    // From the last marker to the first, so that of equally near markers the later wins.
    if (UserObject* marker = NearestPin(Reversed(static_cast<UserGroup*>(segment)->children()), location, radiusSq))
      return Append(selection, marker);
  }

  double lineSq = 0;
  const UserPathSegment* line = NearestSegmentLine(track, location, &lineSq);
  if (line && lineSq < radiusSq)
    return Append(selection, isActive ? const_cast<UserPathSegment*>(line) : static_cast<UserObject*>(track));
  return false;
}

bool CoreMapViewController::addPDBObjectsAtLocationToSelection(Vec2Ci location, Selection* selection) {
  if (!mapView_ || mapView_->zoomLevel() > kMaxPlacesZoom) return false;
  if (sharedAppDelegate().chooserDelegateSet() || navigator_) return false;
  UserObject* active = activeObject();
  if (active && (active->kind == UK_ROUTE_INST || UDBHelper::isDependentObject(active))) return false;

  std::shared_ptr<WorldPDBPlace> world = PDBHelper::sharedHelper()->world();
  if (!world) return false;
  const double scale = mapView_->scale();
  const double radius = scale * kTapRadiusPoints;
  const double x = location.x + 0.5, y = location.y + 0.5;
  const PDBPlace* found = PDBPlace::FindNearestPlace(world.get(), x, y, 2 * radius);
  if (!found) found = PDBPlace::FindNearestPlace(world.get(), x, y, 5 * radius);
  if (!found) return false;

  auto screenArea = [scale](const PDBPlace* place) {
    Bounds2Cd box = place->bounds();
    if (box.IsEmpty()) return 0.0;
    return (box.max().x - box.min().x) / scale * ((box.max().y - box.min().y) / scale);
  };
  std::vector<const PDBPlace*> places;
  if (screenArea(found) > kMinPlaceArea) places.push_back(found);
  const PDBPlace* parent = found->parent;
  if (parent && screenArea(parent) > kMinParentPlaceArea) places.push_back(parent);
  const PDBPlace* grandparent = parent ? parent->parent : nullptr;
  if (places.size() <= 1 && grandparent && screenArea(grandparent) > kMinParentPlaceArea) places.push_back(grandparent);
  if (places.empty()) return false;

  Selection wrapped;
  for (const PDBPlace* place : places)
    wrapped.push_back(RefPtr<UserObject>(new UserPDBPlace(PDBPlaceRef{place, world})));
  selection->insert(selection->size() < kPlacesFirstCount ? selection->end() : selection->begin(), wrapped.begin(),
                    wrapped.end());
  return true;
}

bool CoreMapViewController::isListingFavoriteDouble(const UserObject* listing) {
  if (!listing || !UDBHelper::isSharedHelperLoaded()) return false;
  UserGroup* favorites = UDBHelper::sharedHelper().favorites();
  if (!favorites) return false;
  auto equivalent = [listing](const UserObject* child) { return child->IsEquivalent(listing); };
  if (framesWalkWholeGroup_) {
    return std::any_of(favorites->children().begin(), favorites->children().end(),
                       [&](const RefPtr<UserObject>& child) { return equivalent(child.get()); });
  }
  GroupPinIndex* index = favoritesIndexForLookup();
  if (!index) return false;
  // An equivalent listing lies at the same location: the index's points at its centre.
  const Vec2Ci at = listing->Location();
  const Bounds2Cd spot{{{at.x + 0.25, at.y + 0.25}, {at.x + 0.75, at.y + 0.75}}};
  std::vector<UserObject*> near;
  index->PointsInBounds(spot, &near);
  return std::any_of(near.begin(), near.end(), equivalent);
}
