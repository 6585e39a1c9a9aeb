/*
 * Checks how file contents become read-only buffers: mapped or read onto the heap, whole or as a
 * range, plain or inflated. The tests write sample bytes to a temporary directory or a pipe, open
 * them through one of the MemoryBuffer functions and compare contents, kind and the NUL after the
 * last byte. Failures come back as an error code beside a null buffer, with EIO for files that are
 * too short and ENOMEM for compressed data that cannot be inflated. The closing tests exercise the
 * decompression stream and the file calls directly.
 */
#include "base/MemoryBuffer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string>

#include "base/CompressionStream.h"
#include "base/FileSystem.h"
#include "base/System.h"
#include "tests/base/SampleBytes.h"
#include "tests/support/TempDir.h"

namespace {

using base::MemoryBuffer;
using base::MemoryBufferOrError;
using testbytes::SampleBytes;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

// window bits 15 + 16 writes a gzip member, 15 alone a zlib stream.
std::string Deflate(const std::string& bytes, int windowBits) {
  z_stream zs{};
  EXPECT_EQ(deflateInit2(&zs, 6, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY), Z_OK);
  // The single deflate call below must finish the stream, so the output gets zlib's upper bound
  // for this input and some spare room. With too little space deflate would return Z_OK instead of
  // Z_STREAM_END. The string is cut to the bytes really written afterwards.
  std::string out(deflateBound(&zs, bytes.size()) + 32, '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  zs.avail_in = static_cast<uInt>(bytes.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&zs, Z_FINISH), Z_STREAM_END);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}
std::string Gzip(const std::string& bytes) { return Deflate(bytes, 15 + 16); }
std::string Zlib(const std::string& bytes) { return Deflate(bytes, 15); }

// Copies by size, not up to the first NUL, so zero bytes inside the data are compared too and the
// terminator is left out.
std::string Contents(const MemoryBuffer& buffer) { return std::string(buffer.start(), buffer.size()); }

// The smallest size that may be mapped: 256 KiB and at least a page, a whole number of
// pages.
size_t MappingThreshold() {
  // With 4 KiB pages the result is 262144, exactly 64 pages. A file of that size ends on a page
  // boundary, which the cases below depend on.
  size_t page = base::PageSize();
  return std::max<size_t>(256 * 1024, page);
}

// The system fills the rest of a mapped file's last page with zeros. With 4 KiB pages a file of
// 262145 bytes has 4095 such bytes after its end, so the mapping supplies the NUL; one of 262144
// bytes has none, and end() would point outside the mapping.
TEST(MemoryBufferTest, LargeFilesAreMappedWhenTheLastPageSuppliesTheNul) {
  TempDir dir;
  const size_t threshold = MappingThreshold();
  struct Case {
    size_t size;
    bool requiresNul;
    bool isVolatile;
    int kind;
  } cases[] = {
      {threshold, true, false, MemoryBuffer::kHeap},  // a full last page has no room for the NUL
      {threshold + 1, true, false, MemoryBuffer::kMapped},
      {threshold - 1, true, false, MemoryBuffer::kHeap},  // too small to be worth a mapping
      {threshold, false, false, MemoryBuffer::kMapped},
      {threshold + 1, true, true, MemoryBuffer::kHeap},  // volatile files are never mapped
      {0, true, false, MemoryBuffer::kHeap},
      {5, false, false, MemoryBuffer::kHeap},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.size << " nul " << c.requiresNul << " volatile " << c.isVolatile);
    // Cases of equal size share a path. The buffer of the earlier case, possibly a mapping of that
    // file, is destroyed at the end of its iteration, before the file is written again.
    const std::string path = dir.file("f" + std::to_string(c.size));
    const std::string bytes = SampleBytes(c.size, 23);
    WriteFile(path, bytes);
    MemoryBufferOrError result = MemoryBuffer::OpenFile(path, -1, c.requiresNul, c.isVolatile);
    ASSERT_FALSE(result.error) << result.error.message();
    const MemoryBuffer& buffer = *result.get();
    EXPECT_EQ(buffer.Kind(), c.kind);
    // EXPECT_TRUE on the comparison keeps a mismatch from printing a quarter of a megabyte twice.
    EXPECT_TRUE(Contents(buffer) == bytes);
    EXPECT_STREQ(buffer.Identifier(), path.c_str());
    // Without the request end() must not be read: for a mapping of whole pages it lies just past
    // the last mapped byte.
    if (c.requiresNul) {
      EXPECT_EQ(*buffer.end(), '\0');
    }
  }
}

TEST(MemoryBufferTest, DescriptorRangeFromAnUnalignedOffset) {
  TempDir dir;
  const std::string path = dir.file("range");
  const std::string bytes = SampleBytes(400001, 29);
  WriteFile(path, bytes);
  int fd = open(path.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  // To the end of the file: mapped, the NUL coming from the last page.
  MemoryBufferOrError tail = MemoryBuffer::OpenDescriptor(fd, "tail", -1, 400001 - 5000, 5000, true, false);
  ASSERT_FALSE(tail.error);
  // mmap accepts only page-aligned offsets and 5000 is not one, so start() has to point into the
  // mapping instead of at its beginning. With 4 KiB pages the file's last page holds 2689 bytes,
  // which leaves room for the NUL.
  EXPECT_EQ(tail.buffer->Kind(), MemoryBuffer::kMapped);
  EXPECT_TRUE(Contents(*tail.buffer) == bytes.substr(5000));
  EXPECT_EQ(*tail.buffer->end(), '\0');
  // Inside the file: the byte after the range is not 0, so it is read.
  MemoryBufferOrError middle = MemoryBuffer::OpenDescriptor(fd, "middle", -1, 300000, 7, true, false);
  ASSERT_FALSE(middle.error);
  // 300000 bytes are above the usual mapping threshold of 262144, so it is the NUL and not the
  // size that rules out a mapping.
  EXPECT_EQ(middle.buffer->Kind(), MemoryBuffer::kHeap);
  EXPECT_TRUE(Contents(*middle.buffer) == bytes.substr(7, 300000));
  EXPECT_EQ(*middle.buffer->end(), '\0');
  EXPECT_STREQ(middle.buffer->Identifier(), "middle");
  // Both buffers are still alive here; a mapping stays valid after its descriptor is closed.
  close(fd);
}

TEST(MemoryBufferTest, FileShorterThanAskedIsAnErrorNotZeroFill) {
  TempDir dir;
  // One size is far below the mapping threshold and one just above it, so both ways of loading
  // have to notice the shortfall.
  for (size_t size : {size_t{100}, MappingThreshold() + 1}) {
    SCOPED_TRACE(size);
    const std::string path = dir.file("short");
    WriteFile(path, SampleBytes(size, 31));
    // For the larger file the ten missing bytes would still fall in the zero-filled last page, so
    // a mapping would show them as data without any fault.
    MemoryBufferOrError nul = MemoryBuffer::OpenFile(path, static_cast<int64_t>(size) + 10, true, false);
    EXPECT_EQ(nul.error, std::error_code(EIO, std::generic_category()));
    EXPECT_EQ(nul.buffer, nullptr);
    // Without a NUL the range would be mapped past the end of the file.
    MemoryBufferOrError noNul = MemoryBuffer::OpenFile(path, static_cast<int64_t>(size) + 8192, false, false);
    EXPECT_EQ(noNul.error, std::error_code(EIO, std::generic_category()));
  }
}

TEST(MemoryBufferTest, MissingFileIsErrorTwoAndGetThrows) {
  MemoryBufferOrError result = MemoryBuffer::OpenFile("/nonexistent/file");
  EXPECT_EQ(result.error.value(), 2);
  EXPECT_EQ(result.error.category(), std::generic_category());
  EXPECT_EQ(result.buffer, nullptr);
  try {
    // get() turns the stored error into a system_error with the same code, so callers that do not
    // want an exception have to look at error first.
    result.get();
    ADD_FAILURE() << "get() did not throw";
  } catch (const std::system_error& e) {
    EXPECT_EQ(e.code(), result.error);
  }
  // Opening fails before any inflating starts, so the code is 2 and not the 12 that bad compressed
  // data gives.
  MemoryBufferOrError compressed = MemoryBuffer::OpenMaybeCompressedFile("/nonexistent/file.gz");
  EXPECT_EQ(compressed.error.value(), 2);
}

TEST(MemoryBufferTest, PipesAreReadToTheirEnd) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const std::string bytes = SampleBytes(40000, 37);
  // 40000 bytes fit in a Linux pipe's default 64 KiB, so this write completes although nobody is
  // reading yet. The write end must be closed before the buffer is opened, or reading to the end
  // would never finish.
  ASSERT_EQ(write(fds[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  close(fds[1]);
  MemoryBufferOrError result = MemoryBuffer::OpenDescriptor(fds[0], "pipe", -1, -1, 0, true, false);
  close(fds[0]);
  ASSERT_FALSE(result.error);
  EXPECT_TRUE(Contents(*result.buffer) == bytes);
  EXPECT_EQ(*result.buffer->end(), '\0');
}

TEST(MemoryBufferTest, GzipAndZlibFilesInflateByTheirHeader) {
  TempDir dir;
  const std::string bytes = SampleBytes(200000, 41);
  WriteFile(dir.file("gzip.gz"), Gzip(bytes));
  WriteFile(dir.file("zlib.gz"), Zlib(bytes));
  WriteFile(dir.file("upper.GZ"), Gzip(bytes));
  for (const char* name : {"gzip.gz", "zlib.gz"}) {
    SCOPED_TRACE(name);
    MemoryBufferOrError result = MemoryBuffer::OpenMaybeCompressedFile(dir.file(name));
    ASSERT_FALSE(result.error) << result.error.message();
    EXPECT_EQ(result.buffer->Kind(), MemoryBuffer::kHeap);
    EXPECT_TRUE(Contents(*result.buffer) == bytes);
    EXPECT_EQ(*result.buffer->end(), '\0');
    EXPECT_EQ(result.buffer->Identifier(), dir.file(name));

    // Other flags must not change the result: same bytes, same NUL.
    MemoryBufferOrError copied = MemoryBuffer::OpenCompressedFile(dir.file(name), false, false);
    ASSERT_FALSE(copied.error);
    EXPECT_TRUE(Contents(*copied.buffer) == bytes);
    EXPECT_EQ(*copied.buffer->end(), '\0');
  }
  // The extension matches in any case, as it does for file streams.
  MemoryBufferOrError upper = MemoryBuffer::OpenMaybeCompressedFile(dir.file("upper.GZ"));
  ASSERT_FALSE(upper.error);
  EXPECT_TRUE(Contents(*upper.buffer) == bytes);

  // Compressing nothing still yields a header and a trailer, so this file is valid and gives a
  // buffer of size 0. A file of zero bytes is an error instead, as CutOrCorruptGzipIsErrorTwelve
  // shows.
  WriteFile(dir.file("empty.gz"), Gzip(""));
  MemoryBufferOrError empty = MemoryBuffer::OpenMaybeCompressedFile(dir.file("empty.gz"));
  ASSERT_FALSE(empty.error);
  EXPECT_EQ(empty.buffer->size(), 0u);
  EXPECT_EQ(*empty.buffer->start(), '\0');

  // The loop above inflated this same file, so it is the flags that make the call fail, with the
  // code also used for damaged data.
  EXPECT_EQ(MemoryBuffer::OpenCompressedFile(dir.file("gzip.gz"), true, true).error.value(), ENOMEM);
}

// Only the first member of a gzip file of several (as parallel compressors write) was
// once read.
TEST(MemoryBufferTest, EveryMemberOfAGzipFileIsRead) {
  TempDir dir;
  const std::string a = SampleBytes(100000, 3), b = SampleBytes(70000, 5);
  // inflate reports the end of the stream after each member, so the reader has to start over while
  // input remains. The empty member in the middle yields no output, which must not be taken for
  // the end of the file.
  WriteFile(dir.file("members.gz"), Gzip(a) + Gzip("") + Gzip(b));
  MemoryBufferOrError result = MemoryBuffer::OpenMaybeCompressedFile(dir.file("members.gz"));
  ASSERT_FALSE(result.error);
  EXPECT_TRUE(Contents(*result.buffer) == a + b);
  // Members this small can arrive in a single read, so the second one begins within input that is
  // already buffered.
  WriteFile(dir.file("small.gz"), Gzip("x") + Gzip("y"));
  result = MemoryBuffer::OpenMaybeCompressedFile(dir.file("small.gz"));
  ASSERT_FALSE(result.error);
  EXPECT_EQ(Contents(*result.buffer), "xy");
  // A second member cut short fails the file like a first one.
  const std::string second = Gzip(b);
  WriteFile(dir.file("cut.gz"), Gzip(a) + second.substr(0, second.size() / 2));
  EXPECT_EQ(MemoryBuffer::OpenMaybeCompressedFile(dir.file("cut.gz")).error.value(), ENOMEM);
}

TEST(MemoryBufferTest, CutOrCorruptGzipIsErrorTwelve) {
  TempDir dir;
  const std::string packed = Gzip(SampleBytes(200000, 43));
  std::string corrupt = packed;
  corrupt[packed.size() / 2] ^= 0x40;
  std::string badCheck = packed;
  // A gzip member ends with four bytes of CRC32 and four of length, so size - 6 hits the third CRC
  // byte. The data still inflates in full, and only the check can reveal the damage.
  badCheck[packed.size() - 6] ^= 0x01;  // inside the CRC32
  // The second case lacks only the last byte of the length field: all data comes out, yet the
  // stream never reaches its end, so complete output alone must not count as success.
  const std::string cases[] = {packed.substr(0, packed.size() / 2),
                               packed.substr(0, packed.size() - 1),
                               corrupt,
                               badCheck,
                               std::string("not compressed at all"),
                               std::string()};
  for (const std::string& bytes : cases) {
    WriteFile(dir.file("bad.gz"), bytes);
    MemoryBufferOrError result = MemoryBuffer::OpenMaybeCompressedFile(dir.file("bad.gz"));
    EXPECT_EQ(result.error, std::error_code(ENOMEM, std::generic_category())) << bytes.size();
    EXPECT_EQ(result.buffer, nullptr);
  }
}

TEST(MemoryBufferTest, SliceInflatesOneStreamAndIgnoresWhatFollows) {
  TempDir dir;
  const std::string first = SampleBytes(60000, 47), second = SampleBytes(1000, 53);
  const std::string prefix = "store header", firstPacked = Gzip(first), secondPacked = Zlib(second);
  WriteFile(dir.file("store"), prefix + firstPacked + secondPacked + "trailing bytes");
  // The prefix has 12 characters, so the first stream starts at 12 and the second right after the
  // first one's packed size.
  const int64_t firstOffset = static_cast<int64_t>(prefix.size());
  const int64_t secondOffset = firstOffset + static_cast<int64_t>(firstPacked.size());

  struct Case {
    int64_t length, offset;
    bool growable;
    const std::string* expected;  // null: error 12
  } cases[] = {
      {-1, firstOffset, true, &first},
      {static_cast<int64_t>(firstPacked.size()), firstOffset, false, &first},
      {static_cast<int64_t>(secondPacked.size()), secondOffset, true, &second},
      {-1, secondOffset, false, &second},
      {static_cast<int64_t>(firstPacked.size()) - 1, firstOffset, true, nullptr},  // ends inside the stream
      {-1, 0, true, nullptr},                                                      // not compressed data
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.length << " at " << c.offset);
    // A length of -1 sets no limit, so the stream's own end decides where to stop. Unlike
    // OpenMaybeCompressedFile, which goes on to the next gzip member, a slice ends after one
    // stream, and both values of growable must give the same bytes.
    MemoryBufferOrError result =
        MemoryBuffer::OpenCompressedFileSlice(dir.file("store"), c.length, c.offset, false, c.growable);
    if (!c.expected) {
      EXPECT_EQ(result.error.value(), ENOMEM);
      continue;
    }
    ASSERT_FALSE(result.error);
    EXPECT_TRUE(Contents(*result.buffer) == *c.expected);
    EXPECT_EQ(*result.buffer->end(), '\0');
  }
}

TEST(MemoryBufferTest, UninitializedBufferIsWritableAndAligned) {
  std::unique_ptr<base::WritableMemoryBuffer> buffer = MemoryBuffer::CreateUninitialized(1000, "samples");
  ASSERT_NE(buffer, nullptr);
  EXPECT_EQ(buffer->size(), 1000u);
  EXPECT_STREQ(buffer->Identifier(), "samples");
  EXPECT_EQ(reinterpret_cast<uintptr_t>(buffer->start()) % 16, 0u);
  // The contents start out unspecified, but the terminator is already in place; the fill below
  // stops at 1000 bytes and leaves it alone.
  EXPECT_EQ(*buffer->end(), '\0');
  std::fill(buffer->mutableStart(), buffer->mutableStart() + 1000, 'x');
  // Ownership moves to a pointer to the base type, through which the buffer is later destroyed;
  // the bytes written before stay visible.
  std::unique_ptr<MemoryBuffer> owned = std::move(buffer);
  EXPECT_EQ(std::string(owned->start(), 3), "xxx");
  EXPECT_EQ(owned->Kind(), MemoryBuffer::kHeap);
}

TEST(CompressionStreamTest, OnlyZlibDecodingStarts) {
  base::CompressionStream stream;
  // Processing before a successful start fails cleanly, and the two refused starts after it leave
  // the stream fit for the one that works.
  EXPECT_EQ(base::ProcessCompressionStream(&stream, 0), -1);
  EXPECT_EQ(base::InitCompressionStream(&stream, 2, false), -1);
  EXPECT_EQ(base::InitCompressionStream(&stream, base::kCompressionZlib, true), -1);
  ASSERT_EQ(base::InitCompressionStream(&stream, base::kCompressionZlib, false), 0);

  const std::string bytes = "compressed hello", packed = Zlib(bytes);
  std::string out(64, '\0');
  // The stream only borrows these pointers: packed and out belong to the test and must outlive the
  // calls.
  stream.nextIn = reinterpret_cast<const uint8_t*>(packed.data());
  stream.availIn = packed.size();
  stream.nextOut = reinterpret_cast<uint8_t*>(out.data());
  stream.availOut = out.size();
  // A refused flush value must not consume input, as the next call decodes from the same position.
  EXPECT_EQ(base::ProcessCompressionStream(&stream, 2), -1);  // only flush 0
  // 1 reports the end of the stream, whereas 0 was the success value of the start call.
  EXPECT_EQ(base::ProcessCompressionStream(&stream, 0), 1);
  EXPECT_EQ(stream.availIn, 0u);
  // availOut counts the space left: 16 bytes of text in 64 leave 48.
  EXPECT_EQ(out.substr(0, out.size() - stream.availOut), bytes);
  base::EndCompressionStream(&stream);
  EXPECT_EQ(stream.state, nullptr);
}

TEST(FileSystemTest, StatusAndMappingModes) {
  TempDir dir;
  const std::string path = dir.file("m");
  WriteFile(path, "abcdef");
  std::error_code error;
  int fd = base::OpenFileForReading(path, error);
  ASSERT_GE(fd, 0) << error.message();
  base::FileStatus status;
  EXPECT_FALSE(base::GetFileStatus(fd, status));
  EXPECT_EQ(status.type, base::FileType::Regular);
  EXPECT_EQ(status.size, 6u);
  {
    // A private mapping can be written although the descriptor is read-only, because changes go to
    // copies of the pages. The block ends the region's life before the file is read back.
    base::MappedFileRegion region(fd, base::MappedFileRegion::kPrivate, 6, 0, error);
    ASSERT_NE(region.address(), nullptr) << error.message();
    region.address()[0] = 'X';  // copy on write: the file keeps its bytes
    EXPECT_EQ(std::string(region.address(), 6), "Xbcdef");
  }
  close(fd);
  EXPECT_EQ(ReadFile(path), "abcdef");

  // Writes through kReadWrite have to reach the file, so this mapping needs a descriptor opened
  // for reading and writing.
  fd = open(path.c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  {
    base::MappedFileRegion region(fd, base::MappedFileRegion::kReadWrite, 6, 0, error);
    ASSERT_NE(region.address(), nullptr);
    region.address()[0] = 'Y';
  }
  close(fd);
  EXPECT_EQ(ReadFile(path), "Ybcdef");

  // The constructor cannot return a code, so failure shows as a null address with the reason in
  // error.
  base::MappedFileRegion failed(-1, base::MappedFileRegion::kReadOnly, 6, 0, error);
  EXPECT_EQ(failed.address(), nullptr);
  EXPECT_EQ(error.value(), EBADF);
  EXPECT_EQ(base::GetFileStatus(-1, status).value(), EBADF);
  // status still held Regular from the first call, so a failed query must overwrite the type and
  // not leave the old one standing.
  EXPECT_EQ(status.type, base::FileType::Unknown);
  EXPECT_EQ(base::OpenFileForReading(dir.file("missing"), error), -1);
  EXPECT_EQ(error.value(), ENOENT);

  // 200 characters stay below the usual limit of 255 for one file name, so opening has to succeed.
  const std::string longPath = dir.file(std::string(200, 'n'));
  WriteFile(longPath, "long");
  fd = base::OpenFileForReading(longPath, error);
  EXPECT_GE(fd, 0);
  if (fd >= 0) close(fd);
}

}  // namespace
