// The launch of a home that holds many pins: the application started headless on a home
// that has run once and whose Favorites hold 10,000, 100,000 or 1,000,000 pins (stored
// as an import stores them: one group in Favorites, each pin also directly in Favorites),
// timed from start to its exit once the first frame is complete and its picture written,
// with the process's peak resident set. Beside it, the same home without pins. The
// launch should grow no faster than the pins: the 1,000,000 figure within ten times the
// 100,000 one, time and memory alike, less the empty home's.
//
// Counters: seconds and peak MiB (the median of the rounds), those of the empty home, and
// the load average over the last minute when the run ended. ORVANTA_BENCH_ROUNDS sets the
// rounds (3).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/UDB/UDBHelper.h"
#include "app/UDB/UserPin.h"
#include "base/WorldCoordinates.h"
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

// One headless launch: it exits once its first frame is complete and its picture written.
Launch LaunchOn(const std::string& home) {
  std::vector<std::string> args = {ORVANTA_EXECUTABLE, "--home",   home,
                                   "--resources",      ORVANTA_BUNDLE_DIR, "--screen", "390x844@3"};
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  std::vector<std::string> variables = {"MESA_GLES_VERSION_OVERRIDE=2.0", "LIBGL_ALWAYS_SOFTWARE=1"};
  for (char** e = environ; *e; ++e) variables.emplace_back(*e);
  std::vector<char*> envp;
  for (std::string& variable : variables) envp.push_back(variable.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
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
bool MakeHome(const std::string& home, int pins) {
  if (!LaunchOn(home).ok) return false;
  if (pins == 0) return true;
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

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

void BM_LaunchWithPins(benchmark::State& state) {
  const int pins = static_cast<int>(state.range(0));
  testsupport::TempDir dir;
  const std::string empty = dir.file("empty"), full = dir.file("full");
  if (!MakeHome(empty, 0) || !MakeHome(full, pins)) return state.SkipWithError("the homes could not be made");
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
  double load = 0;
  if (FILE* file = std::fopen("/proc/loadavg", "r")) {
    if (std::fscanf(file, "%lf", &load) != 1) load = 0;
    std::fclose(file);
  }
  state.counters["load"] = load;
}
BENCHMARK(BM_LaunchWithPins)->Arg(10000)->Arg(100000)->Arg(1000000)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
