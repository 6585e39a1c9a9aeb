// The user content the map screen draws over every map frame, in a fixed order so that
// what the user is working on lies on top: the map's own overlay layer, the line to a
// navigation waypoint, the place area, one group (clustered when zoomed out), the
// navigated route, the active objects, the location marker and the crosshair.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "app/UDB/TransientUserObjects.h"
#include "app/UDB/UDBHelper.h"
#include "app/UDB/UserListing.h"
#include "app/UDB/UserPath.h"
#include "app/datasets/DataManifest.h"
#include "app/datasets/MapDataset.h"
#include "app/mapscreen/CoreMapViewController.h"
#include "app/mapscreen/DisplayListing.h"
#include "app/mapscreen/RouteDrawing.h"
#include "app/mapscreen/Sprites.h"
#include "app/objects/TransitInfo.h"
#include "app/routing/GreatCirclePath.h"
#include "app/routing/RouteNavigator.h"
#include "app/routing/TrackRecorder.h"
#include "app/search/PDBPlace.h"
#include "app/settings/AppServices.h"
#include "app/settings/SettingsManager.h"
#include "data/MapObjects.h"
#include "mapview/MapView.h"
#include "platform/dispatch/Queue.h"

namespace {

constexpr float kLineWidth = 4;
constexpr double kGroupMarginPoints = 80;
constexpr double kClusterRadiusPoints = 40;
constexpr uint32_t kMaxClusteringZoom = 15;
constexpr float kClusterOpacity = 0.8f;
constexpr const char* kDefaultMeasureColor = "#9e61a3";
// The maps whose tiles outline a place.
constexpr const char* kCityDataset = "ov_city";
// A group this small is indexed within the frame that first draws it; a larger one a
// slice of this many children per turn of the main queue.
constexpr size_t kChildrenIndexedAtOnce = 16384;

const Color kWaypointLineColor(0, 0.5f, 0.6f, 0.6f);
const Color kPlaceAreaFill(1.0f, 1.0f, 0.0f, 0.2f);
const Color kListingWayColor(0.1f, 1.0f, 0.1f, 0.5f);
const Color kSingleClusterWayColor(1.0f, 0.1f, 0.1f, 0.8f);
const Color kActiveListingWayColor(0.1f, 0.1f, 1.0f, 0.8f);
const Color kLineOutlineColor(0, 0, 0, 1);

// World units per point at the integer zoom level (2^32 units around a world 256 points
// wide at zoom 0); nothing past the deepest level the grid resolves.
double UnitsPerPoint(uint32_t zoom) { return zoom < 25 ? double((1u << 24) >> zoom) : 0.0; }

Vec2Cd Position(const UserObject* object) {
  const Vec2Ci location = object->Location();
  return {location.x + 0.5, location.y + 0.5};
}

bool HasHiddenParentGroup(const UserObject* object) {
  for (const UserObject* parent : object->parents())
    if (parent->kind == UK_GROUP && parent->hidden) return true;
  return false;
}

bool IsHidden(const UserObject* object) { return object->hidden || HasHiddenParentGroup(object); }

Bounds2Ci PathBounds(const path_t& path) {
  Bounds2Ci box = Bounds2Ci::Empty();
  for (const Vec2Ci& point : path) {
    box.min().x = std::min(box.min().x, point.x);
    box.min().y = std::min(box.min().y, point.y);
    box.max().x = std::max(box.max().x, point.x);
    box.max().y = std::max(box.max().y, point.y);
  }
  return box;
}

// Every outer path and hole of a way, in order.
template <class Draw>
void ForEachWayPart(const way_t* way, Draw draw) {
  const path_t* outer = WayOuterPaths(way);
  for (unsigned i = 0; i < WayOuterPathCount(way); ++i) draw(outer[i]);
  const path_t* inner = WayInnerPaths(way);
  for (unsigned i = 0; inner && i < WayInnerPathCount(way); ++i) draw(inner[i]);
}

void DrawPieces(MapView& map, const std::vector<std::vector<Vec2Ci>>& pieces, const Color& color, float width) {
  for (const std::vector<Vec2Ci>& piece : pieces) {
    std::vector<Vec2Ci> points = piece;  // the map view takes a mutable path
    map.drawPathWithColorAndWidth(path_t{points.data(), points.size()}, color, width);
  }
}

// One cluster of objects close together on the screen.
struct Cluster {
  int32_t count = 0;
  UserObject* first = nullptr;
  Bounds2<unsigned int> bounds{{{UINT32_MAX, UINT32_MAX}, {0, 0}}};
  Vec2Ci centre{0, 0};

