// Drawing the map into one visual tile on the tile queue: the data tiles compiled into
// the tile are cut down to the tile plus its label margins, filtered by the map view's
// tile filter, matched style by style against the stylesheet's tile group and handed to
// the renderer element by element. Before anything is drawn the text styles go over the
// elements once more, so that the renderer decides the texts crossing the tile's edges the
// way its neighbours decide them.
//
// Thread safety: runs on the map view's tile queue. The label filters are parsed there
// on first use of a schema and kept for the stylesheet; the abort flag is set by the main
// thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <set>
#include <string>

#include "base/RefCounted.h"
#include "data/Filter.h"
#include "mapview/Renderer.h"
#include "mapview/Tile.h"

class MetadataSet;
struct stylesheet_t;

// The label filters of the map view, parsed once per stylesheet and tag schema, so that a
// bad expression is reported once rather than once per data tile.
class TileLabelFilters {
 public:
  struct Filters {
    RefPtr<MetadataSet> schema;  // keeps the key's address from being reused
    RefPtr<Filter> wayText, poiText;
  };

  // Forgets every parsed filter when the stylesheet or an expression differs from the last.
  void reset(const stylesheet_t* stylesheet, const std::string& wayTextFilter, const std::string& poiTextFilter);
  const Filters& forSchema(MetadataSet* schema);

 private:
  const stylesheet_t* stylesheet_ = nullptr;
  std::string wayText_, poiText_;
  std::set<uint16_t> textKeys_;  // the keys of the tile styles' texts
  std::map<const MetadataSet*, Filters> bySchema_;
};

struct TileRenderSettings {
  const stylesheet_t* stylesheet = nullptr;
  std::string wayTextFilter, poiTextFilter;  // filter expressions; empty for none
  RefPtr<Filter> tileFilter;                 // null for none
  bool properRenderingOrder = false;         // every style over all data tiles before the next
  int32_t transMode = 0;
  const std::atomic<bool>* abort = nullptr;  // renders stop at their next check while set
};

// Draws the tile's vector data with the stylesheet's tile group; nothing while aborting.
void RenderMapForTile(Renderer& renderer, tile_t* tile, const TileRenderSettings& settings, TileLabelFilters& filters);

// Renders one tile: begins it, draws the map, drops its data references and ends it, or
// cancels it when an abort came or it was cancelled meanwhile. A tile that cannot begin
// is cancelled at once, so that its owner gets it back with its render target.
void RenderTile(Renderer& renderer, tile_t* tile, const TileRenderSettings& settings, TileLabelFilters& filters);
