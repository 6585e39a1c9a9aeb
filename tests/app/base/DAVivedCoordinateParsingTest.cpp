#include <gtest/gtest.h>

#include <GeographicLib/Geodesic.hpp>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/base/DAVived.h"
#include "app/base/OpenLocationCode.h"
#include "platform/w3w/W3wConverter.h"
#include "tests/support/TempDir.h"
#include "tests/support/TemporarySandbox.h"

namespace {

// A bundle whose three-word-address files name every 1° cell of the globe: 180 rows of
// 360 cells and 45 two-letter words ("aa" ... "bs"), 45³ ≥ 64800.
class W3wBundle {
 public:
  W3wBundle() {
    testsupport::WriteFile(dir_.file("master.w3w"), "orvanta-w3w 1\nsouth -90\nnorth 90\nwest -180\neast 180\n");
    std::string rows, words;
    for (int i = 0; i < 180; ++i) rows += "360\n";
    for (int i = 0; i < 45; ++i) words += std::string{char('a' + i / 26), char('a' + i % 26), '\n'};
    testsupport::WriteFile(dir_.file("ybuckets.dat"), rows);
    testsupport::WriteFile(dir_.file("en.words"), words);
  }
  std::string path() const { return dir_.path().string(); }

 private:
  testsupport::TempDir dir_;
};

// The registry takes the converter of the bundle of the first parse in the process; every
// test here gives it the same files.
class DAVivedCoordinateParsingTest : public testing::Test {
 protected:
  DAVivedCoordinateParsingTest() : sandbox_(bundle_.path()) { DAVived::initW3wSDK(); }

  W3wBundle bundle_;
  testsupport::TemporarySandbox sandbox_;
};

std::string First(const std::string& text) {
  const std::vector<CoordInputParser::Result> results = DAVived::parseCoordString(text);
  if (results.empty()) return "none";
  std::ostringstream out;
  out.precision(10);
  out << results[0].format << " " << results[0].position.y << " " << results[0].position.x;
  return out.str();
}

TEST_F(DAVivedCoordinateParsingTest, BracketsBlanksAndLineEndsAreTrimmedBeforeParsing) {
  EXPECT_EQ(First("(48.8584, 2.2945)"), "LatLon 48.8584 2.2945");
  EXPECT_EQ(First("  [48.8584 2.2945]\r\n"), "LatLon 48.8584 2.2945");
  EXPECT_EQ(First("\u00A0{48.8584, 2.2945}\u2028\u0085"), "LatLon 48.8584 2.2945");
  // Positions from the coordinate fixtures (data/coords/coords.tsv).
  EXPECT_EQ(First("{[( 31U DQ 48251 11943 )]}"), "MGRS 48.85829732 2.294494608");
  EXPECT_EQ(First("(#s0000)"), "Geohash 0.02197265625 0.02197265625");
  EXPECT_EQ(First("()"), "none");
  EXPECT_EQ(First(""), "none");
  EXPECT_EQ(First("Paris"), "none");
}

TEST_F(DAVivedCoordinateParsingTest, FirstReadingWithItsZoomAndLabel) {
  Vec2Cd position{-1, -1};
  double zoom = -1;
  std::string label = "untouched";
  EXPECT_FALSE(DAVived::parseCoordStringVecZoomDesc("no place", &position, &zoom, &label));
  EXPECT_EQ(position.x, -1);
  EXPECT_EQ(label, "untouched");

  // Null out-pointers only ask whether the text is a coordinate.
  EXPECT_TRUE(DAVived::parseCoordStringVecZoomDesc("48.8584, 2.2945", nullptr, nullptr, nullptr));
  EXPECT_FALSE(DAVived::parseCoordStringVecZoomDesc("   ", nullptr, nullptr, nullptr));

  ASSERT_TRUE(DAVived::parseCoordStringVecZoomDesc("(https://www.google.com/maps/@48.8584,2.2945,15z)", &position,
                                                   &zoom, &label));
  EXPECT_DOUBLE_EQ(position.y, 48.8584);
  EXPECT_DOUBLE_EQ(position.x, 2.2945);
  EXPECT_EQ(zoom, 15);
  EXPECT_EQ(label, "Google Maps (TM) URL");

  ASSERT_TRUE(DAVived::parseCoordStringVecZoomDesc("48.8584, 2.2945", &position, &zoom, &label));
  EXPECT_TRUE(std::isnan(zoom));
  EXPECT_EQ(label, "LatLon");
}

TEST_F(DAVivedCoordinateParsingTest, ThreeWordAddressesAndOpenLocationCodes) {
  auto format = [](double lat, double lon, int f) {
    return DAVived::stringForCoordFormatIsSrcLatLon({lon, lat}, f, true).value_or("nil");
  };
  // Row 138, column 182: cell 49862 = 24·45² + 28·45 + 2.
  EXPECT_EQ(format(48.8583, 2.2945, 9), "ay.bc.ac");
  EXPECT_EQ(First("///ay.bc.ac"), "what3words 48.5 2.5");
  EXPECT_EQ(format(48.8583, 2.2945, 10), "8FW4V75V+8Q");
  EXPECT_EQ(format(90, 0, 10), "CFX2X2X2+X2");  // the pole moves half a cell south

  // The Open Location Code project's decoding table: every 10-digit code is what format 10
  // writes for the centre of its cell.
  std::ifstream in(ORVANTA_TEST_DATA_DIR "/data/olc/decoding.csv");
  ASSERT_TRUE(in);
  int checked = 0;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string code, length, latLo, lngLo, latHi, lngHi;
    std::getline(fields, code, ',');
    std::getline(fields, length, ',');
    std::getline(fields, latLo, ',');
    std::getline(fields, lngLo, ',');
    std::getline(fields, latHi, ',');
    std::getline(fields, lngHi, ',');
    if (length != "10") continue;
    const double lat = (std::stod(latLo) + std::stod(latHi)) / 2, lon = (std::stod(lngLo) + std::stod(lngHi)) / 2;
    EXPECT_EQ(format(lat, lon, 10), code) << line;
    ++checked;
  }
  EXPECT_GE(checked, 5);
}

