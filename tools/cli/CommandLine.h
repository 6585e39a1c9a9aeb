// Reading the values of our tools' command-line options, and saying what is wrong with
// them the same way in every tool.
#pragma once

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace cli {

// The exit status of a command line the tool cannot use.
constexpr int kUsageStatus = 2;

// The whole text as a number of the type; false for anything else.
template <typename T>
bool ParseNumber(std::string_view text, T* out) {
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *out);
  return ec == std::errc() && end == text.data() + text.size();
}

// The same, and within [min, max].
template <typename T>
bool ParseNumberIn(std::string_view text, T min, T max, T* out) {
  T value;
  if (!ParseNumber(text, &value) || value < min || value > max) return false;
  *out = value;
  return true;
}

// "west,south,east,north": four numbers.
inline bool ParseBox(std::string_view text, double v[4]) {
  for (int i = 0; i < 4; ++i) {
    size_t comma = i < 3 ? text.find(',') : text.size();
    if (comma == std::string_view::npos || !ParseNumber(text.substr(0, comma), &v[i])) return false;
    text.remove_prefix(i < 3 ? comma + 1 : comma);
  }
  return true;
}

// One line on the standard error stream: what is wrong and where help is. Returns the
// usage exit status.
inline int UsageError(const char* tool, const std::string& problem) {
  std::fprintf(stderr, "%s: %s (see %s --help)\n", tool, problem.c_str(), tool);
  return kUsageStatus;
}

// Walks the arguments; an option's value is the argument after it.
class Arguments {
 public:
  Arguments(int argc, char** argv) : argc_(argc), argv_(argv) {}

  // The next argument; false after the last.
  bool Next(std::string_view* arg) {
    if (++i_ >= argc_) return false;
    *arg = argv_[i_];
    return true;
  }
  // The value of the option just read; false when it is the last argument.
  bool Value(std::string_view* value) {
    if (i_ + 1 >= argc_) return false;
    *value = argv_[++i_];
    return true;
  }

 private:
  int argc_;
  char** argv_;
  int i_ = 0;
};

// The most tiles a tool makes in one run unless --max-tiles says otherwise: a slip of
// --zoom or of a box should stop at once, not after hours and gigabytes.
constexpr uint64_t kDefaultMaxTiles = 1000000;

// --max-tiles N, N at least 1; false with the problem when the value is not that.
inline bool ParseMaxTiles(Arguments& args, uint64_t* maxTiles, std::string* problem) {
  std::string_view value;
  if (args.Value(&value) && ParseNumberIn<uint64_t>(value, 1, UINT64_MAX, maxTiles)) return true;
  *problem = "--max-tiles needs a count of at least 1";
  return false;
}

// Why a run over the tile limit stops before it starts: the count as the tool estimated it
// ("about 5000 tiles"), the zoom, the limit and the two ways out.
inline std::string TooManyTiles(const std::string& count, uint32_t zoom, uint64_t limit) {
  return count + " at zoom " + std::to_string(zoom) + ", more than the limit of " + std::to_string(limit) +
         "; choose a lower --zoom, or raise the limit with --max-tiles";
}

// The options every dataset writer takes, and their lines of help.
struct DatasetOptions {
  uint64_t maxTiles = 0;  // the writer's default until given
  bool allowEmpty = false;
  bool force = false;
  bool quiet = false;
};

constexpr char kDatasetOptionsHelp[] =
    "  --allow-empty       write an empty dataset rather than fail when nothing is left\n"
    "  --force             replace OUTPUT_DIR/NAME and NAME.mcts even when these tools did\n"
    "                      not make them\n"
    "  --quiet             no progress and no summary\n"
    "  -h, --help          this help\n"
    "\n"
    "Progress goes to the standard output: a bar on a terminal, plain lines otherwise.\n";

// True when arg is one of those options (its value read from args); problem then says
// what is wrong with it, or stays empty.
inline bool ParseDatasetOption(std::string_view arg, Arguments& args, DatasetOptions* options, std::string* problem) {
  if (arg == "--max-tiles") {
    ParseMaxTiles(args, &options->maxTiles, problem);
  } else if (arg == "--allow-empty") {
    options->allowEmpty = true;
  } else if (arg == "--force") {
    options->force = true;
  } else if (arg == "--quiet") {
    options->quiet = true;
  } else {
    return false;
  }
  return true;
}

}  // namespace cli
