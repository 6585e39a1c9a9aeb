// The sea of an extract, made from its coastline ways.
//
// Coastline ways run with the land on their left. Joined end to end they form closed
// rings (islands) and open chains that leave the extract. Each open end is carried onto
// the nearest edge of the extract's box, and the sea is closed from a chain's end along
// the box's edge, clockwise, to the start of the next chain; islands inside the result
// become its holes. An extract with islands but no open chain is all sea around them.
// Chains whose ends lie too far from the box's edge cannot be closed honestly (the
// coastline has a gap inside the extract): they are left out and counted.
#pragma once

#include <cstdint>
#include <vector>

#include "base/Geometry.h"

namespace osm2mcts {

struct CoastlineWay {
  std::vector<int64_t> nodes;  // node ids, to join ways end to end
  std::vector<Vec2Ci> points;  // their positions
};

struct Sea {
  std::vector<std::vector<Vec2Ci>> outer;  // counter-clockwise rings (y northward)
  std::vector<std::vector<Vec2Ci>> inner;  // clockwise holes
  uint32_t gaps = 0;                       // open chains that could not be closed
};

// The sea inside the box; nothing without coastline ways.
Sea MakeSea(const std::vector<CoastlineWay>& ways, const Bounds2Ci& box);

}  // namespace osm2mcts
