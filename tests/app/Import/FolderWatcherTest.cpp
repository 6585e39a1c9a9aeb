/*
 * Exercises listing a folder tree and watching it for changes, on real temporary directories. The
 * watcher reports through the main queue, so a test has to pump that queue before it sees
 * anything. The callback takes no arguments and lists the folder afresh to learn what changed. A
 * report still waiting when the watcher is destroyed must not run.
 */
#include "app/Import/FolderWatcher.h"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/MainQueuePump.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;

TEST(FolderWatcherTest, ListsRegularFilesButNotHiddenOnesOrPackages) {
  testsupport::TempDir dir;
  testsupport::WriteFile(dir.file("walk.gpx"), "<gpx/>");
  testsupport::WriteFile(dir.file("sub/deeper/stops.csv"), "Name\n");
  testsupport::WriteFile(dir.file(".hidden.gpx"), "<gpx/>");
  testsupport::WriteFile(dir.file(".cache/inside.gpx"), "<gpx/>");
  // The file itself has an ordinary name; the folder around it is what keeps it out of the list.
  testsupport::WriteFile(dir.file("Map.bundle/inside.gpx"), "<gpx/>");
  std::vector<std::string> files = RegularFilesBelow(dir.path().string());
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{dir.file("sub/deeper/stops.csv"), dir.file("walk.gpx")}));
  EXPECT_TRUE(RegularFilesBelow(dir.file("missing")).empty());
}

TEST(FolderWatcherTest, AFileDroppedInIsReportedOnTheMainQueue) {
  testsupport::TempDir dir;
  fs::create_directories(dir.path() / "sub");
  // The callback captures these by reference, so they are declared before the watcher and outlive
  // it.
  int reports = 0;
  std::vector<std::string> listed;
  FolderWatcher watcher(dir.path().string(), [&] {
    ++reports;
    listed = RegularFilesBelow(dir.path().string());
  });
  ASSERT_TRUE(watcher.isWatching());
  testsupport::WriteFile(dir.file("sub/dropped.gpx"), "<gpx/>");
  EXPECT_TRUE(testsupport::waitFor([&] { return listed.size() == 1; }));
  EXPECT_EQ(listed, (std::vector<std::string>{dir.file("sub/dropped.gpx")}));

  fs::remove(dir.file("sub/dropped.gpx"));
  EXPECT_TRUE(testsupport::waitFor([&] { return listed.empty(); }));
  // A lower bound, since one change to a folder may raise more than one report.
  EXPECT_GE(reports, 2);
}

TEST(FolderWatcherTest, NoReportAfterTheWatcherIsGone) {
  testsupport::TempDir dir;
  int reports = 0;
  {
    FolderWatcher watcher(dir.path().string(), [&] { ++reports; });
    testsupport::WriteFile(dir.file("a.gpx"), "<gpx/>");
    // Let the change reach the queue, but do not run it before the watcher goes.
    testsupport::WriteFile(dir.file("b.gpx"), "<gpx/>");
  }
  testsupport::runUntilIdle();
  EXPECT_EQ(reports, 0);
  FolderWatcher missing(dir.file("missing"), [&] { ++reports; });
  EXPECT_FALSE(missing.isWatching());
}

}  // namespace
