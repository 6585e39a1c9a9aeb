/*
 * Draws one visual tile: RenderTile begins it on the renderer, RenderMapForTile cuts its data
 * tiles down to the objects near it and runs the stylesheet's styles over them, and RenderTile
 * then ends or cancels it. Matching a style leaves a chain of symbolizers in each feature set's
 * cache, which the drawing loop reads straight afterwards. The abort flag is polled between styles
 * and objects. The label filters outlive a tile and are rebuilt when the stylesheet or a filter
 * text changes.
 */
#include "mapview/TileRender.h"

#include <algorithm>
#include <vector>

#include "data/FilterParser.h"
#include "data/MapObjects.h"
#include "data/MetadataSet.h"
#include "style/StyleRules.h"
#include "style/Stylesheet.h"
#include "style/Symbolizers.h"

Bounds2Ci TileWorldBounds(const tile_descriptor_t& tile) {
  const uint32_t zoom = std::min<uint32_t>(tile.zoom, 32);
  // At zoom 0 the side 2^32 wraps to 0, and minX + side - 1 then wraps to 0xffffffff, the
  // inclusive end of the world. At zoom 10 the side is 4194304, so x = 3 covers 12582912 to
  // 16777215.
  const uint32_t side = zoom >= 32 ? 1u : static_cast<uint32_t>((uint64_t{0xffffffffu} >> zoom) + 1);
  const uint32_t minX = side * static_cast<uint32_t>(tile.x);
  const uint32_t minY = side * static_cast<uint32_t>(tile.y);
  return {{{minX, minY}, {minX + side - 1, minY + side - 1}}};
}

void TileLabelFilters::reset(const stylesheet_t* stylesheet, const std::string& wayTextFilter,
                             const std::string& poiTextFilter) {
  // The stylesheet is compared by address. Any difference drops the parsed filters of every
  // schema, since they were built from these three inputs.
  if (stylesheet == stylesheet_ && wayTextFilter == wayText_ && poiTextFilter == poiText_) return;
  stylesheet_ = stylesheet;
  wayText_ = wayTextFilter;
  poiText_ = poiTextFilter;
  bySchema_.clear();
  textKeys_.clear();
  if (!stylesheet || !stylesheet->tileGroup) return;
  // Keys are gathered over all zoom levels, so one filter per schema serves tiles of any zoom.
  for (const style_t* style : stylesheet->tileGroup->styles) {
    for (const auto& rules : style->rulesByZoom) {
      for (const style_rule_t* rule : rules) {
        for (const symbolizer_t* s = rule ? rule->symbolizers : nullptr; s; s = s->next) {
          if (s->type != kSymbolizerText) continue;
          const uint8_t key = static_cast<const text_symbolizer_t*>(s)->textKey;
          if (key != 0) textKeys_.insert(key);
        }
      }
    }
  }
}

// Parses once per schema and keeps the result, even when a filter came out null. A null filter
// tells RenderMapForTile to use the plain margin for that kind of object.
const TileLabelFilters::Filters& TileLabelFilters::forSchema(MetadataSet* schema) {
  auto it = bySchema_.find(schema);
  if (it != bySchema_.end()) return it->second;
  Filters filters;
  filters.schema = schema;
  if (!wayText_.empty()) filters.wayText = ParseFilter(wayText_.c_str(), schema);
  if (!poiText_.empty()) {
    // A point whose name the style writes gets the margin of labelled points as well:
    // its text may reach over the tile's edge, and both neighbours must see it.
    std::vector<RefPtr<Filter>> any;
    if (RefPtr<Filter> labelled = ParseFilter(poiText_.c_str(), schema)) any.push_back(std::move(labelled));
    for (uint16_t key : textKeys_) any.push_back(new data::FeatureFilter_exist<false>(key));
    if (any.size() == 1)
      filters.poiText = any.front();
    else if (!any.empty())
      filters.poiText = new Filter_or<false, -1>(std::move(any));
  }
  return bySchema_.emplace(schema, std::move(filters)).first->second;
}

