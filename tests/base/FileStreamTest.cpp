/*
 * Exercises the stream layer, which picks plain, gzip or xz access from a file's extension, and
 * the file helpers beside it. Content is written through a stream or copied between extensions,
 * then read back with ReadWholeFile and compared with generated sample bytes. Much of the weight
 * is on failure: cut, corrupt or unwritable files must give an error, not short contents or a
 * leftover output file. Each test works in its own TempDir.
 */
#include "base/FileStream.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "base/Files.h"
#include "tests/base/SampleBytes.h"
#include "tests/support/TempDir.h"

namespace {

using testbytes::SampleBytes;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

// The length is given because the magic ends in a NUL byte, which a plain C string would lose. The
// literal is split since the 7 would otherwise be read as a further digit of the hex escape.
const std::string kXzMagic(
    "\xFD"
    "7zXZ\0",
    6);
const std::string kGzipMagic("\x1F\x8B", 2);

// Owns a block that the readers allocate with malloc, so it is released with free and not delete.
// A null pointer, left by a failed read, is fine for free.
struct Block {
  char* bytes = nullptr;
  ~Block() { free(bytes); }
};

// ReadWholeFile's result as a string; "<failed>" when it handed out nothing.
std::string ReadWhole(const std::string& path) {
  Block block;
  size_t count = base::ReadWholeFile(&block.bytes, path.c_str(), "rb");
  // A count of 0 must come with a null pointer. A block handed out along with 0 gets its own text,
  // so the comparison with "<failed>" fails and shows it.
  if (count == 0) return block.bytes ? "<block without bytes>" : "<failed>";
  return std::string(block.bytes, count);
}

// The ASSERT leaves this helper but not the calling test, which goes on to fail in its later
// checks.
void WriteThroughStream(const std::string& path, const std::string& bytes, const char* mode = "wb") {
  base::FileStream* stream = base::OpenFileStream(path.c_str(), mode);
  ASSERT_NE(stream, nullptr) << path;
  EXPECT_EQ(stream->write(stream, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  // The result of close matters, since buffered or compressed data may reach the file only then.
  EXPECT_EQ(stream->close(stream), 0);
}

void Truncate(const std::string& path, size_t keep) { std::filesystem::resize_file(path, keep); }

TEST(FileStreamTest, StreamKindFollowsTheExtensionIgnoringCase) {
  TempDir dir;
  WriteThroughStream(dir.file("map.XZ"), "hello");
  WriteThroughStream(dir.file("tiles.mbt.gz"), "hello");
  WriteThroughStream(dir.file("notes.txt"), "hello");
  EXPECT_EQ(ReadFile(dir.file("map.XZ")).substr(0, 6), kXzMagic);
  EXPECT_EQ(ReadFile(dir.file("tiles.mbt.gz")).substr(0, 2), kGzipMagic);
  EXPECT_EQ(ReadFile(dir.file("notes.txt")), "hello");

  EXPECT_EQ(base::OpenFileStream(dir.file("archive.tar.bz2").c_str(), "wb"), nullptr);
  // The unsupported extension has to be refused before the file is opened for writing, or an empty
  // file would stay behind.
  EXPECT_FALSE(base::FileExists(dir.file("archive.tar.bz2").c_str()));
  EXPECT_EQ(base::OpenFileStream(nullptr, "rb"), nullptr);
  EXPECT_EQ(base::OpenFileStream(dir.file("missing.txt").c_str(), "rb"), nullptr);
  EXPECT_EQ(base::OpenFileStream(dir.file("missing.xz").c_str(), "rb"), nullptr);
}

// Chains the copies plain to xz to gzip to plain, so each step decodes by the source's extension
// and encodes by the destination's. Size 0 checks that an empty source still yields files with
// proper xz and gzip headers.
TEST(FileStreamTest, CopiesThroughEveryEncodingKeepTheBytes) {
  for (size_t size : {0, 1, 65536, 300000}) {
    SCOPED_TRACE(size);
    TempDir dir;
    const std::string bytes = SampleBytes(size, static_cast<uint32_t>(size) + 7);
    const std::string plain = dir.file("data.bin"), xz = dir.file("data.bin.xz"), gz = dir.file("data.bin.gz"),
                      back = dir.file("back.bin");
    WriteFile(plain, bytes);
    ASSERT_TRUE(base::CopyFileByExtension(plain.c_str(), xz.c_str()));
    ASSERT_TRUE(base::CopyFileByExtension(xz.c_str(), gz.c_str()));
    ASSERT_TRUE(base::CopyFileByExtension(gz.c_str(), back.c_str()));

    EXPECT_EQ(ReadFile(xz).substr(0, 6), kXzMagic);
    EXPECT_EQ(ReadFile(gz).substr(0, 2), kGzipMagic);
    // Comparing inside EXPECT_TRUE keeps a failure from printing hundreds of kilobytes of binary
    // data.
    EXPECT_TRUE(ReadFile(back) == bytes);
    // ReadWholeFile returns 0 for an empty file just as for a failed read, so callers cannot tell
    // the two apart by its result.
    const std::string expected = size ? bytes : "<failed>";
    for (const std::string& path : {plain, xz, gz, back}) EXPECT_TRUE(ReadWhole(path) == expected) << path;
  }
}

TEST(FileStreamTest, WholeFileBlockGrowsPastTheFileSize) {
  // A plain file fills its first block exactly; the end shows only on the next read.
  TempDir dir;
  // The sizes are 2^18, a value between, and 524289, which is 2^19 + 1, so the end falls both on
  // and just past a power of two.
  for (size_t size : {262144, 300000, 262145 + 262144}) {
    const std::string bytes = SampleBytes(size, 3);
    WriteFile(dir.file("f"), bytes);
    EXPECT_TRUE(ReadWhole(dir.file("f")) == bytes) << size;
  }
  WriteFile(dir.file("empty"), "");
  EXPECT_EQ(ReadWhole(dir.file("empty")), "<failed>");
  EXPECT_EQ(ReadWhole(dir.file("missing")), "<failed>");
  char* untouched = nullptr;
  EXPECT_EQ(base::ReadWholeFile(&untouched, dir.file("missing").c_str(), "rb"), 0u);
  EXPECT_EQ(untouched, nullptr);
}

TEST(FileStreamTest, CutOrCorruptCompressedFilesAreErrorsNotShortContents) {
  TempDir dir;
  const std::string bytes = SampleBytes(300000, 5);
  for (const char* name : {"data.xz", "data.gz"}) {
    SCOPED_TRACE(name);
    const std::string path = dir.file(name);
    WriteThroughStream(path, bytes);
    const std::string whole = ReadFile(path);
    ASSERT_TRUE(ReadWhole(path) == bytes);

    // Small cuts are the hard case. A gzip file ends in a four-byte checksum and a four-byte
    // length, so without the last 4 bytes all the data can still be decoded, and the reader has to
    // notice the incomplete trailer.
    for (size_t keep : {whole.size() / 2, whole.size() - 4, whole.size() - 1}) {
      WriteFile(path, whole.substr(0, keep));
      EXPECT_EQ(ReadWhole(path), "<failed>") << "cut to " << keep;
      EXPECT_FALSE(base::CopyFileByExtension(path.c_str(), dir.file("copy.bin").c_str()));
      // The copy has begun writing before it meets the damage, so it must remove its partial
      // output.
      EXPECT_FALSE(base::FileExists(dir.file("copy.bin").c_str()));
    }
    std::string corrupt = whole;
    // Flips four bits of one byte in the middle while the length stays the same, so the damage has
    // to be found by decoding or by the checksum.
    corrupt[corrupt.size() / 2] ^= 0x55;
    WriteFile(path, corrupt);
    EXPECT_EQ(ReadWhole(path), "<failed>");
  }
}

// Files of several gzip members or xz streams (parallel compressors write them) are read
// whole; the xz reader once stopped after the first stream.
TEST(FileStreamTest, EveryMemberOrStreamOfACompressedFileIsRead) {
  TempDir dir;
  const std::string a = SampleBytes(150000, 13), b = SampleBytes(90000, 17);
  for (const char* extension : {".xz", ".gz", ".XZ"}) {
    SCOPED_TRACE(extension);
    WriteThroughStream(dir.file(std::string("a") + extension), a);
    WriteThroughStream(dir.file(std::string("b") + extension), b);
    const std::string path = dir.file(std::string("both") + extension);
    // Both formats allow whole files to be joined byte for byte, and the decoded result is the two
    // contents in order.
    WriteFile(path,
              ReadFile(dir.file(std::string("a") + extension)) + ReadFile(dir.file(std::string("b") + extension)));
    EXPECT_TRUE(ReadWhole(path) == a + b);
    const std::string whole = ReadFile(path);
    // The first part is still complete here; its successful end must not hide that the second one
    // is cut.
    WriteFile(path, whole.substr(0, whole.size() - 8));
    EXPECT_EQ(ReadWhole(path), "<failed>");
  }
}

TEST(FileStreamTest, XzReadMeetingTheEndOfACutFileFails) {
  TempDir dir;
  const std::string path = dir.file("cut.xz");
  const std::string bytes = SampleBytes(200000, 9);
  WriteThroughStream(path, bytes);
  // An xz stream ends in a 12-byte footer, so this cut leaves the compressed data whole and
  // damages just the end. Opening still succeeds and the error appears on reading.
  Truncate(path, ReadFile(path).size() - 8);

  base::FileStream* stream = base::OpenFileStream(path.c_str(), "rb");
  ASSERT_NE(stream, nullptr);
  // Ten bytes more than the content, so a single read has to run into the end. It must return -1
  // and not the count of bytes decoded before it.
  std::string read(bytes.size() + 10, '\0');
  EXPECT_EQ(stream->read(stream, read.data(), read.size()), -1);
  stream->close(stream);
}

TEST(FileStreamTest, XzModes) {
  TempDir dir;
  const std::string path = dir.file("m.xz");
  // Modes that both read and write are refused, as is one that names neither r nor w.
  EXPECT_EQ(base::OpenXzStream(path.c_str(), "w+"), nullptr);
  EXPECT_EQ(base::OpenXzStream(path.c_str(), "r+b"), nullptr);
  EXPECT_EQ(base::OpenXzStream(path.c_str(), "x"), nullptr);

  // The block header records LZMA2's dictionary size, which follows the preset:
  // 2^23 (code 22) for preset 6, 2^26 (code 28) for preset 9, 2^20 (code 16) for 1.
  struct Case {
    // A digit in the mode selects the preset. The E in "w9E" leaves the dictionary size alone, and
    // "w7,9" takes preset 7, whose 2^24 bytes have code 24.
    const char* mode;
    unsigned char dictionaryCode;
  } cases[] = {{"wb", 22}, {"w9E", 28}, {"w1b", 16}, {"w7,9", 24}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    WriteThroughStream(path, "some bytes", c.mode);
    const std::string file = ReadFile(path);
    // The offsets follow the xz layout: a 12-byte stream header, then block header size, block
    // flags, filter id at 14, property size, and the dictionary code at 16.
    ASSERT_GT(file.size(), 17u);
    EXPECT_EQ(static_cast<unsigned char>(file[14]), 0x21);  // the LZMA2 filter id
    EXPECT_EQ(static_cast<unsigned char>(file[16]), c.dictionaryCode);
    EXPECT_EQ(ReadWhole(path), "some bytes");
  }

  base::FileStream* writer = base::OpenXzStream(path.c_str(), "wb");
  ASSERT_NE(writer, nullptr);
  char byte = 0;
  EXPECT_EQ(writer->read(writer, &byte, 1), -1);
  // Writing nothing succeeds with 0, so it differs from the -1 of a real error.
  EXPECT_EQ(writer->write(writer, &byte, 0), 0);
  // An xz stream has no seek function at all, so callers must test the pointer before they call
  // it.
  EXPECT_EQ(writer->seek, nullptr);
  EXPECT_EQ(writer->close(writer), 0);
  base::FileStream* reader = base::OpenXzStream(path.c_str(), "rb");
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(reader->write(reader, "x", 1), -1);
  EXPECT_EQ(reader->read(reader, &byte, 1), 0);  // the empty stream has ended
  EXPECT_EQ(reader->close(reader), 0);
}

TEST(FileStreamTest, GzipAndStdioSeekToAbsoluteOffsets) {
  TempDir dir;
  const std::string bytes = SampleBytes(100000, 11);
  for (const char* name : {"s.gz", "s.bin"}) {
    SCOPED_TRACE(name);
    WriteThroughStream(dir.file(name), bytes);
    base::FileStream* stream = base::OpenFileStream(dir.file(name).c_str(), "rb");
    ASSERT_NE(stream, nullptr);
    char read[10];
    EXPECT_EQ(stream->seek(stream, 70000), 0);
    EXPECT_EQ(stream->read(stream, read, sizeof(read)), 10);
    EXPECT_EQ(std::string(read, 10), bytes.substr(70000, 10));
    // Going back from 70010 to 5 works for gzip too, although compressed data can be decoded only
    // forwards.
    EXPECT_EQ(stream->seek(stream, 5), 0);
    EXPECT_EQ(stream->read(stream, read, sizeof(read)), 10);
    EXPECT_EQ(std::string(read, 10), bytes.substr(5, 10));
    // A negative offset is an error and is not taken as relative to the end.
    EXPECT_EQ(stream->seek(stream, -1), -1);
    stream->close(stream);
  }
}

TEST(FileStreamTest, CopyFailsWhenTheDestinationCannotBeWritten) {
  // A full disk shows at the first flush, often only when the stream is closed.
  TempDir dir;
  const std::string source = dir.file("source.bin");
  WriteFile(source, SampleBytes(300000, 13));
  for (const char* name : {"full.bin", "full.gz", "full.xz"}) {
    SCOPED_TRACE(name);
    const std::string link = dir.file(name);
    // Writes to /dev/full fail as on a full disk, and the link's name supplies the extension that
    // selects the encoder.
    std::filesystem::create_symlink("/dev/full", link);
    EXPECT_FALSE(base::CopyFileByExtension(source.c_str(), link.c_str()));
    // This looks at the link itself: cleaning up removes the link, while the device it points to
    // stays.
    EXPECT_FALSE(std::filesystem::is_symlink(link)) << "the failed destination stays behind";
  }
  EXPECT_FALSE(base::CopyFileByExtension(source.c_str(), dir.file("no/such/folder/out.bin").c_str()));
  // A missing source must be noticed without leaving an empty destination behind.
  EXPECT_FALSE(base::CopyFileByExtension(dir.file("missing.gz").c_str(), dir.file("out.bin").c_str()));
  EXPECT_FALSE(base::FileExists(dir.file("out.bin").c_str()));
}

// A known compression suffix is split off first, in its original case, and the extension is what
// follows the last dot before it. Slashes get no special treatment, so "dir.d/file.bz2" gives
// "d/file".
TEST(FilesTest, SplitFileExtension) {
  struct Case {
    const char* name;
    bool ok;
    const char* extension;
    const char* compression;
  } cases[] = {
      {"tiles.mbt.gz", true, "mbt", "gz"},
      {"style.mbs", true, "mbs", ""},
      {"data.GZ", true, "", "GZ"},
      {"README", false, "", ""},
      {".gz", true, "", "gz"},
      {"a.b.tar.xz", true, "tar", "xz"},
      {"dir.d/file.bz2", true, "d/file", "bz2"},
  };
  for (const Case& c : cases) {
    // The question marks show whether the call really stored an empty string or left the buffer
    // alone.
    char extension[32] = "?", compression[8] = "?";
    ASSERT_EQ(base::SplitFileExtension(c.name, extension, sizeof extension, compression, sizeof compression), c.ok)
        << c.name;
    if (!c.ok) continue;
    EXPECT_STREQ(extension, c.extension) << c.name;
    EXPECT_STREQ(compression, c.compression) << c.name;
  }
  char compression[8];
  // A part the caller does not want is passed as null with size 0.
  EXPECT_TRUE(base::SplitFileExtension("tiles.mbt.gz", nullptr, 0, compression, sizeof compression));
  EXPECT_STREQ(compression, "gz");
  // An extension that does not fit its buffer is refused, never written past it.
  char small[4];
  // "mbtiles" needs 8 bytes with its terminator, but the buffer has 4.
  EXPECT_FALSE(base::SplitFileExtension("tiles.mbtiles.gz", small, sizeof small, nullptr, 0));
}

TEST(FilesTest, BaseNameSizeExistenceAccessTime) {
  EXPECT_STREQ(base::FileBaseName("dir/sub/file"), "file");
  EXPECT_STREQ(base::FileBaseName("/file"), "file");
  // A name without a slash gives null and not the name itself, so callers need a fallback.
  EXPECT_EQ(base::FileBaseName("file"), nullptr);

  TempDir dir;
  const std::string bytes = SampleBytes(50000, 17);
  WriteFile(dir.file("plain"), bytes);
  WriteThroughStream(dir.file("packed.gz"), bytes);
  EXPECT_EQ(base::FileSize(dir.file("plain").c_str()), 50000u);
  // The size is that of the compressed file on disk, not of its content.
  EXPECT_EQ(base::FileSize(dir.file("packed.gz").c_str()), ReadFile(dir.file("packed.gz")).size());
  EXPECT_EQ(base::FileSize(dir.file("missing").c_str()), 0u);
  // A directory gives 0 like a missing file, although FileExists accepts it below.
  EXPECT_EQ(base::FileSize(dir.path().c_str()), 0u);

  EXPECT_TRUE(base::FileExists(dir.file("plain").c_str()));
  EXPECT_TRUE(base::FileExists(dir.path().c_str()));
  EXPECT_FALSE(base::FileExists(dir.file("missing").c_str()));

  // UTIME_OMIT leaves the modification time as it is, so just the access time is set to a known
  // value.
  struct timespec times[2] = {{1234567890, 0}, {UTIME_OMIT, UTIME_OMIT}};
  ASSERT_EQ(utimensat(AT_FDCWD, dir.file("plain").c_str(), times, 0), 0);
  EXPECT_EQ(base::FileAccessTime(dir.file("plain").c_str()), 1234567890);
  EXPECT_EQ(base::FileAccessTime(dir.file("missing").c_str()), 0);
}

TEST(FilesTest, ReadFileToMallocReadsPlainBytesExactly) {
  TempDir dir;
  const std::string bytes = SampleBytes(70000, 19);
  WriteThroughStream(dir.file("packed.gz"), bytes);
  WriteFile(dir.file("empty"), "");

  Block block;
  ssize_t count = base::ReadFileToMalloc(dir.file("packed.gz").c_str(), &block.bytes);
  ASSERT_GT(count, 0);
  // Unlike ReadWholeFile, this reader ignores the extension and returns the compressed bytes as
  // stored.
  EXPECT_TRUE(std::string(block.bytes, static_cast<size_t>(count)) == ReadFile(dir.file("packed.gz")));

  // One pointer serves all the failing calls and is checked at the end, so none of them may store
  // anything in it. An empty file counts as a failure here.
  char* nothing = nullptr;
  EXPECT_EQ(base::ReadFileToMalloc(dir.file("empty").c_str(), &nothing), -1);
  EXPECT_EQ(base::ReadFileToMalloc(dir.file("missing").c_str(), &nothing), -1);
  EXPECT_EQ(base::ReadFileToMalloc(dir.path().c_str(), &nothing), -1);
  EXPECT_EQ(base::ReadFileToMalloc(nullptr, &nothing), -1);
  EXPECT_EQ(base::ReadFileToMalloc(dir.file("empty").c_str(), nullptr), -1);
  EXPECT_EQ(nothing, nullptr);
}

}  // namespace
