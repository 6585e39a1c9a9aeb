/*
 * Cuts lines and rings to a box on the unsigned 32-bit grid and computes such a box for a tile.
 * ClipPolyline handles each segment through ClipSegment and joins the results into pieces,
 * starting a new one wherever the line leaves the box. ClipRing hands the work to
 * ClipPolygonToBounds, and TileClipBox widens a tile by a margin.
 */
#include "tools/osm2mcts/Clip.h"

#include <algorithm>
#include <cmath>

#include "base/Polyline.h"

namespace osm2mcts {
namespace {

Vec2Ci ToGrid(double x, double y, Vec2Ci min, Vec2Ci max) {
  auto clamp = [](double v, unsigned lo, unsigned hi) {
    // Clamping before the cast keeps a rounded crossing point inside the box and within the range
    // of unsigned.
    return static_cast<unsigned>(std::clamp(std::nearbyint(v), static_cast<double>(lo), static_cast<double>(hi)));
  };
  return {clamp(x, min.x, max.x), clamp(y, min.y, max.y)};
}

// Liang-Barsky: the part of the segment a-b inside the box as parameters t0 <= t1; false
// when nothing of it is inside.
bool ClipSegment(Vec2Ci a, Vec2Ci b, Vec2Ci min, Vec2Ci max, double* t0, double* t1) {
  const double dx = static_cast<double>(b.x) - a.x, dy = static_cast<double>(b.y) - a.y;
  // One entry per box side: low x, high x, low y, high y. A negative p means the segment heads
  // inward across that side and raises t0, a positive one lowers t1. From (0,5) to (10,5) with x
  // limited to 2..6, t0 becomes 0.2 and t1 0.6.
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {static_cast<double>(a.x) - min.x, static_cast<double>(max.x) - a.x,
                       static_cast<double>(a.y) - min.y, static_cast<double>(max.y) - a.y};
  *t0 = 0;
  *t1 = 1;
  for (int i = 0; i < 4; ++i) {
    // Parallel to this side, so there is no crossing to divide for; a negative q puts the whole
    // segment outside.
    if (p[i] == 0) {
      if (q[i] < 0) return false;
      continue;
    }
    double t = q[i] / p[i];
    if (p[i] < 0) {
      *t0 = std::max(*t0, t);
    } else {
      *t1 = std::min(*t1, t);
    }
    if (*t0 > *t1) return false;
  }
  return true;
}

}  // namespace

std::vector<Points> ClipPolyline(const Points& line, Vec2Ci min, Vec2Ci max) {
  std::vector<Points> pieces;
  Points current;
  auto finish = [&] {
    // A single point, as when the line just touches a corner, makes no piece.
    if (current.size() >= 2) pieces.push_back(std::move(current));
    current.clear();
  };
  for (size_t i = 0; i + 1 < line.size(); ++i) {
    const Vec2Ci a = line[i], b = line[i + 1];
    double t0, t1;
    if (!ClipSegment(a, b, min, max, &t0, &t1)) {
      finish();
      continue;
    }
    const double dx = static_cast<double>(b.x) - a.x, dy = static_cast<double>(b.y) - a.y;
    // Ends that were not cut keep their exact coordinates, so neighbouring segments meet in the
    // same point.
    const Vec2Ci enter = t0 == 0 ? a : ToGrid(a.x + t0 * dx, a.y + t0 * dy, min, max);
    const Vec2Ci leave = t1 == 1 ? b : ToGrid(a.x + t1 * dx, a.y + t1 * dy, min, max);
    if (t0 > 0) finish();
    if (current.empty() || !(current.back() == enter)) current.push_back(enter);
    if (!(current.back() == leave)) current.push_back(leave);
    if (t1 < 1) finish();
  }
  finish();
  return pieces;
}

Points ClipRing(const Points& ring, Vec2Ci min, Vec2Ci max) {
  if (ring.size() < 3) return {};
  Points out(ClipPolygonCapacity(ring.size()));
  Path<unsigned int> in{const_cast<Vec2Ci*>(ring.data()), ring.size()};
  Path<unsigned int> clipped{out.data(), 0};
  if (!ClipPolygonToBounds(&clipped, out.size(), in, min, max) || clipped.count < 3) return {};
  // The buffer was sized for the largest possible result; this cuts it to the points produced.
  out.resize(clipped.count);
  return out;
}

Bounds2Ci TileClipBox(uint32_t zoom, uint32_t x, uint32_t y, uint32_t marginShift) {
  // 64 bits are needed because the span at zoom 0 is 2^32.
  const uint64_t span = uint64_t{1} << (32 - zoom);
  const uint64_t margin = span >> marginShift;
  // Compares before subtracting, as the unsigned difference would wrap at the grid's edge. With a
  // span of 4 and a margin of 1, column 3 covers 11..16 and column 0 covers 0..4.
  auto lo = [&](uint64_t c) { return static_cast<unsigned>(c * span > margin ? c * span - margin : 0); };
  auto hi = [&](uint64_t c) {
    return static_cast<unsigned>(std::min<uint64_t>((c + 1) * span - 1 + margin, 0xffffffffu));
  };
  return {{{lo(x), lo(y)}, {hi(x), hi(y)}}};
}

}  // namespace osm2mcts
