/*
 * Keeps the geometry of the map view: from centre, scale, rotation, insets and content offset it
 * derives the transforms behind the conversions between view points and world coordinates. The
 * world is 2^32 units wide on each axis, and the scale counts world units per view point. Setters
 * that pan, scale, rotate or zoom the map store the new value, rebuild the derived state and only
 * then update the content and tell the delegate, so both find matching transforms. Changes to the
 * layout run through the inset bounds, the centre point and updateTransform, in that order. Setup,
 * teardown and the hit test on overlays complete it.
 */
#include "mapview/MapView.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "data/MapObjects.h"
#include "platform/ui/DisplayLink.h"
#include "platform/ui/GLView.h"
#include "style/Stylesheet.h"

namespace {

constexpr double kWorldSize = 4294967296.0;  // 2^32
constexpr double kDegreesToRadians = 0.017453292519943295;

// Brings a coordinate into one turn of the world: -5 becomes 4294967291, and 2^32 becomes 0.
double WrapWorld(double c) {
  if (c >= 0 && c < kWorldSize) return c;
  return c - std::floor(c / kWorldSize) * kWorldSize;
}

// A matrix from its rows.
template <typename T>
Mat2<T> Rows(T a00, T a01, T a10, T a11) {
  // Mat2 stores columns, so the arguments are transposed here and the matrices below can be
  // written as they read on paper.
  return {{{a00, a10}, {a01, a11}}};
}

// A box whose edges coincide is valid and pins the centre on that axis. A NaN edge fails the
// comparison and makes the box invalid.
bool IsValidBox(const Bounds2Cd& box) { return box.min().x <= box.max().x && box.min().y <= box.max().y; }

}  // namespace

std::shared_ptr<MapView> MapView::create(ui::Rect frame) {
  std::shared_ptr<MapView> view = make<MapView>();
  view->setFrame(frame);
  return view;
}

MapView::MapView() = default;

// Needs a shared_ptr that already owns the view, because shared_from_this is used here and in
// registerForNotifications; the constructor could not do this work.
void MapView::initialize() {
  ui::View::initialize();
  registerForNotifications();
  // The platform never stretches old content: every frame is drawn anew.
  setContentMode(ui::ViewContentMode::Redraw);
  updateInsetViewBounds();
  updateCenter();
  std::weak_ptr<MapView> weak = std::static_pointer_cast<MapView>(shared_from_this());
  // initRenderer copies this pointer into the renderer's callbacks, so it must be set first: with
  // an empty one, no finished tile would find its view.
  weakSelf_ = weak;
  createQueues();
  initGestures();
  startAnimationLink();
}

MapView::~MapView() {
  unregisterFromNotifications();
  stopDragTimer();
  drainQueues();
  // The view's animations go with it, without their completions: nobody is left to tell.
  if (displayLink_) displayLink_->invalidate();
  updateEnabled_ = false;
  frameDirty_ = false;
  // Waits for a render in flight, whose block holds a plain this, before the members go. Tiles and
  // sprites are given back through renderer_, so it must still be installed here. weakSelf_ no
  // longer locks by now, so a finish notification still pending deletes its tile by itself.
  clearTileCacheAndQueue();
  unloadAllSprites();
  // The stylesheet's sprites were freed just above through its own map, so the sheet has to go
  // after them.
  if (stylesheet_) FreeStylesheet(stylesheet_);
  std::lock_guard<std::mutex> guard(providersLock_);
  providers_.clear();
}

// Passing null only takes the old renderer and its view away. The capabilities and the layer scale
// then keep their last values.
void MapView::installRenderer(std::shared_ptr<Renderer> renderer) {
  if (renderer_) {
    if (auto old = renderer_->rendererView()) old->removeFromSuperview();
  }
  renderer_ = std::move(renderer);
  if (!renderer_) return;
  renderer_->getCapabilities(&renderCaps_);
  std::shared_ptr<ui::View> view = renderer_->rendererView();
  if (!view) return;
  view->setFrame(frame());
  addSubview(view);
  if (auto* gl = dynamic_cast<ui::GLView*>(view.get()); gl && gl->contentScaleFactor() > 0) {
    layerScale_ = gl->contentScaleFactor();
    inverseLayerScale_ = 1.0 / layerScale_;
    // The centre was snapped with the old layer scale, so it is placed again on the new pixel
    // grid.
    updateCenter();
  }
}

