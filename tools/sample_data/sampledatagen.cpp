// sampledatagen: assembles the sample data folder (see SampleData.h), or writes the
// synthetic height grid its elevation dataset is made from.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "tools/cli/CommandLine.h"
#include "tools/sample_data/SampleData.h"

// A single loop gathers the command line into an Inputs value and a few locals, and what it
// gathered then picks one of two jobs. A --grid file name writes the height samples and ends the
// run; otherwise the inputs go to Assemble, which fills the output folder and hands back a message
// on failure. Help and success exit with 0, a failed write or assembly with 1, and an unusable
// command line with whatever cli::UsageError returns.
int main(int argc, char** argv) {
  const char* tool = "sampledatagen";
  cli::Arguments args(argc, argv);
  sampledata::Inputs inputs;
  std::string output, grid;
  int width = 0, height = 0;
  for (std::string_view arg; args.Next(&arg);) {
    std::string_view value;
    if (arg == "--help" || arg == "-h") {
      std::printf(
          "usage: %s --maps FOLDER --map NAME... --style FILE --schema FILE --places FILE\n"
          "          [--elevation-folder FOLDER --elevation NAME] [--legend FOLDER] [--guides FOLDER]\n"
          "          OUTPUT_DIR\n"
          "       %s --grid FILE W H\n",
          tool, tool);
      return 0;
    }
    if (!arg.starts_with("--")) {
      if (!output.empty()) return cli::UsageError(tool, "more than one output path");
      output = arg;
      continue;
    }
    static constexpr std::string_view kOptions[] = {"--maps",   "--map",   "--style",     "--schema",
                                                    "--places", "--grid",  "--elevation", "--elevation-folder",
                                                    "--legend", "--guides"};
    // The name is checked before its value is read, so an unknown option in last place is reported
    // as unknown, not as lacking a value. A new option needs both an entry in this table and a
    // branch below.
    if (std::find(std::begin(kOptions), std::end(kOptions), arg) == std::end(kOptions))
      return cli::UsageError(tool, "unknown option " + std::string(arg));
    if (!args.Value(&value)) return cli::UsageError(tool, std::string(arg) + " needs a value");
    if (arg == "--maps") {
      inputs.mapFolder = value;
    } else if (arg == "--map") {
      // Repeating --map adds another dataset, while a repeated single-value option keeps its last
      // value.
      inputs.maps.emplace_back(value);
    } else if (arg == "--style") {
      inputs.style = value;
    } else if (arg == "--schema") {
      inputs.schema = value;
    } else if (arg == "--places") {
      inputs.places = value;
    } else if (arg == "--elevation-folder") {
      inputs.elevationFolder = value;
    } else if (arg == "--elevation") {
      inputs.elevation = value;
    } else if (arg == "--legend") {
      inputs.legendFolder = value;
    } else if (arg == "--guides") {
      inputs.guidesFolder = value;
    } else if (arg == "--grid") {
      grid = value;
      std::string_view w, h;
      // --grid takes three words: "--grid heights.bin 512 256" leaves the file name in grid, 512
      // in width and 256 in height.
      if (!args.Value(&w) || !args.Value(&h) || !cli::ParseNumberIn(w, 2, 4096, &width) ||
          !cli::ParseNumberIn(h, 2, 4096, &height))
        return cli::UsageError(tool, "--grid needs a file and a width and height from 2 to 4096");
    } else {
      return cli::UsageError(tool, "unknown option " + std::string(arg));
    }
  }
  // Grid mode comes first, so an output folder or dataset options given beside it are ignored.
  if (!grid.empty()) {
    std::ofstream out(grid, std::ios::binary);
    out << sampledata::SyntheticHeightGrid(width, height);
    // Closing before the test flushes buffered samples, so a full disk is noticed as well as a
    // file that could not be opened.
    out.close();
    if (!out) {
      std::fprintf(stderr, "%s: cannot write %s\n", tool, grid.c_str());
      return 1;
    }
    return 0;
  }
  if (output.empty()) return cli::UsageError(tool, "needs an output folder");
  if (inputs.maps.empty() || inputs.style.empty() || inputs.schema.empty() || inputs.places.empty())
    return cli::UsageError(tool, "needs --maps, --map, --style, --schema and --places");
  std::string error;
  if (!sampledata::Assemble(inputs, output, &error)) {
    std::fprintf(stderr, "%s: %s\n", tool, error.c_str());
    return 1;
  }
  return 0;
}
