// The content update of the map view: which data tiles the frame needs, their point
// objects staged for the frame drawing, and the loading of missing tiles on the data
// queue. A counter of queued requests lets each newer request supersede the older ones,
// so only the last of a burst of camera changes does any work.
#include <algorithm>
#include <cmath>
#include <utility>

#include "base/Logging.h"
#include "base/System.h"
#include "data/MapData.h"
#include "data/MapObjects.h"
#include "mapview/MapView.h"
#include "style/StyleRules.h"
#include "style/Stylesheet.h"

struct MapView::ContentRequest {
  bool force = false;
  Bounds2Cd dataBounds;
  Vec2Cd center{0, 0};
  uint32_t zoom = 0;
  Bounds2Cd keepBounds;
};

namespace {

constexpr const char* kFrameQueueLabel = "com.quenvale.FrameManager";
constexpr const char* kTileQueueLabel = "com.quenvale.TileManager";
constexpr const char* kDataQueueLabel = "com.quenvale.DataManager";

bool IsValid(const Bounds2Cd& box) { return box.min().x <= box.max().x && box.min().y <= box.max().y; }

bool Overlap(const Bounds2Cd& a, const Bounds2Cd& b) {
  return a.min().x <= b.max().x && a.min().y <= b.max().y && a.max().x >= b.min().x && a.max().y >= b.min().y;
}

// A data tile's box in its provider's tiling; data tiles are not wrapped onto the world.
Bounds2Cd DataTileBox(const tile_descriptor_t& tile) {
  const double side = std::ldexp(1.0, 32 - static_cast<int>(tile.zoom));
  const double x = tile.x * side, y = tile.y * side;
  return {{{x, y}, {x + side - 1, y + side - 1}}};
}

bool Contains(const std::vector<TileID>& list, const TileID& tile) {
  return std::find(list.begin(), list.end(), tile) != list.end();
}

// Removal where order does not matter: the last entry takes the hole.
void RemoveAt(std::vector<TileID>& list, size_t index) {
  if (index + 1 != list.size()) list[index] = std::move(list.back());
  list.pop_back();
}

}  // namespace

void MapView::createQueues() {
  frameQueue_ = dispatch::createSerialQueue(kFrameQueueLabel);
  renderQueue_ = dispatch::createSerialQueue(kTileQueueLabel);
  // On a single processor a second worker thread would only compete with tile rendering.
  dataQueue_ = base::ProcessorCount() < 2 ? renderQueue_ : dispatch::createSerialQueue(kDataQueueLabel);
  renderQueueAbortOps_ = false;
}

void MapView::drainQueues() {
  if (!frameQueue_) return;
  clearTileCacheAndQueue();
  // Passes and loads still queued see a newer request waiting and stop at once; the
  // removals that the loads queue back onto the frame queue run in the second drain.
  frameOpsCancelling_ += 1 << 20;
  dispatch::sync(frameQueue_, [] {});
  dispatch::sync(dataQueue_, [] {});
  dispatch::sync(frameQueue_, [] {});
  frameOpsCancelling_ -= 1 << 20;
}

void MapView::updateContent() { updateContent(false); }

void MapView::updateContent(bool force) {
  if (!updateEnabled_ || !stylesheet_ || !frameQueue_) return;
  const Bounds2Cd dataBounds = dataBounds_;
  // Without a zoom level or a size the view shows nothing; comparing such bounds with the
  // last ones would clear and ask again for ever.
  if (!IsValid(dataBounds)) return;
  if (!Overlap(lastContentBounds(), dataBounds)) {
    clearDataCache();
    setLastContentBounds(dataBounds);
    updateContent(false);
    return;
  }
  ContentRequest request;
  request.force = force;
  request.dataBounds = dataBounds;
  request.center = mapCenter_;
  request.zoom = zoomLevel_;
  const double margin =
      0.15 * std::min(dataBounds.max().x - dataBounds.min().x, dataBounds.max().y - dataBounds.min().y);
  request.keepBounds = {{{dataBounds.min().x - margin, dataBounds.min().y - margin},
                         {dataBounds.max().x + margin, dataBounds.max().y + margin}}};
  ++frameOpsCancelling_;
  dispatch::async(frameQueue_, [this, request] { runContentPass(request); });
}

