// GPX import and export of one 100,000-point recorded track. Beside the import, in the
// same run, `xmllint --stream` over the same file: the floor of streaming through the
// XML with the same parser library (its time includes starting the process). Import
// reports points per second and the process's peak resident memory after the run.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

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
BENCHMARK(BM_GPXImport)->Unit(benchmark::kMillisecond);

void BM_XmllintStreamFloor(benchmark::State& state) {
  std::string command = "xmllint --stream --noout '" + Input::Get().path() + "'";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) state.SkipWithError("xmllint failed");
  }
  state.counters["points_per_second"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kPoints, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_XmllintStreamFloor)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GPXExport(benchmark::State& state) {
  const Input& input = Input::Get();
  for (auto _ : state) benchmark::DoNotOptimize(input.Export().size());
  state.counters["points_per_second"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kPoints, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_GPXExport)->Unit(benchmark::kMillisecond);

}  // namespace
