// Small questions about files by path: base name, size, existence, access time, and
// reading a plain file into one malloc'd block. Nothing here keeps state or logs.
#pragma once

#include <sys/types.h>

#include <cstdint>

namespace base {

// The character after the last "/", null when the path has none.
const char* FileBaseName(const char* path);

// The size found by seeking to the end of the file opened with "rb" (the compressed size
// for compressed files); 0 when it cannot be opened or is a folder.
uint64_t FileSize(const char* path);

// Whether the status of the file or folder can be read.
bool FileExists(const char* path);

// The last access time in whole seconds since the epoch, 0 when the status cannot be
// read.
int64_t FileAccessTime(const char* path);

// Reads a plain file (no decoding) into a malloc'd block of its exact size that the
// caller frees. Returns the count read, or -1 with nothing handed out for a null
// argument, a file that cannot be opened, an empty file, a failed seek, a failed
// allocation or a file that ends before its size was read.
ssize_t ReadFileToMalloc(const char* path, char** buffer);

}  // namespace base
