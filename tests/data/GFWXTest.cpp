/*
 * Checks the GFWX decoder against recorded reference results on whole, cut and damaged files, and
 * then two pieces of its arithmetic. The Decode helper reads the header in a first call, sizes and
 * marks a buffer, and decodes in a second, optionally as a test run that writes no samples. A
 * result of 0 means success, the error constants name a refusal, and a positive number is a length
 * in bytes that the decoder needs to go on. Edited inputs start from a small valid file, so they
 * differ from it in a known place.
 */
#include "data/GFWX.h"

#include <gtest/gtest.h>

#include "data/GFWXCoding.h"
#include "data/GFWXWavelet.h"
#include "tests/data/GFWXFiles.h"

#include <cstdint>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace gfwxtest;

// Rows of a TAB-separated file with a header line, as column name -> text.
std::vector<std::map<std::string, std::string>> ReadTable(const std::string& path) {
  // The first line supplies the column names. getline yields no cell after a trailing TAB, so a
  // row can come out short; missing cells are stored as empty text, which keeps at() from throwing
  // for a known column.
  std::ifstream in(path);
  EXPECT_TRUE(in) << path;
  std::vector<std::map<std::string, std::string>> rows;
  std::vector<std::string> names;
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> cells;
    std::stringstream s(line);
    std::string cell;
    while (std::getline(s, cell, '\t')) cells.push_back(cell);
    if (names.empty()) {
      names = cells;
      continue;
    }
    std::map<std::string, std::string>& row = rows.emplace_back();
    for (size_t i = 0; i < names.size(); ++i) row[names[i]] = i < cells.size() ? cells[i] : "";
  }
  return rows;
}

// std::stoll throws on empty text, so a column that may be empty, such as truncate_bytes, has to
// be tested first.
long long Number(const std::map<std::string, std::string>& row, const std::string& column) {
  return std::stoll(row.at(column));
}

struct Decoded {
  ptrdiff_t result;
  GFWXHeader header;
  std::vector<int16_t> samples;
};

// Decodes into a buffer sized from the header, filled with a marker so that samples the
// decoder leaves unwritten show up.
Decoded Decode(const std::vector<uint8_t>& bytes, int downsampling = 0, bool test = false) {
  Decoded d;
  ptrdiff_t headerResult = GFWXDecode(nullptr, d.header, bytes.data(), bytes.size(), 0, false);
  if (headerResult != kGFWXOk) {
    d.result = headerResult;
    return d;
  }
  size_t count =
      size_t{GFWXDownsampledSize(d.header.width, downsampling)} * GFWXDownsampledSize(d.header.height, downsampling);
  d.samples.assign(count, 0x5a5a);
  d.result = GFWXDecode(d.samples.data(), d.header, bytes.data(), bytes.size(), downsampling, test);
  return d;
}

