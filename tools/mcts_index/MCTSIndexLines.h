// The tile lines of an MCTS index for data tiles of one zoom: from the world tile down,
// every tile on the way to data is cut into its children ("z x y z+1") and every child
// without data below it is closed ("z x y -1"). Tiles the lines do not mention are the
// data tiles themselves. A dataset then enumerates as exactly its tiles, and its index
// grows with the data, not with the world: three closed siblings per cut.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "data/TileGrid.h"

namespace mcts {

// The lines zoom by zoom, each zoom's tiles rows from south to north; "0 0 0 -1" when
// there are no tiles.
std::vector<std::string> PyramidLines(uint32_t zoom, const std::vector<tile_descriptor_t>& tiles);

// One tile line: "zoom x y next".
std::string TileLine(const tile_descriptor_t& tile, int next);

// Writes an index: the version line (such as "4 mbt .mbt"), then the tile lines, each
// ended by a newline. False, with "cannot write <path>", when the file cannot be written.
bool WriteIndexFile(const std::string& path, const std::string& versionLine, const std::vector<std::string>& lines,
                    std::string* error);

}  // namespace mcts