  void Add(UserObject* object, Vec2Ci location) {
    if (!first) first = object;
    ++count;
    const Bounds2<unsigned int> before = bounds;
    bounds.min().x = std::min(bounds.min().x, location.x);
    bounds.min().y = std::min(bounds.min().y, location.y);
    bounds.max().x = std::max(bounds.max().x, location.x);
    bounds.max().y = std::max(bounds.max().y, location.y);
    if (before.min() == bounds.min() && before.max() == bounds.max()) return;
    // Halves first, so that the sum cannot leave 32 bits.
    auto middle = [](unsigned a, unsigned b) { return a / 2 + b / 2 + (a % 2 + b % 2) / 2; };
    centre = {middle(bounds.min().x, bounds.max().x), middle(bounds.min().y, bounds.max().y)};
  }
  // Squared distances go past 64-bit integers across the world; doubles hold them closely
  // enough for a radius of a few hundred thousand units.
  double DistanceSquared(Vec2Ci location) const {
    const double dx = double(location.x) - double(centre.x), dy = double(location.y) - double(centre.y);
    return dx * dx + dy * dy;
  }
};

// The sprites routes and tracks draw, from the map screen's sprite maker.
class ScreenRouteSprites : public RouteSprites {
 public:
  explicit ScreenRouteSprites(MapSprites& sprites) : sprites_(sprites) {}
  sprite_t* spriteForPin(UserPin* pin) override { return pin ? sprites_.spriteForPin(*pin) : nullptr; }
  sprite_t* pathArrowSpriteForColor(const char* color) override { return sprites_.pathArrowSpriteForColor(color); }
  sprite_t* routeTurnSpriteForColor(const char* color) override { return sprites_.routeTurnSpriteForColor(color); }
  sprite_t* routeTurnFocusSprite() override { return sprites_.routeTurnFocusSprite(); }

 private:
  MapSprites& sprites_;
};

}  // namespace

MapSprites& CoreMapViewController::sprites() {
  if (!sprites_ || drawingMapView_ != mapView_.get()) {
    routeDrawing_.reset();
    routeSprites_.reset();
    sprites_ = std::make_unique<MapSprites>(*mapView_);
    drawingMapView_ = mapView_.get();
  }
  return *sprites_;
}

RouteDrawing& CoreMapViewController::routeDrawing() {
  sprites();
  if (!routeDrawing_) {
    routeSprites_ = std::make_unique<ScreenRouteSprites>(sprites());
    routeDrawing_ = std::make_unique<RouteDrawing>(*mapView_, displayCache_, *routeSprites_);
  }
  return *routeDrawing_;
}

void CoreMapViewController::drawMapContentForBounds(const Bounds2Cd& bounds) {
  if (!mapView_) return;
  MapView& map = *mapView_;
  AppServices& app = sharedAppDelegate();
  SettingsManager& settings = *SettingsManager::sharedManager();
  // Until the launch has read the home on its queue, the map is drawn without its objects.
  UDBHelper* udb = UDBHelper::isSharedHelperLoaded() ? &UDBHelper::sharedHelper() : nullptr;
  UserObject* group = activeGroup();
  UserObject* active = activeObject();

  RouteDrawingState& state = routeDrawing().state;
  state.activeRoute = static_cast<UserRoute*>(activeRoute());
  state.activeTrack = static_cast<UserTrack*>(activeTrack());
  state.activeRouteSegment = static_cast<UserRouteSegment*>(activeRouteSegment());
  state.activeTrackSegment = static_cast<UserTrackSegment*>(activeTrackSegment());
  state.activeObject = active;
  state.navigator = navigator_ ? std::optional<NavigatorState>(NavigatorStateOf(*navigator_)) : std::nullopt;
  state.recorder = recorder_ ? RecorderStateOf(*recorder_) : RecorderState{};

  // The map's own overlays would clutter a group the user chose, but not the favourites.
  if (!group || (udb && udb->isFavObject(group))) map.drawOverlayLayerForBounds(bounds);

  if (active && app.isWaypointNavObject(active)) {
    GreatCirclePath line;
    const Vec2Cd from = map.currentLocation(), to = Position(active);
    if (line.Compute(from.x, from.y, to.x, to.y)) DrawPieces(map, line.pieces(), kWaypointLineColor, kLineWidth);
  }

  if (settings.showPlaceArea()) drawFocusedDestArea();

  if (udb) drawGroupForBounds(group ? static_cast<UserGroup*>(group) : udb->favorites(), bounds);

  if (navigator_) {
    if (UserRoute* route = state.navigator->route) routeDrawing().drawRoute(route, bounds);
  }

  // A copy: nothing drawn may change the stack, but the frame must not depend on it.
  const std::vector<RefPtr<UserObject>> stack = activeObjectStack_;
  for (const RefPtr<UserObject>& object : stack) drawActiveObjectInBounds(object.get(), bounds);

  map.drawLocator();

  // Centred on the location with nothing offset, the locator already marks the centre.
  const bool centredOnLocation = map.centerLocked() && map.contentOffset().x == 0 && map.contentOffset().y == 0;
  if (settings.mapCrosshair() && !centredOnLocation) {
    if (sprite_t* crosshair = map.spriteNamed("marker-center"))
      map.drawSpriteAtOpacity(crosshair, app.mapViewInsetCenter(), 1.0f);
  }
}

