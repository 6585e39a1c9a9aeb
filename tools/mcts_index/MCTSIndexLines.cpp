/*
 * Turns a list of data tiles into the text lines of an index and writes such lines to disk.
 * PyramidLines first collects the ancestors of every tile, one ordered set per zoom, then walks
 * the sets from zoom 0 and compares each tile's children with the next set.
 */
#include "tools/mcts_index/MCTSIndexLines.h"

#include <fstream>
#include <set>
#include <tuple>

namespace mcts {

namespace {

struct RowOrder {
  bool operator()(const tile_descriptor_t& a, const tile_descriptor_t& b) const {
    // Zoom is left out because each set holds tiles of a single zoom.
    return std::tie(a.y, a.x) < std::tie(b.y, b.x);
  }
};

}  // namespace

std::string TileLine(const tile_descriptor_t& tile, int next) {
  return std::to_string(tile.zoom) + " " + std::to_string(tile.x) + " " + std::to_string(tile.y) + " " +
         std::to_string(next);
}

bool WriteIndexFile(const std::string& path, const std::string& versionLine, const std::vector<std::string>& lines,
                    std::string* error) {
  std::string text = versionLine + "\n";
  for (const std::string& line : lines) text.append(line).append("\n");
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  // Closing flushes the buffer, so the test below also sees write errors that surface late.
  out.close();
  if (!out) {
    *error = "cannot write " + path;
    return false;
  }
  return true;
}

std::vector<std::string> PyramidLines(uint32_t zoom, const std::vector<tile_descriptor_t>& tiles) {
  if (tiles.empty()) return {TileLine({0, 0, 0}, -1)};
  // The tiles of each zoom on the way down to the data.
  std::vector<std::set<tile_descriptor_t, RowOrder>> levels(zoom + 1);
  for (const tile_descriptor_t& tile : tiles) {
    for (uint32_t z = 0; z <= zoom; ++z) {
      const uint32_t shift = zoom - z;
      // Dropping the low bits gives the ancestor: x = 5 at zoom 3 becomes 2, 1 and 0 at zooms 2, 1
      // and 0. The set merges ancestors shared by several tiles.
      levels[z].insert({z, static_cast<int32_t>(static_cast<uint32_t>(tile.x) >> shift),
                        static_cast<int32_t>(static_cast<uint32_t>(tile.y) >> shift)});
    }
  }
  std::vector<std::string> lines;
  // Stops before the data zoom, whose tiles get no line.
  for (uint32_t z = 0; z < zoom; ++z) {
    for (const tile_descriptor_t& tile : levels[z]) {
      lines.push_back(TileLine(tile, static_cast<int>(z) + 1));
      tile_descriptor_t children[4];
      GetChildTiles(tile, children);
      for (const tile_descriptor_t& child : children) {
        if (!levels[z + 1].count(child)) lines.push_back(TileLine(child, -1));
      }
    }
  }
  return lines;
}

}  // namespace mcts
