// Rendering chosen tiles of map datasets with a compiled style, outside the map view:
// the same per-tile routine and OpenGL renderer the map view uses, with the data tiles of
// each visual tile loaded straight from the datasets. Used by tools/render_tiles, its
// tests and the benchmark.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/RefCounted.h"
#include "data/DataProvider.h"
#include "data/TileGrid.h"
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
};

struct RenderedTile {
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;  // rows from the top
  size_t dataTiles = 0;       // data tiles drawn into it
};

class TileBatch {
 public:
  ~TileBatch();
  // False with a message when the style, the schema, a dataset or the renderer fails.
  bool open(const Options& options, std::string* error);
  // False with a message when the tile's render was cancelled or could not be read.
  bool render(const tile_descriptor_t& tile, RenderedTile* out, std::string* error);
  // The data tiles of the datasets that a visual tile needs.
  std::vector<RefPtr<MapData>> dataFor(const tile_descriptor_t& tile) const;
  // Renders the data into the tile; reads the pixels back when out is given.
  bool renderData(const tile_descriptor_t& tile, std::vector<RefPtr<MapData>> data, RenderedTile* out,
                  std::string* error);
  const stylesheet_t* stylesheet() const { return stylesheet_; }
  // The datasets' tiles at the zoom (visual tiles whose data exists), in x then y order.
  std::vector<tile_descriptor_t> tilesAtZoom(uint32_t zoom) const;

  OpenGLRenderer* renderer() const { return renderer_.get(); }

 private:
  MetadataSet* schema_ = nullptr;
  stylesheet_t* stylesheet_ = nullptr;
  std::vector<RefPtr<DataProvider>> providers_;
  std::unique_ptr<OpenGLRenderer> renderer_;
  TileLabelFilters filters_;
  std::vector<tile_t*> finished_;
};

// The tile at zoom that holds the point given in degrees.
tile_descriptor_t TileAtLonLat(uint32_t zoom, double lon, double lat);

}  // namespace rendertiles
