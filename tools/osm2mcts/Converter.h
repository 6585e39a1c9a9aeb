// OpenStreetMap data (XML or PBF, read with libosmium) to a map dataset: an MCTS index
// and one version-6 MBT tile per data tile.
//
// Layout written for a dataset named N into the output folder:
//   N.mcts             the index: "4 mbt .mbt [mbt_aux .mat.gz] [mbt_geom .mgt.gz]", then
//                      the cuts from zoom 0 down to the data zoom Z toward the tiles that
//                      data touches and the tiles beside them closed with -1
//                      (tools/mcts_index), "z x y z+1" for every data tile cut into its
//                      children and "z x y -1" for tiles left without data
//   N/z_x_y.mbt        the tile: one section per data source (see OsmTags.h)
//   N/z_x_y.mgt.gz     its way geometry (unless geometry is kept inline)
//   N/z_x_y.mat.gz     its aux values, when any object of the dataset has an aux value
//   N/.mcts-dataset    the marker of a dataset these tools made (DatasetFolder.h)
//
// The dataset is built beside the one it replaces and moved into place once whole; an
// output in the way that these tools did not make is left alone unless forced. Before
// any tile is written the tiles of the data zoom are estimated, and a dataset estimated
// above the limit is refused. Input of which the schema keeps nothing fails rather than
// making an empty dataset, unless an empty one is asked for.
//
// Points go to the one tile that holds them; ways and areas to every tile they cross,
// cut to the tile's box plus a margin of 1/16 tile; relations to every tile that holds
// one of their members. Multipolygon relations become areas (assembled by libosmium);
// the sea is made from the coastline (Coastline.h). Input that cannot be used is skipped
// and counted: nodes outside the world; ways are cut where they name such nodes or nodes
// the input lacks (an area so cut is left out), and left out with fewer than two points;
// multipolygons whose rings do not close or whose members are missing; coastline chains
// that cannot be closed; areas their holes cover whole (and, in a tile, the part of an
// area that lies inside one of its holes).
//
// Input in order (nodes, ways, relations, each by id, as extracts nearly always are) is
// streamed: its relations are read first, then its nodes and ways pass by once, their
// positions and the objects kept packed (PackedLocations.h, FeatureStore.h). Input out of
// order is read whole into memory and put in order first.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "base/Geometry.h"
#include "data/TileGrid.h"

class MetadataSet;

namespace osm2mcts {

// Enough for a large country at zoom 14; a mistaken zoom goes far beyond.
constexpr uint64_t kDefaultMaxTiles = 1000000;

struct Options {
  std::string input;  // .osm, .osm.pbf, .osm.bz2 ...: libosmium reads by the name
  std::string outputDir;
  std::string name;  // the dataset's name: <outputDir>/<name>.mcts and <outputDir>/<name>/
  const MetadataSet* schema = nullptr;
  uint32_t zoom = 14;           // the zoom of the data tiles
  uint32_t maxZoom = 14;        // how deep a dense tile may be cut
  uint32_t maxObjects = 20000;  // a tile with more objects is cut into its four children
  // With detail D >= 0 only objects shown from view zoom D on are kept, their geometry
  // simplified for zoom D; with -1 everything, unsimplified.
  int detail = -1;
  bool sea = true;
  // The extract's box (longitude, latitude) that closes the coastline; by default the
  // file header's box, else the extent of the data.
  std::optional<Bounds2Cd> box;
  bool auxGeometry = true;               // way geometry in .mgt.gz files beside the tiles
  bool force = false;                    // replace an output in the way that these tools did not make
  bool allowEmpty = false;               // write a dataset without tiles rather than fail
  uint64_t maxTiles = kDefaultMaxTiles;  // the most tiles estimated at the data zoom
  std::ostream* progress = nullptr;      // what is being done, and a line per zoom level
  bool progressBar = false;              // progress redrawn in place, for a terminal
};

struct TileCount {
  tile_descriptor_t tile{};
  uint32_t pois = 0;
  uint32_t ways = 0;
  uint32_t relations = 0;
  uint64_t bytes = 0;  // of its files on disk
};

struct Report {
  std::vector<TileCount> tiles;  // as written: zoom by zoom, rows south to north
  uint64_t pois = 0;
  uint64_t ways = 0;
  uint64_t relations = 0;
  uint64_t bytes = 0;           // of the tile files
  uint64_t files = 0;           // of the whole dataset, index and marker included
  uint64_t allocated = 0;       // the disk space those files take
  uint64_t estimatedTiles = 0;  // at the data zoom, before writing
  uint32_t subdivided = 0;
  uint64_t nodesRead = 0, waysRead = 0, relationsRead = 0;
  // Input left out.
  uint64_t badNodes = 0;  // coordinates outside the world
  // Ways naming nodes the input lacks, or nodes outside the world: cut at those nodes,
  // areas among them left out.
  uint64_t waysMissingNodes = 0;
  uint64_t waysBadNodes = 0;
  uint64_t shortWays = 0;        // fewer than two distinct points
  uint64_t brokenRelations = 0;  // multipolygons that do not close, relations missing members
  uint64_t coastlineGaps = 0;    // coastline chains that end inside the extract
  uint64_t areasInHoles = 0;     // areas their holes cover whole
};

// False, with a message, when the input cannot be read, the output cannot be written or
// is refused (see above).
bool Convert(const Options& options, Report* report, std::string* error);

// "<tiles> tiles, <objects> objects (...)", a line of the files and their size on disk,
// and a line of what was skipped.
void PrintSummary(const Report& report, std::ostream& out);

}  // namespace osm2mcts
