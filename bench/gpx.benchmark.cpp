// GPX import and export of one 100,000-point recorded track. Beside the import, in the
// same run, `xmllint --stream` over the same file: the floor of streaming through the
// XML with the same parser library (its CPU time, its process's start included), the
// import's CPU time being the whole process's too. Import reports points per second and
// the process's peak resident memory after the run.
//
// The import of a 1,000,000-point track as a process of its own (this program started
// again with --import-child), beside gpsbabel reading the same file and dropping what it
// read (`scripts/setup bench` installs it), round by round: each one's CPU and peak
// resident set. GPX_BENCH_BESIDE names another build of this program whose import runs in
// the same rounds (the reader before a change, say).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/Export/PlaceGPXDataSource.h"
#include "app/Import/GPXImporter.h"
#include "app/UDB/UDBHelper.h"
#include "app/UDB/UserPath.h"
#include "base/WorldCoordinates.h"
#include "tests/support/TempDir.h"

namespace {

constexpr int kPoints = 100000;

class Input {
 public:
  static Input& Get() {
    static Input input;
    return input;
  }

  UserTrack* track() const { return track_.get(); }
  const std::string& path() const { return path_; }
  std::string Export() const {
    std::unique_ptr<PlaceGPXDataSource> source(CreatePlaceGPXDataSource("Bench", 0));
    source->AddObject(track_.get());
    std::ostringstream out;
    {
      gpx::GPXWriter writer(out, true);
      writer.Write(source.get());
    }
    return out.str();
  }

 private:
  Input() {
    UDBHelper::setSharedHelperForTesting(std::make_unique<UDBHelper>(dir_.file("udb"), nullptr));
    track_ = new UserTrack();
    track_->name = "Long walk";
    RefPtr<UserTrackSegment> segment = new UserTrackSegment();
    segment->auxLoaded = true;
    for (int i = 0; i < kPoints; ++i) {
      segment->AppendPoint(LonLatToWorldCi(7.0 + i * 1e-5, 46.0 + i * 5e-6));
      TrackSample& sample = segment->AppendSample();
      sample.time = 600000000 + i;
      sample.altitude = 500 + i % 100;
      sample.verticalAccuracy = 3;
      sample.speed = 1.4f;
    }
    track_->AddSegment(segment.get());
    // Held loaded so that the export's load and unload leave the samples in place.
    ++track_->auxLoadCount;
    path_ = dir_.file("track.gpx");
    std::ofstream(path_) << Export();
  }

