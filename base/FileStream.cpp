/*
 * Gives plain and gzip files one calling convention: an open function pairs a handle with a set of
 * function pointers in a heap record, and callers work through those pointers. The name's
 * extension picks the opener, with xz handed on to OpenXzStream. Whole-file reading and copying
 * both go through ReadWholeStream, which pulls decoded bytes until a read returns 0 or fails; the
 * copy then writes that block to a second stream. Close must be the last call on a stream, since
 * it frees the record.
 */
#include "base/FileStream.h"

#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "base/Files.h"
#include "base/StringUtil.h"

namespace base {
namespace {

// Whole-file reads grow their block in steps of this size.
constexpr size_t kReadStep = 262144;

FILE* StdioFile(FileStream* stream) { return static_cast<FILE*>(stream->handle); }

int StdioClose(FileStream* stream) {
  int result = fclose(StdioFile(stream));
  delete stream;
  return result;
}

int StdioFlush(FileStream* stream) { return fflush(StdioFile(stream)); }

int StdioSeek(FileStream* stream, int64_t offset) {
  return fseeko(StdioFile(stream), static_cast<off_t>(offset), SEEK_SET) == 0 ? 0 : -1;
}

// The error flag is consulted only when nothing was delivered, so bytes read before a failure
// still reach the caller and a later call that delivers none reports it.
ssize_t StdioRead(FileStream* stream, void* buffer, size_t length) {
  size_t count = fread(buffer, 1, length, StdioFile(stream));
  if (count == 0 && ferror(StdioFile(stream))) return -1;
  return static_cast<ssize_t>(count);
}

ssize_t StdioWrite(FileStream* stream, const void* buffer, size_t length) {
  size_t count = fwrite(buffer, 1, length, StdioFile(stream));
  if (count == 0 && length > 0) return -1;
  return static_cast<ssize_t>(count);
}

gzFile GzipFile(FileStream* stream) { return static_cast<gzFile>(stream->handle); }

int GzipClose(FileStream* stream) {
  int result = gzclose(GzipFile(stream));
  delete stream;
  return result == Z_OK ? 0 : -1;
}

int GzipFlush(FileStream* stream) { return gzflush(GzipFile(stream), Z_NO_FLUSH); }

int GzipSeek(FileStream* stream, int64_t offset) {
  // gzseek returns -1 on failure, so an offset of -1 would compare equal below and pass as a
  // success.
  if (offset < 0) return -1;
  z_off_t reached = gzseek(GzipFile(stream), static_cast<z_off_t>(offset), SEEK_SET);
  return reached == static_cast<z_off_t>(offset) ? 0 : -1;
}

ssize_t GzipRead(FileStream* stream, void* buffer, size_t length) {
  // gzread returns its count as an int, so a longer request is cut to INT_MAX and gives a short
  // read.
  unsigned request = static_cast<unsigned>(std::min<size_t>(length, INT_MAX));
  int count = gzread(GzipFile(stream), buffer, request);
  if (count < 0) return -1;
  if (count == 0 && request > 0) {
    // zlib reports a file that ends inside the compressed stream only through its error
    // state ("unexpected end of file"); the read itself looks like the end.
    int error = Z_OK;
    gzerror(GzipFile(stream), &error);
    if (error != Z_OK) return -1;
  }
  return count;
}

ssize_t GzipWrite(FileStream* stream, const void* buffer, size_t length) {
  const char* bytes = static_cast<const char*>(buffer);
  size_t written = 0;
  // gzwrite also counts in an int, so long blocks go out in pieces: 3 GiB is written as 2147483647
  // bytes and then 1073741825.
  while (written < length) {
    unsigned request = static_cast<unsigned>(std::min<size_t>(length - written, INT_MAX));
    int count = gzwrite(GzipFile(stream), bytes + written, request);
    if (count <= 0) return -1;
    written += static_cast<size_t>(count);
  }
  return static_cast<ssize_t>(written);
}

// The whole decoded contents in a malloc'd block: the byte count, 0 for no bytes (no
// block handed out) or -1 when the file cannot be opened or read to its end.
ssize_t ReadWholeStream(char** buffer, const char* path, const char* mode) {
  uint64_t size = FileSize(path);
  FileStream* stream = OpenFileStream(path, mode);
  if (!stream) return -1;
  // The file size is only a first guess: for a compressed file it is the compressed size, and it
  // is 0 when the file cannot be measured.
  size_t capacity = std::max<uint64_t>(size, kReadStep);
  char* block = static_cast<char*>(malloc(capacity));
  if (!block) {
    stream->close(stream);
    return -1;
  }
  ssize_t count = stream->read(stream, block, capacity);
  size_t total = 0;
  while (count > 0) {
    total += static_cast<size_t>(count);
    // Growing as soon as the block is full keeps the next request above zero bytes; a zero-byte
    // read would return 0 and look like the end. Data decoding to 600000 bytes from a small file
    // goes through capacities 262144, 524288 and 786432 if each read fills its request.
    if (total == capacity) {
      char* grown = static_cast<char*>(realloc(block, capacity + kReadStep));
      if (!grown) {
        count = -1;
        break;
      }
      block = grown;
      capacity += kReadStep;
    }
    count = stream->read(stream, block + total, std::min(capacity - total, kReadStep));
  }
  stream->close(stream);
  if (count < 0 || total == 0) {
    free(block);
    return count < 0 ? -1 : 0;
  }
  *buffer = block;
  return static_cast<ssize_t>(total);
}

}  // namespace

FileStream* OpenStdioStream(const char* path, const char* mode) {
  FILE* file = fopen(path, mode);
  if (!file) return nullptr;
  FileStream* stream = new (std::nothrow) FileStream{StdioClose, StdioFlush, StdioSeek, StdioRead, StdioWrite, file};
  // Without a record nothing else holds the handle, so it is closed here.
  if (!stream) fclose(file);
  return stream;
}

FileStream* OpenGzipStream(const char* path, const char* mode) {
  gzFile file = gzopen(path, mode);
  if (!file) return nullptr;
  FileStream* stream = new (std::nothrow) FileStream{GzipClose, GzipFlush, GzipSeek, GzipRead, GzipWrite, file};
  if (!stream) gzclose(file);
  return stream;
}

FileStream* OpenFileStream(const char* path, const char* mode) {
  if (!path || !mode) return nullptr;
  if (HasSuffix(path, ".xz", kIgnoreAsciiCase)) return OpenXzStream(path, mode);
  if (HasSuffix(path, ".gz", kIgnoreAsciiCase)) return OpenGzipStream(path, mode);
  if (HasSuffix(path, ".bz2", kIgnoreAsciiCase)) return nullptr;
  return OpenStdioStream(path, mode);
}

size_t ReadWholeFile(char** buffer, const char* path, const char* mode) {
  if (!buffer) return 0;
  ssize_t count = ReadWholeStream(buffer, path, mode);
  return count > 0 ? static_cast<size_t>(count) : 0;
}

bool CopyFileByExtension(const char* source, const char* destination) {
  if (!source || !destination) return false;
  char* bytes = nullptr;
  // The source is read to its end before the destination is opened, because "wb" truncates: an
  // unreadable source leaves an existing destination untouched.
  ssize_t count = ReadWholeStream(&bytes, source, "rb");
  if (count < 0) return false;
  FileStream* output = OpenFileStream(destination, "wb");
  if (!output) {
    free(bytes);
    return false;
  }
  bool written = count == 0 || output->write(output, bytes, static_cast<size_t>(count)) == count;
  free(bytes);
  // Closing writes what the stream still buffers (and a compressed trailer), so a full
  // disk often shows only here.
  if (output->close(output) != 0) written = false;
  if (!written) unlink(destination);
  return written;
}

}  // namespace base
