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
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "data/GFWX.h"
#include "tools/cli/CommandLine.h"
#include "tools/gfwx/GFWXEncoder.h"

namespace {

constexpr char kTool[] = "gfwx_encode";

constexpr char kHelp[] =
    "usage: gfwx_encode [options] WIDTH HEIGHT INPUT.raw OUTPUT.gfwx\n"
    "\n"
    "Writes a GFWX elevation tile from raw samples and checks it by decoding it again.\n"
    "INPUT.raw holds WIDTH x HEIGHT little-endian signed 16-bit samples, rows from the north\n"
    "(top) row down, -32768 meaning no data. Prints the file's size and the largest sample\n"
    "error.\n"
    "\n"
    "options:\n"
    "  --quality Q      1 to 1024, 1024 lossless (default 1024)\n"
    "  --block B        log2 of the block side, 2 to 30 (default 7)\n"
    "  --filter F       0 linear, 1 cubic, 2 to 8 linear with F vertical levels (default 0)\n"
    "  --encoder E      0 turbo, 1 fast, 2 contextual, 3 high bit rate (default 1)\n"
    "  --intent I       0 generic, 1 mono, ... (not 2 to 6) (default 0)\n"
    "  --bit-depth D    the header's bit depth, 0 for the automatic 15 (default 0)\n"
    "  --metadata W     a metadata word (decimal or 0x hex); repeat for more\n"
    "  -h, --help       this help\n"
    "\n"
    "exit status: 0 written and decoded back; 1 the input could not be read, the file not\n"
    "written, or a lossless file does not decode to its input; 2 the command line is not\n"
    "usable.\n";

bool ParseNumber(const char* text, long long min, long long max, long long& value) {
  char* end = nullptr;
  errno = 0;
  value = std::strtoll(text, &end, 0);
  return end != text && *end == 0 && errno == 0 && value >= min && value <= max;
}

}  // namespace

int main(int argc, char** argv) {
  GFWXEncodeOptions options;
  std::vector<const char*> positional;
  struct IntOption {
    const char* name;
    int* value;
    int min, max;
  };
  const IntOption intOptions[] = {{"--quality", &options.quality, 1, 1024}, {"--block", &options.blockSize, 2, 30},
                                  {"--filter", &options.filter, 0, 8},      {"--encoder", &options.encoder, 0, 3},
                                  {"--intent", &options.intent, 0, 255},    {"--bit-depth", &options.bitDepth, 0, 16}};
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(kHelp, stdout);
      return 0;
    }
    if (arg.size() < 2 || arg[0] != '-') {
      positional.push_back(argv[i]);
      continue;
    }
    long long v;
    if (arg == "--metadata") {
      if (i + 1 >= argc || !ParseNumber(argv[++i], 0, 0xffffffffll, v))
        return cli::UsageError(kTool, "--metadata needs a 32-bit word (decimal or 0x hex)");
      options.metadata.push_back(static_cast<uint32_t>(v));
      continue;
    }
    const IntOption* option = nullptr;
    for (const IntOption& o : intOptions) {
      if (arg == o.name) option = &o;
    }
    if (!option) return cli::UsageError(kTool, "unknown option " + arg);
    if (i + 1 >= argc || !ParseNumber(argv[++i], option->min, option->max, v))
      return cli::UsageError(kTool, arg + " needs a whole number from " + std::to_string(option->min) + " to " +
                                        std::to_string(option->max));
    if (option->value == &options.intent && v >= 2 && v <= 6)
      return cli::UsageError(kTool, "--intent 2 to 6 (Bayer patterns) is not for elevation samples");
    *option->value = static_cast<int>(v);
  }
  long long width, height;
  if (positional.size() != 4)
    return cli::UsageError(kTool, "a width, a height, an input and an output file are needed");
  if (!ParseNumber(positional[0], 1, 1 << 30, width) || !ParseNumber(positional[1], 1, 1 << 30, height))
    return cli::UsageError(kTool, "the width and the height must be whole numbers from 1 to 1073741824");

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
  if (!GFWXEncode(samples.data(), static_cast<uint32_t>(width), static_cast<uint32_t>(height), options, file, &error)) {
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
  std::printf("%s: %zu bytes, decodes with result %td, largest error %d\n", positional[3], file.size(), result, worst);
  if (result != kGFWXOk || (options.quality == 1024 && worst != 0)) {
    std::fprintf(stderr, "gfwx_encode: the file does not decode back to its samples\n");
    return 1;
  }
  return 0;
}
