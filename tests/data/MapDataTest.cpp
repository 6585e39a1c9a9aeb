/*
 * Builds small tiles by hand and checks who owns what in them: how lists grow, which references a
 * tile holds, and what is freed when it goes. Objects are made loose, given a data source and then
 * handed to a VectorMapData, which files them in one list per source and owns them from there.
 * Filtered views and relations only point at objects owned elsewhere, so the order of release
 * matters in several tests. The rest covers searches over such lists, tag sorting and the shared
 * language key table, which a test must empty again when it is done.
 */
#include "data/MapData.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <malloc.h>

#include "data/DataProvider.h"
#include "data/Director.h"
#include "data/Filter.h"
#include "data/MapLanguageKeyTable.h"

namespace {

enum : uint16_t { kSchemaNameKey = 7 };

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's allocator counts, since malloc is its own there.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

// Bytes the allocator has handed out and not taken back.
size_t AllocatedBytes() {
#if defined(__SANITIZE_ADDRESS__)
  return __sanitizer_get_current_allocated_bytes();
#else
  // mallinfo2 counts in size_t, where the older mallinfo used int and could wrap on a large heap.
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;  // big blocks are mapped on their own
#endif
}

// The registry holds the set under its name, and the returned pointer is borrowed. Making another
// set with the same name drops the registry's reference, so the old pointer stays good only while
// something else holds one.
MetadataSet* NameOnlySchema(const char* name) {
  auto* set = new MetadataSet(name);
  auto key = std::make_unique<MetadataKey>();
  key->id = kSchemaNameKey;
  key->names = {"name"};
  key->type = kKeyTypeString;
  set->AddKey(std::move(key));
  return set;
}

// The object belongs to the caller until AddObject takes it. One that is never added has to be
// deleted by hand.
map_obj_t* Named(int kind, MetadataSet* schema, const char* name) {
  map_obj_t* obj = NewMapObject(kind, schema);
  feature_t tag;
  tag.key = kSchemaNameKey;
  tag.value.str = name;
  FeatureSet::AddTag(obj->features, tag);
  return obj;
}

// An empty list gives a count of 0 and whatever malloc(0) returns, so readers must go by the count
// and not by the pointer.
way_t* Way(MetadataSet* schema, std::initializer_list<Vec2Ci> points) {
  auto* way = static_cast<way_t*>(NewMapObject(1, schema));
  way->path.count = points.size();
  way->path.points = static_cast<Vec2Ci*>(std::malloc(sizeof(Vec2Ci) * points.size()));
  std::copy(points.begin(), points.end(), way->path.points);
  return way;
}

// Passes objects whose name starts with the letter.
class InitialFilter : public Filter {
 public:
  explicit InitialFilter(char initial) : initial_(initial) {}
  // Looks at the first tag only and takes its value to be a string. The count is tested first, so
  // an object without tags fails and no tag is read.
  bool Match(const map_obj_t* obj, uint8_t) const override {
    const feature_set_t* set = obj->features;
    return set->count > 0 && set->tags[0].value.str[0] == initial_;
  }