namespace {

// Without a flag the work never aborts. Relaxed order is enough because the flag only stops work
// and announces no other data to this code.
bool Aborted(const TileRenderSettings& settings) {
  return settings.abort && settings.abort->load(std::memory_order_relaxed);
}

// Each side moved out by the margin, saturated to the world.
Bounds2Ci Grow(const Bounds2Ci& box, uint64_t margin) {
  // Compared before subtracting, as unsigned values would wrap: 100 less a margin of 4096 gives 0.
  auto down = [&](uint32_t v) { return static_cast<uint32_t>(v > margin ? v - margin : 0); };
  auto up = [&](uint32_t v) { return static_cast<uint32_t>(std::min<uint64_t>(uint64_t{v} + margin, 0xffffffffu)); };
  return {{{down(box.b[0].x), down(box.b[0].y)}, {up(box.b[1].x), up(box.b[1].y)}}};
}

bool StyleDrawsAt(const style_t* style, uint32_t zoom) {
  return !style->disabled && zoom < static_cast<uint32_t>(kStyleZoomLevels) && !style->rulesByZoom[zoom].empty();
}

// Indexes rulesByZoom without a range check, so StyleDrawsAt must have passed for the same zoom
// first.
bool StyleHasLabels(const style_t* style, uint32_t zoom) {
  for (const style_rule_t* rule : style->rulesByZoom[zoom]) {
    for (const symbolizer_t* s = rule ? rule->symbolizers : nullptr; s; s = s->next) {
      if (s->type == kSymbolizerText || s->type == kSymbolizerShield) return true;
    }
  }
  return false;
}

const map_obj_list_t* ListForStyle(const VectorMapData* data, const style_t* style) {
  if (!style->dataSource || style->dataSource->id >= MAX_SOURCES) return nullptr;
  return data->lists[style->dataSource->id];
}

bool IsClosedWay(const map_obj_t* object) {
  // Objects that are not ways pass, so closedOnly holds back open ways alone.
  if (MapObjectKind(object) != 1) return true;
  const auto* way = static_cast<const way_t*>(object);
  const path_t& path = WayOuterPaths(way)[0];
  // The smallest ring is a triangle with its first point repeated, which makes 4 points.
  if (WayOuterPathCount(way) == 0 || path.count < 4) return false;
  return path.points[0].x == path.points[path.count - 1].x && path.points[0].y == path.points[path.count - 1].y;
}

void RenderObjectList(Renderer& renderer, const map_obj_list_t* list, const style_t* style, uint32_t zoom,
                      const TileRenderSettings& settings) {
  const symbolizer_t* lastSymbolizer = nullptr;
  for (uint32_t i = 0; i < list->count; ++i) {
    feature_set_t* tags = list->objects[i]->features;
    if (!tags || !tags->cache) continue;
    // The slot still holds what an earlier style matched; left uncleared, the object would be
    // drawn again with that style's symbolizers.
    if (!MatchStyle(style, tags, static_cast<int>(zoom))) tags->cache->symbolizers[0] = nullptr;
  }
  for (uint32_t i = 0; i < list->count; ++i) {
    if (Aborted(settings)) return;
    const map_obj_t* object = list->objects[i];
    if (!object->features || !object->features->cache) continue;
    const symbolizer_t* head = object->features->cache->symbolizers[0];
    if (!head) continue;
    if (style->closedOnly && !IsClosedWay(object)) continue;
    for (const symbolizer_t* symbolizer = head; symbolizer; symbolizer = symbolizer->next) {
      // Successive objects sharing a single symbolizer cause one change call. With a chain of two,
      // three objects cause six, because each object runs through its whole chain before the next.
      if (symbolizer != lastSymbolizer) {
        lastSymbolizer = symbolizer;
        renderer.symbolizerChangedWithStyle(symbolizer, style);
      }
      renderer.renderMapElementWithSymbolizer(object, symbolizer);
    }
  }
}

}  // namespace