// Rounds to the nearest device pixel, halves upwards. At a layer scale of 2, 10.3 becomes
// floor(21.1) / 2 = 10.5.
double MapView::snap(double v) const { return std::floor(v * layerScale_ + 0.5) * inverseLayerScale_; }

void MapView::updateInsetViewBounds() {
  ui::Rect b = bounds();
  insetViewBounds_ = {
      {b.origin.x + mapInsets_.left, b.origin.y + mapInsets_.top},
      {b.size.width - (mapInsets_.left + mapInsets_.right), b.size.height - (mapInsets_.top + mapInsets_.bottom)}};
}

void MapView::updateCenter() {
  // The map centre sits in the middle of what the insets leave free. In a view 480 points high
  // with a bottom inset of 80 and no offset, y is 200 and not 240.
  centerViewPoint_ = {snap(insetViewBounds_.origin.x + insetViewBounds_.size.width / 2 + contentOffset_.x),
                      snap(insetViewBounds_.origin.y + insetViewBounds_.size.height / 2 + contentOffset_.y)};
  updateTransform();
}

void MapView::updateTransform() {
  const double theta = rotation_ * kDegreesToRadians;
  const double c = std::cos(theta), s = std::sin(theta);
  const double k = scale_, i = invScale_;
  const ui::Rect b = bounds();

  // World y grows upwards and view y downwards, hence the negated second row at rotation 0. This
  // rotation with a flip is its own inverse, so Minv differs from M only in using k for i.
  const Mat2<double> M = Rows(i * c, -i * s, -i * s, -i * c);
  const Mat2<double> Minv = Rows(k * c, -k * s, -k * s, -k * c);

  // The centre lands on a whole device pixel of the rotated view, so tiles do not shimmer.
  Vec2Cd rotated = M * mapCenter_;
  // With 1024 units per point and a layer scale of 2, a pixel is 512 units: unrotated, a centre at
  // x 1000 moves to 1024. mapCenter_ keeps the exact value, so the rounding does not add up over
  // many small pans.
  adjustedMapCenter_ = Minv * Vec2Cd{snap(rotated.x), snap(rotated.y)};

  const float gx = static_cast<float>(centerViewPoint_.x - b.origin.x);
  const float gy = static_cast<float>(b.size.height + b.origin.y - centerViewPoint_.y);
  const float cf = static_cast<float>(c), sf = static_cast<float>(s);
  // A turn about the centre point, with y counted up from the bottom edge: b = g - A * g leaves g
  // where it is. The inverse uses the transposed matrix in the same way.
  frameTransform_.A = Rows(cf, -sf, sf, cf);
  frameTransform_.b = {gx - (cf * gx - sf * gy), gy - (sf * gx + cf * gy)};
  inverseFrameTransform_.A = Rows(cf, sf, -sf, cf);
  inverseFrameTransform_.b = {gx - (cf * gx + sf * gy), gy - (-sf * gx + cf * gy)};

  const Vec2Cd p{static_cast<double>(static_cast<float>(centerViewPoint_.x)),
                 static_cast<double>(static_cast<float>(centerViewPoint_.y))};
  transform_.A = M;
  // Chosen so that adjustedMapCenter_ lands exactly on p; the inverse below takes p back to it.
  transform_.b = p - M * adjustedMapCenter_;
  inverseTransform_.A = Minv;
  inverseTransform_.b = adjustedMapCenter_ - Minv * p;
  inverseRotationTransform_ = Rows(c, s, -s, c);

  // The world position of the lower left corner of the frame before rotation, since gx and gy are
  // measured from that corner.
  VpWorldOffset_ = adjustedMapCenter_ - Vec2Cd{k * gx, k * gy};
  // Reads inverseTransform_, so it has to follow the assignments above.
  mapBounds_ = convertViewRectToMapBounds(b);

  // Whole tiles of the current zoom level, rounding each coordinate first.
  const double S = std::ldexp(1.0, 32 - static_cast<int>(zoomLevel_));
  auto tile = [S](double v) { return std::floor(std::floor(v + 0.5) / S); };
  if (mapBounds_.IsEmpty()) {
    dataBounds_ = mapBounds_;
  } else {
    // At zoom level 16 a tile is 65536 units wide: bounds from 70000 to 140000 grow to 65536 and
    // 196607. The -1 keeps the maximum inclusive, as in mapBounds_.
    dataBounds_.min() = {tile(mapBounds_.min().x) * S, tile(mapBounds_.min().y) * S};
    dataBounds_.max() = {(tile(mapBounds_.max().x) + 1) * S - 1, (tile(mapBounds_.max().y) + 1) * S - 1};
  }
}

