// What the map view tells its owner (the map screen): camera changes, gestures, the
// data tiles it needs and the end of each frame. The view holds its delegate weakly.
//
// Every method but the two tile questions has a body that does nothing (or answers NO),
// so a delegate overrides only what it reacts to. Thread: the main thread, except
// mapViewShouldRequireTileForProvider (also the frame queue) and
// mapViewFailedLoadingTileForProvider (the data queue).
#pragma once

#include "base/Geometry.h"
#include "data/TileGrid.h"
#include "platform/ui/Geometry.h"

class DataProvider;

class QVMapViewDelegate {
 public:
  virtual ~QVMapViewDelegate() = default;

  virtual void mapViewDidPan() {}
  virtual void mapViewDidBeginPan() {}
  virtual void mapViewDidEndPan() {}
  virtual void mapViewDidScale() {}
  virtual void mapViewDidBeginScale() {}
  virtual void mapViewDidEndScale() {}
  virtual void mapViewDidZoom() {}
  virtual void mapViewDidRotate() {}
  virtual void mapViewDidBeginRotate() {}
  virtual void mapViewDidEndRotate() {}
  virtual void mapViewDidUnlockCenter() {}
  // A public move named a point outside the bounding box and was refused.
  virtual void mapViewTriedToMoveOutOfBounds(Vec2Cd /*target*/) {}

  // A delegate that draws its own frame content says so here; the view then leaves out
  // its overlay pass and the location marker.
  virtual bool implementsMapViewWillFinishFrameForBounds() const { return false; }
  virtual void mapViewWillFinishFrameForBounds(const Bounds2Cd& /*bounds*/) {}

  virtual void mapViewDidTapPoint(ui::Point /*point*/) {}
  // YES starts a drag.
  virtual bool mapViewDidLongPressPoint(ui::Point /*point*/) { return false; }
  virtual void mapViewDidDoubleLongPressPointAndPoint(ui::Point /*first*/, ui::Point /*second*/) {}
  virtual void mapViewDidEndDoubleLongPress() {}
  virtual void mapViewBeginDragFromPoint(ui::Point /*point*/) {}
  // NO cancels the press.
  virtual bool mapViewDidDragToPoint(ui::Point /*point*/) { return false; }
  virtual void mapViewDidEndDrag() {}

  // A data tile the frame needs is missing from its provider; YES has the view report it
  // through mapViewNeedsTileForProvider. Every delegate answers these two.
  virtual bool mapViewShouldRequireTileForProvider(tile_descriptor_t tile, DataProvider* provider) = 0;
  virtual void mapViewNeedsTileForProvider(tile_descriptor_t tile, DataProvider* provider) = 0;
  // Not sent for contour providers.
  virtual void mapViewFinishedCachingTileForProvider(tile_descriptor_t /*tile*/, DataProvider* /*provider*/) {}
  virtual void mapViewFailedLoadingTileForProvider(tile_descriptor_t /*tile*/, DataProvider* /*provider*/) {}
};