void RenderMapForTile(Renderer& renderer, tile_t* tile, const TileRenderSettings& settings, TileLabelFilters& filters) {
  if (Aborted(settings) || !settings.stylesheet || !settings.stylesheet->tileGroup) return;
  const style_group_t* group = settings.stylesheet->tileGroup;
  const uint32_t zoom = tile->descriptor.zoom;
  // World units per pixel of a 256-pixel tile: 2^(32 - zoom) / 256, so 16384 at zoom 10. Above
  // zoom 24 it is 0 and the margins below vanish.
  const uint64_t pixel = zoom >= 32 ? 0 : (uint64_t{1} << 24) >> zoom;
  filters.reset(settings.stylesheet, settings.wayTextFilter, settings.poiTextFilter);

  struct View {
    RefPtr<VectorMapData> data;
    Bounds2Ci clip;  // the tile's part of the data tile
  };
  std::vector<View> views;
  for (const RefPtr<MapData>& mapData : tile->data) {
    if (!mapData || mapData->kind != kMapDataVector) continue;  // raster data is not drawn here
    const auto* vector = static_cast<const VectorMapData*>(mapData.get());
    const Bounds2Ci dataBounds = TileWorldBounds(mapData->tile);
    const Bounds2Ci inter = {
        {{std::max(tile->bounds.b[0].x, dataBounds.b[0].x), std::max(tile->bounds.b[0].y, dataBounds.b[0].y)},
         {std::min(tile->bounds.b[1].x, dataBounds.b[1].x), std::min(tile->bounds.b[1].y, dataBounds.b[1].y)}}};
    // Objects are kept when near the clipped part, not only inside it: 16 pixels for plain ones,
    // 85 for labelled ways, 128 for labelled points. At zoom 10 the plain margin is 262144 units.
    const RefPtr<Filter> plain(new BoundsTestFilter(Grow(inter, 16 * pixel), mapData->tile));
    const TileLabelFilters::Filters& labels = filters.forSchema(mapData->metadata.get());
    RefPtr<Filter> wayFilter = plain, poiFilter = plain;
    if (labels.wayText) {
      wayFilter = new IfExprFilter(labels.wayText, new BoundsTestFilter(Grow(inter, 85 * pixel), mapData->tile), plain);
    }
    if (labels.poiText) {
      poiFilter =
          new IfExprFilter(labels.poiText, new BoundsTestFilter(Grow(inter, 128 * pixel), mapData->tile), plain);
    }
    RefPtr<Filter> filter(new KindDemuxFilter(poiFilter, wayFilter, nullptr));
    if (settings.tileFilter) filter = new Filter_and<false, 2>(filter, settings.tileFilter);
    RefPtr<VectorMapData> view = VectorMapData::CreateFiltered(vector, filter.get(), 255);
    // A view without any list has nothing to draw, so the passes below never visit it.
    if (!view || std::none_of(std::begin(view->lists), std::end(view->lists), [](auto* l) { return l != nullptr; })) {
      continue;
    }
    views.push_back({std::move(view), inter});
  }

  // Texts and plates crossing the tile's edges first, decided alike by the neighbour on
  // the other side.
  if (renderer.beginEdgeLabels()) {
    for (const style_t* style : group->styles) {
      // Leaves the loop instead of returning, so that endEdgeLabels still closes the pass.
      if (Aborted(settings)) break;
      if (!StyleDrawsAt(style, zoom) || !StyleHasLabels(style, zoom)) continue;
      for (const View& view : views) {
        const map_obj_list_t* list = ListForStyle(view.data.get(), style);
        if (!list) continue;
        renderer.edgeLabelsFromDataTile(TileWorldBounds(view.data->tile));
        RenderObjectList(renderer, list, style, zoom, settings);
      }
    }
    renderer.endEdgeLabels();
    if (Aborted(settings)) return;
  }

  // Here each data tile is drawn completely, all styles in order, before the next one. The clip
  // confines it to its own part, so objects kept for the margin do not paint over a neighbouring
  // part.
  if (!settings.properRenderingOrder) {
    for (const View& view : views) {
      renderer.setClipBox(view.clip);
      renderer.edgeLabelsFromDataTile(TileWorldBounds(view.data->tile));
      for (const style_t* style : group->styles) {
        if (Aborted(settings)) return;
        if (!StyleDrawsAt(style, zoom)) continue;
        if (const map_obj_list_t* list = ListForStyle(view.data.get(), style))
          RenderObjectList(renderer, list, style, zoom, settings);
      }
    }
    return;
  }
  // Here a style is drawn across all data tiles before the next style starts, so a later style
  // lies above an earlier one even where objects cross from one data tile into another. That needs
  // the clip to span the whole tile.
  renderer.setClipBox(tile->bounds);
  for (const style_t* style : group->styles) {
    if (Aborted(settings)) return;
    if (!StyleDrawsAt(style, zoom)) continue;
    for (const View& view : views) {
      if (const map_obj_list_t* list = ListForStyle(view.data.get(), style)) {
        renderer.edgeLabelsFromDataTile(TileWorldBounds(view.data->tile));
        RenderObjectList(renderer, list, style, zoom, settings);
      }
    }
  }
}

void RenderTile(Renderer& renderer, tile_t* tile, const TileRenderSettings& settings, TileLabelFilters& filters) {
  const Bounds2Cd bounds{{{static_cast<double>(tile->bounds.b[0].x), static_cast<double>(tile->bounds.b[0].y)},
                          {static_cast<double>(tile->bounds.b[1].x), static_cast<double>(tile->bounds.b[1].y)}}};
  if (!renderer.beginTileOptionsBounds(tile, RenderOptions{settings.transMode}, bounds)) {
    tile->data.clear();
    // Stored before cancelTile, which reports the tile as finished to its owner; the state and the
    // released data must be settled by then.
    StoreTileState(tile, kTileCancelled);
    renderer.cancelTile(tile);
    return;
  }
  RenderMapForTile(renderer, tile, settings, filters);
  tile->data.clear();
  // The tile may have been cancelled through its state while it was drawing, so both signals
  // count. An abort raised after the last object also discards the tile, since RenderMapForTile
  // does not say whether it got to the end.
  if (Aborted(settings) || LoadTileState(tile) == kTileCancelled) {
    StoreTileState(tile, kTileCancelled);
    renderer.cancelTile(tile);
  } else {
    renderer.endTile(tile);
  }
}
