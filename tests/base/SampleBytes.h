// Deterministic contents for the file tests: words that compress like real text, with
// stretches of noise that do not, so compressed files span several blocks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace testbytes {

inline std::string SampleBytes(size_t size, uint32_t seed = 1) {
  static const char* const kWords[] = {"tile ", "route ", "place ", "guide ", "map ", "layer\n", "style ", "name="};
  std::string bytes;
  bytes.reserve(size + 8);
  uint32_t state = seed * 2654435761u + 1;
  auto next = [&state] {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
  };
  while (bytes.size() < size) {
    uint32_t r = next();
    if (r % 4 == 0) {
      for (int i = 0; i < 16; ++i) bytes.push_back(static_cast<char>(next() & 0xff));
    } else {
      bytes += kWords[r % 8];
    }
  }
  bytes.resize(size);
  return bytes;
}

}  // namespace testbytes
