/*
 * Wraps the POSIX calls for opening, inspecting and mapping files so that failures come back as
 * error codes instead of through errno. A descriptor from OpenFileForReading can be passed to
 * GetFileStatus for the size and then to a MappedFileRegion, which owns the mapping but not the
 * descriptor: closing that stays with the caller.
 */
#include "base/FileSystem.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <utility>

namespace base {
namespace {

std::error_code Errno(int value) { return std::error_code(value, std::generic_category()); }

FileType TypeOf(mode_t mode) {
  if (S_ISREG(mode)) return FileType::Regular;
  if (S_ISDIR(mode)) return FileType::Directory;
  if (S_ISBLK(mode)) return FileType::BlockDevice;
  if (S_ISCHR(mode)) return FileType::CharacterDevice;
  if (S_ISFIFO(mode)) return FileType::Fifo;
  if (S_ISSOCK(mode)) return FileType::Socket;
  if (S_ISLNK(mode)) return FileType::Symlink;
  return FileType::Unknown;
}

}  // namespace

int OpenFileForReading(std::string_view path, std::error_code& error) {
  // Most paths fit the inline buffer; the rest take a heap copy.
  char inlinePath[128];
  std::unique_ptr<char[]> heapPath;
  char* terminated = inlinePath;
  // A view need not be terminated, so the path is copied with room for the zero: 127 characters
  // still fit inline, 128 go to the heap.
  if (path.size() >= sizeof(inlinePath)) {
    heapPath.reset(new char[path.size() + 1]);
    terminated = heapPath.get();
  }
  memcpy(terminated, path.data(), path.size());
  terminated[path.size()] = '\0';

  int descriptor;
  do {
    descriptor = open(terminated, O_RDONLY | O_CLOEXEC);
  } while (descriptor < 0 && errno == EINTR);
  error = descriptor < 0 ? Errno(errno) : std::error_code();
  return descriptor;
}

std::error_code GetFileStatus(int descriptor, FileStatus& status) {
  struct stat info;
  if (fstat(descriptor, &info) != 0) {
    int err = errno;
    // The reset keeps values from an earlier call from surviving beside an error.
    status = FileStatus();
    status.type = err == ENOENT ? FileType::NotFound : FileType::Unknown;
    return Errno(err);
  }
  status.type = TypeOf(info.st_mode);
  status.size = static_cast<uint64_t>(info.st_size);
  status.accessTime = info.st_atim.tv_sec;
  status.modificationTime = info.st_mtim.tv_sec;
  status.statusChangeTime = info.st_ctim.tv_sec;
  status.user = info.st_uid;
  status.group = info.st_gid;
  status.permissions = info.st_mode & 07777;
  return {};
}

MappedFileRegion::MappedFileRegion(int descriptor, int mode, size_t length, uint64_t offset, std::error_code& error) {
  int protection = mode == kReadOnly ? PROT_READ : PROT_READ | PROT_WRITE;
  // Only kReadWrite writes through to the file; a mode outside the enum ends up as a writable
  // private mapping.
  int flags = mode == kReadWrite ? MAP_SHARED : MAP_PRIVATE;
  void* address = mmap(nullptr, length, protection, flags, descriptor, static_cast<off_t>(offset));
  // mmap signals failure with MAP_FAILED, not null. Returning early leaves the members at their
  // null and zero defaults, so the destructor has nothing to unmap. A length of zero fails this
  // way too.
  if (address == MAP_FAILED) {
    error = Errno(errno);
    return;
  }
  error = {};
  address_ = static_cast<char*>(address);
  length_ = length;
}

MappedFileRegion::~MappedFileRegion() { Unmap(); }

// The source is left empty, so its destructor does not unmap the region a second time.
MappedFileRegion::MappedFileRegion(MappedFileRegion&& other) noexcept
    : length_(std::exchange(other.length_, 0)), address_(std::exchange(other.address_, nullptr)) {}

MappedFileRegion& MappedFileRegion::operator=(MappedFileRegion&& other) noexcept {
  // Without this test a self-move would unmap the region and lose it.
  if (this != &other) {
    Unmap();
    length_ = std::exchange(other.length_, 0);
    address_ = std::exchange(other.address_, nullptr);
  }
  return *this;
}

void MappedFileRegion::Unmap() {
  if (address_) munmap(address_, length_);
  address_ = nullptr;
  length_ = 0;
}

}  // namespace base
