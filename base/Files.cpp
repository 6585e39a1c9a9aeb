/*
 * Answers questions about files by path and splits file names into an extension and a compression
 * suffix. Sizes come from SeekToEnd, which moves the file position, so ReadFileToMalloc has to
 * seek back to the start before it reads.
 */
#include "base/Files.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "base/StringUtil.h"

namespace base {
namespace {

// The size of an open file found by seeking to its end; -1 for a folder, which opens and
// "seeks" to a nonsense end on some file systems, or when the seek fails.
off_t SeekToEnd(FILE* file) {
  struct stat status;
  if (fstat(fileno(file), &status) != 0 || S_ISDIR(status.st_mode) || fseeko(file, 0, SEEK_END) != 0) return -1;
  return ftello(file);
}

// A null output means the caller does not want this part and counts as success. Otherwise the part
// and its terminator must fit, so "json" needs 5 bytes; a part that is too long is refused, not
// cut, and the buffer stays as it was.
bool CopyPart(std::string_view part, char* out, size_t size) {
  if (!out) return true;
  if (size == 0 || part.size() >= size) return false;
  if (!part.empty()) std::memcpy(out, part.data(), part.size());
  out[part.size()] = '\0';
  return true;
}

}  // namespace

// For "map.json.gz" the last dot is at 8 and the previous one at 3, which gives the extension
// "json" and the compression "gz"; "map.gz" gives an empty extension. The extension is copied
// first, so it may already be written when the compression does not fit and the result is false.
bool SplitFileExtension(const char* name, char* extension, size_t extensionSize, char* compression,
                        size_t compressionSize) {
  if (!name) return false;
  std::string_view text(name);
  size_t lastDot = text.rfind('.');
  if (lastDot == std::string_view::npos) return false;
  std::string_view last = text.substr(lastDot + 1);
  const bool compressed = EqualsIgnoringAsciiCase(last, "gz") || EqualsIgnoringAsciiCase(last, "xz") ||
                          EqualsIgnoringAsciiCase(last, "bz2");
  if (!compressed) return CopyPart(last, extension, extensionSize) && CopyPart({}, compression, compressionSize);
  std::string_view inner;
  // With the only dot at index 0, as in ".gz", lastDot - 1 would wrap around and the search would
  // find the same dot again.
  if (lastDot > 0) {
    size_t previousDot = text.rfind('.', lastDot - 1);
    if (previousDot != std::string_view::npos) inner = text.substr(previousDot + 1, lastDot - previousDot - 1);
  }
  return CopyPart(inner, extension, extensionSize) && CopyPart(last, compression, compressionSize);
}

const char* FileBaseName(const char* path) {
  if (!path) return nullptr;
  const char* slash = strrchr(path, '/');
  return slash ? slash + 1 : nullptr;
}

uint64_t FileSize(const char* path) {
  if (!path) return 0;
  FILE* file = fopen(path, "rb");
  if (!file) return 0;
  off_t end = SeekToEnd(file);
  fclose(file);
  return end > 0 ? static_cast<uint64_t>(end) : 0;
}

bool FileExists(const char* path) {
  // stat follows symbolic links, so a link whose target is gone counts as missing.
  struct stat status;
  return path && stat(path, &status) == 0;
}

int64_t FileAccessTime(const char* path) {
  struct stat status;
  if (!path || stat(path, &status) != 0) return 0;
  return static_cast<int64_t>(status.st_atim.tv_sec);
}

ssize_t ReadFileToMalloc(const char* path, char** buffer) {
  if (!path || !buffer) return -1;
  FILE* file = fopen(path, "rb");
  if (!file) return -1;
  ssize_t result = -1;
  off_t size = SeekToEnd(file);
  if (size > 0 && fseeko(file, 0, SEEK_SET) == 0) {
    char* block = static_cast<char*>(malloc(static_cast<size_t>(size)));
    if (block) {
      // The block is handed out only after a full read; a short one frees it and leaves the
      // caller's pointer alone.
      if (fread(block, 1, static_cast<size_t>(size), file) == static_cast<size_t>(size)) {
        *buffer = block;
        result = size;
      } else {
        free(block);
      }
    }
  }
  fclose(file);
  return result;
}

}  // namespace base
