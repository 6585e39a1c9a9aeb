/*
 * Checks how the tags of a map object become display texts: the rows from EnumeratePlaceTypes, the
 * one-line type from GetPlaceTypeText and the text of a single tag from GetFeatureDisplayText.
 * Rules come first and merge several tags into one text, such as "Restaurant: Italian"; a pass
 * over the remaining tags then gives a row for each one that can be shown. The objects come from
 * Poi and carry tags of the small schema in SchemaFixture.h, so the expected texts follow from the
 * strings set there. Tests of the rules need them registered, which PlaceTypesTest does before
 * each test and undoes after it.
 */
#include "app/objects/PlaceTypes.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "SchemaFixture.h"
#include "tests/support/TemporarySandbox.h"

namespace {

using namespace objects_test;

using Row = std::tuple<int, std::string, std::string>;

std::vector<Row> Enumerate(const map_obj_t* object, bool firstOnly) {
  std::vector<Row> rows;
  // The callback gets views, which are copied into strings so that the rows can be kept after the
  // call.
  EnumeratePlaceTypes(object->features, firstOnly, [&](int type, std::string_view label, std::string_view value) {
    rows.emplace_back(type, std::string(label), std::string(value));
  });
  return rows;
}

class PlaceTypesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Schema();
    RegisterPlaceTypeRules();
  }
  // The rules are kept per schema name for the whole process, so they are emptied for the tests
  // that follow.
  void TearDown() override { SetPlaceTypeRules("osm", {}); }

  testsupport::TemporarySandbox sandbox_{ORVANTA_TEST_DATA_DIR "/data/Bundle"};
};

TEST_F(PlaceTypesTest, RestaurantWithCuisineGivesTheRuleTextThenTheOtherRows) {
  MapObjectPtr restaurant = Poi({{kName, "Luigi"},
                                 {kAmenity, "restaurant"},
                                 {kCuisine, "italian"},
                                 {kOpeningHours, "Mo-Fr 10:00-22:00; Sa 12:00-23:00"},
                                 {kWebsite, "https://luigi.example"},
                                 {kPhone, "+377 1234"}});
  // The rule uses up both amenity and cuisine, so neither gets a row of its own, and the name is
  // left out. In the opening hours the semicolon and the blank after it become a line break.
  EXPECT_EQ(Enumerate(restaurant.get(), false),
            (std::vector<Row>{{0, "", "Restaurant: Italian"},
                              {4, "Phone", "+377 1234"},
                              {2, "Website", "https://luigi.example"},
                              {0, "Opening hours", "Mo-Fr 10:00-22:00\nSa 12:00-23:00"}}));
  TextBuffer type;
  Append(type, "old");
  GetPlaceTypeText(restaurant->features, &type);
  EXPECT_EQ(View(type), "Restaurant: Italian");
}

TEST_F(PlaceTypesTest, HiddenMiddleArgumentKeepsTheLaterOnesInPlace) {
  // The international type has an empty text: the code still lands in %2.
  MapObjectPtr airport = Poi({{kAeroway, "aerodrome"}, {kIata, "NCE"}, {kType, "international"}});
  TextBuffer type;
  // The empty first argument leaves the blank that follows it in the pattern, hence the space
  // before "Airport".
  GetPlaceTypeText(airport->features, &type);
  EXPECT_EQ(View(type), " Airport (NCE)");
  MapObjectPtr regional = Poi({{kAeroway, "aerodrome"}, {kIata, "CEQ"}, {kType, "regional"}});
  GetPlaceTypeText(regional->features, &type);
  EXPECT_EQ(View(type), "Regional Airport (CEQ)");
}

TEST_F(PlaceTypesTest, FirstOnlySkipsStringTagsAndTakesTheFirstShownTag) {
  MapObjectPtr named = Poi({{kName, "Somewhere"}, {kOpeningHours, "24/7"}});
  // Opening hours are a string tag, so with firstOnly set nothing is left to show.
  EXPECT_TRUE(Enumerate(named.get(), true).empty());
  MapObjectPtr humanised = Poi({{kWheelchair, "été_x"}, {kOpeningHours, "24/7"}});
  // The schema has no strings for wheelchair, so label and value are both made from the raw names.
  EXPECT_EQ(Enumerate(humanised.get(), true), (std::vector<Row>{{0, "Wheelchair", "Été x"}}));
  TextBuffer type;
  GetPlaceTypeText(humanised->features, &type);
  EXPECT_EQ(View(type), "Wheelchair: Été x");
}

