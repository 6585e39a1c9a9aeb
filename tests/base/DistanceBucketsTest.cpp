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
  EXPECT_STREQ(DistanceBucketTable[2].rows[5].shortLabel, "1NM");
  EXPECT_STREQ(DistanceBucketTable[2].rows[7].shortLabel, "5NM");
  EXPECT_STREQ(DistanceBucketTable[1].rows[5].shortLabel, "1mi");
  EXPECT_EQ(DistanceBucketIndex(7, 150), 1u);  // an unknown system counts as metric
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
