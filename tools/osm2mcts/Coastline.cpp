/*
 * Turns coastline ways into sea polygons with holes, with MakeSea driving the rest. JoinWays links
 * ways by node id into chains, and closed chains are set aside as islands. Perimeter reduces both
 * ends of an open chain to a single number, the distance along the box's edge, so finding where
 * the sea continues is a comparison of numbers. Rings are traced from chain to chain until they
 * return to their first one. Islands are matched last, because they need the finished outer rings.
 */
#include "tools/osm2mcts/Coastline.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "base/Polyline.h"

namespace osm2mcts {
namespace {

// Nodes and points run in parallel. A ring repeats its first node at the end, so four nodes are
// the least that enclose an area.
struct Chain {
  std::vector<int64_t> nodes;
  std::vector<Vec2Ci> points;
  bool closed() const { return nodes.size() >= 4 && nodes.front() == nodes.back(); }
};

// Looks ways up by their end nodes instead of comparing all pairs. Ways with fewer than two nodes,
// or with unequal node and point counts, are never indexed or followed. A result of ways.size()
// from unusedWay means that none was found.
std::vector<Chain> JoinWays(const std::vector<CoastlineWay>& ways) {
  std::unordered_multimap<int64_t, size_t> byFirst;
  std::unordered_multimap<int64_t, size_t> byLast;
  for (size_t i = 0; i < ways.size(); ++i) {
    if (ways[i].nodes.size() < 2 || ways[i].nodes.size() != ways[i].points.size()) continue;
    byFirst.emplace(ways[i].nodes.front(), i);
    byLast.emplace(ways[i].nodes.back(), i);
  }
  std::vector<bool> used(ways.size());
  auto unusedWay = [&](const std::unordered_multimap<int64_t, size_t>& index, int64_t node, size_t self) {
    auto [begin, end] = index.equal_range(node);
    for (auto it = begin; it != end; ++it) {
      if (!used[it->second] && it->second != self) return it->second;
    }
    return ways.size();
  };
  std::vector<Chain> chains;
  auto follow = [&](size_t first) {
    Chain chain{ways[first].nodes, ways[first].points};
    used[first] = true;
    while (!chain.closed()) {
      size_t next = unusedWay(byFirst, chain.nodes.back(), ways.size());
      if (next == ways.size()) break;
      used[next] = true;
      // The next way's first node is the chain's last, so it is skipped in both lists to keep them
      // parallel.
      chain.nodes.insert(chain.nodes.end(), ways[next].nodes.begin() + 1, ways[next].nodes.end());
      chain.points.insert(chain.points.end(), ways[next].points.begin() + 1, ways[next].points.end());
    }
    chains.push_back(std::move(chain));
  };
  // Chains start where no other way ends; what is left over are rings.
  auto usable = [&](size_t i) {
    return !used[i] && ways[i].nodes.size() >= 2 && ways[i].nodes.size() == ways[i].points.size();
  };
  for (size_t i = 0; i < ways.size(); ++i) {
    // Passing i as self keeps a way that closes on itself from counting as its own predecessor.
    if (usable(i) && unusedWay(byLast, ways[i].nodes.front(), i) == ways.size()) follow(i);
  }
  for (size_t i = 0; i < ways.size(); ++i) {
    if (usable(i)) follow(i);
  }
  return chains;
}

// Positions along the box's edge, clockwise from the north-west corner.
class Perimeter {
 public:
  explicit Perimeter(const Bounds2Ci& box)
      : x0_(box.b[0].x), y0_(box.b[0].y), x1_(box.b[1].x), y1_(box.b[1].y), w_(x1_ - x0_), h_(y1_ - y0_) {}

  double length() const { return 2 * (w_ + h_); }
  // The largest distance from the edge at which a chain's end still counts as leaving the box: a
  // box 100 by 50 allows 2.5.
  double tolerance() const { return std::min(w_, h_) / 20; }

  // The nearest point of the edge and its position; the distance to it.
  double Project(Vec2Ci p, Vec2Ci* onEdge, double* t) const {
    const double x = std::clamp<double>(p.x, x0_, x1_), y = std::clamp<double>(p.y, y0_, y1_);
    const double outside = std::hypot(x - p.x, y - p.y);
    const double top = y1_ - y, right = x1_ - x, bottom = y - y0_, left = x - x0_;
    const double nearest = std::min({top, right, bottom, left});
    double ex = x, ey = y;
    if (nearest == top) {
      ey = y1_;
      *t = x - x0_;
    } else if (nearest == right) {
      ex = x1_;
      *t = w_ + (y1_ - y);
    } else if (nearest == bottom) {
      ey = y0_;
      *t = w_ + h_ + (x1_ - x);
    } else {
      ex = x0_;
      *t = 2 * w_ + h_ + (y - y0_);
    }
    *onEdge = {static_cast<unsigned>(ex), static_cast<unsigned>(ey)};
    // One of the two terms is always zero: a point outside is clamped onto an edge, and a point
    // inside is not moved by clamping.
    return outside + nearest;
  }

