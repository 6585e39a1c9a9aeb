// elevation2mcts: elevation grids to an elevation dataset, an MCTS index with a GFWX
// raster per data tile. See ElevationTiles.h for what it writes.
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "tools/cli/CommandLine.h"
#include "tools/elevation2mcts/ElevationTiles.h"

namespace {

constexpr char kUsage[] =
    "usage: elevation2mcts [options] --name NAME OUTPUT_DIR\n"
    "  --hgt FILE               an SRTM height file (N43E007.hgt); repeat for more\n"
    "  --raw FILE W H W,S,E,N   W x H little-endian 16-bit samples, rows from the north,\n"
    "                           over the box (degrees); repeat for more\n"
    "                           (where grids overlap, the first one given wins)\n"
    "  --name NAME              the dataset's name: OUTPUT_DIR/NAME.mcts and OUTPUT_DIR/NAME/\n"
    "  --zoom Z                 the zoom of the data tiles (default 10)\n"
    "  --size N                 samples a side of a tile (default 256)\n"
    "  --quality Q              GFWX quality, 1 .. 1024, 1024 lossless (default 1024)\n"
    "  --encoder E              0 turbo, 1 fast, 2 contextual, 3 high bit rate (default 1)\n"
    "  --filter F               0 linear, 1 cubic (default 0)\n"
    "  --quiet                  no progress lines\n";

using cli::ParseBox;
using cli::ParseNumber;

int Usage(const std::string& problem) {
  if (!problem.empty()) std::cerr << "elevation2mcts: " << problem << "\n";
  std::cerr << kUsage;
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  elevation2mcts::Options options;
  std::vector<elevation2mcts::Grid> grids;
  std::vector<std::string> positional;
  bool quiet = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    auto has = [&](int n) { return i + n < argc; };
    std::string error;
    if (arg == "--help" || arg == "-h") {
      std::cout << kUsage;
      return 0;
    } else if (arg == "--hgt") {
      if (!has(1)) return Usage("--hgt needs a file");
      elevation2mcts::Grid grid;
      if (!elevation2mcts::ReadHGT(argv[++i], &grid, &error)) return Usage(error);
      grids.push_back(std::move(grid));
    } else if (arg == "--raw") {
      uint32_t width = 0, height = 0;
      double box[4];
      if (!has(4) || !ParseNumber(std::string_view(argv[i + 2]), &width) ||
          !ParseNumber(std::string_view(argv[i + 3]), &height) || !ParseBox(argv[i + 4], box))
        return Usage("--raw needs a file, a width, a height and west,south,east,north");
      elevation2mcts::Grid grid;
      if (!elevation2mcts::ReadRaw(argv[i + 1], width, height, box[0], box[1], box[2], box[3], &grid, &error))
        return Usage(error);
      grids.push_back(std::move(grid));
      i += 4;
    } else if (arg == "--name") {
      if (!has(1)) return Usage("--name needs a name");
      options.name = argv[++i];
    } else if (arg == "--zoom") {
      if (!has(1) || !ParseNumber(std::string_view(argv[++i]), &options.zoom)) return Usage("--zoom needs a zoom");
    } else if (arg == "--size") {
      if (!has(1) || !ParseNumber(std::string_view(argv[++i]), &options.size)) return Usage("--size needs a count");
    } else if (arg == "--quality") {
      if (!has(1) || !ParseNumber(std::string_view(argv[++i]), &options.gfwx.quality))
        return Usage("--quality needs a number");
    } else if (arg == "--encoder") {
      if (!has(1) || !ParseNumber(std::string_view(argv[++i]), &options.gfwx.encoder))
        return Usage("--encoder needs a number");
    } else if (arg == "--filter") {
      if (!has(1) || !ParseNumber(std::string_view(argv[++i]), &options.gfwx.filter))
        return Usage("--filter needs a number");
    } else if (arg == "--quiet") {
      quiet = true;
    } else if (arg.starts_with("-")) {
      return Usage("unknown option " + std::string(arg));
    } else {
      positional.emplace_back(arg);
    }
  }
  if (positional.size() != 1) return Usage("one output folder is needed");
  if (grids.empty()) return Usage("no elevation grid given (--hgt or --raw)");
  options.outputDir = positional[0];
  if (!quiet) options.progress = &std::cout;
  elevation2mcts::Report report;
  std::string error;
  if (!elevation2mcts::WriteDataset(grids, options, &report, &error)) {
    std::cerr << "elevation2mcts: " << error << "\n";
    return 1;
  }
  if (!quiet) std::cout << options.name << ": " << report.tiles.size() << " tiles, " << report.bytes << " bytes\n";
  return 0;
}
