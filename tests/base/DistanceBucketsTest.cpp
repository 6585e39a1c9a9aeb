#include "base/DistanceBuckets.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "base/CompassPoints.h"

namespace {

std::string LabelOf(int system, double metres) {
  const DistanceBuckets& table = DistanceBucketTable[system];
  return table.rows[DistanceBucketIndex(system, metres * table.unitsPerMeter)].label;
}

TEST(DistanceBucketsTest, TablesHaveTheirRowsAndEndInAnOpenRow) {
  const size_t counts[] = {14, 15, 15};
  for (int system = 0; system < 3; ++system) {
    const DistanceBuckets& table = DistanceBucketTable[system];
    ASSERT_EQ(table.count, counts[system]);
    EXPECT_EQ(table.rows[table.count - 1].limit, 0u);
    EXPECT_STREQ(table.rows[table.count - 1].label, "< ∞");
    EXPECT_STREQ(table.rows[table.count - 1].shortLabel, "∞");
    EXPECT_STREQ(table.rows[table.count - 1].unit, "");
    for (size_t i = 1; i + 1 < table.count; ++i) EXPECT_GT(table.rows[i].limit, table.rows[i - 1].limit);
  }
  EXPECT_EQ(DistanceBucketTable[0].unitsPerMeter, 1.0);
  EXPECT_EQ(DistanceBucketTable[1].unitsPerMeter, 39.37007874015748);
  EXPECT_EQ(DistanceBucketTable[2].rows[5].limit, 72913u);
}

TEST(DistanceBucketsTest, DistancesFallInTheFirstRowThatHoldsThem) {
  EXPECT_EQ(LabelOf(0, 0), "< 100m");
  EXPECT_EQ(LabelOf(0, 100), "< 100m");
  EXPECT_EQ(LabelOf(0, 100.001), "< 200m");
  EXPECT_EQ(LabelOf(0, 500000), "< 500km");
  EXPECT_EQ(LabelOf(0, 600000), "< ∞");
  EXPECT_EQ(LabelOf(0, NAN), "< ∞");
  EXPECT_EQ(DistanceBucketIndex(1, 63360), 5u);  // one statute mile in inches
  EXPECT_STREQ(DistanceBucketTable[1].rows[5].label, "< 1mi");
  EXPECT_EQ(LabelOf(2, 1800), "< 1nmi");
  EXPECT_EQ(LabelOf(2, 1852), "< 2nmi");  // 72913.4 inches: the limit falls just short of 1852 m
  // Nautical index titles name nautical miles, not statute miles.
  EXPECT_STREQ(DistanceBucketTable[2].rows[5].unit, "NM");
  EXPECT_STREQ(DistanceBucketTable[2].rows[7].unit, "NM");
  EXPECT_STREQ(DistanceBucketTable[1].rows[5].unit, "mi");
  EXPECT_EQ(DistanceBucketIndex(7, 150), 1u);  // an unknown system counts as metric
}

// The whole index of each table, every row shown: each unit is said once, on the first
// title of that unit; the section titles keep their unit's own letters.
TEST(DistanceBucketsTest, TheIndexSaysEachUnitOnce) {
  const char* expected[] = {
      "0.1km 0.2 0.5 1 2 3 5 10 20 50 100 250 500 ∞",
      "100ft 200 500 0.25mi 0.50 1 2 5 10 20 50 100 200 500 ∞",
      "100ft 200 500 0.25NM 0.50 1 2 5 10 20 50 100 200 500 ∞",
  };
  for (int system = 0; system < 3; ++system) {
    const DistanceBuckets& table = DistanceBucketTable[system];
    std::string index;
    const char* previous = nullptr;
    for (size_t i = 0; i < table.count; ++i) {
      index += (i ? " " : "") + DistanceIndexTitle(table.rows[i], previous);
      previous = table.rows[i].unit;
    }
    EXPECT_EQ(index, expected[system]) << system;
  }
  struct Case {
    int system;
    size_t row;
    const char* previousUnit;
    const char* title;
  } cases[] = {
      {0, 4, nullptr, "2km"},  // the first title the index shows has its unit
      {0, 4, "km", "2"},       {1, 3, "ft", "0.25mi"}, {1, 6, "mi", "2"},
      {2, 5, "ft", "1NM"},     {2, 14, nullptr, "∞"},  {2, 14, "NM", "∞"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DistanceIndexTitle(DistanceBucketTable[c.system].rows[c.row], c.previousUnit), c.title)
        << c.system << " " << c.row;
  // Section titles say metres and kilometres in their own lower-case letters.
  EXPECT_STREQ(DistanceBucketTable[0].rows[0].label, "< 100m");
  EXPECT_STREQ(DistanceBucketTable[0].rows[3].label, "< 1km");
}

TEST(CompassPointsTest, NamesAreBuiltFromTheFourLetters) {
  SetCompassPointLetters(nullptr, nullptr, nullptr, nullptr);
  const char* expected[] = {"N", "NNE", "NE", "ENE", "E", "ESE", "SE", "SSE",
                            "S", "SSW", "SW", "WSW", "W", "WNW", "NW", "NNW"};
  for (int i = 0; i < 16; ++i) EXPECT_STREQ(CompassPointName(i), expected[i]);
  EXPECT_STREQ(CompassPointName(16), "N");
  EXPECT_STREQ(CompassPointName(-1), "N");

  SetCompassPointLetters("С", "В", "Ю", "З");
  EXPECT_STREQ(CompassPointName(1), "ССВ");
  EXPECT_STREQ(CompassPointName(11), "ЗЮЗ");

  // Long localised letters are cut at a character boundary, never past the slot.
  SetCompassPointLetters("北北北北北北", "東東東東東東", nullptr, nullptr);
  std::string nne = CompassPointName(1);
  EXPECT_LE(nne.size(), 31u);
  EXPECT_EQ(nne, "北北北北北北北北北北");  // ten three-byte characters
  EXPECT_STREQ(CompassPointName(8), "S");
  SetCompassPointLetters(nullptr, nullptr, nullptr, nullptr);
}

}  // namespace
