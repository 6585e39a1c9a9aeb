// The launch of a home that holds many pins: the application started headless on a home
// that has run once and whose Favorites hold 10,000, 100,000 or 1,000,000 pins (stored
// as an import stores them: one group in Favorites, each pin also directly in Favorites),
// timed from start to its exit once the first frame is complete and its picture written,
// with the process's peak resident set. Beside it, the same home without pins. The
// launch should grow no faster than the pins: the 1,000,000 figure within ten times the
// 100,000 one, time and memory alike, less the empty home's.
//
// BM_LaunchWithAppImportedPins launches a home whose pins came in as a user brings them:
// a CSV file of the same pins handed to the launched application and imported through its
// import screen, which writes what the store's own import leaves out (each pin's place,
// the icon and colour chosen on the screen). Making that home takes the import's own time
// (minutes at 1,000,000 pins), which is not counted.
//
// Counters: seconds and peak MiB (the median of the rounds), those of the empty home, and
// the load average over the last minute when the run ended. ORVANTA_BENCH_ROUNDS sets the
// rounds (3).
//
// BM_LaunchStages times the stages of the same launch from the lines its log says them
// with: the map's first complete frame (first_picture_s), which does not wait for the
// home, and the home read and in place (home_s). The reference beside it is the read of
// the store's files whole (store_read_s: every byte of the folder, from the page cache as
// the launch has it), what any load of the home costs at least.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "app/UDB/UDBHelper.h"
#include "app/UDB/UserPin.h"
#include "base/WorldCoordinates.h"
#include "tests/support/LaunchedProgram.h"
#include "tests/support/TempDir.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

int Rounds() {
  const char* rounds = std::getenv("ORVANTA_BENCH_ROUNDS");
  return rounds && std::atoi(rounds) > 0 ? std::atoi(rounds) : 3;
}

struct Launch {
  bool ok = false;
  double seconds = 0;
  double peakMiB = 0;
};

