/*
 * Writes small zip files, unpacks them with UnzipForImport and checks the returned paths, the
 * reason given for a refusal and what is on disk afterwards. Unpacking goes to one fixed folder
 * below the sandbox's temporary directory, shared by successive imports, so leftovers must not
 * show up in a later result. In the refusal tests that folder must not even exist afterwards,
 * which shows that entries are checked before writing starts.
 */
#include "app/Import/ZipImport.h"

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/ns/Sandbox.h"
#include "platform/ns/UserDefaults.h"
#include "tests/app/Import/ZipFixtures.h"
#include "tests/support/TempDir.h"
#include "tests/support/TemporarySandbox.h"

namespace {

namespace fs = std::filesystem;

using testfixtures::WriteZip;
using testfixtures::ZipEntry;

// Every file and folder below root, relative to it.
std::vector<std::string> Tree(const fs::path& root) {
  // A missing root gives an empty list, so a tree can be compared before and after even if nothing
  // was ever made.
  std::vector<std::string> found;
  if (!fs::exists(root)) return found;
  for (const auto& item : fs::recursive_directory_iterator(root)) {
    found.push_back(fs::relative(item.path(), root).string());
  }
  // Directory iteration has no set order, so two listings are comparable only once sorted.
  std::sort(found.begin(), found.end());
  return found;
}

class ZipImportTest : public ::testing::Test {
 protected:
  // Declared before home_, which is initialised from it; members are set up in the order of their
  // declaration.
  testsupport::TemporarySandbox sandbox_;
  testsupport::TempDir dir_;
  const fs::path home_ = sandbox_.home();
};

TEST_F(ZipImportTest, UnpacksIntoTheZipFolderAndListsEverything) {
  const std::string zip = dir_.file("Trip.zip");
  WriteZip(zip, {{"a.gpx", "<gpx/>"},
                 {"notes.txt", "hello"},
                 {"sub/", "", 040755},
                 {"sub/b.GPX", "<gpx/>"},
                 {"deep/c.csv", "Name\n"}});
  // Leftovers of an earlier unpacking are not part of this one.
  testsupport::WriteFile(ZipImportFolder() + "/old.gpx", "<gpx/>");

  const auto paths = UnzipForImport(zip);
  ASSERT_TRUE(paths);
  const std::string folder = ZipImportFolder();
  EXPECT_EQ(folder, ns::Sandbox::temporaryDirectory() + "/zip");
  // The list is sorted and names folders too, including deep, which has no entry of its own in the
  // zip and is implied by deep/c.csv.
  EXPECT_EQ(*paths, (std::vector<std::string>{folder + "/a.gpx", folder + "/deep", folder + "/deep/c.csv",
                                              folder + "/notes.txt", folder + "/sub", folder + "/sub/b.GPX"}));
  EXPECT_EQ(testsupport::ReadFile(folder + "/sub/b.GPX"), "<gpx/>");
  // The filter drops folders and notes.txt but keeps b.GPX, as the case of the ending does not
  // matter.
  EXPECT_EQ(FilterFilesSupportingImport(*paths),
            (std::vector<std::string>{folder + "/a.gpx", folder + "/deep/c.csv", folder + "/sub/b.GPX"}));
}

TEST_F(ZipImportTest, RefusesEntriesThatLeaveTheFolder) {
  struct Case {
    const char* what;
    ZipEntry entry;
  };
  // The octal modes carry the file type: 0120777 is a symbolic link, whose data is its target, and
  // 020644 a character device. The other entries use the default of a regular file.
  const std::vector<Case> cases = {
      {"parent", {"../x.gpx", "<gpx/>"}},
      {"nested parent", {"sub/../../x.gpx", "<gpx/>"}},
      {"absolute", {(home_ / "abs.gpx").string(), "<gpx/>"}},
      {"backslash parent", {"..\\x.gpx", "<gpx/>"}},
      {"drive letter", {"C:/x.gpx", "<gpx/>"}},
      {"symbolic link", {"link.gpx", "../../outside", 0120777}},
      {"device", {"dev.gpx", "", 020644}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string zip = dir_.file("bad.zip");
    fs::remove(zip);
    // A good entry first: a refusal must come before anything is written.
    WriteZip(zip, {{"ok.gpx", "<gpx/>"}, c.entry});
    // Taken after the zip is written, so any difference comes from the unpacking.
    const std::vector<std::string> before = Tree(home_);
    // Starts as a different reason from the expected one, so the check below passes only if the
    // call really sets it.
    ZipRefusal why = ZipRefusal::kUnreadable;
    EXPECT_FALSE(UnzipForImport(zip, &why));
    EXPECT_EQ(why, ZipRefusal::kUnsafeEntry);
    EXPECT_FALSE(fs::exists(ZipImportFolder()));
    std::vector<std::string> after = Tree(home_);
    EXPECT_EQ(after, before);
    EXPECT_FALSE(fs::exists(dir_.path().parent_path() / "x.gpx"));
  }
}

TEST_F(ZipImportTest, RefusesEntriesPastTheSizeLimit) {
  // The limit applies to the sum: 60 + 60 = 120 bytes is refused although each file alone would
  // fit, while 60 + 40 = 100 further down just reaches the limit and is accepted.
  ns::UserDefaults::standardUserDefaults()->setIntegerForKey(100, "ArchiveImportSizeLimit");
  const std::string zip = dir_.file("big.zip");
  WriteZip(zip, {{"a.gpx", std::string(60, 'a')}, {"b.gpx", std::string(60, 'b')}});
  ZipRefusal why = ZipRefusal::kUnreadable;
  EXPECT_FALSE(UnzipForImport(zip, &why));
  EXPECT_EQ(why, ZipRefusal::kTooLarge);
  EXPECT_FALSE(fs::exists(ZipImportFolder()));

  const std::string small = dir_.file("small.zip");
  WriteZip(small, {{"a.gpx", std::string(60, 'a')}, {"b.gpx", std::string(40, 'b')}});
  const auto paths = UnzipForImport(small);
  ASSERT_TRUE(paths);
  EXPECT_EQ(paths->size(), 2u);
}

// An entry that unpacks to more than a hundred times its packed size is refused before
// anything is written; a small file of one repeated line packs better and is kept. The
// folder goes when asked, whatever it holds.
TEST_F(ZipImportTest, RefusesEntriesThatUnpackFarBeyondTheirPackedSize) {
  const std::string zip = dir_.file("inflated.zip");
  // 4194304 spaces shrink to a few kilobytes, far past a hundred to one.
  WriteZip(zip, {{"ok.gpx", "<gpx/>"}, {"walk.gpx", std::string(4 << 20, ' ')}});
  ZipRefusal why = ZipRefusal::kUnreadable;
  EXPECT_FALSE(UnzipForImport(zip, &why));
  EXPECT_EQ(why, ZipRefusal::kTooCompressed);
  EXPECT_FALSE(fs::exists(ZipImportFolder()));

  const std::string small = dir_.file("small.zip");
  // 512000 equal bytes also pack better than a hundred to one, yet are accepted because the file
  // is small.
  WriteZip(small, {{"pins.csv", std::string(500 << 10, 'x')}});
  const auto paths = UnzipForImport(small);
  ASSERT_TRUE(paths);
  EXPECT_EQ(paths->size(), 1u);
  ClearZipImportFolder();
  EXPECT_FALSE(fs::exists(ZipImportFolder()));
  // A second call finds no folder and must cope with that.
  ClearZipImportFolder();
}

TEST_F(ZipImportTest, AFileThatIsNoZipIsRefused) {
  testsupport::WriteFile(dir_.file("plain.zip"), "not a zip at all");
  for (const char* name : {"plain.zip", "missing.zip"}) {
    ZipRefusal why = ZipRefusal::kUnsafeEntry;
    EXPECT_FALSE(UnzipForImport(dir_.file(name), &why)) << name;
    EXPECT_EQ(why, ZipRefusal::kUnreadable) << name;
  }
  EXPECT_FALSE(fs::exists(ZipImportFolder()));
}

// Works on names alone; none of these files exist. The ending decides, so a folder called a.zip or
// a bare name without a dot is no zip. The filter keeps the input order and leaves out zip files
// themselves.
TEST(ZipImportNames, ZipPathsAndImportableFiles) {
  EXPECT_TRUE(IsZipPath("/a/Trip.zip"));
  EXPECT_TRUE(IsZipPath("Trip.ZIP"));
  EXPECT_FALSE(IsZipPath("/a.zip/Trip.gpx"));
  EXPECT_FALSE(IsZipPath("zip"));
  EXPECT_EQ(
      FilterFilesSupportingImport({"/a/x.gpx", "/a/y.txt", "/a/z.zip", "/a/w.CSV", "/a/gpx", "/a/v.orvanta_archive"}),
      (std::vector<std::string>{"/a/x.gpx", "/a/w.CSV", "/a/v.orvanta_archive"}));
}

}  // namespace
