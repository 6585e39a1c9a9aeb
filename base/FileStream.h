// Byte streams over plain, gzip and xz files, chosen by the file name's extension, and
// whole-file reading and copying through them.
//
// A FileStream is a heap record of operations and a handle; every operation takes the
// stream itself. close() finishes the stream (an xz or gzip writer writes its trailer),
// closes the file and frees the record, whatever it returns.
//
// Reads return the bytes delivered, 0 at the end of the data and a negative count on an
// error. A compressed file that ends before its compressed stream does, or that fails
// its checks, is an error, never an early end.
//
// Thread safety: a stream belongs to one thread at a time; the functions keep no shared
// state.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

namespace base {

struct FileStream {
  // 0 on success; a negative value when closing failed (for a writer this includes
  // output that could not be written while finishing).
  int (*close)(FileStream* stream);
  int (*flush)(FileStream* stream);
  // To an absolute offset (of the uncompressed data for gzip): 0 or -1. Null for xz.
  int (*seek)(FileStream* stream, int64_t offset);
  ssize_t (*read)(FileStream* stream, void* buffer, size_t length);
  ssize_t (*write)(FileStream* stream, const void* buffer, size_t length);
  // The stdio FILE, the gzFile or the xz state.
  void* handle;
};

// ".xz" an xz stream, ".gz" a gzip stream, ".bz2" none, anything else stdio; the
// extension's case is ignored. The mode is a stdio mode ("rb", "wb"). Null for a null
// path or when the file cannot be opened.
FileStream* OpenFileStream(const char* path, const char* mode);
FileStream* OpenStdioStream(const char* path, const char* mode);
FileStream* OpenGzipStream(const char* path, const char* mode);
// Mode "r..." decodes (xz or the older lzma format, the first stream only); "w..." or
// "a..." encodes with LZMA2 and a CRC32 check. After the first character, up to a ",",
// a digit sets the preset (default 6), "E" the extreme variant and "+" makes the open
// fail.
FileStream* OpenXzStream(const char* path, const char* mode);

// Reads the whole file, decoding it by its extension, into a malloc'd block that the
// caller frees; no terminator is added. Returns the byte count; 0, with no block handed
// out, when the file cannot be opened, holds no bytes or cannot be read to its end.
size_t ReadWholeFile(char** buffer, const char* path, const char* mode);

// Reads the source whole (decoding by its extension) and writes it to the destination
// (encoding by its extension). False when the source cannot be read, the destination
// cannot be opened or any write fails; a destination that could not be written
// completely is removed. An empty source gives an empty destination.
[[nodiscard]] bool CopyFileByExtension(const char* source, const char* destination);

}  // namespace base
