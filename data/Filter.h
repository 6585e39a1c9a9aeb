// Filters: shared, immutable predicates over map objects. They select what a tile draws,
// what goes into the map view's frame, which objects get labels, which style rules apply,
// which ways count as roads and which features belong to a category.
//
// A FeatureFilter looks only at an object's tags and can be asked about a bare tag array
// (sorted by key), so style rules and categories test a tag set without its object. A tree
// made only of feature filters is built from the data::FeatureFilter_and/_or combinators
// and evaluates with one virtual call per node on the raw tag array.
//
// Every filter is reference-counted (RefPtr<Filter>) and never changes once built, so one
// filter may be matched on several threads at the same time; matching allocates nothing.
// Combinators take over the references of their children and release them last first.
//
// Most filters come from filter expressions (data/FilterParser.h); the bounds, conditional
// and per-kind filters are built directly by the tile renderer and the road query.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/Geometry.h"
#include "base/RefCounted.h"
#include "data/Features.h"
#include "data/TileGrid.h"

struct map_obj_t;

// The codes of Filter::Type.
enum FilterType : int {
  kFilterOther = 0,
  kFilterAnd = 1,
  kFilterOr = 2,
  kFilterExist = 3,
  kFilterEqual = 4,
  kFilterNotEqual = 5,
  kFilterLess = 6,
  kFilterLessEqual = 7,
  kFilterGreater = 8,
  kFilterGreaterEqual = 9,
  kFilterStringEqual = 10,
  kFilterStringNotEqual = 11,
};

class Filter : public base::RefCountedThreadSafe<Filter, int> {
 public:
  // The kind code of the filter class; 0 unless a class says otherwise.
  virtual int Type() const { return kFilterOther; }
  virtual bool IsFeatureFilter() const { return false; }
  // Whether the object passes; kind is the object's kind (0 point of interest, 1 way,
  // 2 relation), which the caller knows from the object's data source.
  virtual bool Match(const map_obj_t* object, uint8_t kind) const = 0;

 protected:
  ~Filter() override = default;
};

class FeatureFilter : public Filter {
 public:
  bool IsFeatureFilter() const final { return true; }
  // The object's tags through MatchTags; the kind is not looked at.
  bool Match(const map_obj_t* object, uint8_t kind) const final;

  // Whether the class is the negated member of its pair.
  virtual bool IsNegated() const = 0;
  // Whether the tags pass; [begin, end) must be sorted by key.
  virtual bool MatchTags(const feature_t* begin, const feature_t* end) const = 0;

 protected:
  ~FeatureFilter() override = default;
};

namespace filter_internal {

// The children of a combinator: N held inline, or (N = -1) a vector. Released last first.
template <class Child, int N>
class Children {
 public:
  template <class... C>
  requires(sizeof...(C) == N) explicit Children(C&&... children)
      : items_{RefPtr<Child>(std::forward<C>(children))...} {}

  const RefPtr<Child>* begin() const { return items_; }
  const RefPtr<Child>* end() const { return items_ + N; }
  size_t size() const { return N; }

 private:
  RefPtr<Child> items_[N];  // an array's elements are destroyed last first
};

template <class Child>
class Children<Child, 0> {
 public:
  Children() = default;
  const RefPtr<Child>* begin() const { return nullptr; }
  const RefPtr<Child>* end() const { return nullptr; }
  size_t size() const { return 0; }
};

template <class Child>
class Children<Child, -1> {
 public:
  explicit Children(std::vector<RefPtr<Child>> children) : items_(std::move(children)) {}
  ~Children() {
    while (!items_.empty()) items_.pop_back();
  }
  Children(const Children&) = delete;
  Children& operator=(const Children&) = delete;

  const RefPtr<Child>* begin() const { return items_.data(); }
  const RefPtr<Child>* end() const { return items_.data() + items_.size(); }
  size_t size() const { return items_.size(); }

