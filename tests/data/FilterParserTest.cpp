/*
 * Checks the parser that turns filter expressions into trees of filter objects. The suite loads
 * the "osm" schema once and builds a fixed list of map objects on it; a test then parses an
 * expression and either runs the filter over these objects or inspects the class of the filter it
 * got. Parse() captures standard error around the call, because the parser reports problems there
 * and returns null. A successful parse is expected to print nothing, and so is a text with nothing
 * in it to parse.
 */
#include "data/FilterParser.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "data/Director.h"
#include "data/MapObjects.h"
#include "data/MetadataLoader.h"
#include "data/MetadataSet.h"

namespace {

template <class T>
bool IsA(const Filter* filter) {
  return dynamic_cast<const T*>(filter) != nullptr;
}

// Hand-built objects on the application's own "osm" schema; the table below says for
// each expression which of them pass, in this order.
struct TestObject {
  // The kind number must suit the data source named next to it: 0 for poi, 1 for way, 2 for rel.
  int kind;
  const char* ds;
  std::vector<std::pair<const char*, const char*>> tags;
};

// The position in this list is the position of the digit in each expected result string. Adding,
// removing or reordering objects means changing all of those strings.
const TestObject kObjects[] = {
    {0, "poi", {{"amenity", "bus_station"}, {"name", "Gare routière"}, {"public_transport", "station"}}},
    {1,
     "osm_street",
     {{"highway", "primary"}, {"name", "Boulevard d'Italie"}, {"oneway", "yes"}, {"layer", "1"}, {"ref", "D 6007"}}},
    {1, "way", {{"highway", "residential"}, {"tunnel", "yes"}, {"layer", "-1"}, {"name", ""}}},
    {2, "rel", {{"type", "route"}, {"route", "bus"}, {"ref", "100"}, {"name", "Ligne 100"}}},
    {1, "way", {{"waterway", "stream"}}},
    {0,
     "osm_transit_poi",
     {{"highway", "bus_stop"},
      {"public_transport", "platform"},
      {"name", "Place d'Armes"},
      {"name:en", "Arms Square"},
      {"ele", "42"}}},
};

class FilterParserTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Sets up the base sources first, because Build() looks up "poi", "way" and "rel" by name.
    director_init();
    testing::internal::CaptureStdout();
    schema_ = LoadMetadataSet(ORVANTA_SOURCE_DIR "/resources/metadata/osm.json");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    ASSERT_NE(schema_, nullptr);
    // Holds a reference for the whole suite, so the schema stays alive for tests that use the
    // plain pointer. It is allocated with new so that TearDownTestSuite() decides when it is
    // released, not the end of the process.
    keep_ = new RefPtr<MetadataSet>(schema_);
    for (const TestObject& shape : kObjects) objects_.push_back(Build(shape));
  }

  static void TearDownTestSuite() {
    // The objects go first, then the suite's own reference to the schema they were built on.
    for (map_obj_t* object : objects_) DeleteMapObject(object, false);
    objects_.clear();
    delete keep_;
  }

  static map_obj_t* Build(const TestObject& shape) {
    map_obj_t* object = NewMapObject(shape.kind, schema_);
    // find_or_register_ds() gives null when a name is already known with another kind, and the id
    // is read straight from its result. Each data source in kObjects must therefore keep to one
    // kind.
    object->features->ds = find_or_register_ds(shape.ds, shape.kind)->id;
    for (const auto& [name, text] : shape.tags) {
      uint16_t key = schema_->FindKey(name);
      EXPECT_NE(key, 0) << name;
      feature_t tag;
      MakeFeature(&tag, schema_, key, text);
      FeatureSet::AddTag(object->features, tag);
      // The object's set has its own copy of the value, so the loose tag is released on each pass.
      ReleaseFeatureValue(&tag, schema_);
    }
    return object;
  }

  // "1" for each object that passes, "0" for each that fails.
  static std::string Results(const Filter& filter) {
    std::string results;
    for (size_t i = 0; i < objects_.size(); ++i)
      results += filter.Match(objects_[i], static_cast<uint8_t>(kObjects[i].kind)) ? '1' : '0';
    return results;
  }

  // Parses while capturing the standard error stream.
  static RefPtr<Filter> Parse(const std::string& text, std::string* errors) {
    // Only one capture of standard error can be active at a time. Tests that capture it themselves
    // therefore call ParseFilter() directly and not this helper.
    testing::internal::CaptureStderr();
    RefPtr<Filter> filter = ParseFilter(text.c_str(), schema_);
    *errors = testing::internal::GetCapturedStderr();
    return filter;
  }

  // Static because SetUpTestSuite() fills these once, before any test has its own fixture object.
  static inline MetadataSet* schema_ = nullptr;
  static inline RefPtr<MetadataSet>* keep_ = nullptr;
  static inline std::vector<map_obj_t*> objects_;
};

