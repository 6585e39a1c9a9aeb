// Dragging a pin with one finger and laying out the measuring line with two: what the
// long press grabs, how the grabbed object follows the finger for its kind, and whether
// the end of the drag keeps the new place or puts the object back.
#include <cmath>
#include <cstdlib>

#include "app/UDB/TransientUserObjects.h"
#include "app/UDB/UDBHelper.h"
#include "app/UDB/UserPath.h"
#include "app/UDB/UserPin.h"
#include "app/mapscreen/CoreMapViewController.h"
#include "app/routing/RouteHelper.h"
#include "app/settings/AppServices.h"
#include "base/Polyline.h"
#include "mapview/MapView.h"
#include "platform/ns/Timer.h"
#include "platform/ui/Pasteboard.h"

namespace {

// How far the finger has to move, in x or in y, before a lift keeps the new place.
constexpr double kFarEnoughPoints = 10;
// Route points and track markers follow at this rate, which spares the road lookups.
constexpr double kDragTimerInterval = 0.05;
constexpr int kStraightLineMode = 3;
// Control points keep to the roads only where the map is too coarse to place them by eye.
constexpr uint32_t kMaxRoadSnapZoom = 13;
constexpr const char* kMeasureStartColor = "#00ff00";
constexpr const char* kMeasureEndColor = "#ff0000";

// The grid point of a world point: wrapped around the world, truncated toward zero.
uint32_t WrapCoordinate(double v) {
  constexpr double kWorld = 4294967296.0;
  if (v < 0 || v >= kWorld) v -= std::floor(v / kWorld) * kWorld;
  return uint32_t(v);
}
Vec2Ci Wrapped(Vec2Cd p) { return {WrapCoordinate(p.x), WrapCoordinate(p.y)}; }

void ImpactMedium() { ui::ImpactFeedbackGenerator(ui::ImpactFeedbackStyle::Medium).impactOccurred(); }

// The points a long press can insert into the active route and track: a grab that
// inserted one leaves one more.
size_t InsertablePointCount(UserObject* route, UserObject* track) {
  size_t count = 0;
  if (route) {
    count += static_cast<UserRoute*>(route)->controlPoints().size();
    for (const RefPtr<UserPathSegment>& segment : static_cast<UserRoute*>(route)->segments())
      count += segment->children().size();
  }
  if (track) {
    for (const RefPtr<UserPathSegment>& segment : static_cast<UserTrack*>(track)->segments())
      count += segment->children().size();
  }
  return count;
}

UserTrackSegment* TrackSegmentOf(UserPin* marker) {
  for (UserObject* parent : marker->parents())
    if (parent->kind == UK_TRACK_SEG) return static_cast<UserTrackSegment*>(parent);
  return nullptr;
}

// Moves the marker within its segment's waypoints to the point index, after every
// marker at that index or before it, so the list stays sorted by point index.
void MoveMarkerToPointIndex(UserTrackSegment* segment, UserPin* marker, uint64_t pointIndex) {
  const auto& markers = segment->children();
  bool present = false;
  for (const RefPtr<UserObject>& child : markers) present = present || child.get() == marker;
  if (!present) return;
  RefPtr<UserPin> held(marker);
  segment->RemoveChild(marker);
  segment->InsertWaypoint(marker, pointIndex);
}

}  // namespace

Vec2Cd CoreMapViewController::worldPointAt(ui::Point point) const {
  return mapView_->convertViewPointToMapPointNormalize(point, true);
}

bool CoreMapViewController::mapViewDidLongPressPoint(ui::Point point) {
  dragOrigin_[0] = point;
  const size_t pointsBefore = InsertablePointCount(activeRoute(), activeTrack());
  UserPin* grabbed = getMovableObjectAtLocation(worldPointAt(point));
  if (!grabbed) return false;
  draggingPin_ = RefPtr<UserPin>(grabbed);
  const bool inserted = grabbed->pinType == UserPin::kRouteControlPoint || grabbed->pinType == UserPin::kMovablePoint ||
                        grabbed->pinType == UserPin::kTrackMarker;
  insertedByGrab_ =
      inserted && InsertablePointCount(activeRoute(), activeTrack()) > pointsBefore ? draggingPin_ : RefPtr<UserPin>();
  inDrag_ = true;
  sharedAppDelegate().showObjectAndFinalize(grabbed);
  ImpactMedium();
  return true;
}

