// Journeys of what the application keeps when it is left or cannot write: a track whose
// recording is ended by quitting, a user database that another program holds, and the
// modes of everything a first launch writes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/journeys/JourneyRun.h"
#include "tests/support/Rights.h"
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

// What the home's property lists are is not taken on trust: a pipe or a device in the
// place of the cloud store or of the settings does not hold the launch up or end it, nor
// is a file of another user read as this home's; each is moved aside as a damaged file
// is. A store that others could read becomes the user's alone.
TEST_F(Journey, TheHomesPropertyListsThatAreNoFilesOfTheUsersAreMovedAside) {
  const fs::path preferences = home() + "/Library/Preferences";
  const fs::path cloud = preferences / "CloudKeyValueStore.plist";
  const fs::path settings = preferences / "com.quenvale.orvanta.plist";
  const auto aside = [](const fs::path& path) { return fs::symlink_status(path.string() + ".corrupt").type(); };
  using Make = std::function<void(const fs::path&)>;
  const auto launch = [&](const char* what, const Make& makeCloud, const Make& makeSettings) {
    SCOPED_TRACE(what);
    for (const fs::path& item :
         {cloud, settings, fs::path(cloud.string() + ".corrupt"), fs::path(settings.string() + ".corrupt")})
      fs::remove(item);
    makeCloud(cloud);
    makeSettings(settings);
    const journeys::Run run = RunScript(dir, home(), "08-first-launch.commands");
    EXPECT_EQ(run.status, 0) << run.err;
  };
  const Make pipe = [](const fs::path& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); };
  const auto linkTo = [](const fs::path& target) -> Make {
    return [target](const fs::path& path) { fs::create_symlink(target, path); };
  };
  fs::create_directories(preferences);
  const std::string store = dir.file("store.plist");

  launch("a pipe for the cloud store, the settings a link to /dev/zero", pipe, linkTo("/dev/zero"));
  EXPECT_EQ(aside(cloud), fs::file_type::fifo);
  EXPECT_EQ(aside(settings), fs::file_type::symlink);

  launch("the cloud store a link to /dev/zero, a pipe for the settings", linkTo("/dev/zero"), pipe);
  EXPECT_EQ(aside(cloud), fs::file_type::symlink);
  EXPECT_EQ(aside(settings), fs::file_type::fifo);

  // A store others may read, and for the settings a link to another user's file.
  testsupport::WriteFile(store,
                         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
                         "<key>UserId</key><string>KEPT-IDENTITY</string>\n</dict>\n</plist>\n");
  fs::permissions(store,
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
  const std::string another = dir.file("another-users.plist");
  testsupport::WriteFile(another,
                         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n"
                         "<dict>\n<key>SyncProposed</key><true/>\n</dict>\n</plist>\n");
  if (::chown(another.c_str(), 65534, 65534) != 0)
    TEST_LACKS_A_RIGHT("another user's file needs chown (as root), which was refused: " << std::strerror(errno));
  launch(
      "a store readable by others, the settings another user's",
      [&](const fs::path& path) { fs::copy_file(store, path); }, linkTo(another));
  struct stat st {};
  ASSERT_EQ(::stat(cloud.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(aside(cloud), fs::file_type::not_found);
  EXPECT_TRUE(FolderHolds(preferences.string(), "KEPT-IDENTITY"));
  EXPECT_EQ(aside(settings), fs::file_type::symlink);
}

}  // namespace
