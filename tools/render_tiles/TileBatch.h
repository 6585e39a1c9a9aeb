// Rendering chosen tiles of map datasets with a compiled style, outside the map view:
// the same per-tile routine and OpenGL renderer the map view uses, with the data tiles of
// each visual tile loaded straight from the datasets. Used by tools/render_tiles, its
// tests and the benchmark.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "base/RefCounted.h"
#include "data/DataProvider.h"
#include "data/TileGrid.h"
#include "data/mcts/MCTSDataProvider.h"
#include "mapview/OpenGLRenderer.h"
#include "mapview/TileRender.h"

struct stylesheet_t;
class MetadataSet;

namespace rendertiles {

struct Options {
  std::string stylePath;                  // a compiled style file
  std::string schemaPath;                 // the tag schema of the datasets
  std::vector<std::string> datasetPaths;  // MCTS index files
  std::vector<std::string> fontPaths;
  double scale = 1;
  // Each style painted over all data tiles of a map tile before the next, with the clip at
  // the map tile: what the sample manifest asks of the map view, so that labels reaching
  // across a data tile's edge come out whole and above the neighbour's roads.
  bool properRenderingOrder = true;
};

struct RenderedTile {
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;            // rows from the top
  size_t dataTiles = 0;                 // data tiles drawn into it
  bool incomplete = false;              // a data tile it needs could not be read; the rest is drawn
  std::vector<std::string> unreadable;  // the files of such tiles, each named once a batch
};

class TileBatch {
 public:
  ~TileBatch();
  // False with a message when the style, the schema, a dataset or the renderer fails.
  bool open(const Options& options, std::string* error);
  // False with a message when the tile's render was cancelled or could not be read. A
  // data tile that cannot be read leaves the tile drawn without it and marked incomplete.
  bool render(const tile_descriptor_t& tile, RenderedTile* out, std::string* error);
  // The data tiles of the datasets that a visual tile needs. A damaged one (listed, its
  // file there, but unreadable) is read once a batch; with out given, it marks the tile
  // incomplete and its file is added to the unreadable list the first time.
  std::vector<RefPtr<MapData>> dataFor(const tile_descriptor_t& tile, RenderedTile* out = nullptr);
  // Renders the data into the tile; reads the pixels back when out is given.
  bool renderData(const tile_descriptor_t& tile, std::vector<RefPtr<MapData>> data, RenderedTile* out,
                  std::string* error);
  const stylesheet_t* stylesheet() const { return stylesheet_; }
  // The datasets' tiles at the zoom (visual tiles whose data exists), in x then y order.
  std::vector<tile_descriptor_t> tilesAtZoom(uint32_t zoom) const;
  // How many tiles tilesAtZoom would list at most (tiles under two datasets count twice),
  // without listing them.
  uint64_t estimateTilesAtZoom(uint32_t zoom) const;

  OpenGLRenderer* renderer() const { return renderer_.get(); }

 private:
  template <typename Visit>
  void forEachDataTileSpan(uint32_t zoom, Visit visit) const;
  MetadataSet* schema_ = nullptr;
  stylesheet_t* stylesheet_ = nullptr;
  std::vector<RefPtr<MCTSDataProvider>> providers_;
  bool properRenderingOrder_ = true;
  std::set<std::tuple<const DataProvider*, uint32_t, int32_t, int32_t>> damaged_;
  std::unique_ptr<OpenGLRenderer> renderer_;
  TileLabelFilters filters_;
  std::vector<tile_t*> finished_;
};

// The tile at zoom that holds the point given in degrees.
tile_descriptor_t TileAtLonLat(uint32_t zoom, double lon, double lat);

}  // namespace rendertiles