void CoreMapViewController::drawGroupForBounds(UserGroup* group, const Bounds2Cd& viewBounds) {
  if (!group || !mapView_) return;
  MapView& map = *mapView_;
  AppServices& app = sharedAppDelegate();
  UDBHelper& udb = UDBHelper::sharedHelper();
  const uint32_t zoom = map.zoomLevel();

  const double margin = UnitsPerPoint(zoom) * kGroupMarginPoints;
  Bounds2Cd bounds = viewBounds;
  bounds.min().x -= margin;
  bounds.min().y -= margin;
  bounds.max().x += margin;
  bounds.max().y += margin;

  const bool favorite = group == udb.favorites() || udb.isFavObject(group);
  const UserObject* activeGroupObject = activeGroup();
  // The group the user opened shows everything it holds, hidden or not.
  const bool isActiveGroup = activeGroupObject && group->IsEquivalent(activeGroupObject);
  const bool showPins = isActiveGroup || app.showPins();
  const bool showListings = isActiveGroup || app.showFavPOI();
  auto skipped = [&](const UserObject* object) { return !isActiveGroup && IsHidden(object); };

  // The pins and listings near the view, in child order: from the group's index, or,
  // while it is being read, from every child.
  GroupPinIndex* index = groupIndexForDrawing(group);
  std::vector<UserObject*> nearby;
  if (index) {
    index->PointsInBounds(bounds, &nearby);
  } else {
    for (const RefPtr<UserObject>& child : group->children()) {
      if ((child->kind == UK_PIN || child->kind == UK_LISTING) && WrappedPointInBounds(Position(child.get()), bounds))
        nearby.push_back(child.get());
    }
  }

  updateDisplayCacheForGroupInBounds(group, bounds, index ? &index->Paths() : nullptr);

  // Collected first: drawing a path brings its entry up to date.
  std::vector<RefPtr<UserObject>> paths;
  for (const auto& [object, entry] : displayCache_._cache) paths.push_back(entry->object);
  const UserObject* activeRouteObject = activeRoute();
  const UserObject* activeTrackObject = activeTrack();
  for (const RefPtr<UserObject>& path : paths) {
    if (path->kind == UK_ROUTE && !(activeRouteObject && path->IsEquivalent(activeRouteObject)))
      routeDrawing().drawRoute(static_cast<UserRoute*>(path.get()), bounds);
    else if (path->kind == UK_TRACK && !(activeTrackObject && path->IsEquivalent(activeTrackObject)))
      routeDrawing().drawTrack(static_cast<UserTrack*>(path.get()), bounds);
  }

  if (SettingsManager::sharedManager()->clustering() && zoom <= kMaxClusteringZoom) {
    const double radius = UnitsPerPoint(zoom) * kClusterRadiusPoints;
    const double radiusSquared = radius * radius;
    std::vector<Cluster> clusters;
    for (UserObject* child : nearby) {
      const bool candidate = (child->kind == UK_PIN && showPins) || (child->kind == UK_LISTING && showListings);
      if (!candidate || skipped(child)) continue;
      const Vec2Ci location = child->Location();
      auto near = std::find_if(clusters.begin(), clusters.end(),
                               [&](const Cluster& c) { return c.DistanceSquared(location) < radiusSquared; });
      if (near == clusters.end()) near = clusters.insert(clusters.end(), Cluster{});
      near->Add(child, location);
    }
    for (const Cluster& cluster : clusters) {
      if (cluster.count >= 2) {
        if (sprite_t* sprite = sprites().spriteForClusterOfSize(cluster.count))
          map.drawSpriteAtOpacity(sprite, {cluster.centre.x + 0.5, cluster.centre.y + 0.5}, kClusterOpacity);
      } else if (cluster.first->kind == UK_PIN) {
        if (sprite_t* sprite = sprites().spriteForPin(static_cast<const UserPin&>(*cluster.first)))
          map.drawSpriteAtOpacity(sprite, Position(cluster.first), 1.0f);
      } else {
        const auto* listing = static_cast<const UserListing*>(cluster.first);
        const map_obj_t* element = listing->mapObject();
        if (!element) continue;
        if (MapObjectKind(element) == 1) {
          ForEachWayPart(static_cast<const way_t*>(element), [&](const path_t& part) {
            if (WrappedBoxIntersects(PathBounds(part), bounds))
              map.drawPathWithColorAndWidth(part, kSingleClusterWayColor, kLineWidth);
          });
        } else if (MapObjectKind(element) == 0) {
          drawListingElement(listing, favorite);
        }
      }
    }
    return;
  }

  const UserObject* active = activeObject();
  auto isActive = [&](const UserObject* object) { return active && object->IsEquivalent(active); };

  if (showListings) {
    for (UserObject* child : nearby) {
      if (child->kind != UK_LISTING || skipped(child) || isActive(child)) continue;
      const auto* listing = static_cast<const UserListing*>(child);
      const map_obj_t* element = listing->mapObject();
      if (!element) continue;
      if (MapObjectKind(element) == 1) {
        ForEachWayPart(static_cast<const way_t*>(element),
                       [&](const path_t& part) { map.drawPathWithColorAndWidth(part, kListingWayColor, kLineWidth); });
      } else if (MapObjectKind(element) == 0) {
        drawListingElement(listing, favorite);
      }
    }
  }

  if (showPins) {
    // Neighbours with the same picture go to the renderer as one batch.
    sprite_t* batchSprite = nullptr;
    std::vector<Vec2Cd> batch;
    auto flush = [&] {
      if (batchSprite && !batch.empty()) map.drawSpriteBatchAtOpacity(batchSprite, batch, 1.0f);
      batch.clear();
    };
    for (auto it = nearby.rbegin(); it != nearby.rend(); ++it) {
      UserObject* child = *it;
      if (child->kind != UK_PIN || skipped(child) || isActive(child)) continue;
      sprite_t* sprite = sprites().spriteForPin(static_cast<const UserPin&>(*child));
      if (!sprite) continue;
      if (sprite != batchSprite) {
        flush();
        batchSprite = sprite;
      }
      batch.push_back(Position(child));
    }
    flush();
  }
}

