/*
 * Walks a folder tree and adds up the disk blocks its regular files occupy, which can differ from
 * their lengths.
 */
#include "app/toolkit/NSFileManager+Extras.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

bool Fail(std::string* error, const std::string& path, const std::string& reason) {
  if (error) *error = path + ": " + reason;
  return false;
}

}  // namespace

bool getAllocatedSizeOfDirectoryAtPath(uint64_t* size, const std::string& path, std::string* error) {
  return getAllocatedSizeOfDirectoryAtURL(size, ns::URL::fileURLWithPath(path), error);
}

bool getAllocatedSizeOfDirectoryAtURL(uint64_t* size, const ns::URL& url, std::string* error) {
  const std::string root = url.path();
  std::error_code ec;
  fs::recursive_directory_iterator it(root, fs::directory_options::none, ec);
  if (ec) return Fail(error, root, ec.message());
  uint64_t total = 0;
  for (const fs::recursive_directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    struct stat info;
    if (::lstat(it->path().c_str(), &info) != 0) return Fail(error, it->path().string(), std::strerror(errno));
    // st_blocks counts units of 512 bytes here: a file holding 8 blocks adds 4096, even if it is
    // one byte long.
    if (S_ISREG(info.st_mode)) total += static_cast<uint64_t>(info.st_blocks) * 512;
  }
  // A failed increment ends the loop with ec set; returning here keeps a partial total out of
  // size.
  if (ec) return Fail(error, root, ec.message());
  if (size) *size = total;
  return true;
}