 private:
  char initial_;
};

// Adds nothing to its base and is here for its reference count.
class CountingProvider : public DataProvider {};

class MapDataTest : public testing::Test {
 protected:
  void SetUp() override {
    director_init();
    // Each test registers this name again and so starts with a new set.
    schema_ = NameOnlySchema("map_data_test");
  }
  MetadataSet* schema_;
};

TEST_F(MapDataTest, ListsGrowByHalfAgainAndAtLeastAHundred) {
  RefPtr<VectorMapData> data(new VectorMapData({14, 1, 2}, schema_, kObjectListPerObject));
  EXPECT_EQ(data->kind, kMapDataVector);
  for (int i = 0; i < 2000; ++i) ASSERT_TRUE(data->AddObject(NewMapObject(0, schema_)));
  // The same list pointer is read after each growth below, so the list record has to stay in place
  // while its capacity changes.
  map_obj_list_t* list = data->lists[0];
  ASSERT_NE(list, nullptr);
  // The list is now exactly full, so the next object must make it grow. It goes from 2000 to 3200
  // and later from 3200 to 5120, each time by a factor of 1.6.
  EXPECT_EQ(list->capacity, 2000u);
  EXPECT_EQ(list->mode, kObjectListPerObject);
  data->AddObject(NewMapObject(0, schema_));
  EXPECT_EQ(list->capacity, 3200u);
  while (list->count < 3200) data->AddObject(NewMapObject(0, schema_));
  data->AddObject(NewMapObject(0, schema_));
  EXPECT_EQ(list->capacity, 5120u);
  EXPECT_EQ(list->count, 3201u);
}

TEST_F(MapDataTest, TileDataKeepsItsSchemaAndProviderAlive) {
  MetadataSet* old = NameOnlySchema("map_data_test_replaced");
  RefPtr<DataProvider> provider(new CountingProvider);
  RefPtr<VectorMapData> data(new VectorMapData({3, 1, 1}, old, kObjectListBulk));
  data->provider = provider;
  NameOnlySchema("map_data_test_replaced");  // the registry lets the first set go
  // The one reference left is the tile's own.
  EXPECT_EQ(old->RefCount(), 1);
  EXPECT_EQ(data->metadata.get(), old);
  // One reference is the local variable, the other the tile's.
  EXPECT_EQ(provider->RefCount(), 2);
  RefPtr<VectorMapData> view = VectorMapData::CreateFiltered(data.get(), nullptr, 255);
  EXPECT_EQ(provider->RefCount(), 3);
  EXPECT_EQ(old->RefCount(), 2);
  // The view holds its source, so the objects it borrows cannot go before it does.
  EXPECT_EQ(data->RefCount(), 2);
  view = nullptr;
  // This drops the last reference to the old schema, so `old` must not be read from here on. The
  // provider lives on through the local variable.
  data = nullptr;
  EXPECT_EQ(provider->RefCount(), 1);
}

// Blocks of 8 MiB stand out from whatever else the process allocates meanwhile.
TEST_F(MapDataTest, BulkListsFreeTheirBlocks) {
  constexpr size_t kBig = 8u << 20;
  const size_t before = AllocatedBytes();
  RefPtr<VectorMapData> data(new VectorMapData({0, 0, 0}, schema_, kObjectListBulk));
  map_obj_list_t* list = NewObjectList(0, kObjectListBulk, 2);
  // Only the first two entries are used. The block is this large so that its release shows in the
  // byte count.
  auto* pois = static_cast<poi_t*>(std::calloc(kBig / sizeof(poi_t), sizeof(poi_t)));
  list->objectBlock = pois;
  list->featureSets = static_cast<feature_set_t*>(std::calloc(2, sizeof(feature_set_t)));
  list->symbolizerSets = static_cast<symbolizer_set_t*>(std::calloc(1, sizeof(symbolizer_set_t)));
  list->stringBlock = static_cast<char*>(std::malloc(4));
  list->tagBlock = static_cast<feature_t*>(std::malloc(sizeof(feature_t)));
  for (int i = 0; i < 2; ++i) {
    // Objects, tag sets and style classes all lie inside the list's blocks. pois[1] is not the
    // start of an allocation, so a bulk list has to free whole blocks and never single objects.
    pois[i].features = &list->featureSets[i];
    pois[i].features->cache = list->symbolizerSets;
    list->objects[list->count++] = &pois[i];
  }
  data->lists[0] = list;
  data->auxFeatures = static_cast<char*>(std::malloc(kBig));
  list->coordBlock = static_cast<Vec2Ci*>(std::malloc(kBig));
  list->memberBlock = static_cast<rel_member_t*>(std::malloc(kBig));
  // Four blocks of 8 MiB are held by now. Asking for more than three leaves room for memory that
  // other code gives back meanwhile.
  EXPECT_GT(AllocatedBytes(), before + 3 * kBig);
  data = nullptr;
  // The limit is 4 MiB over the start, so even one big block left behind would fail the test.
  EXPECT_LT(AllocatedBytes(), before + kBig / 2);
}

TEST_F(MapDataTest, FilteredViewsBorrowTheSourcesObjects) {
  const data_source_t* shops = find_or_register_ds("map_data_test_shops", 0);
  ASSERT_NE(shops, nullptr);
  RefPtr<VectorMapData> data(new VectorMapData({5, 3, 4}, schema_, kObjectListPerObject));
  for (const char* name : {"Alpha", "Beta", "Avenue"}) data->AddObject(Named(1, schema_, name));
  map_obj_t* shop = Named(0, schema_, "Anchor");
  // The source must be set before AddObject, which files the object by it: the shop goes to its
  // source's list and not to list 0, where "Bakery" goes.
  shop->features->ds = shops->id;
  data->AddObject(shop);
  data->AddObject(Named(0, schema_, "Bakery"));
  // An arbitrary count, set to show that the filtered list takes it over from its source.
  data->lists[1]->symbolizerSetCount = 9;

  RefPtr<Filter> a(new InitialFilter('A'));
  map_obj_list_t* filtered = FilterObjectList(data->lists[1], a.get());
  ASSERT_NE(filtered, nullptr);
  EXPECT_EQ(filtered->mode, kObjectListView);
  // Room is made for all three source objects although just two pass.
  EXPECT_EQ(filtered->capacity, 3u);
  EXPECT_EQ(filtered->count, 2u);
  EXPECT_EQ(filtered->objects[1], data->lists[1]->objects[2]);
  EXPECT_EQ(filtered->symbolizerSetCount, 9u);
  DestroyObjectList(filtered);
  RefPtr<Filter> z(new InitialFilter('Z'));
  // When nothing passes, the result is null and not an empty list. A null filter also gives null
  // here, whereas CreateFiltered takes a null filter to mean that everything passes.
  EXPECT_EQ(FilterObjectList(data->lists[1], z.get()), nullptr);
  EXPECT_EQ(FilterObjectList(data->lists[1], nullptr), nullptr);

  // The last argument picks one kind, here ways, so both point lists are left out. With 255 all
  // kinds are taken.
  RefPtr<VectorMapData> ways = VectorMapData::CreateFiltered(data.get(), nullptr, 1);
  EXPECT_EQ(ways->mode, kObjectListView);
  EXPECT_EQ(ways->source.get(), data.get());
  EXPECT_EQ(ways->tile.x, 3);
  ASSERT_NE(ways->lists[1], nullptr);
  EXPECT_EQ(ways->lists[1]->count, 3u);
  EXPECT_EQ(ways->lists[0], nullptr);
  EXPECT_EQ(ways->lists[shops->id], nullptr);

  RefPtr<VectorMapData> startsWithA = VectorMapData::CreateFiltered(data.get(), a.get(), 255);
  EXPECT_EQ(startsWithA->lists[1]->count, 2u);
  EXPECT_EQ(startsWithA->lists[0], nullptr);  // "Bakery" only: nothing passes
  ASSERT_NE(startsWithA->lists[shops->id], nullptr);
  EXPECT_EQ(startsWithA->lists[shops->id]->objects[0], shop);
  // The views go first; the objects stay with their container.
  startsWithA = nullptr;
  ways = nullptr;
}

TEST_F(MapDataTest, FindRelationsContainingByPointerOrEquality) {
  RefPtr<VectorMapData> data(new VectorMapData({5, 3, 4}, schema_, kObjectListPerObject));
  map_obj_t* stop = Named(0, schema_, "Stop");
  // Equal to the stop in kind, place and tags, but never added to the tile.
  map_obj_t* twin = Named(0, schema_, "Stop");
  data->AddObject(stop);
  auto makeRel = [&](map_obj_t* member) {
    auto* rel = static_cast<rel_t*>(Named(2, schema_, "Line"));
    rel->count = 2;
    rel->members = static_cast<rel_member_t*>(std::calloc(2, sizeof(rel_member_t)));
    rel->members[0].obj = member;
    rel->members[1].obj = member;  // twice: the relation is still listed once
    data->AddObject(rel);
    return rel;
  };
  rel_t* first = makeRel(stop);
  rel_t* second = makeRel(twin);
  map_obj_t* other = Named(0, schema_, "Elsewhere");
  makeRel(other);
  // The first relation is found by pointer, the second because its member equals the stop. The
  // third holds a point with another name and is left out.
  EXPECT_EQ(FindRelationsContaining(data.get(), stop), (std::vector<map_obj_t*>{first, second}));
  // The relations still point at twin and other, so the tile goes first. It takes the stop with
  // it.
  data = nullptr;
  DeleteMapObject(twin, false);
  DeleteMapObject(other, false);
}

TEST_F(MapDataTest, ClosestPointOnWays) {
  RefPtr<VectorMapData> data(new VectorMapData({5, 3, 4}, schema_, kObjectListPerObject));
  data->AddObject(Way(schema_, {{0, 0}, {100, 0}}));
  data->AddObject(Way(schema_, {{0, 50}, {100, 50}}));
  // A way without points must neither match nor end the search.
  data->AddObject(Way(schema_, {}));
  const map_obj_list_t* ways = data->lists[1];

  Vec2Ci p{40, 10};
  ASSERT_TRUE(FindClosestPointOnWays(&p, ways, nullptr));
  EXPECT_EQ(p.x, 40u);  // (40.5, 0.5) truncated
  EXPECT_EQ(p.y, 0u);
  p = {40, 45};
  ASSERT_TRUE(FindClosestPointOnWays(&p, ways, nullptr));
  EXPECT_EQ(p.y, 50u);
  // The nearest point is held to the segment: x = 500 lies past its end and gives the end point,
  // 100.
  p = {500, 0};
  ASSERT_TRUE(FindClosestPointOnWays(&p, ways, nullptr));
  EXPECT_EQ(p.x, 100u);

  RefPtr<Filter> none(new InitialFilter('Q'));
  p = {7, 8};
  // These ways have no tags, so the filter passes none of them. The point is both input and
  // output, and a failed search leaves it as it was.
  EXPECT_FALSE(FindClosestPointOnWays(&p, ways, none.get()));
  EXPECT_EQ(p.x, 7u);
  data->AddObject(NewMapObject(0, schema_));
  EXPECT_FALSE(FindClosestPointOnWays(&p, data->lists[0], nullptr));

  RefPtr<VectorMapData> lonely(new VectorMapData({5, 3, 4}, schema_, kObjectListPerObject));
  lonely->AddObject(Way(schema_, {{9, 9}}));
  p = {0, 0};
  ASSERT_TRUE(FindClosestPointOnWays(&p, lonely->lists[1], nullptr));
  EXPECT_EQ(p.x, 9u);
}

TEST_F(MapDataTest, SortObjectTags) {
  RefPtr<VectorMapData> data(new VectorMapData({1, 0, 0}, schema_, kObjectListPerObject));
  map_obj_t* obj = NewMapObject(0, schema_);
  // Filling the array directly puts key 9 before key 2, so there is something to sort.
  obj->features->tags = static_cast<feature_t*>(std::calloc(2, sizeof(feature_t)));
  obj->features->tags[0].key = 9;
  obj->features->tags[1].key = 2;
  obj->features->count = 2;
  data->AddObject(obj);
  SortObjectTags(data.get());
  // The unary plus makes a plain int, so the macro takes its reference to that copy and not to the
  // field.
  EXPECT_EQ(+obj->features->tags[0].key, 2);
}

TEST(MapLanguageKeyTableTest, StartsEmptyAndKeepsOrder) {
  EXPECT_TRUE(MapLanguageKeyTable()->empty());
  SetMapLanguageKeyTable({{kSchemaNameKey, {31, 30, kSchemaNameKey}}});
  EXPECT_EQ(MapLanguageKeyTable()->at(kSchemaNameKey), (std::vector<uint16_t>{31, 30, kSchemaNameKey}));
  // The table outlives the test, and the check for an empty table above relies on nobody leaving
  // entries behind.
  SetMapLanguageKeyTable({});
}

TEST(MapLanguageKeyTableTest, AReadersSnapshotOutlivesTheNextTable) {
  SetMapLanguageKeyTable({{kSchemaNameKey, {31, kSchemaNameKey}}});
  // The shared pointer keeps this table alive and unchanged, since setting a new one replaces the
  // table and does not edit it.
  const std::shared_ptr<const MapLanguageKeyMap> reading = MapLanguageKeyTable();
  SetMapLanguageKeyTable({});
  EXPECT_TRUE(MapLanguageKeyTable()->empty());
  ASSERT_EQ(reading->size(), 1u);
  EXPECT_EQ(reading->at(kSchemaNameKey), (std::vector<uint16_t>{31, kSchemaNameKey}));
}

}  // namespace
