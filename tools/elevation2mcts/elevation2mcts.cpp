// elevation2mcts: elevation grids to an elevation dataset, an MCTS index with a GFWX
// raster per data tile. See ElevationTiles.h for what it writes.
#include <unistd.h>

#include <climits>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "data/RasterMapData.h"
#include "tools/cli/CommandLine.h"
#include "tools/elevation2mcts/ElevationTiles.h"
#include "tools/mcts_index/DatasetFolder.h"

namespace {

constexpr char kTool[] = "elevation2mcts";

// Help is printed as this text, then the options shared by the dataset writers, then the examples.
// The ranges and defaults are typed in by hand, so a change to a check in main or to a default in
// Options must be repeated here. UsageTest needs the text to begin with "usage: " and the tool's
// name.
constexpr char kOptionsHelp[] =
    "usage: elevation2mcts [options] --name NAME (--hgt FILE | --raw FILE W H W,S,E,N)... OUTPUT_DIR\n"
    "\n"
    "Makes an elevation dataset the application reads from height grids: the index\n"
    "OUTPUT_DIR/NAME.mcts and one GFWX raster tile per tile with data in OUTPUT_DIR/NAME/.\n"
    "The dataset is built beside the one it replaces and moved into place when whole, so a\n"
    "failed or stopped run leaves the old dataset as it was. A file or folder in the way\n"
    "that these tools did not make is never replaced without --force.\n"
    "\n"
    "options:\n"
    "  --name NAME         the dataset's name (required)\n"
    "  --hgt FILE          an SRTM height file (N43E007.hgt); repeat for more\n"
    "  --raw FILE W H W,S,E,N\n"
    "                      W x H little-endian 16-bit samples, rows from the north, over\n"
    "                      the box (degrees); repeat for more\n"
    "                      (where grids overlap, the first one given wins)\n"
    "  --zoom Z            the zoom of the data tiles, 0 to 24 (default 10)\n"
    "  --size N            samples a side of a tile, 2 to 4097 (default 256)\n"
    "  --quality Q         GFWX quality, 1 to 1024, 1024 lossless (default 1024)\n"
    "  --encoder E         0 turbo, 1 fast, 2 contextual, 3 high bit rate (default 1)\n"
    "  --filter F          0 linear, 1 cubic (default 0)\n"
    "  --max-tiles N       refuse when the grids touch more tiles than N (default 1000000)\n";

// UsageTest looks for the words "exit status" in the help, and for this tool they stand only here.
constexpr char kExamples[] =
    "\n"
    "example:\n"
    "  elevation2mcts --name alps --zoom 10 --hgt N46E007.hgt --hgt N46E008.hgt maps/\n"
    "\n"
    "exit status: 0 done; 1 a grid could not be read, the output not written (or was\n"
    "refused: see the message); 2 the command line is not usable.\n";

using cli::UsageError;

}  // namespace

