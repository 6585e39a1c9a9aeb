/*
 * Checks how an elevation is read from a raster at a map position, and how GFWX files become such
 * rasters. The first test places a hand-made raster on a tile and probes it at, between and beyond
 * its sample points. The loader tests build a small grid of samples, encode it in memory, write it
 * to a temporary directory and load it back. Many refusal cases change header words or bytes of a
 * valid file before writing it, so that one trait alone makes it unacceptable.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "data/GFWX.h"
#include "data/RasterMapData.h"
#include "tests/data/RasterTestSupport.h"
#include "tests/support/TempDir.h"
#include "tools/gfwx/GFWXEncoder.h"

namespace {

using rastertest::MakeRaster;

TEST(RasterMapData, ElevationIsTheNearestSample) {
  // Tile (10, 5, 7): span 2^22, three samples a side, spacing (2^22 - 1) / 2.
  const double span = 4194304.0, dx = (span - 1) / 2, x0 = 5 * span, y0 = 7 * span;
  RefPtr<RasterMapData> raster = MakeRaster({10, 5, 7}, 3, 3,
                                            {7, 8, 9,  //
                                             4, -32768, 6, 1, 2, 3});
  EXPECT_EQ(raster->kind, kMapDataRaster);
  EXPECT_EQ(raster->format, kRasterSigned16);
  // Rows count from the south: stored last row first.
  EXPECT_EQ(raster->ElevationAt(x0, y0), 1);
  EXPECT_EQ(raster->ElevationAt(x0 + 2 * dx, y0), 3);
  EXPECT_EQ(raster->ElevationAt(x0, y0 + 2 * dx), 7);
  EXPECT_EQ(raster->ElevationAt(x0 + 2 * dx, y0 + 2 * dx), 9);
  // Each axis rounds on its own: 0.6 gives column 1 and 0.4 gives row 0 from the south, which is
  // the 2 of the last stored row.
  EXPECT_EQ(raster->ElevationAt(x0 + 0.6 * dx, y0 + 0.4 * dx), 2);
  EXPECT_TRUE(std::isnan(raster->ElevationAt(x0 + dx, y0 + dx)));  // no data there
  // On the west edge and up to half a spacing west of it: column 0; further west: none.
  EXPECT_EQ(raster->ElevationAt(x0 - dx / 2, y0), 1);
  EXPECT_TRUE(std::isnan(raster->ElevationAt(x0 - dx / 2 - 1, y0)));
  // The last column is 2, so its reach ends at 2.5 spacings, and one unit further there is no
  // sample. The north side follows the same rule.
  EXPECT_TRUE(std::isnan(raster->ElevationAt(x0 + 2.5 * dx + 1, y0)));
  EXPECT_TRUE(std::isnan(raster->ElevationAt(x0, y0 + 2.5 * dx + 1)));
  EXPECT_TRUE(std::isnan(raster->ElevationAt(NAN, y0)));
  // This position gave 1 above. With the format changed to 2 it gives NaN, although the stored
  // samples are the same.
  raster->format = 2;
  EXPECT_TRUE(std::isnan(raster->ElevationAt(x0, y0)));
}

class GFWXLoader : public ::testing::Test {
 protected:
  void SetUp() override {
    // Fills row by row, so sample (r, c) sits at r * kWidth + c. Values run from -476 (last row,
    // first column) to 884 (first row, last column), which covers both signs.
    for (int r = 0; r < kHeight; ++r)
      for (int c = 0; c < kWidth; ++c) samples_.push_back(static_cast<int16_t>(c * 37 - r * 11 - 300));
    // Row 0, column 5, which held 5 * 37 - 300 = -115. The no-data marker must come through the
    // lossless round trip like any other sample.
    samples_[5] = kNoElevation;
  }

  std::string Write(const std::vector<uint8_t>& bytes, const char* name = "tile.gfwx") {
    std::string path = dir_.file(name);
    testsupport::WriteFile(path, std::string(bytes.begin(), bytes.end()));
    return path;
  }

  std::vector<uint8_t> Encode(const GFWXEncodeOptions& options = {}) {
    std::vector<uint8_t> file;
    EXPECT_TRUE(GFWXEncode(samples_.data(), kWidth, kHeight, options, file));
    return file;
  }

  static void SetWord(std::vector<uint8_t>& file, size_t offset, uint32_t value) {
    // Puts the low byte first whatever the host's byte order: 1u << 16 becomes 00 00 01 00.
    for (int i = 0; i < 4; ++i) file[offset + i] = static_cast<uint8_t>(value >> (8 * i));
  }
  static uint32_t Word(const std::vector<uint8_t>& file, size_t offset) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t{file[offset + i]} << (8 * i);
    return v;
  }

  static constexpr int kWidth = 33, kHeight = 17;
  testsupport::TempDir dir_;
  std::vector<int16_t> samples_;
};

TEST_F(GFWXLoader, LoadsTheSamplesOfALosslessTile) {
  RefPtr<RasterMapData> raster = data::RasterDataLoaderGFWX(Write(Encode())).load();
  ASSERT_NE(raster, nullptr);
  EXPECT_EQ(raster->width, kWidth);
  EXPECT_EQ(raster->height, kHeight);
  EXPECT_EQ(raster->format, kRasterSigned16);
  EXPECT_EQ(raster->tile.zoom, 0u);
  EXPECT_EQ(raster->provider, nullptr);
  EXPECT_EQ(raster->metadata, nullptr);
  EXPECT_EQ(std::vector<int16_t>(raster->Samples(), raster->Samples() + samples_.size()), samples_);
}

TEST_F(GFWXLoader, LoadsTheReferenceEncodersFiles) {
  const std::string dir = std::string(ORVANTA_TEST_DATA_DIR) + "/gfwx/";
  std::ifstream in(dir + "hills_256x256_q1024_b7_f0_e1.gfwx", std::ios::binary);
  ASSERT_TRUE(in) << "missing fixture";
  std::vector<uint8_t> file(std::istreambuf_iterator<char>(in), {});
  RefPtr<RasterMapData> raster = data::RasterDataLoaderGFWX(Write(file)).load();
  ASSERT_NE(raster, nullptr);
  std::ifstream rawIn(dir + "hills_256x256.lossless.raw", std::ios::binary);
  std::vector<char> raw(std::istreambuf_iterator<char>(rawIn), {});
  // Checked first because memcmp() below reads raw.size() bytes from the loaded samples, here
  // 131072.
  ASSERT_EQ(raw.size(), 256u * 256 * 2);
  EXPECT_EQ(std::memcmp(raster->Samples(), raw.data(), raw.size()), 0);
}

TEST_F(GFWXLoader, RefusesWhatIsNotAnElevationTile) {
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
  };
  std::vector<Case> cases;
  GFWXEncodeOptions options;
  options.bitDepth = 16;
  cases.push_back({"16-bit samples", Encode(options)});
  options = {};
  options.intent = 1;
  cases.push_back({"intent 1", Encode(options)});
  std::vector<uint8_t> file = Encode();
  // Clears bit 23 and keeps the word's other bits as encoded, so signedness is all that changes.
  SetWord(file, 20, Word(file, 20) & ~(1u << 23));
  cases.push_back({"unsigned samples", file});
  file = Encode();
  SetWord(file, 16, 1);
  cases.push_back({"two channels", file});
  file = Encode();
  SetWord(file, 16, 1u << 16);
  cases.push_back({"two layers", file});
  // A header may claim any size up to 2^30 a side; the loader allocates nothing for it.
  file = Encode();
  SetWord(file, 8, 1u << 30);
  SetWord(file, 12, 1u << 30);
  cases.push_back({"a gigantic image", file});
  file = Encode();
  SetWord(file, 8, kMaxRasterSide + 1);
  cases.push_back({"a side above the cap", file});
  file = Encode();
  file.resize(file.size() / 2);
  cases.push_back({"a file cut short", file});
  file = Encode();
  file[0] = 'X';
  cases.push_back({"a wrong magic", file});
  cases.push_back({"an empty file", {}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(data::RasterDataLoaderGFWX(Write(c.file)).load(), nullptr);
  }
  EXPECT_EQ(data::RasterDataLoaderGFWX(dir_.file("missing.gfwx")).load(), nullptr);
}

}  // namespace
