#include "base/Polyline.h"

#include <GeographicLib/Geodesic.hpp>

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/WorldCoordinates.h"

namespace {

// ---- Ring clipping ----

enum Axis { kX = 0, kY = 1 };

unsigned Coord(Vec2Ci p, int axis) { return axis == kX ? p.x : p.y; }
Vec2Ci MakePoint(int axis, unsigned along, unsigned other) {
  return axis == kX ? Vec2Ci{along, other} : Vec2Ci{other, along};
}

// The point of edge s–e whose coordinate on `axis` is `bound`, which lies between the
// endpoints' coordinates. Starting from the endpoint with the smaller coordinate makes the
// result independent of the edge's direction.
Vec2Ci Crossing(Vec2Ci s, Vec2Ci e, int axis, unsigned bound) {
  Vec2Ci a = s, c = e;
  if (Coord(c, axis) < Coord(a, axis)) std::swap(a, c);
  uint64_t span = Coord(c, axis) - Coord(a, axis);
  unsigned ao = Coord(a, 1 - axis), co = Coord(c, 1 - axis);
  uint64_t diff = co >= ao ? co - ao : ao - co;
  // Both factors are below 2^32, so product and rounding term fit in 64 bits.
  uint64_t delta = span == 0 ? 0 : (uint64_t{bound - Coord(a, axis)} * diff + span / 2) / span;
  unsigned other = co >= ao ? ao + static_cast<unsigned>(delta) : ao - static_cast<unsigned>(delta);
  return MakePoint(axis, bound, other);
}

struct ClipPass {
  int axis;
  unsigned lo, hi;

  int Side(Vec2Ci p) const {
    unsigned c = Coord(p, axis);
    return c < lo ? -1 : c > hi ? 1 : 0;
  }
  unsigned BoundOn(int side) const { return side < 0 ? lo : hi; }

  // Emits what edge s→e contributes to the clipped ring: at most two points.
  template <typename Emit>
  void Edge(Vec2Ci s, Vec2Ci e, Emit&& emit) const {
    int ss = Side(s), es = Side(e);
    if (es == 0) {
      if (ss != 0) emit(Crossing(s, e, axis, BoundOn(ss)));
      emit(e);
    } else if (ss == 0) {
      emit(Crossing(s, e, axis, BoundOn(es)));
    } else if (ss != es) {
      emit(Crossing(s, e, axis, BoundOn(ss)));
      emit(Crossing(s, e, axis, BoundOn(es)));
    }
  }
};

// Writes points into the caller's storage, never past its capacity.
class BoundedWriter {
 public:
  BoundedWriter(Vec2Ci* points, uint64_t capacity) : points_(points), capacity_(capacity) {}
  void Write(Vec2Ci p) {
    if (count_ < capacity_) {
      points_[count_++] = p;
    } else {
      overflow_ = true;
    }
  }
  Vec2Ci* points() const { return points_; }
  uint64_t count() const { return count_; }
  bool overflow() const { return overflow_; }

 private:
  Vec2Ci* points_;
  uint64_t capacity_;
  uint64_t count_ = 0;
  bool overflow_ = false;
};

// The y pass, fed the points of the x pass as they come, so that the intermediate ring
// needs no storage. Fed in order, it sees the closing edge last; its points are rotated
// to the front so the result is exactly that of clipping the whole intermediate ring,
// whose walk starts with the closing edge.
class StreamingPass {
 public:
  StreamingPass(const ClipPass& pass, BoundedWriter* out) : pass_(pass), out_(out) {}
  void Push(Vec2Ci q) {
    if (count_++ == 0) {
      first_ = q;
    } else {
      pass_.Edge(previous_, q, [this](Vec2Ci p) { out_->Write(p); });
    }
    previous_ = q;
  }
  void Finish() {
    if (count_ == 0) return;
    uint64_t beforeClosing = out_->count();
    pass_.Edge(previous_, first_, [this](Vec2Ci p) { out_->Write(p); });
    if (!out_->overflow()) std::rotate(out_->points(), out_->points() + beforeClosing, out_->points() + out_->count());
  }

