// gfwx_encode: writes a GFWX elevation tile from raw samples and checks it by decoding.
//
//   gfwx_encode [options] WIDTH HEIGHT INPUT.raw OUTPUT.gfwx
//
// INPUT.raw holds WIDTH x HEIGHT little-endian signed 16-bit samples, rows from the north
// (top) row down, -32768 meaning no data. Options (defaults in brackets):
//   --quality Q      1 .. 1024, 1024 lossless [1024]
//   --block B        log2 of the block side, 2 .. 30 [7]
//   --filter F       0 linear, 1 cubic, 2 .. 8 linear with F vertical levels [0]
//   --encoder E      0 turbo, 1 fast, 2 contextual, 3 high bit rate [1]
//   --intent I       0 generic, 1 mono, ... (not 2 .. 6) [0]
//   --bit-depth D    header bit depth, 0 for the automatic 15 [0]
//   --metadata W     a metadata word (decimal or 0x hex); repeat for more
// The written file is decoded again; the tool prints its size and the largest sample
// error, and fails when a lossless file does not decode to its input.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "data/GFWX.h"
#include "tools/gfwx/GFWXEncoder.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: gfwx_encode [--quality Q] [--block B] [--filter F] [--encoder E] [--intent I]\n"
               "                   [--bit-depth D] [--metadata WORD]... WIDTH HEIGHT INPUT.raw OUTPUT.gfwx\n");
  return 2;
}

bool ParseNumber(const char* text, long long min, long long max, long long& value) {
  char* end = nullptr;
  value = std::strtoll(text, &end, 0);
  return end != text && *end == 0 && value >= min && value <= max;
}

}  // namespace

int main(int argc, char** argv) {
  GFWXEncodeOptions options;
  std::vector<const char*> positional;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (std::strncmp(arg, "--", 2) != 0) {
      positional.push_back(arg);
      continue;
    }
    if (i + 1 >= argc) return Usage();
    long long v;
    const char* value = argv[++i];
    if (!std::strcmp(arg, "--metadata")) {
      if (!ParseNumber(value, 0, 0xffffffffll, v)) return Usage();
      options.metadata.push_back(static_cast<uint32_t>(v));
      continue;
    }
    if (!ParseNumber(value, -1000000, 1000000, v)) return Usage();
    if (!std::strcmp(arg, "--quality")) {
      options.quality = static_cast<int>(v);
    } else if (!std::strcmp(arg, "--block")) {
      options.blockSize = static_cast<int>(v);
    } else if (!std::strcmp(arg, "--filter")) {
      options.filter = static_cast<int>(v);
    } else if (!std::strcmp(arg, "--encoder")) {
      options.encoder = static_cast<int>(v);
    } else if (!std::strcmp(arg, "--intent")) {
      options.intent = static_cast<int>(v);
    } else if (!std::strcmp(arg, "--bit-depth")) {
      options.bitDepth = static_cast<int>(v);
    } else {
      return Usage();
    }
  }
  long long width, height;
  if (positional.size() != 4 || !ParseNumber(positional[0], 1, 1 << 30, width) ||
      !ParseNumber(positional[1], 1, 1 << 30, height))
    return Usage();

  std::ifstream in(positional[2], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "gfwx_encode: cannot read %s\n", positional[2]);
    return 1;
  }
  std::vector<uint8_t> raw(std::istreambuf_iterator<char>(in), {});
  const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
  if (raw.size() != count * 2) {
    std::fprintf(stderr, "gfwx_encode: %s must hold %zu bytes\n", positional[2], count * 2);
    return 1;
  }
  std::vector<int16_t> samples(count);
  for (size_t i = 0; i < count; ++i) samples[i] = static_cast<int16_t>(raw[2 * i] | (raw[2 * i + 1] << 8));

  std::vector<uint8_t> file;
  std::string error;
  if (!GFWXEncode(samples.data(), static_cast<uint32_t>(width), static_cast<uint32_t>(height), options, file,
                  &error)) {
    std::fprintf(stderr, "gfwx_encode: %s\n", error.c_str());
    return 1;
  }
  std::ofstream out(positional[3], std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  out.close();
  if (!out) {
    std::fprintf(stderr, "gfwx_encode: cannot write %s\n", positional[3]);
    return 1;
  }

  std::vector<int16_t> decoded(count);
  GFWXHeader header;
  const ptrdiff_t result = GFWXDecode(decoded.data(), header, file.data(), file.size(), 0, false);
  int worst = 0;
  for (size_t i = 0; i < count; ++i) worst = std::max(worst, std::abs(decoded[i] - samples[i]));
  std::printf("%s: %zu bytes, decodes with result %td, largest error %d\n", positional[3], file.size(), result,
              worst);
  if (result != kGFWXOk || (options.quality == 1024 && worst != 0)) {
    std::fprintf(stderr, "gfwx_encode: the file does not decode back to its samples\n");
    return 1;
  }
  return 0;
}
