// Our encoder (tools/gfwx) against the reference encoder's files, and through our decoder.
#include "tools/gfwx/GFWXEncoder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "data/GFWX.h"
#include "tests/data/GFWXFiles.h"

namespace {

using namespace gfwxtest;

// Decodes in two calls: without an output buffer the decoder fills only the header, which gives
// the size for the second. A refused header yields an empty vector. The samples are returned
// whatever the second call says, so callers must look at result too.
std::vector<int16_t> DecodeAll(const std::vector<uint8_t>& file, GFWXHeader& header, ptrdiff_t& result) {
  result = GFWXDecode(nullptr, header, file.data(), file.size(), 0, false);
  if (result != kGFWXOk) return {};
  std::vector<int16_t> samples(size_t{header.width} * header.height);
  result = GFWXDecode(samples.data(), header, file.data(), file.size(), 0, false);
  return samples;
}

// Every reference file is rebuilt from its source image with the parameters its header
// names (turbo-coded ones by the 2017 encoder, the rest by v1.3).
TEST(GFWXEncoderTest, WritesTheReferenceEncodersFilesByteForByte) {
  std::ifstream manifest(kDir + "manifest.tsv");
  std::string line;
  std::getline(manifest, line);
  std::set<std::string> done;
  while (std::getline(manifest, line)) {
    std::vector<std::string> cells;
    std::stringstream s(line);
    std::string cell;
    while (std::getline(s, cell, '\t')) cells.push_back(cell);
    const std::string& name = cells[0];
    const std::string& source = cells.back();
    // A file can appear in several manifest rows, but it needs encoding once.
    if (!done.insert(name).second) continue;
    SCOPED_TRACE(name);
    std::vector<uint8_t> reference = ReadBytes(kDir + name);
    GFWXHeader h;
    ASSERT_EQ(GFWXDecode(nullptr, h, reference.data(), reference.size(), 0, false), kGFWXOk);
    GFWXEncodeOptions options;
    options.quality = h.quality;
    options.blockSize = h.blockSize;
    options.filter = h.filter;
    options.encoder = h.encoder;
    options.intent = h.intent;
    options.bitDepth = h.bitDepth;
    options.chromaScale = h.chromaScale;
    // The metadata count is word 7 and the metadata follows from word 8. It has to be passed on
    // because the comparison covers the whole file.
    for (uint32_t i = 0; i < GetWord(reference, 7); ++i) options.metadata.push_back(GetWord(reference, 8 + i));

    std::vector<int16_t> samples = ReadSamples(kDir + source);
    ASSERT_EQ(samples.size(), size_t{h.width} * h.height);
    std::vector<uint8_t> ours;
    ASSERT_TRUE(GFWXEncode(samples.data(), h.width, h.height, options, ours));
    EXPECT_EQ(ours.size(), reference.size());
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing both files; the size check above
    // gives the number worth reading.
    EXPECT_TRUE(ours == reference);
  }
  // Without this count, a manifest that failed to open would skip the loop and pass.
  EXPECT_EQ(done.size(), 22u);
}

// Samples that stress the coder: long flat runs, steps between the extremes, no-data
// values and noise.
std::vector<int16_t> Terrain(uint32_t width, uint32_t height, uint32_t seed) {
  // The standard fixes the output of mt19937, so a given seed gives the same samples on any
  // platform.
  std::mt19937 random(seed);
  std::vector<int16_t> samples(size_t{width} * height);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      int v;
      // Small sizes miss some regions because the divisions round down: at 2 x 2 both width / 4
      // and height / 5 are 0, leaving just the slope with its noise of -20 to 20.
      if (x < width / 4) {
        v = 150;
      } else if (y < height / 5) {
        v = (x + y) % 3 == 0 ? -32768 : 32767;
      } else {
        v = static_cast<int>(x * 37) - static_cast<int>(y * 11) + static_cast<int>(random() % 41) - 20;
      }
      samples[size_t{y} * width + x] = static_cast<int16_t>(v);
    }
  }
  return samples;
}