GroupPinIndex* CoreMapViewController::groupIndexForDrawing(UserGroup* group) {
  if (!group) return nullptr;
  // Only the favourites' index and this group's stay: another group's would hold its
  // objects alive and follow changes nobody draws.
  UserGroup* favorites = UDBHelper::sharedHelper().favorites();
  std::erase_if(groupIndexes_, [&](const std::unique_ptr<GroupPinIndex>& kept) {
    return kept->group() != group && kept->group() != favorites;
  });
  if (framesWalkWholeGroup_) return nullptr;
  auto found = std::find_if(groupIndexes_.begin(), groupIndexes_.end(),
                            [&](const std::unique_ptr<GroupPinIndex>& kept) { return kept->group() == group; });
  if (found == groupIndexes_.end()) {
    groupIndexes_.push_back(std::make_unique<GroupPinIndex>(group));
    found = groupIndexes_.end() - 1;
  }
  GroupPinIndex& index = **found;
  // Twice at most: a change too large to take in starts the build again.
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (!index.Built()) {
      if (group->children().size() > kChildrenIndexedAtOnce) {
        queueGroupIndexBuild();
        return nullptr;
      }
      index.BuildSome(kChildrenIndexedAtOnce);
    }
    if (index.Sync()) break;
    // A child listed twice: the walk draws it at both of its places.
    if (index.Built()) return nullptr;
  }
  if (!index.Usable()) return nullptr;
  // What moves without a change being said: the dragged pin, the objects being edited.
  for (const RefPtr<UserObject>& object : activeObjectStack_) index.Update(object.get());
  if (draggingPin_) index.Update(draggingPin_.get());
  if (insertedByGrab_) index.Update(insertedByGrab_.get());
  return &index;
}

