// osm2mcts: converts OpenStreetMap data (XML or PBF) into a map dataset: an MCTS index
// and one MBT tile per data tile. See Converter.h for what it writes.
#include <cstdio>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "data/Director.h"
#include "data/MetadataLoader.h"
#include "tools/cli/CommandLine.h"
#include "tools/osm2mcts/Converter.h"

namespace {

constexpr char kUsage[] =
    "usage: osm2mcts [options] INPUT OUTPUT_DIR\n"
    "  --metadata FILE     the tag schema (a JSON tag file); required\n"
    "  --name NAME         the dataset's name (default: the input's name without extensions)\n"
    "  --zoom Z            the zoom of the data tiles (default 14)\n"
    "  --max-zoom Z        how deep a dense tile may be cut (default: the data zoom)\n"
    "  --max-objects N     a tile with more objects is cut into its four children (default 20000)\n"
    "  --detail Z          keep only what shows from view zoom Z on, simplified for it\n"
    "  --box W,S,E,N       the extract's box (degrees) that closes the coastline\n"
    "                      (default: the file's header box, else the data's extent)\n"
    "  --no-sea            do not make the sea from the coastline\n"
    "  --inline-geometry   keep way geometry in the tiles (no .mgt.gz files)\n"
    "  --quiet             no progress lines\n";

using cli::ParseNumber;

bool ParseBox(std::string_view text, Bounds2Cd* box) {
  double v[4];
  if (!cli::ParseBox(text, v)) return false;
  if (!(v[0] < v[2] && v[1] < v[3])) return false;
  *box = {{{v[0], v[1]}, {v[2], v[3]}}};
  return true;
}

std::string DefaultName(const std::string& input) {
  std::string name = input.substr(input.find_last_of('/') + 1);
  return name.substr(0, name.find('.'));
}

int Usage(const char* problem) {
  if (problem) std::cerr << "osm2mcts: " << problem << "\n";
  std::cerr << kUsage;
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  osm2mcts::Options options;
  std::string metadata;
  bool maxZoomGiven = false, quiet = false;
  std::vector<std::string> positional;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    auto value = [&](std::string_view* out) {
      if (i + 1 >= argc) return false;
      *out = argv[++i];
      return true;
    };
    std::string_view v;
    if (arg == "--help" || arg == "-h") {
      std::cout << kUsage;
      return 0;
    } else if (arg == "--metadata") {
      if (!value(&v)) return Usage("--metadata needs a file");
      metadata = v;
    } else if (arg == "--name") {
      if (!value(&v)) return Usage("--name needs a name");
      options.name = v;
    } else if (arg == "--zoom") {
      if (!value(&v) || !ParseNumber(v, &options.zoom)) return Usage("--zoom needs a zoom level");
    } else if (arg == "--max-zoom") {
      if (!value(&v) || !ParseNumber(v, &options.maxZoom)) return Usage("--max-zoom needs a zoom level");
      maxZoomGiven = true;
    } else if (arg == "--max-objects") {
      if (!value(&v) || !ParseNumber(v, &options.maxObjects)) return Usage("--max-objects needs a count");
    } else if (arg == "--detail") {
      if (!value(&v) || !ParseNumber(v, &options.detail) || options.detail < 0)
        return Usage("--detail needs a zoom level");
    } else if (arg == "--box") {
      Bounds2Cd box;
      if (!value(&v) || !ParseBox(v, &box)) return Usage("--box needs west,south,east,north");
      options.box = box;
    } else if (arg == "--no-sea") {
      options.sea = false;
    } else if (arg == "--inline-geometry") {
      options.auxGeometry = false;
    } else if (arg == "--quiet") {
      quiet = true;
    } else if (arg.starts_with("-")) {
      return Usage(("unknown option " + std::string(arg)).c_str());
    } else {
      positional.emplace_back(arg);
    }
  }
  if (positional.size() != 2) return Usage("an input and an output folder are needed");
  if (metadata.empty()) return Usage("--metadata is required");
  options.input = positional[0];
  options.outputDir = positional[1];
  if (options.name.empty()) options.name = DefaultName(options.input);
  if (!maxZoomGiven) options.maxZoom = options.zoom;
  if (options.maxZoom < options.zoom) return Usage("--max-zoom is below --zoom");

  director_init();
  options.schema = LoadMetadataSet(metadata);
  if (!options.schema) {
    std::cerr << "osm2mcts: cannot read the tag schema " << metadata << "\n";
    return 1;
  }
  if (!quiet) options.progress = &std::cout;
  osm2mcts::Report report;
  std::string error;
  if (!osm2mcts::Convert(options, &report, &error)) {
    std::cerr << "osm2mcts: " << error << "\n";
    return 1;
  }
  if (!quiet) {
    std::cout << options.name << ": ";
    osm2mcts::PrintSummary(report, std::cout);
  }
  return 0;
}
