/*
 * Writes small JSON tag files to a temporary directory, has LoadMetadataSet read them, and checks
 * the returned set together with the exact text printed on the way. Load or LoadPath runs the
 * loader with stdout captured, and Describe then flattens one key of the set into a line, so that
 * one comparison covers id, names, type, subtype, base and values. Loaded sets stay registered for
 * the whole process, so each case uses namespaces of its own. The closing case loads the
 * application's real schema and pins the keys, subtypes and values that other parts depend on.
 */
#include "data/MetadataLoader.h"

#include <gtest/gtest.h>

#include <string>

#include "data/MetadataSet.h"
#include "tests/support/TempDir.h"

namespace {

// GoogleTest constructs a new fixture for each test, so the directory and the file counter start
// afresh and file names in expected messages do not depend on which tests ran before.
class MetadataLoaderTest : public testing::Test {
 protected:
  // Writes the text as a tag file and loads it, capturing what the loader prints.
  MetadataSet* Load(const std::string& json, std::string* output) {
    // The counter goes up before it is used, so the first text of a test lands in tags1.json, the
    // second in tags2.json. Tests that expect a path in a message rely on this. LoadPath leaves
    // the counter alone.
    std::string path = dir_.file("tags" + std::to_string(++files_) + ".json");
    testsupport::WriteFile(path, json);
    return LoadPath(path, output);
  }

  // Returns a borrowed pointer, null when the load fails. The registry's reference keeps the set
  // alive until another set is registered under the same name.
  MetadataSet* LoadPath(const std::string& path, std::string* output) {
    // GoogleTest allows one stdout capture at a time, and GetCapturedStdout ends it. Nothing may
    // return between the two calls, or the next capture in the process would abort.
    testing::internal::CaptureStdout();
    MetadataSet* set = LoadMetadataSet(path);
    *output = testing::internal::GetCapturedStdout();
    return set;
  }

  // "id:name/alias type subtype [values]" for the key of that name.
  static std::string Describe(const MetadataSet* set, const char* name) {
    // An unknown name gives id 0, which no loaded key can have, so the lookup by id yields null
    // and the text is "none".
    uint16_t id = set->FindKey(name);
    const MetadataKey* key = set->keys().Get(id);
    if (!key) return "none";
    std::string text = std::to_string(id) + ":";
    for (size_t i = 0; i < key->names.size(); ++i) text += (i ? "/" : "") + key->names[i];
    text += " " + std::to_string(key->type) + " " + std::to_string(key->subtype);
    // A base name is introduced by "<" alone, with no closing bracket: construction reads
    // "5:construction 0 -1 <highway [...".
    if (!key->baseName.empty()) text += " <" + key->baseName;
    if (key->values) {
      text += " [";
      // Codes from 1 to 99 are listed, in ascending order and not in file order. A value with a
      // higher code does not show up here and has to be checked with FindValue.
      for (uint16_t code = 1; code < 100; ++code) {
        // Codes may have gaps, as in "[1=four 7=two ]", so a null entry is passed over and does
        // not end the list.
        if (const MetadataKey* value = key->values->Get(code)) {
          text += std::to_string(code) + "=";
          for (size_t i = 0; i < value->names.size(); ++i) text += (i ? "/" : "") + value->names[i];
          text += " ";
        }
      }
      text += "]";
    }
    return text;
  }