GroupPinIndex* CoreMapViewController::favoritesIndexForLookup() {
  if (framesWalkWholeGroup_ || !UDBHelper::isSharedHelperLoaded()) return nullptr;
  UserGroup* favorites = UDBHelper::sharedHelper().favorites();
  if (!favorites) return nullptr;
  auto found = std::find_if(groupIndexes_.begin(), groupIndexes_.end(),
                            [&](const std::unique_ptr<GroupPinIndex>& kept) { return kept->group() == favorites; });
  if (found == groupIndexes_.end()) {
    groupIndexes_.push_back(std::make_unique<GroupPinIndex>(favorites));
    found = groupIndexes_.end() - 1;
  }
  GroupPinIndex& index = **found;
  // Twice at most: a change too large to take in starts the build again.
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (!index.Built()) {
      if (favorites->children().size() > kChildrenIndexedAtOnce) {
        queueGroupIndexBuild();
        return nullptr;
      }
      index.BuildSome(kChildrenIndexedAtOnce);
    }
    // Unusable for the order of a frame, a child listed twice is still where it lies.
    if (index.Sync() || index.Built()) break;
  }
  if (!index.Built()) return nullptr;
  for (const RefPtr<UserObject>& object : activeObjectStack_) index.Update(object.get());
  return &index;
}

void CoreMapViewController::queueGroupIndexBuild() {
  if (groupIndexBuildQueued_) return;
  groupIndexBuildQueued_ = true;
  dispatch::async(dispatch::mainQueue(), [weak = weakSelf()] {
    auto self = weak.lock();
    if (!self) return;
    self->groupIndexBuildQueued_ = false;
    bool unfinished = false;
    for (const std::unique_ptr<GroupPinIndex>& index : self->groupIndexes_)
      if (!index->Built() && !index->BuildSome(kChildrenIndexedAtOnce)) unfinished = true;
    if (unfinished)
      self->queueGroupIndexBuild();
    else if (self->mapView_)
      self->mapView_->setNeedsDisplay();
  });
}

void CoreMapViewController::drawListingElement(const UserListing* listing, bool favorite) {
  auto* element = const_cast<map_obj_t*>(listing->mapObject());
  if (favorite || isListingFavoriteDouble(listing)) mapView_->drawMapObjectDrawGroup(element, "favorite");
  mapView_->drawMapObject(element);
}

void CoreMapViewController::drawActiveObjectInBounds(UserObject* object, const Bounds2Cd& bounds) {
  if (!object) return;
  switch (int32_t(object->kind)) {
    case UK_LISTING:
      drawActiveListingInBounds(static_cast<UserListing*>(object), bounds);
      break;
    case UK_PIN:
      drawActivePin(static_cast<UserPin*>(object));
      break;
    case UK_ROUTE:
      routeDrawing().drawRoute(static_cast<UserRoute*>(object), bounds);
      break;
    case UK_TRACK:
      routeDrawing().drawTrack(static_cast<UserTrack*>(object), bounds);
      break;
    case kMeasureToolKind:
      drawMeasureTool(static_cast<MeasureTool*>(object));
      break;
    default:
      break;
  }
}

void CoreMapViewController::drawActivePin(UserPin* pin) {
  if (!pin || !mapView_) return;
  sprites().drawHighlightForPinTemp(*pin,
                                     !UDBHelper::isSharedHelperLoaded() || !UDBHelper::sharedHelper().isFavObject(pin));
  if (sprite_t* sprite = sprites().spriteForPin(*pin)) mapView_->drawSpriteAtOpacity(sprite, Position(pin), 1.0f);
}

