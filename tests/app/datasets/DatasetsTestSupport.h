// A fresh data folder in a temporary sandbox for each dataset test, the director set up,
// and the committed manifests.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "app/datasets/DataManager.h"
#include "data/Director.h"
#include "tests/support/TemporarySandbox.h"

namespace datasetstest {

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

}  // namespace datasetstest
