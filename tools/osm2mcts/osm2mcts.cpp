// osm2mcts: converts OpenStreetMap data (XML or PBF) into a map dataset: an MCTS index
// and one MBT tile per data tile. See Converter.h for what it writes.
#include <malloc.h>
#include <stdlib.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "data/Director.h"
#include "data/MetadataLoader.h"
#include "tools/cli/CommandLine.h"
#include "tools/osm2mcts/Converter.h"

namespace {

constexpr char kTool[] = "osm2mcts";

// Defaults such as 14 and 20000 are only text here. The values in force are those
// osm2mcts::Options starts with, so the two have to change together.
constexpr char kOptionsHelp[] =
    "usage: osm2mcts [options] INPUT OUTPUT_DIR\n"
    "\n"
    "Converts OpenStreetMap data (.osm XML, .osm.pbf, .osm.bz2 ...) into a map dataset the\n"
    "application reads: the index OUTPUT_DIR/NAME.mcts and the tiles in OUTPUT_DIR/NAME/.\n"
    "The dataset is built beside the one it replaces and moved into place when whole, so a\n"
    "failed or stopped run leaves the old dataset as it was. A file or folder in the way\n"
    "that these tools did not make is never replaced without --force.\n"
    "\n"
    "options:\n"
    "  --metadata FILE     the tag schema (a JSON tag file)\n"
    "                      (default: the application's own, resources/metadata/osm.json)\n"
    "  --name NAME         the dataset's name (default: the input's name without extensions)\n"
    "  --zoom Z            the zoom of the data tiles, 0 to 31 (default 14)\n"
    "  --max-zoom Z        how deep a dense tile may be cut, --zoom to 31 (default: --zoom)\n"
    "  --max-objects N     a tile with more objects is cut into its four children (default 20000)\n"
    "  --detail Z          keep only what shows from view zoom Z on, simplified for it\n"
    "  --box W,S,E,N       the extract's box (degrees) that closes the coastline\n"
    "                      (default: the file's header box, else the data's extent)\n"
    "  --no-sea            do not make the sea from the coastline\n"
    "  --inline-geometry   keep way geometry in the tiles (no .mgt.gz files)\n"
    "  --max-tiles N       refuse when more tiles than N are estimated at the data zoom\n"
    "                      (default 1000000)\n";

// Printed after the shared dataset options, which --help puts between the two texts.
constexpr char kExamples[] =
    "\n"
    "example:\n"
    "  osm2mcts --zoom 14 monaco.osm.pbf maps/    makes maps/monaco.mcts and maps/monaco/\n"
    "\n"
    "exit status: 0 done; 1 the input could not be converted or the output not written\n"
    "(or was refused: see the message); 2 the command line is not usable.\n";

using cli::UsageError;

// "maps/monaco.osm.pbf" gives "monaco", and "new.york.osm" gives "new", as the cut is at the first
// dot. Without a slash, npos + 1 wraps to 0 and the whole input is taken; without a dot nothing is
// cut. A file name that starts with a dot gives an empty string, which main refuses.
std::string DefaultName(const std::string& input) {
  std::string name = input.substr(input.find_last_of('/') + 1);
  return name.substr(0, name.find('.'));
}

// The schema that ships with the application: in the bundle beside the tool's own folder
// when it runs from a build, else in the source tree it was built from.
std::string BundledSchema(std::string* looked) {
  namespace fs = std::filesystem;
  // With an error_code the filesystem calls report failure instead of throwing, so a missing /proc
  // or an unreadable folder only moves the search on.
  std::error_code ec;
  std::vector<fs::path> places;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  // Two parent_path() steps drop the file name and its folder: /app/bin/osm2mcts looks in
  // /app/resources/metadata/osm.json.
  if (!ec) places.push_back(self.parent_path().parent_path() / "resources/metadata/osm.json");
  places.push_back(ORVANTA_SOURCE_SCHEMA);
  for (const fs::path& place : places) {
    // The first place that exists wins. The ones that fail are gathered in *looked for main's
    // error message.
    if (fs::is_regular_file(place, ec)) return place.string();
    *looked += (looked->empty() ? "" : ", ") + place.string();
  }
  return {};
}

}  // namespace

