// The resident set of one run of the application that makes the route journey's route
// (three destinations from Favourites, routed by the loopback routing server, reversed,
// navigated with a fix replay to the play view, then back to the map) 20 times over.
// The pins are saved once, before the first round. The script notes the resident set with
// "memory" at the first complete frame (the reference) and after every round.
//
// Counters: the resident set in MiB at the first frame, after the first round and after
// the last, and the growth from the first round to the last in per cent. Measure it in an
// optimised build: the sanitisers' quarantine and shadow memory distort the figures.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/ChildProcess.h"
#include "tests/support/RoutingServer.h"
#include "tests/support/TempDir.h"

namespace {

// ORVANTA_BENCH_ROUNDS sets another count, to look at a round's end with fewer.
int Rounds() {
  const char* rounds = std::getenv("ORVANTA_BENCH_ROUNDS");
  return rounds && std::atoi(rounds) > 0 ? std::atoi(rounds) : 20;
}
const std::string kJourneys = std::string(ORVANTA_SOURCE_DIR) + "/tests/journeys";

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The journey's script cut in two: the pins saved from the map, and the route made from
// them up to the play view (without its picture and its quit).
bool SplitJourney(std::string& pins, std::string& route) {
  std::istringstream lines(Read(kJourneys + "/scripts/04-route.commands"));
  bool inRoute = false;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("tap 22 789", 0) == 0) inRoute = true;  // the menu button
    if (line.rfind("screenshot", 0) == 0 || line == "quit") continue;
    (inRoute ? route : pins) += line + "\n";
  }
  return inRoute;
}

// The standing car of the route journey, one fix a second for as long as the rounds may
// take: the journey's own file lasts four minutes, and the guidance waits for a fix, so
// rounds past its end waited for "Turn right" for ever.
std::string StandingFixes(int seconds) {
  std::string fixes = "# The route journey's standing car, repeated for the bench's rounds.\n";
  for (int second = 0; second < seconds; ++second) {
    const std::string at = std::to_string(second);
    fixes += at + " fix " + at + " 43.735550 7.420880 5 20 5 50 0\n";
  }
  return fixes;
}

// A round ends back on the map with nothing kept, so every round does the same work:
// guiding stops (the play view's close button), then the route goes (the route bar's
// close button) without being saved.
constexpr const char* kBackToTheMap = "tap 367 75\nwait-idle\ntap 368 71\ntap-text Discard\nwait-idle\n";

void BM_RouteJourneyRounds(benchmark::State& state) {
  std::string pins, route;
  if (!SplitJourney(pins, route)) return state.SkipWithError("the route journey's script has no menu tap");
  // The menu's hint and the guiding's caution show the first time only: later rounds go
  // without their OK, and settle after each tap on a text, as the screens' animations
  // may still run when a round starts.
  std::string again;
  std::istringstream lines(route);
  for (std::string line; std::getline(lines, line);)
    if (line != "tap-text OK") again += line + (line.rfind("tap-text", 0) == 0 ? "\nwait-idle\n" : "\n");
  for (auto _ : state) {
    testsupport::TempDir dir;
    testsupport::RoutingServer routing;
    const std::string home = dir.file("home"), rss = dir.file("rss");
    std::filesystem::create_directories(home + "/Library/Preferences");
    std::ofstream(home + "/Library/Preferences/com.quenvale.orvanta.plist")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
        << "<key>GraphHopperURL</key><string>" << routing.baseURL() << "</string>\n"
        << "<key>GraphHopperKey</key><string>bench</string>\n</dict>\n</plist>\n";
    std::string script = "wait-idle\nmemory " + rss + "\n" + pins;
    for (int round = 0; round < Rounds(); ++round)
      script += (round == 0 ? route : again) + kBackToTheMap + "memory " + rss + "\n";
    if (const char* shot = std::getenv("ORVANTA_BENCH_SCREENSHOT")) script += "screenshot " + std::string(shot) + "\n";
    script += "quit\n";
    std::ofstream(dir.file("rounds.commands")) << script;
    // A generous two minutes a round: a round takes about a quarter of that optimised.
    std::ofstream(dir.file("standing.fixes")) << StandingFixes(240 + 120 * Rounds());

    testsupport::ChildProcess app(
        {std::string(ORVANTA_EXECUTABLE), "--home", home, "--resources", std::string(ORVANTA_BUNDLE_DIR), "--screen",
         "390x844@3", "--commands", dir.file("rounds.commands"), "--location",
         dir.file("standing.fixes")},
        {"MESA_GLES_VERSION_OVERRIDE=2.0", "LIBGL_ALWAYS_SOFTWARE=1",
         "ASAN_OPTIONS=detect_leaks=0:quarantine_size_mb=0"},
        dir.path().string(), "journey");
    const int status = app.wait();
    std::vector<double> kilobytes;
    std::istringstream notes(Read(rss));
    for (double k; notes >> k;) kilobytes.push_back(k);
    if (status != 0 || kilobytes.size() != Rounds() + 1u) {
      const std::string error = "stopped after " + std::to_string(kilobytes.size()) + " notes: " + app.err();
      return state.SkipWithError(error.c_str());
    }
    state.counters["first_frame_MiB"] = kilobytes.front() / 1024;
    state.counters["round1_MiB"] = kilobytes[1] / 1024;
    state.counters["last_round_MiB"] = kilobytes.back() / 1024;
    state.counters["growth_pct"] = 100 * (kilobytes.back() - kilobytes[1]) / kilobytes[1];
  }
}
BENCHMARK(BM_RouteJourneyRounds)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