 private:
  std::vector<RefPtr<Child>> items_;
};

// The instances that exist: 0, 2, 3, 4 and the vector form, and 1 only negated (a single
// plain child is used directly).
template <bool negate, int N>
constexpr bool kValidArity = N == -1 || N == 0 || (N >= 2 && N <= 4) || (N == 1 && negate);

}  // namespace filter_internal

// Passes when every child passes (negated: when some child fails); stops at the first
// child that decides.
template <bool negate, int N>
class Filter_and final : public Filter {
  static_assert(filter_internal::kValidArity<negate, N>);

 public:
  // N children (RefPtr<Filter> or pointers), or one vector of them for N = -1.
  template <class... C>
  explicit Filter_and(C&&... children) : children_(std::forward<C>(children)...) {}

  int Type() const override { return kFilterAnd; }
  bool Match(const map_obj_t* object, uint8_t kind) const override {
    for (const RefPtr<Filter>& child : children_)
      if (!child->Match(object, kind)) return negate;
    return !negate;
  }
  const filter_internal::Children<Filter, N>& children() const { return children_; }

 private:
  filter_internal::Children<Filter, N> children_;
};

// Passes when some child passes (negated: when none does); stops at the first passing one.
template <bool negate, int N>
class Filter_or final : public Filter {
  static_assert(filter_internal::kValidArity<negate, N>);

 public:
  template <class... C>
  explicit Filter_or(C&&... children) : children_(std::forward<C>(children)...) {}

  int Type() const override { return kFilterOr; }
  bool Match(const map_obj_t* object, uint8_t kind) const override {
    for (const RefPtr<Filter>& child : children_)
      if (child->Match(object, kind)) return !negate;
    return negate;
  }
  const filter_internal::Children<Filter, N>& children() const { return children_; }

 private:
  filter_internal::Children<Filter, N> children_;
};

namespace data {

// A leaf on one key. Every leaf finds its tag by walking the sorted tags up to the first
// greater key; reaching that key or the end means the object does not have the tag.
class KeyFeatureFilter : public FeatureFilter {
 public:
  uint16_t key() const { return key_; }

 protected:
  explicit KeyFeatureFilter(uint16_t key) : key_(key) {}
  ~KeyFeatureFilter() override = default;

  const feature_t* FindTag(const feature_t* begin, const feature_t* end) const {
    for (const feature_t* tag = begin; tag < end; ++tag) {
      uint16_t key = tag->key;
      if (key >= key_) return key == key_ ? tag : nullptr;
    }
    return nullptr;
  }

 private:
  uint16_t key_;
};

template <class T>
class KeyValFeatureFilter : public KeyFeatureFilter {
 public:
  const T& value() const { return value_; }

 protected:
  KeyValFeatureFilter(uint16_t key, T value) : KeyFeatureFilter(key), value_(std::move(value)) {}
  ~KeyValFeatureFilter() override = default;

 private:
  T value_;
};

template <bool negate>
class FeatureFilter_exist final : public KeyFeatureFilter {
 public:
  explicit FeatureFilter_exist(uint16_t key) : KeyFeatureFilter(key) {}
  int Type() const override { return kFilterExist; }
  bool IsNegated() const override { return negate; }
  bool MatchTags(const feature_t* begin, const feature_t* end) const override {
    return (FindTag(begin, end) != nullptr) != negate;
  }
};

namespace leaf_detail {

// A signed 32-bit comparison of the tag's value (an integer, or an enum value's code)
// with the filter's; absentPasses is the result for an object without the tag.
template <bool negate, int type, class Compare, bool absentPasses>
class IntLeaf : public KeyValFeatureFilter<int> {
 public:
  IntLeaf(uint16_t key, int value) : KeyValFeatureFilter<int>(key, value) {}

