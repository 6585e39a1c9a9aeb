// The sample data folder the build assembles (Monaco, see resources/sample-data/README.md
// for its source and licence), loaded as the application loads it: the schema, the maps,
// the categories, the active activity; the recording delegate hands out the manifest and
// answers feature icons with the categories' images, as the application does.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "app/datasets/CategoriesDataset.h"
#include "app/datasets/ContentDatasets.h"
#include "app/datasets/DataManager.h"
#include "app/datasets/DataManifest.h"
#include "app/datasets/DataPackage.h"
#include "app/datasets/MapDataset.h"
#include "app/objects/PlaceTypes.h"
#include "app/search/screens/ResultsViewController.h"
#include "base/WorldCoordinates.h"
#include "data/Director.h"
#include "data/MapObjects.h"
#include "platform/dispatch/Queue.h"
#include "tests/support/RecordingAppServices.h"
#include "tests/support/TemporarySandbox.h"

namespace nearbytest {

// Monaco's harbour.
inline Vec2Cd MonacoCentre() { return LonLatToWorldCd(7.4246, 43.7384); }

// Copies the built sample folder into the data folder, loads it and hands it to the
// delegate; the data manager must be set up (DataManager::initializeDataManager).
struct SampleData {
  std::shared_ptr<DataManifest> manifest;
  std::shared_ptr<CategoriesDataset> categories;

  void Load(testsupport::RecordingAppServices& services) {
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
    services.manifestForScreens = manifest;
    for (const std::shared_ptr<Dataset>& dataset : manifest->datasets())
      if (dataset->datasetClass() == DatasetClass::Metadata) dataset->load();
    RegisterPlaceTypeRules();
    for (const std::shared_ptr<Dataset>& dataset : manifest->datasets())
      if (dataset->datasetClass() == DatasetClass::Map) dataset->load();
    categories = std::dynamic_pointer_cast<CategoriesDataset>(manifest->activeActivity()->categoriesDataset());
    if (categories) categories->load();
    std::shared_ptr<CategoriesDataset> images = categories;
    services.mapObjImage = [images](const map_obj_t* object) -> std::shared_ptr<ui::Image> {
      EXPECT_TRUE(dispatch::isMainThread()) << "icons are asked for on the main thread";
      return images ? images->categoryImageForFeatureSet(object->features) : nullptr;
    };
  }
  static void Unload() {
    for (DatasetClass each : {DatasetClass::Style, DatasetClass::Contents, DatasetClass::Metadata,
                              DatasetClass::Strings, DatasetClass::Contour, DatasetClass::Categories})
      Dataset::setFactory(each, nullptr);
  }
};

// The child of the node with the name; null when there is none.
inline const NearbyCategory* Child(const NearbyCategory* node, const std::string& name) {
  if (!node) return nullptr;
  for (const auto& child : node->subCats)
    if (child->name == name) return child.get();
  return nullptr;
}
// The index of the child with the name; -1 when there is none.
inline int64_t ChildIndex(const NearbyCategory* node, const std::string& name) {
  for (size_t i = 0; node && i < node->subCats.size(); ++i)
    if (node->subCats[i]->name == name) return int64_t(i);
  return -1;
}

class NearbySampleTest : public testing::Test {
 protected:
  NearbySampleTest() {
    DataManager::resetForTesting();
    DataManager::initializeDataManager();
    DataManager::setDefaultLanguage("en");
    sample.Load(*services);
    manifest = sample.manifest;
    categories = sample.categories;
  }
  ~NearbySampleTest() override {
    testsupport::RecordingAppServices::uninstall();
    SampleData::Unload();
    DataManager::resetForTesting();
  }

  const NearbyCategory* Category(const std::string& top, const std::string& sub = "") {
    const NearbyCategory* node = Child(categories ? categories->rootCategory() : nullptr, top);
    return sub.empty() ? node : Child(node, sub);
  }

  testsupport::TemporarySandbox sandbox{ORVANTA_BUNDLE_DIR};
  std::shared_ptr<testsupport::RecordingAppServices> services = testsupport::RecordingAppServices::install();
  SampleData sample;
  std::shared_ptr<DataManifest> manifest;
  std::shared_ptr<CategoriesDataset> categories;
};

}  // namespace nearbytest