void CoreMapViewController::drawActiveListingInBounds(UserListing* listing, const Bounds2Cd& bounds) {
  if (!listing || !mapView_ || !listing->mapObject()) return;
  MapView& map = *mapView_;
  auto drawStops = [&](const std::vector<RefPtr<PublicTransit::LineInfo>>& lines) {
    for (const RefPtr<PublicTransit::LineInfo>& line : lines)
      for (const RefPtr<UserListing>& stop : line->stops)
        if (stop->mapObject()) map.drawMapObject(const_cast<map_obj_t*>(stop->mapObject()));
  };
  if (RefPtr<DisplayListing> display = displayCache_.GetListing(listing)) {
    if (display->stopInfo) {
      const PublicTransit::StopInfo& stop = *display->stopInfo;
      for (const RefPtr<PublicTransit::LineInfo>& line : stop.areaLines)
        drawLineInfoWidthInBounds(line.get(), 3, bounds);
      for (const RefPtr<PublicTransit::LineInfo>& line : stop.directLines)
        drawLineInfoWidthInBounds(line.get(), 5, bounds);
      drawStops(stop.areaLines);
      drawStops(stop.directLines);
    } else if (display->lineInfo) {
      drawLineInfoWidthInBounds(display->lineInfo.get(), 5, bounds);
      drawStops({display->lineInfo});
    }
  }
  const map_obj_t* element = listing->mapObject();
  if (MapObjectKind(element) == 1) {
    ForEachWayPart(static_cast<const way_t*>(element), [&](const path_t& part) {
      map.drawPathWithColorAndWidth(part, kActiveListingWayColor, kLineWidth);
    });
  } else if (MapObjectKind(element) == 0) {
    map.drawMapObjectDrawGroup(const_cast<map_obj_t*>(element), "selection");
    map.drawMapObject(const_cast<map_obj_t*>(element));
  }
}

void CoreMapViewController::drawLineInfoWidthInBounds(PublicTransit::LineInfo* line, double width,
                                                      const Bounds2Cd& bounds) {
  if (!line || !mapView_) return;
  std::vector<path_t> visible;
  for (const PublicTransit::LineInfo::Path& path : line->paths) {
    const path_t points{path.points.get(), path.count};
    if (path.count && WrappedBoxIntersects(PathBounds(points), bounds)) visible.push_back(points);
  }
  // Every outline under every stroke, so that crossings of the line stay unbroken.
  for (const path_t& path : visible)
    mapView_->drawPathWithColorAndWidthPreOptimized(path, kLineOutlineColor, float(width + 2), true);
  for (const path_t& path : visible)
    mapView_->drawPathWithColorAndWidthPreOptimized(path, line->color, float(width), true);
}

void CoreMapViewController::drawMeasureTool(MeasureTool* tool) {
  if (!tool || !mapView_) return;
  MapView& map = *mapView_;
  Color color;
  const std::string& text = tool->color;
  if (text.empty() || !color.Parse(text.data(), text.data() + text.size())) {
    color = Color();
    color.Parse(kDefaultMeasureColor, kDefaultMeasureColor + 7);
  }
  GreatCirclePath line;
  const Vec2Cd from = Position(tool->start.get()), to = Position(tool->end.get());
  if (line.Compute(from.x, from.y, to.x, to.y)) DrawPieces(map, line.pieces(), color, kLineWidth);
  for (UserPin* end : {tool->start.get(), tool->end.get()})
    if (sprite_t* sprite = sprites().spriteForPin(*end)) map.drawSpriteAtOpacity(sprite, Position(end), 1.0f);
}

// The city maps' tiles that hold the active place: for a city the tiles under its square,
// for a larger place the tiles the dataset lists under its id.
void CoreMapViewController::drawFocusedDestArea() {
  UserObject* active = activeObject();
  auto* place = active && active->kind == UK_PDB_PLACE ? static_cast<UserPDBPlace*>(active) : nullptr;
  if (!place || !place->place.ref || !mapView_) return;
  std::shared_ptr<DataManifest> manifest = sharedAppDelegate().manifest();
  auto dataset = manifest ? std::dynamic_pointer_cast<MapDataset>(manifest->datasetWithName(kCityDataset)) : nullptr;
  if (!dataset) return;
  MapView& map = *mapView_;
  auto drawTile = [&map](tile_descriptor_t tile) {
    if (tile.zoom > kMaxTileZoom) return false;
    const uint64_t side = uint64_t(1) << (32 - tile.zoom);
    const uint64_t x = uint64_t(uint32_t(tile.x)) * side, y = uint64_t(uint32_t(tile.y)) * side;
    const Bounds2Ci box{{{static_cast<unsigned>(x), static_cast<unsigned>(y)},
                         {static_cast<unsigned>(x + side - 1), static_cast<unsigned>(y + side - 1)}}};
    map.drawRectColorFillColor(box, Color(), kPlaceAreaFill);
    return false;
  };
  const PDBPlace& pdb = *place->place.ref;
  if (pdb.type == PDBPlace::kCity) {
    if (const RefPtr<DataProvider>& provider = dataset->provider())
      provider->EnumerateTilesInBounds(drawTile, pdb.bounds());
  } else {
    dataset->enumerateTDsForKey(static_cast<uint32_t>(pdb.id), drawTile);
  }
}