  testsupport::TempDir dir_;
  // Number of files Load has written in this test, which is also the number in the latest file's
  // name.
  int files_ = 0;
};

TEST_F(MetadataLoaderTest, ReadsKeysValuesAliasesAndInheritance) {
  std::string output;
  // None of these tags has a "key", so ids are counted in file order from 1 to 8. The order
  // matters for "inherit" too: construction comes after highway and finds it, while early names
  // later, which does not exist yet at that point.
  MetadataSet* set = Load(R"({"namespace": "loader_full", "tags": [
      {"name": "highway", "aliases": ["hw"], "type": "enum",
       "tags": [{"name": "primary", "aliases": ["main"]}, {"name": "residential", "colour": "ignored"}]},
      {"name": "ele", "type": "numeric", "subtype": "elevation"},
      {"name": "website", "type": "string", "subtype": "telepathy"},
      {"name": "note", "type": "aux"},
      {"name": "construction", "type": "enum", "inherit": "highway", "tags": [{"name": "ignored"}]},
      {"name": "name", "type": "string", "inherit": "highway", "tags": [{"name": "ignored"}]},
      {"name": "early", "type": "enum", "inherit": "later"},
      {"name": "later", "type": "enum"}]})",
                          &output);
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(output, "");
  EXPECT_EQ(FindMetadataSet("loader_full"), set);
  EXPECT_EQ(set->name(), "loader_full");
  // The key is found through its alias, yet the description starts with its main name. The
  // "colour" member of residential is unknown to the loader and passes without a message.
  EXPECT_EQ(Describe(set, "hw"), "1:highway/hw 0 -1 [1=primary/main 2=residential ]");
  EXPECT_EQ(Describe(set, "ele"), "2:ele 1 0");
  // An unknown subtype word becomes -1 silently and the key is kept, unlike an unknown type word,
  // which costs the whole tag and prints an error.
  EXPECT_EQ(Describe(set, "website"), "3:website 2 -1");
  EXPECT_EQ(Describe(set, "note"), "4:note 3 -1");
  // The values are those of highway with their codes. The child's own "tags" list, which holds
  // "ignored", adds nothing once a base is named.
  EXPECT_EQ(Describe(set, "construction"), "5:construction 0 -1 <highway [1=primary/main 2=residential ]");
  // A non-enum tag ignores both "inherit" and "tags".
  EXPECT_EQ(Describe(set, "name"), "6:name 2 -1");
  // An inheritance from a key further down is dropped, but its id stays used.
  EXPECT_EQ(Describe(set, "early"), "none");
  EXPECT_EQ(Describe(set, "later"), "8:later 0 -1");
  // Eight tags were read and early was dropped, which leaves seven keys even though the highest id
  // is 8.
  EXPECT_EQ(set->keys().size(), 7u);
}

TEST_F(MetadataLoaderTest, ExplicitAndCountedIds) {
  std::string output;
  // Tags a, b and c are counted as 1, 2 and 3 before d brings the first explicit key. From then on
  // a tag without a key is refused. The values of g follow the same rule with a count of their
  // own: one gets 1, two takes 7, three is refused.
  MetadataSet* set = Load(R"({"namespace": "loader_ids", "tags": [
      {"name": "a", "type": "string"}, {"name": "b", "type": "string"}, {"name": "c", "type": "string"},
      {"name": "d", "type": "string", "key": 2},
      {"name": "e", "type": "string", "key": 10},
      {"name": "f", "type": "string"},
      {"name": "g", "type": "enum", "key": 11,
       "tags": [{"name": "one"}, {"name": "two", "key": 7}, {"name": "three"}, {"name": "four", "key": 1}]}]})",
                          &output);
  ASSERT_NE(set, nullptr);
  // Tags counted before the first explicit key are not reported, so a, b, c and g=one are absent
  // here. A refused value is named with its tag, as in "g=three".
  EXPECT_EQ(output,
            "ERROR: Some metadata tags have explicit keys, but this one doesn't: f\n"
            "ERROR: Some metadata tags have explicit keys, but this one doesn't: g=three\n");
  EXPECT_EQ(Describe(set, "a"), "1:a 2 -1");
  // The explicit id 2 replaces the counted key b.
  EXPECT_EQ(Describe(set, "b"), "none");
  EXPECT_EQ(Describe(set, "d"), "2:d 2 -1");
  EXPECT_EQ(Describe(set, "c"), "3:c 2 -1");
  EXPECT_EQ(Describe(set, "e"), "10:e 2 -1");
  EXPECT_EQ(Describe(set, "f"), "none");
  // Value four asks for code 1 and replaces one, just as d replaced b among the keys.
  EXPECT_EQ(Describe(set, "g"), "11:g 0 -1 [1=four 7=two ]");
}

