#include "app/base/OpenLocationCode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The rows of one of the Open Location Code project's CSV files, comments skipped.
std::vector<std::vector<std::string>> ReadCsv(const std::string& name) {
  std::ifstream in(std::string(ORVANTA_TEST_DATA_DIR "/data/olc/") + name);
  std::vector<std::vector<std::string>> rows;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> fields;
    std::stringstream stream(line);
    for (std::string field; std::getline(stream, field, ',');) fields.push_back(field);
    rows.push_back(fields);
  }
  return rows;
}

TEST(OpenLocationCodeTest, ValidityTable) {
  const auto rows = ReadCsv("validityTests.csv");
  ASSERT_EQ(rows.size(), 23u);
  for (const auto& row : rows) {
    ASSERT_EQ(row.size(), 4u);
    EXPECT_EQ(OLCIsValid(row[0]), row[1] == "true") << row[0];
    EXPECT_EQ(OLCIsShort(row[0]), row[2] == "true") << row[0];
    EXPECT_EQ(OLCIsFull(row[0]), row[3] == "true") << row[0];
  }
}

TEST(OpenLocationCodeTest, DecodingTable) {
  const auto rows = ReadCsv("decoding.csv");
  ASSERT_EQ(rows.size(), 20u);
  for (const auto& row : rows) {
    SCOPED_TRACE(row[0]);
    ASSERT_EQ(row.size(), 6u);
    const OLCArea area = OLCDecode(row[0]);
    const double latLo = std::stod(row[2]), lonLo = std::stod(row[3]);
    const double latHi = std::stod(row[4]), lonHi = std::stod(row[5]);
    if (row[0] == "849VGJQF+VX7QR3J7QR3J") {
      // The table stops reading at 15 digits; this system reads up to 32, so the code's
      // 20 digits give a smaller cell inside the table's.
      EXPECT_EQ(area.codeLength, 20u);
      EXPECT_GE(area.latitudeLo, latLo - 1e-10);
      EXPECT_LE(area.latitudeHi, latHi + 1e-10);
      EXPECT_GE(area.longitudeLo, lonLo - 1e-10);
      EXPECT_LE(area.longitudeHi, lonHi + 1e-10);
      EXPECT_LT(area.latitudeHi - area.latitudeLo, (latHi - latLo) / 1000);
      continue;
    }
    EXPECT_EQ(area.codeLength, std::stoul(row[1]));
    EXPECT_NEAR(area.latitudeLo, latLo, 1e-9);
    EXPECT_NEAR(area.longitudeLo, lonLo, 1e-9);
    EXPECT_NEAR(area.latitudeHi, latHi, 1e-9);
    EXPECT_NEAR(area.longitudeHi, lonHi, 1e-9);
    // And back: the centre of the cell encodes as the code.
    const auto [latitude, longitude] = area.Center();
    EXPECT_EQ(OLCEncode(latitude, longitude, area.codeLength), row[0]);
  }
}

// Recovering a short code near a reference point is not part of this system: short
// codes are valid but are not read as positions, their full codes are.
TEST(OpenLocationCodeTest, ShortCodeTableShortCodesAreNotRead) {
  const auto rows = ReadCsv("shortCodeTests.csv");
  ASSERT_EQ(rows.size(), 14u);
  const OLCCoordInputParser parser;
  for (const auto& row : rows) {
    const std::string& full = row[0];
    const std::string& shortCode = row[3];
    EXPECT_TRUE(OLCIsFull(full)) << full;
    EXPECT_TRUE(OLCIsShort(shortCode)) << shortCode;
    EXPECT_FALSE(parser.Parse(shortCode).valid) << shortCode;
    const auto result = parser.Parse(full);
    ASSERT_TRUE(result.valid) << full;
    const OLCArea area = OLCDecode(full);
    EXPECT_GT(result.position.y, area.latitudeLo);
    EXPECT_LT(result.position.y, area.latitudeHi);
    EXPECT_EQ(full.substr(full.size() - shortCode.size()), shortCode);
  }
}

