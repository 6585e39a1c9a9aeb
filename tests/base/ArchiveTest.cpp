/*
 * Builds small archives with libarchive, extracts them with base::ExtractArchive and compares the
 * folder tree, the file contents and the exact or leading text on stderr. WriteTarXz turns a list
 * of Entry values into an archive without correcting their paths, so entries that must be refused
 * can be written as easily as good ones. Extract runs the call and collects its messages, and
 * Listing flattens the result into one string. Entries are handled in archive order, so what came
 * before a refused entry stays on disk and the tests expect it there.
 */
#include "base/Archive.h"

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/base/SampleBytes.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using testbytes::SampleBytes;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

enum class Kind { File, Folder, Symlink, Hardlink, CharDevice, BlockDevice, Fifo };

// Members have defaults and a fixed order so that cases can be written as short lists: a path, a
// kind and the data are enough where the time is not checked.
struct Entry {
  std::string path;
  Kind kind = Kind::File;
  std::string data;  // the contents, or the link's target
  time_t mtime = 1500000000;
};

// An xz-compressed pax archive, as libarchive writes it; entry paths are taken as given.
void WriteTarXz(const std::string& path, const std::vector<Entry>& entries) {
  struct archive* writer = archive_write_new();
  // A failing ASSERT in a helper returns from the helper alone; the calling test goes on and then
  // fails on the missing or incomplete archive.
  ASSERT_EQ(archive_write_add_filter_xz(writer), ARCHIVE_OK);
  ASSERT_EQ(archive_write_set_format_pax(writer), ARCHIVE_OK);
  ASSERT_EQ(archive_write_open_filename(writer, path.c_str()), ARCHIVE_OK);
  for (const Entry& e : entries) {
    struct archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, e.path.c_str());
    archive_entry_set_mtime(entry, e.mtime, 0);
    archive_entry_set_perm(entry, e.kind == Kind::Folder ? 0755 : 0644);
    switch (e.kind) {
      case Kind::File:
        archive_entry_set_filetype(entry, AE_IFREG);
        // The size goes into the header, which is written before the data, so it has to be known
        // here.
        archive_entry_set_size(entry, static_cast<la_int64_t>(e.data.size()));
        break;
      case Kind::Folder:
        archive_entry_set_filetype(entry, AE_IFDIR);
        break;
      case Kind::Symlink:
        archive_entry_set_filetype(entry, AE_IFLNK);
        archive_entry_set_symlink(entry, e.data.c_str());
        break;
      case Kind::Hardlink:
        // A hard link is a regular file entry with a target set and no data of its own; its target
        // is a path within the archive, unlike that of a symlink.
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_hardlink(entry, e.data.c_str());
        break;
      case Kind::CharDevice:
        archive_entry_set_filetype(entry, AE_IFCHR);
        archive_entry_set_rdev(entry, makedev(1, 3));
        break;
      case Kind::BlockDevice:
        archive_entry_set_filetype(entry, AE_IFBLK);
        archive_entry_set_rdev(entry, makedev(7, 0));
        break;
      case Kind::Fifo:
        archive_entry_set_filetype(entry, AE_IFIFO);
        break;
    }
    ASSERT_EQ(archive_write_header(writer, entry), ARCHIVE_OK) << e.path;
    // Links keep their target in the header, and folders and devices have no contents, so a body
    // is written for non-empty files alone.
    if (e.kind == Kind::File && !e.data.empty()) {
      ASSERT_EQ(archive_write_data(writer, e.data.data(), e.data.size()), static_cast<la_ssize_t>(e.data.size()));
    }
    archive_entry_free(entry);
  }
  // Closing writes the end of the archive and of the compressed stream, so it can fail too and is
  // checked before the writer is freed.
  ASSERT_EQ(archive_write_close(writer), ARCHIVE_OK);
  archive_write_free(writer);
}

