/*
 * Exercises finding a map object's tag by key when a process-wide table may redirect that key to
 * an ordered list of alternative keys. Tests either set the table directly or have it filled from
 * a primary and a secondary map language, then compare what the lookups return. Because the table
 * outlives a test, the fixture empties it before and after each one; it also owns the objects
 * under test. The last test runs lookups on a second thread while the main thread keeps replacing
 * the table.
 */
#include "data/LocalizedFeature.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "data/MapLanguageKeyTable.h"
#include "tests/support/TestSchema.h"

namespace {

enum : uint16_t { kName = 1, kNameDe = 2, kNameEn = 3, kIntName = 4, kLevel = 5 };

MetadataSet* Schema() {
  static MetadataSet* schema =
      testsupport::MakeSchema("localized-feature-test", {{kName, "name", kKeyTypeString},
                                                         {kNameDe, "name:de", kKeyTypeString},
                                                         {kNameEn, "name:en", kKeyTypeString},
                                                         {kIntName, "int_name", kKeyTypeString},
                                                         {kLevel, "level", kKeyTypeInteger}});
  return schema;
}

class LocalizedFeatureTest : public testing::Test {
 protected:
  void SetUp() override { SetMapLanguageKeyTable({}); }
  void TearDown() override { SetMapLanguageKeyTable({}); }
  map_obj_t* Object(const std::vector<std::pair<uint16_t, std::string>>& tags) {
    // The vector keeps the object alive for the whole test, so the raw pointer stays usable after
    // later calls.
    objects_.push_back(testsupport::TaggedObject(0, Schema(), tags));
    return objects_.back().get();
  }
  std::vector<testsupport::MapObjectPtr> objects_;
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
  EXPECT_TRUE(MapLanguageKeyTable()->empty());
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
    SetMapLanguageKeyTable({{kName, row.alternatives}});
    EXPECT_STREQ(GetLocalizedFeatureText(row.object, kName), row.expected);
    // Empty text and a null tag must go together: the last row expects "" and therefore no tag
    // either.
    EXPECT_EQ(FindLocalizedFeature(row.object, kName) != nullptr, *row.expected != 0);
  }
  // Other keys keep their own tags.
  EXPECT_EQ(reinterpret_cast<intptr_t>(FindLocalizedFeatureValue(englishOnly, kLevel)), 3);
}

TEST_F(LocalizedFeatureTest, ActivatingMapLanguagesFillsTheNameEntry) {
  struct Row {
    const char* primary;
    const char* secondary;
    std::vector<uint16_t> expected;
  } rows[] = {
      {"name:de", "name", {kNameDe, kName, kNameEn}},
      {"name:de", "name:en", {kNameDe, kNameEn, kIntName, kName}},
      {"name:xx", "name:de", {kNameDe, kNameEn, kName}},  // unknown keys are left out
      {"name", "name:en", {kName, kNameEn, kIntName}},
  };
  for (const Row& row : rows) {
    // Starting from an unrelated kLevel entry, a final size of 1 shows that activation replaces
    // the table instead of adding to it.
    SetMapLanguageKeyTable({{kLevel, {kName}}});
    ActivateMapLanguages(Schema(), row.primary, row.secondary);
    ASSERT_EQ(MapLanguageKeyTable()->size(), 1u);
    // Order matters and no key is repeated: "name" with "name:en" yields name, name:en, int_name,
    // without a second name at the end.
    EXPECT_EQ(MapLanguageKeyTable()->at(kName), row.expected) << row.primary << " " << row.secondary;
  }
  // Without a schema the table ends up empty; the last row's entry must not survive.
  ActivateMapLanguages(nullptr, "name:de", "name");
  EXPECT_TRUE(MapLanguageKeyTable()->empty());
}

// Labels are looked up on the tile queue while the main thread changes the map languages:
// each lookup sees either the old or the new alternatives, never a table being refilled.
TEST_F(LocalizedFeatureTest, LookupsWhileTheLanguagesChange) {
  map_obj_t* german = Object({{kName, "Wien"}, {kNameDe, "Wien (de)"}, {kNameEn, "Vienna"}});
  // Filled before the reader starts, since an empty table would make the lookup give plain "Wien",
  // which the reader counts as unexpected.
  ActivateMapLanguages(Schema(), "name:de", "name");
  std::atomic<bool> done{false};
  std::atomic<int> unexpected{0};
  std::thread reader([&] {
    while (!done.load()) {
      const std::string text = GetLocalizedFeatureText(german, kName);
      if (text != "Wien (de)" && text != "Vienna") unexpected.fetch_add(1);
    }
  });
  // Even rounds put name:en first and yield "Vienna"; odd rounds put name:de first and yield "Wien
  // (de)".
  for (int i = 0; i < 5000; ++i)
    ActivateMapLanguages(Schema(), i % 2 ? "name:de" : "name:en", i % 2 ? "name" : "name:de");
  // Must come before the join, or the reader's loop would never end.
  done.store(true);
  reader.join();
  EXPECT_EQ(unexpected.load(), 0);
}

}  // namespace