TEST(OpenLocationCodeTest, ParserReadsFullCodesOnly) {
  const OLCCoordInputParser parser;
  const auto result = parser.Parse("8FW4V75V+8Q");
  ASSERT_TRUE(result.valid);
  EXPECT_EQ(result.format, "OLC");
  EXPECT_NEAR(result.position.y, 48.8583125, 1e-9);
  EXPECT_NEAR(result.position.x, 2.2944375, 1e-9);
  EXPECT_TRUE(std::isnan(result.zoom));
  EXPECT_TRUE(parser.Parse("8fw4v75v+8q").valid);
  EXPECT_TRUE(parser.Parse("8FW4V700+").valid);
  EXPECT_TRUE(OLCIsValid("8FW4V7+") && OLCIsShort("8FW4V7+"));
  for (const char* text : {"V75V+8Q", "8FW4V7+", "8FW4V75V+8", " 8FW4V75V+8Q", "8FW4V75V+8Q ", "", "+"}) {
    EXPECT_FALSE(parser.Parse(text).valid) << text;
  }
}

TEST(OpenLocationCodeTest, EncoderEdges) {
  EXPECT_EQ(OLCEncode(48.8583125, 2.2944375), "8FW4V75V+8Q");
  EXPECT_EQ(OLCEncode(48.8583125, 2.2944375, 11).size(), 12u);
  // Latitude 90 moves half a cell south: the code's cell is the northernmost one.
  for (size_t length : {2u, 4u, 8u, 10u, 11u, 15u}) {
    const std::string code = OLCEncode(90, 0, length);
    const OLCArea area = OLCDecode(code);
    EXPECT_TRUE(OLCIsFull(code)) << code;
    EXPECT_LE(area.latitudeLo, 90 - OLCPrecision(length) / 2) << code;
    EXPECT_NEAR(area.latitudeHi, 90, 1e-9) << code;
  }
  EXPECT_EQ(OLCEncode(1e9, 0), OLCEncode(90, 0));
  EXPECT_EQ(OLCEncode(-100, 0), OLCEncode(-90, 0));
  // Longitude 180 is −180; longitudes wrap, however large.
  EXPECT_EQ(OLCEncode(0, 180), OLCEncode(0, -180));
  EXPECT_EQ(OLCEncode(10, 370), OLCEncode(10, 10));
  EXPECT_EQ(OLCEncode(10, -350), OLCEncode(10, 10));
  EXPECT_EQ(OLCEncode(0, 1e300).size(), 11u);
  EXPECT_EQ(OLCEncode(NAN, 0), "");
  EXPECT_EQ(OLCEncode(0, INFINITY), "");
  // Padding below eight digits; at most 32 digits.
  EXPECT_EQ(OLCEncode(20.375, 2.775, 6), "7FG49Q00+");
  EXPECT_EQ(OLCEncode(20.375, 2.775, 40).size(), 33u);
}

TEST(OpenLocationCodeTest, PrecisionAndLength) {
  EXPECT_DOUBLE_EQ(OLCPrecision(2), 20);
  EXPECT_DOUBLE_EQ(OLCPrecision(4), 1);
  EXPECT_DOUBLE_EQ(OLCPrecision(6), 0.05);
  EXPECT_DOUBLE_EQ(OLCPrecision(8), 0.0025);
  EXPECT_DOUBLE_EQ(OLCPrecision(10), 0.000125);
  EXPECT_DOUBLE_EQ(OLCPrecision(11), 0.000025);
  EXPECT_EQ(OLCCodeLength("7FG49Q00+"), 6u);
  EXPECT_EQ(OLCCodeLength("8FW4V75V+8Q"), 10u);
  EXPECT_EQ(OLCCodeLength("8FW4V75V+8QXX"), 12u);
}

}  // namespace
