// guidegen [--name NAME] [--segments N] INPUT OUTPUT: writes a guide dataset from a folder
// of articles, one "<Title>.wikitext" file each (underscores in the file name read as
// spaces; titles are taken as written, so name the files in composed Unicode form).
// Articles go into the store in the order of their titles.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/cli/CommandLine.h"
#include "tools/guide_store_writer/GuideStoreWriter.h"

int main(int argc, char** argv) {
  const char* tool = "guidegen";
  cli::Arguments args(argc, argv);
  std::string name = "guides";
  int segments = 0;
  std::vector<std::string> paths;
  for (std::string_view arg; args.Next(&arg);) {
    if (arg == "--help" || arg == "-h") {
      std::printf(
          "usage: %s [--name NAME] [--segments N] INPUT OUTPUT\n"
          "  INPUT: a folder of <Title>.wikitext files; OUTPUT: the folder for NAME.tdb.gz and\n"
          "  NAME.gdb (or NAME.gdb.000 ... with --segments)\n",
          tool);
      return 0;
    }
    if (arg == "--name" || arg == "--segments") {
      std::string_view value;
      if (!args.Next(&value)) return cli::UsageError(tool, std::string(arg) + " needs a value");
      if (arg == "--name") {
        name = std::string(value);
        if (name.empty() || name.find('/') != std::string::npos || name.starts_with("."))
          return cli::UsageError(tool, "--name must be a plain file name");
      } else {
        segments = std::atoi(std::string(value).c_str());
        if (segments < 0 || segments > 999) return cli::UsageError(tool, "--segments must be 0 to 999");
      }
      continue;
    }
    if (arg.starts_with("-")) return cli::UsageError(tool, "unknown option " + std::string(arg));
    paths.emplace_back(arg);
  }
  if (paths.size() != 2) return cli::UsageError(tool, "needs an input folder and an output folder");

  std::vector<guidestore::Article> articles;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(paths[0], error)) {
    if (entry.path().extension() != ".wikitext") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::string title = entry.path().stem().string();
    std::replace(title.begin(), title.end(), '_', ' ');
    articles.push_back({title, text.str(), false});
  }
  if (error) {
    std::fprintf(stderr, "%s: cannot read %s\n", tool, paths[0].c_str());
    return 1;
  }
  std::sort(articles.begin(), articles.end(), [](const auto& a, const auto& b) { return a.title < b.title; });
  std::filesystem::create_directories(paths[1], error);
  if (!guidestore::WriteGuides(paths[1], name, articles, segments)) {
    std::fprintf(stderr, "%s: cannot write into %s\n", tool, paths[1].c_str());
    return 1;
  }
  return 0;
}