// A "yes" says nothing without its key, so the type text uses the key's name instead. It is also
// the weaker choice: with building=yes and tourism=hotel the text is "Hotel", although the
// building tag is given first.
TEST_F(PlaceTypesTest, AYesValueIsNamedByItsKeyInTypeTexts) {
  const struct Case {
    std::vector<std::pair<uint16_t, const char*>> tags;
    const char* type;
  } cases[] = {
      {{{kBuilding, "yes"}}, "Building"},                               // its value text is "Yes"
      {{{kBuilding, "house"}}, "House"},                                // a value of its own
      {{{kWheelchair, "yes"}}, "Wheelchair"},                           // label and "Yes" before
      {{{kWheelchair, "été_x"}}, "Wheelchair: Été x"},                  // label and value
      {{{kInternetAccess, "yes"}}, "Internet access"},                  // a key without a text
      {{{kFee, "yes"}}, "Fee charged"},                                 // the key's label for "yes"
      {{{kShelter, "yes"}}, ""},                                        // hidden stays hidden
      {{{kHighway, "residential"}, {kOneway, "yes"}}, "Residential: One-way"},  // a rule's argument
      {{{kBuilding, "yes"}, {kTourism, "hotel"}}, "Hotel"},             // a later value of its own
      {{{kShelter, "yes"}, {kWheelchair, "yes"}}, "Wheelchair"},        // the first shown "yes"
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    MapObjectPtr object = Poi(c.tags);
    TextBuffer type;
    GetPlaceTypeText(object->features, &type);
    EXPECT_EQ(View(type), c.type);
  }
}

TEST_F(PlaceTypesTest, AYesValueKeepsItsLabelledRowButNeverStandsAlone) {
  MapObjectPtr restaurant = Poi({{kAmenity, "restaurant"}, {kWheelchair, "yes"}, {kBuilding, "yes"}});
  // Wheelchair has a label, so "Yes" can stay as its value. The text for building=yes comes
  // without a label and would be a bare "Yes", so the row shows "Building".
  EXPECT_EQ(Enumerate(restaurant.get(), false),
            (std::vector<Row>{{0, "", "Restaurant"}, {0, "Wheelchair", "Yes"}, {0, "", "Building"}}));
}

TEST_F(PlaceTypesTest, WithoutRulesOnlyTheTagPassRuns) {
  SetPlaceTypeRules("osm", {});
  MapObjectPtr restaurant = Poi({{kAmenity, "restaurant"}, {kCuisine, "pizza"}, {kEle, "120"}});
  // Without a rule to use it up, cuisine gets its own row. "Pizza" comes from the "$.pizza"
  // string, and the elevation subtype adds the unit to 120.
  EXPECT_EQ(Enumerate(restaurant.get(), false),
            (std::vector<Row>{{0, "", "Restaurant"}, {0, "Cuisine", "Pizza"}, {0, "Ele", "120m"}}));
}

// Needs neither rules nor a sandbox, as it asks for the text of one tag directly.
TEST(PlaceTypeTextTest, DisplayTextsOfSingleTags) {
  MetadataSet* schema = Schema();
  struct Case {
    uint16_t key;
    const char* text;
    bool shown;
    int type;
    const char* label;
    const char* value;
  } cases[] = {
      {kAmenity, "fast_food", true, 0, "", "Fast Food"},       // key-dot-value text: no label
      {kType, "international", false, 0, "", ""},              // its text is empty: hidden
      {kWheelchair, "été_x", true, 0, "Wheelchair", "Été x"},  // first character, not byte
      {kName, "Somewhere", false, 0, "", ""},                  // names are never rows
      {kOpeningHours, " \t\n ", false, 0, "", ""},             // nothing but blanks
      {kOpeningHours, "a;b;", true, 0, "Opening hours", "a\nb\n"},
      {kPhone, " +1 5", true, 4, "Phone", " +1 5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    MapObjectPtr object = Poi({{c.key, c.text}});
    int type = -1;
    TextBuffer label, value;
    EXPECT_EQ(GetFeatureDisplayText(schema, object->features->tags[0], &type, &label, &value, true), c.shown);
    // For a hidden tag only the result is checked, not what the call leaves in type, label and
    // value.
    if (!c.shown) continue;
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(View(label), c.label);
    EXPECT_EQ(View(value), c.value);
  }
}

// Only the first character is raised, even one of several bytes, and underscores become blanks
// except a leading one. So "fast_food" gives "Fast food", while the schema's own string says "Fast
// Food".
TEST(PlaceTypeTextTest, HumanizedNames) {
  EXPECT_EQ(HumanizedName("fast_food"), "Fast food");
  EXPECT_EQ(HumanizedName("_x_y"), "_x y");
  EXPECT_EQ(HumanizedName("ölmühle"), "Ölmühle");
  EXPECT_EQ(HumanizedName(""), "");
}

}  // namespace
