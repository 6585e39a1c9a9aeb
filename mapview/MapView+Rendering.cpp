// The visual tiles of the map view: which exist, the data tiles compiled into each, the
// queue that renders them one at a time on the tile queue (nearest to the centre first),
// and their release when they leave the screen.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "base/Logging.h"
#include "mapview/MapView.h"
#include "mapview/OpenGLRenderer.h"
#include "mapview/TrackGestureRecognizer.h"
#include "platform/ns/Clock.h"
#include "platform/ui/DisplayLink.h"
#include "platform/ui/Screen.h"

namespace {

constexpr size_t kTrimTileCount = 35;
// Seconds between two frames that show tiles finished one after another.
constexpr double kTileProgressInterval = 0.1;

tile_descriptor_t Wrapped(const tile_descriptor_t& tile) {
  const uint32_t mask = TileMask(tile.zoom);
  return {tile.zoom, static_cast<int32_t>(static_cast<uint32_t>(tile.x) & mask),
          static_cast<int32_t>(static_cast<uint32_t>(tile.y) & mask)};
}

double SquaredDistanceToCentre(const tile_descriptor_t& tile, Vec2Cd center) {
  const uint32_t side = (0xFFFFFFFFu >> tile.zoom) + 1;
  const double x = static_cast<double>(side * static_cast<uint32_t>(tile.x) + side / 2) + 0.5 - center.x;
  const double y = static_cast<double>(side * static_cast<uint32_t>(tile.y) + side / 2) + 0.5 - center.y;
  return x * x + y * y;
}

std::vector<tile_descriptor_t> TilesInBounds(uint32_t zoom, const Bounds2Cd& bounds) {
  std::vector<tile_descriptor_t> tiles(ListTilesInBounds(zoom, nullptr, bounds));
  if (!tiles.empty()) tiles.resize(ListTilesInBounds(zoom, tiles.data(), bounds));
  return tiles;
}

}  // namespace

void MapView::initRenderer() {
  if (renderer_) {
    clearTileCacheAndQueue();
    unloadAllSprites();
    installRenderer(nullptr);
  }
  OpenGLRenderer::Host host;
  const std::weak_ptr<MapView> weak = weakSelf_;
  host.tileFinishedRendering = [weak](tile_t* tile) {
    if (dispatch::isMainThread()) {
      if (auto view = weak.lock()) view->tileFinishedRendering(tile);
      return;
    }
    dispatch::async(dispatch::mainQueue(), [weak, tile] {
      if (auto view = weak.lock()) {
        view->tileFinishedRendering(tile);
      } else {
        delete tile;  // the view and its renderer are gone
      }
    });
  };
  host.getSprite = [this](const char* name) { return getSprite(name); };
  std::shared_ptr<ui::Screen> screen = ui::Screen::mainScreen();
  std::unique_ptr<OpenGLRenderer> renderer =
      OpenGLRenderer::CreateForMapView(*this, screen ? screen->scale() : 1.0, std::move(host));
  if (!renderer) {
    LOG(FATAL) << "Failed to initialize renderer";
    // Without a renderer there is no map to show: the run has failed.
    std::exit(1);
  }
  installRenderer(std::shared_ptr<Renderer>(std::move(renderer)));
  // The tile queue stands idle until the first tile's data are loaded: the renderer pays
  // its one-time costs there meanwhile, not in the first tile a user waits for.
  if (!renderQueue_) return;
  r_tile* target = renderer_->allocTileData();
  if (!target) return;
  dispatch::async(renderQueue_, [renderer = std::weak_ptr<Renderer>(renderer_), target] {
    // A renderer that is gone took its tile data with it.
    auto warming = renderer.lock();
    if (!warming) return;
    warming->warmUp(target);
    dispatch::async(dispatch::mainQueue(), [renderer, target] {
      if (auto owner = renderer.lock()) owner->releaseTileData(target);
    });
  });
}

void MapView::deleteTile(tile_t* tile) {
  if (tile->tileData && renderer_) renderer_->releaseTileData(tile->tileData);
  tile->tileData = nullptr;
  tile->data.clear();
  delete tile;
}

tile_t* MapView::visualTile(const tile_descriptor_t& descriptor) const {
  auto it = visTileCache_.find(descriptor);
  return it == visTileCache_.end() ? nullptr : it->second;
}