  testsupport::TempDir dir_;
  RefPtr<UserTrack> track_;
  std::string path_;
};

constexpr int kMillionPoints = 1000000;

// A recorded track of that many points, each with its elevation and time, some 96 bytes
// a point.
std::string WriteTrackFile(const std::string& path, int points) {
  std::ofstream out(path, std::ios::binary);
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<gpx version=\"1.1\" creator=\"bench\" xmlns=\"http://www.topografix.com/GPX/1/1\">\n"
         "<trk><name>Long walk</name><trkseg>\n";
  char line[160];
  for (int i = 0; i < points; ++i) {
    std::snprintf(line, sizeof line,
                  "<trkpt lat=\"%.7f\" lon=\"%.7f\"><ele>%d</ele><time>2020-01-%02dT%02d:%02d:%02dZ</time></trkpt>\n",
                  46.0 + i * 5e-7, 7.0 + i * 1e-6, 500 + i % 100, 1 + i / 86400 % 28, i / 3600 % 24, i / 60 % 60,
                  i % 60);
    out << line;
  }
  out << "</trkseg></trk>\n</gpx>\n";
  return path;
}

struct ChildUse {
  bool ok = false;
  double cpuSeconds = 0;
  double peakMiB = 0;
};

// Runs the command as a process of its own, its output dropped: its CPU (user and
// system) and peak resident set.
ChildUse RunChild(const std::vector<std::string>& command) {
  std::vector<char*> argv;
  for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid;
  ChildUse use;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return use;
  int status = 0;
  struct rusage usage {};
  if (wait4(pid, &status, 0, &usage) != pid) return use;
  use.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  use.cpuSeconds =
      usage.ru_utime.tv_sec + usage.ru_utime.tv_usec * 1e-6 + usage.ru_stime.tv_sec + usage.ru_stime.tv_usec * 1e-6;
  use.peakMiB = usage.ru_maxrss / 1024.0;
  return use;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

void BM_GPXImportBesideGpsbabel(benchmark::State& state) {
  static testsupport::TempDir dir;
  static const std::string path = WriteTrackFile(dir.file("million.gpx"), kMillionPoints);
  const char* beside = std::getenv("GPX_BENCH_BESIDE");
  struct Side {
    std::string name;
    std::vector<std::string> command;
    std::vector<double> cpu, peak;
  };
  std::vector<Side> sides = {
      {"ours", {"/proc/self/exe", "--import-child", path}, {}, {}},
      // Reads the whole file, then keeps nothing to write.
      {"gpsbabel",
       {"gpsbabel", "-t", "-r", "-w", "-i", "gpx", "-f", path, "-x", "nuketypes,waypoints,routes,tracks", "-o", "gpx",
        "-F", "/dev/null"},
       {},
       {}},
  };
  if (beside && *beside) sides.push_back({"beside", {beside, "--import-child", path}, {}, {}});
  for (auto _ : state) {
    for (int round = 0; round < 5; ++round) {
      for (Side& side : sides) {
        const ChildUse use = RunChild(side.command);
        if (!use.ok) {
          state.SkipWithError((side.name + " failed (gpsbabel: scripts/setup bench installs it)").c_str());
          return;
        }
        side.cpu.push_back(use.cpuSeconds);
        side.peak.push_back(use.peakMiB);
      }
    }
  }
  for (const Side& side : sides) {
    state.counters[side.name + "_cpu_s"] = Median(side.cpu);
    state.counters[side.name + "_peak_MiB"] = Median(side.peak);
  }
  // Ours against each other side, round by round.
  for (size_t other = 1; other < sides.size(); ++other) {
    std::vector<double> cpuRatios, peakRatios;
    for (size_t i = 0; i < sides[0].cpu.size(); ++i) {
      cpuRatios.push_back(sides[0].cpu[i] / sides[other].cpu[i]);
      peakRatios.push_back(sides[0].peak[i] / sides[other].peak[i]);
    }
    state.counters["cpu_x_" + sides[other].name] = Median(cpuRatios);
    state.counters["peak_x_" + sides[other].name] = Median(peakRatios);
  }
  state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
}
// First, while this process is small: a child's peak counts its parent's resident set
// at the start.
BENCHMARK(BM_GPXImportBesideGpsbabel)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

void ReportPeak(benchmark::State& state) {
  struct rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void BM_GPXImport(benchmark::State& state) {
  const std::string& path = Input::Get().path();
  for (auto _ : state) {
    RefPtr<UserGroup> group = new UserGroup();
    GPXImporter importer(group.get(), path.c_str());
    if (!importer.Import()) state.SkipWithError("import failed");
    benchmark::DoNotOptimize(group.get());
  }
  state.counters["points_per_second"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kPoints, benchmark::Counter::kIsRate);
  ReportPeak(state);
}
BENCHMARK(BM_GPXImport)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// Timed as the import beside it is: by CPU time (the child's user and system, its start
// included), not by the wall clock, which on a shared machine also counts the waits for a core.
void BM_XmllintStreamFloor(benchmark::State& state) {
  const std::vector<std::string> command = {"xmllint", "--stream", "--noout", Input::Get().path()};
  for (auto _ : state) {
    const ChildUse use = RunChild(command);
    if (!use.ok) state.SkipWithError("xmllint failed");
    state.SetIterationTime(use.cpuSeconds);
  }
  state.counters["points_per_second"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kPoints, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_XmllintStreamFloor)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_GPXExport(benchmark::State& state) {
  const Input& input = Input::Get();
  for (auto _ : state) benchmark::DoNotOptimize(input.Export().size());
  state.counters["points_per_second"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kPoints, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_GPXExport)->Unit(benchmark::kMillisecond);

// The import alone, as a process that reads the file and ends.
int ImportChild(const char* path) {
  RefPtr<UserGroup> group = new UserGroup();
  GPXImporter importer(group.get(), path);
  if (!importer.Import()) return 1;
  std::printf("%zu objects\n", group->children().size());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--import-child") == 0) return ImportChild(argv[2]);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