TEST_F(MetadataLoaderTest, InvalidTypesAreSkipped) {
  std::string output;
  // Type words are matched with their case, so "Enum" is as unknown as "text". Only c is left, and
  // it gets id 1 although it is third in the file.
  MetadataSet* set = Load(R"({"namespace": "loader_types", "tags": [
      {"name": "a", "type": "Enum"}, {"name": "b", "type": "text"}, {"name": "c", "type": "integer"}]})",
                          &output);
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(output, "ERROR: invalid type 'Enum'\nERROR: invalid type 'text'\n");
  // Skipped tags take no counted id.
  EXPECT_EQ(Describe(set, "c"), "1:c 1 -1");
  EXPECT_EQ(set->keys().size(), 1u);
}

TEST_F(MetadataLoaderTest, FilesThatAreNotJsonPrintOneLineAndRegisterNothing) {
  std::string output;
  std::string path = dir_.file("broken.json");
  // The comma after the empty list makes the parser expect another member name. The character it
  // meets instead is the closing brace at offset 42, counted from 0, which is the number in the
  // message.
  testsupport::WriteFile(path, R"({"namespace": "loader_broken", "tags": [],})");
  EXPECT_EQ(LoadPath(path, &output), nullptr);
  EXPECT_EQ(output, path + "(42): error: Missing a name for object member.\n");
  // The namespace stands before the syntax error, so this also shows that nothing is registered
  // while the text is still being parsed.
  EXPECT_EQ(FindMetadataSet("loader_broken"), nullptr);

  EXPECT_EQ(Load("", &output), nullptr);
  // The broken file was written without Load, so the counter was still 0 and this is tags1.json.
  EXPECT_EQ(output, dir_.file("tags1.json") + "(0): error: The document is empty.\n");

  // Nested far beyond any real file: refused, not a stack overflow.
  EXPECT_EQ(Load(std::string(1000000, '['), &output), nullptr);
  // The offset equals the length of the text: the parser went through all one million brackets and
  // stopped at the end, where a value was due.
  EXPECT_EQ(output, dir_.file("tags2.json") + "(1000000): error: Invalid value.\n");

  // A file that cannot be read: null and no message.
  EXPECT_EQ(LoadPath(dir_.file("missing.json"), &output), nullptr);
  EXPECT_EQ(output, "");
}

TEST_F(MetadataLoaderTest, FilesWithoutNamespaceOrTagListAreRefusedBeforeRegistering) {
  std::string output;
  // Constructing a set registers it. The RefPtr keeps this one alive even if a load replaced it,
  // so the pointer comparison below stays meaningful.
  RefPtr<MetadataSet> original = new MetadataSet("loader_refused");
  // The last entry has a valid namespace, the one already registered, and a "tags" of the wrong
  // kind. A loader that registered the set before looking at "tags" would replace the original
  // here.
  const char* const files[] = {
      R"(["loader_refused"])",
      R"({"tags": []})",
      R"({"namespace": 7, "tags": []})",
      R"({"namespace": "", "tags": []})",
      R"({"namespace": "loader_refused", "tags": {"name": "a", "type": "string"}})",
  };
  // Runs parallel to the files above. A namespace that is absent, a number or an empty string
  // gives the same message.
  const char* const messages[] = {
      "the tag file is not a JSON object", "the tag file has no \"namespace\"", "the tag file has no \"namespace\"",
      "the tag file has no \"namespace\"", "\"tags\" is not an array",
  };
  for (size_t i = 0; i < std::size(files); ++i) {
    SCOPED_TRACE(files[i]);
    EXPECT_EQ(Load(files[i], &output), nullptr);
    // Load numbers its files from 1 while the index starts at 0, and each round writes exactly one
    // file.
    EXPECT_EQ(output, "ERROR: " + dir_.file("tags" + std::to_string(i + 1) + ".json") + ": " + messages[i] + "\n");
  }
  // The set registered under the name is still the original.
  EXPECT_EQ(FindMetadataSet("loader_refused"), original.get());

  // Without "tags", an empty set.
  MetadataSet* empty = Load(R"({"namespace": "loader_empty"})", &output);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->keys().size(), 0u);
  EXPECT_EQ(output, "");
}