// Reads the whole command line before it acts on it: checks that involve several options wait
// until after the loop, so options may come in any order. The schema is loaded next, and Convert
// is called only once everything it is given has been accepted.
int main(int argc, char** argv) {
  // Memory, not speed, bounds what input this tool can convert. The reader's threads
  // decode ahead of the converter: libosmium queues 20 decoded blocks by default, where
  // 4 keep the converter as busy (the user's own settings of these win). Freed blocks
  // held in per-thread malloc arenas are otherwise never reused by the main thread.
  setenv("OSMIUM_MAX_INPUT_QUEUE_SIZE", "4", 0);
  setenv("OSMIUM_MAX_OSMDATA_QUEUE_SIZE", "4", 0);
  mallopt(M_ARENA_MAX, 1);

  osm2mcts::Options options;
  // Seeded with the converter's own limit, so that copying common.maxTiles back after the loop
  // changes nothing unless an option set it.
  cli::DatasetOptions common{options.maxTiles};
  std::string metadata;
  bool maxZoomGiven = false;
  std::vector<std::string> positional;
  cli::Arguments args(argc, argv);
  std::string_view arg, v;
  while (args.Next(&arg)) {
    const std::string name(arg);
    // Both the missing value and the one out of range make this false, so one message serves for
    // both.
    auto zoom = [&](uint32_t* out) { return args.Value(&v) && cli::ParseNumberIn<uint32_t>(v, 0, kMaxTileZoom, out); };
    auto badZoom = [&] { return UsageError(kTool, name + " needs a zoom level from 0 to 31"); };
    if (arg == "--help" || arg == "-h") {
      std::cout << kOptionsHelp << cli::kDatasetOptionsHelp << kExamples;
      return 0;
    } else if (arg == "--metadata") {
      if (!args.Value(&v) || v.empty()) return UsageError(kTool, "--metadata needs a file");
      metadata = v;
    } else if (arg == "--name") {
      if (!args.Value(&v) || v.empty()) return UsageError(kTool, "--name needs a name");
      options.name = v;
    } else if (arg == "--zoom") {
      if (!zoom(&options.zoom)) return badZoom();
    } else if (arg == "--max-zoom") {
      if (!zoom(&options.maxZoom)) return badZoom();
      // Remembered apart from the value, because options.maxZoom alone cannot tell a given zoom
      // from the one it started with.
      maxZoomGiven = true;
    } else if (arg == "--max-objects") {
      if (!args.Value(&v) || !cli::ParseNumberIn<uint32_t>(v, 1, UINT32_MAX, &options.maxObjects))
        return UsageError(kTool, "--max-objects needs a count of at least 1");
    } else if (arg == "--detail") {
      if (!args.Value(&v) || !cli::ParseNumberIn(v, 0, static_cast<int>(kMaxTileZoom), &options.detail))
        return UsageError(kTool, "--detail needs a view zoom from 0 to 31");
    } else if (arg == "--box") {
      double b[4];
      // The numbers come as west, south, east, north, so b[0] < b[2] compares longitudes and b[1]
      // < b[3] latitudes. A box without width or height is refused, and so is one across the 180th
      // meridian (west 170, east -170). Writing the test as a negated "less than" refuses NaN too.
      if (!args.Value(&v) || !cli::ParseBox(v, b) || !(b[0] < b[2] && b[1] < b[3]))
        return UsageError(kTool, "--box needs west,south,east,north in degrees, west below east and south below north");
      options.box = Bounds2Cd{{{b[0], b[1]}, {b[2], b[3]}}};
    } else if (arg == "--no-sea") {
      options.sea = false;
    } else if (arg == "--inline-geometry") {
      options.auxGeometry = false;
    } else if (std::string problem; cli::ParseDatasetOption(arg, args, &common, &problem)) {
      // The option was one of the shared ones; a text in problem means that its value cannot be
      // used.
      if (!problem.empty()) return UsageError(kTool, problem);
    } else if (arg.starts_with("-") && arg != "-") {
      return UsageError(kTool, "unknown option " + name);
    } else {
      // A lone "-" ends up here as well, since the branch above lets it through.
      positional.push_back(name);
    }
  }
  if (positional.size() != 2)
    return UsageError(kTool, positional.size() < 2 ? "an input and an output folder are needed"
                                                   : "too many arguments: only an input and an output folder");
  options.maxTiles = common.maxTiles;
  options.allowEmpty = common.allowEmpty;
  options.force = common.force;
  options.input = positional[0];
  options.outputDir = positional[1];
  // Waits until after the loop because the input may follow the options on the command line.
  if (options.name.empty()) options.name = DefaultName(options.input);
  if (options.name.empty()) return UsageError(kTool, "the input's file name gives no dataset name; give --name");
  // Has to come before the comparison below: with --zoom 16 alone, maxZoom becomes 16 too and
  // passes, whatever it started as.
  if (!maxZoomGiven) options.maxZoom = options.zoom;
  if (options.maxZoom < options.zoom) return UsageError(kTool, "--max-zoom is below --zoom");
  if (metadata.empty()) {
    std::string looked;
    // Searched only when --metadata is not given; a wrong path given by the user fails below and
    // is not replaced by the bundled schema.
    metadata = BundledSchema(&looked);
    if (metadata.empty()) {
      std::cerr << "osm2mcts: the application's tag schema is not in " << looked << "; give --metadata FILE\n";
      return 1;
    }
  }

  director_init();
  options.schema = LoadMetadataSet(metadata);
  if (!options.schema) {
    std::cerr << "osm2mcts: cannot read the tag schema " << metadata << "\n";
    return 1;
  }
  if (!common.quiet) {
    options.progress = &std::cout;
    // The bar is shown only on a terminal, which keeps it out of pipes and redirected output.
    options.progressBar = isatty(STDOUT_FILENO);
  }
  osm2mcts::Report report;
  std::string error;
  if (!osm2mcts::Convert(options, &report, &error)) {
    // Errors go to stderr, and --quiet does not silence them.
    std::cerr << "osm2mcts: " << error << "\n";
    return 1;
  }
  if (!common.quiet) {
    std::cout << options.name << ": ";
    osm2mcts::PrintSummary(report, std::cout);
  }
  return 0;
}