bool MapView::queueTilesForBoundsAndZoomLevel(const Bounds2Cd& bounds, uint32_t zoom) {
  if (visTileCache_.size() > kTrimTileCount) releaseOffscreenTiles(false);
  bool complete = true;
  for (const tile_descriptor_t& listed : TilesInBounds(zoom, bounds)) {
    const tile_descriptor_t descriptor = Wrapped(listed);
    if (tile_t* found = visualTile(descriptor)) {
      complete = complete && LoadTileState(found) == kTileRendered;
      continue;
    }
    complete = false;
    // Without a renderer nothing could take the tile.
    if (!renderer_) continue;
    auto* tile = new tile_t;
    tile->descriptor = descriptor;
    tile->bounds = TileWorldBounds(descriptor);
    tile->renderer = renderer_.get();
    if (compileDataCacheForVisualTile(tile)) {
      visTileCache_.emplace(descriptor, tile);
      queueTile(tile);
    } else {
      deleteTile(tile);
    }
  }
  renderQueuedTiles();
  return complete;
}

void MapView::queueTile(tile_t* tile) {
  if (!tile) return;
  ++renderQueueOpCount_;
  queuedTiles_.push_back(tile);
}

void MapView::renderQueuedTiles() {
  const size_t count = queuedTiles_.size();
  // One tile on the tile queue at a time: nothing starts while a render is in flight.
  if (count < 1 || static_cast<int64_t>(count) != renderQueueOpCount_.load() || !renderer_) return;
  if (count > 1) {
    const Vec2Cd center = mapCenter_;
    std::sort(queuedTiles_.begin(), queuedTiles_.end(), [center](const tile_t* a, const tile_t* b) {
      return SquaredDistanceToCentre(a->descriptor, center) < SquaredDistanceToCentre(b->descriptor, center);
    });
  }
  tile_t* tile = queuedTiles_.front();
  queuedTiles_.front() = queuedTiles_.back();
  queuedTiles_.pop_back();
  StoreTileState(tile, kTileRendering);
  tile->tileData = renderer_->allocTileData();

  TileRenderSettings settings;
  settings.stylesheet = stylesheet_;
  settings.wayTextFilter = wayTextFilterString_;
  settings.poiTextFilter = poiTextFilterString_;
  settings.tileFilter = tileFilter_;
  settings.properRenderingOrder = useProperRenderingOrder_;
  settings.transMode = transMode_;
  settings.abort = &renderQueueAbortOps_;
  std::shared_ptr<Renderer> renderer = renderer_;
  dispatch::async(renderQueue_, [this, tile, settings, renderer, weak = weakSelf_] {
    RenderTile(*renderer, tile, settings, labelFilters_);
    if (renderQueueOpCount_.fetch_sub(1) != 1 && !renderQueueAbortOps_.load()) {
      // One tile per hop, so that gestures and frames run between renders. The renderer
      // draws no frame while a tile renders: the frame due shows the finished tiles before
      // the next one starts (its drawing queues that one). Each such frame holds the tiles
      // back: while the camera stands still they come at most kTileProgressInterval apart;
      // a moving map gets one between every two tiles, fingers on it as well, or the
      // tiles a pan uncovers would hold its frame for as long as they keep coming.
      dispatch::async(dispatch::mainQueue(), [weak] {
        auto view = weak.lock();
        if (!view) return;
        ui::DisplayLink* link = view->displayLink();
        const TrackGestureRecognizer* track = view->trackGestureRecognizer_.get();
        const bool moving = view->inDrag_ || (track && track->active()) || !view->animations_.empty();
        if (view->frameDirty() && view->updateEnabled() && view->renderer_ && link && !link->isPaused() &&
            (moving || ns::Clock::current()->now() - view->lastFrameTime_ >= kTileProgressInterval)) {
          view->renderer_->display();
        }
        view->renderQueuedTiles();
      });
    } else {
      renderer->finishTiles();
    }
  });
}

void MapView::tileFinishedRendering(tile_t* tile) {
  if (!tile) return;
  if (!dispatch::isMainThread()) {
    dispatch::async(dispatch::mainQueue(), [weak = weakSelf_, tile] {
      if (auto view = weak.lock()) {
        view->tileFinishedRendering(tile);
      } else {
        delete tile;  // the view and its renderer are gone
      }
    });
    return;
  }
  auto it = visTileCache_.find(tile->descriptor);
  if (it != visTileCache_.end() && it->second == tile) {
    if (LoadTileState(tile) == kTileRendering) {
      StoreTileState(tile, kTileRendered);
      if (!frameTilesComplete_) setNeedsDisplay();
      return;
    }
    visTileCache_.erase(it);
  }
  deleteTile(tile);
}