TEST_F(FilterParserTest, ExpressionsSelectTheExpectedObjects) {
  struct Row {
    const char* expression;
    const char* results;
  };
  // "and" binds tighter than "or": "![tunnel] && [highway] || [route]" passes objects 1 and 5,
  // which have a highway but no tunnel, and object 3 for its route, giving 010101. Comparing with
  // '' is not symmetric. Object 2 has an empty name and object 4 has none, so = '' passes object 2
  // alone, while != '' only asks whether the key is present and passes object 2 as well. An
  // ordering on an enum key compares codes, and objects without the key fail it.
  const Row rows[] = {
      {"[highway]", "011001"},
      {"  [Highway]  ", "011001"},  // key names are found without case
      {R"([na\me])", "111101"},     // a backslash in a key takes the next character as it is
      {"not ([highway] or [waterway])", "100100"},
      {"not not [highway]", "011001"},
      {"![tunnel] && [highway] || [route]", "010101"},
      {"[highway] and not [tunnel] or [route] and [ref] = '100'", "010101"},
      // Integer keys; an object without the key passes != but no ordering.
      {"[layer] != 5", "111111"},
      {"[layer] neq 1", "101111"},
      {"[layer] < 0", "001000"},
      {"[layer] >= -1 and [layer] le 1", "011000"},
      {"[layer] gt -1", "010000"},
      {"[layer] = 2147483647 or [layer] = -2147483648", "000000"},
      {"[ele] > 40", "000001"},
      // Object kinds and data sources.
      {"[_type_] = 'WAY'", "011010"},
      {"[_type_] != 'poi'", "011110"},
      {"not [_type_] = 'rel'", "111011"},
      {"[_type_] = 'way' and [layer]", "011000"},
      {"[_ds_] = 'osm_street'", "010000"},
      {"not [_ds_] != 'osm_transit_poi'", "000001"},
      // Enum comparisons by value name (aliases too) and by code.
      {"[highway] = 'primary'", "010000"},
      {"[highway] is 'bus_stop' or [amenity] eq 'bus_station'", "100001"},
      {"[oneway] = 'true'", "010000"},
      {"[oneway] <> 'yes'", "101111"},
      {"[highway] > 'primary'", "001001"},
      {"[highway] != ''", "011001"},
      {"[highway] = ''", "000000"},
      {"[public_transport] or [amenity]='bus_stop' or [highway]='bus_stop' or [amenity]='bus_station' or "
       "[railway]='station' or [railway]='halt' or [railway]='tram_stop' or [aerialway]='station'",
       "100001"},
      // String equality, escapes, and the '' and null special cases.
      {R"([name] = 'Boulevard d\'Italie')", "010000"},
      {R"([name] != 'Boulevard d\'Italie')", "101111"},
      {"[name] = 'Gare routière'", "100000"},
      {"[name] = 'boulevard d\\'italie'", "000000"},
      {"[name:en] = 'Arms Square'", "000001"},
      {"[name] = ''", "001000"},
      {"[name] != ''", "111101"},
      {"not [name] != ''", "000010"},
      {"[name] = null", "000010"},
      {"[name] is null", "000010"},
      {"[name] != null", "111101"},
      {"not [name] = null", "111101"},
      {"[ref] = '100'", "000100"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.expression);
    std::string errors;
    RefPtr<Filter> filter = Parse(row.expression, &errors);
    EXPECT_EQ(errors, "");
    ASSERT_NE(filter, nullptr);
    EXPECT_EQ(Results(*filter), row.results);
  }
}

