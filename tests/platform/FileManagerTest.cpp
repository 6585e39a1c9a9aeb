/*
 * Runs FileManager's static calls against real files and folders under a temporary directory. The
 * tests prepare their files with small helpers and system calls, make the call, then judge the
 * outcome through stat, ReadFile or another FileManager call. Failure shows in the return value,
 * false or an empty optional, and a checked error text has to say something about the path or the
 * cause. Steps within a test build on the files that earlier steps left, so their order matters.
 * The atomic write test also starts a second thread that reads while the first one writes.
 */
#include "platform/ns/FileManager.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>

#include "tests/support/Rights.h"
#include "tests/support/TempDir.h"

namespace {

using ns::FileManager;
using testsupport::ReadFile;
using testsupport::WriteFile;

// GoogleTest builds a new fixture for each test, so names can be reused between tests and a
// listing of the whole of dir_ can be compared exactly.
class FileManagerTest : public testing::Test {
 protected:
  std::string path(const std::string& name) const { return dir_.file(name); }
  testsupport::TempDir dir_;
};

TEST_F(FileManagerTest, ExistenceAndFolders) {
  // Starts as true so that the check below proves the call stores false for a missing path instead
  // of leaving the variable alone.
  bool isDirectory = true;
  EXPECT_FALSE(FileManager::fileExistsAtPath(path("a"), &isDirectory));
  EXPECT_FALSE(isDirectory);

  std::string error;
  // With false as the second argument the missing parents a and a/b are not made, so this fails;
  // with true they are.
  EXPECT_FALSE(FileManager::createDirectoryAtPath(path("a/b/c"), false, &error));
  EXPECT_NE(error.find("a/b/c"), std::string::npos) << error;
  EXPECT_TRUE(FileManager::createDirectoryAtPath(path("a/b/c"), true));
  EXPECT_TRUE(FileManager::createDirectoryAtPath(path("a/b/c"), true));  // already there
  // An existing folder counts as success only when parents may be made too; without that it is an
  // error.
  EXPECT_FALSE(FileManager::createDirectoryAtPath(path("a/b/c"), false));
  EXPECT_TRUE(FileManager::fileExistsAtPath(path("a/b/c"), &isDirectory));
  EXPECT_TRUE(isDirectory);

  WriteFile(path("file"), "x");
  EXPECT_TRUE(FileManager::fileExistsAtPath(path("file"), &isDirectory));
  EXPECT_FALSE(isDirectory);
  // A regular file in the way is not taken for an existing folder, and it cannot serve as a parent
  // either.
  EXPECT_FALSE(FileManager::createDirectoryAtPath(path("file"), true));
  EXPECT_FALSE(FileManager::createDirectoryAtPath(path("file/sub"), true));
}

// A copy keeps the modes of what it copied, which the umask does not touch: copies are
// the user's alone, folders 0700 and files 0600, as the application makes its own.
TEST_F(FileManagerTest, CopiesArePrivate) {
  WriteFile(path("bundle/data/map.mbt"), "tiles");
  // The modes are set by hand because those of freshly made files depend on the umask. They are
  // wider than the expected ones, so a copy that merely kept them would fail.
  for (const char* item : {"bundle", "bundle/data"}) ASSERT_EQ(chmod(path(item).c_str(), 0755), 0);
  ASSERT_EQ(chmod(path("bundle/data/map.mbt").c_str(), 0644), 0);
  ASSERT_TRUE(FileManager::copyItemAtPath(path("bundle"), path("copy")));
  // The last row is the source file: tightening the copy must leave the original at 0644.
  const struct {
    const char* item;
    unsigned mode;
  } expected[] = {{"copy", 0700}, {"copy/data", 0700}, {"copy/data/map.mbt", 0600}, {"bundle/data/map.mbt", 0644}};
  for (const auto& e : expected) {
    struct stat st;
    ASSERT_EQ(stat(path(e.item).c_str(), &st), 0) << e.item;
    // The mask drops the file type bits, which st_mode also carries, and leaves the nine
    // permission bits.
    EXPECT_EQ(st.st_mode & 0777, e.mode) << e.item;
  }
}

TEST_F(FileManagerTest, RemoveMoveAndCopyWholeTrees) {
  WriteFile(path("tree/one.txt"), "1");
  WriteFile(path("tree/sub/two.txt"), "22");
  // The target is relative to the link's own folder, so the same link inside a copied tree leads
  // to that copy's one.txt.
  ASSERT_EQ(symlink("one.txt", path("tree/link").c_str()), 0);

  EXPECT_TRUE(FileManager::copyItemAtPath(path("tree"), path("copy")));
  EXPECT_EQ(ReadFile(path("copy/sub/two.txt")), "22");
  // Holds only if the copy recreates the link instead of following it, and if the attributes
  // describe the link and not its target.
  EXPECT_TRUE(FileManager::attributesOfItemAtPath(path("copy/link"))->isSymbolicLink);
  std::string error;
  EXPECT_FALSE(FileManager::copyItemAtPath(path("tree"), path("copy"), &error));  // destination exists
  EXPECT_NE(error.find("exists"), std::string::npos) << error;

  EXPECT_TRUE(FileManager::moveItemAtPath(path("copy"), path("moved")));
  EXPECT_FALSE(FileManager::fileExistsAtPath(path("copy")));
  EXPECT_EQ(ReadFile(path("moved/one.txt")), "1");
  // A move does not replace or merge into an existing tree. The checks at the end still need tree
  // with its link and one.txt.
  EXPECT_FALSE(FileManager::moveItemAtPath(path("moved"), path("tree")));
  EXPECT_FALSE(FileManager::moveItemAtPath(path("nothing"), path("else"), &error));
  EXPECT_NE(error.find("nothing"), std::string::npos);

  EXPECT_TRUE(FileManager::removeItemAtPath(path("moved")));
  EXPECT_FALSE(FileManager::fileExistsAtPath(path("moved")));
  EXPECT_FALSE(FileManager::removeItemAtPath(path("moved"), &error));
  EXPECT_TRUE(FileManager::removeItemAtPath(path("tree/link")));  // the link, not its target
  EXPECT_TRUE(FileManager::fileExistsAtPath(path("tree/one.txt")));
}

TEST_F(FileManagerTest, ListingsAndAttributes) {
  // Before the write, so that no time the machine takes afterwards counts against it.
  auto before = std::chrono::system_clock::now() - std::chrono::seconds(2);
  WriteFile(path("dir/b.txt"), "12345");
  WriteFile(path("dir/.hidden"), "");
  WriteFile(path("dir/a/inner"), "");
  // Pins three rules: names come sorted, hidden entries are included, and only direct children are
  // listed, so a appears but a/inner does not.
  EXPECT_EQ(FileManager::contentsOfDirectoryAtPath(path("dir")), (std::vector<std::string>{".hidden", "a", "b.txt"}));
  // A file or a missing path gives no list at all, which callers can tell from the empty list of
  // an empty folder.
  EXPECT_EQ(FileManager::contentsOfDirectoryAtPath(path("dir/b.txt")), std::nullopt);
  EXPECT_EQ(FileManager::contentsOfDirectoryAtPath(path("none")), std::nullopt);

  auto file = FileManager::attributesOfItemAtPath(path("dir/b.txt"));
  ASSERT_TRUE(file);
  EXPECT_EQ(file->size, 5u);
  EXPECT_TRUE(file->isRegularFile);
  EXPECT_FALSE(file->isDirectory);
  // The two seconds taken off before leave room for file times that are coarser than the system
  // clock or slightly behind it.
  EXPECT_GT(file->modificationDate, before);
  EXPECT_TRUE(FileManager::attributesOfItemAtPath(path("dir"))->isDirectory);
  std::string error;
  EXPECT_FALSE(FileManager::attributesOfItemAtPath(path("none"), &error));
  EXPECT_FALSE(error.empty());
}

TEST_F(FileManagerTest, ReadsWholeFiles) {
  // The length is passed because a constructor taking only the literal would stop at the NUL: 6
  // bytes of "binary", the NUL, 4 of "data" and the last byte make 12.
  std::string bytes("binary\0data\xFF", 12);
  WriteFile(path("data.bin"), bytes);
  EXPECT_EQ(FileManager::contentsAtPath(path("data.bin")), bytes);
  WriteFile(path("empty"), "");
  // An empty file is a successful read of no bytes, unlike the missing file below, which gives
  // nullopt.
  EXPECT_EQ(FileManager::contentsAtPath(path("empty")), "");
  std::string error;
  EXPECT_EQ(FileManager::contentsAtPath(path("missing"), &error), std::nullopt);
  EXPECT_NE(error.find("No such file"), std::string::npos) << error;
  EXPECT_EQ(FileManager::contentsAtPath(dir_.path().string()), std::nullopt);
  // What is no regular file is refused without waiting on it or reading it to no end;
  // a file past the limit is refused whole.
  ASSERT_EQ(::mkfifo(path("pipe").c_str(), 0600), 0);
  // An ordinary blocking open of a pipe for reading waits for a writer, and none comes here, so
  // such an implementation would hang the test.
  EXPECT_EQ(FileManager::contentsAtPath(path("pipe"), &error), std::nullopt);
  EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
  EXPECT_EQ(FileManager::contentsAtPath("/dev/zero"), std::nullopt);
  // The limit is inclusive: 12 bytes pass at 12, while at 11 the result is nullopt and not the
  // first 11 bytes.
  EXPECT_EQ(FileManager::contentsAtPath(path("data.bin"), nullptr, 12), bytes);
  EXPECT_EQ(FileManager::contentsAtPath(path("data.bin"), nullptr, 11), std::nullopt);
}

TEST_F(FileManagerTest, PrivateFilesAreTheUsersAloneAndMovedAsideUnderNamesOfTheirOwn) {
  WriteFile(path("prefs"), "mine");
  ASSERT_EQ(::chmod(path("prefs").c_str(), 0644), 0);
  EXPECT_EQ(FileManager::contentsOfPrivateFileAtPath(path("prefs"), 100), "mine");
  struct stat st;
  ASSERT_EQ(::stat(path("prefs").c_str(), &st), 0);
  // The file was 0644 before the read, so the private read itself narrows the mode.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  WriteFile(path("theirs"), "theirs");
  const bool theirs = ::chown(path("theirs").c_str(), 65534, 65534) == 0;
  // Saved at once, because later calls may overwrite errno before the message at the end of the
  // test uses it.
  const int chownError = errno;
  if (theirs) {
    std::string error;
    EXPECT_EQ(FileManager::contentsOfPrivateFileAtPath(path("theirs"), 100, &error), std::nullopt);
    EXPECT_NE(error.find("another user"), std::string::npos) << error;
  }

  // Each round creates prefs again and moves it away. The content equals the expected name, so the
  // read shows that this round's file landed there.
  for (const char* expected : {"prefs.corrupt", "prefs.corrupt-2", "prefs.corrupt-3"}) {
    WriteFile(path("prefs"), expected);
    EXPECT_EQ(FileManager::moveAsideAtPath(path("prefs"), ".corrupt"), path(expected));
    EXPECT_EQ(ReadFile(path(expected)), expected);
  }
  // The last round moved prefs away, so there is nothing left to move.
  EXPECT_EQ(FileManager::moveAsideAtPath(path("prefs"), ".corrupt"), std::nullopt);
  if (!theirs)
    TEST_LACKS_A_RIGHT("another user's file needs chown (as root), which was refused: " << std::strerror(chownError));
}

// A file that comes back damaged launch after launch leaves the newest copies only, and
// the next copy is always numbered above the newest, so the oldest is the one removed.
TEST_F(FileManagerTest, MovedAsideCopiesKeepTheNewestFew) {
  // Each step continues from the files of the one before. With a limit of 3, the fourth move would
  // leave four copies, so the unnumbered one, being the oldest, goes.
  struct Step {
    const char* taken;
    std::vector<std::string> left;
  } steps[] = {
      {"store.corrupt", {"store.corrupt"}},
      {"store.corrupt-2", {"store.corrupt", "store.corrupt-2"}},
      {"store.corrupt-3", {"store.corrupt", "store.corrupt-2", "store.corrupt-3"}},
      {"store.corrupt-4", {"store.corrupt-2", "store.corrupt-3", "store.corrupt-4"}},
      {"store.corrupt-5", {"store.corrupt-3", "store.corrupt-4", "store.corrupt-5"}},
  };
  // Names that only look alike are no copies and stay.
  WriteFile(path("store.corrupt-x"), "other");
  WriteFile(path("store.corrupted"), "other");
  for (const Step& step : steps) {
    SCOPED_TRACE(step.taken);
    WriteFile(path("store"), step.taken);
    EXPECT_EQ(FileManager::moveAsideAtPath(path("store"), ".corrupt", nullptr, 3), path(step.taken));
    EXPECT_EQ(ReadFile(path(step.taken)), step.taken);
    std::vector<std::string> names =
        FileManager::contentsOfDirectoryAtPath(dir_.path().string()).value_or(std::vector<std::string>{});
    std::vector<std::string> copies;
    for (const std::string& name : names)
      if (name.starts_with("store.corrupt") && name != "store.corrupt-x" && name != "store.corrupted")
        copies.push_back(name);
    // Plain string order is also age order here: the unnumbered name is a prefix of the others,
    // and their numbers have one digit.
    std::sort(copies.begin(), copies.end());
    EXPECT_EQ(copies, step.left);
  }
  EXPECT_TRUE(FileManager::fileExistsAtPath(path("store.corrupt-x")));
  EXPECT_TRUE(FileManager::fileExistsAtPath(path("store.corrupted")));
  // Past the names of a thousand copies the next one still finds a name.
  WriteFile(path("store.corrupt-1000"), "old");
  WriteFile(path("store"), "new");
  // Numbering continues from the highest copy present, 1000, although low numbers such as 2 are
  // free again by now.
  EXPECT_EQ(FileManager::moveAsideAtPath(path("store"), ".corrupt", nullptr, 3), path("store.corrupt-1001"));
}

TEST_F(FileManagerTest, AtomicWritesReplaceWholeAndLeaveNoTemporaryFiles) {
  EXPECT_TRUE(FileManager::writeFileAtomically(path("settings"), "first"));
  EXPECT_TRUE(FileManager::writeFileAtomically(path("settings"), "second version"));
  EXPECT_EQ(ReadFile(path("settings")), "second version");
  struct stat st;
  ASSERT_EQ(stat(path("settings").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // The exact listing would reveal a temporary file left beside the target by either write.
  EXPECT_EQ(FileManager::contentsOfDirectoryAtPath(dir_.path().string()), (std::vector<std::string>{"settings"}));

  std::string error;
  // The missing parent folders are not created on the way; the write fails.
  EXPECT_FALSE(FileManager::writeFileAtomically(path("no/folder/file"), "x", &error));
  EXPECT_FALSE(error.empty());

  // Readers racing the writers see one whole version or the other.
  const std::string a(100000, 'a'), b(200000, 'b');
  std::atomic<bool> done{false};
  std::atomic<int> torn{0};
  // The two versions differ in both letter and length, so a mixed or cut-off read equals neither.
  // The text from the earlier write is also accepted, since it stays until the loop's first write.
  std::thread reader([&] {
    while (!done) {
      auto contents = FileManager::contentsAtPath(path("settings"));
      if (contents && *contents != a && *contents != b && *contents != "second version") ++torn;
    }
  });
  for (int i = 0; i < 50; ++i) ASSERT_TRUE(FileManager::writeFileAtomically(path("settings"), i % 2 ? a : b));
  // Has to come before the join, as the reader loops until it sees the flag.
  done = true;
  reader.join();
  EXPECT_EQ(torn, 0);
}

}  // namespace
