#include "app/datasets/DownloadTracker.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/MainQueuePump.h"

namespace {

// Records what the tracker asked of the application delegate, as one line per call.
class RecordingShell : public DownloadTrackerShell {
 public:
  void presentLocalizedMessage(const std::string& message, const std::string& title) override {
    log += "message(" + message + "," + title + ")";
  }
  void recalculateMapsDataSize() override { log += "recalculate"; }
  std::string log;
};

struct Fixture {
  std::shared_ptr<RecordingShell> shell = std::make_shared<RecordingShell>();
  std::shared_ptr<DownloadTracker> tracker = DownloadTracker::trackerWithSuccessMessageFailedMessage(
      "MapData.DownloadsFinished", "MapData.DownloadsFailed", shell);
};

TEST(DownloadTrackerTest, OneMessagePerWaveAndTheSizeRecomputedOnce) {
  Fixture f;
  EXPECT_EQ(f.tracker->successString(), "MapData.DownloadsFinished");
  for (const char* group : {"PD_[1]", "PD_[2]", "PD_[3]"}) f.tracker->downloadStarted(group);
  f.tracker->downloadSucceeded("PD_[1]");
  f.tracker->downloadFailed("PD_[2]");
  EXPECT_EQ(f.shell->log, "");
  f.tracker->downloadSucceeded("PD_[3]");
  EXPECT_EQ(f.shell->log, "message(MapData.DownloadsFailed,)recalculate");
  // The failures are reset; the successes of a wave with failures carry over.
  EXPECT_EQ(f.tracker->failedGroupsCount(), 0);
  EXPECT_EQ(f.tracker->sucessfulGroupsCount(), 2);
  EXPECT_EQ(f.tracker->downloadingGroupsCount(), 0);

  // A wave of successes shows nothing but still recomputes; cancelled ones end a wave.
  f.shell->log.clear();
  f.tracker->downloadStarted("DD_osm");
  f.tracker->downloadStarted("DD_wiki");
  f.tracker->downloadSucceeded("DD_osm");
  f.tracker->downloadCancelled("DD_wiki");
  EXPECT_EQ(f.shell->log, "recalculate");
  EXPECT_EQ(f.tracker->sucessfulGroupsCount(), 0);
}

TEST(DownloadTrackerTest, StatusesAfterAGroupsFirstAreIgnoredSoCountsNeverGoNegative) {
  Fixture f;
  f.tracker->downloadStarted("PD_[1]");
  f.tracker->downloadStarted("PD_[2]");
  f.tracker->downloadFailed("PD_[1]");
  // A second completion of the same group must not close the wave while PD_[2] runs.
  f.tracker->downloadCancelled("PD_[1]");
  f.tracker->downloadSucceeded("PD_[1]");
  f.tracker->downloadFailed("never started");
  EXPECT_EQ(f.tracker->downloadingGroupsCount(), 1);
  EXPECT_EQ(f.tracker->failedGroupsCount(), 1);
  EXPECT_EQ(f.tracker->sucessfulGroupsCount(), 0);
  EXPECT_EQ(f.shell->log, "");
  f.tracker->downloadSucceeded("PD_[2]");
  EXPECT_EQ(f.shell->log, "message(MapData.DownloadsFailed,)recalculate");
  f.tracker->downloadSucceeded("PD_[2]");
  EXPECT_EQ(f.tracker->downloadingGroupsCount(), 0);
  EXPECT_EQ(f.shell->log, "message(MapData.DownloadsFailed,)recalculate");

  // Two batches queued under one name each end once.
  f.shell->log.clear();
  f.tracker->downloadStarted("AMD");
  f.tracker->downloadStarted("AMD");
  f.tracker->downloadSucceeded("AMD");
  EXPECT_EQ(f.shell->log, "");
  f.tracker->downloadSucceeded("AMD");
  EXPECT_EQ(f.shell->log, "recalculate");

  // Unnamed batches: ends beyond the number started are ignored.
  f.shell->log.clear();
  f.tracker->downloadStarted();
  f.tracker->downloadFailed();
  f.tracker->downloadFailed();
  f.tracker->downloadCancelled();
  EXPECT_EQ(f.tracker->downloadingGroupsCount(), 0);
  EXPECT_EQ(f.tracker->failedGroupsCount(), 0);
  EXPECT_EQ(f.shell->log, "message(MapData.DownloadsFailed,)recalculate");
}

TEST(DownloadTrackerTest, EndsFromOtherThreadsFinishOnTheMainThread) {
  Fixture f;
  f.tracker->downloadStarted("PD_[1]");
  std::thread([&] { f.tracker->downloadFailed("PD_[1]"); }).join();
  EXPECT_EQ(f.shell->log, "");
  // A batch started while the main-thread check is pending keeps the wave open.
  f.tracker->downloadStarted("PD_[2]");
  testsupport::runUntilIdle();
  EXPECT_EQ(f.shell->log, "");
  std::thread([&] { f.tracker->downloadSucceeded("PD_[2]"); }).join();
  testsupport::runUntilIdle();
  EXPECT_EQ(f.shell->log, "message(MapData.DownloadsFailed,)recalculate");
}

}  // namespace
