/*
 * Matches map objects by tags, data source or bounds, and joins child filters into and/or trees.
 * Feature filters see an object as a plain tag range, so a whole tree of them can run without the
 * object. MakeAndFilter and MakeOrFilter share one path: Make drops nulls and picks the combinator
 * family, then Combine picks the arity.
 */
#include "data/Filter.h"

#include "data/MapObjects.h"

bool FeatureFilter::Match(const map_obj_t* object, uint8_t) const {
  const feature_set_t* set = object ? object->features : nullptr;
  // An object without tags is matched as an empty range, not rejected, so negated and not-equal
  // leaves can still pass it.
  if (!set || !set->tags) return MatchTags(nullptr, nullptr);
  return MatchTags(set->tags, set->tags + set->count);
}

template <bool negate>
bool DSEqualFilter<negate>::Match(const map_obj_t* object, uint8_t) const {
  const feature_set_t* set = object ? object->features : nullptr;
  return (set && set->ds == ds_) != negate;
}

// The header declares both instances extern and Match is defined only here, so without these lines
// other units would not link.
template class DSEqualFilter<false>;
template class DSEqualFilter<true>;

BoundsTestFilter::BoundsTestFilter(const Bounds2Ci& box, const tile_descriptor_t& tile) : box_(box) {
  // Four 16-bit fields from the low end up: min x, min y, max x, max y. Match unpacks a way's
  // bounds in the same order, so the two must change together.
  uint64_t packed = PackTileBounds(tile, box);
  packedMinX_ = static_cast<uint16_t>(packed);
  packedMinY_ = static_cast<uint16_t>(packed >> 16);
  packedMaxX_ = static_cast<uint16_t>(packed >> 32);
  packedMaxY_ = static_cast<uint16_t>(packed >> 48);
}

bool BoundsTestFilter::Match(const map_obj_t* object, uint8_t kind) const {
  // The kind decides the cast, so it must be the object's true kind, and the object must not be
  // null for kinds 0 and 1.
  switch (kind) {
    case 0:
      return box_.Contains(static_cast<const poi_t*>(object)->pt);
    case 1: {
      uint64_t bounds = static_cast<const way_t*>(object)->bounds;
      auto minX = static_cast<uint16_t>(bounds), minY = static_cast<uint16_t>(bounds >> 16);
      auto maxX = static_cast<uint16_t>(bounds >> 32), maxY = static_cast<uint16_t>(bounds >> 48);
      // A way spanning x 100 to 200 meets a box spanning 200 to 300, since 100 <= 300 and 200 >=
      // 200; y must overlap as well.
      return minX <= packedMaxX_ && minY <= packedMaxY_ && maxX >= packedMinX_ && maxY >= packedMinY_;
    }
    default:
      return true;
  }
}

IfExprFilter::IfExprFilter(RefPtr<Filter> condition, RefPtr<Filter> thenFilter, RefPtr<Filter> elseFilter)
    : condition_(std::move(condition)), then_(std::move(thenFilter)), else_(std::move(elseFilter)) {}

KindDemuxFilter::KindDemuxFilter(RefPtr<Filter> poiFilter, RefPtr<Filter> wayFilter, RefPtr<Filter> relFilter)
    : filters_{std::move(poiFilter), std::move(wayFilter), std::move(relFilter)} {}

namespace {

template <template <bool, int> class Combinator, class Child>
RefPtr<Filter> Combine(std::vector<RefPtr<Child>> children) {
  switch (children.size()) {
    case 0:
      return new Combinator<false, 0>();
    case 1:
      return std::move(children[0]);
    case 2:
      return new Combinator<false, 2>(std::move(children[0]), std::move(children[1]));
    case 3:
      return new Combinator<false, 3>(std::move(children[0]), std::move(children[1]), std::move(children[2]));
    case 4:
      return new Combinator<false, 4>(std::move(children[0]), std::move(children[1]), std::move(children[2]),
                                      std::move(children[3]));
    default:
      return new Combinator<false, -1>(std::move(children));
  }
}

template <template <bool, int> class Combinator, template <bool, int> class FeatureCombinator>
RefPtr<Filter> Make(std::vector<RefPtr<Filter>> children) {
  std::erase(children, nullptr);
  bool allFeatureFilters = true;
  for (const RefPtr<Filter>& child : children) allFeatureFilters = allFeatureFilters && child->IsFeatureFilter();
  if (!allFeatureFilters) return Combine<Combinator>(std::move(children));
  std::vector<RefPtr<FeatureFilter>> featureChildren;
  featureChildren.reserve(children.size());
  // The downcast relies on IsFeatureFilter being true only for classes derived from FeatureFilter.
  // Each element takes its own reference, so clearing children afterwards frees no filter.
  for (RefPtr<Filter>& child : children) featureChildren.emplace_back(static_cast<FeatureFilter*>(child.get()));
  children.clear();
  return Combine<FeatureCombinator>(std::move(featureChildren));
}

}  // namespace

RefPtr<Filter> MakeAndFilter(std::vector<RefPtr<Filter>> children) {
  return Make<Filter_and, data::FeatureFilter_and>(std::move(children));
}

RefPtr<Filter> MakeOrFilter(std::vector<RefPtr<Filter>> children) {
  return Make<Filter_or, data::FeatureFilter_or>(std::move(children));
}