// A size mismatch returns the larger length, which cannot be 0, so it never looks like equality. A
// count also keeps a failure message short where comparing vectors would print samples.
size_t CountDifferences(const std::vector<int16_t>& a, const std::vector<int16_t>& b) {
  if (a.size() != b.size()) return std::max(a.size(), b.size());
  size_t n = 0;
  for (size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
  return n;
}

TEST(GFWXTest, DecodesEveryReferenceFileToTheReferenceSamples) {
  std::vector<std::map<std::string, std::string>> rows = ReadTable(kDir + "manifest.tsv");
  ASSERT_EQ(rows.size(), 26u);
  for (const auto& row : rows) {
    std::vector<uint8_t> bytes = ReadBytes(kDir + row.at("file"));
    ASSERT_EQ(static_cast<long long>(bytes.size()), Number(row, "file_bytes"));
    if (!row.at("truncate_bytes").empty()) bytes.resize(Number(row, "truncate_bytes"));
    int downsampling = static_cast<int>(Number(row, "downsampling"));
    SCOPED_TRACE(row.at("file") + " downsampling " + row.at("downsampling") + " cut to " + row.at("truncate_bytes"));

    Decoded d = Decode(bytes, downsampling);
    EXPECT_EQ(d.result, Number(row, "decoder_result"));
    const GFWXHeader& h = d.header;
    EXPECT_EQ(h.version, Number(row, "version"));
    EXPECT_EQ(h.width, Number(row, "sizex"));
    EXPECT_EQ(h.height, Number(row, "sizey"));
    EXPECT_EQ(h.layers, Number(row, "layers"));
    EXPECT_EQ(h.channels, Number(row, "channels"));
    EXPECT_EQ(h.bitDepth, Number(row, "bitDepth"));
    EXPECT_EQ(h.isSigned, Number(row, "isSigned"));
    EXPECT_EQ(h.quality, Number(row, "quality"));
    EXPECT_EQ(h.chromaScale, Number(row, "chromaScale"));
    EXPECT_EQ(h.blockSize, Number(row, "blockSize"));
    EXPECT_EQ(h.filter, Number(row, "filter"));
    EXPECT_EQ(h.quantization, Number(row, "quantization"));
    EXPECT_EQ(h.encoder, Number(row, "encoder"));
    EXPECT_EQ(h.intent, Number(row, "intent"));
    EXPECT_EQ(GFWXDownsampledSize(h.width, downsampling), Number(row, "out_w"));
    EXPECT_EQ(GFWXDownsampledSize(h.height, downsampling), Number(row, "out_h"));
    EXPECT_EQ(GetWord(bytes, 7), Number(row, "metadata_words"));

    std::vector<int16_t> expected = ReadSamples(kDir + row.at("decoded_raw"));
    // The samples must match whatever result was recorded, so a cut file has to give the
    // reference's partial picture too.
    ASSERT_EQ(d.samples.size(), expected.size());
    EXPECT_EQ(CountDifferences(d.samples, expected), 0u);

    // A test decode predicts the result without touching the output.
    Decoded t = Decode(bytes, downsampling, true);
    EXPECT_EQ(t.result, d.result);
    EXPECT_EQ(t.samples, std::vector<int16_t>(t.samples.size(), 0x5a5a));
  }
}

TEST(GFWXTest, LossyFilesStayWithinTheirErrorOfTheSource) {
  for (const auto& row : ReadTable(kDir + "manifest.tsv")) {
    if (row.at("lossless") != "no") continue;
    SCOPED_TRACE(row.at("file"));
    Decoded d = Decode(ReadBytes(kDir + row.at("file")));
    std::vector<int16_t> source = ReadSamples(kDir + row.at("source_image"));
    ASSERT_EQ(d.samples.size(), source.size());
    int worst = 0;
    for (size_t i = 0; i < source.size(); ++i) worst = std::max(worst, std::abs(d.samples[i] - source[i]));
    // Equality, not an upper bound: a smaller error would also mean that the decoder departs from
    // the reference.
    EXPECT_EQ(worst, Number(row, "max_abs_err_vs_source"));
  }
}

TEST(GFWXTest, DamagedFilesGiveTheReferenceResults) {
  std::vector<std::map<std::string, std::string>> rows = ReadTable(kDir + "malformed/expected.tsv");
  ASSERT_EQ(rows.size(), 7u);
  for (const auto& row : rows) {
    SCOPED_TRACE(row.at("file"));
    std::vector<uint8_t> bytes = ReadBytes(kDir + "malformed/" + row.at("file"));
    GFWXHeader header;
    EXPECT_EQ(GFWXDecode(nullptr, header, bytes.data(), bytes.size(), 0, false), Number(row, "header_only_result"));
    std::vector<int16_t> samples(7 * 5);
    EXPECT_EQ(GFWXDecode(samples.data(), header, bytes.data(), bytes.size(), 0, false),
              Number(row, "full_decode_result_v1.2_v1.3"));
  }
}

TEST(GFWXTest, TruncatedFileHasEveryLevelTheHalfSizeDecodeNeeds) {
  std::vector<uint8_t> whole = ReadBytes(kDir + "hills_256x256_q1024_b4_f1_e2.gfwx");
  // Downsampling 1 halves 256 to 128. The first 8192 bytes hold all that this size needs, so the
  // result is 0 and not a request for more.
  std::vector<uint8_t> cut(whole.begin(), whole.begin() + 8192);
  Decoded fromCut = Decode(cut, 1);
  Decoded fromWhole = Decode(whole, 1);
  EXPECT_EQ(fromCut.result, 0);
  EXPECT_EQ(fromWhole.result, 0);
  EXPECT_EQ(fromCut.samples.size(), 128u * 128u);
  EXPECT_EQ(CountDifferences(fromCut.samples, fromWhole.samples), 0u);
}

// Builds the 7x5 reference file with header fields replaced.
std::vector<uint8_t> EditedHeader(size_t word, uint32_t value) {
  // Words are numbered from the start of the file: 2 is the width, 3 the height, 4 channels and
  // layers, 5 the sample format, 6 the coding and 7 the metadata count.
  std::vector<uint8_t> bytes = ReadBytes(kDir + "hills_7x5_q1024_b7_f0_e1.gfwx");
  PutWord(bytes, word, value);
  return bytes;
}

TEST(GFWXTest, RefusesWhatItCannotDecodeIntoOneSignedSixteenBitPlane) {
  const uint32_t format = GetWord(ReadBytes(kDir + "hills_7x5_q1024_b7_f0_e1.gfwx"), 5);
  const uint32_t coding = GetWord(ReadBytes(kDir + "hills_7x5_q1024_b7_f0_e1.gfwx"), 6);
  // Some fields store one less than their value: 16 in the top byte of word 5 means 17 bits, and 2
  // in the low half of word 4 means three channels. A header result of 0 with a refused decode
  // marks a readable header whose picture this decoder does not produce. Endless metadata asks for
  // (8 + 4294967295) * 4 = 17179869212 bytes, which needs 64-bit arithmetic.
  struct Case {
    const char* what;
    size_t word;
    uint32_t value;
    ptrdiff_t headerResult;
    ptrdiff_t decodeResult;
  } cases[] = {
      {"unsigned samples", 5, format & ~(1u << 23), 0, kGFWXErrorTypeMismatch},
      {"17-bit samples", 5, (format & 0x00ffffff) | (16u << 24), 0, kGFWXErrorTypeMismatch},
      {"16-bit samples", 5, (format & 0x00ffffff) | (15u << 24), 0, 0},
      {"three channels", 4, 2, 0, kGFWXErrorUnsupported},
      {"two layers", 4, 1u << 16, 0, kGFWXErrorUnsupported},
      {"Bayer intent", 6, (coding & 0xffffff00) | 2, 0, kGFWXErrorUnsupported},
      {"RGB intent on one channel", 6, (coding & 0xffffff00) | 7, 0, 0},
      {"filter 9", 6, (coding & 0x00ffffff) | (9u << 24), 0, kGFWXErrorUnsupported},
      {"height 0", 3, 0, kGFWXErrorMalformed, kGFWXErrorMalformed},
      {"height above 2^30", 3, (1u << 30) + 1, kGFWXErrorMalformed, kGFWXErrorMalformed},
      {"width 2^31 (negative as a signed word)", 2, 1u << 31, kGFWXErrorMalformed, kGFWXErrorMalformed},
      {"metadata without end", 7, 0xffffffffu, 0, (8 + 0xffffffffll) * 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bytes = EditedHeader(c.word, c.value);
    GFWXHeader header;
    EXPECT_EQ(GFWXDecode(nullptr, header, bytes.data(), bytes.size(), 0, false), c.headerResult);
    // The buffer fits 7 x 5 samples of one channel, so cases that claim more must be refused
    // before anything is written.
    std::vector<int16_t> samples(7 * 5);
    EXPECT_EQ(GFWXDecode(samples.data(), header, bytes.data(), bytes.size(), 0, false), c.decodeResult);
  }
}

TEST(GFWXTest, RefusesSizesThatWouldOverflowBeforeAllocating) {
  // 2^30 x 2^30 samples of 65536 x 65536 channels: the product cannot be addressed.
  std::vector<uint8_t> bytes = EditedHeader(2, 1u << 30);
  PutWord(bytes, 3, 1u << 30);
  // Each half stores one less than its count, so all ones means 65536 of both. The total is 2^30 *
  // 2^30 * 2^16 * 2^16 = 2^92 samples, beyond any 64-bit size.
  PutWord(bytes, 4, 0xffffffffu);
  GFWXHeader header;
  EXPECT_EQ(GFWXDecode(nullptr, header, bytes.data(), bytes.size(), 0, false), kGFWXErrorMalformed);
  EXPECT_EQ(header.layers, 65536);
  EXPECT_EQ(header.channels, 65536);
  // One channel of that size can be addressed, so the header alone is accepted.
  PutWord(bytes, 4, 0);
  // 2^60 samples of two bytes are 2^61 bytes, which a 64-bit size can hold.
  EXPECT_EQ(GFWXDecode(nullptr, header, bytes.data(), bytes.size(), 0, false), kGFWXOk);
  EXPECT_EQ(header.width, 1u << 30);
}

TEST(GFWXTest, RefusesDownsamplingOutsideItsRange) {
  std::vector<uint8_t> bytes = ReadBytes(kDir + "hills_7x5_q1024_b7_f0_e1.gfwx");
  GFWXHeader header;
  std::vector<int16_t> samples(7 * 5);
  EXPECT_EQ(GFWXDecode(samples.data(), header, bytes.data(), bytes.size(), -1, false), kGFWXErrorUnsupported);
  EXPECT_EQ(GFWXDecode(samples.data(), header, bytes.data(), bytes.size(), 31, false), kGFWXErrorUnsupported);
  // Deeper than the image: nothing is decoded, one sample of 0 comes out.
  EXPECT_EQ(GFWXDecode(samples.data(), header, bytes.data(), bytes.size(), 30, false), kGFWXOk);
  EXPECT_EQ(samples[0], 0);
}

TEST(GFWXTest, LimitedVerticalFilterRefusesDownsamplingBelowItsTranche) {
  // Tranches of 16 rows hold no whole row at downsampling 5.
  std::vector<uint8_t> bytes = ReadBytes(kDir + "hills_256x256_q1024_b7_f4_e2.gfwx");
  // 16 rows at downsampling 4 leave 16 / 2^4 = 1 row per tranche, the last depth that works; 5
  // would leave half a row.
  EXPECT_EQ(Decode(bytes, 4).result, kGFWXOk);
  EXPECT_EQ(Decode(bytes, 5).result, kGFWXErrorUnsupported);
}

TEST(GFWXTest, EveryTruncationDecodesWhatIsThereAndAsksForMore) {
  for (const char* name :
       {"hills_7x5_q1024_b7_f0_e1.gfwx", "hills_7x5_q256_b7_f1_e2.gfwx", "hills_7x5_q1024_b7_f1_e2_meta3.gfwx",
        "extreme_64x48_q1024_b7_f1_e2.gfwx", "hills_256x256_q1024_b7_f4_e2.gfwx", "hills_256x256_q1024_b7_f1_e3.gfwx",
        "hills_256x256_q1024_b7_f1_e0.gfwx"}) {
    std::vector<uint8_t> whole = ReadBytes(kDir + name);
    // Big files are cut at every 257th length to limit the number of decodes. 257 is 1 more than a
    // multiple of 4, so the cuts still fall at every position within a word.
    const size_t stride = whole.size() > 6000 ? 257 : 1;
    for (size_t length = 0; length < whole.size(); length += stride) {
      SCOPED_TRACE(std::string(name) + " cut to " + std::to_string(length));
      std::vector<uint8_t> cut(whole.begin(), whole.begin() + length);
      Decoded d = Decode(cut);
      EXPECT_GT(d.result, 0);
      // The blocks that are present are sound, so decoding finds nothing the test
      // decode could not predict.
      if (length >= kGFWXHeaderSize) {
        EXPECT_EQ(Decode(cut, 0, true).result, d.result);
      }
    }
  }
}

// Flipped bits and bytes anywhere after the magic must give a result, never a fault
// (the sanitizer build checks every read and every sum).
TEST(GFWXTest, DamagedFilesNeverReadOutsideTheirData) {
  // The fixed seed makes a run repeatable. One generator serves all files and rounds, so skipping
  // a round changes the edits of the later ones.
  std::mt19937 random(20240601);
  for (const char* name :
       {"hills_7x5_q1024_b7_f0_e0.gfwx", "hills_7x5_q256_b7_f1_e2.gfwx", "hills_7x5_q1024_b2_f1_e2.gfwx",
        "flat_33x17_q300_b3_f1_e2.gfwx", "extreme_64x48_q128_b7_f1_e2.gfwx", "extreme_64x48_q1024_b7_f0_e1_bd16.gfwx",
        "hills_256x256_q64_b7_f0_e1.gfwx"}) {
    const std::vector<uint8_t> original = ReadBytes(kDir + name);
    for (int round = 0; round < 300; ++round) {
      std::vector<uint8_t> bytes = original;
      // One to four edits. Odd rounds flip single bits and even rounds overwrite bytes: round 3
      // makes 4 flips, round 2 makes 3 overwrites.
      const int edits = 1 + round % 4;
      for (int e = 0; e < edits; ++e) {
        size_t at = 4 + random() % (bytes.size() - 4);
        if (round % 2) {
          bytes[at] ^= static_cast<uint8_t>(1u << (random() % 8));
        } else {
          bytes[at] = static_cast<uint8_t>(random());
        }
      }
      // Keep the image small enough to allocate; the bits that matter are elsewhere.
      PutWord(bytes, 2, std::min<uint32_t>(GetWord(bytes, 2), 300));
      PutWord(bytes, 3, std::min<uint32_t>(GetWord(bytes, 3), 300));
      for (int downsampling : {0, 1}) {
        Decoded d = Decode(bytes, downsampling);
        EXPECT_GE(d.result, kGFWXErrorUnsupported) << name << " round " << round;
      }
    }
  }
}

TEST(GFWXTest, CorruptBlockSizesAreCaught) {
  // The first level of the 7x5 file has one block; claim it is empty, then that it is
  // longer than the file.
  std::vector<uint8_t> bytes = ReadBytes(kDir + "hills_7x5_q1024_b7_f0_e1.gfwx");
  const size_t sizeWord = 9;  // after the 8 header words and the one-word transform program
  ASSERT_GT(GetWord(bytes, sizeWord), 0u);
  std::vector<uint8_t> empty = bytes;
  PutWord(empty, sizeWord, 0);
  EXPECT_EQ(Decode(empty).result, kGFWXErrorMalformed);
  std::vector<uint8_t> longer = bytes;
  PutWord(longer, sizeWord, 0xffffffffu);
  // Read as unsigned, the size points far past the end, so the answer is a request for more data
  // and not an error.
  EXPECT_GT(Decode(longer).result, static_cast<ptrdiff_t>(bytes.size()));
}

// The 7x5 lossless file with its (empty) channel transform program, word 8, replaced
// by one written as a string of bits.
std::vector<uint8_t> WithTransformProgram(const std::string& bits) {
  // Each run of 32 bits becomes one word, first bit on top, padded with zeros and stored
  // little-endian: "1011" gives 0xb0000000, stored as 00 00 00 b0. The original's word 8, bytes 32
  // to 35, is left out and what follows it is kept.
  std::vector<uint8_t> original = ReadBytes(kDir + "hills_7x5_q1024_b7_f0_e1.gfwx");
  std::vector<uint8_t> bytes(original.begin(), original.begin() + 32);
  for (size_t start = 0; start < bits.size(); start += 32) {
    uint32_t word = 0;
    for (size_t i = 0; i < 32; ++i) word = (word << 1) | (start + i < bits.size() && bits[start + i] == '1');
    for (int b = 0; b < 4; ++b) bytes.push_back(static_cast<uint8_t>(word >> (8 * b)));
  }
  bytes.insert(bytes.end(), original.begin() + 36, original.end());
  return bytes;
}

TEST(GFWXTest, AppliesASingleChannelTransformProgram) {
  // Codes of the program's numbers (Golomb-Rice, parameter 2, then a sign bit): 0 "100",
  // 1 "1011", 2 "1101", -1 "1010". Channel 0 -= (channel 0 * 1) / 2; end of program.
  const std::string zero = "100", one = "1011", two = "1101", minusOne = "1010";
  // In order: target channel 0, a term of channel 0 times 1, -1 to end the terms, divisor 2,
  // chroma flag 0, -1 to end the program. That is 25 bits, so the program still takes one word.
  Decoded d = Decode(WithTransformProgram(zero + zero + one + minusOne + two + zero + minusOne));
  EXPECT_EQ(d.result, kGFWXOk);
  std::vector<int16_t> source = ReadSamples(kDir + "hills_7x5.lossless.raw");
  std::vector<int16_t> expected;
  // The shift rounds down, also below zero: 7 gives 7 - 3 = 4 and -7 gives -7 - (-4) = -3.
  for (int16_t v : source) expected.push_back(static_cast<int16_t>(v - (v >> 1)));
  EXPECT_EQ(d.samples, expected);

  // A second channel does not exist.
  EXPECT_EQ(Decode(WithTransformProgram(one + minusOne + two + zero + minusOne)).result, kGFWXErrorMalformed);
  EXPECT_EQ(Decode(WithTransformProgram(zero + one + one + minusOne + two + zero + minusOne)).result,
            kGFWXErrorMalformed);
  // A chroma flag of -1 would make the term read the output buffer.
  std::vector<uint8_t> readsOutput = WithTransformProgram(zero + zero + one + minusOne + two + minusOne + minusOne);
  EXPECT_EQ(Decode(readsOutput).result, kGFWXErrorMalformed);
  // The test run does not report this, so its success does not promise that the real decode
  // succeeds.
  EXPECT_EQ(Decode(readsOutput, 0, true).result, kGFWXOk);
  // A program cut off inside its terms asks for more data.
  std::vector<uint8_t> cut = WithTransformProgram(zero + zero);
  // Keeps the 32 header bytes and the one program word, so the terms run out of bits.
  cut.resize(36);
  EXPECT_GT(Decode(cut).result, 36);
}

#if !defined(__SANITIZE_ADDRESS__)
// The sanitizer's allocator aborts on such a request instead of failing it.
TEST(GFWXTest, ImageTooLargeForMemoryIsRefused) {
  std::vector<uint8_t> bytes = EditedHeader(2, 1u << 30);
  PutWord(bytes, 3, 1u << 30);
  // The header passes, as 2^61 bytes can be addressed, so the failure comes from the allocation.
  // One sample of output is enough because nothing may be written to it.
  std::vector<int16_t> samples(1);
  GFWXHeader header;
  EXPECT_EQ(GFWXDecode(samples.data(), header, bytes.data(), bytes.size(), 0, false), kGFWXErrorNoMemory);
}
#endif

// The decoder's replacements for integer divisions must agree with them everywhere.
TEST(GFWXCodingTest, FastDivisionsAgreeWithIntegerDivision) {
  std::mt19937 random(7);
  std::vector<uint32_t> dividends = {0, 1, 2, 15, 16, 17, 0x7fffffffu, 0x80000000u, 0xfffffffeu, 0xffffffffu};
  for (int i = 0; i < 2000; ++i) dividends.push_back(static_cast<uint32_t>(random()));
  // Every divisor from 2 to the limit is tried. 1 is left out, so DivideByWeight is not checked
  // for it.
  for (uint32_t d = 2; d <= gfwx::kMaxContextWeight; ++d) {
    for (uint32_t n : dividends) ASSERT_EQ(gfwx::DivideByWeight(n, d), n / d) << n << " / " << d;
  }

  std::vector<int32_t> values = {0,     1,       -1,         2,         -2,        4095,
                                 -4096, 1 << 20, -(1 << 20), INT32_MAX, INT32_MIN, INT32_MIN + 1};
  for (int i = 0; i < 200; ++i) values.push_back(static_cast<int32_t>(random()));
  for (int64_t maxQ : {int64_t{1024}, int64_t{8192}}) {
    for (int64_t quality = 1; quality < maxQ; quality += 37) {
      // A 2 x 2 plane has one level; its first row holds one coefficient of it.
      std::vector<int32_t> plane(4);
      for (int32_t v : values) {
        plane = {0, v, 0, 0};
        gfwx::Dequantize(gfwx::Plane{plane.data(), 2, 2}, quality, maxQ);
        const int64_t half = v < 0 ? -maxQ / 2 : v > 0 ? maxQ / 2 : 0;
        // Half of maxQ is added away from zero before the division, which truncates: with maxQ
        // 1024 and quality 38, 1 gives 1536 / 38 = 40 and -1 gives -40, while 0 stays 0. The
        // widest product, 2^31 * 2^13, fits in 64 bits; the cast then keeps the low 32 bits, and
        // the decoder must do the same.
        ASSERT_EQ(plane[1], static_cast<int32_t>((int64_t{v} * maxQ + half) / quality)) << v << " q " << quality;
      }
    }
  }
}

}  // namespace