bool MapView::compileDataCacheForVisualTile(tile_t* tile) {
  bool result = true;
  const uint32_t zoom = zoomLevel_;
  const Bounds2Cd bounds = {{{static_cast<double>(tile->bounds.b[0].x), static_cast<double>(tile->bounds.b[0].y)},
                             {std::nextafter(static_cast<double>(tile->bounds.b[1].x) + 1, 0.0),
                              std::nextafter(static_cast<double>(tile->bounds.b[1].y) + 1, 0.0)}}};
  std::shared_ptr<QVMapViewDelegate> delegate = delegate_.load().lock();
  for (const RefPtr<DataProvider>& provider : providers()) {
    if (!provider || provider->overlay.load() || provider->disabled.load()) continue;
    if (zoom < static_cast<uint32_t>(provider->minZoom) || zoom > static_cast<uint32_t>(provider->maxZoom)) continue;
    provider->EnumerateTilesInBounds(
        [&](tile_descriptor_t dataTile) {
          if (RefPtr<MapData> data = dataTileCache_.Find(TileID(dataTile, provider.get()))) {
            tile->data.push_back(std::move(data));
            return false;
          }
          if (dataTileFailed(TileID(dataTile, provider.get()))) return false;
          // Loading is the content update's work; a tile that will come holds the visual
          // tile back, one its provider lacks (and nobody requires) does not.
          if ((delegate && delegate->mapViewShouldRequireTileForProvider(dataTile, provider.get())) ||
              provider->HasTile(dataTile)) {
            result = false;
            return true;
          }
          return false;
        },
        bounds);
  }
  return result;
}

int MapView::enumOnscreenTilesAndProximity(tile_descriptor_t* out, bool proximity) const {
  Bounds2Cd bounds = mapBounds_;
  const uint32_t zoom = zoomLevel_;
  if (zoom > kMaxTileZoom) return 0;
  std::vector<uint32_t> zooms = {zoom};
  if (proximity) {
    const double grow = 0.2 * std::min(bounds.max().x - bounds.min().x, bounds.max().y - bounds.min().y);
    bounds = {{{bounds.min().x - grow, bounds.min().y - grow}, {bounds.max().x + grow, bounds.max().y + grow}}};
    if (zoom + 1 <= maxZoomLevel_) zooms.push_back(zoom + 1);
    if (zoom >= 1 && zoom - 1 >= minZoomLevel_) zooms.push_back(zoom - 1);
    if (zoom >= 2 && zoom - 2 >= minZoomLevel_) zooms.push_back(zoom - 2);
  }
  int count = 0;
  for (uint32_t z : zooms) {
    const size_t n = ListTilesInBounds(z, out ? out + count : nullptr, bounds);
    count += static_cast<int>(n);
  }
  return count;
}

void MapView::releaseOffscreenTiles(bool strict) {
  cancelQueuedTileRendersWait(false, false);
  std::vector<tile_descriptor_t> visible(static_cast<size_t>(enumOnscreenTilesAndProximity(nullptr, !strict)));
  if (!visible.empty()) enumOnscreenTilesAndProximity(visible.data(), !strict);
  const TDEqualProper equal;
  for (auto it = visTileCache_.begin(); it != visTileCache_.end();) {
    tile_t* tile = it->second;
    const int32_t state = LoadTileState(tile);
    if (state == kTileRendering) {
      ++it;
    } else if (state == kTileRendered) {
      const bool onscreen = std::any_of(visible.begin(), visible.end(),
                                        [&](const tile_descriptor_t& v) { return equal(v, tile->descriptor); });
      if (onscreen) {
        ++it;
      } else {
        deleteTile(tile);
        it = visTileCache_.erase(it);
      }
    } else {
      // A cancelled tile: its pending finish notification deletes it.
      it = visTileCache_.erase(it);
    }
  }
}

void MapView::cancelQueuedTileRendersWait(bool abort, bool wait) {
  renderQueueOpCount_ -= static_cast<int32_t>(queuedTiles_.size());
  queuedTiles_.clear();
  for (auto it = visTileCache_.begin(); it != visTileCache_.end();) {
    if (LoadTileState(it->second) == kTileQueued) {
      deleteTile(it->second);
      it = visTileCache_.erase(it);
    } else {
      ++it;
    }
  }
  if (!renderQueue_ || !abort) return;
  renderQueueAbortOps_ = true;
  if (wait) {
    dispatch::sync(renderQueue_, [this] { renderQueueAbortOps_ = false; });
  } else {
    dispatch::async(renderQueue_, [this, weak = weakSelf_] {
      renderQueueAbortOps_ = false;
      dispatch::async(dispatch::mainQueue(), [weak] {
        if (auto view = weak.lock()) view->setNeedsDisplay();
      });
    });
  }
}

void MapView::clearTileCacheAndQueue() {
  cancelQueuedTileRendersWait(true, true);
  for (auto& [descriptor, tile] : visTileCache_) {
    const int32_t state = LoadTileState(tile);
    // Tiles in flight or cancelled are deleted by their finish notification.
    if (state == kTileQueued || state == kTileRendered) deleteTile(tile);
  }
  visTileCache_.clear();
}
