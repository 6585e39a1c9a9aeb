/*
 * Checks map object filters: leaves that test one tag, combinators that join children, and filters
 * on data source, kind and bounds. A feature filter needs nothing but a range of tags, so many
 * checks hand it an array through the MatchTags helper; the others call Match with an object and a
 * kind number. Where evaluation or release order matters, Probe children record it in variables of
 * the test. A filter's first template argument selects its negated form; on combinators the second
 * is the number of children, or -1 for a list given as a vector.
 */
#include "data/Filter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/Director.h"
#include "data/MapObjects.h"
#include "data/MetadataSet.h"

namespace {

// Each mix of negation flag and child count is a class of its own, so the cast tells
// FeatureFilter_and<false, 2> from FeatureFilter_and<false, 3>. A null filter gives false.
template <class T>
bool IsFilterOfType(const Filter* filter) {
  return dynamic_cast<const T*>(filter) != nullptr;
}

using namespace data;

feature_t IntTag(uint16_t key, int32_t value) {
  feature_t tag{};
  tag.key = key;
  tag.value.i = value;
  return tag;
}

feature_t StrTag(uint16_t key, const char* text) {
  feature_t tag{};
  tag.key = key;
  tag.value.str = text;
  return tag;
}

// Passes the tags as a half-open range, so an empty vector gives two equal pointers and no tag to
// read. The kind of filter is checked first because the static_cast is valid only for a
// FeatureFilter.
bool MatchTags(const RefPtr<Filter>& filter, const std::vector<feature_t>& tags) {
  EXPECT_TRUE(filter->IsFeatureFilter());
  auto* feature = static_cast<const FeatureFilter*>(filter.get());
  return feature->MatchTags(tags.data(), tags.data() + tags.size());
}

TEST(FilterTest, LeavesCompareTheTagOfTheirKeyAndTheNegatedTwinsDisagree) {
  // Tags sorted by key: 3 = 10, 5 = -4, 9 = "bus".
  const std::vector<feature_t> tags = {IntTag(3, 10), IntTag(5, -4), StrTag(9, "bus")};
  struct Row {
    RefPtr<Filter> filter, negated;
    bool passes;
    int type;
  };
  // Key 4 is absent on purpose: equal to 0 must fail on it, so a missing tag is not read as 0. Key
  // 5 holds -4, which would be a huge number if compared as unsigned.
  const Row rows[] = {
      {new FeatureFilter_exist<false>(3), new FeatureFilter_exist<true>(3), true, 3},
      {new FeatureFilter_exist<false>(4), new FeatureFilter_exist<true>(4), false, 3},
      {new FeatureFilter_equal_int<false>(3, 10), new FeatureFilter_equal_int<true>(3, 10), true, 4},
      {new FeatureFilter_equal_int<false>(4, 0), new FeatureFilter_equal_int<true>(4, 0), false, 4},
      {new FeatureFilter_not_equal_int<false>(3, 10), new FeatureFilter_not_equal_int<true>(3, 10), false, 5},
      // An object without the key passes not-equal, and so fails its negated twin.
      {new FeatureFilter_not_equal_int<false>(4, 1), new FeatureFilter_not_equal_int<true>(4, 1), true, 5},
      // Signed comparisons: -4 < 0.
      {new FeatureFilter_less_int<false>(5, 0), new FeatureFilter_less_int<true>(5, 0), true, 6},
      {new FeatureFilter_less_int<false>(4, 100), new FeatureFilter_less_int<true>(4, 100), false, 6},
      {new FeatureFilter_less_equal_int<false>(3, 10), new FeatureFilter_less_equal_int<true>(3, 10), true, 7},
      {new FeatureFilter_greater_int<false>(3, 10), new FeatureFilter_greater_int<true>(3, 10), false, 8},
      {new FeatureFilter_greater_equal_int<false>(5, -4), new FeatureFilter_greater_equal_int<true>(5, -4), true, 9},
      {new FeatureFilter_equal_string<false>(9, "bus"), new FeatureFilter_equal_string<true>(9, "bus"), true, 10},
      // Case matters: Bus is not bus.
      {new FeatureFilter_equal_string<false>(9, "Bus"), new FeatureFilter_equal_string<true>(9, "Bus"), false, 10},
      {new FeatureFilter_equal_string<false>(9, "bu"), new FeatureFilter_equal_string<true>(9, "bu"), false, 10},
      {new FeatureFilter_not_equal_string<false>(9, "bus"), new FeatureFilter_not_equal_string<true>(9, "bus"), false,
       11},
      {new FeatureFilter_not_equal_string<false>(12, "bus"), new FeatureFilter_not_equal_string<true>(12, "bus"), true,
       11},
  };
  for (size_t i = 0; i < std::size(rows); ++i) {
    const Row& row = rows[i];
    SCOPED_TRACE(i);
    EXPECT_EQ(MatchTags(row.filter, tags), row.passes);
    EXPECT_EQ(MatchTags(row.negated, tags), !row.passes);
    EXPECT_EQ(row.filter->Type(), row.type);
    EXPECT_EQ(row.negated->Type(), row.type);
    EXPECT_FALSE(static_cast<const FeatureFilter*>(row.filter.get())->IsNegated());
    EXPECT_TRUE(static_cast<const FeatureFilter*>(row.negated.get())->IsNegated());
  }
}

TEST(FilterTest, EmptyTagArraysMeanTheKeyIsAbsent) {
  const std::vector<feature_t> none;
  EXPECT_TRUE(MatchTags(new FeatureFilter_exist<true>(1), none));
  EXPECT_FALSE(MatchTags(new FeatureFilter_exist<false>(1), none));
  // Negation turns round the whole answer, absence included. Less-than fails without its key, so
  // its negated form passes; not-equal passes without its key, so its negated form fails.
  EXPECT_TRUE(MatchTags(new FeatureFilter_less_int<true>(1, 5), none));
  EXPECT_FALSE(MatchTags(new FeatureFilter_not_equal_int<true>(1, 5), none));
  EXPECT_FALSE(MatchTags(new FeatureFilter_not_equal_string<true>(1, "x"), none));
}

// Pins down the precondition that tags are sorted by ascending key. The lookup of key 7 passes 3,
// meets 9 and gives up, so a tag stored out of order is silently missed.
TEST(FilterTest, KeyLookupStopsAtTheFirstGreaterKey) {
  // Deliberately out of order: a leaf that read past key 9 would find key 7.
  const std::vector<feature_t> tags = {IntTag(3, 1), IntTag(9, 1), IntTag(7, 1)};
  EXPECT_FALSE(MatchTags(new FeatureFilter_equal_int<false>(7, 1), tags));
  EXPECT_FALSE(MatchTags(new FeatureFilter_exist<false>(7), tags));
}

TEST(FilterTest, FeatureFiltersMatchObjectsThroughTheirTags) {
  director_init();
  auto* schema = new MetadataSet("filter_test_objects");
  // Holds the schema until the test ends, after DeleteMapObject has run on the object that was
  // made with it.
  RefPtr<MetadataSet> keep(schema);
  map_obj_t* poi = NewMapObject(0, schema);
  feature_t tag = IntTag(4, 2);
  FeatureSet::AddTag(poi->features, tag);
  RefPtr<Filter> exist = new FeatureFilter_exist<false>(4);
  // The kind is not looked at.
  EXPECT_TRUE(exist->Match(poi, 0));
  EXPECT_TRUE(exist->Match(poi, 2));
  EXPECT_FALSE(RefPtr<Filter>(new FeatureFilter_exist<false>(5))->Match(poi, 0));
  DeleteMapObject(poi, false);
}

// A filter with a fixed answer that counts its calls and reports its release.
class Probe final : public FeatureFilter {
 public:
  // calls is used without a null check, so it must point to a counter; released may be null. Both
  // must outlive the probe, whose destructor still writes to released.
  Probe(bool answer, int* calls, std::string* released, char name)
      : answer_(answer), calls_(calls), released_(released), name_(name) {}
  ~Probe() override {
    if (released_) released_->push_back(name_);
  }
  bool IsNegated() const override { return false; }
  bool MatchTags(const feature_t*, const feature_t*) const override {
    ++*calls_;
    return answer_;
  }

