// The vector map view: the camera of the map (centre, scale, integer zoom level,
// rotation, insets, content offset), the transforms between world coordinates and view
// points that follow from it, the camera setters and their animated forms, and the
// display-link loop that steps the running animations and has the renderer draw.
//
// Spaces: world units on the 32-bit grid as doubles (x east, y north, 2^32 around);
// view points (origin top-left of the bounds, y down); frame points (the renderer's,
// y up: frame y = bounds.y + bounds.height - view y); device pixels (points x
// layerScale). `scale` is world units per point; zoom level z has the scale 2^(24 - z).
//
// Every camera change recomputes the transforms at once, so conversions always agree
// with the last setter. Until a zoom level is set the scale is 0 and the transforms are
// degenerate.
//
// Thread safety: main thread only, except lastContentBounds, bgColorTile and
// bgColorFrame, which are read and written whole under a lock. The view's three serial
// queues do its background work: the frame queue owns the frame's tile lists and the
// re-symbolise flag, the data queue loads tiles into the data tile cache (its own lock),
// the tile queue owns the one visual tile being rendered; the providers and the frame
// filter are read there under the view's lock, and a counter of queued content requests
// is the only other signal between the threads.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/CollisionDetector.h"
#include "base/Color.h"
#include "base/Geometry.h"
#include "base/RefCounted.h"
#include "data/DataProvider.h"
#include "data/DataTileCache.h"
#include "data/Filter.h"
#include "data/TileGrid.h"
#include "mapview/Animation.h"
#include "mapview/FrameObjects.h"
#include "mapview/MapViewDelegate.h"
#include "mapview/Renderer.h"
#include "mapview/SpriteCache.h"
#include "mapview/Tile.h"
#include "mapview/TileRender.h"
#include "platform/dispatch/Queue.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/View.h"

struct map_obj_t;
struct poi_t;
struct point_symbolizer_t;
class VectorMapData;
struct sprite_t;
struct stylesheet_t;
struct tile_t;
class TrackGestureRecognizer;

namespace ns {
class Timer;
}  // namespace ns

namespace ui {
class DisplayLink;
class Image;
}  // namespace ui

// x' = A·x + b.
template <typename T>
struct AffineTransform2 {
  Mat2<T> A = Mat2<T>::Identity();
  Vec2<T> b{T(0), T(0)};

  Vec2<T> Apply(Vec2<T> p) const { return A * p + b; }
};
using AffineTransform2d = AffineTransform2<double>;
using AffineTransform2f = AffineTransform2<float>;

// A weak pointer that one thread replaces while others read it. Not std::atomic<weak_ptr>:
// this standard library's version ends a load with a relaxed unlock, so a later store
// is not ordered after the read, and ThreadSanitizer reports the pair.
template <typename T>
class GuardedWeakPtr {
 public:
  std::weak_ptr<T> load() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return pointer_;
  }
  void store(std::weak_ptr<T> pointer) {
    std::lock_guard<std::mutex> lock(mutex_);
    pointer_ = std::move(pointer);
  }

 private:
  mutable std::mutex mutex_;
  std::weak_ptr<T> pointer_;
};

class MapView : public ui::View, public ui::GestureRecognizerDelegate {
 public:
  // The zoom levels whose scale 2^(24 - level) is a whole number of world units.
  static constexpr uint32_t kDeepestZoomLevel = 24;

  static std::shared_ptr<MapView> create(ui::Rect frame = {});
  ~MapView() override;
  std::string className() const override { return "MapView"; }

  // The renderer's view becomes a subview with the map view's frame; the layer scale
  // follows its content scale.
  void installRenderer(std::shared_ptr<Renderer> renderer);
  Renderer* renderer() const { return renderer_.get(); }
  const renderer_caps_s& renderCaps() const { return renderCaps_; }

  std::weak_ptr<QVMapViewDelegate> delegate() const { return delegate_.load(); }
  void setDelegate(std::weak_ptr<QVMapViewDelegate> delegate) { delegate_.store(std::move(delegate)); }