TEST_F(DAVivedCoordinateParsingTest, SeveralThreadsParseFromTheFirstTextOn) {
  // The registry is filled by whichever thread parses first.
  std::vector<int> failures(4, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t, &failures] {
      for (int i = 0; i < 50; ++i) {
        if (First("(48.8584, 2.2945)") != "LatLon 48.8584 2.2945") ++failures[t];
        if (First("///ay.bc.ac") != "what3words 48.5 2.5") ++failures[t];
        if (DAVived::stringForCoordFormatIsSrcLatLon({2.2945, 48.8583}, 9, true) != "ay.bc.ac") ++failures[t];
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures, std::vector<int>(4, 0));
}

TEST(DAVivedThreeWordsTest, WithoutTheBundlesFilesFormatNineGivesNil) {
  testsupport::TempDir empty;
  testsupport::TemporarySandbox sandbox(empty.path().string());
  DAVived::initW3wSDK();
  EXPECT_EQ(DAVived::w3wSDK(), nullptr);
  EXPECT_EQ(DAVived::stringForCoordFormatIsSrcLatLon({2.2945, 48.8583}, 9, true), std::nullopt);
}

// parse(format(p)) gives p back within what each format can hold, for points all over
// the world and a few on the British grid.
TEST_F(DAVivedCoordinateParsingTest, EveryFormatReadsBackWithinItsPrecision) {
  struct Precision {
    int format;
    const char* label;
    double degrees;  // half the last written unit; 0 when metres count
    double meters;
  };
  const double eps = 1e-9;
  const Precision formats[] = {
      {1, "LatLon", 0.5e-5 + eps, 0},
      {2, "LatLon", 0.5e-4 / 60 + eps, 0},
      {3, "LatLon", 0.05 / 3600 + eps, 0},
      {4, "Geohash", 180 / std::ldexp(1.0, 30) + eps, 0},  // 12 characters: 30 bits of latitude
      {5, "MGRS", 0, 0.71},                                // the centre of the metre square
      {6, "UTM/UPS", 0, 1.42},                             // cut to whole metres
      {7, "LatLon", 0.5e-5 + eps, 0},
      {8, "OSGB", 0, 0.71},
      {9, "what3words", 0.5 + eps, 0},
      {10, "OLC", 0.0000625 + eps, 0},
  };
  std::vector<std::pair<double, double>> points;  // latitude, longitude
  for (double lat = -79.3; lat < 84; lat += 8.15)
    for (double lon = -178.7; lon < 180; lon += 17.85) points.push_back({lat, lon});
  for (auto p : {std::pair{-85.5, 40.25},
                 {86.2, -100.1},
                 {51.5007, -0.1246},
                 {57.4778, -4.2247},
                 {60.1547, -1.1494},
                 {50.0659, -5.7147},
                 {54.5973, -5.9301}})
    points.push_back(p);

  const GeographicLib::Geodesic& wgs84 = GeographicLib::Geodesic::WGS84();
  for (const auto& [lat, lon] : points) {
    for (const Precision& f : formats) {
      SCOPED_TRACE(testing::Message() << lat << ", " << lon << " format " << f.format);
      std::string text = DAVived::stringForCoordFormatIsSrcLatLon({lon, lat}, f.format, true).value_or("");
      ASSERT_FALSE(text.empty());
      if (f.format == 4) text = "#" + text;  // Geohashes are read only after their mark
      const std::vector<CoordInputParser::Result> results = DAVived::parseCoordString(text);
      ASSERT_FALSE(results.empty()) << text;
      const CoordInputParser::Result& r = results[0];
      // Off the British grid format 8 writes decimal degrees.
      const bool onGrid = f.format != 8 || text.find("°") == std::string::npos;
      EXPECT_EQ(r.format, onGrid ? f.label : "LatLon") << text;
      if (f.meters > 0 && onGrid) {
        double meters;
        wgs84.Inverse(lat, lon, r.position.y, r.position.x, meters);
        EXPECT_LE(meters, f.meters) << text;
      } else {
        const double degrees = onGrid ? f.degrees : 0.5e-5 + eps;
        EXPECT_NEAR(r.position.y, lat, degrees) << text;
        EXPECT_NEAR(r.position.x, lon, degrees) << text;
      }
    }
  }
}

}  // namespace
