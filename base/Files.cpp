#include "base/Files.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace base {

const char* FileBaseName(const char* path) {
  if (!path) return nullptr;
  const char* slash = strrchr(path, '/');
  return slash ? slash + 1 : nullptr;
}

uint64_t FileSize(const char* path) {
  if (!path) return 0;
  FILE* file = fopen(path, "rb");
  if (!file) return 0;
  // A folder opens and "seeks" to a nonsense end on some file systems.
  struct stat status;
  uint64_t size = 0;
  if (fstat(fileno(file), &status) == 0 && !S_ISDIR(status.st_mode) &&
      fseeko(file, 0, SEEK_END) == 0) {
    off_t end = ftello(file);
    if (end > 0) size = static_cast<uint64_t>(end);
  }
  fclose(file);
  return size;
}

bool FileExists(const char* path) {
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
  struct stat status;
  if (fstat(fileno(file), &status) == 0 && !S_ISDIR(status.st_mode) &&
      fseeko(file, 0, SEEK_END) == 0) {
    off_t size = ftello(file);
    if (size > 0 && fseeko(file, 0, SEEK_SET) == 0) {
      char* block = static_cast<char*>(malloc(static_cast<size_t>(size)));
      if (block) {
        if (fread(block, 1, static_cast<size_t>(size), file) == static_cast<size_t>(size)) {
          *buffer = block;
          result = size;
        } else {
          free(block);
        }
      }
    }
  }
  fclose(file);
  return result;
}

}  // namespace base