  // ---- Camera state.
  double layerScale() const { return layerScale_; }
  ui::Point contentOffset() const { return contentOffset_; }
  Vec2Cd mapCenter() const { return mapCenter_; }
  double scale() const { return scale_; }
  ui::Point centerViewPoint() const { return centerViewPoint_; }
  const Bounds2Cd& mapBounds() const { return mapBounds_; }
  const Bounds2Cd& dataBounds() const { return dataBounds_; }
  uint32_t zoomLevel() const { return zoomLevel_; }
  double zoomScale() const { return zoomScale_; }
  double rotation() const { return rotation_; }
  double locatorRotation() const { return locatorRotation_; }
  uint32_t minZoomLevel() const { return minZoomLevel_; }
  uint32_t maxZoomLevel() const { return maxZoomLevel_; }
  const Bounds2Cd& mapBoundingBox() const { return mapBoundingBox_; }
  bool centerLocked() const { return centerLocked_; }
  ui::EdgeInsets mapInsets() const { return mapInsets_; }
  const AffineTransform2f& frameTransform() const { return frameTransform_; }
  const AffineTransform2f& inverseFrameTransform() const { return inverseFrameTransform_; }
  const AffineTransform2d& transform() const { return transform_; }
  const AffineTransform2d& inverseTransform() const { return inverseTransform_; }
  // The world box of the unrotated frame.
  Bounds2Cd renderBounds() const;

  // ---- Camera setters; each does nothing when the value is unchanged unless noted.
  void setMapCenter(Vec2Cd center);
  // A scale that is not a positive finite number is refused.
  void setScale(double scale);
  void setRotation(double degrees);
  void setZoomLevel(uint32_t level);
  void setZoomLevelAndScale(uint32_t level, double scale);
  void setContentOffset(ui::Point offset);
  void setMapInsets(ui::EdgeInsets insets);
  void setFrame(ui::Rect frame) override;
  // A bounds origin other than 0 moves the view points, and with them the transforms.
  void setBounds(ui::Rect bounds) override;
  // Both are kept within 0 .. kDeepestZoomLevel.
  void setMinZoomLevel(uint32_t level);
  void setMaxZoomLevel(uint32_t level);
  void setMapBoundingBox(const Bounds2Cd& box);
  void setCenterLocked(bool locked);

  // ---- Conversions.
  Vec2Cd convertViewPointToMapPoint(ui::Point point) const;
  Vec2Cd convertViewPointToMapPointNormalize(ui::Point point, bool normalize) const;
  Vec2Cd convertViewPointToMapPointNormalizePixelSnap(ui::Point point, bool normalize, bool pixelSnap) const;
  ui::Point convertMapPointToViewPoint(Vec2Cd point) const;
  ui::Point convertMapPointToViewPointSnapToInts(Vec2Cd point, bool snap) const;
  ui::Point convertMapPointToViewPointWithTransformSnapToInts(Vec2Cd point, const AffineTransform2d& transform,
                                                              bool snap) const;
  Vec2Cd convertViewTranslationToMapTranslation(ui::Point translation) const;
  Bounds2Cd convertViewRectToMapBounds(ui::Rect rect) const;
  ui::Rect convertMapBoundsToUnrotatedFrameRectSnapToInts(const Bounds2Cd& bounds, bool snap) const;
  // Every tile of the zoom level that covers the bounds, in the tile grid's order.
  void enumerateTDsInBoundsAtZoomLevelUsingBlock(const Bounds2Cd& bounds, uint32_t zoom,
                                                 const std::function<void(tile_descriptor_t)>& block) const;

  // ---- Hit test over the point objects of the last overlay pass: those strictly closer
  // than the radius (world units), nearest first.
  std::vector<poi_t*> getClosestObjectsToWithRadius(Vec2Ci point, double radius) const;
  // Filled by the overlay pass.
  std::vector<poi_t*>& overlays() { return overlays_; }

