// Read-only blocks of bytes holding a file's contents (or one byte range of it), read
// into the heap, mapped into memory or inflated from zlib or gzip data, named by the
// path they were opened with.
//
// The byte at end() is always 0 and not part of the contents, so text contents read as
// a C string. Opening returns the buffer together with an error code (errno values in
// the generic category, success being 0 in the system category) instead of throwing:
//   ENOMEM (12)  no memory for the buffer; inflating cannot start, fails, or the data
//                ends before the compressed stream does
//   EIO (5)      the file ends before the requested range (also for a range that would
//                be mapped beyond the end of the file)
//   other        the errno of the failing open, status or read
//
// Thread safety: opening keeps no shared state and may run on any thread; a finished
// buffer is immutable and may be read from several threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <system_error>

namespace base {

class WritableMemoryBuffer;
struct MemoryBufferOrError;

class MemoryBuffer {
 public:
  enum : int {
    kHeap = 0,    // the contents live in the heap
    kMapped = 1,  // the contents are a memory-mapped file region
  };

  virtual ~MemoryBuffer() = default;
  MemoryBuffer(const MemoryBuffer&) = delete;
  MemoryBuffer& operator=(const MemoryBuffer&) = delete;

  const char* start() const { return start_; }
  const char* end() const { return end_; }
  size_t size() const { return static_cast<size_t>(end_ - start_); }

  // The path the buffer was opened with, or the name given at creation.
  virtual const char* Identifier() const = 0;
  virtual int Kind() const = 0;

  // Contents left for the caller to fill; null when memory runs out.
  static std::unique_ptr<WritableMemoryBuffer> CreateUninitialized(size_t size, std::string_view name);

  // The whole file: mapped when it is large (at least 256 KiB and a page) and a mapping
  // can give the NUL after the contents, read otherwise. fileSize -1 means unknown.
  static MemoryBufferOrError OpenFile(std::string_view path, int64_t fileSize = -1, bool requiresNullTerminator = true,
                                      bool isVolatile = false);
  // mapSize bytes from offset of an open descriptor (left open). -1 sizes are asked
  // from the file; a descriptor that is neither a regular file nor a block device is
  // read to its end as a stream. A volatile file is never mapped.
  static MemoryBufferOrError OpenDescriptor(int descriptor, std::string_view name, int64_t fileSize, int64_t mapSize,
                                            int64_t offset, bool requiresNullTerminator = true,
                                            bool isVolatile = false);
  // The inflated contents of a zlib or gzip file (every member of the latter). Only
  // decoding is supported (encode true fails with ENOMEM). A growable result keeps the
  // inflated bytes where they were produced instead of copying them.
  static MemoryBufferOrError OpenCompressedFile(std::string_view path, bool encode = false, bool growable = true);
  // Inflates the compressed stream that starts at offset; length -1 reads on to the end
  // of the file. Gzip members that follow one another are read as one stream; other
  // bytes after its end are ignored; a stream that does not end within the length is an
  // error.
  static MemoryBufferOrError OpenCompressedFileSlice(std::string_view path, int64_t length, int64_t offset,
                                                     bool encode = false, bool growable = true);
  // A path ending in ".gz" (in any case) inflated, any other opened as a file.
  static MemoryBufferOrError OpenMaybeCompressedFile(std::string_view path);

 protected:
  MemoryBuffer() = default;
  void Init(const char* start, const char* end) {
    start_ = start;
    end_ = end;
  }

 private:
  const char* start_ = nullptr;
  const char* end_ = nullptr;
};

// A heap buffer whose creator fills the contents before handing it on.
class WritableMemoryBuffer : public MemoryBuffer {
 public:
  char* mutableStart() { return const_cast<char*>(start()); }

 protected:
  WritableMemoryBuffer() = default;
};

struct MemoryBufferOrError {
  std::error_code error;
  std::unique_ptr<MemoryBuffer> buffer;  // null on error

  // The buffer; throws std::system_error with the stored code when there is none.
  std::unique_ptr<MemoryBuffer>& get();
};

}  // namespace base
