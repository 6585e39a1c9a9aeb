// Journeys of what the application keeps when it is left or cannot write: a track whose
// recording is ended by quitting, a user database that another program holds, and the
// modes of everything a first launch writes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/journeys/JourneyRun.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using journeys::EndPictureMatches;
using journeys::FolderHolds;
using journeys::Journey;
using journeys::RunScript;

TEST_F(Journey, QuittingWhileATrackRecordsKeepsTheWholeWalk) {
  journeys::Run run = RunScript(dir, home(), "11-record-quit.commands", journeys::ReplayedFixes("monaco-walk.fixes"));
  ASSERT_EQ(run.status, 0) << run.err;
  // The second launch finds the track with every point of the walk and its whole length.
  run = RunScript(dir, home(), "11-after-quit.commands");
  ASSERT_EQ(run.status, 0) << run.err;
}

TEST_F(Journey, AUserDatabaseThatCannotBeOpenedIsSaidAndNothingIsSavedIntoIt) {
  journeys::Run run = RunScript(dir, home(), "01-first-launch.commands");
  ASSERT_EQ(run.status, 0) << run.err;
  // Another program holds the database's lock, as LevelDB takes it.
  const std::string store = home() + "/Library/Private Documents/UDB2";
  const int lock = testsupport::LockWholeFile(store + "/LOCK");
  ASSERT_GE(lock, 0);
  run = RunScript(dir, home(), "12-store-locked.commands");
  ::close(lock);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(EndPictureMatches(dir, "journey-12-not-saved.png", "journey-12-not-saved"));
  EXPECT_FALSE(FolderHolds(store, "Harbour View"));
}

TEST_F(Journey, EverythingAFirstLaunchWritesIsTheUsersAlone) {
  const mode_t before = ::umask(022);
  const journeys::Run run = RunScript(dir, home(), "01-first-launch.commands");
  ::umask(before);
  ASSERT_EQ(run.status, 0) << run.err;
  std::vector<std::string> shared;
  auto look = [&](const fs::path& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || S_ISLNK(st.st_mode)) return;
    if ((st.st_mode & 077) == 0) return;
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", unsigned(st.st_mode & 07777));
    shared.push_back(std::string(mode) + " " + path.string());
  };
  look(home());
  size_t items = 0;
  for (const auto& entry : fs::recursive_directory_iterator(home())) {
    look(entry.path());
    ++items;
  }
  EXPECT_GT(items, 50u);
  EXPECT_TRUE(fs::is_directory(home() + "/Library/Private Documents/UDB2"));
  EXPECT_THAT(shared, testing::IsEmpty());
}

}  // namespace
