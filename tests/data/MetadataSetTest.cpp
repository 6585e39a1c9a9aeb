/*
 * Builds MetadataSet objects by hand and checks lookup, replacement, inheritance, localized texts
 * and the registry of sets. Key and EnumKey make the keys, which AddKey or AddInheritedKey takes
 * over; FindKey and FindValue then turn words into ids, with 0 for not found. Constructing a set
 * registers it under its name, and the registry holds a reference, so the tests create sets with
 * plain new and never delete them. The registry is shared by the process, so tests use distinct
 * names or put a ScopedEmptyRegistry in place.
 */
#include "data/MetadataSet.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Leaves the value table null, even for the default enum type. EnumKey adds the table.
std::unique_ptr<MetadataKey> Key(uint16_t id, std::vector<std::string> names, int type = kKeyTypeEnum,
                                 int subtype = kKeySubtypeNone) {
  auto key = std::make_unique<MetadataKey>();
  key->id = id;
  key->names = std::move(names);
  key->type = type;
  key->subtype = subtype;
  return key;
}

// Values are MetadataKey objects too: the code is their id, and their type is kKeyTypeNone because
// a value has no type of its own.
std::unique_ptr<MetadataKey> EnumKey(uint16_t id, std::vector<std::string> names,
                                     std::vector<std::pair<uint16_t, std::string>> values) {
  auto key = Key(id, std::move(names));
  key->values = std::make_unique<MetadataKeyTable>();
  for (auto& [code, name] : values) key->values->Add(Key(code, {name}, kKeyTypeNone));
  return key;
}

TEST(MetadataSetTest, FindKeySkipsBlanksFoldsCaseAndStopsAtBlankOrSemicolon) {
  auto* set = new MetadataSet("metadata_test_find");
  set->AddKey(EnumKey(3, {"highway", "hw"}, {{1, "primary"}, {2, "residential"}}));
  set->AddKey(Key(9, {"name:*"}, kKeyTypeString));
  set->AddKey(Key(10, {"Upper"}, kKeyTypeString));
  // The two blanks are skipped, the capital is folded and reading ends at the semicolon, so the
  // word looked up is "highway".
  EXPECT_EQ(set->FindKey("  Highway;xyz"), 3);
  EXPECT_EQ(set->FindKey("hw trailing"), 3);
  EXPECT_EQ(set->FindKey("\tHW"), 3);
  EXPECT_EQ(set->FindKey(nullptr), 0);
  EXPECT_EQ(set->FindKey("   "), 0);
  // The whole word has to match; a stored name that is a prefix of it is not enough.
  EXPECT_EQ(set->FindKey("highways"), 0);
  // A stored wildcard answers the bare name only.
  EXPECT_EQ(set->FindKey("name"), 9);
  EXPECT_EQ(set->FindKey("name:en"), 0);
  // Stored names are compared as they are: an upper-case one is never found.
  EXPECT_EQ(set->FindKey("Upper"), 0);
  EXPECT_EQ(set->FindValue("Residential", 3), 2);
  EXPECT_EQ(set->FindValue("motorway", 3), 0);
  // Key 9 exists but has no value table, and key 77 does not exist. Both give 0, just like an
  // unknown word.
  EXPECT_EQ(set->FindValue("primary", 9), 0);
  EXPECT_EQ(set->FindValue("primary", 77), 0);
}

TEST(MetadataSetTest, LookupNamesAreCutAt255Characters) {
  auto* set = new MetadataSet("metadata_test_long");
  std::string name(255, 'a');
  set->AddKey(Key(4, {name}));
  // The word has 300 characters. Cut at 255 it is exactly the stored name. With 254 characters the
  // next lookup fails, so this is a cut and not a prefix match.
  EXPECT_EQ(set->FindKey((name + std::string(45, 'b')).c_str()), 4);
  EXPECT_EQ(set->FindKey(std::string(254, 'a').c_str()), 0);
}

TEST(MetadataSetTest, NamesTypesAndReplacement) {
  auto* set = new MetadataSet("metadata_test_names");
  set->AddKey(EnumKey(3, {"highway"}, {{1, "primary"}}));
  set->AddKey(Key(5, {"website", "url"}, kKeyTypeString, kKeySubtypeUrl));
  EXPECT_EQ(set->GetName(3, 0), "highway");
  // The second argument is the key whose value is meant, so this is value 1 of key 3. With 0
  // there, the first argument is a key id.
  EXPECT_EQ(set->GetName(1, 3), "primary");
  EXPECT_TRUE(set->GetName(0, 0).empty());
  // A missing name has a null data pointer as well as no length, so callers must not pass it on as
  // a C string.
  EXPECT_EQ(set->GetName(0, 0).data(), nullptr);
  EXPECT_TRUE(set->GetName(2, 3).empty());
  EXPECT_TRUE(set->GetName(7, 0).empty());
  EXPECT_EQ(set->GetKeyType(5), kKeyTypeString);
  EXPECT_EQ(set->GetKeySubtype(5), kKeySubtypeUrl);
  EXPECT_EQ(set->GetKeyType(6), kKeyTypeNone);
  EXPECT_EQ(set->GetKeySubtype(3), kKeySubtypeNone);
  // A key added under a used id replaces the earlier key entirely.
  set->AddKey(Key(5, {"phone"}, kKeyTypeInteger, kKeySubtypePhone));
  // The names of the replaced key go with it, aliases included.
  EXPECT_EQ(set->FindKey("website"), 0);
  EXPECT_EQ(set->FindKey("phone"), 5);
  EXPECT_EQ(set->GetKeyType(5), kKeyTypeInteger);
  EXPECT_EQ(set->GetKeySubtype(5), kKeySubtypePhone);
}

