// Composing one frame on the main thread: the visual tiles of every visible world copy
// (with coarser and finer tiles under the holes), the frame's point objects thinned by
// collisions, the location marker or whatever the delegate draws, and the drawing
// operations the delegate uses for its own content.
#include <cmath>

#include "base/Logging.h"
#include "base/Sprite.h"
#include "base/WorldCoordinates.h"
#include "data/Director.h"
#include "data/MapObjects.h"
#include "mapview/MapView.h"
#include "mapview/Tile.h"
#include "platform/ns/Clock.h"
#include "style/StyleRules.h"
#include "style/Stylesheet.h"
#include "style/Symbolizers.h"

namespace {

constexpr double kWorld = 4294967296.0;  // 2^32
// Largest coordinate a 32-bit grid can hold. Bounds are clamped to it before the cast, because
// converting a double outside the uint32_t range is undefined.
constexpr double kMaxGrid = 4294967295.0;
// Collisions between point objects are tested down to this zoom level; deeper, every
// object is drawn.
constexpr uint32_t kLastCollisionZoom = 17;
// In frame units, after the division by the scale: a location circle with a smaller radius than
// this is left out and only the marker is drawn.
constexpr double kMinimumAccuracyRadius = 16;

// Widens a 2D affine transform to the renderer's 4x4 form. A.mat[0] and A.mat[1] are the images of
// the x and y axes, so they stay together as the first two groups of four. The translation goes
// into the last group, and z passes through unchanged.
Mat4<float> FrameMatrix(const AffineTransform2f& t) {
  return {{{t.A.mat[0].x, t.A.mat[0].y, 0, 0}, {t.A.mat[1].x, t.A.mat[1].y, 0, 0}, {0, 0, 1, 0}, {t.b.x, t.b.y, 0, 1}}};
}

// The style's point symbolizer for the tags at the zoom, matched as the frame objects are
// but without writing the object's symbolizer set.
const symbolizer_t* MatchWithoutWriting(const style_t* style, const feature_set_t* tags, uint32_t zoom) {
  // The zoom test guards the index into rulesByZoom.
  if (!style || !tags || zoom >= static_cast<uint32_t>(kStyleZoomLevels)) return nullptr;
  const std::vector<style_rule_t*>& rules = style->rulesByZoom[zoom];
  const feature_t* begin = tags->tags;
  // A set without a tag array becomes an empty range, so the filters still run, on no tags.
  const feature_t* end = begin ? begin + tags->count : begin;
  if (style->filter && !style->filter->MatchTags(begin, end)) return nullptr;
  // Rule order decides: the first rule whose filter accepts the tags wins, and a rule without a
  // filter accepts everything that reaches it. The result can still be null if that rule has no
  // symbolizers, so callers must test it.
  for (const style_rule_t* rule : rules) {
    if (rule->filter && !rule->filter->MatchTags(begin, end)) continue;
    return rule->symbolizers;
  }
  return nullptr;
}

// Guards the casts to poi_t below: the drawing methods treat an object as a point only when the
// kind of its data source is 0.
bool IsPoiSource(const map_obj_t* object) { return object && object->features && ds_kind(object->features->ds) == 0; }

}  // namespace

// View y grows downwards and frame y grows upwards from the bottom edge. With an origin of 0 and a
// height of 800, view y 100 becomes frame y 700.
double MapView::frameY(double viewY) const {
  const ui::Rect b = bounds();
  return b.origin.y + b.size.height - viewY;
}

