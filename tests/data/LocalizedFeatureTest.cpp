#include "data/LocalizedFeature.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "data/Director.h"
#include "data/MapLanguageKeyTable.h"
#include "data/MapObjects.h"
#include "data/MetadataSet.h"

namespace {

enum : uint16_t { kName = 1, kNameDe = 2, kNameEn = 3, kIntName = 4, kLevel = 5 };

std::unique_ptr<MetadataKey> Key(uint16_t id, const char* name, int type) {
  auto key = std::make_unique<MetadataKey>();
  key->id = id;
  key->names = {name};
  key->type = type;
  return key;
}

MetadataSet* Schema() {
  static MetadataSet* schema = [] {
    auto* set = new MetadataSet("localized-feature-test");
    set->AddKey(Key(kName, "name", kKeyTypeString));
    set->AddKey(Key(kNameDe, "name:de", kKeyTypeString));
    set->AddKey(Key(kNameEn, "name:en", kKeyTypeString));
    set->AddKey(Key(kIntName, "int_name", kKeyTypeString));
    set->AddKey(Key(kLevel, "level", kKeyTypeInteger));
    return set;
  }();
  return schema;
}

class LocalizedFeatureTest : public testing::Test {
 protected:
  void SetUp() override {
    director_init();
    MapLanguageKeyTable().clear();
  }
  void TearDown() override {
    MapLanguageKeyTable().clear();
    for (map_obj_t* obj : objects_) DeleteMapObject(obj, false);
  }
  map_obj_t* Object(std::vector<std::pair<uint16_t, const char*>> tags) {
    map_obj_t* obj = NewMapObject(0, Schema());
    for (auto [key, text] : tags) {
      feature_t tag;
      MakeFeature(&tag, Schema(), key, text);
      FeatureSet::AddTag(obj->features, tag);
      ReleaseFeatureValue(&tag, Schema());
    }
    objects_.push_back(obj);
    return obj;
  }
  std::vector<map_obj_t*> objects_;
};

TEST_F(LocalizedFeatureTest, NoTagsAndNoAlternatives) {
  map_obj_t* bare = Object({});
  EXPECT_EQ(FindLocalizedFeature(bare, kName), nullptr);
  EXPECT_EQ(FindLocalizedFeatureValue(bare, kName), nullptr);
  EXPECT_STREQ(GetLocalizedFeatureText(bare, kName), "");
  EXPECT_STREQ(GetLocalizedFeatureText(nullptr, kName), "");

  map_obj_t* named = Object({{kName, "Wien"}, {kNameEn, "Vienna"}});
  const feature_t* tag = FindLocalizedFeature(named, kName);
  ASSERT_NE(tag, nullptr);
  uint16_t key;
  std::memcpy(&key, &tag->key, sizeof key);
  EXPECT_EQ(key, kName);
  EXPECT_STREQ(static_cast<const char*>(FindLocalizedFeatureValue(named, kName)), "Wien");
  EXPECT_STREQ(GetLocalizedFeatureText(named, kNameEn), "Vienna");
  // Looking a key up does not add an entry for it.
  EXPECT_TRUE(MapLanguageKeyTable().empty());
}

TEST_F(LocalizedFeatureTest, AlternativesInListOrder) {
  map_obj_t* nameAndEnglish = Object({{kName, "Wien"}, {kNameEn, "Vienna"}});
  map_obj_t* german = Object({{kName, "Wien"}, {kNameDe, "Wien (de)"}, {kNameEn, "Vienna"}});
  map_obj_t* englishOnly = Object({{kNameEn, "Vienna"}, {kLevel, "3"}});
  struct Row {
    std::vector<uint16_t> alternatives;
    map_obj_t* object;
    const char* expected;
  } rows[] = {
      // German primary, "name:en" secondary: name:de, name:en, int_name, name.
      {{kNameDe, kNameEn, kIntName, kName}, nameAndEnglish, "Vienna"},
      {{kNameDe, kNameEn, kIntName, kName}, german, "Wien (de)"},
      // German primary, "name" secondary: name:de, name, name:en.
      {{kNameDe, kName, kNameEn}, nameAndEnglish, "Wien"},
      {{kNameDe, kName, kNameEn}, englishOnly, "Vienna"},
      // The key itself counts only when listed.
      {{kNameDe}, nameAndEnglish, ""},
  };
  for (const Row& row : rows) {
    MapLanguageKeyTable()[kName] = row.alternatives;
    EXPECT_STREQ(GetLocalizedFeatureText(row.object, kName), row.expected);
    EXPECT_EQ(FindLocalizedFeature(row.object, kName) != nullptr, *row.expected != 0);
  }
  // Other keys keep their own tags.
  EXPECT_EQ(reinterpret_cast<intptr_t>(FindLocalizedFeatureValue(englishOnly, kLevel)), 3);
}

}  // namespace
