// A fresh data folder in a temporary sandbox for each dataset test, the director set up,
// and the committed manifests.
#pragma once

#include <gtest/gtest.h>
#include <utime.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/datasets/ContentDatasets.h"
#include "app/datasets/DataManager.h"
#include "data/Director.h"
#include "tests/support/TemporarySandbox.h"

namespace datasetstest {

// A sparse file of the size, last used `age` seconds before a fixed time.
inline void WriteTile(const std::filesystem::path& path, uint64_t bytes, int64_t age) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path).close();
  std::filesystem::resize_file(path, bytes);
  struct utimbuf times;
  times.actime = times.modtime = 1700000000 - age;
  ASSERT_EQ(utime(path.c_str(), &times), 0);
}

inline std::string ManifestFile(const std::string& name) {
  return std::string(ORVANTA_TEST_DATA_DIR) + "/manifests/" + name;
}

class DataFolderTest : public testing::Test {
 protected:
  DataFolderTest() {
    DataManager::resetForTesting();
    DataManager::initializeDataManager();
    DataManager::setDefaultLanguage("fr");
    director_init();
  }
  ~DataFolderTest() override { DataManager::resetForTesting(); }

  testsupport::TemporarySandbox sandbox;
};

// A data folder whose manifests build the style, contents, schema, strings and contour
// kinds; the other tests of the binary get the plain kinds back.
class ContentKindsTest : public DataFolderTest {
 protected:
  ContentKindsTest() { InstallContentDatasetKinds(); }
  ~ContentKindsTest() override {
    for (DatasetClass each : {DatasetClass::Style, DatasetClass::Contents, DatasetClass::Metadata,
                              DatasetClass::Strings, DatasetClass::Contour})
      Dataset::setFactory(each, nullptr);
    ContourDataset::setUsesFeetSource(nullptr);
  }
};

}  // namespace datasetstest