  int Type() const override { return type; }
  bool IsNegated() const override { return negate; }
  bool MatchTags(const feature_t* begin, const feature_t* end) const override {
    const feature_t* tag = FindTag(begin, end);
    int32_t tagValue = tag ? tag->value.i : 0;
    bool pass = tag ? Compare()(tagValue, value()) : absentPasses;
    return pass != negate;
  }
};

// Byte-for-byte comparison of the tag's text with the filter's.
template <bool negate, int type, bool wantEqual>
class StringLeaf : public KeyValFeatureFilter<std::string> {
 public:
  int Type() const override { return type; }
  bool IsNegated() const override { return negate; }
  bool MatchTags(const feature_t* begin, const feature_t* end) const override {
    const feature_t* tag = FindTag(begin, end);
    bool pass;
    if (!tag) {
      pass = !wantEqual;
    } else {
      const char* text = tag->value.str;
      pass = (std::string_view(text ? text : "") == value()) == wantEqual;
    }
    return pass != negate;
  }

 protected:
  StringLeaf(uint16_t key, std::string value) : KeyValFeatureFilter<std::string>(key, std::move(value)) {}
};

}  // namespace leaf_detail

template <bool negate>
class FeatureFilter_equal_int final : public leaf_detail::IntLeaf<negate, kFilterEqual, std::equal_to<int32_t>, false> {
 public:
  using leaf_detail::IntLeaf<negate, kFilterEqual, std::equal_to<int32_t>, false>::IntLeaf;
};

template <bool negate>
class FeatureFilter_not_equal_int final
    : public leaf_detail::IntLeaf<negate, kFilterNotEqual, std::not_equal_to<int32_t>, true> {
 public:
  using leaf_detail::IntLeaf<negate, kFilterNotEqual, std::not_equal_to<int32_t>, true>::IntLeaf;
};

template <bool negate>
class FeatureFilter_less_int final : public leaf_detail::IntLeaf<negate, kFilterLess, std::less<int32_t>, false> {
 public:
  using leaf_detail::IntLeaf<negate, kFilterLess, std::less<int32_t>, false>::IntLeaf;
};

template <bool negate>
class FeatureFilter_less_equal_int final
    : public leaf_detail::IntLeaf<negate, kFilterLessEqual, std::less_equal<int32_t>, false> {
 public:
  using leaf_detail::IntLeaf<negate, kFilterLessEqual, std::less_equal<int32_t>, false>::IntLeaf;
};

template <bool negate>
class FeatureFilter_greater_int final
    : public leaf_detail::IntLeaf<negate, kFilterGreater, std::greater<int32_t>, false> {
 public:
  using leaf_detail::IntLeaf<negate, kFilterGreater, std::greater<int32_t>, false>::IntLeaf;
};

template <bool negate>
class FeatureFilter_greater_equal_int final
    : public leaf_detail::IntLeaf<negate, kFilterGreaterEqual, std::greater_equal<int32_t>, false> {
 public:
  using leaf_detail::IntLeaf<negate, kFilterGreaterEqual, std::greater_equal<int32_t>, false>::IntLeaf;
};

template <bool negate>
class FeatureFilter_equal_string final : public leaf_detail::StringLeaf<negate, kFilterStringEqual, true> {
 public:
  FeatureFilter_equal_string(uint16_t key, std::string value)
      : leaf_detail::StringLeaf<negate, kFilterStringEqual, true>(key, std::move(value)) {}
};

template <bool negate>
class FeatureFilter_not_equal_string final : public leaf_detail::StringLeaf<negate, kFilterStringNotEqual, false> {
 public:
  FeatureFilter_not_equal_string(uint16_t key, std::string value)
      : leaf_detail::StringLeaf<negate, kFilterStringNotEqual, false>(key, std::move(value)) {}
};

// As Filter_and over the children's MatchTags.
template <bool negate, int N>
class FeatureFilter_and final : public FeatureFilter {
  static_assert(::filter_internal::kValidArity<negate, N>);

 public:
  template <class... C>
  explicit FeatureFilter_and(C&&... children) : children_(std::forward<C>(children)...) {}

  int Type() const override { return kFilterAnd; }
  bool IsNegated() const override { return negate; }
  bool MatchTags(const feature_t* begin, const feature_t* end) const override {
    for (const RefPtr<FeatureFilter>& child : children_)
      if (!child->MatchTags(begin, end)) return negate;
    return !negate;
  }
  const ::filter_internal::Children<FeatureFilter, N>& children() const { return children_; }

