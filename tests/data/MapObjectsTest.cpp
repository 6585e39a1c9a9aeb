/*
 * Makes points, ways and relations by hand and checks the operations on single objects: bounds,
 * centres, equality, copying, deletion, text identities and colours. The helpers build objects
 * with malloc'd geometry that passes to the object, and each test deletes what it made. Relations
 * only point at their members, so the flag given to DeleteMapObject decides whether members go
 * too, and each object must be deleted exactly once. Identity tests turn an object into text and
 * back through the schema registered as "osm" and the director's data sources, both of which
 * outlive a test.
 */
#include "data/MapObjects.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "data/Director.h"
#include "data/Filter.h"
#include "data/MetadataSet.h"

namespace {

enum : uint16_t { kHighwayKeyId = 3, kLevelKeyId = 5, kNameKeyId = 7, kArticleKeyId = 40 };

std::unique_ptr<MetadataKey> Key(uint16_t id, const char* name, int type) {
  auto key = std::make_unique<MetadataKey>();
  key->id = id;
  key->names = {name};
  key->type = type;
  return key;
}

// The "osm" schema the identity tests read, made once per process.
MetadataSet* Osm() {
  // A static local runs its initializer once, so every test shares this set.
  static MetadataSet* osm = [] {
    auto* set = new MetadataSet("osm");
    auto highway = Key(kHighwayKeyId, "highway", kKeyTypeEnum);
    // The names of enum values are themselves keys in a table of their own: "footway" is stored as
    // code 2.
    highway->values = std::make_unique<MetadataKeyTable>();
    highway->values->Add(Key(1, "primary", kKeyTypeNone));
    highway->values->Add(Key(2, "footway", kKeyTypeNone));
    set->AddKey(std::move(highway));
    set->AddKey(Key(kLevelKeyId, "level", kKeyTypeInteger));
    set->AddKey(Key(kNameKeyId, "name", kKeyTypeString));
    set->AddKey(Key(kArticleKeyId, "article", kKeyTypeAux));
    return set;
  }();
  return osm;
}

class MapObjectsTest : public testing::Test {
 protected:
  void SetUp() override {
    director_init();
    // The parser finds "osm" by name, so the set has to exist before a test parses its first
    // identity.
    schema_ = Osm();
  }
  MetadataSet* schema_;
};

// Turns the text into a value by the key's type, so "-2" becomes a number for the level and
// "footway" a code for the highway. The local value is released after the add, so the set must not
// depend on it.
void AddTag(map_obj_t* obj, uint16_t key, const char* text) {
  feature_t tag;
  MakeFeature(&tag, FeatureSetSchema(obj->features), key, text);
  FeatureSet::AddTag(obj->features, tag);
  ReleaseFeatureValue(&tag, FeatureSetSchema(obj->features));
}

// An empty list gives a null pointer with a count of 0 and allocates nothing.
path_t MakePath(std::initializer_list<Vec2Ci> points) {
  path_t path{nullptr, points.size()};
  if (points.size()) {
    path.points = static_cast<Vec2Ci*>(std::malloc(sizeof(Vec2Ci) * points.size()));
    std::copy(points.begin(), points.end(), path.points);
  }
  return path;
}

way_t* SinglePathWay(MetadataSet* schema, std::initializer_list<Vec2Ci> points) {
  auto* way = static_cast<way_t*>(NewMapObject(1, schema));
  way->path = MakePath(points);
  return way;
}

// Two outer paths and one hole.
way_t* MultiPathWay(MetadataSet* schema) {
  auto* way = static_cast<way_t*>(NewMapObject(1, schema));
  // The path arrays and the point arrays inside them are not freed here: SetWayPathLists hands
  // them to the way.
  auto* outer = static_cast<path_t*>(std::malloc(sizeof(path_t) * 2));
  outer[0] = MakePath({{100, 100}, {200, 100}, {200, 200}});
  outer[1] = MakePath({{500, 50}, {600, 60}});
  auto* inner = static_cast<path_t*>(std::malloc(sizeof(path_t)));
  inner[0] = MakePath({{0, 0}, {9999, 9999}});  // holes do not count for bounds
  SetWayPathLists(way, outer, 2, inner, 1);
  return way;
}

// The relation borrows its members. The same object may be listed more than once, and a null entry
// is allowed.
rel_t* Relation(MetadataSet* schema, std::initializer_list<std::pair<map_obj_t*, uint16_t>> members) {
  auto* rel = static_cast<rel_t*>(NewMapObject(2, schema));
  rel->count = static_cast<uint32_t>(members.size());
  rel->members = static_cast<rel_member_t*>(std::malloc(sizeof(rel_member_t) * members.size()));
  uint32_t i = 0;
  for (auto [obj, role] : members) {
    rel->members[i].obj = obj;
    rel->members[i].role = role;
    ++i;
  }
  return rel;
}

// Writes the minimum corner and then the maximum, as in "10,20 30,50".
std::string Box(const Bounds2Ci& b) {
  return std::to_string(b.b[0].x) + "," + std::to_string(b.b[0].y) + " " + std::to_string(b.b[1].x) + "," +
         std::to_string(b.b[1].y);
}

TEST_F(MapObjectsTest, NewObjectsBelongToTheBaseSourceOfTheirKind) {
  for (int kind = 0; kind < 3; ++kind) {
    map_obj_t* obj = NewMapObject(kind, schema_);
    ASSERT_NE(obj, nullptr);
    // The sources of the three kinds have ids equal to the kind number.
    EXPECT_EQ(obj->features->ds, kind);
    EXPECT_EQ(MapObjectKind(obj), kind);
    EXPECT_EQ(obj->features->count, 0);
    DeleteMapObject(obj, false);
  }
  // Kinds outside 0 to 2 give null and no object.
  EXPECT_EQ(NewMapObject(3, schema_), nullptr);
  EXPECT_EQ(NewMapObject(-1, schema_), nullptr);
}

TEST_F(MapObjectsTest, BoundsAndCentresOfHandBuiltObjects) {
  auto* poi = static_cast<poi_t*>(NewMapObject(0, schema_));
  poi->pt = {70, 80};
  way_t* single = SinglePathWay(schema_, {{10, 40}, {30, 20}, {20, 50}});
  way_t* multi = MultiPathWay(schema_);
  way_t* empty = SinglePathWay(schema_, {});
  rel_t* rel = Relation(schema_, {{poi, 1}, {single, 2}, {empty, 0}});

  EXPECT_EQ(Box(GetMapObjectBounds(poi, nullptr)), "70,80 70,80");
  EXPECT_EQ(Box(GetMapObjectBounds(single, nullptr)), "10,20 30,50");
  EXPECT_EQ(Box(GetMapObjectBounds(multi, nullptr)), "100,50 600,200");
  // An empty way has an inverted box, the largest value as minimum and 0 as maximum. Merging it by
  // minimum and maximum changes nothing.
  EXPECT_EQ(Box(GetMapObjectBounds(empty, nullptr)), "4294967295,4294967295 0,0");
  // The point at 70,80 and the way from 10,20 to 30,50 make 10,20 to 70,80. The empty way adds
  // nothing, thanks to its inverted box.
  EXPECT_EQ(Box(GetMapObjectBounds(rel, nullptr)), "10,20 70,80");

  Vec2Ci c = GetMapObjectCenter(empty, nullptr);
  // Halfway between 4294967295 and 0, rounded down.
  EXPECT_EQ(c.x, 2147483647u);
  EXPECT_EQ(c.y, 2147483647u);
  c = GetMapObjectCenter(single, nullptr);
  // (10 + 30) / 2 is 20 and (20 + 50) / 2 is 35. The centre is that of the box, not the mean of
  // the points.
  EXPECT_EQ(c.x, 20u);
  EXPECT_EQ(c.y, 35u);
  c = GetMapObjectCenter(poi, nullptr);
  EXPECT_EQ(c.x, 70u);

  // With a tile, a way's packed bounds are used.
  tile_descriptor_t tile{14, 8710, 10400};
  // Coordinates span 32 bits for the whole world, so at zoom 14 a tile is 2^18 units wide and its
  // corner is its number shifted by 32 - 14 = 18.
  way_t* placed = SinglePathWay(schema_, {{8710u << 18, 10400u << 18}, {(8710u << 18) + 1000, (10400u << 18) + 3000}});
  uint64_t packed = PackWayBounds(placed, tile);
  EXPECT_EQ(placed->bounds, packed);
  Bounds2Ci unpacked = GetMapObjectBounds(placed, &tile);
  EXPECT_EQ(Box(unpacked), Box(UnpackTileBounds(tile, packed)));
  // Packing may lose precision but only outwards: the unpacked box must still cover the way, or a
  // visible way could be culled.
  EXPECT_LE(unpacked.b[0].x, 8710u << 18);
  EXPECT_GE(unpacked.b[1].y, (10400u << 18) + 3000);

  // Deleting with true takes the members along, which are poi, single and empty. They must not be
  // deleted again below.
  DeleteMapObject(rel, true);
  DeleteMapObject(multi, false);
  DeleteMapObject(placed, false);
}

TEST_F(MapObjectsTest, RelationsThatContainThemselvesDoNotRecurseForever) {
  auto* poi = static_cast<poi_t*>(NewMapObject(0, schema_));
  poi->pt = {5, 6};
  // The second slot waits for b, which cannot exist before a.
  rel_t* a = Relation(schema_, {{poi, 0}, {nullptr, 0}});
  rel_t* b = Relation(schema_, {{a, 0}});
  a->members[1].obj = b;  // a holds b holds a
  // Going round the circle adds nothing, so the box is that of the point alone.
  EXPECT_EQ(Box(GetMapObjectBounds(a, nullptr)), "5,6 5,6");
  map_obj_t* copy = CopyMapObject(a, true);
  ASSERT_NE(copy, nullptr);
  // The copy is a tree: a' holds poi' and b', and b' leaves out the member that closes the circle.
  auto* ra = static_cast<rel_t*>(copy);
  ASSERT_EQ(ra->count, 2u);
  // The copied b is still there but has no members.
  EXPECT_EQ(static_cast<rel_t*>(+ra->members[1].obj)->count, 0u);
  // The copy has no circle and shares nothing with the original, so it can be deleted together
  // with its members. The originals point at each other and are deleted one by one, each without
  // its members.
  DeleteMapObject(copy, true);
  DeleteMapObject(a, false);
  DeleteMapObject(b, false);
  DeleteMapObject(poi, false);
}

TEST_F(MapObjectsTest, EqualityComparesShapeAndTagsNotCoordinates) {
  way_t* a = SinglePathWay(schema_, {{1, 1}, {2, 2}, {3, 3}});
  way_t* b = SinglePathWay(schema_, {{9, 9}, {8, 8}, {7, 7}});
  way_t* c = SinglePathWay(schema_, {{1, 1}, {2, 2}});
  // All three get the same tag, so at first only the number of points can tell them apart.
  for (way_t* w : {a, b, c}) AddTag(w, kNameKeyId, "Elm");
  EXPECT_TRUE(MapObjectsEqual(a, b));
  EXPECT_FALSE(MapObjectsEqual(a, c));

  // A single path equals a path list with one outer path of the same point count.
  auto* listed = static_cast<way_t*>(NewMapObject(1, schema_));
  auto* outer = static_cast<path_t*>(std::malloc(sizeof(path_t)));
  outer[0] = MakePath({{4, 4}, {5, 5}, {6, 6}});
  SetWayPathLists(listed, outer, 1, nullptr, 0);
  AddTag(listed, kNameKeyId, "Elm");
  EXPECT_EQ(listed->layout, 1u);
  EXPECT_TRUE(MapObjectsEqual(a, listed));

  // The shape is unchanged, so the extra tag alone makes the two differ.
  AddTag(b, kLevelKeyId, "2");
  EXPECT_FALSE(MapObjectsEqual(a, b));

  auto* p = static_cast<poi_t*>(NewMapObject(0, schema_));
  auto* q = static_cast<poi_t*>(NewMapObject(0, schema_));
  // Points are compared by position, unlike ways, whose coordinates do not count.
  p->pt = q->pt = {3, 4};
  EXPECT_TRUE(MapObjectsEqual(p, q));
  q->pt.y = 5;
  EXPECT_FALSE(MapObjectsEqual(p, q));
  EXPECT_FALSE(MapObjectsEqual(p, a));
  for (map_obj_t* o : std::initializer_list<map_obj_t*>{a, b, c, listed, p, q}) DeleteMapObject(o, false);
}

TEST_F(MapObjectsTest, CopiesOwnTheirGeometryAndTags) {
  way_t* multi = MultiPathWay(schema_);
  // An arbitrary value that does not fit the paths, so the copy can only have it by taking it over
  // and not by working it out again.
  multi->bounds = 0x0102030405060708;
  AddTag(multi, kNameKeyId, "Ring");
  auto* copy = static_cast<way_t*>(CopyMapObject(multi, false));
  ASSERT_NE(copy, nullptr);
  EXPECT_TRUE(MapObjectsEqual(multi, copy));
  EXPECT_EQ(copy->bounds, multi->bounds);
  ASSERT_TRUE(WayHasPathLists(copy));
  // The list of paths and the points of each path must both be new memory. A copy of the outer
  // level alone would pass this line and fail the next.
  EXPECT_NE(WayOuterPaths(copy), WayOuterPaths(multi));
  EXPECT_NE(WayOuterPaths(copy)[1].points, WayOuterPaths(multi)[1].points);
  EXPECT_EQ(WayOuterPaths(copy)[1].points[1].x, 600u);
  EXPECT_EQ(WayInnerPaths(copy)[0].points[1].y, 9999u);
  EXPECT_EQ(Box(GetMapObjectBounds(copy, nullptr)), Box(GetMapObjectBounds(multi, nullptr)));
  // Both are deleted, so any array they shared would be freed twice.
  DeleteMapObject(multi, false);
  DeleteMapObject(copy, false);

  way_t* empty = SinglePathWay(schema_, {});
  auto* emptyCopy = static_cast<way_t*>(CopyMapObject(empty, false));
  EXPECT_EQ(emptyCopy->path.points, nullptr);
  EXPECT_EQ(emptyCopy->layout, 0u);
  DeleteMapObject(empty, false);
  DeleteMapObject(emptyCopy, false);

  auto* poi = static_cast<poi_t*>(NewMapObject(0, schema_));
  poi->pt = {1, 2};
  rel_t* rel = Relation(schema_, {{poi, 7}});
  auto* shallow = static_cast<rel_t*>(CopyMapObject(rel, false));
  auto* deep = static_cast<rel_t*>(CopyMapObject(rel, true));
  EXPECT_EQ(+shallow->members[0].obj, static_cast<map_obj_t*>(poi));
  // The deep copy has a point of its own, equal to the first one, while the shallow copy still
  // refers to the original.
  EXPECT_NE(+deep->members[0].obj, static_cast<map_obj_t*>(poi));
  EXPECT_EQ(+deep->members[0].role, 7);
  EXPECT_TRUE(MapObjectsEqual(deep->members[0].obj, poi));
  // The shallow copy goes without its member, which still belongs to rel. The deep copy takes its
  // own member along, and rel frees the original point last.
  DeleteMapObject(shallow, false);
  DeleteMapObject(deep, true);
  DeleteMapObject(rel, true);
}

// Passes objects by the kind it is called with and ignores both the object and its role.
class RoleFilter : public Filter {
 public:
  explicit RoleFilter(int kind) : kind_(kind) {}
  bool Match(const map_obj_t*, uint8_t kind) const override { return kind == kind_; }

