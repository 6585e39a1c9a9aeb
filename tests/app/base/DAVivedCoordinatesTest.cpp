#include <gtest/gtest.h>

#include <GeographicLib/OSGB.hpp>
#include <cmath>
#include <string>
#include <vector>

#include "app/base/DAVived.h"
#include "app/settings/SettingsManager.h"
#include "base/WorldCoordinates.h"
#include "tests/app/base/CoordsFixture.h"
#include "tests/app/base/DAVivedTestSupport.h"

namespace {

using testsupport::OrNil;

std::string Format(double lat, double lon, int format) {
  return OrNil(DAVived::stringForCoordFormatIsSrcLatLon({lon, lat}, format, true));
}

class DAVivedCoordinatesTest : public testsupport::DAVivedTest {};

TEST_F(DAVivedCoordinatesTest, FixedPointsInEveryGridAndDegreeFormat) {
  struct Row {
    double lat, lon;
    int format;
    const char* expected;
  };
  // MGRS and UTM texts of the first two points are published references (rows of
  // data/coords/coords.tsv).
  const Row rows[] = {
      {48.8583, 2.2945, 1, "48.85830°N 2.29450°E"},
      {48.8583, 2.2945, 2, "48°51.4980′N 2°17.6700′E"},
      {48.8583, 2.2945, 3, "48°51′29.9″N 2°17′40.2″E"},
      {48.8583, 2.2945, 4, "u09tunqu1xpp"},
      {48.8583, 2.2945, 5, "31U DQ 48251 11943"},
      {48.8583, 2.2945, 6, "31n 448251 5411943"},
      {48.8583, 2.2945, 7, "48.85830° 2.29450°"},
      {48.8583, 2.2945, 8, "48.85830°N 2.29450°E"},  // not on the British grid
      {-22.9519, -43.2106, 1, "22.95190°S 43.21060°W"},
      {-22.9519, -43.2106, 2, "22°57.1140′S 43°12.6360′W"},
      {-22.9519, -43.2106, 3, "22°57′6.8″S 43°12′38.2″W"},
      {-22.9519, -43.2106, 5, "23K PQ 83466 60687"},
      {-22.9519, -43.2106, 6, "23s 683466 7460687"},
      {-22.9519, -43.2106, 7, "-22.95190° -43.21060°"},
      {0, 0, 1, "0.00000°N 0.00000°E"},
      {0, 0, 4, "s00000000000"},
      {-82, 123, 5, "B KH 46062 15501"},  // UPS references group after 1, 3 and 8 characters
      {86, 0, 6, "n 2000000 1555731"},
      {51.5007, -0.1246, 8, "TQ 30269 79640"},
  };
  for (const Row& row : rows)
    EXPECT_EQ(Format(row.lat, row.lon, row.format), row.expected)
        << row.lat << ", " << row.lon << " format " << row.format;
}

TEST_F(DAVivedCoordinatesTest, MinutesAndSecondsCarryInsteadOfWritingSixty) {
  EXPECT_EQ(Format(10.999999999, 0, 2), "11°0.0000′N 0°0.0000′E");
  EXPECT_EQ(Format(10.999999999, 0, 3), "11°0′0.0″N 0°0′0.0″E");
  EXPECT_EQ(Format(-10.99999, 179.99999, 3), "11°0′0.0″S 180°0′0.0″E");
  // A whole minute that floating point puts a hair below: never 0′60.0″.
  for (int minutes = 1; minutes < 60; ++minutes) {
    const std::string text = Format(minutes / 60.0, 0, 3);
    EXPECT_EQ(text, "0°" + std::to_string(minutes) + "′0.0″N 0°0′0.0″E");
  }
}

// The rows of the coordinate fixtures for one notation that give a position.
std::vector<testsupport::CoordsFixtureRow> FixtureRows(const std::string& notation) {
  std::vector<testsupport::CoordsFixtureRow> rows;
  for (testsupport::CoordsFixtureRow& row : testsupport::ReadCoordsFixture()) {
    if (row.notation == notation && !row.latitudeText.empty()) rows.push_back(std::move(row));
  }
  return rows;
}

std::string WithoutBlanks(std::string text) {
  std::erase(text, ' ');
  return text;
}

// Metre references read as the centre of their square: format 5 of that centre writes
// the reference again. Left out: other precisions, one-digit zones, and the rows whose
// centre lies outside the zone or band their reference names (a wrong band letter, squares
// at the antimeridian or beyond the UTM latitudes).
TEST_F(DAVivedCoordinatesTest, MGRSOfPublishedSquareCentres) {
  int checked = 0;
  for (const auto& row : FixtureRows("MGRS")) {
    const double lat = row.latitude, lon = row.longitude;
    if (WithoutBlanks(row.input).size() != 15 || !(lat > -80 && lat < 84) || std::fabs(lon) > 179.9) continue;
    if (row.notes.find("given for") != std::string::npos) continue;
    const std::string text = Format(lat, lon, 5);
    EXPECT_EQ(WithoutBlanks(text), WithoutBlanks(row.input));
    EXPECT_EQ(text.size(), 18u) << text;
    ++checked;
  }
  EXPECT_GE(checked, 8);
}

// WGS84 positions whose British National Grid reference another program computed with its
// own datum shift: ours lands within a few metres (the transformations differ by about 2 m,
// the references are cut to the metre).
TEST_F(DAVivedCoordinatesTest, BritishNationalGridMatchesPublishedReferences) {
  int checked = 0;
  for (const auto& row : FixtureRows("OSGB-WGS84")) {
    const std::string text = Format(row.latitude, row.longitude, 8);
    ASSERT_EQ(text.size(), 14u) << text;
    EXPECT_EQ(text[2], ' ');
    EXPECT_EQ(text[8], ' ');
    int prec;
    double x, y, expectedX, expectedY;
    GeographicLib::OSGB::GridReference(WithoutBlanks(text), x, y, prec, false);
    GeographicLib::OSGB::GridReference(WithoutBlanks(row.input), expectedX, expectedY, prec, false);
    EXPECT_NEAR(x, expectedX, 12) << text << " for " << row.input;
    EXPECT_NEAR(y, expectedY, 12) << text << " for " << row.input;
    ++checked;
  }
  EXPECT_GE(checked, 10);
}

TEST_F(DAVivedCoordinatesTest, UnwritableFormatsFallBackToDecimalDegrees) {
  // Latitudes beyond the pole are a range error of the grid notations.
  EXPECT_EQ(Format(95, 10, 4), "95.00000°N 10.00000°E");
  EXPECT_EQ(Format(95, 10, 5), "95.00000°N 10.00000°E");
  EXPECT_EQ(Format(-95, 10, 6), "95.00000°S 10.00000°E");
  EXPECT_EQ(Format(95, 10, 8), "95.00000°N 10.00000°E");
  // A longitude far outside ±180° still writes its degrees in full.
  EXPECT_EQ(Format(0, 1e12, 2), "0°0.0000′N 1000000000000°0.0000′E");
}

TEST_F(DAVivedCoordinatesTest, UnknownFormatsAndPositionsGiveNil) {
  EXPECT_EQ(Format(48.8583, 2.2945, 0), "nil");
  EXPECT_EQ(Format(48.8583, 2.2945, 11), "nil");
  EXPECT_EQ(Format(48.8583, 2.2945, -1), "nil");
  EXPECT_EQ(Format(NAN, 2.2945, 1), "nil");
  EXPECT_EQ(Format(48.8583, INFINITY, 7), "nil");
  EXPECT_EQ(OrNil(DAVived::stringForCoordFormatIsSrcLatLon({NAN, 5}, 1, false)), "nil");
}

TEST_F(DAVivedCoordinatesTest, WorldPointsInTheUsersDisplayMode) {
  const Vec2Cd eiffel = LonLatToWorldCd(2.2945, 48.8583);
  EXPECT_EQ(OrNil(DAVived::stringForCoordFormatIsSrcLatLon(eiffel, 1, false)), "48.85830°N 2.29450°E");

  SettingsManager::sharedManager()->setCoordDisplayMode(CoordDisplayModeSignedDecimalDegrees);
  EXPECT_EQ(OrNil(DAVived::stringForCoord(eiffel)), "48.85830° 2.29450°");
  SettingsManager::sharedManager()->setCoordDisplayMode(CoordDisplayModeMGRS);
  EXPECT_EQ(OrNil(DAVived::stringForCoord(eiffel)), "31U DQ 48251 11943");
  SettingsManager::sharedManager()->setCoordDisplayMode(CoordDisplayModeDisabled);
  EXPECT_EQ(OrNil(DAVived::stringForCoord(eiffel)), "nil");
}

}  // namespace
