/*
 * Serves a single file as the one tile (0, 0, 0) and turns load requests into reads of it.
 * LoadVectorTile and CountTilesInBounds are built on the virtual LoadTile and
 * EnumerateTilesInBounds, so a subclass that overrides those gets matching helpers. Aux values are
 * read in a separate step, into a tile that is already loaded.
 */
#include "data/DataProvider.h"

#include <utility>

#include "base/Files.h"

DataProvider::DataProvider(std::string path, MetadataSet* metadata) : path(std::move(path)), metadata(metadata) {}

DataProvider::~DataProvider() = default;

bool DataProvider::Open() { return true; }

tile_descriptor_t DataProvider::TileAtPoint(Vec2Ci) const { return {0, 0, 0}; }

void DataProvider::EnumerateTilesInBounds(const std::function<bool(tile_descriptor_t)>& callback,
                                          const Bounds2Cd&) const {
  // The one tile is all there is; there is nothing to stop.
  callback({0, 0, 0});
}

bool DataProvider::HasTile(const tile_descriptor_t&) const { return base::FileExists(path.c_str()); }

RefPtr<MapData> DataProvider::LoadTile(const tile_descriptor_t& tile) {
  RefPtr<VectorMapData> data = LoadMBTTile(path, metadata.get(), tile);
  // DataTileCache matches entries by this pointer as well as by tile, so unmarked data would not
  // be found there.
  if (data) data->provider = this;
  return data;
}

RefPtr<VectorMapData> DataProvider::LoadTile(MBTLoadContext& context) {
  context.path = path;
  context.metadata = metadata.get();
  if (!ReadMBTFile(context)) return nullptr;
  context.data->provider = this;
  return context.data;
}

RefPtr<VectorMapData> DataProvider::LoadVectorTile(const tile_descriptor_t& tile) {
  RefPtr<MapData> data = LoadTile(tile);
  if (!data || data->kind != kMapDataVector) return nullptr;
  return RefPtr<VectorMapData>(static_cast<VectorMapData*>(data.get()));
}

bool DataProvider::LoadAux(VectorMapData& data) {
  if (data.auxFeatures) return true;
  // Strips two extensions: "a/x.b.gz" becomes "a/x.b", then "a/x", which gives "a/x.mat.gz".
  return LoadAuxFeatures(&data, RemovePathExtension(RemovePathExtension(path)) + ".mat.gz");
}

size_t DataProvider::CountTilesInBounds(const Bounds2Cd& bounds) const {
  size_t count = 0;
  EnumerateTilesInBounds(
      [&count](tile_descriptor_t) {
        ++count;
        return false;
      },
      bounds);
  return count;
}

std::string RemovePathExtension(std::string_view path) {
  size_t nameStart = path.find_last_of("/\\");
  nameStart = nameStart == std::string_view::npos ? 0 : nameStart + 1;
  size_t dot = path.rfind('.');
  // A dot before the file name belongs to a directory: in "a.b/c" the dot is at 1 and the name
  // starts at 4, so the path stays whole.
  if (dot == std::string_view::npos || dot < nameStart || dot == 0) return std::string(path);
  return std::string(path.substr(0, dot));
}