  // ---- Plain options: stored for the next frame or content update to read.
  ui::EdgeInsets dragInsets() const { return dragInsets_; }
  void setDragInsets(ui::EdgeInsets insets) { dragInsets_ = insets; }
  void setLocatorRotation(double degrees) { locatorRotation_ = degrees; }
  bool locatorRotationEnabled() const { return locatorRotationEnabled_; }
  void setLocatorRotationEnabled(bool enabled) { locatorRotationEnabled_ = enabled; }
  bool mapRotationGestureEnabled() const { return mapRotationGestureEnabled_; }
  void setMapRotationGestureEnabled(bool enabled) { mapRotationGestureEnabled_ = enabled; }
  bool showCurrentLocation() const { return showCurrentLocation_; }
  void setShowCurrentLocation(bool show) { showCurrentLocation_ = show; }
  double currentLocationRadius() const { return currentLocationRadius_; }
  void setCurrentLocationRadius(double metres) { currentLocationRadius_ = metres; }
  bool locationCircle() const { return locationCircle_; }
  void setLocationCircle(bool circle) { locationCircle_ = circle; }
  bool tapZoom() const { return tapZoom_; }
  void setTapZoom(bool tapZoom) { tapZoom_ = tapZoom; }
  bool kineticPan() const { return kineticPan_; }
  void setKineticPan(bool kinetic) { kineticPan_ = kinetic; }
  bool inDrag() const { return inDrag_; }
  int32_t transMode() const { return transMode_; }
  void setTransMode(int32_t mode) { transMode_ = mode; }
  bool allowPOIColisions() const { return allowPOIColisions_; }
  void setAllowPOIColisions(bool allow) { allowPOIColisions_ = allow; }
  bool useProperRenderingOrder() const { return useProperRenderingOrder_; }
  void setUseProperRenderingOrder(bool proper) { useProperRenderingOrder_ = proper; }
  double unlockThreshold() const { return unlockThreshold_; }
  void setUnlockThreshold(double threshold) { unlockThreshold_ = threshold; }
  const std::string& wayTextFilterString() const { return wayTextFilterString_; }
  void setWayTextFilterString(const std::string& filter) { wayTextFilterString_ = filter; }
  const std::string& poiTextFilterString() const { return poiTextFilterString_; }
  void setPoiTextFilterString(const std::string& filter) { poiTextFilterString_ = filter; }
  Vec2Cd currentLocation() const { return currentLocation_; }
  void setCurrentLocation(Vec2Cd location) { currentLocation_ = location; }
  bool updateEnabled() const { return updateEnabled_; }
  void setUpdateEnabled(bool enabled);
  const Color& locatorFillColor() const { return locatorFillColor_; }
  const Color& locatorStrokeColor() const { return locatorStrokeColor_; }
  // Locked: the frame queue writes the first, the tile queue reads the colours.
  Color bgColorTile() const;
  void setBgColorTile(const Color& color);
  Color bgColorFrame() const;
  void setBgColorFrame(const Color& color);
  Bounds2Cd lastContentBounds() const;
  void setLastContentBounds(const Bounds2Cd& bounds);

  // ---- Camera moves (animated setters). The public moves refuse a target outside a
  // valid bounding box, tell the delegate and answer NO.
  bool moveMapToAnimated(Vec2Cd target, bool animated);
  bool moveMapToWithAnimationCurveAndDuration(Vec2Cd target, int32_t curve, double milliseconds);
  bool moveMapToWithZoomLevelAnimated(Vec2Cd target, uint8_t level, bool animated);
  bool moveMapToBoundsAnimated(const Bounds2Cd& box, bool animated);
  // The deepest level at which the box fits the inset view; the current level for a box
  // without area or a view without room.
  int32_t zoomLevelFittingBounds(const Bounds2Cd& box) const;
  void moveMapToInternalAnimated(Vec2Cd target, bool animated);
  void moveMapToInternalWithAnimationCurveAndDuration(Vec2Cd target, int32_t curve, double milliseconds);
  void cancelPanAnimation();
  void zoomMapToAnimated(int32_t level, bool animated);
  void zoomMapToAnimationCurve(int32_t level, int32_t curve);
  void zoomMapToAnimatedAnimationCurveAnimationTime(int32_t level, bool animated, int32_t curve, double milliseconds);
  // Kinds: 0 at once, 1 (and unknown) linear 40 ms, 2 logistic 240 ms, 3 logistic 375 ms;
  // 1 and 2 last at least as long as the rotation they replace has left.
  void rotateMapToAnimation(double degrees, int32_t kind);
  void rotateMapToWithAnimationCurveAndDuration(double degrees, int32_t curve, double milliseconds);
  void setContentOffsetAnimated(ui::Point offset, bool animated);
  void setMapInsetsAnimated(ui::EdgeInsets insets, bool animated);
  void setCurrentLocationAnimated(Vec2Cd location, bool animated);
  void setCurrentLocationRadiusAnimated(double metres, bool animated);

