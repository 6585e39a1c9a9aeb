// Elevation grids to an elevation dataset: an MCTS index and one GFWX raster per data
// tile.
//
// Layout written for a dataset named N into the output folder:
//   N.mcts           "4 raster .gfwx", then the cuts from zoom 0 down to the data zoom
//                    toward every tile with data ("z x y z+1") and the tiles beside them
//                    without data ("z x y -1"), so the index stays small however large
//                    the world around the data is
//   N/z_x_y.gfwx     one tile: size x size signed 16-bit samples, rows from the north,
//                    the first and last columns and rows on the tile's edges, -32768
//                    where no grid has data
//
//   N/.mcts-dataset  the marker of a dataset these tools made
//
// The dataset is built beside the one it replaces and moved into place once whole; an
// output in the way that these tools did not make is left alone unless forced (see
// tools/mcts_index/DatasetFolder.h). The tiles the grids' boxes touch are counted before
// any is made, and more than the limit are refused.
//
// A tile sample takes the value of the first grid that covers its position, interpolated
// bilinearly between the grid's four nearest samples (nearest sample beside a hole) and
// rounded; a tile none of whose samples has data is not written.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "data/TileGrid.h"
#include "tools/gfwx/GFWXEncoder.h"

namespace elevation2mcts {

// Samples at the nodes of a longitude/latitude grid: column c at longitude west + c (east
// - west) / (width - 1), rows from the north; -32768 means no data.
struct Grid {
  uint32_t width = 0;
  uint32_t height = 0;
  double west = 0, south = 0, east = 0, north = 0;
  std::vector<int16_t> samples;
};

// An SRTM height file: big-endian samples of a square grid of one degree whose south-west
// corner the file name gives ("N43E007.hgt", "S01W073.hgt"), edges shared with the
// neighbours. False, with a message, for a name or size that is not one.
bool ReadHGT(const std::string& path, Grid* grid, std::string* error);
// Little-endian samples, rows from the north, over the box (degrees).
bool ReadRaw(const std::string& path, uint32_t width, uint32_t height, double west, double south, double east,
             double north, Grid* grid, std::string* error);

// The elevation of the first grid covering the point (degrees); NaN where none has data.
double SampleGrids(const std::vector<Grid>& grids, double lon, double lat);

// A one-degree grid at zoom 14 touches under 30000 tiles; a mistaken zoom, billions.
constexpr uint64_t kDefaultMaxTiles = 1000000;

struct Options {
  std::string outputDir;
  std::string name;                      // <outputDir>/<name>.mcts and <outputDir>/<name>/
  uint32_t zoom = 10;                    // of the data tiles
  uint32_t size = 256;                   // samples a side of a tile, 2 .. 4097
  GFWXEncodeOptions gfwx;                // lossless fast linear by default
  bool force = false;                    // replace an output in the way that these tools did not make
  bool allowEmpty = false;               // write a dataset without tiles rather than fail
  uint64_t maxTiles = kDefaultMaxTiles;  // the most tiles the grids' boxes may touch
  std::ostream* progress = nullptr;
  bool progressBar = false;  // progress redrawn in place, for a terminal
};

struct Report {
  std::vector<tile_descriptor_t> tiles;  // written, rows from south to north
  uint64_t bytes = 0;                    // of the tile files
  uint64_t files = 0;                    // of the whole dataset, index and marker included
  uint64_t allocated = 0;                // the disk space those files take
  uint64_t candidates = 0;               // tiles the grids' boxes touch
};

// False, with a message, for bad options or when the output cannot be written.
bool WriteDataset(const std::vector<Grid>& grids, const Options& options, Report* report, std::string* error);

}  // namespace elevation2mcts
