// pmapgen LISTING OUTPUT: writes the tile map of a listing, one place a line:
// "key size zoom/x/y zoom/x/y ..." (blank lines and lines starting with "#" are skipped).
// The output is gzip-compressed when its name ends in ".gz".
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "tools/cli/CommandLine.h"
#include "tools/pmap_writer/PMapWriter.h"

int main(int argc, char** argv) {
  const char* tool = "pmapgen";
  cli::Arguments args(argc, argv);
  std::vector<std::string> paths;
  for (std::string_view arg; args.Next(&arg);) {
    if (arg == "--help" || arg == "-h") {
      std::printf("usage: %s LISTING OUTPUT\n  LISTING: one place a line, \"key size zoom/x/y ...\"\n", tool);
      return 0;
    }
    if (arg.starts_with("-")) return cli::UsageError(tool, "unknown option " + std::string(arg));
    paths.emplace_back(arg);
  }
  if (paths.size() != 2) return cli::UsageError(tool, "needs a listing and an output path");
  std::ifstream in(paths[0]);
  if (!in) {
    std::fprintf(stderr, "%s: cannot read %s\n", tool, paths[0].c_str());
    return 1;
  }
  std::vector<pmap::Entry> entries;
  int number = 0;
  for (std::string line; std::getline(in, line);) {
    ++number;
    if (line.find_first_not_of(" \t\r") == std::string::npos || line[line.find_first_not_of(" \t")] == '#') continue;
    pmap::Entry entry;
    if (!pmap::ParseLine(line, &entry)) {
      std::fprintf(stderr, "%s: %s:%d: expected \"key size zoom/x/y ...\"\n", tool, paths[0].c_str(), number);
      return 1;
    }
    entries.push_back(std::move(entry));
  }
  if (!pmap::Write(paths[1], entries)) {
    std::fprintf(stderr, "%s: cannot write %s\n", tool, paths[1].c_str());
    return 1;
  }
  return 0;
}
