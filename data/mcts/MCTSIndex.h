// The index of a map dataset: a text file with the extension "mcts" beside the folder of
// the dataset's tile part files.
//
//   line 1     version 1 to 4. Version 4: "4" and pairs of a part name and its file
//              suffix ("mbt", "mbt_aux", "mbt_geom", "raster"; others are skipped).
//              Versions 1 to 3: "<version> <mbt suffix>"; version 3 adds the aux
//              features suffix ".mat.gz", version 2 the aux geometry suffix ".mgt.gz".
//   others     "zoom x y next": next > 0 cuts the tile into the tiles of zoom `next`
//              inside it, 0 makes it a leaf holding data, -1 hides everything under it;
//              "zoom x y" means "zoom x y zoom+1". A tile the index does not list is a
//              leaf holding data, so large datasets list only their cut and empty tiles.
//
// A tile line must cut toward a deeper zoom that exists (zoom < next <= 31): anything
// else would send the walks of the provider round in circles, so the load refuses it.
//
// Thread safety: an index is filled once by Load and afterwards only read.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "data/TileGrid.h"

// The part files of a tile, in the order the index names their suffixes.
enum : int {
  kMCTSPartMBT = 0,       // the vector tile
  kMCTSPartAux = 1,       // its aux features
  kMCTSPartGeometry = 2,  // its aux geometry
  kMCTSPartRaster = 3,    // the elevation raster
  kMCTSPartCount = 4,
};

constexpr int32_t kMCTSNoData = -1;

class MCTSIndex {
 public:
  using TileTable = std::unordered_map<tile_descriptor_t, int32_t, TDHashProper, TDEqualProper>;

  // Reads and parses the file. False for an unreadable file or a bad index (logged at
  // WARNING as the parse says); the index is then empty with version 0.
  bool Load(const std::string& path);
  // The same for the index text itself.
  bool Parse(std::string_view text);

  // Whether the version is one this reader understands (1 to 4).
  bool IsLoaded() const { return version >= 1 && version <= 4; }
  // The next-zoom value of a tile the table lists (x and y taken under the zoom's mask).
  const int32_t* Find(const tile_descriptor_t& tile) const;

  int32_t version = 0;
  TileTable tiles;
  std::string suffixes[kMCTSPartCount];

 private:
  void Reset();
};
