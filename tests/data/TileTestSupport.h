// What the tile reader, provider and converter tests share: a small tag schema with a key
// of every type, and tiles rendered as text, so that a written model and a loaded
// container are compared in one readable assertion.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "data/MapData.h"
#include "data/MetadataSet.h"
#include "tools/mbt_writer/MBTWriter.h"

namespace tiletest {

enum : uint16_t {
  kHighway = 3,   // enum: primary 2, residential 5
  kLevel = 5,     // integer
  kName = 7,      // string
  kNameEn = 8,    // string
  kArticle = 40,  // aux
  kRole = 60,     // enum: outer 1, inner 2, platform 3
  kUnknown = 99,  // not in the schema: read as a string
};

// The schema "mbt_test", registered anew (the registry keeps it alive).
MetadataSet* Schema();

// The loaded container as text, the lists in the order of the given data-source names:
// one line per list ("<name> <count>") and one per object.
std::string DumpData(const VectorMapData& data, const std::vector<std::string>& sources);

// The text DumpData gives for the tile once the reader has read it for the requested
// tile: version-0 tags sorted, points of ways on their shift's grid, dropped members left
// out, aux values with their bytes (after LoadAuxFeatures) or null in version 0.
std::string DumpModel(const mbt::Tile& tile, const tile_descriptor_t& requested);

// The data-source names of the tile's sections, in file order.
std::vector<std::string> SourceNames(const mbt::Tile& tile);

}  // namespace tiletest
