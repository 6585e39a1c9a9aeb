#include "app/datasets/DatasetCleanup.h"

#include <gtest/gtest.h>
#include <utime.h>

#include <filesystem>

#include "DatasetsTestSupport.h"
#include "app/datasets/DataManager.h"
#include "app/datasets/Dataset.h"
#include "app/datasets/MapDataset.h"
#include "tests/support/MainQueuePump.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using datasetstest::DataFolderTest;
using datasetstest::WriteTile;

class FakeCleanupShell : public DatasetCleanupShell {
 public:
  bool needsDeleteCleanupPass() const override { return needsPass; }
  void setNeedsDeleteCleanupPass(bool needed) override { needsPass = needed; }
  void setMapsDataSize(double bytes) override { mapsDataSize = bytes; }
  void postDataStatusChanged() override { ++statusPosts; }
  std::vector<std::shared_ptr<MapDataset>> mapDatasets() override { return {}; }
  std::optional<std::vector<std::string>> protectedFragments(const std::vector<std::shared_ptr<MapDataset>>&) override {
    return std::vector<std::string>{};
  }

  bool needsPass = false;
  double mapsDataSize = -1;
  int statusPosts = 0;
};

class DatasetCleanupTest : public DataFolderTest {
 protected:
  ~DatasetCleanupTest() override { testsupport::runUntilIdle(); }
  // Waits for the process queue's jobs and the main-queue steps they queue.
  void Drain() {
    dispatch::sync(cleanup.processQueue(), [] {});
    testsupport::waitFor([&] { return cleanup.mapCacheStatus() == DatasetCleanup::kIdle; });
    testsupport::runUntilIdle();
  }

  FakeCleanupShell shell;
  DatasetCleanup cleanup{shell};
};

TEST_F(DatasetCleanupTest, TrimDeletesOldestUntilBelowTheLimitAndSparesProtectedTiles) {
  testsupport::TempDir dir;
  const fs::path folder = dir.path() / "tiles";
  const uint64_t mb = 1048576;
  // 61 files of 1 MB, file i being i minutes old; the oldest is protected.
  for (int i = 0; i < 61; ++i) WriteTile(folder / std::to_string(i / 10) / (std::to_string(i) + ".pmap"), mb, i * 60);
  const std::string saved = (folder / "6" / "60.pmap").string();

  const uint64_t left = DatasetCleanup::trimFiles({folder.string()}, {saved}, 60 * mb);
  EXPECT_LT(left, 60 * mb);
  EXPECT_TRUE(fs::exists(saved));
  // 60 unprotected MB: one file goes to get below 60 MB, the oldest unprotected one.
  EXPECT_FALSE(fs::exists(folder / "5" / "59.pmap"));
  EXPECT_TRUE(fs::exists(folder / "5" / "58.pmap"));
  EXPECT_TRUE(fs::exists(folder / "0" / "0.pmap"));

  // Below the limit: nothing goes.
  EXPECT_EQ(DatasetCleanup::trimFiles({folder.string()}, {}, 61 * mb), 60 * mb);
  EXPECT_TRUE(fs::exists(saved));
  // A limit of 0 removes every unprotected file.
  EXPECT_EQ(DatasetCleanup::trimFiles({folder.string()}, {saved}, 0), 0u);
  EXPECT_TRUE(fs::exists(saved));
  EXPECT_FALSE(fs::exists(folder / "0" / "0.pmap"));
}

TEST_F(DatasetCleanupTest, UseTimeIsAccessOrModificationTime) {
  testsupport::TempDir dir;
  const fs::path file = dir.path() / "t";
  WriteTile(file, 10, 0);
  struct utimbuf times;
  times.actime = 1700000500;
  times.modtime = 1700000000;
  ASSERT_EQ(utime(file.c_str(), &times), 0);
  const int64_t time = DatasetCleanup::fileUseTime(file.string());
  // Which of the two depends on the mount; never earlier than the modification.
  EXPECT_TRUE(time == 1700000500 || time == 1700000000) << time;
  EXPECT_EQ(DatasetCleanup::fileUseTime((dir.path() / "missing").string()), 0);
}

TEST_F(DatasetCleanupTest, FlaggedPassRunsOnlyWhenFlaggedAndClearsTheFlag) {
  cleanup.runMapDeletionCleanupPass();
  EXPECT_EQ(cleanup.mapCacheStatus(), DatasetCleanup::kIdle);
  EXPECT_EQ(shell.statusPosts, 0);

  shell.needsPass = true;
  cleanup.runMapDeletionCleanupPass();
  EXPECT_EQ(cleanup.mapCacheStatus(), DatasetCleanup::kTrimming);
  cleanup.clearMapCache();  // ignored while a trim runs
  Drain();
  EXPECT_FALSE(shell.needsPass);
  EXPECT_EQ(shell.mapsDataSize, 0);  // measured again after the trim
  EXPECT_EQ(cleanup.processCancel(), 0);
  // trim start, measuring start, measuring end
  EXPECT_EQ(shell.statusPosts, 3);
}

TEST_F(DatasetCleanupTest, DeleteDatasetEmptiesOnlyItsOwnFolder) {
  std::shared_ptr<Dataset> dataset = Dataset::datasetWithInfo(ns::Value(
      ns::Value::Dictionary{{"name", "ov_map"}, {"type", "info"}, {"langs", ns::Value(ns::Value::Array{"en"})}}));
  ASSERT_TRUE(dataset);
  const fs::path data = DataManager::dataFolder();
  WriteTile(data / "ov_map" / "3" / "en" / "a.pmap", 10, 0);
  WriteTile(data / "other" / "b.pmap", 10, 0);
  EXPECT_TRUE(cleanup.deleteDataset(*dataset));
  Drain();
  EXPECT_TRUE(fs::is_directory(data / "ov_map"));
  EXPECT_TRUE(fs::is_empty(data / "ov_map"));
  EXPECT_TRUE(fs::exists(data / "other" / "b.pmap"));

  // A dataset without a usable name would name the data folder itself.
  Dataset unnamed;
  EXPECT_FALSE(cleanup.deleteDataset(unnamed));
  Drain();
  EXPECT_TRUE(fs::exists(data / "other" / "b.pmap"));
}

// Destroyed on the main thread while a main-thread step is queued behind the process
// queue: the step is skipped rather than each thread waiting for the other.
TEST(DatasetCleanupLifetime, QueuedMainWorkIsSkippedOnceDestroyed) {
  FakeCleanupShell shell;
  int runs = 0;
  {
    DatasetCleanup cleanup(shell);
    cleanup.queueCountedMainWork([&] { ++runs; });
  }
  testsupport::runUntilIdle();
  EXPECT_EQ(runs, 0);

  DatasetCleanup cleanup(shell);
  cleanup.queueCountedMainWork([&] { ++runs; });
  EXPECT_TRUE(testsupport::waitFor([&] { return runs == 1; }));
  EXPECT_EQ(cleanup.processCancel(), 0);
}

}  // namespace