void CoreMapViewController::mapViewBeginDragFromPoint(ui::Point point) {
  dragOffset_ = {0, -52};
  dragOrigin_[0] = point;
  draggedObjectOrigin_ = draggingPin_ ? draggingPin_->Location() : Vec2Ci{0, 0};
  draggedFarEnough_ = false;
}

bool CoreMapViewController::mapViewDidDragToPoint(ui::Point point) {
  if (!draggingPin_) return false;
  dragPoints_[0] = point;
  const int32_t type = draggingPin_->pinType;
  if (type == UserPin::kMeasureEnd) {
    updateDragPinLocation();
    sharedAppDelegate().refreshInfoPanel();
    return true;
  }
  if (type != UserPin::kRouteControlPoint && type != UserPin::kMovablePoint && type != UserPin::kTrackMarker)
    updateDragPinLocation();
  if (!draggedFarEnough_ && (std::abs(point.x - dragOrigin_[0].x) >= kFarEnoughPoints ||
                             std::abs(point.y - dragOrigin_[0].y) >= kFarEnoughPoints))
    draggedFarEnough_ = true;
  if (!dragTimer_) {
    std::weak_ptr<CoreMapViewController> weak = weakSelf();
    dragTimer_ = ns::Timer::scheduledTimer(kDragTimerInterval, true, [weak](ns::Timer& timer) {
      if (auto self = weak.lock()) self->dragTimer(timer);
    });
  }
  return true;
}

void CoreMapViewController::dragTimer(ns::Timer&) {
  if (!draggingPin_) return;
  updateDragPinLocation();
  sharedAppDelegate().refreshInfoPanel();
  if (mapView_) mapView_->setNeedsDisplay();
}

void CoreMapViewController::updateDragPinLocation() {
  if (!draggingPin_ || !mapView_) return;
  UserPin* pin = draggingPin_.get();
  const Vec2Cd p = worldPointAt({dragPoints_[0].x + dragOffset_.x, dragPoints_[0].y + dragOffset_.y});
  switch (pin->pinType) {
    case UserPin::kRouteControlPoint:
    case UserPin::kMovablePoint: {
      UserObject* owner = UDBHelper::nonDependentParent(pin);
      if (!owner || owner == pin || owner->kind != UK_ROUTE) return;
      auto* route = static_cast<UserRoute*>(owner);
      if (route->EffectiveTransportOptions().mode == kStraightLineMode) {
        pin->location = Wrapped(p);
        displayCache_.SetDirty(route);
      } else if (pin->pinType == UserPin::kMovablePoint || mapView_->zoomLevel() <= kMaxRoadSnapZoom) {
        Vec2Ci onRoad{uint32_t(p.x), uint32_t(p.y)};
        sharedAppDelegate().findClosestPointOnRoad(&onRoad);
        pin->location = onRoad;
      } else {
        pin->location = Wrapped(p);
      }
      return;
    }
    case UserPin::kTrackMarker: {
      UserTrackSegment* segment = TrackSegmentOf(pin);
      if (!segment || segment->points.size() < 3) return;
      // The first and last points are the segment's own ends, marked where recording
      // started and stopped.
      const Path<unsigned int> inner{segment->points.data() + 1, segment->points.size() - 2};
      const PolylineClosestPoint closest = ClosestPointOnPolyline(inner, p.x, p.y);
      if (closest.index < 0) return;
      pin->location = inner.points[size_t(closest.index)];
      MoveMarkerToPointIndex(segment, pin, uint64_t(closest.index) + 1);
      return;
    }
    default:
      pin->location = Wrapped(p);
  }
}

