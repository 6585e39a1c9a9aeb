#include "app/base/GridCoordInputParsers.h"

#include <gtest/gtest.h>
#include <GeographicLib/GARS.hpp>
#include <GeographicLib/Georef.hpp>
#include <GeographicLib/OSGB.hpp>

#include <cctype>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "app/base/BritishNationalGrid.h"
#include "tests/app/base/CoordsFixture.h"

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
  for (const char* text : {"RZ", "RZ9995300072", "Cambridge", "SV 1 20", ""})
    EXPECT_FALSE(parser.Parse(text).valid) << text;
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

// The readers turn texts of other notations away before asking GeographicLib; a text the
// library reads as an in-range position must still read, at the same place. Texts: every
// text of the fixture, with its variants in case, blanks and length.
TEST(GridCoordInputParsersTest, ShapeChecksTurnAwayOnlyWhatTheLibraryRefuses) {
  std::vector<std::string> texts = {"IN",           "INV",        "inv12",    "INVALID", " TQ 30 80 ",
                                    "\tTQ\v3080\f", "TQ3080\r\n", "NKAAX",    "NKAA ",   "GJPJ32",
                                    "GJPJ3230\n",   "361HN3",     "361HN37 ", "t q30 80"};
  for (const auto& row : testsupport::ReadCoordsFixture()) {
    std::string text = row.input;
    for (size_t end = 0; end <= text.size(); ++end) texts.push_back(text.substr(0, end));
    std::string lower = text, upper = text, joined;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (char c : text) {
      if (c != ' ') joined += c;
    }
    texts.insert(texts.end(), {lower, upper, joined, text + " ", " " + text, text + "0", text + "00", "x" + text});
  }

  using Reference = std::function<CoordInputParser::Result(const std::string&)>;
  auto inRange = [](double latitude, double longitude, const char* format) {
    if (!(std::abs(latitude) <= 90 && std::abs(longitude) <= 180)) return CoordInputParser::Result{};
    return CoordInputParser::Reading(latitude, longitude, format);
  };
  const Reference osgb = [](const std::string& text) {
    double x = NAN, y = NAN, latitude = NAN, longitude = NAN;
    int precision = 0;
    try {
      GeographicLib::OSGB::GridReference(text, x, y, precision, true);
    } catch (const std::exception&) {
      return CoordInputParser::Result{};
    }
    if (!BritishNationalGridToWGS84(x, y, &latitude, &longitude)) return CoordInputParser::Result{};
    return CoordInputParser::Reading(latitude, longitude, "OSGB");
  };
  // GARS and Georef decode alike: text in, cell centre out.
  auto cellReader = [&inRange](void (*reverse)(const std::string&, double&, double&, int&, bool), const char* format) {
    return Reference([reverse, format, &inRange](const std::string& text) {
      double latitude = NAN, longitude = NAN;
      int precision = 0;
      try {
        reverse(text, latitude, longitude, precision, true);
      } catch (const std::exception&) {
        return CoordInputParser::Result{};
      }
      return inRange(latitude, longitude, format);
    });
  };
  const Reference gars = cellReader(&GeographicLib::GARS::Reverse, "GARS");
  const Reference georef = cellReader(&GeographicLib::Georef::Reverse, "Georef");
  const OSGBCoordInputParser osgbParser;
  const GARSCoordInputParser garsParser;
  const GeorefCoordInputParser georefParser;
  const std::pair<const CoordInputParser*, const Reference*> pairs[] = {
      {&osgbParser, &osgb}, {&garsParser, &gars}, {&georefParser, &georef}};
  size_t read = 0;
  for (const auto& [parser, reference] : pairs) {
    for (const std::string& text : texts) {
      const CoordInputParser::Result expected = (*reference)(text);
      if (!expected.valid) continue;
      ++read;
      const CoordInputParser::Result result = parser->Parse(text);
      ASSERT_TRUE(result.valid) << expected.format << " «" << text << "»";
      EXPECT_EQ(result.position.x, expected.position.x) << text;
      EXPECT_EQ(result.position.y, expected.position.y) << text;
    }
  }
  EXPECT_GT(read, 300u);  // the variants reach every notation's readings
}

}  // namespace