TEST(MetadataSetTest, InheritedKeysCopyTheBaseValuesAndLookUpUnderTheBaseName) {
  auto* set = new MetadataSet("metadata_test_inherit");
  set->AddKey(EnumKey(3, {"highway"}, {{1, "primary"}, {2, "track"}}));
  auto child = Key(8, {"construction"});
  // The base name is set before the key is handed over, since the pointer is empty after the move.
  child->baseName = "highway";
  set->AddInheritedKey(3, std::move(child));
  EXPECT_EQ(set->FindValue("track", 8), 2);
  EXPECT_EQ(set->GetName(1, 8), "primary");
  EXPECT_EQ(set->GetBaseKeyName(8), "highway");
  // A key without a base answers with its own name, so callers need not tell the two cases apart.
  EXPECT_EQ(set->GetBaseKeyName(3), "highway");
  EXPECT_TRUE(set->GetBaseKeyName(0).empty());
  // Inheriting from a key without values gives an empty value table.
  set->AddInheritedKey(42, Key(9, {"orphan"}));
  EXPECT_EQ(set->FindValue("track", 9), 0);
}

TEST(MetadataSetTest, LocalizedStringsReplaceEarlierTexts) {
  auto* set = new MetadataSet("metadata_test_strings");
  set->SetLocalizedString("highway", "Road");
  set->SetLocalizedString("highway", "Street");
  // A null key counts as the empty string, so the text is found under "".
  set->SetLocalizedString(nullptr, "empty key");
  ASSERT_NE(set->GetLocalizedString("highway"), nullptr);
  EXPECT_EQ(*set->GetLocalizedString("highway"), "Street");
  EXPECT_EQ(*set->GetLocalizedString(""), "empty key");
  EXPECT_EQ(set->GetLocalizedString("nope"), nullptr);
}

TEST(MetadataSetTest, ReRegisteringANameReplacesTheSetAndHoldersKeepTheOldOne) {
  auto* first = new MetadataSet("metadata_test_osm");
  RefPtr<MetadataSet> holder(first);
  EXPECT_EQ(FindMetadataSet("metadata_test_osm"), first);
  // One reference belongs to the registry and one to the holder. Registering the second set drops
  // the registry's, which leaves 1 and keeps the first set alive.
  EXPECT_EQ(first->RefCount(), 2);
  auto* second = new MetadataSet("metadata_test_osm");
  EXPECT_EQ(FindMetadataSet("metadata_test_osm"), second);
  EXPECT_EQ(first->RefCount(), 1);
  // Set names are compared with their case, unlike the words given to FindKey.
  EXPECT_EQ(FindMetadataSet("Metadata_test_osm"), nullptr);
}

TEST(MetadataSetTest, NullNameFindsTheFirstRegisteredSet) {
  // The registry is process-wide and the cases before this one left sets in it.
  metadata_testing::ScopedEmptyRegistry empty;
  EXPECT_EQ(FindMetadataSet(nullptr), nullptr);
  auto* a = new MetadataSet("metadata_test_first");
  new MetadataSet("metadata_test_second");
  EXPECT_EQ(FindMetadataSet(nullptr), a);
  // A replacement keeps its predecessor's place.
  auto* a2 = new MetadataSet("metadata_test_first");
  // The first set had no reference but the registry's, so its pointer must not be followed after
  // the replacement.
  EXPECT_EQ(FindMetadataSet(nullptr), a2);
  EXPECT_EQ(FindMetadataSet("metadata_test_second")->name(), "metadata_test_second");
}

TEST(MetadataSetTest, AnEmptiedRegistryGivesTheEarlierSetsBack) {
  RefPtr<MetadataSet> earlier(new MetadataSet("metadata_test_earlier"));
  {
    // Hides the registered sets for this block. Leaving the block brings them back and drops the
    // ones registered inside it.
    metadata_testing::ScopedEmptyRegistry empty;
    EXPECT_EQ(FindMetadataSet("metadata_test_earlier"), nullptr);
    new MetadataSet("metadata_test_meanwhile");
  }
  EXPECT_EQ(FindMetadataSet("metadata_test_earlier"), earlier.get());
  EXPECT_EQ(FindMetadataSet("metadata_test_meanwhile"), nullptr);
}

TEST(MetadataSetTest, TypeAndSubtypeWords) {
  // The expected values are plain numbers and not the constants, so renumbering the types or
  // subtypes fails here. "integer" and "numeric" are two words for the same type, and an unknown
  // or null word gives -1.
  EXPECT_EQ(KeyTypeFromName("enum"), 0);
  EXPECT_EQ(KeyTypeFromName("integer"), 1);
  EXPECT_EQ(KeyTypeFromName("numeric"), 1);
  EXPECT_EQ(KeyTypeFromName("string"), 2);
  EXPECT_EQ(KeyTypeFromName("aux"), 3);
  EXPECT_EQ(KeyTypeFromName("Enum"), -1);
  EXPECT_EQ(KeySubtypeFromName("url"), 2);
  EXPECT_EQ(KeySubtypeFromName("phone"), 1);
  EXPECT_EQ(KeySubtypeFromName("elevation"), 0);
  EXPECT_EQ(KeySubtypeFromName("email"), -1);
  EXPECT_EQ(KeySubtypeFromName(nullptr), -1);
}

}  // namespace