  // The corners passed walking clockwise from position a to position b.
  void CornersBetween(double a, double b, std::vector<Vec2Ci>* out) const {
    const double corners[4] = {0, w_, w_ + h_, 2 * w_ + h_};
    const Vec2Ci points[4] = {{u(x0_), u(y1_)}, {u(x1_), u(y1_)}, {u(x1_), u(y0_)}, {u(x0_), u(y0_)}};
    const double distance = Forward(a, b);
    std::vector<std::pair<double, Vec2Ci>> passed;
    for (int i = 0; i < 4; ++i) {
      double d = Forward(a, corners[i]);
      if (d > 0 && d < distance) passed.emplace_back(d, points[i]);
    }
    // Corners are listed by position, but the walk may wrap past the north-west corner. In a box
    // 100 wide and 50 high, going from 110 to 20 covers 210 and meets the corners at 150, 250 and
    // 0, at distances 40, 140 and 190.
    std::sort(passed.begin(), passed.end(), [](const auto& p, const auto& q) { return p.first < q.first; });
    for (const auto& corner : passed) out->push_back(corner.second);
  }

  // How far b lies clockwise from a.
  double Forward(double a, double b) const {
    double d = b - a;
    return d < 0 ? d + length() : d;
  }

 private:
  static unsigned u(double v) { return static_cast<unsigned>(v); }
  // w_ and h_ are computed from the other four, so they must stay declared after them.
  double x0_, y0_, x1_, y1_, w_, h_;
};

// Counts the ring's edges crossed by a ray towards greater x; an odd count means inside. The first
// test also rules out level edges, so the division never meets a zero.
bool Inside(Vec2Ci p, const std::vector<Vec2Ci>& ring) {
  bool inside = false;
  const double px = p.x, py = p.y;
  for (size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++) {
    const double xi = ring[i].x, yi = ring[i].y, xj = ring[j].x, yj = ring[j].y;
    if ((yi > py) != (yj > py) && px < (xj - xi) * (py - yi) / (yj - yi) + xi) inside = !inside;
  }
  return inside;
}

void Orient(std::vector<Vec2Ci>* ring, bool counterClockwise) {
  if (IsCounterClockwise({ring->data(), ring->size()}) != counterClockwise) std::reverse(ring->begin(), ring->end());
}

void DropRepeats(std::vector<Vec2Ci>* ring) {
  ring->erase(std::unique(ring->begin(), ring->end()), ring->end());
  while (ring->size() > 1 && ring->front() == ring->back()) ring->pop_back();
}

}  // namespace

Sea MakeSea(const std::vector<CoastlineWay>& ways, const Bounds2Ci& box) {
  Sea sea;
  if (box.IsEmpty()) return sea;
  const Perimeter perimeter(box);

  struct Open {
    // Points into the chains vector, which must not change while open is in use.
    const Chain* chain;
    Vec2Ci start, end;
    double tStart, tEnd;
  };
  std::vector<Open> open;
  std::vector<std::vector<Vec2Ci>> islands;
  const std::vector<Chain> chains = JoinWays(ways);
  for (const Chain& chain : chains) {
    if (chain.closed()) {
      std::vector<Vec2Ci> ring(chain.points.begin(), chain.points.end() - 1);
      DropRepeats(&ring);
      if (ring.size() >= 3) islands.push_back(std::move(ring));
      continue;
    }
    Open o{&chain, {}, {}, 0, 0};
    double d0 = perimeter.Project(chain.points.front(), &o.start, &o.tStart);
    double d1 = perimeter.Project(chain.points.back(), &o.end, &o.tEnd);
    if (d0 > perimeter.tolerance() || d1 > perimeter.tolerance()) {
      ++sea.gaps;
      continue;
    }
    open.push_back(o);
  }

  if (open.empty()) {
    if (islands.empty()) return sea;
    // Only islands: everything around them is water.
    sea.outer.push_back({box.b[0], {box.b[1].x, box.b[0].y}, box.b[1], {box.b[0].x, box.b[1].y}});
  }
  std::vector<bool> used(open.size());
  for (size_t first = 0; first < open.size(); ++first) {
    if (used[first]) continue;
    std::vector<Vec2Ci> ring;
    size_t current = first;
    bool closed = false;
    for (size_t steps = 0; steps <= open.size(); ++steps) {
      used[current] = true;
      const Open& o = open[current];
      ring.push_back(o.start);
      ring.insert(ring.end(), o.chain->points.begin(), o.chain->points.end());
      ring.push_back(o.end);
      // The sea lies right of the coast: go on clockwise along the edge to the nearest
      // start of a chain.
      size_t next = open.size();
      double best = 0;
      for (size_t j = 0; j < open.size(); ++j) {
        // The first chain stays eligible although used, since reaching it again closes the ring.
        // Every other step takes an unused chain, so the walk ends within open.size() steps.
        if (used[j] && j != first) continue;
        double d = perimeter.Forward(o.tEnd, open[j].tStart);
        if (next == open.size() || d < best) {
          next = j;
          best = d;
        }
      }
      // Added before the closing test, because the last stretch back to the first chain can pass
      // corners too.
      perimeter.CornersBetween(o.tEnd, o.tEnd + best, &ring);
      if (next == first) {
        closed = true;
        break;
      }
      current = next;
    }
    // A chain end already on the edge equals its projected point, which leaves the same point
    // twice in a row.
    DropRepeats(&ring);
    if (!closed || ring.size() < 3) {
      ++sea.gaps;
      continue;
    }
    Orient(&ring, true);
    sea.outer.push_back(std::move(ring));
  }
  for (auto& island : islands) {
    for (const auto& outer : sea.outer) {
      // Only the island's first point is tested. An island in no outer ring is dropped, and the
      // break is needed because the island has been moved from.
      if (Inside(island.front(), outer)) {
        Orient(&island, false);
        sea.inner.push_back(std::move(island));
        break;
      }
    }
  }
  return sea;
}

}  // namespace osm2mcts