void MapView::runContentPass(const ContentRequest& request) {
  // Noted before a newer request can skip this pass: a forced pass (a new zoom level, a
  // style switched on or off) overtaken by a plain one would otherwise leave the loaded
  // tiles' icons as the old zoom or style chose them.
  if (request.force) resymbolize_ = true;
  if (--frameOpsCancelling_ > 0) return;

  std::vector<TileID> tiles = dataTilesForBoundsZoomLevel(request.dataBounds, static_cast<int32_t>(request.zoom));
  SortDataTilesForLoading(tiles, request.center);

  bool changed = false;
  std::vector<TileID> evicted;
  for (size_t i = frameObjectManagerTileIDs_.size(); i-- > 0;) {
    if (Contains(tiles, frameObjectManagerTileIDs_[i])) continue;
    TileID gone = frameObjectManagerTileIDs_[i];
    frameObjectManager_.removeTile(gone);
    RemoveAt(frameObjectManagerTileIDs_, i);
    // Tiles that left the view but still touch the keep bounds keep their data for a
    // quick return.
    if (resymbolize_ || !Overlap(DataTileBox(gone.tile), request.keepBounds)) evicted.push_back(std::move(gone));
    changed = true;
  }
  if (changed) {
    std::lock_guard<std::mutex> guard(frameObjectManager_.stagingLock());
    frameObjectManager_.commit();
    changed = false;
  }
  for (const TileID& tile : evicted) dataTileCache_.Remove(tile);
  if (frameOpsCancelling_.load() > 0) return;

  std::vector<TileID> missing;
  for (const TileID& tile : tiles) {
    if (Contains(frameObjectManagerTileIDs_, tile)) {
      if (!resymbolize_) continue;
      RefPtr<MapData> data = dataTileCache_.Find(tile);
      if (data && data->kind == kMapDataVector) {
        symbolizeFrameObjects(RefPtr<const VectorMapData>(static_cast<const VectorMapData*>(data.get())));
      }
      std::lock_guard<std::mutex> guard(frameObjectManager_.stagingLock());
      std::lock_guard<std::mutex> slots(overlaySlotLock_);
      for (FrameObject& record : frameObjectManager_.staged()) {
        if (record.tile == tile) record.symbolizer = overlaySymbolizerOf(record.object);
      }
      changed = true;
      continue;
    }
    RefPtr<MapData> data = dataTileCache_.Find(tile);
    if (!data) {
      missing.push_back(tile);
    } else if (data->kind == kMapDataVector) {
      RefPtr<const VectorMapData> vector(static_cast<const VectorMapData*>(data.get()));
      symbolizeFrameObjects(vector);
      addMapDataToFrame(vector, tile);
      frameObjectManagerTileIDs_.push_back(tile);
      changed = true;
    }
  }
  resymbolize_ = false;
  if (changed) {
    std::lock_guard<std::mutex> guard(frameObjectManager_.stagingLock());
    frameObjectManager_.commit();
  }
  if (frameOpsCancelling_.load() > 0) return;

  const std::weak_ptr<MapView> weak = weakSelf_;
  size_t required = 0;
  for (const TileID& tile : missing) {
    if (Contains(cachingTileIDs_, tile) || dataTileFailed(tile)) continue;
    if (tile.provider && tile.provider->HasTile(tile.tile)) {
      cachingTileIDs_.push_back(tile);
      dispatch::async(dataQueue_, [this, tile] { loadDataTile(tile); });
      continue;
    }
    std::shared_ptr<QVMapViewDelegate> delegate = delegate_.load().lock();
    if (!delegate || !delegate->mapViewShouldRequireTileForProvider(tile.tile, tile.provider.get())) continue;
    ++required;
    dispatch::async(dispatch::mainQueue(), [weak, tile] {
      auto view = weak.lock();
      if (!view) return;
      view->tellDelegate([&](QVMapViewDelegate& d) { d.mapViewNeedsTileForProvider(tile.tile, tile.provider.get()); });
    });
  }
  // One more pass after the loads queued before it, to add what they brought.
  if (cachingTileIDs_.size() > required) {
    dispatch::async(dataQueue_, [weak] {
      dispatch::async(dispatch::mainQueue(), [weak] {
        if (auto view = weak.lock()) view->updateContent(false);
      });
    });
  }
  // The frame's dirty flag belongs to the main thread.
  dispatch::async(dispatch::mainQueue(), [weak] {
    if (auto view = weak.lock()) view->setNeedsDisplay();
  });
  setLastContentBounds(request.dataBounds);
}

void MapView::loadDataTile(const TileID& tile) {
  // A load for a superseded request is skipped; the next pass asks again if it still
  // needs the tile.
  if (frameOpsCancelling_.load() == 0) {
    bool loaded = static_cast<bool>(dataTileCache_.Find(tile));
    if (!loaded && tile.provider) loaded = dataTileCache_.Add(tile.provider->LoadTile(tile.tile));
    const bool contour = tile.provider && tile.provider->kind == kProviderContour;
    if (loaded) {
      dispatch::async(dispatch::mainQueue(), [weak = weakSelf_, tile, contour] {
        auto view = weak.lock();
        if (!view) return;
        view->setNeedsDisplay();
        if (!contour) {
          view->tellDelegate(
              [&](QVMapViewDelegate& d) { d.mapViewFinishedCachingTileForProvider(tile.tile, tile.provider.get()); });
        }
      });
    } else if (!contour) {
      // A contour tile fails while its source is still loading; any other tile the
      // provider has but cannot read will not read better the next time.
      {
        std::lock_guard<std::mutex> guard(failedTilesLock_);
        failedTileIDs_.push_back(tile);
      }
      tellDelegate(
          [&](QVMapViewDelegate& d) { d.mapViewFailedLoadingTileForProvider(tile.tile, tile.provider.get()); });
      // The visual tiles that waited for it can be drawn without it now.
      dispatch::async(dispatch::mainQueue(), [weak = weakSelf_] {
        if (auto view = weak.lock()) view->setNeedsDisplay();
      });
    }
  }
  dispatch::async(frameQueue_, [this, tile] { removeCachingTile(tile); });
}