 private:
  ClipPass pass_;
  BoundedWriter* out_;
  uint64_t count_ = 0;
  Vec2Ci first_{};
  Vec2Ci previous_{};
};

// ---- Distances ----

double SquaredDistance(double ax, double ay, double bx, double by) {
  double dx = ax - bx, dy = ay - by;
  return dx * dx + dy * dy;
}

// The segment A–C, for squared distances of points to it without square roots: a point
// that projects before A or beyond C is measured to that end, any other by the cross
// product.
struct Segment {
  Segment(double fromX, double fromY, double toX, double toY)
      : ax(fromX), ay(fromY), cx(toX), cy(toY), dx(toX - fromX), dy(toY - fromY), length2(dx * dx + dy * dy) {}

  double DistanceSquared(double px, double py) const {
    double qx = px - ax, qy = py - ay;
    double u = qx * dx + qy * dy;
    if (u <= 0) return qx * qx + qy * qy;
    if (u >= length2) return SquaredDistance(px, py, cx, cy);
    double cross = qx * dy - qy * dx;
    return cross * cross / length2;
  }

  double ax, ay, cx, cy, dx, dy, length2;
};

// ---- Simplification ----

// The right ends of the ranges still to simplify. Real lines nest a few dozen deep; the
// heap is only touched by pathological ones.
class RangeStack {
 public:
  bool empty() const { return size_ == 0; }
  void Push(uint64_t v) {
    if (size_ < kInline) {
      inline_[size_] = v;
    } else {
      heap_.push_back(v);
    }
    ++size_;
  }
  uint64_t Top() const { return size_ <= kInline ? inline_[size_ - 1] : heap_.back(); }
  void Pop() {
    if (size_ > kInline) heap_.pop_back();
    --size_;
  }

 private:
  static constexpr size_t kInline = 64;
  uint64_t inline_[kInline];
  std::vector<uint64_t> heap_;
  size_t size_ = 0;
};

// Simplifies in[0, n) into out and returns the count written. out may be in itself: every
// point is written at a position no later than its own index, after every point before it
// that is still to be read has been read.
uint64_t Simplify(const Vec2Ci* in, uint64_t n, Vec2Ci* out, unsigned zoom) {
  if (n == 0) return 0;
  double tolerance = static_cast<double>(0x400000u >> (zoom & 31));
  double tolerance2 = tolerance * tolerance;
  uint64_t written = 0;
  out[written++] = in[0];
  if (n == 1) return written;

  // Depth-first over [a, c]: split at the farthest point while it lies beyond the
  // tolerance, finishing the left part before the right; each finished range writes its
  // right end.
  RangeStack pending;
  pending.Push(n - 1);
  uint64_t a = 0;
  while (!pending.empty()) {
    uint64_t c = pending.Top();
    const Segment segment(in[a].x, in[a].y, in[c].x, in[c].y);
    double farthest = -1;
    uint64_t split = 0;
    for (uint64_t i = a + 1; i < c; ++i) {
      double d2 = segment.DistanceSquared(in[i].x, in[i].y);
      if (d2 > farthest) {
        farthest = d2;
        split = i;
      }
    }
    if (farthest > tolerance2) {
      pending.Push(split);
    } else {
      out[written++] = in[c];
      a = c;
      pending.Pop();
    }
  }
  return written;
}

}  // namespace

bool ClipPolygonToBounds(Path<unsigned int>* out, uint64_t capacity, Path<unsigned int> ring, Vec2Ci min, Vec2Ci max) {
  BoundedWriter writer(out->points, capacity);
  StreamingPass yPass(ClipPass{kY, min.y, max.y}, &writer);
  ClipPass xPass{kX, min.x, max.x};
  for (uint64_t i = 0; i < ring.count; ++i) {
    Vec2Ci s = ring.points[i == 0 ? ring.count - 1 : i - 1];
    xPass.Edge(s, ring.points[i], [&](Vec2Ci p) { yPass.Push(p); });
  }
  yPass.Finish();
  if (writer.overflow()) {
    out->count = 0;
    return false;
  }
  out->count = writer.count();
  return true;
}

