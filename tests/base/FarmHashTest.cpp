/*
 * Compares the FarmHash functions with reference results from a data file, over generated inputs
 * of known length. ReadReference loads the expected hashes and Input rebuilds the bytes they
 * belong to, so the file, the byte formula and the seeds have to change together. A second test
 * checks which variant the 64-bit hash picks for a given length.
 */
#include "base/FarmHash.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The reference results cover every length from 0 to 300, so every length class of every
// variant (0, 1–4, 5–12, 13–24, 25–32, 33–64, 65–96, 97–256, above 256) is met.
struct Row {
  size_t length;
  uint32_t hash32, hash32Seeded, hash32Seed0;
  uint64_t hash64, hash64Seeded, hash64Seed0;
};

std::vector<Row> ReadReference() {
  std::ifstream in(ORVANTA_TEST_DATA_DIR "/data/farmhash.tsv");
  std::vector<Row> rows;
  std::string line;
  std::getline(in, line);  // header
  while (std::getline(in, line)) {
    std::vector<std::string> cells;
    std::stringstream fields(line);
    std::string cell;
    while (std::getline(fields, cell, '\t')) cells.push_back(cell);
    // A malformed line is reported and left out; the row count check in the test then stops the
    // comparison.
    if (cells.size() != 8) {
      ADD_FAILURE() << "malformed row: " << line;
      continue;
    }
    // The columns are not in the struct's order: the 32-bit hashes sit in cells 2, 3 and 6, the
    // 64-bit ones in 4, 5 and 7. Cell 1 is not used.
    rows.push_back({std::stoul(cells[0]), static_cast<uint32_t>(std::stoul(cells[2], nullptr, 16)),
                    static_cast<uint32_t>(std::stoul(cells[3], nullptr, 16)),
                    static_cast<uint32_t>(std::stoul(cells[6], nullptr, 16)), std::stoull(cells[4], nullptr, 16),
                    std::stoull(cells[5], nullptr, 16), std::stoull(cells[7], nullptr, 16)});
  }
  return rows;
}

std::vector<unsigned char> Input(size_t length) {
  std::vector<unsigned char> bytes(length);
  // Gives 11, 48, 85 and so on modulo 256; as 37 is odd, the pattern repeats after 256 bytes.
  for (size_t i = 0; i < length; ++i) bytes[i] = static_cast<unsigned char>((i * 37 + 11) & 0xFF);
  return bytes;
}

TEST(FarmHashTest, MatchesTheReferenceForEveryLength) {
  std::vector<Row> rows = ReadReference();
  ASSERT_EQ(rows.size(), 301u);
  for (const Row& row : rows) {
    // Exactly `length` bytes on the heap, so that ASan sees any read past the input.
    std::vector<unsigned char> input = Input(row.length);
    const unsigned char* p = input.data();
    SCOPED_TRACE(row.length);
    EXPECT_EQ(base::FarmHash32(p, row.length), row.hash32);
    EXPECT_EQ(base::FarmHash32WithSeed(p, row.length, 0x9E3779B9u), row.hash32Seeded);
    EXPECT_EQ(base::FarmHash32WithSeed(p, row.length, 0), row.hash32Seed0);
    EXPECT_EQ(base::FarmHash64(p, row.length), row.hash64);
    EXPECT_EQ(base::FarmHash64WithSeed(p, row.length, 0x9E3779B97F4A7C15ull), row.hash64Seeded);
    EXPECT_EQ(base::FarmHash64WithSeed(p, row.length, 0), row.hash64Seed0);
  }
}

TEST(FarmHashTest, SixtyFourBitHashDispatchesByLength) {
  EXPECT_EQ(base::FarmHash64(nullptr, 0), 0x9ae16a3b2f90404fULL);  // k2
  for (size_t length : {0, 3, 17, 40, 80, 97, 256, 257, 300}) {
    std::vector<unsigned char> input = Input(length);
    const unsigned char* p = input.data();
    // Up to 32 bytes and from 97 to 256 it is the Na variant, from 33 to 96 Xo, and above 256 Uo
    // with seeds 81 and 0.
    uint64_t expected = length <= 32 || (length > 96 && length <= 256) ? base::FarmHashNaHash64(p, length)
                        : length > 256 ? base::FarmHashUoHash64WithSeeds(p, length, 81, 0)
                                       : base::FarmHashXoHash64(p, length);
    EXPECT_EQ(base::FarmHash64(p, length), expected) << length;
    EXPECT_EQ(base::FarmHashMkHash32(p, length), base::FarmHash32(p, length)) << length;
  }
}

}  // namespace