// Every path below the folder, relative, "/" after folders, sorted.
std::string Listing(const fs::path& folder) {
  std::vector<std::string> names;
  // The iterator does not follow symlinks to folders by default, so a link is listed but what lies
  // behind it is not.
  for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
    std::string name = it->path().lexically_relative(folder).string();
    // is_directory() looks through a link, so without the second test a link to a folder would be
    // listed with a "/" like a real one.
    if (it->is_directory() && !it->is_symlink()) name += "/";
    names.push_back(name);
  }
  // The iteration order is unspecified; sorting makes the result comparable with a fixed string.
  std::sort(names.begin(), names.end());
  std::string joined;
  // A space follows the last name as well, so expected strings end in one, and a search for
  // "dest/h " can't match a longer name. An empty folder gives an empty string.
  for (const std::string& name : names) joined += name + " ";
  return joined;
}

bool Extract(const std::string& archive, const std::string& destination, std::string* errors) {
  testing::internal::CaptureStderr();
  bool result = base::ExtractArchive(archive.c_str(), destination.c_str());
  *errors = testing::internal::GetCapturedStderr();
  return result;
}

// lstat reads the time of a link itself, not of its target. A path that can't be read gives -1,
// which is none of the expected times.
time_t ModificationTime(const fs::path& path) {
  struct stat status;
  return lstat(path.c_str(), &status) == 0 ? status.st_mtime : -1;
}

TEST(ArchiveTest, ExtractsFilesFoldersLinksAndTimes) {
  TempDir input, sandbox;
  const std::string big = SampleBytes(300000, 59);
  WriteTarXz(input.file("data.txz"), {
                                         {"d", Kind::Folder, "", 1400000000},
                                         {"d/e", Kind::Folder, "", 1400000100},
                                         {"d/a.txt", Kind::File, "alpha\n", 1400000200},
                                         {"d/gr\xC3\xB6\xC3\x9F"
                                          "e.txt",
                                          Kind::File, "utf-8 name", 1400000300},
                                         {"d/e/empty", Kind::File, "", 1400000400},
                                         {"./top.bin", Kind::File, big, 1400000500},
                                         {"d/link", Kind::Symlink, "a.txt"},
                                         {"d/e/up", Kind::Symlink, "../../top.bin"},
                                         {"d/hard", Kind::Hardlink, "d/a.txt"},
                                     });
  // Reached through a link, as sandbox folders may be.
  fs::create_directory(sandbox.path() / "real");
  // The target "real" is relative to the folder that holds the link. The files are looked for
  // under "real" itself below.
  fs::create_directory_symlink("real", sandbox.path() / "via-link");
  std::string errors;
  ASSERT_TRUE(Extract(input.file("data.txz"), sandbox.file("via-link"), &errors)) << errors;
  EXPECT_EQ(errors, "");

  const fs::path root = sandbox.path() / "real";
  EXPECT_EQ(Listing(root),
            "d/ d/a.txt d/e/ d/e/empty d/e/up d/gr\xC3\xB6\xC3\x9F"
            "e.txt d/hard d/link top.bin ");
  EXPECT_EQ(ReadFile((root / "d/a.txt").string()), "alpha\n");
  EXPECT_EQ(ReadFile((root / "d/gr\xC3\xB6\xC3\x9F"
                             "e.txt")
                         .string()),
            "utf-8 name");
  // Compared inside EXPECT_TRUE so that a failure does not print 300000 bytes.
  EXPECT_TRUE(ReadFile((root / "top.bin").string()) == big);
  EXPECT_EQ(fs::file_size(root / "d/e/empty"), 0u);
  EXPECT_EQ(fs::read_symlink(root / "d/link"), "a.txt");
  // The link sits two folders down, so "../../top.bin" climbs just to the destination and is
  // allowed. Reading through it must give the big file.
  EXPECT_TRUE(ReadFile((root / "d/e/up").string()) == big);
  // Both names must lead to one file on disk; a copy with equal contents would fail.
  EXPECT_TRUE(fs::equivalent(root / "d/hard", root / "d/a.txt"));

  // Creating a file changes its folder's modification time, so the recorded times survive here
  // just if they are set after the contents have been written.
  EXPECT_EQ(ModificationTime(root / "d"), 1400000000);
  EXPECT_EQ(ModificationTime(root / "d/e"), 1400000100);
  EXPECT_EQ(ModificationTime(root / "d/a.txt"), 1400000200);
  EXPECT_EQ(ModificationTime(root / "d/e/empty"), 1400000400);
  EXPECT_EQ(ModificationTime(root / "top.bin"), 1400000500);
}