bool IsCounterClockwise(Path<unsigned int> ring) {
  uint64_t n = ring.count;
  if (n < 3) return true;
  double s = 0;
  for (uint64_t i = 0; i < n; ++i) {
    const Vec2Ci& next = ring.points[i + 1 == n ? 0 : i + 1];
    const Vec2Ci& prev = ring.points[i == 0 ? n - 1 : i - 1];
    s += double(ring.points[i].x) * (double(next.y) - double(prev.y));
  }
  return s >= 0;
}

PolylineClosestPoint ClosestPointOnPolyline(Path<unsigned int> polyline, double x, double y) {
  if (polyline.count == 0) return {-1, 0, NAN};
  const Vec2Ci* p = polyline.points;
  if (polyline.count == 1) return {0, 0, SquaredDistance(p[0].x + 0.5, p[0].y + 0.5, x, y)};
  PolylineClosestPoint best{-1, 0, NAN};
  for (uint64_t i = 0; i + 1 < polyline.count; ++i) {
    double ax = p[i].x + 0.5, ay = p[i].y + 0.5;
    double cx = p[i + 1].x + 0.5, cy = p[i + 1].y + 0.5;
    double dx = cx - ax, dy = cy - ay;
    double t = (x - ax) * dx + (y - ay) * dy;
    double length2 = dx * dx + dy * dy;
    double fraction, d2;
    if (t <= 0) {
      fraction = 0;
      d2 = SquaredDistance(ax, ay, x, y);
    } else if (t >= length2) {
      fraction = 1;
      d2 = SquaredDistance(cx, cy, x, y);
    } else {
      fraction = t / length2;
      d2 = SquaredDistance(ax + fraction * dx, ay + fraction * dy, x, y);
    }
    if (best.index < 0 || d2 < best.distanceSquared) best = {static_cast<int64_t>(i), fraction, d2};
  }
  return best;
}

double PolylineDistanceSquared(const Vec2Ci* points, uint64_t count, double x, double y) {
  if (count == 0) return NAN;
  double best = SquaredDistance(points[0].x + 0.5, points[0].y + 0.5, x, y);
  for (uint64_t i = 0; i + 1 < count; ++i) {
    const Segment segment(points[i].x + 0.5, points[i].y + 0.5, points[i + 1].x + 0.5, points[i + 1].y + 0.5);
    best = std::min(best, segment.DistanceSquared(x, y));
  }
  return best;
}

void SimplifyPolyline(Path<unsigned int>* out, Path<unsigned int> in, unsigned zoom) {
  out->count = Simplify(in.points, in.count, out->points, zoom);
}

void SimplifyPolylineInPlace(Path<unsigned int>* path, unsigned zoom) {
  path->count = Simplify(path->points, path->count, path->points, zoom);
}

double PolylineGeodesicLength(const Vec2Ci* points, uint64_t count) {
  if (count < 2) return 0;
  const GeographicLib::Geodesic& geodesic = GeographicLib::Geodesic::WGS84();
  Vec2Cd previous{points[0].x + 0.5, points[0].y + 0.5};
  if (!WorldToLonLatInPlace(&previous)) return NAN;
  double length = 0;
  for (uint64_t i = 1; i < count; ++i) {
    Vec2Cd current{points[i].x + 0.5, points[i].y + 0.5};
    if (!WorldToLonLatInPlace(&current)) return NAN;
    double s12 = 0;
    geodesic.Inverse(previous.y, previous.x, current.y, current.x, s12);  // the distance-only problem
    length += s12;
    previous = current;
  }
  return length;
}