// Covers the frame before rotation, which frameTransform_ carries separately. Its maximum is the
// outer edge itself, not one unit less as in mapBounds_.
Bounds2Cd MapView::renderBounds() const {
  const ui::Rect b = bounds();
  return {{VpWorldOffset_, VpWorldOffset_ + Vec2Cd{scale_ * b.size.width, scale_ * b.size.height}}};
}

// ---- Setters.

void MapView::setMapCenter(Vec2Cd center) {
  // A NaN centre would poison every transform after it, and nothing could move it back.
  if (!std::isfinite(center.x) || !std::isfinite(center.y)) return;
  // Wrapping comes before clamping, so the bounding box is compared with coordinates inside a
  // single world.
  center = {WrapWorld(center.x), WrapWorld(center.y)};
  if (IsValidBox(mapBoundingBox_)) {
    center.x = std::clamp(center.x, mapBoundingBox_.min().x, mapBoundingBox_.max().x);
    center.y = std::clamp(center.y, mapBoundingBox_.min().y, mapBoundingBox_.max().y);
  }
  if (center == mapCenter_) return;
  mapCenter_ = center;
  updateTransform();
  updateContent();
  tellDelegate([](QVMapViewDelegate& d) { d.mapViewDidPan(); });
}

void MapView::setScale(double scale) {
  // A scale of 0 (or worse) would divide by zero in every conversion.
  if (!(scale > 0) || !std::isfinite(scale)) return;
  if (scale == scale_) return;
  scale_ = scale;
  invScale_ = 1.0 / scale;
  updateTransform();
  updateContent();
  tellDelegate([](QVMapViewDelegate& d) { d.mapViewDidScale(); });
}

void MapView::setRotation(double degrees) {
  if (!std::isfinite(degrees)) return;
  // Keeps the angle from 0 up to but not including 360: -30 becomes 330 and 725 becomes 5.
  if (degrees < 0 || degrees >= 360) degrees -= std::floor(degrees / 360) * 360;
  if (degrees >= 360) degrees = 0;  // a tiny negative angle rounds up to a full turn
  if (degrees == rotation_) return;
  rotation_ = degrees;
  updateTransform();
  updateContent();
  tellDelegate([](QVMapViewDelegate& d) { d.mapViewDidRotate(); });
}

void MapView::setZoomLevel(uint32_t level) {
  // The scale comes from the level, so the level must first be one the scale table has.
  level = level < minZoomLevel_ ? minZoomLevel_ : std::min(level, maxZoomLevel_);
  // The scale doubles with each level above the deepest, where it is 1; three levels up it is 8.
  setZoomLevelAndScale(level, static_cast<double>(1u << (kDeepestZoomLevel - level)));
}

void MapView::setZoomLevelAndScale(uint32_t level, double scale) {
  // Both limit setters cap at kDeepestZoomLevel, which keeps the shift below from going negative.
  // They do not compare the limits with each other, and std::clamp would be undefined if those
  // crossed.
  level = level < minZoomLevel_ ? minZoomLevel_ : std::min(level, maxZoomLevel_);
  if (level == zoomLevel_) {
    setScale(scale);
    return;
  }
  if (!(scale > 0) || !std::isfinite(scale)) return;
  // Drops the queued tiles of the old level and tells the render in flight to stop, without making
  // the main thread wait for it.
  cancelQueuedTileRendersWait(true, false);
  zoomLevel_ = level;
  zoomScale_ = static_cast<double>(1u << (kDeepestZoomLevel - level));
  invZoomScale_ = 1.0 / zoomScale_;
  const double oldScale = scale_;
  scale_ = scale;
  invScale_ = 1.0 / scale;
  updateTransform();
  // Collision extents are computed from zoomScale_, so this follows its change.
  updateSpriteCache();
  updateContent(true);
  tellDelegate([](QVMapViewDelegate& d) { d.mapViewDidZoom(); });
  if (oldScale != scale) tellDelegate([](QVMapViewDelegate& d) { d.mapViewDidScale(); });
}

void MapView::setContentOffset(ui::Point offset) {
  contentOffset_ = offset;
  updateCenter();
  updateContent();
}

void MapView::setMapInsets(ui::EdgeInsets insets) {
  if (insets == mapInsets_) return;
  mapInsets_ = insets;
  updateInsetViewBounds();
  updateCenter();
  updateContent();
}

