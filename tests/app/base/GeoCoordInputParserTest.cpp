#include "app/base/GeoCoordInputParser.h"

#include <gtest/gtest.h>
#include <GeographicLib/DMS.hpp>

#include <cmath>
#include <random>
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
// reader wrote past its three slots; so did a pair whose first element has six.
TEST(GeoCoordInputParserTest, AnglesOfMoreThanThreeComponentsAreRefused) {
  const GeoCoordInputParser parser;
  for (const char* text : {"1 2 3 4 5 6 7", "2\"2:2 2 2", "1:2:3:4 5", "1 2:3:4:5", "1d2'3\"4 5", "0:0:0:0:1:9 7"})
    EXPECT_FALSE(parser.Parse(text).valid) << text;
  // The reader takes two minute marks for a seconds mark, and many more characters for
  // its marks: typographic and bare Latin-1 ones, '*', '`' and a small 'd'.
  for (const char* text : {"5''2:2 10",
                           "5\xc2\xb4\xc2\xb4"
                           "202:21:2\xc2\xb4 10",
                           "5\xb4\xb4"
                           "202:21:2\xb4 10",
                           "1\xe2\x80\xb3"
                           "2:2 3",
                           "1\xe2\x80\xb2\xc2\xa0'2:2 3", "1d2:3:4:5 6", "1*2`3`:4 5"})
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

// Splits that cannot be angles are turned away before GeographicLib sees them; whatever
// it reads must still read. Two words of the characters that the token reading passes
// on unchanged, so each text has one split and its halves are the words themselves.
TEST(GeoCoordInputParserTest, AnglesTurnedAwayEarlyAreOnlyThoseTheLibraryRefuses) {
  std::mt19937 random(19);
  auto pick = [&random](const char* from) {
    const std::string set = from;
    return set[std::uniform_int_distribution<size_t>(0, set.size() - 1)(random)];
  };
  auto number = [&]() {
    std::string digits;
    for (int n = std::uniform_int_distribution<int>(1, 6)(random); n > 0; --n) digits += pick("0123456789");
    if (random() % 4 == 0) digits += "." + std::string(1, pick("0123456789"));
    return digits;
  };
  // Angles in the shapes people type, hemisphere letters and marks in and out of place,
  // and strings of loose characters.
  auto word = [&]() {
    std::string w;
    if (random() % 3 == 0) {
      for (int n = std::uniform_int_distribution<int>(1, 8)(random); n > 0; --n) w += pick("0123456789.:-+NSEWD'\"");
      return w;
    }
    if (random() % 4 == 0) w += pick("NSEW-+");
    for (int parts = std::uniform_int_distribution<int>(1, 3)(random); parts > 0; --parts) {
      // Minutes and seconds around 60, with and without decimals.
      w +=
          w.empty() || random() % 3 == 0 ? number() : std::to_string(std::uniform_int_distribution<int>(0, 75)(random));
      if (random() % 5 == 0) w += ".5";
      if (random() % 3) w += pick(":D'\"NSEW");
    }
    if (random() % 4 == 0) w += pick("NSEW");
    return w;
  };
  size_t read = 0;
  for (int i = 0; i < 20000; ++i) {
    const std::string first = word(), second = word();
    CoordInputParser::Result expected;
    try {
      double latitude = NAN, longitude = NAN;
      GeographicLib::DMS::DecodeLatLon(first, second, latitude, longitude, false);
      if (std::abs(longitude) <= 540) expected = CoordInputParser::Reading(latitude, longitude, "LatLon");
    } catch (const std::exception&) {
    }
    const CoordInputParser::Result result = ParseLatLonTokens(first + " " + second);
    ASSERT_EQ(result.valid, expected.valid) << "«" << first << " " << second << "»";
    if (!expected.valid) continue;
    ++read;
    EXPECT_EQ(result.position.x, expected.position.x) << first << " " << second;
    EXPECT_EQ(result.position.y, expected.position.y) << first << " " << second;
  }
  EXPECT_GT(read, 300u);
}

}  // namespace
