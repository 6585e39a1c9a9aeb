// The data provider of a map dataset on disk: an MCTS index (MCTSIndex.h) beside a folder
// of tile part files. A part file is the tile folder, "/", the tile key "zoom_x_y" and the
// part's suffix: with the suffix ".mbt" the vector part of tile (12, 2200, 2650) is
// <folder>/12_2200_2650.mbt. Vector tiles are read with the MBT reader; a dataset without
// vector parts but with raster parts serves elevation rasters (RasterMapData).
//
// The tile folder is the index path without its extension. Nothing is read until Open;
// `path` and `tileFolder` may be pointed at a new installation and the provider opened
// again (SetIndexPath does both).
//
// Thread safety: configuration (name, zoom range, paths) happens on the main thread.
// Open publishes the new index together with the tile folder it belongs to as one
// snapshot, and every tile question and load works on the snapshot it took, so the map
// view's queues may go on reading through the provider while it is opened again.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "data/DataProvider.h"
#include "data/mcts/MCTSIndex.h"

class MCTSDataProvider : public DataProvider {
 public:
  explicit MCTSDataProvider(std::string indexPath);

  // Points the provider at another index file and the tile folder beside it; Open reads it.
  void SetIndexPath(std::string indexPath);

  // Loads the index at `path` for the tiles in `tileFolder`. False (logged at WARNING
  // for a bad index) leaves an empty index that has no tiles.
  bool Open() override;
  // The leaf tile holding the point, walking down from (0, 0, 0) through the cut tiles;
  // zoom -1 (all bits set) under a tile without data.
  tile_descriptor_t TileAtPoint(Vec2Ci point) const override;
  // The leaf tiles over the box, level by level as the index cuts them, x and y folded
  // onto the grid; a callback answering true ends the tiles of its own level (the
  // levels above go on with their next tile).
  void EnumerateTilesInBounds(const std::function<bool(tile_descriptor_t)>& callback,
                              const Bounds2Cd& bounds) const override;
  // Whether every part file the index names exists for the tile (the tile table is not
  // consulted); false while no index is loaded.
  bool HasTile(const tile_descriptor_t& tile) const override;
  // The vector part through the MBT reader, else the raster part through the GFWX loader
  // (with the tile and this provider's schema); null when a part file is missing, and
  // null with an ERROR line naming the file when the file is there but cannot be read.
  RefPtr<MapData> LoadTile(const tile_descriptor_t& tile) override;
  RefPtr<VectorMapData> LoadTile(MBTLoadContext& context) override;
  bool LoadAux(VectorMapData& data) override;

  // Whether the loaded index names a suffix for the part (kMCTSPart*).
  bool HasPart(int part) const;
  // "zoom_x_y" and the part's suffix; the tile folder, "/" and that name.
  std::string GetTileFileName(const tile_descriptor_t& tile, int part) const;
  std::string GetTilePath(const tile_descriptor_t& tile, int part) const;

  // The index of the last Open (empty before).
  std::shared_ptr<const MCTSIndex> Index() const;

  std::string tileFolder;

 protected:
  ~MCTSDataProvider() override;

 private:
  struct State {
    std::string tileFolder;
    MCTSIndex index;
  };

  std::shared_ptr<const State> Snapshot() const;
  static bool HasTileIn(const State& state, const tile_descriptor_t& tile);
  static std::string FileName(const State& state, const tile_descriptor_t& tile, int part);
  static std::string PartPath(const State& state, const tile_descriptor_t& tile, int part);

  mutable std::mutex stateLock_;
  std::shared_ptr<const State> state_;
};
