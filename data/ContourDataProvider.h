// A provider of contour lines: vector tiles at one zoom level traced from the elevation
// rasters of another provider (its source). Contours are never stored; each tile is
// traced again from the source's raster tile when it is needed, and only from a raster
// tile that is already in the map view's data tile cache: this provider never loads
// source tiles itself.
//
// A contour tile holds one way per level with lines there, all of them outer paths, in
// the "osm" tag schema: "elevation" is the level in the provider's unit, and "index" the
// first index value that divides the level, written with "%i" and "m" or "ft".
//
// Thread safety: configured on the main thread before the map view uses it; tiles are
// made on the map view's data queue, reading the cache through its own lock and raster
// tiles that no longer change.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "data/DataProvider.h"

class DataTileCache;

enum : int32_t { kContourMetres = 0, kContourFeet = 1 };

class ContourDataProvider : public DataProvider {
 public:
  // Named after the source with ":contour_gen", with the source's zoom range and schema;
  // a level below 0 means the source's minimum zoom. The source may be null: the provider
  // then has no tiles.
  ContourDataProvider(DataProvider* source, int32_t unit, int32_t interval, std::vector<int32_t> indexValues,
                      std::vector<int32_t> skipValues, int32_t level);

  // False for an interval outside 1 .. 32767, with which no tile is made.
  bool Open() override;
  // The tile of the contour level holding the point, whatever the source has.
  tile_descriptor_t TileAtPoint(Vec2Ci point) const override;
  // The level's tiles over the box (folded onto the grid) whose centre the source has a
  // tile for; a callback answering true stops.
  void EnumerateTilesInBounds(const std::function<bool(tile_descriptor_t)>& callback,
                              const Bounds2Cd& bounds) const override;
  // Whether the source has its tile at this tile's centre on disk.
  bool HasTile(const tile_descriptor_t& tile) const override;
  // The contour lines of the tile from the cached source raster; null when the source
  // tile is not cached, is not an elevation raster, has no valid sample, or the schema
  // "osm" lacks the keys "elevation" or "index".
  RefPtr<MapData> LoadTile(const tile_descriptor_t& tile) override;
  using DataProvider::LoadTile;

  // Whether the interval is one the tracer can step by (1 .. 32767).
  static bool IsValidInterval(int32_t interval) { return interval > 0 && interval <= 32767; }

  RefPtr<DataProvider> source;
  DataTileCache* dataTileCache = nullptr;  // the map view's, not owned; set by the map view
  int32_t unit;
  int32_t interval;
  std::vector<int32_t> indexValues;
  std::vector<int32_t> skipValues;
  int32_t level;

 protected:
  ~ContourDataProvider() override;
};
