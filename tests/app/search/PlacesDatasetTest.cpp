#include "app/search/PlacesDataset.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/datasets/DataManager.h"
#include "app/search/PDBHelper.h"
#include "tests/support/TempDir.h"
#include "tests/support/TemporarySandbox.h"

namespace {

namespace fs = std::filesystem;

// The bundle's sample places database.
const std::string kSamplePlaces = std::string(ORVANTA_BUNDLE_DIR) + "/sample-data/places/pdb.gz";

class PlacesDatasetTest : public testing::Test {
 protected:
  PlacesDatasetTest() {
    DataManager::resetForTesting();
    DataManager::initializeDataManager();
    PlacesDataset::installKind();
  }
  ~PlacesDatasetTest() override {
    Dataset::setFactory(DatasetClass::Places, nullptr);
    DataManager::resetForTesting();
  }

  // An installed places dataset whose file the caller provides.
  std::shared_ptr<PlacesDataset> Installed() {
    ns::Value::Dictionary entry{
        {"name", "places"}, {"type", "pdb"}, {"version", 2}, {"langs", ns::Value(ns::Value::Array{"en"})}};
    auto dataset = std::dynamic_pointer_cast<PlacesDataset>(Dataset::datasetWithInfo(ns::Value(entry)));
    EXPECT_NE(dataset, nullptr);
    if (!dataset) return nullptr;
    dataset->registeredOnManifest(nullptr);
    std::vector<std::string> fragments;
    dataset->baseFileFragments(fragments);
    EXPECT_EQ(fragments, (std::vector<std::string>{"/places/2/en/places.pdb.gz"}));
    EXPECT_FALSE(dataset->isDataInstalled());
    path = Dataset::localPathWithFragment(fragments[0]);
    fs::create_directories(fs::path(path).parent_path());
    EXPECT_TRUE(dataset->baseFilesInstalled());
    return dataset;
  }

  testsupport::TemporarySandbox sandbox;
  std::string path;
};

TEST_F(PlacesDatasetTest, TreeIsSharedUntilFlushedAndForgotten) {
  std::shared_ptr<PlacesDataset> dataset = Installed();
  ASSERT_NE(dataset, nullptr);
  fs::copy_file(kSamplePlaces, path);
  EXPECT_TRUE(dataset->isDataInstalled());
  EXPECT_EQ(dataset->cachedEarth(), nullptr);
  std::shared_ptr<WorldPDBPlace> first = dataset->earth();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(dataset->earth(), first);

  // The place lookup finds the same tree through its seam.
  PDBHelper::sharedHelper()->setPlacesDatasetSource([dataset] { return dataset; });
  EXPECT_EQ(PDBHelper::sharedHelper()->world(), first);
  PDBHelper::sharedHelper()->setPlacesDatasetSource(nullptr);
  PDBHelper::sharedHelper()->world();

  dataset->flushCache();
  EXPECT_EQ(dataset->cachedEarth(), first);  // still held here
  EXPECT_EQ(dataset->earth(), first);
  dataset->flushCache();
  first.reset();
  EXPECT_EQ(dataset->cachedEarth(), nullptr);
  std::shared_ptr<WorldPDBPlace> second = dataset->earth();
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(dataset->cachedEarth(), second);
}

TEST_F(PlacesDatasetTest, OnlyInvalidContentIsDeleted) {
  std::shared_ptr<PlacesDataset> dataset = Installed();
  ASSERT_NE(dataset, nullptr);
  // A file that cannot be opened (here: a link whose target is still being moved in)
  // is kept.
  fs::create_symlink(path + ".part", path);
  EXPECT_EQ(dataset->earth(), nullptr);
  EXPECT_TRUE(fs::is_symlink(path));
  EXPECT_TRUE(dataset->isInstalled());
  fs::copy_file(kSamplePlaces, path + ".part");
  EXPECT_NE(dataset->earth(), nullptr);
  dataset->flushCache();
  fs::remove(path);
  fs::remove(path + ".part");
  // Content that is no places database goes, so that it is fetched again.
  testsupport::WriteFile(path, "not a places database");
  EXPECT_EQ(dataset->earth(), nullptr);
  EXPECT_FALSE(fs::exists(path));
  EXPECT_FALSE(dataset->isDataInstalled());
  // Nor does it count as installed any more, or no update would fetch it.
  EXPECT_FALSE(dataset->isInstalled());
}

}  // namespace