// The expressions that the application itself compiles against its schema: transit stops
// and lines, place types, label filters and the road query.
TEST_F(FilterParserTest, TheApplicationsOwnExpressionsCompile) {
  // These are compiled but not run on objects. They depend on the key and value names in osm.json:
  // a name missing there makes the parser refuse the expression.
  const char* const expressions[] = {
      "[public_transport] or [amenity]='bus_stop' or [highway]='bus_stop' or [amenity]='bus_station' or "
      "[railway]='station' or [railway]='halt' or [railway]='tram_stop' or [aerialway]='station'",
      "[route]",
      "[public_transport] = 'stop_area'",
      "[_ds_] = 'osm_transit_poi'",
      "[amenity] and [cuisine]",
      "[amenity]='place_of_worship' and [religion]",
      "[aeroway]='aerodrome' and [iata] and [type]",
      "[aeroway]='aerodrome' and [iata]",
      "[aeroway]='aerodrome' and [type]",
      "[natural]='peak' and [ele]",
      "[amenity] and [tourism]",
      "[amenity] and [historic]",
      "[tourism] and [historic]",
      "[highway] and [oneway]='yes'",
      "[emergency]='fire_hydrant' and [ref]",
      "[name] or [ref]",
      "[place] or [scalerank]",
      "[highway]",
      "[color]",
  };
  for (const char* expression : expressions) {
    std::string errors;
    EXPECT_NE(Parse(expression, &errors), nullptr) << expression;
    EXPECT_EQ(errors, "");
  }
}

TEST_F(FilterParserTest, BuildsTheSmallestFilterClasses) {
  RefPtr<Filter> filter = ParseFilter("[highway]", schema_);
  // The extra parentheses keep the macro from splitting its argument at the comma inside a
  // template argument list, as in the next check.
  EXPECT_TRUE((IsA<data::FeatureFilter_exist<false>>(filter.get())));
  filter = ParseFilter("[highway] and [name] and [ref]", schema_);
  // Three terms joined by "and" become one node with three children, not a pair nested in a pair.
  // Six terms, as below, use the -1 instance instead of a numbered one.
  EXPECT_TRUE((IsA<data::FeatureFilter_and<false, 3>>(filter.get())));
  filter = ParseFilter("[highway] or [name] or [ref] or [layer] or [ele] or [route]", schema_);
  EXPECT_TRUE((IsA<data::FeatureFilter_or<false, -1>>(filter.get())));
  // [_type_] tests the object and not its tags, so the whole conjunction moves from the
  // FeatureFilter classes to the general Filter_and.
  filter = ParseFilter("[highway] and [_type_] = 'way'", schema_);
  EXPECT_TRUE((IsA<Filter_and<false, 2>>(filter.get())));

  // Negation reaches the leaves: both keys absent.
  filter = ParseFilter("not ([highway] or [waterway])", schema_);
  // not (a or b) is turned into (not a) and (not b), so an "and" node is expected here although
  // the text says "or".
  auto* both = dynamic_cast<data::FeatureFilter_and<false, 2>*>(filter.get());
  ASSERT_NE(both, nullptr);
  for (const RefPtr<FeatureFilter>& child : both->children())
    EXPECT_TRUE((IsA<data::FeatureFilter_exist<true>>(child.get())));

  // [k] = null is the negated exist leaf, not a combinator.
  filter = ParseFilter("[name] = null", schema_);
  EXPECT_TRUE((IsA<data::FeatureFilter_exist<true>>(filter.get())));
  // Comes out as the same leaf as plain [name], which is why an empty name passes != ''.
  filter = ParseFilter("[name] != ''", schema_);
  EXPECT_TRUE((IsA<data::FeatureFilter_exist<false>>(filter.get())));
  filter = ParseFilter("[layer] != 5", schema_);
  EXPECT_TRUE((IsA<data::FeatureFilter_not_equal_int<false>>(filter.get())));
}