// Composes a frame only if one was requested. The order matters: the per-world transforms are
// built first because all overlay drawing loops over them, then come the tiles, and the overlays
// last so that they lie on top.
void MapView::drawFrame() {
  if (!updateEnabled_ || !frameDirty_ || !renderer_) return;
  if (providers().empty() || !stylesheet_) {
    // Nothing to show yet: an empty frame, and the request stays.
    renderer_->beginFrame();
    renderer_->endFrame();
    return;
  }
  // Cleared before any drawing, so a request raised while this frame is being composed survives
  // for the next call.
  frameDirty_ = false;
  lastFrameTime_ = ns::Clock::current()->now();
  const Bounds2Cd b = mapBounds_;
  // 32 view points expressed in world units: at a scale of 4 it is 128 units on each side. Sprites
  // centred just outside the view can still reach into it, so the overlays use the widened bounds.
  const double margin = 32 * scale_;
  const Bounds2Cd b32 = {{{b.min().x - margin, b.min().y - margin}, {b.max().x + margin, b.max().y + margin}}};

  // Both lists are refilled in step, with one entry per visible copy of the world. They stay valid
  // after the frame, until the next one rebuilds them.
  worldTransforms_.clear();
  worldFrameTransforms_.clear();
  // At zoom 0 one tile is the whole world, so each enumerated tile stands for one copy, and its x
  // and y say how many worlds away that copy lies.
  enumerateTDsInBoundsAtZoomLevelUsingBlock(b32, 0, [this](tile_descriptor_t world) {
    const Vec2Cd shift{world.x * kWorld, world.y * kWorld};
    AffineTransform2d t = transform_;
    // Moving the offset by A * shift gives the same result as adding the shift to each point
    // before transforming it, so the overlay code can pass ordinary world coordinates for every
    // copy.
    t.b = t.b + t.A * shift;
    worldTransforms_.push_back(t);
    AffineTransform2f f = frameTransform_;
    // The frame transform works in units already divided by the scale. The shift is reduced in
    // double and narrowed to float only afterwards, which keeps the numbers small: at a scale of
    // 1024 one world is 4194304 units instead of 2^32.
    const Vec2<float> frameShift{static_cast<float>(shift.x * invScale_), static_cast<float>(shift.y * invScale_)};
    f.b = f.b + f.A * frameShift;
    worldFrameTransforms_.push_back(f);
  });

  frameTilesComplete_ = queueTilesForBoundsAndZoomLevel(b, zoomLevel_);

  renderer_->beginFrame();
  drawingFrame_ = true;
  renderer_->setFrameTransform(FrameMatrix(frameTransform_));
  if (!frameTilesComplete_) {
    // Coarser tiles first, the finer ones over them.
    if (zoomLevel_ >= minZoomLevel_ + 2) drawTilesInBoundsFromZoomLevel(b, zoomLevel_ - 2);
    if (zoomLevel_ >= minZoomLevel_ + 1) drawTilesInBoundsFromZoomLevel(b, zoomLevel_ - 1);
  }
  enumerateTDsInBoundsAtZoomLevelUsingBlock(b, zoomLevel_, [this](tile_descriptor_t descriptor) {
    tile_t* tile = visualTile(descriptor);
    // A tile may be absent or still on its way; only a rendered one has something to draw.
    // Otherwise the finer level is tried, and whatever the coarser passes left underneath shows
    // through.
    if (tile && LoadTileState(tile) == kTileRendered) {
      drawTileDescriptor(tile, &descriptor);
      return;
    }
    if (zoomLevel_ >= maxZoomLevel_) return;
    // Finer tiles left from zooming out cover the hole.
    tile_descriptor_t children[4];
    GetChildTiles(descriptor, children);
    for (const tile_descriptor_t& child : children) {
      tile_t* finer = visualTile(child);
      if (finer && LoadTileState(finer) == kTileRendered) drawTileDescriptor(finer, &child);
    }
  });
  // The tile rectangles needed the frame transform, but the overlay code works out final frame
  // coordinates itself and would be transformed twice without this reset.
  renderer_->setFrameTransform(Mat4<float>::Identity());

  auto delegate = delegate_.load().lock();
  // A delegate that implements this hook replaces the built-in overlays and location marker
  // altogether, so it has to draw them itself if it wants them.
  if (delegate && delegate->implementsMapViewWillFinishFrameForBounds()) {
    delegate->mapViewWillFinishFrameForBounds(b32);
  } else {
    drawOverlayLayerForBounds(b32);
    drawLocator();
  }
  renderer_->endFrame();
  drawingFrame_ = false;
  // Comes after endFrame, so this call cannot free a sprite between a draw that names it and the
  // end of the frame.
  freeRetiredSprites();
}

void MapView::drawTilesInBoundsFromZoomLevel(const Bounds2Cd& bounds, uint32_t zoom) {
  enumerateTDsInBoundsAtZoomLevelUsingBlock(bounds, zoom, [this](tile_descriptor_t descriptor) {
    tile_t* tile = visualTile(descriptor);
    if (tile && LoadTileState(tile) == kTileRendered) drawTileDescriptor(tile, &descriptor);
  });
}