  // ---- The animation link.
  void startAnimationLink();
  void pauseAnimationLink();
  void stopAnimationLink();
  void updateAnimationLinkRate();
  ui::DisplayLink* displayLink() const { return displayLink_.get(); }
  int32_t refreshMode() const { return refreshMode_; }
  void setRefreshMode(int32_t mode) { refreshMode_ = mode; }
  int32_t refreshRate() const { return refreshRate_; }
  void setRefreshRate(int32_t rate);
  void addAnimation(animation_t* animation);
  void addAnimationOfKind(animation_t* animation, int32_t kind);
  void removeAnimation(animation_t* animation);
  void removeAnimationsOfKind(int32_t kind);
  // The per-tick step of the link.
  void updateAnimations(ui::DisplayLink& link);
  const std::vector<animation_t*>& animations() const { return animations_; }
  bool viewsAreSmoothScrolling() const { return viewsAreSmoothScrolling_; }
  void viewsDidStartSmoothScrolling() { viewsAreSmoothScrolling_ = true; }
  void viewsDidEndSmoothScrolling() { viewsAreSmoothScrolling_ = false; }

  // The camera animation slots.
  animation_t& gpsAnimation() { return gpsAnimation_; }
  animation_t& kineticAnimation() { return kineticAnimation_; }
  animation_t& xyAnimation() { return xyAnimation_; }
  animation_t& zAnimation() { return zAnimation_; }
  animation_t& rotAnimation() { return rotAnimation_; }
  animation_t& locationRadiusAnimation() { return locationRadiusAnimation_; }
  animation_t& offsetAnimation() { return offsetAnimation_; }
  animation_t& insetAnimation() { return insetAnimation_; }

  // ---- Frame and content requests.
  // A frame is drawn at the next display tick.
  void setNeedsDisplay();
  bool frameDirty() const { return frameDirty_; }
  // Draws one frame through the renderer and leaves the frame clean.
  virtual void drawFrame();
  // Asks for a content pass over the current camera on the frame queue; only the newest
  // of a burst of requests does any work. `force` has the pass symbolise again the
  // point objects of tiles already in the frame.
  virtual void updateContent();
  virtual void updateContent(bool force);
  // Drops the visual tiles queued for rendering; `cancelRunning` also stops the render in
  // flight, and `wait` returns only once it has stopped.
  virtual void cancelQueuedTileRendersWait(bool cancelRunning, bool wait);
  // Drops the frame objects and the loaded data tiles; `wait` first lets the data and
  // frame queues finish what was queued before and returns after the clearing.
  virtual void clearDataCacheBlocking(bool wait);
  void clearDataCache() { clearDataCacheBlocking(false); }
  // Drops the frame objects and cached data of tiles outside the current data bounds,
  // and waits for it.
  void clearOffscreenDataCache();
  DataTileCache& dataTileCache() { return dataTileCache_; }

  // ---- Content update and data loading.
  // The three serial queues of the view: the frame queue runs content passes and every
  // change of the frame's tile list, the tile queue renders visual tiles, the data queue
  // loads data tiles (it is the tile queue itself on a single processor). Null until the
  // view is initialised.
  const std::shared_ptr<dispatch::Queue>& frameQueue() const { return frameQueue_; }
  const std::shared_ptr<dispatch::Queue>& renderQueue() const { return renderQueue_; }
  const std::shared_ptr<dispatch::Queue>& dataQueue() const { return dataQueue_; }
  // The data tiles of the enabled providers covering the bounds; the zoom level only
  // selects providers, each enumerates its own tiling. Any thread.
  std::vector<TileID> dataTilesForBoundsZoomLevel(const Bounds2Cd& bounds, int32_t zoom) const;
  // The cached data of the tile, or null.
  RefPtr<MapData> getCachedDataForTileID(const TileID& tile) const;
  // The cached data, else the provider's load on the calling thread (not cached).
  RefPtr<MapData> getDataForTileID(const TileID& tile) const;
  // Gives one point object its overlay symbolizer when it has none; NO when no overlay
  // style matches at maxZoomLevel. Main thread; the write happens on the frame queue,
  // which owns the overlay slot of every object.
  bool symbolizeMapObject(map_obj_t* object);
  // Content and clearing requests queued and not yet started.
  int32_t frameOpsCancelling() const { return frameOpsCancelling_.load(); }
  // The data tiles whose objects are staged, and the tiles queued for loading; read on the
  // frame queue (tests run them there through dispatch::sync).
  const std::vector<TileID>& frameObjectManagerTileIDs() const { return frameObjectManagerTileIDs_; }
  const std::vector<TileID>& cachingTileIDs() const { return cachingTileIDs_; }
  // The data tiles whose load failed since the providers were set: they are not asked for
  // again, and the map is drawn without them. Any thread.
  std::vector<TileID> failedDataTiles() const;

