// Every row of data/coords/coords.tsv, coordinate texts from other libraries' test suites
// with the positions they denote, through ParseCoordinateText as the application parses.
#include <gtest/gtest.h>
#include <GeographicLib/OSGB.hpp>

#include <cmath>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "app/base/CoordInputParser.h"
#include "base/StringUtil.h"
#include "base/WorldCoordinates.h"
#include "tests/app/base/CoordsFixture.h"

namespace {

using Row = testsupport::CoordsFixtureRow;

// Half a unit in the last written decimal: some rows print fewer decimals than their
// tolerance asks for («38.99166666667» with 1e-12).
double RoundingOf(const std::string& number) {
  const size_t dot = number.find('.');
  if (dot == std::string::npos || number.find_first_of("eE") != std::string::npos) return 0;
  return 0.5 * std::pow(10.0, -static_cast<double>(number.size() - dot - 1));
}

const char* LabelOf(const std::string& notation) {
  static const std::map<std::string, const char*> labels = {
      {"MGRS", "MGRS"},          {"MGRS-UPS", "MGRS"},   {"UTM", "UTM/UPS"},     {"UTM-band", "UTM/UPS"},
      {"UPS", "UTM/UPS"},        {"OSGB", "OSGB"},       {"OSGB-WGS84", "OSGB"}, {"GARS", "GARS"},
      {"Georef", "Georef"},      {"Geohash", "Geohash"}, {"DMS-pair", "LatLon"}, {"DMS-angle", "LatLon"},
      {"decimal-pair", "LatLon"}};
  return labels.at(notation);
}

// Rows whose expectation this system does not share, with what it answers instead.
struct Difference {
  const char* input;
  bool rejected;  // no notation reads the text; else the first reading is (latitude, longitude)
  double latitude, longitude;
  const char* reason;
};
const Difference kDifferences[] = {
    {"30d30'30\" 30.50833", false, 30.508333333333, 30.50833, "the row's latitude 30.508472222 is not 30°30′30″"},
    {"38SMB4414060084706300", false, 33.299999506364, 44.400000600386,
     "the row gives the corner of the 1 mm square; MGRS squares read as their centre"},
    {"0 0 0 0", false, 0, 0, "split at its first blank: latitude 0, longitude 0:0:0"},
    {"45° 45.756′", false, 45, 0.7626, "one angle, no position: split at its first blank, 45° and 45.756′"},
    {"45° 45′ 45.36″", false, 45, 0.7626, "one angle: split at its first blank, 45° and 45′45.36″"},
    {"45 45 45.36 ", false, 45, 45.756, "one angle: split at its first blank, 45 and 45:45.36"},
    {"-45 45 45.36", false, -45, 45.756, "one angle: split at its first blank, -45 and 45:45.36"},
    {"M", true, NAN, NAN,
     "Georef written at (90°, 180°): longitude 187.5° lies off the grid and the reader refuses it"},
    {"MAQ", true, NAN, NAN, "Georef written at (90°, 180°), refused by the reader"},
    {"MAQ0059", true, NAN, NAN, "Georef written at (90°, 180°), refused by the reader"},
    {"MAQ000599", true, NAN, NAN, "Georef written at (90°, 180°), refused by the reader"},
    {"RZ", true, NAN, NAN, "west of the British National Grid (easting −50 km): not a grid reference"},
    {"RZ9995300072", true, NAN, NAN, "west of the British National Grid (easting −46.5 m): not a grid reference"},
};

// Rules for whole notations:
// - Geohash: a Geohash is read only after "#", so the row's text is given with it, and
//   the bare text must give no Geohash reading.
// - OSGB: the row gives OSGB36 latitude/longitude without a datum shift; the parser
//   answers on WGS84, so the row's point goes to the grid and through the same shift.
// - UTM-band, and UTM rows with the hemisphere as a word of its own («31 N 166021 0»):
//   four words are no UTM reference here (the zone carries its hemisphere: «31n»), and
//   the tokens do not read as angles either.
// - DMS-angle: a single angle is no position; unless listed above, nothing reads it.
bool RejectedByRule(const Row& row) {
  static const std::regex separateHemisphere(R"(^\d+ [NS] )");
  return row.notation == "UTM-band" || (row.notation == "UTM" && std::regex_search(row.input, separateHemisphere)) ||
         row.notation == "DMS-angle";
}

Vec2Cd OSGB36ToWGS84(double latitude, double longitude) {
  double x = NAN, y = NAN;
  GeographicLib::OSGB::Forward(latitude, longitude, x, y);
  EXPECT_TRUE(ProjectionTransform(BritishNationalGridProjection(), WGS84Projection(), 1, &x, &y));
  return {x * 57.29577951308232, y * 57.29577951308232};
}

std::string Describe(const std::vector<CoordInputParser::Result>& results) {
  std::string text;
  for (const auto& r : results)
    text += base::FormatString("%s(%.12f, %.12f) ", r.format.c_str(), r.position.y, r.position.x);
  return text.empty() ? "nothing" : text;
}

TEST(CoordsFixtureTest, EveryRowParsesAsItSaysOrAsListed) {
  const CoordInputParserList parsers = MakeCoordInputParsers(nullptr);
  const std::vector<Row> rows = testsupport::ReadCoordsFixture();
  ASSERT_EQ(rows.size(), 767u);
  std::set<std::string> differencesSeen;
  int checked = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(base::FormatString("line %d, %s «%s»", row.line, row.notation.c_str(), row.input.c_str()));
    const Difference* difference = nullptr;
    for (const Difference& d : kDifferences) {
      if (row.input == d.input) difference = &d;
    }
    if (difference) {
      differencesSeen.insert(difference->input);
      const auto results = ParseCoordinateText(parsers, row.input);
      if (difference->rejected) {
        EXPECT_TRUE(results.empty()) << Describe(results);
      } else {
        ASSERT_FALSE(results.empty());
        EXPECT_NEAR(results[0].position.y, difference->latitude, 1e-9);
        EXPECT_NEAR(results[0].position.x, difference->longitude, 1e-9);
      }
      ++checked;
      continue;
    }

    if (row.expectation == "error" || row.expectation == "disputed" || RejectedByRule(row)) {
      const auto results = ParseCoordinateText(parsers, row.input);
      EXPECT_TRUE(results.empty()) << Describe(results);
      ++checked;
      continue;
    }

    std::string input = row.input;
    Vec2Cd expected = {row.longitude, row.latitude};
    double tolerance = std::max({row.tolerance, RoundingOf(row.latitudeText), RoundingOf(row.longitudeText)});
    if (row.notation == "Geohash") {
      for (const auto& result : ParseCoordinateText(parsers, input)) EXPECT_NE(result.format, "Geohash");
      input = "#" + input;
    } else if (row.notation == "OSGB") {
      expected = OSGB36ToWGS84(row.latitude, row.longitude);
      tolerance = std::max(tolerance, 1e-9);
    }
    const auto results = ParseCoordinateText(parsers, input);
    const char* label = LabelOf(row.notation);
    bool found = false;
    for (const auto& result : results) {
      if (result.format != label) continue;
      found = true;
      EXPECT_NEAR(result.position.y, expected.y, tolerance) << Describe(results);
      EXPECT_NEAR(result.position.x, expected.x, tolerance) << Describe(results);
      EXPECT_TRUE(std::isnan(result.zoom));
    }
    EXPECT_TRUE(found) << "no " << label << " reading among " << Describe(results);
    ++checked;
  }
  EXPECT_EQ(checked, 767);
  EXPECT_EQ(differencesSeen.size(), std::size(kDifferences)) << "a listed difference matches no row";
}

}  // namespace