 private:
  int kind_;
};

TEST_F(MapObjectsTest, RelationMembersByRoleAndFilter) {
  auto* poi = static_cast<poi_t*>(NewMapObject(0, schema_));
  way_t* way = SinglePathWay(schema_, {{1, 1}});
  rel_t* rel = Relation(schema_, {{poi, 1}, {way, 2}, {poi, 2}});
  // Role 0 means any role. The point is listed twice, so three entries come back and repeats are
  // not merged.
  EXPECT_EQ(GetRelationMembers(rel, nullptr, 0).size(), 3u);
  // The result keeps the order of the members: the way stands before the point's second entry.
  EXPECT_EQ(GetRelationMembers(rel, nullptr, 2), (std::vector<map_obj_t*>{way, poi}));
  RefPtr<Filter> waysOnly(new RoleFilter(1));
  EXPECT_EQ(GetRelationMembers(rel, waysOnly.get(), 0), (std::vector<map_obj_t*>{way}));
  // The point is in the relation twice, so the relation is deleted without members and each object
  // once by hand.
  DeleteMapObject(rel, false);
  DeleteMapObject(way, false);
  DeleteMapObject(poi, false);
}

TEST_F(MapObjectsTest, IdentityRoundTrip) {
  const data_source_t* streets = find_or_register_ds("objects_test_street", 1);
  ASSERT_NE(streets, nullptr);
  way_t* way = SinglePathWay(schema_, {{1, 2}, {3, 4}});
  way->features->ds = streets->id;
  AddTag(way, kHighwayKeyId, "footway");
  AddTag(way, kLevelKeyId, "-2");
  AddTag(way, kNameKeyId, "Rue de la Paix");
  AddTag(way, kArticleKeyId, "a long article");
  feature_t unnamed{};
  unnamed.key = 77;  // not in the schema: left out
  FeatureSet::AddTag(way->features, unnamed);

  // The old text must be replaced and not added to.
  std::string id = "stale text";
  ASSERT_TRUE(FormatMapObjectId(way, &id));
  // The fields are the leading 4, the schema, the kind, the data source, the number of tags and
  // then a name and a value for each. The set holds five tags but the count is 4, since key 77 has
  // no name to write. The aux value is written as 0 in place of its text.
  EXPECT_EQ(id, "4|osm|way|objects_test_street|4|highway|footway|level|-2|name|Rue de la Paix|article|0");
  map_obj_t* parsed = ParseMapObjectId(id.c_str());
  ASSERT_NE(parsed, nullptr);
  EXPECT_EQ(parsed->features->ds, streets->id);
  EXPECT_EQ(MapObjectKind(parsed), 1);
  // No geometry travels, and the aux value comes back without data; the tags do.
  EXPECT_EQ(static_cast<way_t*>(parsed)->path.count, 0u);
  std::string again;
  ASSERT_TRUE(FormatMapObjectId(parsed, &again));
  // Writing the parsed object gives the same text again, so an identity can pass through any
  // number of round trips.
  EXPECT_EQ(again, id);
  // Equal tags apart from the unnamed one; the parsed aux value has no record, which
  // compares equal.
  FeatureSet::Clear(way->features);
  AddTag(way, kHighwayKeyId, "footway");
  AddTag(way, kLevelKeyId, "-2");
  AddTag(way, kNameKeyId, "Rue de la Paix");
  AddTag(way, kArticleKeyId, "a long article");
  EXPECT_TRUE(FeatureSet::Equals(parsed->features, way->features));
  DeleteMapObject(parsed, false);
  DeleteMapObject(way, false);
}

TEST_F(MapObjectsTest, IdentitiesOfTheExamplesParse) {
  map_obj_t* poi = ParseMapObjectId("4|osm|poi|poi|0");
  ASSERT_NE(poi, nullptr);
  EXPECT_EQ(poi->features->ds, 0);
  EXPECT_EQ(poi->features->count, 0);
  DeleteMapObject(poi, false);

  map_obj_t* upper = ParseMapObjectId("4|osm|POI|poi|0");
  ASSERT_NE(upper, nullptr);
  // Kind names are read without regard to case.
  EXPECT_EQ(MapObjectKind(upper), 0);
  DeleteMapObject(upper, false);

  // The older form: the kind first, the "osm" schema implied.
  map_obj_t* old = ParseMapObjectId("1|way|1|name|Old Road");
  ASSERT_NE(old, nullptr);
  // In this form the leading 1 is the kind, "way" is the data source and the next 1 is the number
  // of tags.
  EXPECT_EQ(MapObjectKind(old), 1);
  EXPECT_EQ(FeatureSetSchema(old->features), schema_);
  EXPECT_STREQ(old->features->tags[0].value.str, "Old Road");
  DeleteMapObject(old, false);

  // Tags come back sorted whatever the text's order, and a repeated key keeps its first value.
  map_obj_t* sorted = ParseMapObjectId("4|osm|poi|poi|3|name|B|level|3|name|C");
  ASSERT_NE(sorted, nullptr);
  // Three tags in the text become two, because the second name is dropped.
  ASSERT_EQ(sorted->features->count, 2);
  EXPECT_EQ(+sorted->features->tags[0].key, kLevelKeyId);
  EXPECT_STREQ(sorted->features->tags[1].value.str, "B");
  DeleteMapObject(sorted, false);

  // A new source name is registered with the parsed kind.
  map_obj_t* fresh = ParseMapObjectId("4|osm|rel|objects_test_routes|0");
  ASSERT_NE(fresh, nullptr);
  // The lookup registers nothing itself, so finding the source shows that parsing added it.
  const data_source_t* routes = find_ds("objects_test_routes");
  ASSERT_NE(routes, nullptr);
  EXPECT_EQ(routes->kind, 2);
  EXPECT_EQ(fresh->features->ds, routes->id);
  DeleteMapObject(fresh, false);
}

TEST_F(MapObjectsTest, MalformedIdentitiesAreRefusedAndRegisterNothing) {
  // Several texts below name a source that does not exist. Were it registered before the rest of
  // the text is checked, the count would rise.
  unsigned before = ds_count();
  const char* bad[] = {
      "",
      "x|osm|poi|poi|0",
      "4",
      "4|osm",
      "4|osm|poi",      // no data source
      "4|osm|poi|poi",  // no tag count
      "4|osm|poi|poi|z",
      "4|osm|poi|poi|2|name|A|level",  // a missing tag field
      "4|osm|poi|poi|1|name",
      "4|nosuchset|poi|poi|0",
      "4|osm|node|objects_test_never|0",  // unknown kind name
      "4|osm||objects_test_never|0",
      "7|objects_test_never|0",  // older form with no such kind
      "-1|objects_test_never|0",
      "4|osm|way|poi|0",  // "poi" is a point source: never a way
      "4|osm|poi|poi|1|nosuchkey|1",
  };
  for (const char* text : bad) {
    SCOPED_TRACE(text);
    map_obj_t* obj = ParseMapObjectId(text);
    // An EXPECT keeps the loop going, so one run reports each text that is wrongly accepted, and
    // the object is then freed.
    EXPECT_EQ(obj, nullptr);
    DeleteMapObject(obj, false);
  }
  EXPECT_EQ(ParseMapObjectId(nullptr), nullptr);
  EXPECT_EQ(ds_count(), before);
}

TEST_F(MapObjectsTest, FormatNeedsASchemaAndLeavesOutUnnamedEnumValues) {
  auto* poi = static_cast<poi_t*>(NewMapObject(0, schema_));
  feature_t tag{};
  tag.key = kHighwayKeyId;
  // The highway table names codes 1 and 2 only. The tag is left out of both the text and the
  // count, and the identity is still valid.
  tag.value.code = 99;  // no name
  FeatureSet::AddTag(poi->features, tag);
  std::string id;
  ASSERT_TRUE(FormatMapObjectId(poi, &id));
  EXPECT_EQ(id, "4|osm|poi|poi|0");
  DeleteMapObject(poi, false);

  map_obj_t* orphan = NewMapObject(0, nullptr);
  // Without a schema neither the set nor its keys can be named, so there is no identity to write.
  EXPECT_FALSE(FormatMapObjectId(orphan, &id));
  DeleteMapObject(orphan, false);
}

MetadataSet* Colored() {
  static MetadataSet* set = [] {
    auto* s = new MetadataSet("objects_test_colored");
    s->AddKey(Key(kLevelKeyId, "level", kKeyTypeInteger));
    s->AddKey(Key(9, "color", kKeyTypeString));
    return s;
  }();
  return set;
}

// An object whose only tag is the integer level chosen so that its hash lands on a row.
map_obj_t* ObjectOnKeywordRow(size_t row) {
  // Tries levels from 0 upwards and deletes each object that misses. These objects have no colour
  // tag, so their colour comes from the hash. The loop has no upper limit and relies on some level
  // reaching the row.
  for (int level = 0;; ++level) {
    map_obj_t* obj = NewMapObject(0, Colored());
    AddTag(obj, kLevelKeyId, std::to_string(level).c_str());
    if (FeatureSet::Hash(obj->features) % Color::KeywordCount() == row) return obj;
    DeleteMapObject(obj, false);
  }
}

TEST_F(MapObjectsTest, ColourFromTheTagOrFromTheHash) {
  // The rows used below belong to a table of exactly this length, because the row is the hash
  // modulo the count. Row 163 is the last and 164 is already outside.
  ASSERT_EQ(Color::KeywordCount(), 164u);
  EXPECT_FALSE(Color::Keyword(164).valid());
  map_obj_t* tagged = NewMapObject(0, Colored());
  AddTag(tagged, 9, "#ff8000");
  Color c = GetMapObjectColor(tagged);
  EXPECT_TRUE(c.valid());
  EXPECT_EQ(c.ToHexString(), "#ff8000");
  DeleteMapObject(tagged, false);

  map_obj_t* badText = NewMapObject(0, Colored());
  AddTag(badText, 9, "not a colour");
  // A colour tag that cannot be read gives an invalid colour, and the hash is not used in its
  // place.
  EXPECT_FALSE(GetMapObjectColor(badText).valid());
  DeleteMapObject(badText, false);

  // Row 3 is white, which gives way to row 4, maroon; row 163 is transparent.
  map_obj_t* white = ObjectOnKeywordRow(3);
  c = GetMapObjectColor(white);
  EXPECT_EQ(c.ToHexString(), "#800000");
  DeleteMapObject(white, false);
  map_obj_t* transparent = ObjectOnKeywordRow(163);
  c = GetMapObjectColor(transparent);
  // Transparent is a real colour with an alpha of 0, so it must stay distinct from the invalid
  // one.
  EXPECT_TRUE(c.valid());
  EXPECT_EQ(c.a, 0.0f);
  DeleteMapObject(transparent, false);
}

TEST_F(MapObjectsTest, ASchemaWithoutColourIsReportedOnce) {
  map_obj_t* obj = NewMapObject(0, new MetadataSet("objects_test_colourless"));
  // Both calls fall inside the capture, and the text must equal a single line, so the second call
  // has to be silent.
  testing::internal::CaptureStdout();
  Color first = GetMapObjectColor(obj);
  Color second = GetMapObjectColor(obj);
  std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_FALSE(first.valid());
  EXPECT_EQ(first.r + first.g + first.b + first.a, 0.0f);
  EXPECT_FALSE(second.valid());
  EXPECT_EQ(printed, "WARNING: Metadata set doesn't define a [color] tag!\n");
  DeleteMapObject(obj, false);
}

}  // namespace