 private:
  bool answer_;
  int* calls_;
  std::string* released_;
  char name_;
};

TEST(FilterTest, CombinatorsWithoutChildrenAndTheirNegatedForms) {
  map_obj_t object{nullptr};
  // An empty conjunction is true and an empty disjunction false, and the negated forms swap these.
  // The vector form with -1 must agree with the fixed form with 0.
  EXPECT_TRUE(RefPtr<Filter>(new Filter_and<false, 0>())->Match(&object, 0));
  EXPECT_FALSE(RefPtr<Filter>(new Filter_or<false, 0>())->Match(&object, 0));
  EXPECT_FALSE(RefPtr<Filter>(new Filter_and<true, 0>())->Match(&object, 0));
  EXPECT_TRUE(RefPtr<Filter>(new Filter_or<true, 0>())->Match(&object, 0));
  std::vector<RefPtr<Filter>> none;
  EXPECT_TRUE(RefPtr<Filter>(new Filter_and<false, -1>(none))->Match(&object, 0));
  EXPECT_FALSE(RefPtr<Filter>(new Filter_or<false, -1>(none))->Match(&object, 0));
  std::vector<RefPtr<FeatureFilter>> noFeatures;
  EXPECT_TRUE(MatchTags(new FeatureFilter_and<false, -1>(noFeatures), {}));
  EXPECT_FALSE(MatchTags(new FeatureFilter_or<false, -1>(noFeatures), {}));
  EXPECT_FALSE(MatchTags(new FeatureFilter_and<true, 0>(), {}));
  EXPECT_TRUE(MatchTags(new FeatureFilter_or<true, 0>(), {}));
}

TEST(FilterTest, CombinatorsStopAtTheDecidingChild) {
  int calls = 0;
  auto probe = [&](bool answer) { return RefPtr<FeatureFilter>(new Probe(answer, &calls, nullptr, '-')); };
  EXPECT_FALSE(MatchTags(new FeatureFilter_and<false, 3>(probe(true), probe(false), probe(true)), {}));
  EXPECT_EQ(calls, 2);
  calls = 0;
  EXPECT_TRUE(MatchTags(new FeatureFilter_or<false, 4>(probe(false), probe(true), probe(true), probe(true)), {}));
  EXPECT_EQ(calls, 2);
  calls = 0;
  // Negated: the opposite result, the same evaluation.
  EXPECT_FALSE(MatchTags(new FeatureFilter_or<true, 2>(probe(true), probe(false)), {}));
  // The first child already makes the disjunction true. Negation turns that into false, but does
  // not cause the second child to be read.
  EXPECT_EQ(calls, 1);
  calls = 0;
  EXPECT_FALSE(MatchTags(new FeatureFilter_and<true, 1>(probe(true)), {}));
  EXPECT_EQ(calls, 1);
  calls = 0;
  map_obj_t object{nullptr};
  // A plain Filter_and calls Match on its children. The count of 2 shows that this reaches
  // MatchTags even though the object's feature pointer is null.
  EXPECT_TRUE(RefPtr<Filter>(new Filter_and<true, 2>(probe(true), probe(false)))->Match(&object, 1));
  EXPECT_EQ(calls, 2);
}

TEST(FilterTest, CombinatorsReleaseTheirChildrenLastFirst) {
  int calls = 0;
  std::string released;
  auto probe = [&](char name) { return RefPtr<FeatureFilter>(new Probe(true, &calls, &released, name)); };
  // The probes are temporaries, gone by the end of this statement, so the filter then holds the
  // last references and assigning null releases them.
  RefPtr<Filter> inlineChildren = new FeatureFilter_and<false, 3>(probe('a'), probe('b'), probe('c'));
  inlineChildren = nullptr;
  EXPECT_EQ(released, "cba");
  released.clear();
  std::vector<RefPtr<Filter>> children = {probe('a'), probe('b'), probe('c'), probe('d'), probe('e')};
  // The vector is moved because a reference left in children would keep its probe alive past the
  // assignment, and its name would be missing from released.
  RefPtr<Filter> vectorChildren = new Filter_or<false, -1>(std::move(children));
  vectorChildren = nullptr;
  EXPECT_EQ(released, "edcba");
}

TEST(FilterTest, MakeAndFilterPicksTheSmallestClass) {
  auto exist = [](uint16_t key) { return RefPtr<Filter>(new FeatureFilter_exist<false>(key)); };
  auto list = [&](int n) {
    std::vector<RefPtr<Filter>> children;
    for (int i = 1; i <= n; ++i) children.push_back(exist(static_cast<uint16_t>(i)));
    return children;
  };
  // The extra parentheses keep the comma between template arguments from splitting the macro's
  // argument. The temporary RefPtr outlives the cast, so the raw pointer is still valid there.
  EXPECT_TRUE((IsFilterOfType<FeatureFilter_and<false, 0>>(MakeAndFilter(list(0)).get())));
  RefPtr<Filter> single = exist(9);
  EXPECT_EQ(MakeAndFilter({single}), single);
  EXPECT_TRUE((IsFilterOfType<FeatureFilter_and<false, 2>>(MakeAndFilter(list(2)).get())));
  EXPECT_TRUE((IsFilterOfType<FeatureFilter_or<false, 3>>(MakeOrFilter(list(3)).get())));
  EXPECT_TRUE((IsFilterOfType<FeatureFilter_and<false, 4>>(MakeAndFilter(list(4)).get())));
  EXPECT_TRUE((IsFilterOfType<FeatureFilter_or<false, -1>>(MakeOrFilter(list(5)).get())));
  // One child that is no feature filter makes the whole conjunction a plain one.
  std::vector<RefPtr<Filter>> mixed = list(2);
  // This filter needs the kind, which MatchTags is not given, so the conjunction cannot be reduced
  // to a test on tags alone.
  mixed.push_back(new TypeEqualFilter<false>(1));
  RefPtr<Filter> plain = MakeAndFilter(std::move(mixed));
  EXPECT_TRUE((IsFilterOfType<Filter_and<false, 3>>(plain.get())));
  EXPECT_FALSE(plain->IsFeatureFilter());
  // Null children (an option whose expression did not compile) are left out.
  EXPECT_TRUE((IsFilterOfType<FeatureFilter_and<false, 2>>(MakeAndFilter({exist(1), nullptr, exist(2)}).get())));
}

TEST(FilterTest, DataSourceAndKindFilters) {
  feature_set_t set{};
  set.ds = 7;
  map_obj_t object{&set};
  map_obj_t bare{nullptr};
  EXPECT_TRUE(RefPtr<Filter>(new DSEqualFilter<false>(7))->Match(&object, 0));
  EXPECT_FALSE(RefPtr<Filter>(new DSEqualFilter<true>(7))->Match(&object, 0));
  EXPECT_FALSE(RefPtr<Filter>(new DSEqualFilter<false>(8))->Match(&object, 0));
  // An object without features must not be taken for one of source 0: equal to 0 fails and the
  // negated form passes.
  EXPECT_FALSE(RefPtr<Filter>(new DSEqualFilter<false>(0))->Match(&bare, 0));
  EXPECT_TRUE(RefPtr<Filter>(new DSEqualFilter<true>(0))->Match(&bare, 0));
  EXPECT_TRUE(RefPtr<Filter>(new TypeEqualFilter<false>(2))->Match(&object, 2));
  EXPECT_FALSE(RefPtr<Filter>(new TypeEqualFilter<false>(2))->Match(&object, 1));
  EXPECT_TRUE(RefPtr<Filter>(new TypeEqualFilter<true>(2))->Match(&object, 1));
  EXPECT_EQ(RefPtr<Filter>(new TypeEqualFilter<false>(2))->Type(), 0);
}

TEST(FilterTest, BoundsTestFilterIncludesItsBorders) {
  const tile_descriptor_t tile{10, 300, 400};
  // One tile's width at level 10: 2^32 units over 2^10 tiles is 2^22. The larger origin, 400 *
  // 2^22 = 1677721600, stays below 2^31 and so fits a signed 32-bit coordinate.
  const uint32_t span = 1u << 22;
  const uint32_t x0 = 300 * span, y0 = 400 * span;
  const Bounds2Ci box{{{x0 + 1000, y0 + 1000}, {x0 + 50000, y0 + 60000}}};
  RefPtr<Filter> filter = new BoundsTestFilter(box, tile);

  poi_t poi{};
  poi.pt = box.max();
  EXPECT_TRUE(filter->Match(&poi, 0));
  poi.pt = {box.max().x + 1, box.max().y};
  EXPECT_FALSE(filter->Match(&poi, 0));
  poi.pt = box.min();
  EXPECT_TRUE(filter->Match(&poi, 0));

  uint64_t packedBox = PackTileBounds(tile, box);
  const uint16_t boxMaxX = static_cast<uint16_t>(packedBox >> 32);
  const uint16_t boxMinY = static_cast<uint16_t>(packedBox >> 16);
  // Lays out min x, min y, max x and max y from the lowest 16 bits up. Nothing is masked, so a
  // value above 65535 would spill into the next field.
  auto pack = [](uint64_t minX, uint64_t minY, uint64_t maxX, uint64_t maxY) {
    return minX | minY << 16 | maxX << 32 | maxY << 48;
  };
  way_t way{};
  // Only touching: the way's minimum x is the box's maximum x.
  way.bounds = pack(boxMaxX, boxMinY, boxMaxX + 10u, boxMinY + 10u);
  EXPECT_TRUE(filter->Match(&way, 1));
  way.bounds = pack(boxMaxX + 1u, boxMinY, boxMaxX + 10u, boxMinY + 10u);
  EXPECT_FALSE(filter->Match(&way, 1));

  rel_t rel{};
  EXPECT_TRUE(filter->Match(&rel, 2));
}

TEST(FilterTest, KindDemuxAndIfExprRouteObjects) {
  map_obj_t object{nullptr};
  RefPtr<Filter> pass = new Filter_and<false, 0>(), fail = new Filter_or<false, 0>();
  RefPtr<Filter> demux = new KindDemuxFilter(fail, pass, nullptr);
  EXPECT_FALSE(demux->Match(&object, 0));
  EXPECT_TRUE(demux->Match(&object, 1));
  EXPECT_TRUE(demux->Match(&object, 2));  // no relation filter
  EXPECT_TRUE(demux->Match(&object, 3));  // no such kind
  RefPtr<Filter> isWay = new TypeEqualFilter<false>(1);
  // Condition first, then the filter for true, then the one for false: kind 1 goes to pass and
  // kind 0 to fail.
  RefPtr<Filter> ifExpr = new IfExprFilter(isWay, pass, fail);
  EXPECT_TRUE(ifExpr->Match(&object, 1));
  EXPECT_FALSE(ifExpr->Match(&object, 0));
}

}  // namespace