// One headless launch: it exits once its first frame is complete and its picture written
// or, given a script (`more` holding --commands), once the script quits. What it says goes
// to `log`.
Launch LaunchOn(const std::string& home, const std::vector<std::string>& more = {},
                const std::string& log = "/dev/null") {
  std::vector<std::string> args = {ORVANTA_EXECUTABLE, "--home",   home,       "--resources",
                                   ORVANTA_BUNDLE_DIR, "--screen", "390x844@3"};
  args.insert(args.end(), more.begin(), more.end());
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  // The launched program's settings first: the first entry of a name is the one it reads.
  std::vector<std::string> variables = testsupport::LaunchEnvironment();
  for (char** e = environ; *e; ++e) variables.emplace_back(*e);
  std::vector<char*> envp;
  for (std::string& variable : variables) envp.push_back(variable.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  Launch launch;
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return launch;
  int status = 0;
  struct rusage usage {};
  if (wait4(pid, &status, 0, &usage) != pid) return launch;
  launch.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  launch.peakMiB = static_cast<double>(usage.ru_maxrss) / 1024;  // KiB on Linux
  launch.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return launch;
}

// A home that has run once, its Favorites then given the pins as one import.
bool StorePins(const std::string& home, int pins) {
  UDBHelper helper(home + "/Library/Private Documents/UDB2", nullptr);
  RefPtr<UserGroup> imported(new UserGroup);
  imported->InitIdentity(true);
  imported->name = "Imported";
  for (int i = 0; i < pins; ++i) {
    RefPtr<UserPin> pin(new UserPin);
    pin->InitIdentity(true);
    pin->pinType = UserPin::kNewPin;
    // Spread over the Alps, a pin every few hundred metres.
    pin->location = LonLatToWorldCi(6.0 + (i % 1000) * 0.005, 44.0 + (i / 1000) * 0.003);
    pin->name = "Pin " + std::to_string(i);
    imported->AddChild(pin.get());
  }
  const bool stored = helper.importGroup(imported.get(), UDBHelper::kMergeNewGroup);
  return helper.flushPendingWrites() && stored;
}

// The pins are made in a child of their own: a launched program's peak resident set
// begins at the resident set of the process it was spawned from, which the pins would
// have raised by hundreds of megabytes.
bool MakeHome(const std::string& home, int pins) {
  if (!LaunchOn(home).ok) return false;
  if (pins == 0) return true;
  const pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) _exit(StorePins(home, pins) ? 0 : 1);
  int status = 0;
  return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The pins of StorePins as the rows of a CSV file, handed to the launched application and
// imported through its screen as a user does: the file's count asked about and imported
// anyway, the offer to view the import closed. The first launch answers its questions in
// a launch of its own, so that they do not stack with the import's screens.
bool ImportPinsThroughTheApplication(const std::string& home, const std::string& folder, int pins) {
  const std::string csv = folder + "/Pins.csv", log = folder + "/import.log";
  {
    std::ofstream out(csv);
    out << "name,lat,lon\n";
    char line[64];
    for (int i = 0; i < pins; ++i) {
      std::snprintf(line, sizeof line, "Pin %d,%.6f,%.6f\n", i, 44.0 + (i / 1000) * 0.003, 6.0 + (i % 1000) * 0.005);
      out << line;
    }
    if (!out.flush()) return false;
  }
  const std::string first = folder + "/first.commands", import = folder + "/import.commands";
  std::ofstream(first) << testsupport::kFirstLaunchAnswers << "quit\n";
  std::string pinsText = std::to_string(pins);
  for (int at = static_cast<int>(pinsText.size()) - 3; at > 0; at -= 3) pinsText.insert(at, ",");
  std::ofstream(import) << (pins > 100000 ? "wait-text Import Anyway\ntap-text Import Anyway\n" : "") << "wait-text "
                        << pinsText
                        << " pins\nwait-idle\ntap-text Import\n"
                           "wait-text The import is complete. Would you like to view what was imported?\n"
                           "tap-text Close\nwait-idle\nquit\n";
  return LaunchOn(home, {"--commands", first}, log).ok &&
         LaunchOn(home, {"--open", csv, "--commands", import, "--verbose"}, log).ok;
}

struct Stages {
  bool ok = false;
  double firstPicture = 0;
  double home = 0;
};

// A launch with its log read as it comes: when each stage's line arrived.
Stages LaunchStagesOn(const std::string& home) {
  std::vector<std::string> args = {ORVANTA_EXECUTABLE, "--home",   home,        "--resources", ORVANTA_BUNDLE_DIR,
                                   "--screen",         "390x844@3", "--verbose"};
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  std::vector<std::string> variables = testsupport::LaunchEnvironment();
  for (char** e = environ; *e; ++e) variables.emplace_back(*e);
  std::vector<char*> envp;
  for (std::string& variable : variables) envp.push_back(variable.data());
  envp.push_back(nullptr);
  int pipeEnds[2];
  Stages stages;
  if (::pipe(pipeEnds) != 0) return stages;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 2);
  posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeEnds[1]);
  if (spawned != 0) {
    ::close(pipeEnds[0]);
    return stages;
  }
  const auto since = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
  std::string pending;
  char buffer[65536];
  for (ssize_t n; (n = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;) {
    pending.append(buffer, size_t(n));
    for (size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1)) {
      const std::string_view line(pending.data(), end);
      if (stages.firstPicture == 0 && line.find("Launch: the first picture is drawn") != std::string_view::npos)
        stages.firstPicture = since();
      if (stages.home == 0 && line.find("Launch: the home is loaded") != std::string_view::npos) stages.home = since();
    }
  }
  ::close(pipeEnds[0]);
  int status = 0;
  stages.ok = waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
              stages.firstPicture > 0 && stages.home > 0;
  return stages;
}