TEST_F(MetadataLoaderTest, MalformedMembersAreRefusedNotTruncated) {
  std::string output;
  // A malformed tag is refused on its own: the load goes on and still returns a set. Nearly all
  // tags carry explicit keys, so a refusal cannot shift the ids of those that follow.
  MetadataSet* set = Load(R"({"namespace": "loader_malformed", "tags": [
      {"name": "ok", "type": "string", "key": 1},
      {"name": "zero", "type": "string", "key": 0},
      {"name": "wraps", "type": "string", "key": 65537},
      {"name": "negative", "type": "string", "key": -1},
      {"name": "fraction", "type": "string", "key": 2.5},
      {"name": "text", "type": "string", "key": "3"},
      {"name": "top", "type": "string", "key": 65535},
      "not an object",
      {"type": "string", "key": 4},
      {"name": 5, "type": "string", "key": 5},
      {"name": "aliases", "aliases": "alias", "type": "string", "key": 6},
      {"name": "aliases2", "aliases": ["fine", 7], "type": "string", "key": 7},
      {"name": "untyped", "key": 8},
      {"name": "typenumber", "type": 1, "key": 9},
      {"name": "subtype", "type": "string", "subtype": 2, "key": 10},
      {"name": "inherit", "type": "enum", "inherit": 1, "key": 11},
      {"name": "values", "type": "enum", "tags": {"name": "a"}, "key": 12},
      {"name": "kind", "type": "enum", "key": 13, "tags": [
        {"name": "a", "key": 1}, {"name": "b", "key": 70000}, {"name": "c", "key": 0}, "d", {"key": 4},
        {"name": "e", "aliases": [1], "key": 5}, {"name": "f", "key": 65535}]}]})",
                          &output);
  ASSERT_NE(set, nullptr);
  // Messages come in file order. A tag that has no usable name is given by its position counted
  // from 1: the bare string is the eighth entry, so it is "metadata tag 8". One bad alias is
  // enough to refuse a tag, as aliases2 shows.
  EXPECT_EQ(output,
            "ERROR: invalid key for metadata tag zero: keys are integers from 1 to 65535\n"
            "ERROR: invalid key for metadata tag wraps: keys are integers from 1 to 65535\n"
            "ERROR: invalid key for metadata tag negative: keys are integers from 1 to 65535\n"
            "ERROR: invalid key for metadata tag fraction: keys are integers from 1 to 65535\n"
            "ERROR: invalid key for metadata tag text: keys are integers from 1 to 65535\n"
            "ERROR: metadata tag 8 is not an object\n"
            "ERROR: metadata tag 9 has no name\n"
            "ERROR: metadata tag 10 has no name\n"
            "ERROR: invalid aliases for metadata tag aliases\n"
            "ERROR: invalid aliases for metadata tag aliases2\n"
            "ERROR: metadata tag untyped has no type\n"
            "ERROR: metadata tag typenumber has no type\n"
            "ERROR: invalid subtype for metadata tag subtype\n"
            "ERROR: invalid inherit for metadata tag inherit\n"
            "ERROR: invalid values for metadata tag values\n"
            "ERROR: invalid key for metadata tag kind=b: keys are integers from 1 to 65535\n"
            "ERROR: invalid key for metadata tag kind=c: keys are integers from 1 to 65535\n"
            "ERROR: value 4 of metadata tag kind is not an object\n"
            "ERROR: value 5 of metadata tag kind has no name\n"
            "ERROR: invalid aliases for metadata tag kind=e\n");
  // 65537 would have become key 1 and 0 an id that never exists.
  EXPECT_EQ(Describe(set, "ok"), "1:ok 2 -1");
  EXPECT_EQ(Describe(set, "top"), "65535:top 2 -1");
  // Five of the seven values are refused, and the key itself stays with the other two.
  EXPECT_EQ(Describe(set, "kind"), "13:kind 0 -1 [1=a ]");
  // Code 65535 is the highest allowed and lies beyond the codes Describe lists, so it is looked up
  // directly.
  EXPECT_EQ(set->FindValue("f", 13), 65535);
  EXPECT_EQ(set->keys().size(), 3u);
}