void MapView::setFrame(ui::Rect frame) {
  ui::View::setFrame(frame);
  updateInsetViewBounds();
  updateCenter();
  if (renderer_) {
    if (auto view = renderer_->rendererView()) view->setFrame(frame);
  }
}

void MapView::setBounds(ui::Rect bounds) {
  ui::View::setBounds(bounds);
  updateInsetViewBounds();
  updateCenter();
}

void MapView::setMinZoomLevel(uint32_t level) {
  minZoomLevel_ = std::min(level, kDeepestZoomLevel);
  // A limit that excludes the current level moves the map at once: at level 5, a new minimum of 8
  // zooms to 8.
  if (zoomLevel_ < minZoomLevel_) zoomMapToAnimated(static_cast<int32_t>(minZoomLevel_), false);
}

void MapView::setMaxZoomLevel(uint32_t level) {
  maxZoomLevel_ = std::min(level, kDeepestZoomLevel);
  if (zoomLevel_ > maxZoomLevel_) zoomMapToAnimated(static_cast<int32_t>(maxZoomLevel_), false);
}

void MapView::setMapBoundingBox(const Bounds2Cd& box) {
  // An inverted box is stored as well, and setMapCenter then applies no limit, so passing one
  // lifts the restriction.
  mapBoundingBox_ = box;
  // A box inverted on either axis bounds nothing: there is no middle to move to.
  if (!IsValidBox(box)) return;
  if (box.Contains(mapCenter_)) return;
  moveMapToBoundsAnimated(box, false);
}

void MapView::setCenterLocked(bool locked) {
  if (centerLocked_ && !locked) {
    // The flag is cleared before the call, so a delegate that asks sees the centre unlocked. Only
    // a change from locked to unlocked is reported.
    centerLocked_ = false;
    tellDelegate([](QVMapViewDelegate& d) { d.mapViewDidUnlockCenter(); });
    return;
  }
  centerLocked_ = locked;
}

Color MapView::bgColorTile() const {
  // One lock guards both background colours and the last content bounds. Values are copied out
  // under it, so a reader on another thread cannot see a half-written one.
  std::lock_guard<std::mutex> guard(atomicPropertiesLock_);
  return bgColorTile_;
}

void MapView::setBgColorTile(const Color& color) {
  std::lock_guard<std::mutex> guard(atomicPropertiesLock_);
  bgColorTile_ = color;
}

Color MapView::bgColorFrame() const {
  std::lock_guard<std::mutex> guard(atomicPropertiesLock_);
  return bgColorFrame_;
}

void MapView::setBgColorFrame(const Color& color) {
  std::lock_guard<std::mutex> guard(atomicPropertiesLock_);
  bgColorFrame_ = color;
}

Bounds2Cd MapView::lastContentBounds() const {
  std::lock_guard<std::mutex> guard(atomicPropertiesLock_);
  return lastContentBounds_;
}

void MapView::setLastContentBounds(const Bounds2Cd& bounds) {
  std::lock_guard<std::mutex> guard(atomicPropertiesLock_);
  lastContentBounds_ = bounds;
}

// ---- Conversions.

Vec2Cd MapView::convertViewPointToMapPoint(ui::Point point) const {
  return convertViewPointToMapPointNormalizePixelSnap(point, false, false);
}

Vec2Cd MapView::convertViewPointToMapPointNormalize(ui::Point point, bool normalize) const {
  return convertViewPointToMapPointNormalizePixelSnap(point, normalize, false);
}

Vec2Cd MapView::convertViewPointToMapPointNormalizePixelSnap(ui::Point point, bool normalize, bool pixelSnap) const {
  // Snapping happens in view space, where device pixels are, and so before the conversion.
  if (pixelSnap) point = {snap(point.x), snap(point.y)};
  Vec2Cd world = inverseTransform_.Apply({point.x, point.y});
  if (normalize) world = {WrapWorld(world.x), WrapWorld(world.y)};
  return world;
}

ui::Point MapView::convertMapPointToViewPoint(Vec2Cd point) const {
  return convertMapPointToViewPointWithTransformSnapToInts(point, transform_, false);
}

ui::Point MapView::convertMapPointToViewPointSnapToInts(Vec2Cd point, bool snapToInts) const {
  return convertMapPointToViewPointWithTransformSnapToInts(point, transform_, snapToInts);
}

