/*
 * Looks countries up by two-letter code, three-letter code or name, and checks the whole static
 * table against the system's ISO 3166-1 data where that is installed. FindCountry returns a
 * reference even on a miss, so callers tell a miss by the null alpha2 of the row.
 */
#include "base/CountryCodes.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>

namespace {

using base::FindCountry;

TEST(CountryCodesTest, FindsByCodeOrName) {
  for (const char* text : {"de", "DEU", "germany", "DE", "Germany", "deu"}) {
    const base::CountryInfo& row = FindCountry(text);
    ASSERT_NE(row.alpha2, nullptr) << text;
    EXPECT_STREQ(row.alpha2, "DE") << text;
    EXPECT_STREQ(row.alpha3, "DEU");
    EXPECT_EQ(row.numeric, 276);
    EXPECT_STREQ(row.name, "Germany");
  }
  // Kosovo has no official ISO code, and CS and AN are withdrawn ones, yet the table keeps all
  // three.
  EXPECT_STREQ(FindCountry("Kosovo").alpha2, "XK");
  EXPECT_STREQ(FindCountry("xkx").alpha2, "XK");
  EXPECT_STREQ(FindCountry("Serbia and Montenegro").alpha2, "CS");
  EXPECT_STREQ(FindCountry("ANT").alpha2, "AN");
  EXPECT_STREQ(FindCountry("CURAÇAO").alpha2, nullptr);  // only ASCII letters fold
  EXPECT_STREQ(FindCountry("curaçao").alpha2, "CW");
  // The trailing space belongs to the stored name; lookups do not trim, so the same name without
  // it misses.
  EXPECT_STREQ(FindCountry("Bonaire, Saint Eustatius and Saba ").alpha2, "BQ");
}

TEST(CountryCodesTest, MissesGiveTheEmptyRow) {
  for (const char* text : {"UK", "zz", "", "Bonaire, Saint Eustatius and Saba", "Germany "}) {
    const base::CountryInfo& row = FindCountry(text);
    EXPECT_EQ(row.alpha2, nullptr) << text;
    EXPECT_EQ(row.alpha3, nullptr);
    EXPECT_EQ(row.numeric, 0);
    EXPECT_EQ(row.name, nullptr);
  }
}

// Debian's iso-codes package carries ISO 3166-1 as JSON; every row of ours that ISO
// still lists must agree with it.
TEST(CountryCodesTest, AgreesWithIso3166) {
  std::ifstream in("/usr/share/iso-codes/json/iso_3166-1.json", std::ios::binary);
  if (!in) GTEST_SKIP() << "iso-codes is not installed";
  std::string json((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  rapidjson::Document doc;
  doc.Parse(json.c_str());
  ASSERT_FALSE(doc.HasParseError());
  std::map<std::string, std::pair<std::string, int>> iso;
  for (const auto& entry : doc["3166-1"].GetArray()) {
    // The numeric code is text in the JSON, padded to three digits, so stoi turns "004" into 4.
    iso[entry["alpha_2"].GetString()] = {entry["alpha_3"].GetString(), std::stoi(entry["numeric"].GetString())};
  }

  const std::set<std::string> ours = {"XK", "CS", "AN"};
  size_t rows = 0;
  std::set<std::string> seen;
  // The table has no length here: a row with a null alpha2 ends it.
  for (const base::CountryInfo* row = base::kCountries; row->alpha2; ++row, ++rows) {
    EXPECT_TRUE(seen.insert(row->alpha2).second) << row->alpha2 << " twice";
    if (ours.count(row->alpha2)) continue;
    auto it = iso.find(row->alpha2);
    ASSERT_NE(it, iso.end()) << row->alpha2;
    EXPECT_EQ(row->alpha3, it->second.first) << row->alpha2;
    EXPECT_EQ(row->numeric, it->second.second) << row->alpha2;
  }
  // 252 is 249 ISO rows plus the three in `ours`, whose `continue` above still counts them.
  EXPECT_EQ(rows, 252u);
  for (const auto& [alpha2, codes] : iso) EXPECT_TRUE(seen.count(alpha2)) << alpha2 << " missing";
}

}  // namespace
