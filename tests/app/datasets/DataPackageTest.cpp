/*
 * Checks how switching a package on or off carries over to the datasets it lists, and how both
 * states last through stored options. The fixture writes a manifest into the data folder; each
 * test loads it, and most then flip packages and load again, so that only stored state can carry
 * over. A package's own switch and the state of its datasets are checked separately, because a
 * dataset may belong to several packages. Objects belong to the manifest they came from, so
 * packages and datasets are looked up again after each load.
 */
#include "app/datasets/DataPackage.h"

#include <gtest/gtest.h>

#include <string>

#include "app/datasets/DataManifest.h"
#include "app/datasets/DatasetOptions.h"
#include "platform/ns/UserDefaults.h"
#include "tests/app/datasets/DatasetsTestSupport.h"
#include "tools/manifest_writer/ManifestWriter.h"

namespace {

using datasetstest::DataFolderTest;

class DataPackageTest : public DataFolderTest {
 protected:
  // Runs before each test body, so a manifest is already on disk when a test first calls Load().
  // Of the three datasets only "o" has an empty kind, which makes it optional and the one whose
  // state a package can change.
  DataPackageTest() {
    manifest::Spec plan;
    plan.version = 4;
    plan.datasets = {{"r", "info", "required", 4, {"multi"}, {}},
                     {"p", "info", "primary", 4, {"multi"}, {}},
                     {"o", "info", "", 4, {"en", "de"}, {}}};
    plan.packages = {{"mix", "Dataset.Mix", "", {"r", "o"}}, {"base", "Dataset.Base", "required", {"r", "p"}}};
    path_ = DataManager::dataFolder() + "/manifest.json";
    EXPECT_TRUE(manifest::Write(path_, manifest::ManifestValue(plan)));
  }

  // A new manifest object on the same data folder, as after a restart.
  std::shared_ptr<DataManifest> Load() {
    // EXPECT is used because ASSERT cannot return from a function that has a result; tests that
    // use the pointer check it themselves after the first load.
    std::shared_ptr<DataManifest> manifest = DataManifest::manifestWithPath(path_);
    EXPECT_NE(manifest, nullptr);
    return manifest;
  }