  // ---- Visual tiles and the tile render queue (main thread unless noted).
  // Creates the OpenGL renderer for the view and installs it; a view without a renderer
  // cannot draw, so failing ends the process.
  void initRenderer();
  bool isViewRendering() const { return renderQueueOpCount_.load() > 0; }
  // Queues the missing tiles of the bounds and starts rendering; YES when every tile was
  // already there and rendered.
  virtual bool queueTilesForBoundsAndZoomLevel(const Bounds2Cd& bounds, uint32_t zoom);
  void queueTile(tile_t* tile);
  void renderQueuedTiles();
  // Called by the renderer when a tile ended or was cancelled, from any thread.
  void tileFinishedRendering(tile_t* tile);
  // YES when every existing data tile the visual tile needs is loaded; fills its data.
  bool compileDataCacheForVisualTile(tile_t* tile);
  // The visible tiles (with proximity: grown by 20% and the neighbouring zoom levels)
  // written to `out` when it is not null; returns their count.
  int enumOnscreenTilesAndProximity(tile_descriptor_t* out, bool proximity) const;
  void releaseOffscreenTiles(bool strict);
  void clearTileCacheAndQueue();
  // The visual tile of the descriptor (wrapped), or null.
  virtual tile_t* visualTile(const tile_descriptor_t& descriptor) const;
  size_t visualTileCount() const { return visTileCache_.size(); }
  size_t queuedTileCount() const { return queuedTiles_.size(); }
  bool frameTilesComplete() const { return frameTilesComplete_; }
  void setFrameTilesComplete(bool complete) { frameTilesComplete_ = complete; }

  // ---- Stylesheet, fonts, providers and filters.
  // Takes over the stylesheet, also one it refuses (one without a "tile" or an
  // "overlay" group), which is freed at once and leaves the view without any.
  void setStylesheet(stylesheet_t* stylesheet);
  stylesheet_t* stylesheet() const { return stylesheet_; }
  void registerFonts(const std::vector<std::string>& paths);
  std::vector<RefPtr<DataProvider>> providers() const;
  void setProviders(std::vector<RefPtr<DataProvider>> providers);
  RefPtr<Filter> tileFilter() const { return tileFilter_; }
  void setTileFilter(RefPtr<Filter> filter) { tileFilter_ = std::move(filter); }
  // The frame queue reads the frame filter while the map options may replace it.
  RefPtr<Filter> frameFilter() const {
    std::lock_guard<std::mutex> guard(providersLock_);
    return frameFilter_;
  }
  void setFrameFilter(RefPtr<Filter> filter) {
    std::lock_guard<std::mutex> guard(providersLock_);
    frameFilter_.swap(filter);
  }

  // ---- Frame objects (frame queue).
  // Writes the overlay styles' symbolizers into slot 1 of the data's point objects.
  void symbolizeFrameObjects(const RefPtr<const VectorMapData>& data);
  // Stages the data's point objects that lie in the tile and pass the frame filter.
  void addMapDataToFrame(const RefPtr<const VectorMapData>& data, const TileID& tile);
  // The overlay point symbolizer of the object, or null.
  const point_symbolizer_t* frameSymbolizerForPOI(const poi_t* poi) const;
  FrameObjectManager& frameObjectManager() { return frameObjectManager_; }