TEST_F(MetadataLoaderTest, TheApplicationSchemaLoadsCleanly) {
  std::string output;
  MetadataSet* set = LoadPath(ORVANTA_SOURCE_DIR "/resources/metadata/osm.json", &output);
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(output, "");
  // Holds a reference for the rest of the test, so the set would outlive another registration of
  // "osm".
  RefPtr<MetadataSet> keep(set);
  EXPECT_EQ(set->name(), "osm");
  EXPECT_EQ(FindMetadataSet("osm"), set);

  // Every name, alias and value name is lower case (upper case could never be found) and
  // finds its own key or value.
  for (const MetadataKey* key : set->keys().Keys()) {
    for (const std::string& name : key->names) {
      SCOPED_TRACE(name);
      for (char c : name) EXPECT_FALSE(c >= 'A' && c <= 'Z');
      EXPECT_EQ(set->FindKey(name.c_str()), key->id);
    }
    if (!key->values) continue;
    for (const MetadataKey* value : key->values->Keys())
      for (const std::string& name : value->names) EXPECT_EQ(set->FindValue(name.c_str(), key->id), value->id);
  }

  // What the application and its data rely on.
  auto typeOf = [set](const char* name) { return set->GetKeyType(set->FindKey(name)); };
  for (const char* name :
       {"highway", "railway", "waterway", "natural", "landuse",          "leisure",  "building",  "amenity",
        "shop",    "tourism", "boundary", "place",   "public_transport", "route",    "aerialway", "aeroway",
        "bridge",  "tunnel",  "oneway",   "type",    "cuisine",          "religion", "historic",  "emergency"})
    EXPECT_EQ(typeOf(name), kKeyTypeEnum) << name;
  for (const char* name : {"admin_level", "layer", "population", "scalerank", "ele", "elevation"})
    EXPECT_EQ(typeOf(name), kKeyTypeInteger) << name;
  // The language variants need keys of their own: a stored "name:*" answers the bare "name" but
  // not "name:en".
  for (const char* name : {"name", "name:*", "name:en", "name:de", "int_name", "loc_name", "ref", "iata", "from", "to",
                           "colour", "index", "phone", "website"})
    EXPECT_EQ(typeOf(name), kKeyTypeString) << name;
  EXPECT_EQ(typeOf("description"), kKeyTypeAux);
  EXPECT_EQ(set->GetKeySubtype(set->FindKey("ele")), kKeySubtypeElevation);
  EXPECT_EQ(set->GetKeySubtype(set->FindKey("elevation")), kKeySubtypeElevation);
  EXPECT_EQ(set->GetKeySubtype(set->FindKey("contact:phone")), kKeySubtypePhone);
  EXPECT_EQ(set->GetKeySubtype(set->FindKey("website")), kKeySubtypeUrl);
  // Data may say "colour", which finds the key as an alias; its first name is "color". The 0 asks
  // for the name of a key and not of a value.
  EXPECT_EQ(set->GetName(set->FindKey("colour"), 0), "color");
  // Construction sites inherit the road classes and are labelled as roads.
  uint16_t construction = set->FindKey("construction");
  EXPECT_EQ(set->GetBaseKeyName(construction), "highway");
  // Inherited values keep their codes, so the same word gives the same number under both keys.
  EXPECT_EQ(set->FindValue("motorway", construction), set->FindValue("motorway", set->FindKey("highway")));
  // FindValue returns 0 for a word the key does not have, so these lines require that the value
  // exists without fixing its code.
  EXPECT_NE(set->FindValue("bus_stop", set->FindKey("highway")), 0);
  EXPECT_NE(set->FindValue("stop_area", set->FindKey("public_transport")), 0);
  EXPECT_NE(set->FindValue("peak", set->FindKey("natural")), 0);
  EXPECT_NE(set->FindValue("aerodrome", set->FindKey("aeroway")), 0);
}

}  // namespace
