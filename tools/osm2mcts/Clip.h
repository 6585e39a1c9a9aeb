// Cutting way geometry to a tile's box: lines into the pieces that lie inside, rings
// along the box's edges. Boxes are inclusive on the world grid.
#pragma once

#include <vector>

#include "base/Geometry.h"

namespace osm2mcts {

using Points = std::vector<Vec2Ci>;

// The parts of the polyline inside the box, in order; a piece has at least two points
// (a line that only touches the box leaves none). Crossings are rounded to the grid and
// kept inside the box.
std::vector<Points> ClipPolyline(const Points& line, Vec2Ci min, Vec2Ci max);

// The ring cut to the box; empty when less than a triangle is left.
Points ClipRing(const Points& ring, Vec2Ci min, Vec2Ci max);

// The tile's box grown by a margin on every side, held inside the world, so that lines
// and outlines drawn near a tile's edge continue into the next tile.
Bounds2Ci TileClipBox(uint32_t zoom, uint32_t x, uint32_t y, uint32_t marginShift);

}  // namespace osm2mcts