  // ---- Sprites. The view owns the sprites of its cache and the location marker's.
  void loadLocatorDotWithImageLocatorArrowWithImage(const ui::Image& dot, const ui::Image& arrow);
  sprite_t* locatorDotSprite() const { return locatorDotSprite_; }
  sprite_t* locatorArrowSprite() const { return locatorArrowSprite_; }
  // A new sprite owned by the caller, already handed to the renderer (image kept).
  sprite_t* loadSpriteWithNameImage(const std::string& name, const ui::Image& image);
  // Null when the application's resources have no image of that name.
  sprite_t* loadBundleSprite(const std::string& name);
  // From the cache, else from the resources (and then cached).
  sprite_t* spriteNamed(const char* name);
  // Takes over the sprite; one already cached under the name is freed, and so is the
  // least recently used when the cache is full. A sprite let go while a frame is drawn
  // stays valid until that frame ends.
  void addSpriteWithName(sprite_t* sprite, const char* name);
  // The stylesheet's sprite, loaded into the renderer; the tile queue calls this too.
  sprite_t* getSprite(const char* name);
  void prepareSpriteFree(sprite_t* sprite, bool freeImage);
  void freeSprite(sprite_t* sprite);
  void unloadCachedSprites();
  void unloadStylesheetSprites();
  void unloadAllSprites();
  size_t cachedSpriteCount() const { return spriteCache_.size(); }
  // Cached sprites let go for want of room.
  uint64_t evictedSpriteCount() const { return spriteCache_.evictions(); }
  // Recomputes the collision sizes of the sprites for the current zoom level.
  virtual void updateSpriteCache();

  // ---- Frame drawing (main thread, inside the renderer's display).
  // The world copies of the last frame: one transform per zoom-0 tile its bounds touch.
  const std::vector<AffineTransform2d>& worldTransforms() const { return worldTransforms_; }
  const std::vector<AffineTransform2f>& worldFrameTransforms() const { return worldFrameTransforms_; }
  void drawTilesInBoundsFromZoomLevel(const Bounds2Cd& bounds, uint32_t zoom);
  void drawTileDescriptor(tile_t* tile, const tile_descriptor_t* descriptor);
  void drawOverlayLayerForBounds(const Bounds2Cd& bounds);
  void drawLocator();
  // What the delegate draws while a frame is open; outside a frame they mean nothing.
  void drawMapObject(map_obj_t* object);
  bool drawMapObjectDrawGroup(map_obj_t* object, const char* groupName);
  void drawPathWithColorAndWidth(Path<unsigned int> path, const Color& color, float width);
  void drawPathWithColorAndWidthPreOptimized(Path<unsigned int> path, const Color& color, float width,
                                             bool preOptimized);
  void drawRectColorFillColor(const Bounds2Ci& box, const Color& color, const Color& fillColor);
  void drawSpriteBatchAtOpacity(sprite_t* sprite, const std::vector<Vec2Cd>& positions, float opacity);
  void drawSpriteAtOpacity(sprite_t* sprite, Vec2Cd position, float opacity);
  void drawSpriteAtRotationOpacity(sprite_t* sprite, Vec2Cd position, double degrees, float opacity);
  void drawCircleAtCoordRadiusColorThicknessFillColor(Vec2Cd position, float metres, const Color& color,
                                                      float thickness, const Color& fillColor);
  // The frame point (y up) of a view point: the bounds' origin plus height minus y.
  double frameY(double viewY) const;

  // ---- Application lifecycle (main thread; the view listens for the notifications).
  void applicationWillResignActive();
  void applicationDidBecomeActive();
  void applicationDidEnterBackground();
  void applicationWillEnterForeground();
  void applicationDidReceiveMemoryWarning();
  void applicationWillTerminate();

  // ---- Gestures.
  void initGestures();
  TrackGestureRecognizer* trackGestureRecognizer() const { return trackGestureRecognizer_.get(); }
  bool rotationLocked() const { return rotationLocked_; }
  void handleTrack(TrackGestureRecognizer& recognizer);
  void onEndTrackGesture();
  void handleRotationUnlock(ui::GestureRecognizer& recognizer);
  void handleSingleSingleTap(ui::GestureRecognizer& recognizer);
  void handleSingleDoubleTap(ui::GestureRecognizer& recognizer);
  void handleDoubleSingleTap(ui::GestureRecognizer& recognizer);
  void handleSingleLongPress(ui::GestureRecognizer& recognizer);
  void handleDoubleLongPress(ui::GestureRecognizer& recognizer);
  void dragTimerFired(ui::GestureRecognizer& recognizer);
  // The edge-scroll timer of this view's drag, null when none runs.
  const std::shared_ptr<ns::Timer>& dragTimer() const { return dragTimer_; }
  bool shouldRecognizeSimultaneouslyWith(ui::GestureRecognizer& recognizer, ui::GestureRecognizer& other) override;
  bool shouldReceiveTouch(ui::GestureRecognizer&, const ui::Touch&) override { return true; }