  std::string path_;
};

TEST_F(DataPackageTest, SwitchesOnlyOptionalDatasetsAndSurvivesRestarts) {
  std::shared_ptr<DataManifest> manifest = Load();
  ASSERT_NE(manifest, nullptr);
  std::shared_ptr<DataPackage> mix = manifest->packageWithName("mix");
  std::shared_ptr<Dataset> r = manifest->datasetWithName("r");
  std::shared_ptr<Dataset> o = manifest->datasetWithName("o");
  // A package of required and primary datasets is on from the start; one with a new
  // optional dataset is off until the user switches it on.
  EXPECT_FALSE(manifest->packageWithName("base")->disabled());
  EXPECT_EQ(manifest->packageWithName("base")->optionForKey("_enabled"), ns::Value(true));
  EXPECT_TRUE(mix->disabled());
  EXPECT_TRUE(o->disabled());
  EXPECT_FALSE(r->disabled());
  // Being off by default is not stored: "mix" has no "_enabled" at all, while "base" gets true on
  // loading.
  EXPECT_EQ(mix->optionForKey("_enabled"), std::nullopt);

  mix->setDisabled(false);
  EXPECT_EQ(mix->optionForKey("_enabled"), ns::Value(true));
  EXPECT_FALSE(o->disabled());
  // Switching on only enables "o". Its installed version stays 0, so the package is not available
  // until the base files of both "r" and "o" are recorded.
  EXPECT_EQ(o->installedVersion(), 0u);
  EXPECT_FALSE(mix->isAvailable());
  // The language is set before the install is recorded, because installs are kept by language.
  // That is why the folder after the restart ends in /o/4/de: name, installed version, language.
  ASSERT_TRUE(o->setLanguage("de"));
  EXPECT_TRUE(o->baseFilesInstalled());
  EXPECT_TRUE(r->baseFilesInstalled());
  EXPECT_TRUE(mix->isAvailable());

  manifest = Load();
  mix = manifest->packageWithName("mix");
  r = manifest->datasetWithName("r");
  o = manifest->datasetWithName("o");
  EXPECT_FALSE(mix->disabled());
  EXPECT_FALSE(o->disabled());
  EXPECT_EQ(o->language(), "de");
  EXPECT_EQ(o->installedVersion(), 4u);
  EXPECT_EQ(o->dataFolder(), DataManager::dataFolder() + "/o/4/de");

  // Switching off leaves the required dataset on and installed.
  mix->setDisabled(true);
  EXPECT_EQ(mix->optionForKey("_enabled"), ns::Value(false));
  EXPECT_TRUE(o->disabled());
  // Switching off also drops the install record of "o", so its version goes from 4 back to 0.
  EXPECT_EQ(o->installedVersion(), 0u);
  EXPECT_FALSE(r->disabled());
  EXPECT_EQ(r->installedVersion(), 4u);

  manifest = Load();
  EXPECT_TRUE(manifest->packageWithName("mix")->disabled());
  EXPECT_TRUE(manifest->datasetWithName("o")->disabled());
  EXPECT_EQ(manifest->datasetWithName("o")->installedLanguages().size(), 0u);
  EXPECT_EQ(manifest->datasetWithName("r")->installedVersion(), 4u);
}

TEST_F(DataPackageTest, SwitchedOffBesideAPackageSharingItsDatasetsItStaysOffAndTheOtherAvailable) {
  // Replaces the fixture's manifest before the first Load(). Here "o" is in two optional packages,
  // so one can be off while the other still needs it.
  manifest::Spec plan;
  plan.version = 4;
  plan.datasets = {{"r", "info", "required", 4, {"multi"}, {}}, {"o", "info", "", 4, {"en"}, {}}};
  plan.packages = {{"mix", "Dataset.Mix", "", {"r", "o"}}, {"more", "Dataset.More", "", {"o"}}};
  ASSERT_TRUE(manifest::Write(path_, manifest::ManifestValue(plan)));
  std::shared_ptr<DataManifest> manifest = Load();
  ASSERT_NE(manifest, nullptr);
  manifest->packageWithName("mix")->setDisabled(false);
  manifest->packageWithName("more")->setDisabled(false);
  EXPECT_TRUE(manifest->datasetWithName("r")->baseFilesInstalled());
  EXPECT_TRUE(manifest->datasetWithName("o")->baseFilesInstalled());
  ASSERT_TRUE(manifest->packageWithName("more")->isAvailable());

  manifest->packageWithName("mix")->setDisabled(true);
  // Pass 0 looks at the live objects; passes 1 and 2 each load afresh. The second load catches a
  // state that the first one would have changed in the store.
  for (int reload = 0; reload < 3; ++reload) {
    SCOPED_TRACE(reload);
    if (reload > 0) manifest = Load();
    // Both datasets of "mix" are still on here, so its disabled state has to come from its own
    // stored switch and not from its datasets.
    EXPECT_TRUE(manifest->packageWithName("mix")->disabled());
    EXPECT_FALSE(manifest->packageWithName("more")->disabled());
    EXPECT_FALSE(manifest->datasetWithName("o")->disabled());
    EXPECT_EQ(manifest->datasetWithName("o")->installedVersion(), 4u);
    EXPECT_TRUE(manifest->packageWithName("more")->isAvailable());
  }

  // With the other package off as well, nothing holds the dataset on.
  manifest->packageWithName("more")->setDisabled(true);
  EXPECT_TRUE(manifest->datasetWithName("o")->disabled());
  manifest = Load();
  EXPECT_TRUE(manifest->packageWithName("mix")->disabled());
  EXPECT_TRUE(manifest->packageWithName("more")->disabled());
}

TEST_F(DataPackageTest, AStoredSwitchEnablesItsDisabledDatasets) {
  // The two options contradict each other and are stored before loading. The package's switch
  // wins, and the dataset's "_disabled" is rewritten to false, so the store agrees with itself
  // afterwards.
  datasets::SetOptionForKey("DataPackage.mix", ns::Value(true), "_enabled");
  datasets::SetOptionForKey("Dataset.o", ns::Value(true), "_disabled");
  std::shared_ptr<DataManifest> manifest = Load();
  ASSERT_NE(manifest, nullptr);
  EXPECT_FALSE(manifest->packageWithName("mix")->disabled());
  EXPECT_FALSE(manifest->datasetWithName("o")->disabled());
  EXPECT_EQ(manifest->datasetWithName("o")->optionForKey("_disabled"), ns::Value(false));
}

TEST_F(DataPackageTest, PackageOptionsAreTakenOverFromUserDefaults) {
  // Set before Load(), and only in user defaults. Loading has to copy the whole dictionary into
  // the settings store under the same key.
  ns::UserDefaults::standardUserDefaults()->setObjectForKey(ns::Value(ns::Value::Dictionary{{"_enabled", true}}),
                                                            "DataPackage.mix");
  std::shared_ptr<DataManifest> manifest = Load();
  ASSERT_NE(manifest, nullptr);
  EXPECT_FALSE(manifest->packageWithName("mix")->disabled());
  EXPECT_EQ(DataManager::nonSyncingSettingForKey("DataPackage.mix"),
            ns::Value(ns::Value::Dictionary{{"_enabled", true}}));
}

}  // namespace