void CoreMapViewController::mapViewDidEndDrag() {
  if (dragTimer_) dragTimer_->invalidate();
  dragTimer_.reset();
  RefPtr<UserPin> object = std::move(draggingPin_);
  draggingPin_ = RefPtr<UserPin>();
  RefPtr<UserPin> inserted = std::move(insertedByGrab_);
  insertedByGrab_ = RefPtr<UserPin>();
  inDrag_ = false;
  if (!object) return;
  if (measureObject_ && (object == measureObject_->start || object == measureObject_->end)) return;

  // While the launch reads the home nothing pressed on the map is among it yet.
  const bool favorite = UDBHelper::isSharedHelperLoaded() && UDBHelper::sharedHelper().isFavObject(object.get());
  if (!draggedFarEnough_ && (favorite || IsStandalonePin(object.get()))) {
    object->location = draggedObjectOrigin_;
    // A point the press put into a saved route or track would stay there unsaved, and
    // the route in memory would no longer be the one stored.
    if (inserted == object) removeInsertedPoint(object.get());
    // The drag's timer showed the lifted pin's place, and a screen opened during the press
    // read it there: both read where the pin stays.
    sharedAppDelegate().refreshInfoPanel();
    UDBHelper::postObjectChangedNotification(object.get());
    if (mapView_) mapView_->setNeedsDisplay();
  } else {
    sharedAppDelegate().pinLocationChanged(object.get());
  }
  ImpactMedium();
}

void CoreMapViewController::removeInsertedPoint(UserPin* pin) {
  RefPtr<UserPin> held(pin);
  const std::vector<UserObject*> parents(pin->parents().begin(), pin->parents().end());
  for (UserObject* parent : parents) {
    if (parent->kind == UK_ROUTE) {
      auto* route = static_cast<UserRoute*>(parent);
      const auto& points = route->controlPoints();
      for (size_t i = 0; i < points.size(); ++i) {
        if (points[i].get() != pin) continue;
        route->RemoveDestination(i);
        RouteHelper::sharedHelper()->resetRouteColors(route);
        break;
      }
      displayCache_.SetDirty(route);
    } else if (parent->kind == UK_ROUTE_SEG || parent->kind == UK_TRACK_SEG) {
      static_cast<UserGroup*>(parent)->RemoveChild(pin);
      if (UserObject* path = UDBHelper::nonDependentParent(parent)) displayCache_.SetDirty(path);
    }
  }
  removeActiveObject(pin);
}

void CoreMapViewController::mapViewDidDoubleLongPressPointAndPoint(ui::Point first, ui::Point second) {
  inDrag_ = true;
  dragOffset_ = {0, -52};
  dragOrigin_[0] = dragPoints_[0] = first;
  dragOrigin_[1] = dragPoints_[1] = second;
  if (!measureObject_) {
    measureObject_ = RefPtr<MeasureTool>(new MeasureTool());
    measureObject_->start->color = kMeasureStartColor;
    measureObject_->end->color = kMeasureEndColor;
  }
  updateDragging();
  RefPtr<MeasureTool> tool = measureObject_;
  // The sidebar would cover the ends the fingers are placing.
  sharedAppDelegate().showObjectCompletion(tool.get(), [](bool finished) {
    if (finished) sharedAppDelegate().retractShownSidebar();
  });
}

void CoreMapViewController::mapViewDidEndDoubleLongPress() { inDrag_ = false; }

void CoreMapViewController::updateDragging() {
  if (!inDrag_ || !mapView_) return;
  if (draggingPin_) {
    updateDragPinLocation();
  } else if (measureObject_) {
    measureObject_->start->location =
        Wrapped(worldPointAt({dragPoints_[0].x + dragOffset_.x, dragPoints_[0].y + dragOffset_.y}));
    measureObject_->end->location =
        Wrapped(worldPointAt({dragPoints_[1].x + dragOffset_.x, dragPoints_[1].y + dragOffset_.y}));
  }
  mapView_->setNeedsDisplay();
}
