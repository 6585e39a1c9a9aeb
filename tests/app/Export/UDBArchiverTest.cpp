/*
 * Archives small stores made in temporary folders and reads the results back with libarchive, so
 * that the compression, the tar format and each member's type and permissions are checked apart
 * from the app's own code. The first test also unpacks its archive with base::ExtractArchive, to
 * show that the app can read what it writes. The others cover compression levels, an empty folder
 * and paths that cannot be read or written.
 */
#include "app/Export/UDBArchiver.h"

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "base/Archive.h"
#include "tests/support/TempDir.h"

namespace {

struct Member {
  std::string data;
  mode_t type = 0;
  mode_t perm = 0;
};

// Every member of an xz pax tar, by name; fails the test when the archive does not read.
std::map<std::string, Member> ReadMembers(const std::string& path) {
  std::map<std::string, Member> members;
  struct archive* reader = archive_read_new();
  archive_read_support_filter_xz(reader);
  archive_read_support_format_tar(reader);
  EXPECT_EQ(archive_read_open_filename(reader, path.c_str(), 10240), ARCHIVE_OK);
  // libarchive opens an uncompressed tar even with only the xz filter enabled, so the compression
  // is checked by its filter code.
  EXPECT_EQ(archive_filter_code(reader, 0), ARCHIVE_FILTER_XZ);
  struct archive_entry* entry;
  int result;
  while ((result = archive_read_next_header(reader, &entry)) == ARCHIVE_OK) {
    Member& member = members[archive_entry_pathname(entry)];
    member.type = archive_entry_filetype(entry);
    member.perm = archive_entry_perm(entry);
    char buffer[4096];
    la_ssize_t count;
    while ((count = archive_read_data(reader, buffer, sizeof buffer)) > 0) member.data.append(buffer, count);
    EXPECT_EQ(count, 0);
  }
  EXPECT_EQ(result, ARCHIVE_EOF);
  // The pax writer keeps plain ustar headers where no extended header is needed.
  EXPECT_EQ(archive_format(reader) & ARCHIVE_FORMAT_BASE_MASK, ARCHIVE_FORMAT_TAR);
  archive_read_free(reader);
  return members;
}

TEST(UDBArchiverTest, ArchivesOnlyTheFolderRegularFilesFlat) {
  testsupport::TempDir dir;
  const std::string folder = dir.file("store");
  std::string big(100000, '\0');
  // 100000 bytes take at least 25 reads of the 4096-byte buffer, and as 4096 is no multiple of the
  // pattern's 251-byte period, a dropped block shifts what follows and shows.
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7919 % 251);
  testsupport::WriteFile(folder + "/udb.udb", "objects");
  testsupport::WriteFile(folder + "/A.auxdb", big);
  testsupport::WriteFile(folder + "/empty.auxdb", "");
  testsupport::WriteFile(folder + "/sub/inner.auxdb", "nested");
  // With 0600 on disk, the 0644 expected below can only come from the archiver, not from the file.
  chmod((folder + "/udb.udb").c_str(), 0600);
  // The link points at a regular file, so an archiver that followed it would add a fourth member.
  ASSERT_EQ(symlink("udb.udb", (folder + "/link.udb").c_str()), 0);

  UDBArchiver archiver;
  archiver.setCompressionLevel(2);
  const std::string archive = dir.file("out.orvanta_archive");
  ASSERT_TRUE(archiver.exportUDB(folder, archive));

  auto members = ReadMembers(archive);
  ASSERT_EQ(members.size(), 3u);
  EXPECT_EQ(members["udb.udb"].data, "objects");
  EXPECT_EQ(members["A.auxdb"].data, big);
  EXPECT_EQ(members["empty.auxdb"].data, "");
  for (const auto& [name, member] : members) {
    EXPECT_EQ(name.find('/'), std::string::npos);
    EXPECT_EQ(member.type, static_cast<mode_t>(AE_IFREG)) << name;
    EXPECT_EQ(member.perm, 0644u) << name;
  }

  // Extraction puts every member directly into one folder.
  const std::string out = dir.file("out");
  std::filesystem::create_directory(out);
  ASSERT_TRUE(base::ExtractArchive(archive.c_str(), out.c_str()));
  EXPECT_EQ(testsupport::ReadFile(out + "/A.auxdb"), big);
  EXPECT_FALSE(std::filesystem::exists(out + "/sub"));
}

TEST(UDBArchiverTest, LevelsAndEmptyFolder) {
  testsupport::TempDir dir;
  const std::string folder = dir.file("store");
  std::filesystem::create_directory(folder);
  // xz presets run from 0 to 9; 12 and -1 lie outside and must still give a readable archive, here
  // with no members.
  for (int64_t level : {0, 6, 9, 12, -1}) {
    UDBArchiver archiver;
    archiver.setCompressionLevel(level);
    const std::string archive = dir.file("level" + std::to_string(level));
    ASSERT_TRUE(archiver.exportUDB(folder, archive)) << level;
    EXPECT_TRUE(ReadMembers(archive).empty()) << level;
  }
}

TEST(UDBArchiverTest, FailuresAnswerFalse) {
  testsupport::TempDir dir;
  UDBArchiver archiver;
  EXPECT_FALSE(archiver.exportUDB(dir.file("missing"), dir.file("a.tar.xz")));
  // With the source now present, only the missing target folder can cause the next failure.
  std::filesystem::create_directory(dir.file("store"));
  EXPECT_FALSE(archiver.exportUDB(dir.file("store"), dir.file("no/such/folder/a.tar.xz")));
  EXPECT_FALSE(archiver.exportUDB("", dir.file("a.tar.xz")));
}

}  // namespace