 protected:
  MapView();
  void initialize() override;

 private:
  friend class ui::View;
  template <typename Fn>
  void tellDelegate(Fn&& fn) {
    if (auto delegate = delegate_.load().lock()) fn(*delegate);
  }
  void setCollisionHalfExtent(sprite_t* sprite) const;
  void updateInsetViewBounds();
  void updateCenter();
  void updateTransform();
  double snap(double v) const;
  bool boundingBoxRefuses(Vec2Cd target);
  void removeAt(size_t index);
  void registerForNotifications();
  void unregisterFromNotifications();
  void stopDragTimer();
  // Frees what the sprite cache gave back, or keeps it for the end of the frame in progress.
  void releaseSprites(const std::vector<sprite_t*>& sprites);
  void freeRetiredSprites();
  void cancelPress(ui::GestureRecognizer& recognizer);
  void flingStep(animation_t& animation, double degreesPerSecond, ui::Point velocity, bool panToo);
  ui::Point flingPoint_;
  static int64_t animationTime(const ui::DisplayLink& link);

  double layerScale_ = 1.0;
  double inverseLayerScale_ = 1.0;
  ui::Point contentOffset_;
  Vec2Cd mapCenter_{0, 0};
  Vec2Cd adjustedMapCenter_{0, 0};
  double scale_ = 0;
  double invScale_ = 0;
  ui::Point centerViewPoint_;
  Vec2Cd VpWorldOffset_{0, 0};
  Bounds2Cd mapBounds_{};
  Bounds2Cd dataBounds_{};
  // Also read by the frame queue's symbolising.
  std::atomic<uint32_t> zoomLevel_{4294967295u};
  double zoomScale_ = 0;
  double invZoomScale_ = 0;
  ui::Rect insetViewBounds_;
  double rotation_ = 0;
  double locatorRotation_ = 0;
  AffineTransform2f frameTransform_, inverseFrameTransform_;
  AffineTransform2d transform_, inverseTransform_;
  Mat2<double> inverseRotationTransform_ = Mat2<double>::Identity();
  uint32_t minZoomLevel_ = 0;
  uint32_t maxZoomLevel_ = 19;
  Bounds2Cd mapBoundingBox_ = Bounds2Cd::Empty();
  bool centerLocked_ = false;
  double unlockThreshold_ = 0;
  std::shared_ptr<Renderer> renderer_;
  renderer_caps_s renderCaps_{0, 0};
  std::vector<poi_t*> overlays_;
  Color locatorFillColor_{0.1f, 0.46f, 0.965f, 0.1f};
  Color locatorStrokeColor_{0.1f, 0.46f, 0.965f, 0.7f};
  std::vector<animation_t*> animations_;
  animation_t gpsAnimation_, kineticAnimation_, xyAnimation_, zAnimation_, rotAnimation_, locationRadiusAnimation_,
      offsetAnimation_, insetAnimation_;
  bool frameDirty_ = false;
  // Set on the main thread, read by the content and tile queues' passes as well.
  GuardedWeakPtr<QVMapViewDelegate> delegate_;
  bool tapZoom_ = false;
  bool kineticPan_ = false;
  bool inDrag_ = false;
  ui::EdgeInsets dragInsets_;
  bool mapRotationGestureEnabled_ = false;
  bool viewsAreSmoothScrolling_ = false;
  ui::EdgeInsets mapInsets_;
  int32_t transMode_ = 0;
  int32_t refreshMode_ = 0;
  int32_t refreshRate_ = 0;
  std::shared_ptr<ui::DisplayLink> displayLink_;
  // Per view: two map views on screen must each see every other tick while scrolling.
  uint32_t tickCounter_ = 0;
  // The walk of a tick steps only what was running when it began.
  bool walkingAnimations_ = false;
  std::vector<animation_t*> addedDuringWalk_;
  bool locatorRotationEnabled_ = false;
  bool showCurrentLocation_ = false;
  bool locationCircle_ = false;
  bool updateEnabled_ = false;
  bool allowPOIColisions_ = false;
  bool useProperRenderingOrder_ = false;
  double currentLocationRadius_ = 0;
  std::string wayTextFilterString_;
  std::string poiTextFilterString_;
  Vec2Cd currentLocation_{0, 0};
  mutable std::mutex atomicPropertiesLock_;
  Color bgColorTile_{0.6f, 0.713f, 0.813f, 1.0f};
  Color bgColorFrame_{0.949f, 0.937f, 0.914f, 1.0f};
  Bounds2Cd lastContentBounds_{{{0, 0}, {0, 0}}};
  stylesheet_t* stylesheet_ = nullptr;
  SpriteCache spriteCache_;
  // Sprites the cache let go during the frame being drawn, freed when it ends.
  std::vector<sprite_t*> retiredSprites_;
  bool drawingFrame_ = false;
  sprite_t* locatorDotSprite_ = nullptr;
  sprite_t* locatorArrowSprite_ = nullptr;
  // The frame queue takes copies of the list.
  mutable std::mutex providersLock_;
  std::vector<RefPtr<DataProvider>> providers_;
  RefPtr<Filter> tileFilter_;
  RefPtr<Filter> frameFilter_;
  DataTileCache dataTileCache_;
  FrameObjectManager frameObjectManager_;
  // Frame drawing.
  std::vector<AffineTransform2d> worldTransforms_;
  std::vector<AffineTransform2f> worldFrameTransforms_;
  base::CollisionDetector<Bounds2Ci> detector_;
  // Lifecycle.
  std::vector<uint64_t> observers_;
  // Gestures. The drag timer is the view's own: two map views must not stop each
  // other's edge scrolling.
  std::shared_ptr<TrackGestureRecognizer> trackGestureRecognizer_;
  bool rotationLocked_ = true;
  std::shared_ptr<ns::Timer> dragTimer_;

