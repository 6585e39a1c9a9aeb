// The frame queue's side of the frame objects: symbolising the point objects of a data
// tile with the overlay styles and staging them for the frame drawing.
#include <set>

#include "data/Director.h"
#include "data/MapData.h"
#include "data/MapObjects.h"
#include "mapview/MapView.h"
#include "style/Stylesheet.h"

void MapView::symbolizeFrameObjects(const RefPtr<const VectorMapData>& data) {
  if (!data || !stylesheet_ || !stylesheet_->overlayGroup) return;
  const style_group_t& overlay = *stylesheet_->overlayGroup;
  const unsigned sources = ds_count();
  std::lock_guard<std::mutex> slots(overlaySlotLock_);
  for (unsigned i = 0; i < sources && i < MAX_SOURCES; ++i) {
    const map_obj_list_t* list = data->lists[i];
    // The sorted index of a list is its symbolizer-set block: matching runs once per
    // shared style class rather than per object. Lists without it have nothing to match.
    if (!list || list->symbolizerSetCount == 0 || !list->symbolizerSets) continue;
    if (list->ds < 0 || ds_kind(static_cast<unsigned>(list->ds)) != 0) continue;
    for (uint32_t k = 0; k < list->symbolizerSetCount; ++k) {
      symbolizer_set_t& set = list->symbolizerSets[k];
      set.symbolizers[1] = nullptr;
      if (!set.representative) continue;
      for (const style_t* style : overlay.styles) {
        if (style->disabled || !style->dataSource || style->dataSource->id != list->ds) continue;
        if (MatchStyle(style, set.representative, static_cast<int>(zoomLevel_))) break;
      }
    }
  }
}

const point_symbolizer_t* MapView::frameSymbolizerForPOI(const poi_t* poi) const {
  std::lock_guard<std::mutex> slots(overlaySlotLock_);
  return overlaySymbolizerOf(poi);
}

const point_symbolizer_t* MapView::overlaySymbolizerOf(const poi_t* poi) {
  if (!poi || !poi->features || !poi->features->cache) return nullptr;
  const symbolizer_t* symbolizer = poi->features->cache->symbolizers[1];
  if (!symbolizer || symbolizer->type != kSymbolizerPoint) return nullptr;
  return static_cast<const point_symbolizer_t*>(symbolizer);
}

void MapView::addMapDataToFrame(const RefPtr<const VectorMapData>& data, const TileID& tile) {
  if (!data || !stylesheet_ || !stylesheet_->overlayGroup || tile.tile.zoom > kMaxTileZoom) return;
  std::set<uint8_t> sources;
  for (const style_t* style : stylesheet_->overlayGroup->styles) {
    if (style->dataSource && style->dataSource->kind == 0) sources.insert(style->dataSource->id);
  }
  // The span of the tile on each axis; an object that the tile carries beyond its edges
  // belongs to the tile it lies in. At zoom 0 the side wraps to 0 and the span is the world.
  const uint32_t side = (0xFFFFFFFFu >> tile.tile.zoom) + 1;
  const uint32_t minX = static_cast<uint32_t>(tile.tile.x) * side, maxX = minX + side - 1;
  const uint32_t minY = static_cast<uint32_t>(tile.tile.y) * side, maxY = minY + side - 1;
  const RefPtr<Filter> filter = frameFilter_;
  std::lock_guard<std::mutex> guard(frameObjectManager_.stagingLock());
  std::lock_guard<std::mutex> slots(overlaySlotLock_);
  for (uint8_t d : sources) {
    const map_obj_list_t* list = data->lists[d];
    if (!list || list->count == 0) continue;
    const uint8_t kind = static_cast<uint8_t>(ds_kind(d));
    for (uint32_t i = 0; i < list->count; ++i) {
      auto* poi = static_cast<poi_t*>(list->objects[i]);
      if (poi->pt.x < minX || poi->pt.x > maxX || poi->pt.y < minY || poi->pt.y > maxY) continue;
      if (filter && !filter->Match(poi, kind)) continue;
      frameObjectManager_.add({poi, overlaySymbolizerOf(poi), tile});
    }
  }
}
