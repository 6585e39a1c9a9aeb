// The reader of MBT vector tiles: one file holds the points of interest, ways and
// relations of a tile, one section per data source.
//
// Layout (integers little-endian; varints base-128, zigzag for signed values):
//   header   "MBT\0", version i32 (0 or 6), 8 zero bytes; version 6 adds flags u32:
//            bit 0 ways store their packed bounds, bit 1 way geometry lives in the aux
//            geometry file "<stem>.mgt.gz", bit 2 aux tag values refer to the aux
//            features file that the provider names
//   body     tile x u32, y i32, zoom byte, then sections to the end of the data
//   section  version 0: kind u32, name, [shift byte], N, T, [M | P C] varints, strings,
//            then the objects with their own tag lists;
//            version 6: kind u32, N u32, name, strings, Y F T [A] u32, F shared tag sets
//            (style class, tags), N tag-set indices, then points, label points and
//            geometry, or members
// A tile's objects are carved from a few blocks per section, sized from the counts in
// the section header; every count is checked against the bytes that can still hold it
// before anything is allocated, so a damaged file fails instead of reading past its end
// or asking for a huge block.
//
// Thread safety: a load touches only its own container and buffers, plus the director
// when a tile names a new data source (registration is serialised there). Loading aux
// features into a container that other threads already read is serialised against other
// aux loads, but the caller must not read aux data while it is being attached.
#pragma once

#include <cstdint>
#include <string>

#include "base/RefCounted.h"
#include "data/MapData.h"
#include "data/TileGrid.h"

class MetadataSet;

constexpr uint32_t kMBTFlagWarpedBounds = 1u << 0;
constexpr uint32_t kMBTFlagAuxGeometry = 1u << 1;
constexpr uint32_t kMBTFlagAuxFeatures = 1u << 2;

// One load request: what to read, with which tag schema, for which tile, and the
// container being built.
struct MBTLoadContext {
  std::string path;
  MetadataSet* metadata = nullptr;
  tile_descriptor_t tile{};
  RefPtr<VectorMapData> data;
  // Searches only need a position per way: with aux geometry the geometry file is left
  // unread and every way holds one point, the label point the tile body carries. A file
  // without aux geometry clears the flag and loads the full paths.
  bool labelPointsOnly = false;
};

// Reads the MBT file at the path for the tile with the schema. Null when the file name's
// extension (before a compression extension) is not "mbt" in any case, or the read fails.
RefPtr<VectorMapData> LoadMBTTile(const std::string& path, MetadataSet* metadata, const tile_descriptor_t& tile);

// Creates the context's container (bulk mode, the context's tile and schema) and fills
// it from the file. On failure the container is dropped and the result is false.
bool ReadMBTFile(MBTLoadContext& context);

// The aux geometry file of a tile file: the path cut at its last "." until the extension
// just cut was "mbt" (any case), then ".mgt.gz". False when the path runs out of "."
// first.
bool MBTAuxGeometryPath(const std::string& path, std::string* out);

// Attaches the aux features file to a loaded tile: every aux record of its lists gets its
// bytes. True at once when the container already has them. A view container loads into
// the container it views. False when the file cannot be read, when a record lies outside
// it, or when the container does not own its objects in bulk.
bool LoadAuxFeatures(VectorMapData* data, const std::string& path);