std::vector<TileID> MapView::failedDataTiles() const {
  std::lock_guard<std::mutex> guard(failedTilesLock_);
  return failedTileIDs_;
}

bool MapView::dataTileFailed(const TileID& tile) const {
  std::lock_guard<std::mutex> guard(failedTilesLock_);
  return Contains(failedTileIDs_, tile);
}

void MapView::removeCachingTile(const TileID& tile) {
  auto it = std::find(cachingTileIDs_.begin(), cachingTileIDs_.end(), tile);
  if (it != cachingTileIDs_.end()) RemoveAt(cachingTileIDs_, static_cast<size_t>(it - cachingTileIDs_.begin()));
}

std::vector<TileID> MapView::dataTilesForBoundsZoomLevel(const Bounds2Cd& bounds, int32_t zoom) const {
  std::vector<TileID> result;
  for (const RefPtr<DataProvider>& provider : providers()) {
    if (!provider || provider->disabled.load()) continue;
    const auto z = static_cast<uint32_t>(zoom);
    if (z < static_cast<uint32_t>(provider->minZoom) || z > static_cast<uint32_t>(provider->maxZoom)) continue;
    provider->EnumerateTilesInBounds(
        [&](tile_descriptor_t tile) {
          result.emplace_back(tile, provider.get());
          return false;
        },
        bounds);
  }
  return result;
}

RefPtr<MapData> MapView::getCachedDataForTileID(const TileID& tile) const { return dataTileCache_.Find(tile); }

RefPtr<MapData> MapView::getDataForTileID(const TileID& tile) const {
  if (RefPtr<MapData> data = dataTileCache_.Find(tile)) return data;
  return tile.provider ? tile.provider->LoadTile(tile.tile) : nullptr;
}

void MapView::clearDataCacheBlocking(bool blocking) {
  ++frameOpsCancelling_;
  auto clear = [this, blocking] {
    --frameOpsCancelling_;
    frameObjectManager_.clear();
    frameObjectManagerTileIDs_.clear();
    dataTileCache_.Clear();
    LOG(INFO) << "Cleared all cached data and frame objs, " << (blocking ? "blocking" : "non-blocking") << "!";
  };
  if (!frameQueue_) {
    clear();
  } else if (blocking) {
    // Data queue outside, frame queue inside: both have run what was queued before.
    dispatch::sync(dataQueue_, [&] { dispatch::sync(frameQueue_, clear); });
  } else {
    dispatch::async(frameQueue_, clear);
  }
  overlays_.clear();
}

void MapView::clearOffscreenDataCache() {
  const Bounds2Cd bounds = dataBounds_;
  const auto zoom = static_cast<int32_t>(zoomLevel_.load());
  ++frameOpsCancelling_;
  auto clear = [this, bounds, zoom] {
    --frameOpsCancelling_;
    const std::vector<TileID> tiles = dataTilesForBoundsZoomLevel(bounds, zoom);
    std::vector<TileID> gone;
    for (size_t i = frameObjectManagerTileIDs_.size(); i-- > 0;) {
      if (Contains(tiles, frameObjectManagerTileIDs_[i])) continue;
      frameObjectManager_.removeTile(frameObjectManagerTileIDs_[i]);
      gone.push_back(frameObjectManagerTileIDs_[i]);
      RemoveAt(frameObjectManagerTileIDs_, i);
    }
    {
      std::lock_guard<std::mutex> guard(frameObjectManager_.stagingLock());
      frameObjectManager_.commit();
    }
    for (const TileID& tile : gone) dataTileCache_.Remove(tile);
  };
  if (frameQueue_) {
    dispatch::sync(frameQueue_, clear);
  } else {
    clear();
  }
  overlays_.clear();
}

bool MapView::symbolizeMapObject(map_obj_t* object) {
  if (!object || !object->features || !object->features->cache) return false;
  symbolizer_set_t* set = object->features->cache;
  // The frame queue writes the same slot while it symbolises a tile.
  std::lock_guard<std::mutex> slots(overlaySlotLock_);
  if (set->symbolizers[1]) return true;
  if (!stylesheet_ || !stylesheet_->overlayGroup) return false;
  for (const style_t* style : stylesheet_->overlayGroup->styles) {
    if (!style->dataSource || style->dataSource->id != object->features->ds) continue;
    if (MatchStyle(style, object->features, static_cast<int>(maxZoomLevel_))) return true;
  }
  return false;
}
