#include "app/base/GridCoordInputParsers.h"

#include <GeographicLib/OSGB.hpp>
#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(GridCoordInputParsersTest, GeohashNeedsItsMark) {
  const GeohashCoordInputParser parser;
  const auto result = parser.Parse("#u09tvw0");
  ASSERT_TRUE(result.valid);
  EXPECT_EQ(result.format, "Geohash");
  EXPECT_NEAR(result.position.y, 48.8568878, 1e-7);  // the centre of the cell
  EXPECT_NEAR(result.position.x, 2.3517609, 1e-7);
  EXPECT_TRUE(std::isnan(result.zoom));
  for (const char* text : {"u09tvw0", "#u4pr!", "# u09", ""}) EXPECT_FALSE(parser.Parse(text).valid) << text;
}

// "#" alone once read as the centre of the whole world, (0, 0).
TEST(GridCoordInputParsersTest, GeohashMarkAloneIsNoPosition) {
  EXPECT_FALSE(GeohashCoordInputParser().Parse("#").valid);
}

TEST(GridCoordInputParsersTest, OSGBReadsOnTheGridOnly) {
  const OSGBCoordInputParser parser;
  const auto result = parser.Parse("TG 51409 13177");
  ASSERT_TRUE(result.valid);
  EXPECT_EQ(result.format, "OSGB");
  // The grid is on OSGB36: the WGS84 answer lies some 100 m east of the OSGB36 latitude
  // and longitude of the same reference.
  double latitude36 = NAN, longitude36 = NAN;
  GeographicLib::OSGB::Reverse(651409.5, 313177.5, latitude36, longitude36);
  EXPECT_NEAR(result.position.y, latitude36, 0.001);
  EXPECT_GT(std::abs(result.position.x - longitude36), 0.001);
  EXPECT_LT(std::abs(result.position.x - longitude36), 0.003);
  // Squares that GeographicLib knows but that lie west or north of the grid.
  for (const char* text : {"RZ", "RZ9995300072", "Cambridge", "SV 1 20", ""}) EXPECT_FALSE(parser.Parse(text).valid) << text;
}

TEST(GridCoordInputParsersTest, GARSAndGeoref) {
  const auto gars = GARSCoordInputParser().Parse("381NH45");
  ASSERT_TRUE(gars.valid);
  EXPECT_EQ(gars.format, "GARS");
  EXPECT_DOUBLE_EQ(gars.position.y, 57.625);  // the centre of the 15-minute cell
  EXPECT_DOUBLE_EQ(gars.position.x, 10.375);
  EXPECT_FALSE(GARSCoordInputParser().Parse("999ZZ99").valid);

  const auto georef = GeorefCoordInputParser().Parse("GJPJ3230");
  ASSERT_TRUE(georef.valid);
  EXPECT_EQ(georef.format, "Georef");
  EXPECT_NEAR(georef.position.y, 38.5083333, 1e-6);  // 38°30.5′ N, 76°27.5′ W
  EXPECT_NEAR(georef.position.x, -76.4583333, 1e-6);
  EXPECT_FALSE(GeorefCoordInputParser().Parse("ZZZZ").valid);
}

// "A\0" once read as latitude 97.5: the NUL passed for a latitude letter.
TEST(GridCoordInputParsersTest, NoReadingOffTheGlobe) {
  EXPECT_FALSE(GeorefCoordInputParser().Parse(std::string("A\0", 2)).valid);
  EXPECT_FALSE(CoordInputParser::Reading(90.5, 0, "x").valid);
  EXPECT_FALSE(CoordInputParser::Reading(-91, 0, "x").valid);
  EXPECT_TRUE(CoordInputParser::Reading(-90, 180, "x").valid);
}

}  // namespace