void MapView::drawTileDescriptor(tile_t* tile, const tile_descriptor_t* descriptor) {
  if (!tile) {
    LOG(WARNING) << "-[MapView drawTile:descriptor:]"
                 << ": WARNING: tile is nullptr.";
    return;
  }
  if (LoadTileState(tile) != kTileRendered || !descriptor || !renderer_) return;
  // The enumerated descriptor, not the wrapped one: a copy of the world lands in its place.
  const double side = std::ldexp(1.0, 32 - static_cast<int>(descriptor->zoom));
  const Bounds2Cd box = {
      {{descriptor->x * side, descriptor->y * side}, {(descriptor->x + 1) * side - 1, (descriptor->y + 1) * side - 1}}};
  const ui::Rect rect = convertMapBoundsToUnrotatedFrameRectSnapToInts(box, false);
  renderer_->drawTileInRectOpacity(tile->tileData, rect, static_cast<float>(tile->opacity));
}

// Draws the front set of frame objects in record order. Under collisions an earlier record takes
// precedence over a later one, so the order of the records decides which objects stay visible.
void MapView::drawOverlayLayerForBounds(const Bounds2Cd& w) {
  auto grid = [](double v) { return static_cast<uint32_t>(std::clamp(v, 0.0, kMaxGrid)); };
  // Objects are drawn at the centre of their grid cell, so the limits are those cells whose centre
  // lies inside the bounds. A lower edge of 10.2 gives cell 10 (centre 10.5), and an upper edge of
  // 20.4 gives cell 19 (centre 19.5).
  const Bounds2Ci box = {{{grid(std::ceil(w.min().x - 0.5)), grid(std::ceil(w.min().y - 0.5))},
                          {grid(std::floor(w.max().x - 0.5)), grid(std::floor(w.max().y - 0.5))}}};
  const bool collisions = zoomLevel_ <= kLastCollisionZoom && !allowPOIColisions_;
  // Rebuilt each time as the list of objects that passed the bounds and collision tests, in
  // drawing order.
  overlays_.clear();

  sprite_t* batchSprite = nullptr;
  float batchOpacity = 0;
  std::vector<Vec2Cd> positions;
  {
    auto front = frameObjectManager_.front();
    for (const FrameObject& record : front.records()) {
      if (!record.symbolizer || !record.symbolizer->sprite || !record.object) continue;
      poi_t* object = record.object;
      const Vec2Ci p = object->pt;
      if (p.x < box.min().x || p.x > box.max().x || p.y < box.min().y || p.y > box.max().y) continue;
      sprite_t* sprite = record.symbolizer->sprite;
      if (collisions) {
        const Vec2<uint32_t> h = sprite->collisionHalfExtent;
        const Bounds2Ci spriteBox = {{{p.x - h.x, p.y - h.y}, {p.x + h.x, p.y + h.y}}};
        // Only accepted boxes are inserted, so an object that loses a collision does not block the
        // ones after it.
        if (detector_.Test(spriteBox)) continue;
        detector_.Insert(spriteBox);
      }
      overlays_.push_back(object);
      const float opacity = record.symbolizer->opacity;
      // Consecutive records with the same sprite and opacity share one draw call. Records are not
      // regrouped, because that would change what overlaps what: sprites A, A, B, A make three
      // batches.
      if (sprite != batchSprite || opacity != batchOpacity) {
        if (batchSprite && !positions.empty()) drawSpriteBatchAtOpacity(batchSprite, positions, batchOpacity);
        batchSprite = sprite;
        batchOpacity = opacity;
        positions.clear();
      }
      positions.push_back({p.x + 0.5, p.y + 0.5});
    }
    // The loop flushes a batch only when the next one starts, so the last batch is still pending
    // here.
    if (batchSprite && !positions.empty()) drawSpriteBatchAtOpacity(batchSprite, positions, batchOpacity);
  }
  // The detector is a member; boxes left in it would hide objects in the next frame.
  if (collisions) detector_.clear();
}