ui::Point MapView::convertMapPointToViewPointWithTransformSnapToInts(Vec2Cd point, const AffineTransform2d& transform,
                                                                     bool snapToInts) const {
  Vec2Cd v = transform.Apply(point);
  // Despite the parameter's name this rounds to device pixels, so half points remain at a layer
  // scale of 2.
  if (snapToInts) v = {snap(v.x), snap(v.y)};
  return {v.x, v.y};
}

Vec2Cd MapView::convertViewTranslationToMapTranslation(ui::Point t) const {
  // Unlike inverseTransform_ this has no flip, so t must count y upwards to give the matching
  // world step. Unrotated at scale 2, (10, 5) gives (20, 10).
  Vec2Cd rotated = inverseRotationTransform_ * Vec2Cd{t.x, t.y};
  return {scale_ * rotated.x, scale_ * rotated.y};
}

Bounds2Cd MapView::convertViewRectToMapBounds(ui::Rect rect) const {
  // The maximum edge comes in by one world unit so that the box is inclusive.
  const double w = rect.size.width - invScale_;
  const double h = rect.size.height - invScale_;
  // A rect no larger than one world unit on either axis gives the empty box.
  if (w <= 0 || h <= 0) return Bounds2Cd::Empty();
  const double x = rect.origin.x, y = rect.origin.y;
  Bounds2Cd box = Bounds2Cd::Empty();
  // All four corners are needed, because under rotation any of them may be the extreme one. At
  // scale 4, an unrotated width of 100 points becomes 99.75 and spans 399 units, such as 0 to 399.
  for (Vec2Cd corner : {Vec2Cd{x, y}, Vec2Cd{x + w, y}, Vec2Cd{x, y + h}, Vec2Cd{x + w, y + h}}) {
    box.Extend(inverseTransform_.Apply(corner));
  }
  return box;
}

ui::Rect MapView::convertMapBoundsToUnrotatedFrameRectSnapToInts(const Bounds2Cd& bounds, bool snapToInts) const {
  double x = (bounds.min().x - VpWorldOffset_.x) * invScale_;
  double y = (bounds.min().y - VpWorldOffset_.y) * invScale_;
  // The +1 undoes the inclusive maximum: 0 to 399 at scale 4 is 400 units, or 100 points.
  double w = (bounds.max().x + 1 - bounds.min().x) * invScale_;
  double h = (bounds.max().y + 1 - bounds.min().y) * invScale_;
  if (snapToInts) {
    // Adjacent tiles share their edges.
    const double sx = snap(x), sy = snap(y);
    // Rounds the far edge, not the width: with whole-point pixels, edges at 10.4 and 20.6 become
    // 10 and 21, and the neighbour starts at 21 too.
    w = snap(x + w) - sx;
    h = snap(y + h) - sy;
    x = sx;
    y = sy;
  }
  return {{x, y}, {w, h}};
}

void MapView::enumerateTDsInBoundsAtZoomLevelUsingBlock(const Bounds2Cd& bounds, uint32_t zoom,
                                                        const std::function<void(tile_descriptor_t)>& block) const {
  size_t count = ListTilesInBounds(zoom, nullptr, bounds);
  if (count == 0) return;
  std::vector<tile_descriptor_t> tiles(count);
  // The first call, without a buffer, only counts; this one fills. The loop stops at the smaller
  // of the count and the buffer, should the two calls disagree.
  count = ListTilesInBounds(zoom, tiles.data(), bounds);
  for (size_t n = 0; n < count && n < tiles.size(); ++n) block(tiles[n]);
}

// ---- Hit test.

std::vector<poi_t*> MapView::getClosestObjectsToWithRadius(Vec2Ci point, double radius) const {
  std::vector<std::pair<double, poi_t*>> near;
  const double limit = radius * radius;
  for (poi_t* object : overlays_) {
    // Taking the difference in double avoids integer overflow between points far apart in the
    // world.
    const double dx = static_cast<double>(object->pt.x) - point.x;
    const double dy = static_cast<double>(object->pt.y) - point.y;
    const double d2 = dx * dx + dy * dy;
    // The radius itself is excluded: an object 3 and 4 units away has a squared distance of 25 and
    // is missed by a radius of 5. A radius of 0 finds nothing.
    if (d2 < limit) near.emplace_back(d2, object);
  }
  // Objects at equal distance keep their order in overlays_, so repeated hits give the same
  // answer.
  std::stable_sort(near.begin(), near.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<poi_t*> result;
  result.reserve(near.size());
  for (const auto& entry : near) result.push_back(entry.second);
  return result;
}
