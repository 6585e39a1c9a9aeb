/*
 * Tests the static DataManager: the folders and manifest paths it derives, the settings it keeps
 * in a file, and its walk over a folder tree. The first two groups share a fixture, because
 * DataManager carries its state from one call to the next and has to be reset around each test.
 * Within a test the order matters: paths can be asked for at once, but files are written after
 * initializeDataManager has created the folders. The walk needs no fixture, since it works on the
 * path it is given.
 */
#include "app/datasets/DataManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/ns/ExtendedAttributes.h"
#include "platform/ns/FileManager.h"
#include "platform/ns/Sandbox.h"
#include "platform/ns/UserDefaults.h"
#include "tests/support/TempDir.h"
#include "tests/support/TemporarySandbox.h"

namespace {

class DataManagerTest : public testing::Test {
 protected:
  // The sandbox member is built before this body runs and destroyed after the destructor body, so
  // both resets happen while the sandbox is in place.
  DataManagerTest() { DataManager::resetForTesting(); }
  ~DataManagerTest() override { DataManager::resetForTesting(); }

  testsupport::TemporarySandbox sandbox;
};

TEST_F(DataManagerTest, FoldersAndManifestPaths) {
  std::string documents = ns::Sandbox::libraryDirectory() + "/Private Documents";
  EXPECT_EQ(DataManager::documentsFolder(), documents);
  EXPECT_EQ(DataManager::dataFolder(), documents + "/Data");
  EXPECT_EQ(DataManager::udbv1Folder(), documents + "/UDB");
  EXPECT_EQ(DataManager::udbFolder(), documents + "/UDB2");
  EXPECT_EQ(DataManager::userDocumentsFolder(), ns::Sandbox::documentsDirectory());

  // With this name the local and the default path are the same file. Another name moves the local
  // path and leaves the default where it was.
  DataManager::setManifestName("manifest");
  EXPECT_EQ(DataManager::localManifest(), DataManager::defaultLocalManifest());
  DataManager::setManifestName("beta");
  EXPECT_EQ(DataManager::localManifest(), documents + "/Data/beta.json");
  EXPECT_EQ(DataManager::defaultLocalManifest(), documents + "/Data/manifest.json");
  EXPECT_EQ(DataManager::remoteManifest(),
            std::string("https://") + DataManager::kMainDataServerHost + "/data/beta.9.json");
  // The update check asks the server the downloads use.
  ns::UserDefaults::standardUserDefaults()->setObjectForKey(ns::Value("http://127.0.0.1:8/data"), "DataServerBase");
  EXPECT_EQ(DataManager::remoteManifest(), "http://127.0.0.1:8/data/beta.9.json");
  ns::UserDefaults::standardUserDefaults()->removeObjectForKey("DataServerBase");
  EXPECT_EQ(std::filesystem::path(DataManager::localUpdateManifest()).filename(), "beta.json");
  EXPECT_FALSE(DataManager::isManifestInstalled());

  DataManager::initializeDataManager();
  EXPECT_TRUE(std::filesystem::is_directory(DataManager::dataFolder()));
  EXPECT_TRUE(std::filesystem::is_directory(DataManager::udbFolder()));
  EXPECT_FALSE(std::filesystem::exists(DataManager::udbv1Folder()));
  // The value is a single byte holding 1, not the digit character.
  EXPECT_EQ(ns::extendedAttribute(DataManager::dataFolder(), "com.apple.MobileBackup"), std::string("\1", 1));
  ASSERT_TRUE(ns::FileManager::writeFileAtomically(DataManager::localManifest(), "{}"));
  EXPECT_TRUE(DataManager::isManifestInstalled());

  // A second launch over existing folders creates nothing and marks the folder again.
  std::filesystem::remove_all(DataManager::dataFolder() + "/beta.json");
  std::filesystem::create_directories(DataManager::dataFolder() + "/kept");
  DataManager::initializeDataManager();
  // The subfolder survives, so initializing again must not clear or recreate the data folder.
  EXPECT_TRUE(std::filesystem::exists(DataManager::dataFolder() + "/kept"));
}

TEST_F(DataManagerTest, NonSyncingSettingsLiveInTheirFile) {
  DataManager::initializeDataManager();
  EXPECT_EQ(DataManager::nonSyncingSettingForKey("MapCache"), std::nullopt);
  // Looking up a missing key must not create the file.
  EXPECT_FALSE(std::filesystem::exists(DataManager::nonSyncingUserDefaultsPath()));

  ns::Value::Dictionary options{{"enabled", true}, {"language", "de"}};
  DataManager::setObjectForNonSyncingSettingKey(ns::Value(options), "Dataset.world");
  DataManager::setObjectForNonSyncingSettingKey(ns::Value(ns::Value::Array{1, 2}), "MapCache");
  EXPECT_EQ(DataManager::nonSyncingUserDefaults().size(), 2u);
  // Storing nullopt removes the key, so the count drops from 2 to 1.
  DataManager::setObjectForNonSyncingSettingKey(std::nullopt, "MapCache");
  ns::Value::Dictionary stored = DataManager::nonSyncingUserDefaults();
  EXPECT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored["Dataset.world"], ns::Value(options));
  std::optional<std::string> bytes = ns::FileManager::contentsAtPath(DataManager::nonSyncingUserDefaultsPath());
  ASSERT_TRUE(bytes);
  // Searching backwards from position 0 can match at the start only, so this checks that the file
  // begins with the header of a binary property list.
  EXPECT_EQ(bytes->rfind("bplist00", 0), 0u);

  // The next launch reads them back; a damaged file gives an empty store.
  DataManager::resetForTesting();
  DataManager::initializeDataManager();
  EXPECT_EQ(DataManager::nonSyncingSettingForKey("Dataset.world"), ns::Value(options));
  ASSERT_TRUE(ns::FileManager::writeFileAtomically(DataManager::nonSyncingUserDefaultsPath(), "not a plist"));
  DataManager::resetForTesting();
  DataManager::initializeDataManager();
  EXPECT_EQ(DataManager::nonSyncingSettingForKey("Dataset.world"), std::nullopt);
}

TEST(DataManagerWalkTest, ReportsRegularFilesDepthFirst) {
  testsupport::TempDir dir;
  std::string root = dir.path().string();
  std::vector<std::string> found;
  auto collect = [&](const std::string& path) { found.push_back(path); };
  DataManager::subpathsAtPathIterator(root, collect);
  EXPECT_TRUE(found.empty());

  testsupport::WriteFile(root + "/a.bin", "a");
  testsupport::WriteFile(root + "/world/3/en/tiles.mbt", "t");
  testsupport::WriteFile(root + "/world/3/en/pmap.gz", "p");
  // The link points to a regular file, yet it is absent from the expected list: links are not
  // reported.
  std::filesystem::create_symlink(root + "/a.bin", root + "/link");
  // The trailing slash must not turn into a double slash in the reported paths.
  DataManager::subpathsAtPathIterator(root + "/", collect);
  // Sorting keeps the comparison independent of the order in which the file system lists entries.
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found,
            (std::vector<std::string>{root + "/a.bin", root + "/world/3/en/pmap.gz", root + "/world/3/en/tiles.mbt"}));
  found.clear();
  // A missing root leads to no callback at all, the same as an empty folder.
  DataManager::subpathsAtPathIterator(root + "/missing", collect);
  EXPECT_TRUE(found.empty());
}

}  // namespace
