// The nearby search around Monaco's harbour over the sample data folder's searchable maps
// (2 km, every kind of feature), beside a plain scan that loads the label points of the
// same tiles and looks at every object's position, with nothing stored. The difference is
// what the search adds: the category view, names, type texts, icons and the result list.
//
// One iteration is one whole collection and filtering pass; the counter is results. CPU
// time is the whole process's, for both: the search runs on workers, the scan on the
// calling thread.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/datasets/CategoriesDataset.h"
#include "app/datasets/ContentDatasets.h"
#include "app/datasets/DataManager.h"
#include "app/datasets/DataManifest.h"
#include "app/datasets/DataPackage.h"
#include "app/datasets/MapDataset.h"
#include "app/objects/PlaceTypes.h"
#include "app/search/screens/NearbyResultsManager.h"
#include "app/search/screens/ResultsViewController.h"
#include "base/WorldCoordinates.h"
#include "data/DataProvider.h"
#include "data/Director.h"
#include "data/MBTReader.h"
#include "data/MapData.h"
#include "data/MapObjects.h"
#include "platform/ui/Image.h"
#include "tests/support/MainQueuePump.h"
#include "tests/support/RecordingAppServices.h"
#include "tests/support/TemporarySandbox.h"

namespace {

constexpr double kRadiusMeters = 2000;

// The sample folder loaded once, as the application loads it.
struct Sample {
  testsupport::TemporarySandbox sandbox{ORVANTA_BUNDLE_DIR};
  std::shared_ptr<testsupport::RecordingAppServices> services = testsupport::RecordingAppServices::install();
  std::shared_ptr<DataManifest> manifest;
  std::vector<RefPtr<DataProvider>> providers;
  const uint8_t white[4] = {255, 255, 255, 255};
  std::shared_ptr<ui::Image> icon = ui::Image::imageWithRGBA(1, 1, white);
  Vec2Cd centre = LonLatToWorldCd(7.4246, 43.7384);
  double radius = kRadiusMeters / MetersPerWorldUnitAt(LonLatToWorldCd(7.4246, 43.7384));

  Sample() {
    DataManager::resetForTesting();
    DataManager::initializeDataManager();
    director_init();
    InstallContentDatasetKinds();
    InstallCategoriesDatasetKind();
    std::filesystem::copy(SAMPLE_DATA_FOLDER, DataManager::dataFolder(),
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
    manifest = DataManifest::manifestWithPath(DataManager::localManifest());
    if (!manifest) return;
    for (const std::shared_ptr<Dataset>& dataset : manifest->datasets()) {
      dataset->setDisabled(false);
      dataset->baseFilesInstalled();
    }
    manifest->setActiveActivityName(manifest->availableActivities().front());
    for (const std::shared_ptr<Dataset>& dataset : manifest->datasets())
      if (dataset->datasetClass() == DatasetClass::Metadata) dataset->load();
    RegisterPlaceTypeRules();
    for (const std::shared_ptr<Dataset>& dataset : manifest->datasets()) {
      if (dataset->datasetClass() != DatasetClass::Map) continue;
      dataset->load();
      auto map = std::dynamic_pointer_cast<MapDataset>(dataset);
      if (map && map->provider() && map->hasTag("searchable")) providers.push_back(map->provider());
    }
    services->manifestForScreens = manifest;
    services->mapObjImage = [this](const map_obj_t*) { return icon; };
  }
  Bounds2Cd area() const { return {{{centre.x - radius, centre.y - radius}, {centre.x + radius, centre.y + radius}}}; }
};

Sample& TheSample() {
  static Sample* sample = new Sample;
  return *sample;
}

void BM_NearbySearch(benchmark::State& state) {
  Sample& sample = TheSample();
  if (sample.providers.empty()) {
    state.SkipWithError("no searchable sample maps");
    return;
  }
  auto manager = std::make_shared<NearbyResultsManager>();
  manager->setMapCenter(sample.centre);
  manager->setSearchRadius(sample.radius);
  size_t results = 0;
  for (auto _ : state) {
    manager->reloadData();
    testsupport::waitFor([&] { return !manager->active(); }, 600);
    results = manager->getDisplayResultsCount();
  }
  state.counters["results"] = double(results);
}
BENCHMARK(BM_NearbySearch)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

void BM_PlainLabelPointScan(benchmark::State& state) {
  Sample& sample = TheSample();
  if (sample.providers.empty()) {
    state.SkipWithError("no searchable sample maps");
    return;
  }
  const double r2 = sample.radius * sample.radius;
  size_t inside = 0;
  for (auto _ : state) {
    inside = 0;
    for (const RefPtr<DataProvider>& provider : sample.providers) {
      provider->EnumerateTilesInBounds(
          [&](tile_descriptor_t tile) {
            MBTLoadContext context;
            context.tile = tile;
            context.labelPointsOnly = true;
            RefPtr<VectorMapData> data = provider->LoadTile(context);
            if (!data) return false;
            for (const map_obj_list_t* list : data->lists) {
              for (uint32_t j = 0; list && j < list->count; ++j) {
                const Vec2Ci at = GetMapObjectCenter(list->objects[j], &tile);
                const double dx = double(at.x) - sample.centre.x, dy = double(at.y) - sample.centre.y;
                inside += dx * dx + dy * dy <= r2;
              }
            }
            return false;
          },
          sample.area());
    }
    benchmark::DoNotOptimize(inside);
  }
  state.counters["objects"] = double(inside);
}
BENCHMARK(BM_PlainLabelPointScan)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

}  // namespace
