// Reading the GFWX test images and raw samples of tests/data/gfwx.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace gfwxtest {

inline const std::string kDir = ORVANTA_TEST_DATA_DIR "/gfwx/";

inline std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << path;
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Little-endian int16 samples, rows top first.
inline std::vector<int16_t> ReadSamples(const std::string& path) {
  std::vector<uint8_t> bytes = ReadBytes(path);
  std::vector<int16_t> samples(bytes.size() / 2);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
  return samples;
}

// The little-endian 32-bit word `index` of a file.
inline uint32_t GetWord(const std::vector<uint8_t>& bytes, size_t index) {
  uint32_t v;
  std::memcpy(&v, bytes.data() + index * 4, 4);
  return v;
}

inline void PutWord(std::vector<uint8_t>& bytes, size_t index, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[index * 4 + i] = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace gfwxtest