TEST(ArchiveTest, EndMarkerOnlyExtractsNothing) {
  TempDir input, sandbox;
  // Without entries the archive is still well formed, so extraction succeeds and writes nothing.
  WriteTarXz(input.file("empty.txz"), {});
  std::string errors;
  EXPECT_TRUE(Extract(input.file("empty.txz"), sandbox.path().string(), &errors)) << errors;
  EXPECT_EQ(Listing(sandbox.path()), "");
}

TEST(ArchiveTest, MissingOrUnreadableArchivesFail) {
  TempDir input, sandbox;
  std::string errors;
  EXPECT_FALSE(Extract(input.file("missing.txz"), sandbox.path().string(), &errors));
  // Finding the text at position 0 makes this a test of the prefix; the rest of the message is
  // left open.
  EXPECT_EQ(errors.rfind("ERROR: ", 0), 0u) << errors;
  WriteFile(input.file("plain.txt"), "not an archive at all");
  EXPECT_FALSE(Extract(input.file("plain.txt"), sandbox.path().string(), &errors));
  EXPECT_EQ(errors.rfind("ERROR: ", 0), 0u) << errors;
  // Called directly because Extract takes std::string, which can't carry a null pointer.
  EXPECT_FALSE(base::ExtractArchive(nullptr, sandbox.path().c_str()));
  EXPECT_FALSE(base::ExtractArchive("", sandbox.path().c_str()));
  EXPECT_FALSE(base::ExtractArchive(input.file("plain.txt").c_str(), ""));
  EXPECT_FALSE(base::ExtractArchive(input.file("plain.txt").c_str(), nullptr));
  EXPECT_EQ(Listing(sandbox.path()), "");
}