  // Content update. The counter is the only signal between the main thread and the
  // queues; the tile lists and the re-symbolise flag belong to the frame queue.
  struct ContentRequest;
  void createQueues();
  // Lets the queues run out before the view goes: what is still queued stops at once.
  void drainQueues();
  // Slot 1 of an object's symbolizer set; the caller holds overlaySlotLock_.
  static const point_symbolizer_t* overlaySymbolizerOf(const poi_t* poi);
  // Copied from anywhere without making a strong reference off the main thread.
  std::weak_ptr<MapView> weakSelf_;
  // Guards slot 1 of the symbolizer sets: the frame queue symbolises tiles while the
  // main thread symbolises single objects for drawing.
  mutable std::mutex overlaySlotLock_;
  void runContentPass(const ContentRequest& request);
  void loadDataTile(const TileID& tile);
  void removeCachingTile(const TileID& tile);
  std::shared_ptr<dispatch::Queue> frameQueue_, renderQueue_, dataQueue_;
  std::atomic<int32_t> frameOpsCancelling_{0};
  std::vector<TileID> frameObjectManagerTileIDs_;
  std::vector<TileID> cachingTileIDs_;
  // Data tiles whose load failed (a damaged file): not asked for again, and no visual tile
  // waits for them. Written on the data queue, read on the frame queue and the main thread.
  bool dataTileFailed(const TileID& tile) const;
  mutable std::mutex failedTilesLock_;
  std::vector<TileID> failedTileIDs_;
  // Per view: one view's pass must not clear the forced pass that another view asked for.
  bool resymbolize_ = false;

  // Visual tiles: the cache, the queue and the tiles are the main thread's; the tile
  // queue owns the one tile in flight.
  void deleteTile(tile_t* tile);
  std::unordered_map<tile_descriptor_t, tile_t*, TDHashProper, TDEqualProper> visTileCache_;
  std::vector<tile_t*> queuedTiles_;
  std::atomic<int32_t> renderQueueOpCount_{0};
  // Written on the main thread, read by the render on the tile queue.
  std::atomic<bool> renderQueueAbortOps_{false};
  bool frameTilesComplete_ = false;
  // When the last frame was drawn (the clock's seconds): while tiles render one after
  // another, frames between them come at most so often.
  double lastFrameTime_ = -1e9;
  // Used on the tile queue only.
  TileLabelFilters labelFilters_;
};
