// Descriptor-level file access for the memory buffers: opening for reading, file status
// and memory-mapped regions. Errors are errno values in the generic category.
//
// Thread safety: every function may be called from any thread; a MappedFileRegion
// belongs to its owner.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <system_error>

namespace base {

// Opens the path read-only (close-on-exec), repeating an open interrupted by a signal.
// Returns the descriptor, or -1 with the error set.
int OpenFileForReading(std::string_view path, std::error_code& error);

enum class FileType { NotFound, Regular, Directory, BlockDevice, CharacterDevice, Fifo, Socket, Symlink, Unknown };

struct FileStatus {
  FileType type = FileType::NotFound;
  uint64_t size = 0;
  int64_t accessTime = 0;        // seconds since the epoch
  int64_t modificationTime = 0;  // seconds since the epoch
  int64_t statusChangeTime = 0;  // seconds since the epoch
  uint32_t user = 0;
  uint32_t group = 0;
  uint32_t permissions = 0;  // the mode's permission bits
};

// On failure the status's type is NotFound for a missing file, Unknown otherwise.
std::error_code GetFileStatus(int descriptor, FileStatus& status);

// A mapping of part of a file; unmapped when the object goes away. The offset must be a
// multiple of the page size.
class MappedFileRegion {
 public:
  enum Mode : int {
    kReadOnly = 0,   // read-only, private
    kReadWrite = 1,  // read-write, shared with the file
    kPrivate = 2,    // read-write, copy on write
  };

  MappedFileRegion() = default;
  // On failure address() is null and the error holds the errno.
  MappedFileRegion(int descriptor, int mode, size_t length, uint64_t offset, std::error_code& error);
  ~MappedFileRegion();
  MappedFileRegion(MappedFileRegion&& other) noexcept;
  MappedFileRegion& operator=(MappedFileRegion&& other) noexcept;
  MappedFileRegion(const MappedFileRegion&) = delete;
  MappedFileRegion& operator=(const MappedFileRegion&) = delete;

  size_t length() const { return length_; }
  char* address() const { return address_; }

 private:
  void Unmap();

  size_t length_ = 0;
  char* address_ = nullptr;
};

}  // namespace base
