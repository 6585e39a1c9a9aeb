#include "app/objects/PlaceInfo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "app/base/DAVived.h"
#include "app/search/PDBPlace.h"
#include "platform/ns/Locale.h"
#include "tests/support/TemporarySandbox.h"

namespace {

TEST(PlaceInfoTest, PopulationTexts) {
  testsupport::TemporarySandbox sandbox(ORVANTA_TEST_DATA_DIR "/data/Bundle");
  ns::Locale::setPreferredLanguages(std::vector<std::string>{"en"});
  // Grouped as the counts of the other screens ("1,000,000 items").
  struct Case {
    unsigned population;
    const char* text;
  } cases[] = {{0, "0"},           {91880, "91,880"}, {999999, "999,999"}, {1000000, "1,000,000"},
               {1000001, "1m"},    {1050000, "1m"},   {1234567, "1.2m"},   {12300000, "12.3m"},
               {25000000, "25m"}};
  for (const Case& c : cases) {
    char buffer[32];
    FormatPopulationText(buffer, sizeof buffer, c.population);
    EXPECT_STREQ(buffer, c.text) << c.population;
  }
  char small[3];
  EXPECT_EQ(FormatPopulationText(small, sizeof small, 12300000), 5);
  EXPECT_STREQ(small, "12");
  ns::Locale::setPreferredLanguages(std::nullopt);
}

// Names and codes follow each other in one string block, as in the database.
struct Places {
  PDBNonLeafPlace country, region, otherRegion;
  PDBPlace city, usCity;
  PDBNonLeafPlace us, usRegion;
  const char* strings = "France\0FR\0Paris\0\0Provence\0PAC\0Nowhere\0NW\0United States\0US\0Texas\0TX\0";

  Places() {
    country.type = PDBPlace::kCountry;
    country.name = strings;  // "France", code "FR"
    region.type = PDBPlace::kRegion;
    region.name = strings + 17;  // "Provence", code "PAC"
    region.parent = &country;
    city.type = PDBPlace::kCity;
    city.name = strings + 10;  // "Paris"
    city.parent = &region;
    otherRegion.type = PDBPlace::kRegion;
    otherRegion.name = strings + 30;  // "Nowhere", code "NW", no country above
    us.type = PDBPlace::kCountry;
    us.name = strings + 41;  // "United States", code "US"
    usRegion.type = PDBPlace::kRegion;
    usRegion.name = strings + 58;  // "Texas", code "TX"
    usRegion.parent = &us;
    usCity.type = PDBPlace::kCity;
    usCity.name = strings + 10;
    usCity.parent = &usRegion;
  }
};

TEST(PlaceInfoTest, AddressLines) {
  Places places;
  ASSERT_STREQ(places.region.code(), "PAC");
  ASSERT_STREQ(places.usRegion.code(), "TX");
  TextBuffer line;
  AppendPlaceAddressLine(&places.city, &line);
  EXPECT_EQ(View(line), "Paris, Provence");
  AppendPlaceAddressLine(&places.usCity, &line);
  EXPECT_EQ(View(line), "Paris, TX");
  AppendPlaceAddressLine(&places.region, &line);
  EXPECT_EQ(View(line), "Provence, FR");
  AppendPlaceAddressLine(&places.country, &line);
  EXPECT_EQ(View(line), "France");
  places.city.parent = &places.otherRegion;
  AppendPlaceAddressLine(&places.city, &line);
  EXPECT_EQ(View(line), "Paris, NW");
  AppendPlaceAddressLine(nullptr, &line);
  EXPECT_EQ(View(line), "");

  // Named as what holds it, a place says its name once: a city in its region's name, a
  // region in its country's name.
  places.city.parent = &places.region;
  places.region.name = places.city.name;
  AppendPlaceAddressLine(&places.city, &line);
  EXPECT_EQ(View(line), "Paris");
  places.country.name = places.city.name;
  AppendPlaceAddressLine(&places.region, &line);
  EXPECT_EQ(View(line), "Paris");
}

TEST(PlaceInfoTest, RowsOfPlaces) {
  testsupport::TemporarySandbox sandbox(ORVANTA_TEST_DATA_DIR "/data/Bundle");
  Places places;
  places.city.sizeCode = PDBPlace::EncodePopulation(2000);
  places.city.elevation = 35;
  std::vector<InfoItem> rows = GetPlaceInfoItems(&places.country, nullptr);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(View(rows[0].label), "Capital");
  EXPECT_EQ(View(rows[0].value), "");  // no capital string
  EXPECT_EQ(View(rows[2].label), "Population");

  rows = GetPlaceInfoItems(&places.city, nullptr);
  ASSERT_EQ(rows.size(), 3u);  // the coordinates row needs a display mode
  EXPECT_EQ(View(rows[0].value), "2,000");
  EXPECT_EQ(View(rows[1].value), "35m");
  EXPECT_EQ(View(rows[2].label), "Location");
  EXPECT_EQ(View(rows[2].value), "Provence, FR");

  // A height the places database does not know (0) is asked of the elevation data, and
  // shown only when that knows it: never a made-up 0 m.
  struct Case {
    int16_t stored;
    double known;  // what the elevation data says; NaN for nothing, -1 for no data at all
    const char* shown;  // null: no elevation row
  } cases[] = {
      {35, NAN, "35m"}, {-3, NAN, "-3m"}, {0, -1, nullptr}, {0, NAN, nullptr}, {0, 118, "118m"}, {0, 0, "0m"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.stored) + " " + std::to_string(c.known));
    places.city.elevation = c.stored;
    const double known = c.known;
    if (known == -1)
      DAVived::setElevationQuery(nullptr);
    else
      DAVived::setElevationQuery([known](Vec2Cd, bool, bool) { return known; });
    rows = GetPlaceInfoItems(&places.city, nullptr);
    std::string shown;
    bool found = false;
    for (const InfoItem& row : rows)
      if (View(row.label) == "Elevation") {
        found = true;
        shown = std::string(View(row.value));
      }
    EXPECT_EQ(found, c.shown != nullptr);
    if (c.shown) {
      EXPECT_EQ(shown, c.shown);
    }
  }
  DAVived::setElevationQuery(nullptr);

  PDBNonLeafPlace continent;
  continent.type = PDBPlace::kContinent;
  continent.name = places.strings;
  SetPlaceCacheStatusLabel([](const PDBPlace*) { return std::optional<std::string>("Downloaded"); });
  TextBuffer description;
  EXPECT_TRUE(GetPlaceInfoItems(&continent, &description).empty());
  EXPECT_EQ(View(description), "Downloaded");
  SetPlaceCacheStatusLabel(nullptr);
}

}  // namespace