// Parses the arguments in a single pass, then checks what is still missing, then writes the
// dataset. Grids are read as soon as their option is met, so an unreadable grid ends the run with
// status 1 even if an unusable option follows it.
int main(int argc, char** argv) {
  elevation2mcts::Options options;
  std::vector<elevation2mcts::Grid> grids;
  std::vector<std::string> positional;
  // Only the tile limit starts from a default of this tool; the three flags keep their false.
  cli::DatasetOptions common{options.maxTiles};
  cli::Arguments args(argc, argv);
  std::string_view arg, v;
  while (args.Next(&arg)) {
    std::string error;
    // Takes the next argument as a whole number within the limits. The target is left unchanged
    // when the value is missing or unusable, and the caller then stops.
    auto number = [&](int min, int max, int* out) { return args.Value(&v) && cli::ParseNumberIn(v, min, max, out); };
    if (arg == "--help" || arg == "-h") {
      std::cout << kOptionsHelp << cli::kDatasetOptionsHelp << kExamples;
      return 0;
    } else if (arg == "--hgt") {
      if (!args.Value(&v)) return UsageError(kTool, "--hgt needs a file");
      elevation2mcts::Grid grid;
      if (!elevation2mcts::ReadHGT(std::string(v), &grid, &error)) {
        std::cerr << kTool << ": " << error << "\n";
        return 1;
      }
      // Grids are kept in command-line order, which SampleGrids uses as their priority.
      grids.push_back(std::move(grid));
    } else if (arg == "--raw") {
      std::string_view file, width, height, box;
      uint32_t w = 0, h = 0;
      double b[4];
      // The four values are fetched from left to right before any is parsed, and the first one
      // missing ends the test. A box with negative numbers is taken as a value here, so its
      // leading minus never reaches the unknown-option branch.
      if (!args.Value(&file) || !args.Value(&width) || !args.Value(&height) || !args.Value(&box) ||
          !cli::ParseNumberIn<uint32_t>(width, 1, UINT32_MAX, &w) ||
          !cli::ParseNumberIn<uint32_t>(height, 1, UINT32_MAX, &h) || !cli::ParseBox(box, b))
        return UsageError(kTool, "--raw needs a file, a width, a height and west,south,east,north");
      elevation2mcts::Grid grid;
      // The command line check covers only the form of the numbers. A box with west above east
      // gets past it and is refused by ReadRaw, which means status 1 instead of 2.
      if (!elevation2mcts::ReadRaw(std::string(file), w, h, b[0], b[1], b[2], b[3], &grid, &error)) {
        std::cerr << kTool << ": " << error << "\n";
        return 1;
      }
      grids.push_back(std::move(grid));
    } else if (arg == "--name") {
      if (!args.Value(&v) || v.empty()) return UsageError(kTool, "--name needs a name");
      options.name = v;
    } else if (arg == "--zoom") {
      if (!args.Value(&v) || !cli::ParseNumberIn<uint32_t>(v, 0, 24, &options.zoom))
        return UsageError(kTool, "--zoom needs a zoom level from 0 to 24");
    } else if (arg == "--size") {
      if (!args.Value(&v) || !cli::ParseNumberIn<uint32_t>(v, 2, kMaxRasterSide, &options.size))
        return UsageError(kTool, "--size needs a count from 2 to " + std::to_string(kMaxRasterSide));
    } else if (arg == "--quality") {
      if (!number(1, 1024, &options.gfwx.quality)) return UsageError(kTool, "--quality needs a number from 1 to 1024");
    } else if (arg == "--encoder") {
      if (!number(0, 3, &options.gfwx.encoder)) return UsageError(kTool, "--encoder needs 0, 1, 2 or 3");
    } else if (arg == "--filter") {
      if (!number(0, 1, &options.gfwx.filter)) return UsageError(kTool, "--filter needs 0 or 1");
    } else if (std::string problem; cli::ParseDatasetOption(arg, args, &common, &problem)) {
      // The parser returns true for an option it knows even when its value is bad, so the problem
      // text is what tells the two apart.
      if (!problem.empty()) return UsageError(kTool, problem);
    } else if (arg.starts_with("-")) {
      // This branch must stay behind the known options, as it catches whatever else begins with a
      // dash. An output folder with such a name has to be written as ./-name.
      return UsageError(kTool, "unknown option " + std::string(arg));
    } else {
      positional.emplace_back(arg);
    }
  }
  // The order of these checks decides which problem is named when several apply: with only --name
  // e, the missing folder is reported and not the missing grid, as UsageTest expects.
  if (options.name.empty()) return UsageError(kTool, "missing --name: the dataset needs a name");
  if (positional.size() != 1)
    return UsageError(kTool, positional.empty() ? "an output folder is needed" : "only one output folder is taken");
  if (grids.empty()) return UsageError(kTool, "no elevation grid given (--hgt or --raw)");
  options.outputDir = positional[0];
  // The shared options were collected in their own struct, so they take effect only once copied
  // over.
  options.maxTiles = common.maxTiles;
  options.allowEmpty = common.allowEmpty;
  options.force = common.force;
  if (!common.quiet) {
    options.progress = &std::cout;
    // The bar rewrites its line with control sequences, so it is used only on a terminal; output
    // sent to a file or a pipe gets plain lines.
    options.progressBar = isatty(STDOUT_FILENO);
  }
  elevation2mcts::Report report;
  std::string error;
  if (!elevation2mcts::WriteDataset(grids, options, &report, &error)) {
    std::cerr << kTool << ": " << error << "\n";
    return 1;
  }
  // Counts come from the report that WriteDataset filled in; the byte count is for the tile files
  // alone, while the file count and disk use include the index and the marker.
  if (!common.quiet)
    std::cout << options.name << ": " << report.tiles.size() << " tiles; " << report.files << " files, " << report.bytes
              << " bytes of tiles, " << mcts::FormatBytes(report.allocated) << " on disk\n";
  return 0;
}