TEST(GFWXEncoderTest, LosslessFilesDecodeToTheirSamplesForEveryCoderAndFilter) {
  struct Size {
    uint32_t width, height;
  } sizes[] = {{1, 1}, {1, 23}, {31, 1}, {2, 2}, {19, 7}, {40, 70}};
  for (const Size& size : sizes) {
    std::vector<int16_t> samples = Terrain(size.width, size.height, size.width * 1000 + size.height);
    for (int encoder = 0; encoder <= 3; ++encoder) {
      for (int filter : {0, 1, 2, 4, 8}) {
        for (int blockSize : {2, 7}) {
          SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height) + " encoder " +
                       std::to_string(encoder) + " filter " + std::to_string(filter) + " block " +
                       std::to_string(blockSize));
          // Quality stays at its default, which must therefore be lossless for the comparison to
          // hold.
          GFWXEncodeOptions options;
          options.encoder = encoder;
          options.filter = filter;
          options.blockSize = blockSize;
          std::vector<uint8_t> file;
          ASSERT_TRUE(GFWXEncode(samples.data(), size.width, size.height, options, file));
          GFWXHeader header;
          ptrdiff_t result;
          // DecodeAll sets result, so the samples have to be compared before the check of result
          // on the next line.
          EXPECT_EQ(DecodeAll(file, header, result), samples);
          EXPECT_EQ(result, kGFWXOk);
        }
      }
    }
  }
}

TEST(GFWXEncoderTest, LossyFilesDecodeCloseToTheirSamples) {
  std::vector<int16_t> samples(48 * 40);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int16_t>(200 + (i % 48) * 3 + (i / 48) * 2);
  for (int encoder = 0; encoder <= 3; ++encoder) {
    for (int quality : {512, 128}) {
      SCOPED_TRACE("encoder " + std::to_string(encoder) + " quality " + std::to_string(quality));
      GFWXEncodeOptions options;
      options.encoder = encoder;
      options.quality = quality;
      options.filter = 1;
      std::vector<uint8_t> file;
      ASSERT_TRUE(GFWXEncode(samples.data(), 48, 40, options, file));
      GFWXHeader header;
      ptrdiff_t result;
      std::vector<int16_t> decoded = DecodeAll(file, header, result);
      EXPECT_EQ(result, kGFWXOk);
      ASSERT_EQ(decoded.size(), samples.size());
      int worst = 0;
      for (size_t i = 0; i < samples.size(); ++i) worst = std::max(worst, std::abs(decoded[i] - samples[i]));
      // The allowed errors equal 1024 / quality: 2 at 512 and 8 at 128.
      EXPECT_LE(worst, quality == 512 ? 2 : 8);
    }
  }
}

TEST(GFWXEncoderTest, RefusesOptionsOutOfRange) {
  const int16_t samples[4] = {1, 2, 3, 4};
  std::vector<uint8_t> file;
  std::string error;
  // Demands a failure with a message. Clearing error first keeps text from an earlier call from
  // counting.
  auto refuses = [&](GFWXEncodeOptions options, uint32_t width = 2, uint32_t height = 2) {
    error.clear();
    return !GFWXEncode(samples, width, height, options, file, &error) && !error.empty();
  };
  GFWXEncodeOptions o;
  EXPECT_TRUE(refuses(o, 0, 2));
  // The height is one above 2^30. The array has four samples, so the refusal must come before the
  // rows are read.
  EXPECT_TRUE(refuses(o, 2, (1u << 30) + 1));
  o.quality = 0;
  EXPECT_TRUE(refuses(o));
  // Starting from the defaults again leaves just one field out of range in each case.
  o = {};
  o.blockSize = 31;
  EXPECT_TRUE(refuses(o));
  o = {};
  o.filter = 9;
  EXPECT_TRUE(refuses(o));
  o = {};
  o.encoder = 4;
  EXPECT_TRUE(refuses(o));
  o = {};
  o.intent = 3;
  EXPECT_TRUE(refuses(o));
  o = {};
  o.bitDepth = 17;
  EXPECT_TRUE(refuses(o));
  o = {};
  // The defaults pass with the same samples, so the refusals above came from the changed values.
  EXPECT_TRUE(GFWXEncode(samples, 2, 2, o, file, &error));
}

}  // namespace
