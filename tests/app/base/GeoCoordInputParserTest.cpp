#include "app/base/GeoCoordInputParser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

struct Case {
  const char* text;
  const char* format;  // nullptr: not recognised
  double latitude, longitude;
};

void ExpectReading(const CoordInputParser::Result& result, const Case& c) {
  if (!c.format) {
    EXPECT_FALSE(result.valid);
    EXPECT_TRUE(std::isnan(result.position.x) && std::isnan(result.position.y));
    EXPECT_TRUE(result.format.empty());
    return;
  }
  ASSERT_TRUE(result.valid);
  EXPECT_EQ(result.format, c.format);
  EXPECT_NEAR(result.position.y, c.latitude, 1e-6);
  EXPECT_NEAR(result.position.x, c.longitude, 1e-6);
  EXPECT_TRUE(std::isnan(result.zoom));
}

TEST(GeoCoordInputParserTest, Readings) {
  const double mgrsLat = 48.4580414, mgrsLon = 13.8143929;  // the centre of 33UVP1234567890
  const Case cases[] = {
      {"48.8584, 2.2945", "LatLon", 48.8584, 2.2945},
      {"-33.8570 151.2150", "LatLon", -33.857, 151.215},
      {"33UVP1234567890", "MGRS", mgrsLat, mgrsLon},
      {"38n 444500 3684500", "UTM/UPS", 33.2981574, 44.4038735},
      // Eight elements for GeoCoords; the token reading splits them.
      {"N 48 51 30 E 2 17 40", "LatLon", 48.8583333, 2.2944444},
      {"48° 51′ 30″ N 2° 17′ 40″ E", "LatLon", 48.8583333, 2.2944444},
      {"S 1° 14′ 2.4″, W 5° 40′ 40.8″", "LatLon", -1.234, -5.678},
      {"E 2 17 40 N 48 51 30", "LatLon", 48.8583333, 2.2944444},
      // Four elements and letters: only the loose MGRS reading takes it.
      {"33U VP 12345 67890", "MGRS", mgrsLat, mgrsLon},
      {" 33U\tVP  12345 67890 ", "MGRS", mgrsLat, mgrsLon},
      {"33UVP 12345 6789", nullptr, 0, 0},
      {"33UVP12345 67890", nullptr, 0, 0},
      {"33U VP 1234 56789", nullptr, 0, 0},
      {"Cambridge", nullptr, 0, 0},
      {"48.8584", nullptr, 0, 0},
      {"91 0", nullptr, 0, 0},
  };
  const GeoCoordInputParser parser;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ExpectReading(parser.Parse(c.text), c);
  }
  ExpectReading(ParseLooseMGRS("33U VP 12345 67890"), {"", "MGRS", mgrsLat, mgrsLon});
  ExpectReading(ParseLatLonTokens("N 48 51 30 E 2 17 40"), {"", "LatLon", 48.8583333, 2.2944444});
}

// «1, 2, 3» once read as latitude 1, longitude 23: the comma wrote nothing between 2 and 3.
TEST(GeoCoordInputParserTest, SecondCommaDoesNotJoinNumbers) {
  const GeoCoordInputParser parser;
  for (const char* text : {"1, 2, 3", "48,5, 2,3", "1 2, 3, 4"}) EXPECT_FALSE(parser.Parse(text).valid) << text;
}

// «31 N 166021 0» (UTM with the hemisphere apart) once read as longitude 166021°.
TEST(GeoCoordInputParserTest, GridNumbersAreNotLongitudes) {
  const GeoCoordInputParser parser;
  EXPECT_FALSE(parser.Parse("31 N 166021 0").valid);
  EXPECT_FALSE(parser.Parse("30 N 808084 14385").valid);
  // Within a turn and a half a longitude still reads, as the degree reader writes it.
  const auto result = ParseLatLonTokens("10 N 200 0");
  ASSERT_TRUE(result.valid);
  EXPECT_DOUBLE_EQ(result.position.x, 200);
}

// Seven numbers once joined into an angle of four or more components, which the degree
// reader wrote past its three slots.
TEST(GeoCoordInputParserTest, AnglesOfMoreThanThreeComponentsAreRefused) {
  const GeoCoordInputParser parser;
  for (const char* text : {"1 2 3 4 5 6 7", "2\"2:2 2 2", "1:2:3:4 5", "1 2:3:4:5", "1d2'3\"4 5"})
    EXPECT_FALSE(parser.Parse(text).valid) << text;
  // Three components on each side still read.
  const auto result = ParseLatLonTokens("1 2 3 4 5 6");
  ASSERT_TRUE(result.valid);
  EXPECT_NEAR(result.position.y, 1 + 2 / 60.0 + 3 / 3600.0, 1e-12);
}

TEST(GeoCoordInputParserTest, LongTokenListsAreNotTried) {
  std::string text;
  for (size_t i = 0; i < kMaxCoordTokens; ++i) text += "1 ";
  EXPECT_FALSE(ParseLatLonTokens(text).valid);
  // An ordinary pair is far below the limit.
  EXPECT_TRUE(ParseLatLonTokens("S 1 14 2.4 , W 5 40 40.8").valid);
}

}  // namespace