TEST_F(FilterParserTest, FeatureFiltersOnlyWhenTheExpressionTestsTagsAlone) {
  EXPECT_NE(ParseFeatureFilter("[highway] or [railway]", schema_), nullptr);
  testing::internal::CaptureStderr();
  // An expression that is valid but looks beyond the tags gives null without a message, so a
  // caller cannot tell from the error stream that it was turned down.
  EXPECT_EQ(ParseFeatureFilter("[highway] and [_type_] = 'way'", schema_), nullptr);
  EXPECT_EQ(ParseFeatureFilter("[_ds_] = 'osm_street'", schema_), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(FilterParserTest, NothingToParseGivesNullWithoutAMessage) {
  // One capture spans all five calls, so a message from any of them fails the test.
  testing::internal::CaptureStderr();
  EXPECT_EQ(ParseFilter(nullptr, schema_), nullptr);
  EXPECT_EQ(ParseFilter("[highway]", nullptr), nullptr);
  EXPECT_EQ(ParseFilter("", schema_), nullptr);
  EXPECT_EQ(ParseFilter(" \t\r\n ", schema_), nullptr);
  EXPECT_EQ(ParseFeatureFilter("", schema_), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(FilterParserTest, ErrorsAreReportedInTwoLinesAndGiveNull) {
  struct Row {
    const char* expression;
    const char* message;
  };
  // Word operators are matched in lower case only, so AND is refused although key names ignore
  // case. A backslash also protects the character after it from ending the text: in 'abc\) it
  // takes the parenthesis and the string runs to the end. Integers must fit 32 signed bits, so
  // 2147483648 is one too many, while 2147483647 and -2147483648 are accepted above.
  const Row rows[] = {
      {"[highway] == 1", "unexpected token"},
      {"[highway] AND [name]", "unexpected token"},
      {"[highway] is not null", "unexpected token"},
      {"[highway] [name]", "unexpected token"},
      {"[highway] or", "unexpected token"},
      {"and [highway]", "unexpected token"},
      {"[highway] & [name]", "unexpected token"},
      {"[highway] | [name]", "unexpected token"},
      {"[layer] = -x", "unexpected token"},
      {"[layer] = 5abc", "unexpected token"},
      {"()", "unexpected token"},
      {"[name] = 'a''b'", "unexpected token"},
      {"[highway] = 'x", "end of file in string constant"},
      {"[highway", "end of file in string constant"},
      {R"([name] = 'abc\)", "end of file in string constant"},
      {"([highway]", "expected ')' in primary expression"},
      {"([highway] or [name] [ref])", "expected ')' in primary expression"},
      {"[_type_]", "builtin cannot be compared to null"},
      {"[_ds_] = null", "builtin cannot be compared to null"},
      {"[layer] < null", "compare operand has wrong type"},
      {"[_type_] = 1", "compare operands must have the same type"},
      {"[description] = 'x'", "compare operands must have the same type"},
      {"[highway] = 5", "cannot compare non-numeric feature to an integer"},
      {"[name] = 5", "cannot compare non-numeric feature to an integer"},
      {"[name] < 'x'", "strings can only be compared for equality"},
      {"[_type_] >= 'way'", "strings can only be compared for equality"},
      {"[layer] = 2147483648", "numeric constant out of range"},
      {"[layer] = -2147483649", "numeric constant out of range"},
      {"[layer] = 99999999999999999999999999999", "numeric constant out of range"},
      {"[nosuchkey]", "reference to unknown MD key 'nosuchkey'"},
      {"[]", "reference to unknown MD key ''"},
      {"[highway] = 'autobahn'", "reference to unknown MD value: 'autobahn' for key: 'highway'"},
      {"[layer] = 'five'", "reference to unknown MD value: 'five' for key: 'layer'"},
      {"[_ds_] = 'nosuchsource'", "unknown ds 'nosuchsource'"},
      {"[_type_] = 'node'", "invalid object type 'node'"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.expression);
    std::string errors;
    EXPECT_EQ(Parse(row.expression, &errors), nullptr);
    // The whole output is compared: the message, then the expression exactly as it was given,
    // quotes and backslashes included.
    EXPECT_EQ(errors, std::string("error: ") + row.message + "\nnote: filter string: \"" + row.expression + "\"\n");
  }
}

TEST_F(FilterParserTest, DeepNestingIsRefusedWithoutExhaustingTheStack) {
  const std::string deep = std::string(100000, '(') + "[highway]" + std::string(100000, ')');
  std::string errors;
  EXPECT_EQ(Parse(deep, &errors), nullptr);
  // Only the first line is compared, because the second repeats the expression, which is over
  // 200000 characters long.
  EXPECT_EQ(errors.substr(0, errors.find('\n')), "error: expression nested too deeply");
  // Hostile text without a single closing parenthesis, and negations in between.
  std::string unclosed;
  for (int i = 0; i < 100000; ++i) unclosed += "not (";
  EXPECT_EQ(Parse(unclosed, &errors), nullptr);
  EXPECT_EQ(errors.substr(0, errors.find('\n')), "error: expression nested too deeply");

  // Up to the limit, nesting is fine.
  const std::string limit =
      std::string(kMaxFilterNesting, '(') + "[highway] and not [tunnel]" + std::string(kMaxFilterNesting, ')');
  RefPtr<Filter> filter = Parse(limit, &errors);
  EXPECT_EQ(errors, "");
  ASSERT_NE(filter, nullptr);
  EXPECT_EQ(Results(*filter), "010001");
}

// Random token soup: the parser either builds a filter silently or refuses with its two
// lines, and never crashes.
TEST_F(FilterParserTest, RandomTokenSequencesGiveAFilterOrAnError) {
  const char* const tokens[] = {"[highway]", "[name]", "[layer]", "[_type_]", "[_ds_]", "(",       ")",  "and",
                                "or",        "not",    "!",       "&&",       "||",     "=",       "!=", "<",
                                ">=",        "<>",     "is",      "null",     "5",      "-3",      "+7", "'primary'",
                                "'way'",     "''",     "'rel'",   "AND",      "&",      "[",       "'",  "\\",
                                " ",         "\t",     "==",      "[a\\]b]",  "'\\''",  "\xc3\xa9"};
  // The fixed seed makes a run repeat the same texts with the same standard library, so a failure
  // can be reproduced. SCOPED_TRACE() below shows the text that caused it.
  std::mt19937 random(20240611);
  // Both bounds are included, so the upper one is the last index and a text has 1 to 12 tokens.
  std::uniform_int_distribution<size_t> pick(0, std::size(tokens) - 1), length(1, 12);
  for (int i = 0; i < 3000; ++i) {
    std::string text;
    // Nothing is put between tokens, so neighbours can merge into new ones: two "=" make "==", and
    // "5" before "-3" makes "5-3".
    for (size_t n = length(random); n > 0; --n) text += tokens[pick(random)];
    SCOPED_TRACE(text);
    std::string errors;
    RefPtr<Filter> filter = Parse(text, &errors);
    // A text of blanks alone counts as nothing to parse, which gives null but no message. Space
    // and tab are the only blank tokens in the list.
    if (text.find_first_not_of(" \t") == std::string::npos) {
      EXPECT_EQ(filter, nullptr);
      EXPECT_EQ(errors, "");
    } else if (filter) {
      EXPECT_EQ(errors, "");
      // The result does not matter here; the call makes the random filter run against each object.
      Results(*filter);
    } else {
      // rfind() with position 0 can match only at the start, so this checks the prefix. The
      // message after it varies from text to text.
      EXPECT_EQ(errors.rfind("error: ", 0), 0u);
      EXPECT_NE(errors.find("\nnote: filter string: \"" + text + "\"\n"), std::string::npos);
    }
  }
}

}  // namespace