 private:
  ::filter_internal::Children<FeatureFilter, N> children_;
};

// As Filter_or over the children's MatchTags.
template <bool negate, int N>
class FeatureFilter_or final : public FeatureFilter {
  static_assert(::filter_internal::kValidArity<negate, N>);

 public:
  template <class... C>
  explicit FeatureFilter_or(C&&... children) : children_(std::forward<C>(children)...) {}

  int Type() const override { return kFilterOr; }
  bool IsNegated() const override { return negate; }
  bool MatchTags(const feature_t* begin, const feature_t* end) const override {
    for (const RefPtr<FeatureFilter>& child : children_)
      if (child->MatchTags(begin, end)) return !negate;
    return negate;
  }
  const ::filter_internal::Children<FeatureFilter, N>& children() const { return children_; }

 private:
  ::filter_internal::Children<FeatureFilter, N> children_;
};

}  // namespace data

// Passes the objects of one data source (negated: of every other source). An object
// without a tag set belongs to no source.
template <bool negate>
class DSEqualFilter final : public Filter {
 public:
  explicit DSEqualFilter(uint8_t ds) : ds_(ds) {}
  uint8_t ds() const { return ds_; }
  bool Match(const map_obj_t* object, uint8_t kind) const override;

 private:
  uint8_t ds_;
};

extern template class DSEqualFilter<false>;
extern template class DSEqualFilter<true>;

// Passes the objects of one kind (negated: of every other kind).
template <bool negate>
class TypeEqualFilter final : public Filter {
 public:
  explicit TypeEqualFilter(uint8_t kind) : kind_(kind) {}
  uint8_t kind() const { return kind_; }
  bool Match(const map_obj_t*, uint8_t kind) const override { return (kind == kind_) != negate; }

 private:
  uint8_t kind_;
};

// Passes the points inside a world box and the ways whose packed bounds overlap the box
// packed into the frame of the tile they were loaded for (borders included), and every
// relation.
class BoundsTestFilter final : public Filter {
 public:
  BoundsTestFilter(const Bounds2Ci& box, const tile_descriptor_t& tile);
  bool Match(const map_obj_t* object, uint8_t kind) const override;

  const Bounds2Ci& box() const { return box_; }

 private:
  Bounds2Ci box_;
  uint16_t packedMinX_, packedMinY_, packedMaxX_, packedMaxY_;
};

// The then-filter's result for objects that pass the condition, the else-filter's for the
// others. All three are required.
class IfExprFilter final : public Filter {
 public:
  IfExprFilter(RefPtr<Filter> condition, RefPtr<Filter> thenFilter, RefPtr<Filter> elseFilter);
  bool Match(const map_obj_t* object, uint8_t kind) const override {
    return condition_->Match(object, kind) ? then_->Match(object, kind) : else_->Match(object, kind);
  }

 private:
  RefPtr<Filter> condition_, then_, else_;
};

// Routes each object to the filter of its kind; a missing filter, and any other kind,
// passes.
class KindDemuxFilter final : public Filter {
 public:
  KindDemuxFilter(RefPtr<Filter> poiFilter, RefPtr<Filter> wayFilter, RefPtr<Filter> relFilter);
  bool Match(const map_obj_t* object, uint8_t kind) const override {
    const Filter* filter = kind < 3 ? filters_[kind].get() : nullptr;
    return !filter || filter->Match(object, kind);
  }

 private:
  RefPtr<Filter> filters_[3];
};

// The smallest combinator that joins the children: the child itself for one, the
// feature-filter classes when every child is a feature filter, the children held inline
// up to four and in a vector beyond. No children: a filter that passes everything (and)
// or nothing (or). Null children are left out.
RefPtr<Filter> MakeAndFilter(std::vector<RefPtr<Filter>> children);
RefPtr<Filter> MakeOrFilter(std::vector<RefPtr<Filter>> children);