// Each archive tries to put something outside "dest"; the sandbox holds "dest" (with a
// link "pre" to the outside) and an "outside" folder with one file. Afterwards the outside
// is unchanged and nothing was written through a link.
TEST(ArchiveTest, EntriesThatWouldLandOutsideTheDestinationAreRefused) {
  TempDir input;
  // Stands for the outside folder in the table, since each round has a new sandbox whose path is
  // not known until then.
  const std::string outsideMarker = "@OUTSIDE@";
  // `message` is the required start of the output; a bare "ERROR: " leaves the wording open.
  // Whether a link climbs too far depends on where it sits: from "d", "../../outside" passes
  // "dest" and ends beside it, while the same two steps from "d/e" would stop at "dest". Hard link
  // targets count from the destination.
  const struct {
    const char* label;
    std::vector<Entry> entries;
    const char* message;
  } cases[] = {
      {"absolute path", {{"@OUTSIDE@/abs.txt", Kind::File, "x"}}, "ERROR: entry pathname is absolute!\n"},
      {"parent folder", {{"../escape.txt", Kind::File, "x"}}, "ERROR: "},
      {"parent inside a path", {{"d/../../escape.txt", Kind::File, "x"}}, "ERROR: "},
      {"absolute link to a folder, then a file below it",
       {{"evil", Kind::Symlink, "@OUTSIDE@"}, {"evil/pwned.txt", Kind::File, "x"}},
       "ERROR: entry link points outside the destination!\n"},
      {"relative link to a folder, then a file below it",
       {{"evil", Kind::Symlink, "../outside"}, {"evil/pwned.txt", Kind::File, "x"}},
       "ERROR: entry link points outside the destination!\n"},
      {"link climbing from a subfolder",
       {{"d", Kind::Folder, ""}, {"d/evil", Kind::Symlink, "../../outside"}, {"d/evil/pwned.txt", Kind::File, "x"}},
       "ERROR: entry link points outside the destination!\n"},
      {"link climbing through another link",
       {{"self", Kind::Symlink, "."}, {"evil", Kind::Symlink, "self/../../outside"}},
       "ERROR: entry link points outside the destination!\n"},
      {"hard link to an outside file",
       {{"h", Kind::Hardlink, "../outside/secret"}},
       "ERROR: entry link points outside the destination!\n"},
      {"absolute hard link",
       {{"h", Kind::Hardlink, "@OUTSIDE@/secret"}},
       "ERROR: entry link points outside the destination!\n"},
      {"file through a link already in the destination", {{"pre/pwned.txt", Kind::File, "x"}}, "ERROR: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir sandbox;
    const fs::path dest = sandbox.path() / "dest", outside = sandbox.path() / "outside";
    fs::create_directory(dest);
    WriteFile((outside / "secret").string(), "secret");
    // Made before the extraction, so this link is not known from any entry and has to be noticed
    // on disk.
    fs::create_directory_symlink(outside, dest / "pre");
    std::vector<Entry> entries = c.entries;
    for (Entry& e : entries) {
      // The marker can stand in the path or in a link's target.
      for (std::string* text : {&e.path, &e.data}) {
        size_t at = text->find(outsideMarker);
        if (at != std::string::npos) text->replace(at, outsideMarker.size(), outside.string());
      }
    }
    WriteTarXz(input.file("evil.txz"), entries);
    std::string errors;
    EXPECT_FALSE(Extract(input.file("evil.txz"), dest.string(), &errors));
    EXPECT_EQ(errors.rfind(c.message, 0), 0u) << errors;
    const std::string listing = Listing(sandbox.path());
    EXPECT_EQ(listing.find("dest/"), 0u) << listing;
    // The names the entries try to create sort before "secret", so a file written into the outside
    // folder would come between these two and break the match.
    EXPECT_NE(listing.find(" outside/ outside/secret "), std::string::npos) << listing;
    for (const char* written : {"abs.txt", "escape.txt", "pwned.txt", "dest/h "})
      EXPECT_EQ(listing.find(written), std::string::npos) << listing;
    EXPECT_EQ(ReadFile((outside / "secret").string()), "secret");
  }
}

TEST(ArchiveTest, CutEntryFailsAndLeavesNoPartialFile) {
  TempDir input, sandbox;
  WriteTarXz(input.file("full.txz"), {{"first.txt", Kind::File, "complete"},
                                      {"big.bin", Kind::File, SampleBytes(400000, 61)},
                                      {"last.txt", Kind::File, "never reached"}});
  const std::string whole = ReadFile(input.file("full.txz"));
  // Both cuts are meant to fall inside big.bin, which makes up nearly the whole archive: the small
  // file before it can still be read in full, and last.txt is never reached.
  for (size_t keep : {whole.size() / 3, whole.size() * 3 / 5}) {
    SCOPED_TRACE(keep);
    WriteFile(input.file("cut.txz"), whole.substr(0, keep));
    // The folder is not created here; extraction has to make it. The cut length in its name keeps
    // the two rounds apart.
    const fs::path dest = sandbox.path() / ("dest" + std::to_string(keep));
    std::string errors;
    EXPECT_FALSE(Extract(input.file("cut.txz"), dest.string(), &errors));
    EXPECT_EQ(errors.rfind("ERROR: ", 0), 0u) << errors;
    // What was complete before the damage stays, as with any failing entry.
    EXPECT_FALSE(fs::exists(dest / "big.bin"));
    EXPECT_FALSE(fs::exists(dest / "last.txt"));
    EXPECT_EQ(ReadFile((dest / "first.txt").string()), "complete");
  }
}

// The extraction once made device nodes and FIFOs (and the tests run as root). Tar has
// no form for sockets.
TEST(ArchiveTest, DevicesAndFifosAreRefused) {
  TempDir input;
  for (Kind kind : {Kind::CharDevice, Kind::BlockDevice, Kind::Fifo}) {
    SCOPED_TRACE(static_cast<int>(kind));
    TempDir sandbox;
    // The ordinary file comes first to show that extraction got as far as the refused entry and
    // kept what it had written.
    WriteTarXz(input.file("special.txz"), {{"ok.txt", Kind::File, "x"}, {"node", kind, ""}});
    std::string errors;
    EXPECT_FALSE(Extract(input.file("special.txz"), sandbox.path().string(), &errors));
    EXPECT_EQ(errors, "ERROR: entry is a device, FIFO or socket!\n");
    EXPECT_EQ(Listing(sandbox.path()), "ok.txt ");
  }
}

// A member may declare far more data than the archive holds (sparse or highly
// compressible); the limit counts declared sizes, so nothing of it is written.
TEST(ArchiveTest, TotalSizeLimitStopsBeforeTheEntryThatPassesIt) {
  TempDir input, sandbox;
  // The running total is 600, then 1000, which is still allowed, then 1001, which is not. So a.bin
  // and b.bin stay and c.bin is not created.
  WriteTarXz(input.file("sizes.txz"), {{"a.bin", Kind::File, std::string(600, 'a')},
                                       {"b.bin", Kind::File, std::string(400, 'b')},
                                       {"c.bin", Kind::File, "c"}});
  std::string errors;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(base::ExtractArchive(input.file("sizes.txz").c_str(), sandbox.path().c_str(), 1000));
  errors = testing::internal::GetCapturedStderr();
  EXPECT_EQ(errors, "ERROR: archive exceeds the size limit of 1000 bytes!\n");
  EXPECT_EQ(Listing(sandbox.path()), "a.bin b.bin ");

  TempDir exact;
  WriteTarXz(input.file("fits.txz"),
             {{"a.bin", Kind::File, std::string(600, 'a')}, {"b.bin", Kind::File, std::string(400, 'b')}});
  // The same limit without the one byte file: a total equal to the limit succeeds.
  EXPECT_TRUE(base::ExtractArchive(input.file("fits.txz").c_str(), exact.path().c_str(), 1000));
}

// Each bound lets the archive through exactly at its value and stops the entry that
// passes it, before that entry is written.
TEST(ArchiveTest, EntryFolderAndDepthLimitsStopTheEntryThatPassesThem) {
  TempDir input;
  // 4 entries, 3 folders ("a", "a/b" implied, "c"), 3 components at most.
  WriteTarXz(input.file("tree.txz"), {{"a", Kind::Folder, ""},
                                      {"a/b/one.txt", Kind::File, "1"},
                                      {"a/b/two.txt", Kind::File, "2"},
                                      {"c/three.txt", Kind::File, "3"}});
  // Each limit that a case does not name keeps its default, so the failing cases test one bound at
  // a time.
  struct Case {
    base::ArchiveLimits limits;
    bool extracted;
    const char* error;
    const char* listing;
  } cases[] = {
      {{.maxEntries = 4, .maxFolders = 3, .maxDepth = 3}, true, "", "a/ a/b/ a/b/one.txt a/b/two.txt c/ c/three.txt "},
      {{.maxEntries = 3}, false, "ERROR: archive exceeds the entry limit of 3!\n", "a/ a/b/ a/b/one.txt a/b/two.txt "},
      {{.maxFolders = 2}, false, "ERROR: archive exceeds the folder limit of 2!\n", "a/ a/b/ a/b/one.txt a/b/two.txt "},
      {{.maxDepth = 2}, false, "ERROR: archive exceeds the depth limit of 2!\n", "a/ "},
  };
  // With 3 entries allowed, c/three.txt is the fourth and not even its folder "c" is made. With 2
  // folders allowed, "a" and "a/b" use them up and "c" would be the third. With depth 2,
  // a/b/one.txt has three components and stops the run as the second entry, before "a/b" is
  // created, so just "a/" is left.
  for (const Case& c : cases) {
    TempDir out;
    testing::internal::CaptureStderr();
    EXPECT_EQ(base::ExtractArchive(input.file("tree.txz").c_str(), out.path().c_str(), c.limits), c.extracted);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.error);
    EXPECT_EQ(Listing(out.path()), c.listing) << c.error;
  }
}

}  // namespace
