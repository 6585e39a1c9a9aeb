// Boxes kept apart on the map: labels and point sprites register their boxes here and
// ask whether a new box would overlap one already placed.
//
// The elements are kept sorted by the maximum x of their boxes, and the widest box seen
// is remembered, so a query looks only at the elements whose maximum x lies between the
// query's minimum x and its maximum x plus that width: a binary search and a short walk
// instead of a scan of every box. Boxes are closed: boxes that only touch overlap.
//
// Thread safety: none; one detector belongs to one user.
#pragma once

#include <algorithm>
#include <cstddef>
#include <limits>
#include <vector>

#include "base/Geometry.h"

namespace base {

// How the detector reaches the box of an element; elements that are boxes themselves.
template <typename T>
struct CollisionDetectorTraits;

template <typename C>
struct CollisionDetectorTraits<Bounds2<C>> {
  using Coord = C;
  static const Bounds2<C>& BoxOf(const Bounds2<C>& element) { return element; }
};

template <typename T, typename Traits = CollisionDetectorTraits<T>>
class CollisionDetector {
 public:
  using Coord = typename Traits::Coord;
  using Box = Bounds2<Coord>;

  // Keeps the order: before the first element whose maximum x is not below the new one's.
  void Insert(const T& element) {
    const Box& box = Traits::BoxOf(element);
    auto at = std::lower_bound(objs_.begin(), objs_.end(), box.max().x,
                               [](const T& e, Coord x) { return Traits::BoxOf(e).max().x < x; });
    objs_.insert(at, element);
    const Coord width = box.max().x - box.min().x;
    if (width > dx_max_) dx_max_ = width;
  }

  // Whether any stored box overlaps the query box.
  bool Test(const Box& query) const {
    return AnyOverlapping(query, [](const T&) { return true; });
  }

  // Calls collides(element) for every stored element whose box overlaps the query box, in
  // order, and stops at the first that returns true; returns whether one did.
  template <typename Predicate>
  bool AnyOverlapping(const Box& query, Predicate collides) const {
    const Coord limit = SaturatedAdd(query.max().x, dx_max_);
    auto it = std::lower_bound(objs_.begin(), objs_.end(), query.min().x,
                               [](const T& e, Coord x) { return Traits::BoxOf(e).max().x < x; });
    for (; it != objs_.end(); ++it) {
      const Box& box = Traits::BoxOf(*it);
      if (box.max().x > limit) break;
      if (query.min().y <= box.max().y && query.max().x >= box.min().x && query.max().y >= box.min().y && collides(*it))
        return true;
    }
    return false;
  }

  void clear() {
    objs_.clear();
    dx_max_ = 0;
  }
  bool empty() const { return objs_.empty(); }
  size_t size() const { return objs_.size(); }
  const std::vector<T>& elements() const { return objs_; }
  Coord widest() const { return dx_max_; }

 private:
  // a + b, held at the largest finite value of the type.
  static Coord SaturatedAdd(Coord a, Coord b) {
    constexpr Coord top = std::numeric_limits<Coord>::max();
    if constexpr (std::numeric_limits<Coord>::is_integer) {
      return a > top - b ? top : static_cast<Coord>(a + b);
    } else {
      const Coord sum = a + b;
      return sum > top ? top : sum;
    }
  }

  std::vector<T> objs_;
  Coord dx_max_ = 0;
};

}  // namespace base