void MapView::drawLocator() {
  if (!showCurrentLocation_) return;
  if (locationCircle_) {
    const Vec2Cd metres = WorldToMercator(currentLocation_);
    const double cosine = MercatorMetersCosLatitude(metres.x, metres.y);
    // Mercator stretches lengths by 1 / cosine of the latitude, so ground metres are divided by
    // it, then converted to world units and to frame units. Where the cosine is 0.5, a radius of
    // 100 m covers 200 Mercator metres.
    const double r = currentLocationRadius_ * kWorld / (cosine * kMercatorWorldWidth) * invScale_;
    if (r >= kMinimumAccuracyRadius && renderer_) {
      for (const AffineTransform2d& t : worldTransforms_) {
        const ui::Point v =
            convertMapPointToViewPointWithTransformSnapToInts(currentLocation_, t, !locatorRotationEnabled_);
        const ui::Point f{v.x - bounds().origin.x, frameY(v.y)};
        // The fill is wider by half the 1.5 stroke, so it reaches under the whole outline, which
        // is drawn over it.
        renderer_->drawCircleRadiusThicknessColor(f, static_cast<float>(r + 0.75), 0, locatorFillColor_);
        renderer_->drawCircleRadiusThicknessColor(f, static_cast<float>(r), 1.5f, locatorStrokeColor_);
      }
    }
  }
  if (locatorRotationEnabled_) {
    // The map's own rotation is added to the marker's, so the arrow keeps its direction relative
    // to the map while the map turns.
    drawSpriteAtRotationOpacity(locatorArrowSprite_, currentLocation_, rotation_ + locatorRotation_, 1.0f);
  } else {
    drawSpriteAtOpacity(locatorDotSprite_, currentLocation_, 1.0f);
  }
}

void MapView::drawMapObject(map_obj_t* object) {
  // Symbolising has to come first: frameSymbolizerForPOI only reads the symbolizer slot that the
  // object's feature set refers to.
  if (!symbolizeMapObject(object) || !IsPoiSource(object)) return;
  const auto* poi = static_cast<const poi_t*>(object);
  const point_symbolizer_t* symbolizer = frameSymbolizerForPOI(poi);
  if (!symbolizer) return;
  drawSpriteAtOpacity(symbolizer->sprite, {poi->pt.x + 0.5, poi->pt.y + 0.5}, symbolizer->opacity);
}

// Draws the object with the first style of the named group that yields a point symbolizer for it.
// Returns true once such a symbolizer has been found and handed on for drawing, and false for
// objects that are not points, unknown groups and objects without a match.
bool MapView::drawMapObjectDrawGroup(map_obj_t* object, const char* groupName) {
  if (!IsPoiSource(object) || !groupName) return false;
  const style_group_t* group = FindStyleGroup(stylesheet_, groupName);
  if (!group) return false;
  const auto* poi = static_cast<const poi_t*>(object);
  for (const style_t* style : group->styles) {
    if (!style->dataSource || style->dataSource->id != object->features->ds) continue;
    // The symbolizer set can be shared by many objects and feeds the frame's own overlays, so a
    // one-off draw with another group must not change it.
    const symbolizer_t* symbolizer = MatchWithoutWriting(style, object->features, zoomLevel_);
    if (!symbolizer) continue;
    if (symbolizer->type != kSymbolizerPoint) continue;
    const auto* point = static_cast<const point_symbolizer_t*>(symbolizer);
    drawSpriteAtOpacity(point->sprite, {poi->pt.x + 0.5, poi->pt.y + 0.5}, point->opacity);
    return true;
  }
  return false;
}

void MapView::drawPathWithColorAndWidth(Path<unsigned int> path, const Color& color, float width) {
  drawPathWithColorAndWidthPreOptimized(path, color, width, false);
}

// Repeats the path for each visible world copy, using the transforms drawFrame prepared, and then
// restores the identity that the sprite and circle drawing expects. The renderer's flag has the
// opposite sense: it asks whether to optimise, not whether that has been done.
void MapView::drawPathWithColorAndWidthPreOptimized(Path<unsigned int> path, const Color& color, float width,
                                                    bool preOptimized) {
  if (!renderer_) return;
  for (const AffineTransform2f& t : worldFrameTransforms_) {
    renderer_->setFrameTransform(FrameMatrix(t));
    renderer_->drawPathWithColorAndWidthOptimize(path, color, width, !preOptimized);
  }
  renderer_->setFrameTransform(Mat4<float>::Identity());
}

