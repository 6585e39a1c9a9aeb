// manifestgen [options] OUTPUT: writes a manifest.
//   --version N, --series N, --format N, --ats KIB, --date "EEE MMM d HH:mm:ss ZZZ yyyy"
//   --dataset name:type:kind:version:lang,lang[:tag,tag]   (repeatable; kind may be empty)
//   --package name:label:type:dataset,dataset              (repeatable; type may be empty)
#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string>

#include "tools/cli/CommandLine.h"
#include "tools/manifest_writer/ManifestWriter.h"

// Collects all arguments into one Spec before writing, so a usage error leaves an existing output
// file as it was. A repeated number or date option replaces the earlier value, while datasets and
// packages accumulate in command-line order.
int main(int argc, char** argv) {
  const char* tool = "manifestgen";
  cli::Arguments args(argc, argv);
  manifest::Spec plan;
  std::string output;
  for (std::string_view arg; args.Next(&arg);) {
    std::string_view value;
    if (arg == "--help" || arg == "-h") {
      std::printf(
          "usage: %s [options] OUTPUT\n"
          "  --version N  --series N  --format N  --ats KIB  --date TEXT\n"
          "  --dataset name:type:kind:version:lang,lang[:tag,tag]\n"
          "  --package name:label:type:dataset,dataset\n",
          tool);
      return 0;
    }
    if (!arg.starts_with("--")) {
      // An empty output string doubles as the mark that no path has been seen yet.
      if (!output.empty()) return cli::UsageError(tool, "more than one output path");
      output = arg;
      continue;
    }
    static constexpr std::string_view kOptions[] = {"--version", "--series",  "--format", "--ats",
                                                    "--date",    "--dataset", "--package"};
    // Checked before the value is fetched, so a misspelt last option is reported as unknown and
    // not as lacking a value.
    if (std::find(std::begin(kOptions), std::end(kOptions), arg) == std::end(kOptions))
      return cli::UsageError(tool, "unknown option " + std::string(arg));
    if (!args.Value(&value)) return cli::UsageError(tool, std::string(arg) + " needs a value");
    // Stays true for --date, whose text is taken unchecked.
    bool ok = true;
    if (arg == "--version") {
      ok = cli::ParseNumber(value, &plan.version);
    } else if (arg == "--series") {
      ok = cli::ParseNumber(value, &plan.seriesVersion);
    } else if (arg == "--format") {
      ok = cli::ParseNumber(value, &plan.formatVersion);
    } else if (arg == "--ats") {
      ok = cli::ParseNumber(value, &plan.averageTileSize);
    } else if (arg == "--date") {
      plan.date = value;
    } else if (arg == "--dataset") {
      // The entry is appended first and parsed in place. If parsing fails, a default entry stays
      // in the plan, but the run ends at the check of ok below and never writes it.
      ok = manifest::ParseDataset(value, &plan.datasets.emplace_back());
    } else if (arg == "--package") {
      ok = manifest::ParsePackage(value, &plan.packages.emplace_back());
    } else {
      // Reached only if a name is added to kOptions without a branch here.
      return cli::UsageError(tool, "unknown option " + std::string(arg));
    }
    if (!ok) return cli::UsageError(tool, "bad value for " + std::string(arg) + ": " + std::string(value));
  }
  // An empty path argument also ends up here, since it leaves output empty.
  if (output.empty()) return cli::UsageError(tool, "needs an output path");
  if (!manifest::Write(output, manifest::ManifestValue(plan))) {
    std::fprintf(stderr, "%s: cannot write %s\n", tool, output.c_str());
    return 1;
  }
  return 0;
}
