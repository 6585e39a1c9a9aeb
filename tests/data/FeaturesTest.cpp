/*
 * Checks feature sets: sorted lists of tags whose values take their form (enum code, integer,
 * string or aux record) from the key's type in a schema. Text goes through MakeFeature() into a
 * loose tag, AddTag() puts it into a set, and the loose tag is released afterwards. The tests then
 * look at order, hashing, equality, copying and clearing, and at what keeps strings, aux bytes and
 * the schema alive.
 */
#include "data/Features.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "data/MetadataSet.h"

namespace {

// The ids rise in the order written, and sets are sorted by id, so the expected key lists follow
// from these numbers. kUnknownKey is not in the schema.
enum : uint16_t { kEnumKey = 3, kIntKey = 5, kNameKey = 7, kNoteKey = 19, kArticleKey = 40, kUnknownKey = 99 };

// A small schema: highway (enum), level (integer), name (string), note (string),
// article (aux).
MetadataSet* Schema(const char* name) {
  auto* set = new MetadataSet(name);
  auto add = [set](uint16_t id, const char* n, int type) {
    auto key = std::make_unique<MetadataKey>();
    key->id = id;
    key->names = {n};
    key->type = type;
    if (type == kKeyTypeEnum) {
      // The enum key's table knows one value, "primary" with code 2, so other text becomes code 0.
      key->values = std::make_unique<MetadataKeyTable>();
      auto v = std::make_unique<MetadataKey>();
      v->id = 2;
      v->names = {"primary"};
      key->values->Add(std::move(v));
    }
    set->AddKey(std::move(key));
  };
  add(kEnumKey, "highway", kKeyTypeEnum);
  add(kIntKey, "level", kKeyTypeInteger);
  add(kNameKey, "name", kKeyTypeString);
  add(kNoteKey, "note", kKeyTypeString);
  add(kArticleKey, "article", kKeyTypeAux);
  return set;
}

MetadataSet* TheSchema() {
  // Built once and then shared. Another set under the same name would replace it in the registry,
  // and feature sets made on two schema objects do not compare equal.
  static MetadataSet* schema = Schema("features_test");
  return schema;
}

// Adds a tag made from text and gives back what MakeFeature made.
void Add(feature_set_t* set, uint16_t key, const char* text) {
  feature_t tag;
  MakeFeature(&tag, FeatureSetSchema(set), key, text);
  EXPECT_TRUE(FeatureSet::AddTag(set, tag));
  // The set holds its own copy of the value by now, so the loose one has to be released here. The
  // schema is passed along because the key's type decides what there is to free.
  ReleaseFeatureValue(&tag, FeatureSetSchema(set));
}

std::string Keys(const feature_set_t* set) {
  std::string s;
  for (unsigned i = 0; i < set->count; ++i) s += std::to_string(set->tags[i].key) + " ";
  return s;
}

TEST(FeaturesTest, MakeFeatureBuildsValuesByKeyType) {
  MetadataSet* schema = TheSchema();
  feature_t tag;
  // The unary plus makes a temporary copy of the field. The test macros take their operands by
  // reference, and this way they refer to the copy instead of the field itself.
  EXPECT_EQ(+MakeFeature(&tag, schema, kEnumKey, "primary")->value.code, 2u);
  EXPECT_EQ(+MakeFeature(&tag, schema, kEnumKey, "unknown")->value.code, 0u);
  // Leading blanks are skipped and reading stops at the first character that is no digit, so this
  // gives -42. Without a digit at the start, as in "x1", the value is 0.
  EXPECT_EQ(+MakeFeature(&tag, schema, kIntKey, "  -42m")->value.i, -42);
  EXPECT_EQ(+MakeFeature(&tag, schema, kIntKey, "x1")->value.i, 0);
  MakeFeature(&tag, schema, kNameKey, "Main Street");
  EXPECT_STREQ(tag.value.str, "Main Street");
  ReleaseFeatureValue(&tag, schema);
  MakeFeature(&tag, schema, kArticleKey, "long text");
  ASSERT_NE(+tag.value.aux, nullptr);
  EXPECT_EQ(tag.value.aux->offset, 0u);
  // Nine characters and the terminating zero.
  EXPECT_EQ(tag.value.aux->size, 10u);
  EXPECT_STREQ(tag.value.aux->data, "long text");
  ReleaseFeatureValue(&tag, schema);
  // A marker pattern: for a key the schema does not know, MakeFeature() sets the key and leaves
  // the value bits untouched.
  tag.value.bits = 0x1122334455667788;
  EXPECT_EQ(+MakeFeature(&tag, schema, kUnknownKey, "7")->key, +kUnknownKey);
  EXPECT_EQ(+tag.value.bits, 0x1122334455667788u);
}

TEST(FeaturesTest, AddTagSortsAndKeepsTheEarlierValue) {
  feature_set_t* set = NewFeatureSet(TheSchema());
  Add(set, kArticleKey, "a");
  Add(set, kNameKey, "first");
  Add(set, kNoteKey, "n");
  EXPECT_EQ(Keys(set), "7 19 40 ");
  Add(set, kNameKey, "second");
  EXPECT_EQ(set->count, 3);
  EXPECT_STREQ(set->tags[0].value.str, "first");
  DeleteFeatureSet(set);
}

TEST(FeaturesTest, AddTagRefusesThe256thTag) {
  feature_set_t* set = NewFeatureSet(TheSchema());
  feature_t tag{};
  // Keys 1000 to 1254 make 255 tags, the most a set accepts. The next new key is refused and the
  // count stays.
  for (unsigned key = 1000; key < 1255; ++key) {
    tag.key = static_cast<uint16_t>(key);
    ASSERT_TRUE(FeatureSet::AddTag(set, tag));
  }
  EXPECT_EQ(set->count, 255);
  tag.key = 2000;
  EXPECT_FALSE(FeatureSet::AddTag(set, tag));
  EXPECT_EQ(set->count, 255);
  DeleteFeatureSet(set);
}

TEST(FeaturesTest, HashOfTheExamplesAndOfStrings) {
  feature_set_t* set = NewFeatureSet(TheSchema());
  EXPECT_EQ(FeatureSet::Hash(set), 0u);
  Add(set, kIntKey, "3");
  EXPECT_EQ(FeatureSet::Hash(set), 7073u);  // 1 + 1301 * 5 + 189 * 3
  // Bytes 0b 30 55, whose FarmHash64 the reference implementation gives as 373a2b2a12e0c581.
  Add(set, kNameKey,
      "\x0b"
      "0U");
  // Starts from the tag count, 2. The multipliers grow with the tag's position, 1 for the level
  // key and 2 for the name key, and the string adds the low 32 bits of its FarmHash64. The sum is
  // taken in 32-bit unsigned arithmetic.
  uint32_t expected = 2 + 1301u * 1 * 5 + 189u * 1 * 3 + 1301u * 2 * 7 + 0x12e0c581u;
  EXPECT_EQ(FeatureSet::Hash(set), expected);
  DeleteFeatureSet(set);
}

TEST(FeaturesTest, EqualsComparesValuesNotDataSourcesOrAuxBytes) {
  MetadataSet* schema = TheSchema();
  feature_set_t* a = NewFeatureSet(schema);
  feature_set_t* b = NewFeatureSet(schema);
  for (feature_set_t* s : {a, b}) {
    Add(s, kEnumKey, "primary");
    Add(s, kNameKey, "Main");
    Add(s, kArticleKey, s == a ? "one text" : "two text");
  }
  b->ds = 2;
  EXPECT_TRUE(FeatureSet::Equals(a, b));  // aux: same offset and size, other bytes
  EXPECT_TRUE(FeatureSet::Equals(a, a));

  feature_set_t* c = CopyFeatureSet(a);
  // Clearing the copy leaves a usable set on the same schema, so it can be refilled with tags that
  // differ from a's in the case of one letter.
  FeatureSet::Clear(c);
  Add(c, kEnumKey, "primary");
  Add(c, kNameKey, "main");
  Add(c, kArticleKey, "one text");
  EXPECT_FALSE(FeatureSet::Equals(a, c));  // strings are case-sensitive

  // Equal tags on another schema object are not equal.
  feature_set_t* d = NewFeatureSet(Schema("features_test_other"));
  Add(d, kEnumKey, "primary");
  Add(d, kNameKey, "Main");
  Add(d, kArticleKey, "one text");
  EXPECT_FALSE(FeatureSet::Equals(a, d));

  // Aux records with another size differ.
  feature_set_t* e = NewFeatureSet(schema);
  Add(e, kEnumKey, "primary");
  Add(e, kNameKey, "Main");
  Add(e, kArticleKey, "a longer text");
  EXPECT_FALSE(FeatureSet::Equals(a, e));
  for (feature_set_t* s : {a, b, c, d, e}) DeleteFeatureSet(s);
}

TEST(FeaturesTest, CopiesShareTileAuxBytesAndClearingLeavesThemInPlace) {
  MetadataSet* schema = TheSchema();
  // An aux record as a tile holds it: bytes in the tile's buffer.
  char tileBytes[] = "article text";
  feature_aux_t tileAux{100, sizeof tileBytes, tileBytes};
  feature_t tags[2];
  tags[0].key = kNameKey;
  tags[0].value.str = "Tile Name";
  tags[1].key = kArticleKey;
  tags[1].value.aux = &tileAux;
  // The cache and the set point at each other, so the set's address is filled in after both exist.
  // Both live on the stack, which is why only the copies are deleted at the end.
  symbolizer_set_t cache{{nullptr, nullptr}, nullptr, schema};
  feature_set_t tileSet{&cache, tags, 2, 7};
  cache.representative = &tileSet;

  feature_set_t* copy = CopyFeatureSet(&tileSet);
  feature_set_t* copy2 = CopyFeatureSet(copy);
  EXPECT_EQ(copy->ds, 7);
  EXPECT_TRUE(FeatureSet::Equals(copy, &tileSet));
  // A string is duplicated for the copy, while the aux record still points at the tile's bytes.
  // Those bytes must therefore outlive each copy.
  EXPECT_NE(+copy->tags[0].value.str, +tags[0].value.str);
  EXPECT_EQ(copy->tags[1].value.aux->data, tileBytes);
  EXPECT_EQ(copy2->tags[1].value.aux->offset, 100u);
  FeatureSet::Clear(copy);
  EXPECT_EQ(copy->count, 0);
  EXPECT_EQ(copy->tags, nullptr);
  EXPECT_EQ(copy->ds, 7);
  EXPECT_EQ(FeatureSetSchema(copy), schema);
  EXPECT_STREQ(copy2->tags[1].value.aux->data, "article text");
  DeleteFeatureSet(copy);
  DeleteFeatureSet(copy2);
}

TEST(FeaturesTest, PrivateAuxBytesLiveWithTheirSet) {
  feature_set_t* a = NewFeatureSet(TheSchema());
  Add(a, kArticleKey, "mine");
  feature_set_t* b = CopyFeatureSet(a);
  DeleteFeatureSet(a);
  EXPECT_STREQ(b->tags[0].value.aux->data, "mine");
  DeleteFeatureSet(b);
}

TEST(FeaturesTest, ClearEmptiesTheStyleCacheAndSortTagsSorts) {
  feature_set_t* set = NewFeatureSet(TheSchema());
  EXPECT_EQ(set->cache->representative, set);
  Add(set, kNameKey, "x");
  // Just a non-null value to see Clear() reset it; the test does not follow the pointer.
  set->cache->symbolizers[0] = reinterpret_cast<const symbolizer_t*>(set);
  FeatureSet::Clear(set);
  EXPECT_EQ(set->cache->symbolizers[0], nullptr);
  feature_t tags[3];
  tags[0].key = 40;
  tags[1].key = 7;
  tags[2].key = 19;
  // The string and aux keys keep pointers in these bits, so they are zeroed to give
  // DeleteFeatureSet() no uninitialised pointer to release.
  for (feature_t& t : tags) t.value.bits = 0;
  // Clear() left the set without a tag array, so nothing is lost by assigning one. Filling it by
  // hand goes round AddTag(), which would have sorted the tags already.
  set->tags = static_cast<feature_t*>(std::malloc(sizeof tags));
  std::memcpy(set->tags, tags, sizeof tags);
  set->count = 3;
  FeatureSet::SortTags(set);
  EXPECT_EQ(Keys(set), "7 19 40 ");
  DeleteFeatureSet(set);
}

TEST(FeaturesTest, SetsKeepTheirSchemaAliveAfterItIsReplaced) {
  MetadataSet* old = Schema("features_test_replaced");
  feature_set_t* set = NewFeatureSet(old);
  Add(set, kNameKey, "kept");
  Schema("features_test_replaced");  // the registry lets the old one go
  EXPECT_EQ(FeatureSetSchema(set)->GetKeyType(kNameKey), kKeyTypeString);
  DeleteFeatureSet(set);  // frees the string through the old schema, then the schema
}

}  // namespace
