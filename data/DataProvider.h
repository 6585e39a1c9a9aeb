// A reference-counted source of map tiles: which tiles it has, which of them holds a
// point, its tiles over a box, and loading a tile. The map view keeps a list of
// providers and loads through them on its data queue; the datasets create and
// configure them. Tile data holds a reference to the provider that loaded it.
//
// DataProvider itself is a working provider for one MBT file: it has the single tile
// (0, 0, 0), whatever tile is asked for is read from its file. Tiled datasets and
// generated data are subclasses.
//
// Thread safety: a provider is configured on the main thread (name, zoom range, flags,
// schema) before it reaches the map view; afterwards only the flags change, and loads
// touch nothing but the new container and the reference count, so a provider is shared
// by the main thread and the map view's queues without a lock.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "base/Geometry.h"
#include "base/RefCounted.h"
#include "data/MBTReader.h"
#include "data/MapData.h"
#include "data/MetadataSet.h"
#include "data/TileGrid.h"

enum : uint32_t {
  kProviderSingleFile = 0,
  kProviderMCTS = 1,
  kProviderContour = 2,
};

class DataProvider : public base::RefCountedThreadSafe<DataProvider, int> {
 public:
  // Takes over the path; holds a reference to the schema (which may come later).
  explicit DataProvider(std::string path = {}, MetadataSet* metadata = nullptr);

  std::string name;  // the owning dataset's name
  std::string path;  // the file the provider reads
  int32_t minZoom = 0;
  int32_t maxZoom = 19;
  // Written on the main thread while the map view's queues read them.
  std::atomic<uint8_t> overlay{0};
  std::atomic<uint8_t> required{0};
  std::atomic<uint8_t> disabled{0};
  uint32_t kind = kProviderSingleFile;
  RefPtr<MetadataSet> metadata;

  virtual bool Open();
  // The provider's tile holding the point; zoom -1 (all bits set) when it has none.
  virtual tile_descriptor_t TileAtPoint(Vec2Ci point) const;
  // Calls back with each of the provider's tiles that intersect the box; a callback
  // answering true stops the walk.
  virtual void EnumerateTilesInBounds(const std::function<bool(tile_descriptor_t)>& callback,
                                      const Bounds2Cd& bounds) const;
  // Whether the tile's data is present on disk.
  virtual bool HasTile(const tile_descriptor_t& tile) const;
  // The tile's data with this provider as its provider; null when it cannot be loaded.
  virtual RefPtr<MapData> LoadTile(const tile_descriptor_t& tile);
  // The same for a caller that builds the request: the provider fills in the path and
  // the schema.
  virtual RefPtr<VectorMapData> LoadTile(MBTLoadContext& context);
  // LoadTile, when it gives vector data.
  RefPtr<VectorMapData> LoadVectorTile(const tile_descriptor_t& tile);
  // Gives the aux tags of a loaded vector tile their bytes.
  virtual bool LoadAux(VectorMapData& data);

  size_t CountTilesInBounds(const Bounds2Cd& bounds) const;

 protected:
  ~DataProvider() override;
};

// The path without the extension of its file name: cut at the last "." after the last
// "/" or "\"; unchanged when the file name has no "." or that "." is the path's first
// character.
std::string RemovePathExtension(std::string_view path);