// Every byte of the store's files, read whole.
double ReadStoreFiles(const std::string& home) {
  const auto start = std::chrono::steady_clock::now();
  std::vector<char> buffer(1 << 20);
  size_t bytes = 0;
  for (const auto& entry : fs::directory_iterator(home + "/Library/Private Documents/UDB2")) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    while (in.read(buffer.data(), std::streamsize(buffer.size())) || in.gcount() > 0) bytes += size_t(in.gcount());
  }
  benchmark::DoNotOptimize(bytes);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

// The machine's load over the last minute, said beside the figures it moves.
double LoadAverage() {
  double load = 0;
  if (FILE* file = std::fopen("/proc/loadavg", "r")) {
    if (std::fscanf(file, "%lf", &load) != 1) load = 0;
    std::fclose(file);
  }
  return load;
}

// The launches of the full home, taking turns with the empty one, as counters.
void MeasureLaunches(benchmark::State& state, int pins, const std::string& empty, const std::string& full) {
  std::vector<double> seconds, peak, emptySeconds, emptyPeak;
  for (auto _ : state) {
    for (int round = 0; round < Rounds(); ++round) {
      // Taking turns: the same load on the machine for both.
      const Launch without = LaunchOn(empty);
      const Launch with = LaunchOn(full);
      if (!without.ok || !with.ok) return state.SkipWithError("a launch failed");
      emptySeconds.push_back(without.seconds);
      emptyPeak.push_back(without.peakMiB);
      seconds.push_back(with.seconds);
      peak.push_back(with.peakMiB);
    }
  }
  state.counters["pins"] = pins;
  state.counters["launch_s"] = Median(seconds);
  state.counters["peak_MiB"] = Median(peak);
  state.counters["empty_launch_s"] = Median(emptySeconds);
  state.counters["empty_peak_MiB"] = Median(emptyPeak);
  state.counters["load"] = LoadAverage();
}

void BM_LaunchWithPins(benchmark::State& state) {
  const int pins = static_cast<int>(state.range(0));
  testsupport::TempDir dir;
  const std::string empty = dir.file("empty"), full = dir.file("full");
  if (!MakeHome(empty, 0) || !MakeHome(full, pins)) return state.SkipWithError("the homes could not be made");
  MeasureLaunches(state, pins, empty, full);
}
BENCHMARK(BM_LaunchWithPins)->Arg(10000)->Arg(100000)->Arg(1000000)->Iterations(1)->Unit(benchmark::kSecond);

void BM_LaunchStages(benchmark::State& state) {
  const int pins = static_cast<int>(state.range(0));
  testsupport::TempDir dir;
  const std::string full = dir.file("full");
  if (!MakeHome(full, pins)) return state.SkipWithError("the home could not be made");
  std::vector<double> firstPicture, home, storeRead;
  for (auto _ : state) {
    for (int round = 0; round < Rounds(); ++round) {
      const Stages stages = LaunchStagesOn(full);
      if (!stages.ok) return state.SkipWithError("a launch failed or did not say its stages");
      firstPicture.push_back(stages.firstPicture);
      home.push_back(stages.home);
      storeRead.push_back(ReadStoreFiles(full));
    }
  }
  state.counters["pins"] = pins;
  state.counters["first_picture_s"] = Median(firstPicture);
  state.counters["home_s"] = Median(home);
  state.counters["store_read_s"] = Median(storeRead);
  state.counters["load"] = LoadAverage();
}
BENCHMARK(BM_LaunchStages)->Arg(10000)->Arg(100000)->Arg(1000000)->Iterations(1)->Unit(benchmark::kSecond);

void BM_LaunchWithAppImportedPins(benchmark::State& state) {
  const int pins = static_cast<int>(state.range(0));
  testsupport::TempDir dir;
  const std::string empty = dir.file("empty"), full = dir.file("full");
  if (!MakeHome(empty, 0) || !ImportPinsThroughTheApplication(full, dir.path().string(), pins))
    return state.SkipWithError("the homes could not be made (the import's log: import.log in the bench's folder)");
  MeasureLaunches(state, pins, empty, full);
}
BENCHMARK(BM_LaunchWithAppImportedPins)->Arg(1000000)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