void MapView::drawRectColorFillColor(const Bounds2Ci& box, const Color& color, const Color& fillColor) {
  if (!renderer_) return;
  const Bounds2Cd world = {{{static_cast<double>(box.min().x), static_cast<double>(box.min().y)},
                            {static_cast<double>(box.max().x), static_cast<double>(box.max().y)}}};
  for (const AffineTransform2f& t : worldFrameTransforms_) {
    renderer_->setFrameTransform(FrameMatrix(t));
    // Fill before outline, so the outline stays whole. A colour with zero alpha skips its call.
    if (fillColor.a > 0) renderer_->fillRectWithColor(world, fillColor);
    if (color.a > 0) renderer_->drawRectWithColor(world, color);
  }
  renderer_->setFrameTransform(Mat4<float>::Identity());
}

// Expands the positions over all visible world copies and sends them in a single call: 3 positions
// on 2 copies make 6 points.
void MapView::drawSpriteBatchAtOpacity(sprite_t* sprite, const std::vector<Vec2Cd>& positions, float opacity) {
  if (!sprite || positions.empty() || !renderer_) return;
  std::vector<Vec2<float>> points;
  points.reserve(positions.size() * worldTransforms_.size());
  const double originX = bounds().origin.x;
  for (const AffineTransform2d& t : worldTransforms_) {
    for (const Vec2Cd& p : positions) {
      const Vec2Cd v = t.Apply(p);
      // The anchor offset is added after the y flip, so it is in frame directions, and rounding
      // comes last so that it applies to the final position.
      points.push_back({static_cast<float>(snap(v.x - originX + sprite->anchorOffset.x)),
                        static_cast<float>(snap(frameY(v.y) + sprite->anchorOffset.y))});
    }
  }
  renderer_->drawSpriteBatchAtSizeAlpha(sprite, points, sprite->size, opacity);
}

void MapView::drawSpriteAtOpacity(sprite_t* sprite, Vec2Cd position, float opacity) {
  drawSpriteBatchAtOpacity(sprite, {position}, opacity);
}

void MapView::drawSpriteAtRotationOpacity(sprite_t* sprite, Vec2Cd position, double degrees, float opacity) {
  if (!sprite || !renderer_) return;
  const float angle = static_cast<float>(degrees) * 0.017453292f;
  const float c = std::cos(angle), s = std::sin(angle);
  for (const AffineTransform2d& t : worldTransforms_) {
    const ui::Point v = convertMapPointToViewPointWithTransformSnapToInts(position, t, false);
    const float x = static_cast<float>(v.x - bounds().origin.x), y = static_cast<float>(frameY(v.y));
    AffineTransform2f turn;
    turn.A = {{{c, s}, {-s, c}}};
    // Makes the turn pivot on the sprite's position: b is the point minus its rotated self. For 90
    // degrees at (100, 50) the rotated point is (-50, 100), so b is (150, -50) and the point maps
    // back to (100, 50).
    turn.b = {x - (c * x - s * y), y - (s * x + c * y)};
    renderer_->setFrameTransform(FrameMatrix(turn));
    // The anchor offset is applied before the turn and therefore rotates with the sprite.
    renderer_->drawSpriteAtSizeAlpha(sprite, {x + sprite->anchorOffset.x, y + sprite->anchorOffset.y}, sprite->size,
                                     opacity);
  }
  renderer_->setFrameTransform(Mat4<float>::Identity());
}

// Uses the same metre conversion as the location circle but has no minimum radius. The fill
// extends by half the thickness: a radius of 50 with a thickness of 4 is filled out to 52.
void MapView::drawCircleAtCoordRadiusColorThicknessFillColor(Vec2Cd position, float metres, const Color& color,
                                                             float thickness, const Color& fillColor) {
  if (!renderer_) return;
  const Vec2Cd m = WorldToMercator(position);
  const double cosine = MercatorMetersCosLatitude(m.x, m.y);
  const double r = metres * kWorld / (cosine * kMercatorWorldWidth) * invScale_;
  for (const AffineTransform2d& t : worldTransforms_) {
    const ui::Point v = convertMapPointToViewPointWithTransformSnapToInts(position, t, !locatorRotationEnabled_);
    const ui::Point f{v.x - bounds().origin.x, frameY(v.y)};
    renderer_->drawCircleRadiusThicknessColor(f, static_cast<float>(thickness * 0.5 + r), 0, fillColor);
    renderer_->drawCircleRadiusThicknessColor(f, static_cast<float>(r), thickness, color);
  }
}
