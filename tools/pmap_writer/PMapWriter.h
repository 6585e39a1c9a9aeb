// Writes tile maps: "PMAP", version, then one record per place: key, tile count, the tiles
// (zoom, x, y), total size; little-endian, unpadded.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "data/TileGrid.h"

namespace pmap {

struct Entry {
  uint32_t key = 0;
  std::vector<tile_descriptor_t> tiles;  // at most 65535
  uint32_t size = 0;
};

// The uncompressed bytes; entries with more tiles than a record holds are cut to 65535.
std::string Encode(const std::vector<Entry>& entries, int32_t version = 1);

// Writes the bytes to the path, gzip-compressed when it ends in ".gz". False when the file
// cannot be written (a partial file is removed).
bool WriteBytes(const std::string& path, std::string_view bytes);
bool Write(const std::string& path, const std::vector<Entry>& entries);

// One entry from a line "key size zoom/x/y zoom/x/y ..."; false for anything else.
bool ParseLine(std::string_view line, Entry* entry);

}  // namespace pmap
